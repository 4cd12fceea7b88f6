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
#include "editor/CfcApp.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcPrefPages.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcWebPanel.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnImageServices.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "preferences/CdnPreferences.h"
#include "processing/CkvProcessingPorts.h"
#include "tools/CfcToolController.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "webpanel/form/fcBrowser.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace zp;

namespace {

// The editor window's web panel: the web form around the window's bridge.
std::unique_ptr<IfcWebPanel> MakeWebPanelForm(QWidget* parent, const QString& programFolder) {
  auto* bridge = parent ? parent->findChild<jsinterop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  auto* form = new fcBrowser(parent, programFolder, bridge);
  return std::make_unique<CfcWidgetWebPanel>(
      form, [form](const QString& url) { form->LoadUrl(url); }, [form](int w, int h) { form->ResizeView(w, h); });
}

bool ReadShowConsole() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  return settings->value(QStringLiteral("ShowConsole"), false).toBool();
}

}  // namespace

int main(int argc, char** argv) {
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  QSurfaceFormat::setDefaultFormat(format);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);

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
  if (!CdnCheckProgramSeams("ZelvoPindle", missing)) return 1;
  // What the program unpacked or wrote for its captures goes with it.
  const auto removeTemporaryFiles = [] {
    CfcApp* editor = GetMainWindow();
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
  CfcJsInteropHost webHost(GetMainWindow());
  CdnKVWizard wizard;
  CdnKVCommandWizard commandWizard(wizard);
  // A critical server notice ends the program before any window shows.
  if (wizard.QuitRequested()) return 0;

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

  int code = 0;
  if (wizard.OnWizardEvent(QStringLiteral("START"))) code = QApplication::exec();
  // Problem 14 leaves the loop with status 0; nothing more is saved then.
  if (wizard.QuitRequested()) {
    removeTemporaryFiles();
    return 0;
  }
  wizard.OnWizardEvent(QStringLiteral("CLOSE"));
  removeTemporaryFiles();
  return code;
}
