// The capture submission and the cloud job: the submit button with its
// registration and submit dialogs, the launch of the processing client, the
// upload display, the job's progress and failure, the user's abandoning of
// the job, and the download and opening of its result.
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnApplication.h"
#include "kernel/main/CdnProgressKernel.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvConfirmDialog.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"
#include "wizard/CdnRegistrationDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>

#include <iostream>
#include <utility>

namespace zp {
inline namespace wizard {

namespace {

std::function<double()> g_operationClock;

// How long a followed job's progress polls may go unanswered before the
// progress page says that the service does not answer.
int g_serviceSilenceLimitMs = 30000;

// The entity flag that lets a node be saved with the project.
constexpr int kJobMeshSaveFlag = 1;

constexpr const char* kTooFewPhotos = "A Tave Lore must contain at least 3 source photos.";

QString JobText(const char* text) { return QCoreApplication::translate("CdnKVWizard", text); }

jsinterop* JobBridge() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetJsInterop() : nullptr;
}

CfcEditorKernel* JobKernel() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetKernel() : nullptr;
}

CdnDatabase* JobDatabase() {
  CfcEditorKernel* kernel = JobKernel();
  return kernel ? kernel->Database() : nullptr;
}

int JobPhotoCount() {
  CdnDatabase* database = JobDatabase();
  return database ? database->GetShotIterator().Count() : 0;
}

void LogJobCommand(const char* command) {
  jsinterop* bridge = JobBridge();
  if (bridge && bridge->IsAnalyticsAllowed()) QtAnalytics::GetInstance()->LogEvent("app.command", command, "", false);
}

// Moves the job's project into the working folder and forgets it: the file
// the wizard wrote for the job. The project open in the editor under its
// own name (one sent again for a new mesh or more photos) is the user's and
// stays where it is; so does any other file the command handler still
// names (the project as it was opened, saved since under another name),
// which is only forgotten. The working folder is emptied at the end of the
// run.
void MoveCurrentProjectAway(const QString& written) {
  CfcCommandHandler* handler = GetCommandHandler();
  if (!handler) return;
  const QString path = handler->GetProjectPath().ToQString();
  CfcEditorKernel* kernel = JobKernel();
  const QString open = kernel ? kernel->GetDocumentName().ToQString() : QString();
  const auto same = [](const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
  };
  if (same(path, open)) return;
  if (!same(path, written)) {
    handler->SetProjectPath(CdnString());
    return;
  }
  handler->MoveProjectToWorkingDir(CdnString(path));
}

}  // namespace

void CdnKVWizard::SetOperationClock(std::function<double()> clock) { g_operationClock = std::move(clock); }

void CdnKVWizard::SetServiceSilenceLimit(int ms) { g_serviceSilenceLimitMs = ms > 0 ? ms : 30000; }

// ---- submission ----

void CdnKVWizard::on_m_pBLaunchStitch_clicked() {
  OnWizardEvent(QStringLiteral("BEFORE_SUBMIT"));
  // Submitted anew: a job awaiting the sign-in is no longer followed again.
  m_awaitedJob.reset();
  if (JobPhotoCount() < 3) {
    QMessageBox::warning(this, CdnApplication::GetProductName().ToQString(), JobText(kTooFewPhotos), QMessageBox::Ok);
    return;
  }
  LogJobCommand("CreateProject");
  {
    CdnRegistrationDialog registration(this, Qt::Dialog);
    const int answer = registration.exec();
    if (answer == QDialog::Accepted) {
      EnsureCloudClient();
      if (m_cloudClient) m_cloudClient->RegisterUserProject(registration.GetEmail(), QString(), QString(), false);
    } else if (answer != CdnRegistrationDialog::kAlreadyRegistered) {
      return;
    }
  }
  m_emailMe = false;
  if (m_processingMode == kModeLocal) {
    SubmitCapture(nullptr, false, QString(), nullptr);
    return;
  }
  // Without the service neither signing in nor the upload can succeed: the
  // user is told before filling in the submit dialog.
  if (!CanReachService()) {
    ShowServiceOutOfReach();
    return;
  }
  // Submitted again, a Mesh Quality job that ended without a result is asked
  // as it was (the same capture name, quality and region) while its project
  // is the one open.
  CfcEditorKernel* kernel = JobKernel();
  if (m_regenerationToRepeat && (!kernel || kernel->GetDocumentName().ToQString() != m_regeneration.document))
    m_regenerationToRepeat = false;
  if (m_regenerationToRepeat) {
    const Regeneration again = m_regeneration;
    SubmitMeshRegeneration(again.name, again.quality, again.useBox, again.box);
    return;
  }
  // So is a resubmission, with the photos it added.
  if (m_resubmissionToRepeat && (!kernel || kernel->GetDocumentName().ToQString() != m_resubmission.document))
    m_resubmissionToRepeat = false;
  if (m_resubmissionToRepeat) {
    const Resubmission again = m_resubmission;
    SubmitCapture(nullptr, true, again.name, again.withAdded ? &again.added : nullptr);
    return;
  }
  // A submission refused for a session the service no longer knows opens the
  // dialog again: signed out now, it offers Sign In, with the details kept.
  do {
    m_signInAgain = false;
    CdnKvStopWaitConfirmDlg dialog(nullptr);
    EnsureCloudClient();
    dialog.SetWaitAllowed(true);
    if (m_detailsKept) {
      m_ui.m_pLESceneName->setText(m_details.name);
      dialog.SetCaptureDetails(m_details.name, m_details.tags, m_details.categoryId, m_details.description);
    } else {
      MakeDefaultCaptureName();
      dialog.SetCaptureName(m_ui.m_pLESceneName->text());
    }
    if (dialog.exec() != QDialog::Accepted) return;
    m_emailMe = dialog.IsEmailMeChosen();
    m_details.email = dialog.GetEmail();
    m_details.name = dialog.GetCaptureName();
    m_details.tags = dialog.GetTags();
    m_details.categoryId = dialog.GetCategoryId();
    m_details.description = dialog.GetDescription();
    // Kept until the computed capture arrives.
    m_detailsKept = true;
    if (m_emailMe) showMinimized();
    SubmitCapture(nullptr, false, m_details.name, nullptr);
  } while (m_signInAgain);
}

void CdnKVWizard::ShowServiceOutOfReach() {
  const QString product = CdnApplication::GetProductName().ToQString();
  QMessageBox::warning(
      this, product,
      JobText("The capture cannot be submitted: the %1 service cannot be reached. This computer may have no "
              "network connection, or the service does not answer.\n\nNothing is lost: the photos stay in this "
              "capture and your registration is kept. Press Create Project again once the connection is back.")
          .arg(product),
      QMessageBox::Ok);
}

bool CdnKVWizard::SubmitCapture(QString* name, bool resubmit, const QString& captureName,
                                const QStringList* addedPhotos) {
  // A capture's job: no Mesh Quality request is followed or repeated, nor
  // an earlier job awaiting the sign-in.
  m_awaitedJob.reset();
  m_regenerationFollowed = false;
  m_regenerationToRepeat = false;
  m_resubmission.followed = false;
  m_resubmissionToRepeat = false;
  m_ui.m_pWidgetUpload->show();
  m_ui.m_pLaUpload->setText(JobText("In Progress"));
  m_ui.m_pWidgetCreate->hide();
  m_ui.m_pLaCreate->setText(QStringLiteral(" "));
  m_ui.m_pWidgetDownload->hide();
  m_ui.m_pLaDownload->setText(QStringLiteral(" "));
  if (JobPhotoCount() < 3) {
    QMessageBox::warning(this, CdnApplication::GetProductName().ToQString(), JobText(kTooFewPhotos), QMessageBox::Ok);
    return false;
  }
  // The computed mesh stays out of the project written for the job.
  CfcEditorKernel* kernel = JobKernel();
  CsgCompactMesh* mesh = kernel ? kernel->Scene().GetCompactMesh() : nullptr;
  const std::int32_t meshId = mesh ? mesh->GetId() : -1;
  const bool meshSaved = mesh && mesh->TestFlag(kJobMeshSaveFlag);
  if (mesh) {
    mesh->SetFlag(kJobMeshSaveFlag, false);
    std::cout << "disabling mesh-save" << std::endl;
  }
  if (m_processingMode == kModeLocal) {
    RunLocalProcessing(name, resubmit, captureName);
  } else if (!resubmit) {
    LaunchCloudJob(name, resubmit, captureName, addedPhotos);
  } else {
    // Kept so that a resubmission that starts no job, or whose job ends
    // without a result (during the launch too), is submitted again as it
    // was asked.
    CdnDatabase* database = JobDatabase();
    const QStringList added = addedPhotos ? *addedPhotos : QStringList();
    m_resubmission = {captureName,
                      database ? database->GetProjectId().ToQString() : QString(),
                      kernel ? kernel->GetDocumentName().ToQString() : QString(),
                      added,
                      addedPhotos != nullptr,
                      true};
    m_repeatableRequest = RepeatableRequest::resubmission;
    m_repeatableRequestProblem = 0;
    const bool launched = LaunchCloudJob(name, resubmit, captureName, addedPhotos ? &added : nullptr);
    m_repeatableRequest = RepeatableRequest::none;
    if (!launched) {
      m_resubmission.followed = false;
      m_resubmissionToRepeat = KeepRequestToRepeat(m_resubmission.reference, m_resubmission.document);
    }
  }
  if (mesh) {
    // The launch runs the event loop: a project opened meanwhile took the
    // mesh with it, and a new one keeps its own flag.
    kernel = JobKernel();
    if (kernel && kernel->Scene().GetCompactMesh() == mesh && mesh->GetId() == meshId)
      mesh->SetFlag(kJobMeshSaveFlag, meshSaved);
    std::cout << "enabling mesh-save" << std::endl;
  }
  return true;
}

// ---- launch and upload ----

void CdnKVWizard::Rewire(const char* signal, const char* slot) {
  disconnect(m_cloudClient, signal, this, slot);
  connect(m_cloudClient, signal, this, slot);
}

void CdnKVWizard::ConnectUploadSignals() {
  if (!m_cloudClient) return;
  Rewire(SIGNAL(signalFileToUpload(int, int)), SLOT(OnFileBeginUploaded(int, int)));
  Rewire(SIGNAL(signalFileUploaded(int, int)), SLOT(OnFileEndUploaded(int, int)));
  Rewire(SIGNAL(signalJobError(RequestReturnedMap)), SLOT(OnError(RequestReturnedMap)));
  Rewire(SIGNAL(signalJobState(RequestReturnedMap)), SLOT(OnStitchProcessUpdate(RequestReturnedMap)));
  Rewire(SIGNAL(signalBeginUpload()), SLOT(OnBeginUpload()));
  Rewire(SIGNAL(signalInitUpload()), SLOT(OnInitUpload()));
  Rewire(SIGNAL(signalAllMessagesSent()), SLOT(OnAllMessagesSent()));
  Rewire(SIGNAL(signalProgress(int, int)), SLOT(OnSignalProgress(int, int)));
  disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
             SLOT(OnStitchProcessFinished(RequestReturnedMap)));
  Rewire(SIGNAL(signalJobFinished(RequestReturnedMap)), SLOT(OnStitchProcessFinishedRefineMesh(RequestReturnedMap)));
}

bool CdnKVWizard::LaunchCloudJob(QString*, bool resubmit, const QString& captureName, const QStringList* addedPhotos) {
  // The result is downloaded beside the photos (a new capture into its open
  // project's folder): a folder that cannot take it is refused before any
  // photo goes up. The name typed for a new capture names its result, and
  // the folder made for it when its photos' folder cannot take it.
  if (!captureName.isEmpty()) m_ui.m_pLESceneName->setText(captureName);
  // A launch refused or failed before its job is followed leaves no
  // processing page without a way on (a resubmission shows the window on
  // the page it was left at).
  auto leaveStalledPage = qScopeGuard([this] { LeaveStalledJobPage(); });
  QString resultPath;
  if (resubmit ? RefuseUnwritableResultFolder(GetPhotoFolder() + QStringLiteral("capture.3dp"))
               : (resultPath = WritableNewCaptureResult(GetProjectFilePath())).isEmpty())
    return false;
  // A resubmission's result takes its name now too, beside the photos
  // (the project's own name taken, the next free "~" one); the project
  // itself keeps its name at the service.
  const QString resubmittedName = m_ui.m_pLESceneName->text();
  if (resubmit && (resultPath = ClaimJobResultName(resubmittedName)).isEmpty()) return false;
  // A launch that does not reach the service leaves no folder made for it.
  auto dropFolder = qScopeGuard([this] { RemoveUnusedOwnCaptureFolder(); });
  if (!ConfirmDevelopmentLaunch()) return false;
  jsinterop* bridge = JobBridge();
  if (!bridge || !bridge->IsSignedIn()) {
    OnSignalProblem(15);
    return false;
  }
  SaveProjectIds(QString(), QString(), QString(), QString());
  m_board->UnwatchPhotoFiles();
  m_ui.m_pProgressCreation->setValue(0);
  m_ui.m_pProgressDownload->setValue(0);
  m_ui.m_pProgressUpload->setValue(0);
  m_ui.m_pMainStackedWidget->setCurrentIndex(2);
  repaint();
  EnsureCloudClient();
  if (!m_cloudClient) return false;
  if (!captureName.isEmpty()) m_ui.m_pLESceneName->setText(captureName);
  m_resubmit = resubmit;
  ConnectUploadSignals();
  disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
             SLOT(OnStitchProcessFinishedRefineMesh(RequestReturnedMap)));
  if (!resubmit)
    connect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
            SLOT(OnStitchProcessFinished(RequestReturnedMap)));
  else
    connect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
            SLOT(OnStitchProcessFinishedRefineMesh(RequestReturnedMap)));

  const QString sceneName = resubmit ? resubmittedName : m_ui.m_pLESceneName->text();
  const QString earlierResultName = m_resultName, earlierResultPath = m_resultPath;
  m_resultName = resubmit ? QString() : sceneName;
  m_resultPath = resultPath;
  int result = -1;
  if (resubmit) {
    // The client counts the added photos; each is named by its shot when the
    // project holds it.
    QList<CdnShot*> added;
    if (addedPhotos) {
      for (const QString& file : *addedPhotos) {
        CdnShot* match = nullptr;
        if (CdnDatabase* database = JobDatabase())
          for (auto shots = database->GetShotIterator(); !shots.IsDone() && !match; shots.Next())
            if (shots.Current() && shots.Current()->GetImageFile().ToQString() == file) match = shots.Current();
        added.push_back(match);
      }
    }
    QStringList savedFiles;
    m_requestingOnScene = true;
    m_launchAbandoned = false;
    result = m_cloudClient->ResubmitCapture(sceneName, m_maxPhotoSize, &savedFiles, addedPhotos ? &added : nullptr);
    m_requestingOnScene = false;
    m_launchAbandoned = false;
  } else {
    CdnDatabase* database = JobDatabase();
    if (!database) return false;
    m_launchingCapture = true;
    m_launchAbandoned = false;
    result = m_cloudClient->CreateTavelore(database->GetShotIterator(), sceneName, m_maxPhotoSize, m_details.name,
                                           m_details.description, m_details.tags, m_details.categoryId, m_emailMe);
    m_launchingCapture = false;
    m_launchAbandoned = false;
  }
  if (result == -1) {
    m_resultName = earlierResultName;
    m_resultPath = earlierResultPath;
    EndFollowingJob();
    return false;
  }
  dropFolder.dismiss();
  leaveStalledPage.dismiss();
  // The service has the capture and answers; its details are kept until the
  // computed capture arrives, for a retry after a failed job.
  m_serverReachable = true;
  // The client hands back no job texts: the three stay empty.
  m_jobUuid1.clear();
  m_jobUuid2.clear();
  m_jobOutputPath.clear();
  // The client polls the job now, unless the e-mail road already gave it up.
  if (m_handOver && !m_followingJob) BeginFollowingJob();
  // The name of a job this one replaced goes.
  if (m_followingJob) RemoveUnusedCaptureClaims();
  return true;
}

void CdnKVWizard::ShowCreationStepOnly() {
  // A new mesh sends no photo and has no result yet: what an earlier job left
  // of the upload and download steps goes, so that the page shows the step
  // that runs with its own percentage.
  m_ui.m_pWidgetUpload->hide();
  m_ui.m_pLaUpload->setText(QStringLiteral(" "));
  m_ui.m_pProgressCreation->setValue(0);
  m_ui.m_pWidgetCreate->show();
  m_ui.m_pLaCreate->setText(JobText("In Progress"));
  m_ui.m_pProgressDownload->setValue(0);
  m_ui.m_pWidgetDownload->hide();
  m_ui.m_pLaDownload->setText(QStringLiteral(" "));
}

void CdnKVWizard::OnFileBeginUploaded(int fileType, int) {
  // The capture's own file ends the upload: the client polls the job from
  // now on, maybe before the launch returns.
  if (fileType == 3 && !m_followingJob) BeginFollowingJob();
  QCoreApplication::processEvents();
}

void CdnKVWizard::OnFileEndUploaded(int fileType, int) {
  if (fileType != 3) return;
  if (!m_followingJob) BeginFollowingJob();
  m_ui.m_pProgressUpload->setValue(100);
  QCoreApplication::processEvents();
  m_ui.m_pWidgetUpload->hide();
  m_ui.m_pWidgetCreate->show();
  m_ui.m_pLaUpload->setText(JobText("Complete!"));
  OnWizardEvent(QStringLiteral("AFTER_SUBMIT"));
  if (!m_emailMe) return;
  EnsureCloudClient();
  const bool registered = m_cloudClient && m_cloudClient->RegisterUserProject(
                                               m_details.email, m_cloudClient->m_projectId, m_details.name, true);
  if (registered) {
    EndFollowingJob();
    m_handOver = false;
    MoveCurrentProjectAway(m_writtenProject);
    close();
    return;
  }
  QMessageBox::warning(GetMainWindow(), JobText("Process Error"),
                       JobText("The application is unable to access the remote server.\nPlease check your "
                               "connection and try again later."),
                       QMessageBox::Ok);
  MoveCurrentProjectAway(m_writtenProject);
  StopJob(false);
}

void CdnKVWizard::OnFilesDownloadProgress(double dPercent) {
  m_ui.m_pProgressDownload->setValue(static_cast<int>(dPercent * 70));
  update();
  QCoreApplication::processEvents();
}

// ---- progress display ----

void CdnKVWizard::OnSignalProgress(int current, int total) {
  m_progressCurrent = current;
  m_progressTotal = total;
}

void CdnKVWizard::OnBeginUpload() {
  m_uploadStart = QTime::currentTime();
  m_uploading = true;
  RepaintUI();
}

void CdnKVWizard::RepaintUI() {
  if (!m_uploading) return;
  // A total of 0 would make no percentage at all.
  double percent = m_progressTotal > 0 ? m_progressCurrent * 100.0 / m_progressTotal : 0.0;
  if (percent > 100) percent = 100;
  m_ui.m_pProgressUpload->setValue(static_cast<int>(percent));
  repaint();
  QTimer::singleShot(1000, this, &CdnKVWizard::RepaintUI);
  if (percent >= 100) {
    m_ui.m_pWidgetUpload->hide();
    m_ui.m_pWidgetCreate->show();
    SaveProjectIds(m_jobUuid1, m_jobUuid2, m_jobOutputPath, GetProjectFilePath());
    m_uploading = false;
  }
  QCoreApplication::processEvents();
}

bool CdnKVWizard::ShowDownloadProgress(std::int64_t written, std::int64_t total) {
  // The whole file fills the bar (the bar keeps its range of 0 to 100).
  if (total > 0) m_ui.m_pProgressDownload->setValue(static_cast<int>(written * 100 / total));
  update();
  repaint();
  QCoreApplication::processEvents();
  return true;
}

bool WizardDownloadProgress(std::int64_t written, std::int64_t total) {
  CdnKVWizard* wizard = GetWizard();
  // Only the GUI thread touches the window.
  if (!wizard || QThread::currentThread() != wizard->thread()) return true;
  return wizard->ShowDownloadProgress(written, total);
}

void CdnKVWizard::OnNotify(CdnNotifier* notifier) {
  if (notifier && notifier->GetType() == CdnProgressNotifier::kType && notifier->GetSubId() == 0) {
    if (auto* progress = dynamic_cast<CdnProgressNotifier*>(notifier); progress && m_aborted)
      progress->continueFlag = 0;
    double elapsed = 0;
    if (g_operationClock) {
      elapsed = g_operationClock();
    } else if (CfcApp* window = GetMainWindow(); window && window->GetDataServer()) {
      CdnDataControl record;
      window->GetDataServer()->QueryById(record, CdnProgressKernel::kElapsedItem);
      elapsed = record.GetDoubleValue();
    }
    if (elapsed - m_lastProgressTime < 1000) return;
    m_lastProgressTime = elapsed;
  }
  QCoreApplication::processEvents();
}

// ---- the job's progress, failure and abandoning ----

void CdnKVWizard::OnStitchProcessUpdate(RequestReturnedMap reply) {
  m_ui.m_pWidgetCreate->show();
  const QString message = reply.isEmpty() ? QString() : CkvVexholmWebBlackBox::GetReplyValue(reply, "ProgressMessage");
  // A poll the service did not answer carries no message.
  if (!message.isEmpty()) NoteServiceAnswer();
  // Said by the page once the service is silent: where the polls fail.
  const QString atProxy = reply.value(QString::fromLatin1(kPollProxyFailureKey));
  if (atProxy != std::exchange(m_pollProxyFailure, atProxy) && m_serviceSilent) ShowServiceSilence();
  if (!m_serviceSilent) {
    m_ui.m_pLaCreate->setText(JobText("In Progress"));
    m_ui.m_pProgressCreation->setEnabled(true);
  }
  if (reply.isEmpty()) return;
  const QString status = CkvVexholmWebBlackBox::GetReplyValue(reply, "ProgressStatus");
  if (message == QLatin1String("PREPARING")) {
    m_ui.m_pProgressCreation->setValue(1);
  } else if (message.compare(QLatin1String("PROCESSING"), Qt::CaseInsensitive) == 0 ||
             message.compare(QLatin1String("Analyzing Project Data"), Qt::CaseInsensitive) == 0) {
    m_ui.m_pProgressCreation->setValue(static_cast<int>(status.toDouble()));
    update();
  }
}

void CdnKVWizard::RebuildBoardWithWaitCursor() {
  setCursor(Qt::WaitCursor);
  m_board->RebuildGroups(true);
  unsetCursor();
}

// ---- the watch of a followed job's service ----

void CdnKVWizard::BeginFollowingJob() {
  m_followingJob = true;
  m_serviceSilent = false;
  m_pollProxyFailure.clear();
  m_ui.m_pLaJobNote->hide();
  m_lastServiceAnswer = QTime::currentTime();
  if (!m_serviceWatch) {
    m_serviceWatch = new QTimer(this);
    m_serviceWatch->setSingleShot(true);
    connect(m_serviceWatch, &QTimer::timeout, this, &CdnKVWizard::OnServiceSilence);
  }
  m_serviceWatch->start(g_serviceSilenceLimitMs);
}

void CdnKVWizard::EndFollowingJob() {
  m_followingJob = false;
  m_serviceSilent = false;
  if (m_serviceWatch) m_serviceWatch->stop();
  m_ui.m_pLaJobNote->hide();
  m_ui.m_pProgressCreation->setEnabled(true);
}

void CdnKVWizard::ResumeJobAwaitingSignIn() {
  jsinterop* bridge = JobBridge();
  if (!m_awaitedJob || !m_cloudClient || !bridge || !bridge->IsSignedIn()) return;
  const AwaitedJob job = *std::exchange(m_awaitedJob, std::nullopt);
  if (!m_cloudClient->ResumeFollowingJob()) return;
  // Its result opens as it would have: a Mesh Quality's or resubmission's
  // as a new mesh, a new capture's at the place and name fixed at its launch.
  m_regenerationFollowed = job.regeneration;
  if (job.regeneration) m_regenerationToRepeat = false;
  m_resubmission.followed = job.refine && !job.regeneration;
  if (m_resubmission.followed) m_resubmissionToRepeat = false;
  m_resultName = job.resultName;
  m_resultPath = job.resultPath;
  ConnectUploadSignals();
  if (!job.refine) {
    disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
               SLOT(OnStitchProcessFinishedRefineMesh(RequestReturnedMap)));
    connect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
            SLOT(OnStitchProcessFinished(RequestReturnedMap)));
  }
  if (isVisible()) {
    m_ui.m_pMainStackedWidget->setCurrentIndex(2);
    ShowCreationStepOnly();
  }
  bridge->Log(QStringLiteral("Tavelore Progress: followed again after the sign-in. Tavelore ID : ") +
              m_cloudClient->m_currentTaveloreId);
  BeginFollowingJob();
}

bool CdnKVWizard::KeepRequestToRepeat(const QString& reference, const QString& document) {
  CfcEditorKernel* kernel = JobKernel();
  if (!kernel || kernel->GetDocumentName().ToQString() != document) return false;
  if (CdnDatabase* database = JobDatabase(); database && database->GetProjectId().ToQString() != reference)
    database->SetProjectId(CdnString(reference));
  return m_repeatableRequestProblem != kProblemNothingHeld;
}

void CdnKVWizard::LeaveStalledJobPage() {
  if (m_followingJob || m_localRunActive || !isVisible() || m_ui.m_pMainStackedWidget->currentIndex() != 2) return;
  m_ui.m_pMainStackedWidget->setCurrentIndex(1);
  RebuildBoardWithWaitCursor();
}

void CdnKVWizard::NoteServiceAnswer() {
  if (!m_followingJob) return;
  m_lastServiceAnswer = QTime::currentTime();
  m_serviceWatch->start(g_serviceSilenceLimitMs);
  if (!m_serviceSilent) return;
  m_serviceSilent = false;
  m_ui.m_pLaJobNote->hide();
  if (jsinterop* bridge = JobBridge()) bridge->Log(QStringLiteral("Tavelore Progress: the service answers again"));
}

void CdnKVWizard::OnServiceSilence() {
  if (!m_followingJob || m_serviceSilent) return;
  m_serviceSilent = true;
  ShowServiceSilence();
}

void CdnKVWizard::ShowServiceSilence() {
  // The bar keeps the last value the service gave, greyed.
  m_ui.m_pWidgetCreate->show();
  m_ui.m_pProgressCreation->setEnabled(false);
  const QString since = m_lastServiceAnswer.toString(QStringLiteral("HH:mm:ss"));
  if (!m_pollProxyFailure.isEmpty()) {
    // The request failed at the proxy, not at the service.
    m_ui.m_pLaCreate->setText(JobText("No Answer through the Proxy"));
    m_ui.m_pLaJobNote->setText(
        JobText("The service cannot be reached through the proxy since %1: %2; check the proxy settings.\nThis "
                "window keeps asking: the capture is followed again as soon as the service answers.")
            .arg(since, m_pollProxyFailure));
  } else {
    m_ui.m_pLaCreate->setText(JobText("No Answer from the Service"));
    m_ui.m_pLaJobNote->setText(
        JobText("The service has not answered since %1: it may have stopped, or the connection is lost.\nThis "
                "window keeps asking: the capture is followed again as soon as the service answers.")
            .arg(since));
  }
  m_ui.m_pLaJobNote->show();
  if (jsinterop* bridge = JobBridge())
    bridge->Log(m_pollProxyFailure.isEmpty()
                    ? QStringLiteral("Tavelore Progress: no answer from the service since ") + since
                    : QStringLiteral("Tavelore Progress: no answer through the proxy since ") + since +
                          QStringLiteral(": ") + m_pollProxyFailure);
}

bool CdnKVWizard::ConfirmCloseWhileFollowing() {
  QMessageBox box(QMessageBox::Question, CdnApplication::GetProductName().ToQString(),
                  JobText("The service is computing this capture and this window follows it.\nIf you close the "
                          "window, the capture is no longer followed.\n\nClose the window?"),
                  QMessageBox::Close | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Close;
}

void CdnKVWizard::OnError(RequestReturnedMap reply) {
  const bool wasSilent = m_serviceSilent;
  EndFollowingJob();
  const QString end = reply.value(QString::fromLatin1(kJobEndKey));
  // Only the session's end stopped the following: the service may still
  // compute the job, which is followed again from the next sign-in.
  m_awaitedJob.reset();
  // The session is gone: the start page offers the sign-in again.
  if (jsinterop* bridge = JobBridge(); bridge && end == QLatin1String(kJobEndSessionEnded) && !bridge->IsSignedIn()) {
    m_signInNeeded = true;
    ShowCreationState();
  }
  if (end == QLatin1String(kJobEndSessionEnded) && m_cloudClient && !m_cloudClient->m_currentTaveloreId.isEmpty()) {
    const bool refine = m_regenerationFollowed || m_resubmit;
    // Its result's place is fixed now, as it would have been at its end: the
    // wizard may hold another capture's photos, or none, by the sign-in.
    QString resultPath = m_resultPath;
    // A name taken at the launch stays the result's.
    if (refine && !IsUnusedCaptureClaim(resultPath)) {
      CdnDatabase* database = JobDatabase();
      resultPath.clear();
      if (database && database->GetShotIterator().Count() > 0) {
        const QString name = m_resultName.isEmpty() ? m_ui.m_pLESceneName->text() : m_resultName;
        const QString folder = GetPhotoFolder();
        if (!folder.isEmpty() && !name.isEmpty()) resultPath = folder + name + QStringLiteral(".3dp");
      }
    }
    m_awaitedJob = AwaitedJob{m_regenerationFollowed, refine, m_resultName, resultPath};
  }
  // A Mesh Quality job without a result: the open project refines what it
  // did before (not the job that failed), and Create Project repeats it.
  if (m_regenerationFollowed) {
    m_regenerationFollowed = false;
    CfcEditorKernel* kernel = JobKernel();
    m_regenerationToRepeat = kernel && kernel->GetDocumentName().ToQString() == m_regeneration.document;
    if (m_regenerationToRepeat && JobDatabase()) JobDatabase()->SetProjectId(CdnString(m_regeneration.reference));
  }
  // So does a resubmission's, with the photos it added.
  if (m_resubmission.followed) {
    m_resubmission.followed = false;
    m_repeatableRequestProblem = 0;
    m_resubmissionToRepeat = KeepRequestToRepeat(m_resubmission.reference, m_resubmission.document);
  }
  ShowWorkerMessage(reply, true);
  if (m_cloudClient) {
    disconnect(m_cloudClient, SIGNAL(signalJobState(RequestReturnedMap)), this,
               SLOT(OnStitchProcessUpdate(RequestReturnedMap)));
    disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
               SLOT(OnStitchProcessFinished(RequestReturnedMap)));
  }
  // A job the client stopped following for good (the session or the
  // tavelore gone at the service): the web panel's page says why too.
  if (jsinterop* bridge = JobBridge();
      bridge && !m_awaitedJob && (end == QLatin1String(kJobEndSessionEnded) || end == QLatin1String(kJobEndUnknown)))
    bridge->TellJobEnded(end);
  ReportProblem(6, JobEndText(reply, wasSilent));
  m_resultName.clear();
  m_resultPath.clear();
  // A new capture's folder made for it holds nothing of a job that failed;
  // a job awaiting the sign-in may still bring its result there.
  if (!m_awaitedJob) RemoveUnusedOwnCaptureFolder();
  RebuildBoardWithWaitCursor();
  // The problem's reset ends the client's upload, which announces the
  // capture file as sent: that starts no following of the job that ended.
  EndFollowingJob();
  // The box asked to sign in again, which the photo page does not offer:
  // the sign-in window opens.
  if (jsinterop* bridge = JobBridge(); bridge && end == QLatin1String(kJobEndSessionEnded) && !bridge->IsSignedIn())
    QTimer::singleShot(0, this, [] { OpenSignIn(); });
}

QString CdnKVWizard::JobEndText(const RequestReturnedMap& reply, bool wasSilent) {
  const QString end = reply.value(QString::fromLatin1(kJobEndKey));
  const QString name = m_ui.m_pLESceneName->text();
  // The service's own reason, said as a sentence of the box.
  QString reason = reply.value(QString::fromLatin1(kJobReasonKey)).trimmed();
  if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
  QString what;
  QString next = JobText("Press Create Project to submit it again.");
  if (end == QLatin1String(kJobEndFailed) && !reason.isEmpty()) {
    what = JobText("The service could not compute the capture \"%1\": %2").arg(name, reason);
  } else if (end == QLatin1String(kJobEndFailed)) {
    what =
        JobText("The service could not compute the capture \"%1\": it reports that the computation failed.").arg(name);
  } else if (end == QLatin1String(kJobEndCancelled) && !reason.isEmpty()) {
    what = JobText("The service's computation of the capture \"%1\" was cancelled: %2").arg(name, reason);
  } else if (end == QLatin1String(kJobEndCancelled)) {
    what = JobText("The service's computation of the capture \"%1\" was cancelled before its end.").arg(name);
  } else if (end == QLatin1String(kJobEndUnknown)) {
    what = JobText(
               "The service no longer knows the capture \"%1\": it answers again, but not about this capture, "
               "whose computation is lost.")
               .arg(name);
  } else if (end == QLatin1String(kJobEndSessionEnded) && m_awaitedJob) {
    // The reason as the service gave it, inside the sentence.
    QString ended = reply.value(QString::fromLatin1(kJobReasonKey)).trimmed();
    while (ended.endsWith(QLatin1Char('.')))
      ended.chop(1);
    if (ended.isEmpty()) ended = JobText("it no longer knows it");
    what = (wasSilent ? JobText("The service answers again, but it has ended your sign-in: %2. The capture \"%1\" "
                                "is not followed until you sign in again.")
                      : JobText("The service ended your sign-in: %2. The capture \"%1\" is not followed until you "
                                "sign in again."))
               .arg(name, ended) +
           QLatin1Char(' ') + JobText("The service may still be computing it, or have finished it.");
    next = JobText("Sign in again: the capture is then followed again and its result opens here.");
  } else if (end == QLatin1String(kJobEndSessionEnded)) {
    what = JobText(
               "Your sign-in has ended: the service answers again but no longer knows it, so the capture "
               "\"%1\" can no longer be followed.")
               .arg(name);
    next = JobText("Please sign in again, then press Create Project to submit it again.");
  } else {
    return QString();
  }
  return what + QStringLiteral("\n\n") + JobText("Nothing is lost: the capture's photos are kept.") + QLatin1Char(' ') +
         next;
}

bool CdnKVWizard::ShowWorkerMessage(const RequestReturnedMap& reply, bool reportMissing) {
  const QString projectId = reply.value(QStringLiteral("projectID"));
  cloud::CkvCloudConnection* storage = m_cloudClient ? m_cloudClient->GetStorageConnection() : nullptr;
  // No record to read without a project or a connection.
  if (!storage || projectId.isEmpty()) return false;
  const std::string item = projectId.toStdString();
  std::string newMessage;
  storage->GetItemAttribute(item, "new_msg", newMessage, cloud::GetProjectsDomainName());
  if (QString::fromStdString(newMessage).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0) return false;
  std::string errorId;
  storage->GetItemAttribute(item, "error_msg_id", errorId, cloud::GetProjectsDomainName());
  storage->PutItemAttributes(item, "new_msg", "false", true, cloud::GetProjectsDomainName());
  const QString title = CdnApplication::GetProductName().ToQString();
  if (errorId.empty()) {
    if (!reportMissing) return false;
    QMessageBox::critical(this, title,
                          JobText("An unknown error occured.\n Please, check your connection and try again later."),
                          QMessageBox::Ok);
    return true;
  }
  std::string text;
  storage->GetItemAttribute(errorId, "text", text, cloud::GetErrorMsgsDomainName());
  if (text.empty()) return false;
  m_cloudClient->m_pollingActive = false;
  EndFollowingJob();
  emit signalUploadFinished(true);
  m_uploading = false;
  // The service sends the text percent-encoded UTF-8.
  const QString translated = JobText(text.c_str());
  QString message = QUrl::fromPercentEncoding(translated.toUtf8());
  message.remove(QStringLiteral("VX_LINK"));
  message = QStringLiteral("<html>") + message + QStringLiteral("</html>");
  const QString status = reply.value(QStringLiteral("workerStatus"));
  if (status.startsWith(QLatin1String("ERROR")) || status.startsWith(QLatin1String("ISSUE")))
    QMessageBox::critical(this, title, message, QMessageBox::Ok);
  else
    QMessageBox::warning(this, title, message, QMessageBox::Ok);
  return true;
}

bool CdnKVWizard::StopJob(bool) {
  EndFollowingJob();
  m_handOver = false;
  emit signalUploadFinished(true);
  m_uploading = false;
  RecordJobStatus(QStringLiteral("CANCEL_BY_USER"));
  return true;
}

void CdnKVWizard::AbandonJob() {
  m_launchAbandoned = m_launchingCapture || m_requestingOnScene;
  EndFollowingJob();
  emit signalUploadFinished(true);
  m_uploading = false;
  RecordJobStatus(QStringLiteral("CANCEL_BY_USER"));
  // The job is no longer followed: no further poll, and a result that comes
  // anyway is not opened.
  if (m_cloudClient) {
    m_cloudClient->m_pollingActive = false;
    disconnect(m_cloudClient, SIGNAL(signalJobState(RequestReturnedMap)), this,
               SLOT(OnStitchProcessUpdate(RequestReturnedMap)));
    disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this,
               SLOT(OnStitchProcessFinished(RequestReturnedMap)));
    disconnect(m_cloudClient, SIGNAL(signalJobError(RequestReturnedMap)), this, SLOT(OnError(RequestReturnedMap)));
  }
  MoveCurrentProjectAway(m_writtenProject);
  // The upload's end announced above started following the job again. The
  // capture's name taken at its launch, and a folder made for it, are given
  // back.
  EndFollowingJob();
  RemoveUnusedOwnCaptureFolder();
}

void CdnKVWizard::closeEvent(QCloseEvent* event) {
  SaveWizardSettings();
  // A local computation keeps the wizard until its end: the close asks
  // whether to stop it, and a stopped run closes the wizard once it ended.
  if (m_localRunActive) {
    event->ignore();
    QTimer::singleShot(0, this, [this] { AskToStopLocalRun(true); });
    return;
  }
  // Opened from the editor, which hid for it: closing goes back to the
  // editor (no window would be left, the program still running).
  CfcApp* editor = GetMainWindow();
  const bool backToEditor = editor && editor->IsHiddenAfterUse();
  const auto accept = [&] {
    event->accept();
    if (backToEditor) editor->ShowEditor(true);
  };
  if (m_ui.m_pMainStackedWidget->currentIndex() != 2 || !m_handOver) {
    accept();
    return;
  }
  if (!m_ui.m_pWidgetUpload->isHidden()) {
    CdnKvConfirmDialog confirm;
    if (confirm.exec() == QDialog::Accepted) {
      event->ignore();
      return;
    }
    AbandonJob();
    accept();
    return;
  }
  // The service is computing. Back to the editor, the job is still followed
  // and its result opens there when it is computed, as with the window open.
  if (m_followingJob && backToEditor) {
    accept();
    return;
  }
  // Otherwise the window stays unless the user confirms.
  if (m_followingJob && !ConfirmCloseWhileFollowing()) {
    event->ignore();
    return;
  }
  if (StopJob(true)) {
    AbandonJob();
    accept();
  }
}

// ---- the result ----

QString CdnKVWizard::FreeResultPath(const QString& path) {
  const auto taken = [](const QString& name) {
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
  };
  if (!taken(path)) return path;
  const QFileInfo info(path);
  const QString folder = path.left(path.size() - info.fileName().size());
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  QString base = info.completeBaseName();
  QString candidate;
  do {
    base += QLatin1Char('~');
    candidate = folder + base + suffix;
  } while (taken(candidate));
  return candidate;
}

QString CdnKVWizard::BeginReceivingResult(const RequestReturnedMap& reply, const char* finishedSlot,
                                          bool clearDocument) {
  EndFollowingJob();
  const bool shown = ShowWorkerMessage(reply, false);
  if (m_cloudClient) {
    disconnect(m_cloudClient, SIGNAL(signalJobState(RequestReturnedMap)), this,
               SLOT(OnStitchProcessUpdate(RequestReturnedMap)));
    disconnect(m_cloudClient, SIGNAL(signalJobFinished(RequestReturnedMap)), this, finishedSlot);
  }
  emit signalQuitEmailDialog();
  if (shown) {
    m_ui.m_pMainStackedWidget->setCurrentIndex(1);
    RebuildBoardWithWaitCursor();
    return QString();
  }
  // The computed capture arrives: a next capture's dialog starts afresh.
  m_detailsKept = false;
  m_ui.m_pProgressCreation->setValue(100);
  m_ui.m_pProgressDownload->setEnabled(true);
  m_ui.m_pWidgetCreate->hide();
  m_ui.m_pLaCreate->setText(JobText("Complete!"));
  if (clearDocument) {
    if (CfcEditorKernel* kernel = JobKernel()) kernel->Main().SetDocumentName(CdnString());
    if (CdnDatabase* database = JobDatabase()) database->NotifyChanged(false);
  }

  // The name given for this job, whatever the photo page set the field to
  // meanwhile.
  if (!m_resultName.isEmpty()) m_ui.m_pLESceneName->setText(m_resultName);
  m_resultName.clear();
  // A new capture's result goes where its launch fixed it; a new mesh's
  // beside the photos of the project it was asked for.
  // A new mesh's followed again after a sign-in goes where it was fixed when
  // its following stopped.
  const QString projectPath = !m_resultPath.isEmpty() ? m_resultPath : GetProjectFilePath();
  m_resultPath.clear();
  // An older result keeps its file: the new one takes the first free tilde name.
  // The name taken at the launch is the result's own.
  const bool claimed = IsUnusedCaptureClaim(projectPath);
  const QString path = claimed ? projectPath : FreeResultPath(projectPath);
  if (claimed || path != projectPath) m_ui.m_pLESceneName->setText(QFileInfo(path).completeBaseName());
  m_ui.m_pWidgetDownload->show();
  m_ui.m_pLaDownload->setText(JobText("In Progress"));
  return path;
}

void CdnKVWizard::OnStitchProcessFinished(RequestReturnedMap reply) {
  const QString path = BeginReceivingResult(reply, SLOT(OnStitchProcessFinished(RequestReturnedMap)), false);
  if (path.isEmpty()) return;

  QElapsedTimer clock;
  clock.start();
  bool downloaded = false;
  if (jsinterop* bridge = JobBridge()) {
    const QString taveloreId = m_cloudClient ? m_cloudClient->m_currentTaveloreId : QString();
    const QString link = bridge->GetTaveloreLink(taveloreId, QStringLiteral("3DP"));
    downloaded = bridge->DownloadFile(link, path, 3);
  }
  const qint64 seconds = clock.elapsed() / 1000;

  CfcEditorKernel* kernel = JobKernel();
  CdnDatabase* database = JobDatabase();
  if (kernel && kernel->GetDocumentName().IsEmpty() && database) database->NotifyChanged(false);
  OpenCloudResult(path, downloaded);
  // A result that did not arrive keeps no name taken for it.
  if (!downloaded) RemoveUnusedCaptureClaims();
  // A file the download did not write (another user's, put at the name
  // while the download failed) is not the capture's: nothing is named after it.
  const QFileInfo there(path);
  if (downloaded || (!there.exists() && !there.isSymLink())) {
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->SetProjectPath(CdnString(path));
    if (kernel) kernel->Main().SetDocumentName(CdnString(path));
  }
  // The computed capture is not yet saved by the user: it stays marked changed,
  // so that closing asks to save it.
  if (CdnDatabase* project = JobDatabase()) project->NotifyChanged(true);
  if (m_cloudClient && m_cloudClient->GetStorageConnection() && !m_cloudClient->m_projectId.isEmpty())
    m_cloudClient->GetStorageConnection()->PutItemAttributes(m_cloudClient->m_projectId.toStdString(), "downloadTime",
                                                             std::to_string(seconds), true,
                                                             cloud::GetProjectsDomainName());
  ReportJobStatistics(static_cast<int>(seconds));
  SaveProjectIds(QString(), QString(), QString(), QString());
}

void CdnKVWizard::KeepJobAsset(bool refined) {
  CdnDatabase* database = JobDatabase();
  if (!database || !m_cloudClient || m_cloudClient->m_currentAssetId.isEmpty()) return;
  database->SetAssetId(CdnString(m_cloudClient->m_currentAssetId));
  if (refined) m_refinedAssets.insert(m_cloudClient->m_currentAssetId);
  // The page asked for the details while the capture opened, before this.
  if (jsinterop* bridge = JobBridge()) bridge->CaptureDetailsChanged();
}

bool CdnKVWizard::OpenCloudResult(const QString& path, bool arrived) {
  if (!arrived || !QFileInfo::exists(path)) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral(" "), JobText("Cannot get the Tave Lore."), QMessageBox::Ok,
                    this);
    if (!arrived) box.setInformativeText(DownloadFailureText());
    box.exec();
    m_handOver = false;
    close();
    return false;
  }
  update();
  repaint();
  setCursor(Qt::WaitCursor);
  m_ui.m_pProgressDownload->setValue(100);
  CfcApp* window = GetMainWindow();
  if (window) window->ShowEditorForResult();
  m_handOver = false;
  close();
  if (CfcCommandHandler* handler = GetCommandHandler()) handler->OpenProject(CdnString(path), false, false);
  KeepJobAsset(false);
  if (m_cloudClient && m_cloudClient->GetStorageConnection())
    m_cloudClient->GetStorageConnection()->PutItemAttributes(CkvVexholmWebBlackBox::GetInstanceKey(false).toStdString(),
                                                             "alreadyLoaded", "true", true,
                                                             cloud::GetProjectsDomainName());
  unsetCursor();
  // Marked changed, the title showing it.
  if (CdnDatabase* database = JobDatabase()) {
    database->NotifyChanged(true);
    if (window) window->UpdateTitle(database->IsModified());
  }
  CheckCaptureContent();
  if (Cfc3DView* view = GetActive3DView()) view->UpdateThumbnails(-1);
  return true;
}

}  // namespace wizard
}  // namespace zp
