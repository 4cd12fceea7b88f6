// The client's entry: the application object, the console banner, the hooks
// the lower layers leave to the program (checked all installed: without one
// the program names it and ends with status 1), the scene manager with the
// hidden editor window, the command handler and the capture wizard; then the
// command line decides which window the user sees first.
#include "cloud/storage/CkvWizardProgress.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportCommands.h"
#include "commands/CfcMovieRenderer.h"
#include "commands/CfcTemporaryFiles.h"
#include "commands/CkvThreadSystem.h"
#include "editor/CfcApp.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcPrefPages.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcWebPanel.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnImageServices.h"
#include "imaging/model/CdnRenderData.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "preferences/CdnFileDialogHistory.h"
#include "preferences/CdnPreferences.h"
#include "processing/CkvProcessingPorts.h"
#include "tools/CfcToolController.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "webpanel/form/fcBrowser.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

using namespace zp;

namespace {

// The editor window's web panel: the web form around the window's bridge.
std::unique_ptr<IfcWebPanel> MakeWebPanelForm(QWidget* parent, const QString& programFolder) {
  auto* bridge = parent ? parent->findChild<jsinterop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  auto* form = new fcBrowser(parent, programFolder, bridge);
  return std::make_unique<CfcWidgetWebPanel>(
      form, [form](const QString& url) { form->LoadUrl(url); }, [form](int w, int h) { form->ResizeView(w, h); });
}

// A stop asked by a signal (a logout, a shutdown: SIGTERM, SIGHUP; an
// interrupt, SIGINT, unless ignored) reaches the event loop through a
// socket: the program then ends as File > Quit ends it, without asking to
// save, and stops the outside programs it runs (a local computation).
int g_stopSocket[2] = {-1, -1};
bool g_stopped = false;

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_stopSocket[0], &byte, 1);
  errno = saved;
}

void InstallStopSignals(QObject* owner) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_stopSocket) != 0) return;
  auto* notifier = new QSocketNotifier(g_stopSocket[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(g_stopSocket[1], bytes, sizeof bytes) > 0) {}
    if (g_stopped) return;
    g_stopped = true;
    // The editor closes as File > Quit closes it (its settings kept, its
    // working folder emptied), once a capture being opened has opened; a
    // changed capture is not saved. Then every running loop ends, a
    // dialog's too, and main removes the temporary files.
    CfcApp* editor = GetMainWindow();
    if (editor && editor->isVisible()) editor->CloseWithoutAsking();
    auto* wait = new QTimer(QCoreApplication::instance());
    QObject::connect(wait, &QTimer::timeout, [] {
      // A box still up (a notice shown while a capture opens) is closed
      // unanswered, so that the open and the close it holds back go on.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
      }
      CfcApp* window = GetMainWindow();
      if (!window || !window->isVisible())
        QCoreApplication::exit(0);
      else
        window->CloseWithoutAsking();  // a close a dialog or an open held back
    });
    wait->start(50);
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // The outside programs run in groups of their own, which a terminal's
  // interrupt no longer reaches: the client stops them.
  struct sigaction interrupt {};
  if (sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN)
    sigaction(SIGINT, &action, nullptr);
}

// The end of the X display (its server stopped, its connection broken):
// the toolkit then ends the process itself (exit status 1) from inside its
// event loop, right after saying so, and nothing returns to main. The
// program's end-of-run clean-up runs at that message, before the exit,
// while everything it uses is still there; it touches no window (the
// display is gone).
std::function<void()> g_displayEnd;  // set while the windows run
QtMessageHandler g_previousMessages = nullptr;
std::mutex g_displayEndMutex;
thread_local bool t_inDisplayEnd = false;

bool IsDisplayEndMessage(QtMsgType type, const QString& text) {
  return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_previousMessages) g_previousMessages(type, context, text);
  if (t_inDisplayEnd || !IsDisplayEndMessage(type, text)) return;
  // Once, whichever thread says it first; another waits until it is done.
  std::lock_guard lock(g_displayEndMutex);
  if (!g_displayEnd) return;
  t_inDisplayEnd = true;
  std::exchange(g_displayEnd, nullptr)();
  t_inDisplayEnd = false;
}

bool ReadShowConsole() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  return settings->value(QStringLiteral("ShowConsole"), false).toBool();
}

// The run itself, from the application object to its end: everything of
// the toolkit's is gone when it returns.
int RunClient(int argc, char** argv) {
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  QSurfaceFormat::setDefaultFormat(format);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  InstallStopSignals(&application);
  // The file dialog's history names the user's folders: it stays the user's.
  MakeFileDialogHistoryPrivate();

  // The console of the setting is the process's own error stream here (as
  // bytes: the stream may already carry Qt's narrow messages).
  if (ReadShowConsole()) {
    std::fputs("Application stderr output window\n", stderr);
    std::fputs("DO NOT CLOSE THIS WINDOW, ", stderr);
    std::fputs("it will terminate your application!\n", stderr);
    std::fflush(stderr);
  }

  InstallClientHooks();
  InstallEditorTools();
  // The strip's key-frame pictures come from the offscreen frame renderer.
  CfcThumbnailsView::SetKeyframeRenderer([](const CfcEditorContext& editor, CdnKeyFrame* only, int w, int h) {
    return GetMovieRenderer(editor).RenderKeyFrames(w, h, only);
  });
  IfcWebPanel::SetFactory(MakeWebPanelForm);
  // Every hook of the lower layers that the client uses, installed above.
  CdnMissingHooks missing;
  CdnCheckSeams({&CdnImageServices::kSeam, &CdnPreferencesPort::kSeam, &kProcessingBridgeSeam, &kProcessingDatabaseSeam,
                 &kProcessingSaveSeam, &kProcessingDocumentSeam, &kProcessingUploadSaveSeam, &kProcessingLocatorSeam,
                 &cloud::kDownloadProgressSeam, &CdnKVWizard::kPreferencesSeam, &CfcPrefProxyPage::kConnectionTestSeam,
                 &IfcEditorTools::kSeam, &CfcThumbnailsView::kKeyframeRendererSeam, &IfcWebPanel::kSeam},
                missing);
  CdnCheckImagingHooks(missing);
  if (!CdnCheckProgramSeams("ZelvoPindle", missing)) return 1;
  // What the program unpacked or wrote for its captures goes with it.
  const auto removeTemporaryFiles = [] {
    // A computation still running (the client stopped by a signal) ends
    // first, its unfinished output removed, so its files can go below.
    CkvThreadSystem::StopAll(10000);
    // Copies ending at once clean up in turn: the last one removes what they shared.
    BeginRunEnd();
    CfcApp* editor = GetMainWindow();
    // The recent projects' pictures lie among those files: an end that did
    // not close the editor keeps them first.
    if (editor) editor->KeepRecentIcons();
    CdnPreferences* preferences = CdnApplication::GetPreferences();
    const bool clean = editor ? editor->IsClearTempOnExit() : preferences && preferences->GetCleanTmpDirOnExit();
    const QString working = editor ? editor->GetWorkingFolder() : QString();
    // A working folder another running copy still holds keeps its files:
    // only this process's own names go. Held alone to the end otherwise.
    const bool alone = clean && !working.isEmpty() && TakeTempFolderAlone(CdnString(working));
    RemoveProgramTemporaryFiles(working, alone);
  };
  CfcCommandHandler commandHandler;
  CdnKVSceneManager sceneManager;
  // What an earlier run left (one stopped outright, or that crashed) goes,
  // unless another running copy holds it; the recent projects' pictures
  // among it are kept first.
  if (CfcApp* editor = GetMainWindow()) {
    editor->KeepRecentIcons();
    RemoveEarlierRunsTemporaryFiles(editor->GetWorkingFolder(), editor->IsClearTempOnExit());
  }
  CfcJsInteropHost webHost(GetMainWindow());
  InstallCaptureNameSource();
  CdnKVWizard wizard;
  CdnKVCommandWizard commandWizard(wizard);
  // The start page says which folders are used in place of refused ones, and why.
  ShowTemporaryFoldersNotice(wizard.Form().page_1);
  // A critical server notice ends the program before any window shows; what
  // it made goes as at every other end.
  if (wizard.QuitRequested() || g_stopped) {
    removeTemporaryFiles();
    return 0;
  }

  // Qt has taken its own options out; the arguments are read as Unicode.
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  // Batch scripts ("*.scp") run first, in argument order; an "exit" line
  // ends the program with its status.
  for (const QString& script : QStringList(arguments)) {
    if (!script.endsWith(QLatin1String(".scp"))) continue;
    arguments.removeOne(script);
    if (const std::optional<int> status = commandHandler.RunScript(script)) {
      removeTemporaryFiles();
      return *status;
    }
  }
  // Paths are taken relative to the folder the program was started in: the
  // project, the photos and the files written beside them keep that place.
  for (QString& argument : arguments)
    if (!argument.isEmpty()) argument = QFileInfo(argument).absoluteFilePath();
  if (arguments.isEmpty()) {
    wizard.show();
  } else if (arguments.size() == 1) {
    wizard.hide();
    if (arguments.first().isEmpty()) {
      // Nothing to open: the wizard rather than no window at all.
      wizard.show();
    } else {
      sceneManager.ShowEditor();
      sceneManager.OpenProjectFile(CdnString(arguments.first()));
    }
  } else {
    wizard.show();
    wizard.AddCommandLinePhotos(arguments);
  }

  // The display's end: the computation stopped, the names taken for
  // captures given back and the temporary files removed, as at every end.
  {
    std::lock_guard lock(g_displayEndMutex);
    g_displayEnd = [&wizard, &removeTemporaryFiles] {
      CkvThreadSystem::StopAll(10000);
      wizard.RemoveUnusedCaptureClaims(true);
      removeTemporaryFiles();
      RemoveTmpdirReplacement();
      FinishRunEnd();
    };
  }
  g_previousMessages = qInstallMessageHandler(OnMessage);
  int code = 0;
  if (!g_stopped && wizard.OnWizardEvent(QStringLiteral("START"))) code = QApplication::exec();
  {
    std::lock_guard lock(g_displayEndMutex);
    g_displayEnd = nullptr;
  }
  // A stop asked while the command line's capture opened found its close
  // held back by the open, and no loop ran since to carry it out: the editor
  // closes here, as File > Quit closes it, before the clean-up below.
  if (CfcApp* editor = g_stopped ? GetMainWindow() : nullptr; editor && editor->isVisible())
    editor->CloseWithoutAsking();
  // A local computation still running ends with the loop (a stop by signal).
  CkvThreadSystem::StopAll(10000);
  // Problem 14 leaves the loop with status 0; nothing more is saved then.
  if (wizard.QuitRequested()) {
    removeTemporaryFiles();
    return 0;
  }
  wizard.OnWizardEvent(QStringLiteral("CLOSE"));
  removeTemporaryFiles();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // A TMPDIR that cannot be used is told and replaced for the whole run by
  // the private folder made in /tmp in its place, so that what the toolkit
  // and the programs the client starts put in a temporary folder lies in it
  // and goes with it at the end.
  if (const QString& notice = UnusableTemporaryFolderNotice(); !notice.isEmpty()) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(notice));
    const CdnString fallback = GetTempDirectory(false);
    // Held, as every folder the program works in: another copy's end leaves it.
    HoldTempFolder(fallback);
    SetTmpdirReplacement(fallback);
    qputenv("TMPDIR", QFile::encodeName(QDir::cleanPath(fallback.ToQString())));
  }
  const int code = RunClient(argc, argv);
  // The toolkit is done with the folder (its runtime folder in it too) once
  // the application object is gone: it goes whole, unless another running
  // copy holds it.
  RemoveTmpdirReplacement();
  // The folders held go before the next ending copy's clean-up.
  FinishRunEnd();
  return code;
}
