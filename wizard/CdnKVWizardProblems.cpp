// The wizard's problem messages, its access to the processing client and the
// server notices read when it is built.
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcProjectFiles.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/CdnMissingHook.h"
#include "framework/qt/CdnDialogOwner.h"
#include "framework/qt/CdnMessageBox.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include "editor/IfcDocumentCommands.h"
#include "wizard/CdnKvWarnProxyDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>

#include <algorithm>

namespace zp {
inline namespace wizard {

namespace {

std::function<void(int)> g_preferencesOpener;

QString WizardProblemText(const char* text) { return QCoreApplication::translate("CdnKVWizard", text); }

void ShowWizardBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::AutoText);
  box.exec();
}

enum class ProblemEffect {
  none,
  reset,
  failed,
  proxyDialog,
  creationOff,
  quit,
  signIn,
  signInAgain,
  showState,
  refused,
  signedOut
};

struct ProblemRow {
  int problem;
  QMessageBox::Icon icon;
  const char* title;
  const char* text;
  ProblemEffect effect;
};

constexpr const char* kNoServer =
    "The application is unable to access the remote server.\nPlease check your connection and try again later.";
constexpr const char* kImagesNotUploaded =
    "One or more images could not be uploaded. The upload process will continue.";

const ProblemRow kProblemRows[] = {
    {1, QMessageBox::Critical, nullptr,
     "The application cannot find the project on the remote server.\nPlease check your connection and try again "
     "later.",
     ProblemEffect::reset},
    {2, QMessageBox::Critical, nullptr, kNoServer, ProblemEffect::reset},
    {3, QMessageBox::Warning, nullptr, kImagesNotUploaded, ProblemEffect::failed},
    {4, QMessageBox::Critical, nullptr,
     "The application cannot copy the tave lore to the remote server.\nPlease check your connection and try again "
     "later.",
     ProblemEffect::reset},
    {5, QMessageBox::Critical, nullptr,
     "The application cannot write to the specified location.\nPlease check your connection and try again later.",
     ProblemEffect::reset},
    {6, QMessageBox::Critical, nullptr,
     "An unknown error occurred during the upload process.\nPlease check your connection and try again later.",
     ProblemEffect::reset},
    {7, QMessageBox::Warning, nullptr, kImagesNotUploaded, ProblemEffect::failed},
    {8, QMessageBox::Warning, nullptr, kImagesNotUploaded, ProblemEffect::failed},
    {9, QMessageBox::NoIcon, nullptr, nullptr, ProblemEffect::proxyDialog},
    {10, QMessageBox::NoIcon, nullptr, nullptr, ProblemEffect::proxyDialog},
    {11, QMessageBox::Critical, nullptr, kNoServer, ProblemEffect::reset},
    {12, QMessageBox::Critical, nullptr, "The application cannot write on local disk.", ProblemEffect::reset},
    {13, QMessageBox::Critical, nullptr, kNoServer, ProblemEffect::creationOff},
    {14, QMessageBox::Critical, "Date & Time Error",
     "Your system time is not correct; please ensure that your system is using the correct time, date, and/or "
     "timezone.",
     ProblemEffect::quit},
    {15, QMessageBox::Critical, nullptr, "Please sign in.", ProblemEffect::signIn},
    {16, QMessageBox::Critical, nullptr,
     "Failed to locate current Tavelore data on the remote server.\nPlease create new project.", ProblemEffect::reset},
    {kProblemLocalFolder, QMessageBox::Critical, nullptr, "The photos cannot be prepared for sending on this computer.",
     ProblemEffect::reset},
    {kProblemSessionEnded, QMessageBox::Warning, nullptr,
     "Your sign-in has ended: the service no longer knows it, so the capture was not submitted.\n\nPlease sign in "
     "again, then press Create. Nothing is lost: the capture's photos, name, tags and description are kept.",
     ProblemEffect::signInAgain},
    {kProblemServiceRefused, QMessageBox::Warning, nullptr, "The service refused the request: %1",
     ProblemEffect::refused},
    {kProblemRegenerationSignedOut, QMessageBox::Warning, "Sign In",
     "The service ended your sign-in: %1.\n\nSign in again to go on; the scene stays open.", ProblemEffect::signedOut},
    {kProblemSignInNotKept, QMessageBox::Critical, "Sign In",
     "Signing in cannot be kept on this computer, so the sign-in window is not opened.", ProblemEffect::showState},
};

}  // namespace

void CdnKVWizard::SetPreferencesOpener(std::function<void(int)> opener) { g_preferencesOpener = std::move(opener); }

const CdnSeam CdnKVWizard::kPreferencesSeam = {kPreferencesHook, "main installs it",
                                               [] { return static_cast<bool>(g_preferencesOpener); }};

void CdnKVWizard::OpenPreferencesPage(int page) {
  if (!g_preferencesOpener) {
    CdnReportMissingHook(kPreferencesSeam.hook, kPreferencesSeam.installer);
    return;
  }
  g_preferencesOpener(page);
}

CkvVexholmWebBlackBox* CdnKVWizard::GetCloudClient() {
  if (!m_cloudClient) EnsureCloudClient();
  return m_cloudClient;
}

void CdnKVWizard::RequestQuit() {
  m_quitRequested = true;
  // Leaves the running event loops; main returns 0 after destroying the
  // wizard, the scene manager and the application in order.
  QCoreApplication::exit(0);
}

void CdnKVWizard::RecordJobStatus(const QString& status) {
  // The record of this run of the client, named by its instance key.
  if (!m_cloudClient || !m_cloudClient->GetStorageConnection()) return;
  m_cloudClient->GetStorageConnection()->PutItemAttributes(CkvVexholmWebBlackBox::GetInstanceKey(false).toStdString(),
                                                           "clientStatus", status.toStdString(), true,
                                                           cloud::GetProjectsDomainName());
}

void CdnKVWizard::ResetAfterProblem() {
  m_ui.m_pMainStackedWidget->setCurrentIndex(1);
  setCursor(Qt::WaitCursor);
  m_board->RebuildGroups(true);
  unsetCursor();
  emit signalUploadFinished(true);
  m_uploading = false;
  RecordJobStatus(QStringLiteral("ERROR"));
}

void CdnKVWizard::OnSignalProblem(int problem) { ReportProblem(problem, QString()); }

QString CdnKVWizard::DownloadFailureText() const {
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  const QString reason = bridge ? bridge->LastDownloadFailure() : QString();
  return reason.isEmpty() ? QString() : WizardProblemText("The download failed: %1.").arg(reason);
}

bool CdnKVWizard::AskToDownloadAgain(QWidget* owner) {
  CdnMessageBox::RegisterIcons();
  // Owned as the client's other boxes are: by the window the user sees when
  // the owner is hidden.
  QMessageBox box(QMessageBox::Question, WizardProblemText("Loading Error"),
                  WizardProblemText("Failed to download Tavelore data file. Do you want to try again?"),
                  QMessageBox::Yes | QMessageBox::No, CdnDialogOwner(owner),
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.setIconPixmap(QPixmap(QStringLiteral(":/dnQMessageIcons/interrogation.png")));
  box.setDefaultButton(QMessageBox::No);
  box.setInformativeText(DownloadFailureText());
  return box.exec() == QMessageBox::Yes;
}

void CdnKVWizard::ReportProblem(int problem, const QString& said) {
  const ProblemRow* row = nullptr;
  for (const ProblemRow& candidate : kProblemRows)
    if (candidate.problem == problem) row = &candidate;
  if (!row) return;
  // A submission the user cancelled ends as the user asked.
  if (m_launchAbandoned && (m_launchingCapture || m_requestingOnScene)) return;
  if (m_repeatableRequest != RepeatableRequest::none) m_repeatableRequestProblem = problem;
  if (row->text == kNoServer) m_serverReachable = false;  // the remote server cannot be reached
  if (row->effect == ProblemEffect::proxyDialog) {
    CdnKvWarnProxyDialog dialog(this);
    dialog.exec();
    return;
  }
  const QString title = WizardProblemText(row->title ? row->title : "Process Error");
  QString text = said.isEmpty() ? WizardProblemText(row->text) : said;
  if (problem == kProblemLocalFolder && m_cloudClient && !m_cloudClient->GetProblemFolder().isEmpty())
    text += QStringLiteral("\n\n") + WizardProblemText("The folder %1 cannot be used: %2.")
                                         .arg(m_cloudClient->GetProblemFolder(), m_cloudClient->GetProblemReason());
  // Out of reach through the proxy the preferences set: its failure.
  if (problem == kProblemServerUnreachable && m_cloudClient && !m_cloudClient->GetProblemReason().isEmpty())
    text += QStringLiteral("\n\n") +
            WizardProblemText("The service cannot be reached through the proxy: %1; check the proxy settings.")
                .arg(m_cloudClient->GetProblemReason());
  // The service's own reason, said as a sentence of the box.
  const auto sentence = [](QString reason) {
    reason = reason.trimmed();
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
    return reason;
  };
  if (problem == kProblemServiceRefused) {
    const QString reason = sentence(m_cloudClient ? m_cloudClient->GetProblemReason() : QString());
    text = m_launchingCapture ? WizardProblemText("The service refused the capture: %1").arg(reason)
           : m_requestingOnScene
               ? WizardProblemText(
                     "The service refused the new computation of this capture: %1\n\nNothing was sent "
                     "and the scene stays open.")
                     .arg(reason)
               : WizardProblemText(row->text).arg(reason);
  }
  // A capture's sign-in the service ended: its reason, when it gave one.
  if (problem == kProblemSessionEnded) {
    CfcApp* window = GetMainWindow();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    QString reason = bridge ? bridge->SessionEndReason().trimmed() : QString();
    if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    if (!reason.isEmpty())
      text = WizardProblemText(
                 "The service ended your sign-in: %1.\n\nThe capture was not submitted. Please sign in again, then "
                 "press Create. Nothing is lost: the capture's photos, name, tags and description are kept.")
                 .arg(reason);
  }
  jsinterop* signedOutBridge = nullptr;
  if (problem == kProblemRegenerationSignedOut) {
    CfcApp* window = GetMainWindow();
    signedOutBridge = window ? window->GetJsInterop() : nullptr;
    QString reason = signedOutBridge ? signedOutBridge->SessionEndReason().trimmed() : QString();
    if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    if (reason.isEmpty()) reason = WizardProblemText("it no longer knows it");
    text = WizardProblemText(row->text).arg(reason);
  }
  if (problem == kProblemSignInNotKept) {
    CfcApp* window = GetMainWindow();
    QString folder, reason;
    if (jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
        bridge && !bridge->CanKeepSignIn(&folder, &reason))
      text += QStringLiteral("\n\n") + WizardProblemText("The folder %1 cannot be used: %2.").arg(folder, reason);
  }
  // A new capture that did not reach the service stays as it was.
  if (m_launchingCapture && (row->effect == ProblemEffect::reset || row->effect == ProblemEffect::refused))
    text +=
        QStringLiteral("\n\n") + WizardProblemText(
                                     "The capture was not submitted, and nothing is lost: its photos, name, tags and "
                                     "description are kept. Press Create Project to submit it again.");
  // A new mesh or a resubmission that started no job: Create Project on the
  // photo page the reset shows asks for it again.
  if (m_repeatableRequest != RepeatableRequest::none && said.isEmpty() && row->effect == ProblemEffect::reset &&
      problem != kProblemNothingHeld)
    text += QStringLiteral("\n\n") +
            (m_repeatableRequest == RepeatableRequest::newMesh
                 ? WizardProblemText("The new mesh was not requested. Press Create Project to request it again.")
                 : WizardProblemText("The capture was not submitted again. Press Create Project to submit it again."));
  ShowWizardBox(GetMainWindow(), row->icon, title, text);
  switch (row->effect) {
    case ProblemEffect::reset: ResetAfterProblem(); break;
    case ProblemEffect::signInAgain:
      ResetAfterProblem();
      m_signInAgain = true;
      break;
    case ProblemEffect::failed: RecordJobStatus(QStringLiteral("FAILED")); break;
    case ProblemEffect::creationOff: m_creationAllowed = false; break;
    case ProblemEffect::showState: ShowCreationState(); break;
    case ProblemEffect::refused:
      // A new capture goes back to its photos; a request on the open scene
      // back to the scene.
      if (!m_requestingOnScene) {
        ResetAfterProblem();
        break;
      }
      [[fallthrough]];
    case ProblemEffect::signedOut:
      emit signalUploadFinished(true);
      m_uploading = false;
      RecordJobStatus(QStringLiteral("ERROR"));
      if (CfcApp* window = GetMainWindow()) window->ShowEditor(true);
      hide();
      // The sign-in once the refused request has returned.
      if (signedOutBridge) QTimer::singleShot(0, signedOutBridge, &jsinterop::openLoginWindow);
      break;
    case ProblemEffect::quit: RequestQuit(); break;
    case ProblemEffect::signIn:
      m_ui.m_pMainStackedWidget->setCurrentIndex(1);
      if (CfcApp* window = GetMainWindow()) window->ShowEditor(true);
      hide();
      break;
    default: break;
  }
}

bool CdnKVWizard::IsClientOutdated(const QString& clientVersion, const QString& validVersion) {
  const QStringList client = clientVersion.split(QLatin1Char('.'));
  const QStringList valid = validVersion.split(QLatin1Char('.'));
  const qsizetype positions = std::min(client.size(), valid.size());
  for (qsizetype i = 0; i < positions; ++i) {
    const int mine = client[i].toInt();
    const int least = valid[i].toInt();
    if (mine < least) return true;
    if (mine > least) return false;
  }
  return false;
}

// Whether the service can be reached the way the client's requests go within
// two seconds, its name's lookup included: its host, or with a proxy server
// set the proxy's host and the service through it; why receives the proxy's
// failure. The window keeps answering meanwhile.
static bool WizardServiceAnswers(jsinterop* bridge, QString* why) {
  return bridge && bridge->CheckInternetQuickly(false) &&
         CjsServiceReachableWithin(*bridge, QUrl(bridge->GetWebSettings().apiHost), 2000, why);
}

bool CdnKVWizard::CanReachService() const {
  CfcApp* window = GetMainWindow();
  return WizardServiceAnswers(window ? window->GetJsInterop() : nullptr, nullptr);
}

bool CdnKVWizard::CheckServerNotices() {
  if (m_processingMode == kModeLocal) return true;
  setCursor(Qt::WaitCursor);
  std::map<QString, QString> notices;
  bool online = true;
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  // The notices are asked for only of a service whose host answers: one out
  // of reach (its name not found, or its resolver silent) is offline within
  // the reach check's time, not after the requests' time-outs. Through a
  // proxy that fails, the start page says why.
  m_proxyFailure.clear();
  const bool answers = WizardServiceAnswers(bridge, &m_proxyFailure);
  if (answers) {
    // The notices need no client of the wizard's own: a passing one asks.
    CkvVexholmWebBlackBox reader(nullptr, nullptr);
    notices = reader.GetServerNotice();
  } else {
    online = false;
  }
  bool allowed = ApplyServerNotices(notices, online);
  // A service that answers is not offline. Without a signed-in member its
  // notices wait for the sign-in, which the start page offers (the cloud
  // commands stay off until then); one out of reach sends new captures to
  // local processing.
  m_signInNeeded = answers && !bridge->IsSignedIn();
  if (m_offline && answers) m_offline = false;
  if (m_offline && QFileInfo::exists(LocalBatchProgram())) {
    // Without the service, new captures are processed on this computer.
    m_offlineLocal = true;
    m_checkedBeforeOffline = m_ui.m_pCbLocal->isChecked();
    m_processingMode = kModeLocal;
    m_ui.m_pCbLocal->setChecked(true);
    m_ui.m_pCbLocal->setEnabled(false);
    m_ui.m_pCbLocal->setToolTip(
        WizardProblemText("The service cannot be reached: captures are processed on this computer."));
    allowed = true;
  }
  unsetCursor();
  return allowed;
}

bool CdnKVWizard::ApplyServerNotices(const std::map<QString, QString>& notices, bool online) {
  m_offline = false;
  auto value = [&notices](const char* key) {
    const auto found = notices.find(QString::fromLatin1(key));
    return found == notices.end() ? QString() : found->second;
  };
  RequestReturnedMap reply;
  for (const auto& [key, text] : notices)
    reply.insert(key, text);
  QString error;
  int code = 0;
  if (!online || notices.empty() || CkvVexholmWebBlackBox::GetReplyError(reply, error, code)) {
    // Offline is a mode of its own, said on the start page rather than in a
    // box: captures are edited, and created only where they can be processed
    // on this computer.
    m_offline = true;
    return false;
  }
  m_updateLink = value("UpdateLink");
  const QString validVersion = value("ClientValidVersion");
  const QString message = value("SystemMsg");
  if (!message.isEmpty()) {
    const int level = value("SystemLevel").toInt();
    const QMessageBox::Icon icon = level == 2   ? QMessageBox::Warning
                                   : level == 3 ? QMessageBox::Critical
                                                : QMessageBox::Information;
    ShowWizardBox(this, icon, QString(), message);
    if (level == 3) {
      RequestQuit();
      return false;
    }
  }
  const QString version = QString::fromLatin1(kClientVersion);
  if (!IsClientOutdated(version, validVersion)) return online;
  const QString br = QStringLiteral("<br>");
  const QString text = QStringLiteral("<html><body>") +
                       WizardProblemText("The %1 must be updated before you can submit any new projects.")
                           .arg(QStringLiteral("Zelvo Pindle")) +
                       br + br + WizardProblemText("Your version: %1").arg(version) + br +
                       WizardProblemText("Latest version: %2").arg(validVersion) + br + br +
                       WizardProblemText("You can download the latest version ") + QStringLiteral("<a href=\"") +
                       m_updateLink + QStringLiteral("\">") + WizardProblemText("here") +
                       QStringLiteral("</a>.</html></body>");
  ShowWizardBox(this, QMessageBox::Information, QString(), text);
  return false;
}

// The command handler's save kind for the time of an intermediate save.
static void WizardSetSaveKind(int kind) {
  IfcDocumentCommands* commands = IfcDocumentCommands::Get();
  if (!commands || !commands->SetSaveMode(kind))
    qInfo() << "intermediate save: the command handler takes no save kind" << kind;
}

bool CdnKVWizard::SaveIntermediateProject(QString path, QString* output, int kind) {
  WizardSetSaveKind(kind);
  CfcCommandHandler* handler = GetCommandHandler();
  if (handler) handler->SetProjectPath(CdnString(path));
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  bool saved = false;
  CdnString text;
  if (kernel && kernel->Database()) {
    CdnKernel& main = kernel->Main();
    const CdnString documentName = main.GetDocumentName();
    const bool wasModified = kernel->Database()->IsModified();
    // The previous file stays aside until the new one is complete, under a
    // name nothing has yet (a file already there is not the program's).
    QString aside = path + QStringLiteral(".previous");
    for (int n = 1; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
      aside = path + QStringLiteral(".previous-") + QString::number(n);
    const bool hadFile = QFileInfo::exists(path);
    const bool movedAside = hadFile && QFile::rename(path, aside);
    if (!hadFile || movedAside) {
      CdnDatabase* database = kernel->Database();
      if (m_resubmit) {
        // A resubmission saves the project itself.
        saved = main.SaveTo(CdnString(path), -65, &text, false) && QFileInfo::exists(path);
      } else {
        // Otherwise a copy: the project's own written state is kept.
        const bool savedOnce = database->IsSavedOnce();
        database->SetSavedOnce(false);
        saved = main.SaveTo(CdnString(path), -65, &text, false) && QFileInfo::exists(path);
        database->SetSavedOnce(savedOnce);
      }
      if (!saved) QFile::remove(path);  // no partial file stays
      if (movedAside) {
        if (saved) {
          QFile::remove(aside);
        } else {
          QFile::rename(aside, path);
        }
      }
    }
    main.SetDocumentName(documentName);
    // A copy (a resubmission's too: the copy it sends or computes goes at
    // its end) leaves the user's project as unsaved as it was: closing it,
    // quitting or starting another capture still asks to save it. Only the
    // project written at its own name is saved.
    const bool ownFile = saved && QFileInfo(documentName.ToQString()) == QFileInfo(path);
    kernel->Database()->NotifyChanged(ownFile ? false : wasModified);
  }
  WizardSetSaveKind(0);
  if (saved) m_writtenProject = path;
  if (output) *output = text.ToQString();
  // Only a written project may drop the data files it no longer names: after
  // a failure the previous file, which may name them, is still in place.
  if (saved && handler) handler->RemoveUnreferencedFiles(CdnString(ProjectDataFolder(path) + QLatin1Char('/')));
  if (saved) return true;
  ShowWizardBox(
      this, QMessageBox::Critical, QString(),
      WizardProblemText("Cannot save the intermediate project file.\n Check your access rights or disk space."));
  return false;
}

}  // namespace wizard
}  // namespace zp
