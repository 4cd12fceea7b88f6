// CdnKVWizard: the capture wizard, the client's first window: a fixed-size
// dialog with a start page, a photo page (the photo board, zoom, photo count,
// add and organise buttons) and a processing page. This holds the window,
// its settings, the camera sensor file, the zoom and scroll bar of the photo
// board, photo intake (dialog, drag and drop, command line, the photo limit)
// and the hand-over to the editor, the capture submission, the cloud job from
// its launch through its progress to the opening of its result, the problem
// messages of the processing client, the server notices and the wizard's
// project handling.
//
// Exactly one instance, built by main after the scene manager; it registers
// itself as the process-wide ICaptureWizard. GUI thread only.
#pragma once

#include "framework/CdnMissingHook.h"
#include "framework/CdnNameClaims.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnTimersOwner.h"
#include "framework/qt/ICaptureWizard.h"
#include "wizard/WizardUI.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QTime>
#include <QtWidgets/QDialog>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class CdnQHeldProgressDialog;
class QMessageBox;
class QMimeData;
class QProgressDialog;
class QTimer;
class QUrl;

namespace zp {
inline namespace processing {
class CkvVexholmWebBlackBox;
}  // namespace processing
inline namespace editor {
class CfcApp;
}  // namespace editor
inline namespace wizard {

class CdnKVPictureScene;

using RequestReturnedMap = QMap<QString, QString>;

class CdnKVWizard : public QDialog, public CdnSubscriber, public CdnTimersOwner, public ICaptureWizard {
  Q_OBJECT
  // Read by the processing client: the user asked for an e-mail at the end.
  Q_PROPERTY(bool emailNotification READ IsEmailMeChosen)

public:
  static constexpr int kModeLocal = 12000001;
  static constexpr int kModeCloud = 12100000;
  static constexpr int kDefaultPhotoLimit = 70;
  // Reported when "Edit Proxy Settings" finds no preferences opener installed.
  static constexpr const char* kPreferencesHook =
      "the preferences dialog of the network-problem box (CdnKVWizard::SetPreferencesOpener)";
  static const CdnSeam kPreferencesSeam;
  static constexpr const char* kClientVersion = "3.0.0.90";

  explicit CdnKVWizard(QWidget* parent = nullptr);
  ~CdnKVWizard() override;

  // ICaptureWizard.
  QWidget* GetWizardWindow() override { return this; }
  void ShowStartPage() override;
  // The do-not-show-again notice about a draft mesh in the editor's scene.
  void ShowDraftMeshNotice() override;
  bool IsCreationAllowed() const override { return m_serverNoticesAllow && m_creationAllowed; }
  bool SubmitCapture(QString* name, bool resubmit, const QString& captureName, const QStringList* addedPhotos) override;
  bool StartNewCapture() override;
  QObject* GetProcessingClient() override;
  bool ConfirmDevelopmentLaunch() override;
  bool AreServerNoticesAllowing() const override { return m_serverNoticesAllow; }
  bool IsCreationFlagSet() const override { return m_creationAllowed; }
  bool RequestMeshRegeneration(const QString& name, int meshQuality, bool useBox, const QString& box) override;
  // The command handler's cloud route of a new mesh: the submit dialog with
  // its metadata locked and captureName preset; when accepted, its choices
  // kept, the editor hidden, the progress page shown and the regeneration
  // requested. False when the dialog was cancelled or the request refused.
  bool SubmitMeshRegeneration(const QString& captureName, int quality, bool selectionOnly, const QString& box);
  // The progress page with the creation panel at current * 100 / total
  // (0 for a total of 0) and the status text.
  void ShowCreationProgress(int current, int total, const QString& text);

  WizardUI& Form() { return m_ui; }
  CdnKVPictureScene* GetBoard() const { return m_board; }
  int GetProcessingMode() const { return m_processingMode; }
  int GetMaxPhotoSize() const { return m_maxPhotoSize; }
  // The service's version text, asked of the web bridge until it answers
  // and kept from then on; empty while it has not answered.
  QString GetServiceVersion();

  bool OnWizardEvent(const QString& name);
  // The cloud road of a submission: true when the client accepted the job.
  bool LaunchCloudJob(QString* name, bool resubmit, const QString& captureName, const QStringList* addedPhotos);
  // Wires the client's upload and job signals once each (mesh refinement road).
  void ConnectUploadSignals();
  // Stops following the current job; always true.
  bool StopJob(bool);
  // True from a launch whose progress polls began until the job ends, fails
  // or is given up: the polls' answers are watched, and closing asks first.
  bool IsFollowingJob() const { return m_followingJob; }
  // A job no longer followed since the session ended, until a sign-in.
  bool IsJobAwaitingSignIn() const { return m_awaitedJob.has_value(); }
  // True while the followed job's service has left its polls unanswered for
  // the silence limit; the progress page says so until it answers again.
  bool IsServiceSilent() const { return m_serviceSilent; }
  // Tests: how long the polls may go unanswered before the page says so
  // (default 30000 ms).
  static void SetServiceSilenceLimit(int ms);
  // The service workers' message of the job, when one is waiting; true when shown.
  bool ShowWorkerMessage(const RequestReturnedMap& reply, bool reportMissing);
  // Opens a downloaded result in the editor; false (and the box) when missing
  // or when the download did not arrive (arrived false: a file at the path
  // is none the download wrote).
  bool OpenCloudResult(const QString& path, bool arrived = true);
  // The download target: path itself when free, else the name with "~"
  // added before the extension until nothing has it. A link at a name, even
  // one to nothing (another user's, in a folder anyone may write in), takes
  // the name: the download is never written through it.
  static QString FreeResultPath(const QString& path);
  // The photo folder ("/"-terminated) and the new project's file path.
  QString GetPhotoFolder();
  QString GetProjectFilePath();
  void UpdateRecentFiles();
  void CheckCaptureContent();
  void ReopenSavedCapture();
  bool ShowDownloadProgress(std::int64_t written, std::int64_t total);
  bool IsEmailMeChosen() const { return m_emailMe; }
  bool IsResubmit() const { return m_resubmit; }
  // The capture details of the last accepted submit dialog.
  struct CaptureDetails {
    QString email, name, tags, description;
    int categoryId = 0;
  };
  const CaptureDetails& GetCaptureDetails() const { return m_details; }
  // The details of a submission whose computed capture has not arrived (it
  // did not reach the service, or its job failed): the next submit dialog of
  // the same capture shows them.
  bool AreCaptureDetailsKept() const { return m_detailsKept; }
  // A Mesh Quality job that ended without a result (failed, cancelled, or
  // lost by the service): Create Project repeats it.
  bool IsRegenerationToRepeat() const { return m_regenerationToRepeat; }
  // A resubmission of the open project that did not reach the service or
  // whose job ended without a result: Create Project submits it again.
  bool IsResubmissionToRepeat() const { return m_resubmissionToRepeat; }
  // Tests: runs on every processing client the wizard makes, before its
  // connection test (storage endpoint, poll interval).
  static void SetCloudClientSetup(std::function<void(CkvVexholmWebBlackBox&)> setup);
  // Tests: the elapsed time of the running progress operation in ms
  // (default: the progress kernel's value 3000009 through the data server).
  static void SetOperationClock(std::function<double()> clock);
  bool EnsureCloudClient();
  // The cloud record the opened project descends from: the processing
  // client's ancestor id, given now or when the client is made.
  void SetAncestorId(const QString& id);
  // The processing client, made first when there is none (null only when that failed).
  CkvVexholmWebBlackBox* GetCloudClient();
  // The processing client when one was made, else null.
  CkvVexholmWebBlackBox* GetExistingCloudClient() const { return m_cloudClient; }
  // False once the processing client reported that the remote server
  // cannot be reached (problem 2), until the service is seen answering.
  bool IsServerReachable() const { return m_serverReachable; }
  void MarkServerReachable() { m_serverReachable = true; }
  // A job has ended: the progress page shows its result panel instead of
  // the progress panel.
  void ShowJobResult();
  bool CheckServerNotices();
  // Without the service (no answer to the notices) local processing is
  // chosen when it is installed; otherwise creation stays off.
  bool IsOffline() const { return m_offline; }
  // The service's host answers now (a connection within two seconds).
  bool CanReachService() const;
  // Enables "Create a New Capture" and says on the start page, and in the
  // button's tooltip, why creation is off, where captures are processed or
  // that signing in is needed (with a link that opens the sign-in window).
  void ShowCreationState();
  // Why no capture can be created now; empty when one can.
  QString CreationRefusal() const;
  // The service answers but nobody is signed in: cloud captures wait for
  // the sign-in the start page offers.
  bool IsSignInNeeded() const { return m_signInNeeded; }
  // Opens the sign-in window (the web bridge's); tests replace it.
  static void OpenSignIn();
  static void SetSignInOpener(std::function<void()> opener);
  // The boxes and the answer of the notices (CheckServerNotices after its request).
  bool ApplyServerNotices(const std::map<QString, QString>& notices, bool online);
  // True when the client's version is below the valid one, compared by
  // dot-separated parts over the shorter list (a part that is no number reads 0).
  static bool IsClientOutdated(const QString& clientVersion, const QString& validVersion);
  const QString& GetUpdateLink() const { return m_updateLink; }
  // Set by a level-3 notice and by problem 14: main ends the program with
  // status 0 by its normal return (the event loop, when running, is left).
  bool QuitRequested() const { return m_quitRequested; }
  // Shown again, the window's frame comes back where it was when it hid.
  void setVisible(bool visible) override;
  // Opens the preferences dialog at a page (installed by main; 6 = Connection).
  static void SetPreferencesOpener(std::function<void(int page)> opener);
  static void OpenPreferencesPage(int page);
  // Writes the open project to path for processing or publishing (kind 3 or
  // 4); a failed save leaves a previous file at path as it was.
  bool SaveIntermediateProject(QString path, QString* output, int kind) override;
  void SaveWizardSettings();
  void LoadWizardSettings();
  void SaveProjectIds(const QString& uuid1, const QString& uuid2, const QString& outputPath,
                      const QString& projectPath);

  // "Capture_yyyy_MM_dd_hh_mm_ss" of the wizard's clock into the name field.
  void MakeDefaultCaptureName();
  static QString CaptureNameAt(const QDateTime& when);
  // The clock of the default names (local time); empty: the system's.
  static void SetClock(std::function<QDateTime()> clock);

  void UpdatePhotoCountLink(int count);
  void SetStatusText(const QString& text);
  void OpenRecentProject(const QString& path);
  void SetBoardScrollRange(int maximum, int pageStep, int value);
  int ScrollBoardScrollBar(int delta, bool relative);
  // Moves the zoom slider by its single step (sign -1 or 1).
  void StepZoomSlider(int sign);
  // The zoom of a slider value: 0.5 + v / 100 up to 50, 1 + (v - 50) / 50 above.
  static double ZoomOfSlider(int value);

  // Photo intake: the photo limit, then the board's import with progress.
  bool AddPhotos(const QStringList& paths);
  void AddCommandLinePhotos(const QStringList& paths);
  // "MaxNumberPhotos" of ADT_LIMITS, 70 when missing.
  static int ReadPhotoLimit();
  // A dropped or dragged URL as a local path.
  static QString DroppedPath(const QUrl& url);
  static bool IsProjectFile(const QString& path);

  // The local batch program: <program folder>/local/vexholmbatch.
  static QString LocalBatchProgram();
  // Local processing: the capture saved as a project, the batch program
  // started on it and its status file polled; false when there is no photo
  // (or the project could not be saved).
  bool RunLocalProcessing(QString* name, bool resubmit, const QString& captureName);
  // The locators found by automatic matching deleted as one undo step; how many.
  static int DeleteAutomaticLocators();
  // The result path of a resubmission: the name without its last four
  // characters (and without a date-and-time stamp), "_", the time and
  // ".3dp"; shownName receives its file name without the extension.
  static QString LocalResultPath(const QString& captureName, const QDateTime& now, QString* shownName);
  // The batch program reads the project saved at workPath and writes the
  // result (and its _TX folder) at resultPath only when it finishes.
  static QStringList LocalBatchArguments(int maxPixels, const QString& resultPath, const QString& workPath,
                                         const QString& statusPath, bool resubmit, const QString& reference);
  // The local status file (lines: a number, the fraction, the step; a
  // missing line or no number reads 0); true when it reports the end (step
  // 99 with the fraction exactly 1).
  static bool ReadLocalStatus(const QString& path, double* fraction, int* step);
  // The reason a finished run reports on the status file's fourth line when
  // its first line (the exit status) is not 0; empty for a run that succeeded.
  static QString ReadLocalFailure(const QString& path);
  // The progress dialog's value of a status: (step - 1 + fraction) x 20, truncated.
  static int LocalProgressValue(double fraction, int step);
  // Tests: the poll interval of the local job (default 5000 ms).
  static void SetLocalPollInterval(int ms);
  const QString& GetLocalResultPath() const { return m_localResultPath; }
  const QString& GetLocalStatusPath() const { return m_localStatusPath; }
  const QString& GetLocalWorkPath() const { return m_localWorkPath; }
  int GetLocalProgressValue() const;
  bool IsLocalProgressShown() const;
  // From the start of a local run until its poll has seen its end: no
  // second run starts meanwhile.
  bool IsLocalRunActive() const { return m_localRunActive; }
  // Why the folder of a result path cannot take the result (it is missing,
  // no folder, or a file cannot be made in it); empty when it can.
  static QString ResultFolderProblem(const QString& resultPath);
  // The warning naming the folder and the reason, before anything is
  // computed; true when the folder was refused.
  bool RefuseUnwritableResultFolder(const QString& resultPath);
  // The same for a capture saved in its own file before it is sent.
  bool RefuseUnsavableCapture(const QString& document);
  // The warning of text (the folder of path, the reason) when that folder
  // cannot take a file; true when it was refused.
  bool RefuseForItsFolder(const QString& path, const QString& text);
  // Photos in a folder that cannot take the capture: says so and lets the
  // user choose the folder the capture goes into (remembered for that photo
  // folder), the chooser starting in the folder where the user's captures
  // go. True when the photos' folder can take it or a folder was chosen;
  // false when the user declined (the photos page shown, the choice offered
  // again at the next Create Project).
  bool ChooseCaptureFolder(const QString& photoFolder);
  // Before a new capture is computed or sent: its result folder when it can
  // take the capture, after the choice above when the photos' folder cannot;
  // empty when the user declined or the folder was refused (said).
  // A new capture going into the folder chosen for its photos (their own
  // folder cannot take it) goes into a folder of its own made inside it, so
  // that the photos a capture keeps beside it (those fetched from the
  // service) are never taken for another capture's of the same names.
  QString WritableNewCaptureResult(const QString& resultPath);
  // resultPath moved into a folder of its own (MakeOwnCaptureFolder) when it
  // lies in a folder chosen for a new capture's photos; else as it is.
  QString OwnFolderInChosenFolder(const QString& resultPath);
  // Makes <chosen>/<capture name> (numbered " 2", " 3"... when the name is
  // taken) and gives the result path inside it; resultPath when it cannot
  // be made.
  QString MakeOwnCaptureFolder(const QString& resultPath);
  // After a launch that was refused or failed: the folder MakeOwnCaptureFolder
  // made for it is removed when it is still that folder and empty.
  void RemoveUnusedOwnCaptureFolder();
  // Takes the result's name for this capture at once: an empty file made at
  // resultPath only if nothing is there (through the walk), else at the next
  // free name with "~" before the extension (the name field then shows it).
  // The path taken; empty when nothing can be made there (said).
  QString ClaimCaptureName(const QString& resultPath);
  // The name a job's result will open under, taken at its launch: <name>.3dp
  // beside the capture's photos or the next free "~" name (ClaimCaptureName).
  QString ClaimJobResultName(const QString& name);
  // Removes the empty files ClaimCaptureName made that are still those files
  // (a result written over one is another file): those of a failed or
  // refused capture, all of them with evenInUse (the program's end), else
  // not the one a local run or a followed job still computes into.
  void RemoveUnusedCaptureClaims(bool evenInUse = false);
  // True when path is a name ClaimCaptureName took and its empty file is
  // still there as made (no result written there yet).
  bool IsUnusedCaptureClaim(const QString& path) const;
  // The statistics line of a received result; true.
  bool ReportJobStatistics(int seconds);

  // Not connected to any widget: aborting a local job shows the photo page.
  void on_m_pBAbortStitch_clicked();

  void OnNotify(CdnNotifier* notifier) override;

signals:
  void signalUploadFinished(bool finished);
  void signalQuitEmailDialog();

public slots:
  void on_m_pLaSend1_linkActivated(const QString&) { StopJob(false); }
  void on_m_pLaSend2_linkActivated(const QString&) { StopJob(false); }
  void on_m_pMainStackedWidget_currentChanged(int index);
  void on_verticalScrollBar_valueChanged(int value);
  void on_m_pBCreateScene_clicked() { StartNewCapture(); }
  void on_m_pBGetScene_clicked() { ReopenSavedCapture(); }
  void on_m_pBLoadScene_clicked();
  void on_m_pBEmptyScene_clicked();
  void on_m_pBViewScene_clicked();
  void on_m_pBLaunchStitch_clicked();
  bool on_m_pBLoad_clicked();
  void on_m_pTBZoomOut_clicked();
  void on_m_pTBZoomIn_clicked();
  void on_m_pSliderZoom_valueChanged(int value);
  void on_m_pBRecent1_clicked();
  void on_m_pBRecent2_clicked();
  void on_m_pBRecent3_clicked();
  void on_m_pBRecent4_clicked();
  void on_m_pTbBack_clicked();
  void on_m_pLaNumberOfPic_linkActivated(const QString& link);
  void on_m_pPbOrganize_clicked();
  void on_m_pCbLocal_clicked();
  void on_m_pBVideo1_clicked();
  void on_m_pBVideo3_clicked();
  void on_m_pBVideo4_clicked();
  void on_m_pBVideo5_clicked();
  void on_m_pBVideo1_2_clicked() { on_m_pBVideo1_clicked(); }
  void on_m_pBVideo3_2_clicked() { on_m_pBVideo3_clicked(); }
  void on_m_pBVideo4_2_clicked() { on_m_pBVideo4_clicked(); }
  void on_m_pBVideo5_2_clicked() { on_m_pBVideo5_clicked(); }
  void OnFileBeginUploaded(int fileType, int current);
  void OnFileEndUploaded(int fileType, int current);
  void OnFilesUploadProgress(double) {}
  void OnFilesDownloadProgress(double dPercent);
  void OnStitchProcessUpdate(RequestReturnedMap requestReturn);
  void OnStitchProcessFinished(RequestReturnedMap requestReturn);
  void OnStitchProcessFinishedRefineMesh(RequestReturnedMap requestReturn);
  void OnError(RequestReturnedMap requestReturn);
  void OnBeginUpload();
  void OnInitUpload();
  void RepaintUI();
  void OnSignalProblem(int problem);
  void OnAllMessagesSent() {}
  void OnSignalProgress(int current, int total);
  void OnSignedIn();
  // The start page's service line: "signin" opens the sign-in window.
  void OnServiceLinkActivated(const QString& link);
  void slotStartCallbackOnCalibJob();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent*) override {}
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void OnTimer(std::int32_t) override {}

private:
  void RequestQuit();
  // The job given up by the user: the client told, the status written, the
  // project moved into the working folder.
  void AbandonJob();
  void RebuildBoardWithWaitCursor();
  // The watch of a followed job's service: started by a launch, fed by every
  // answered poll, stopped when the job is no longer followed.
  void BeginFollowingJob();
  void EndFollowingJob();
  // A start refused before any job was followed: the processing page, shown
  // with no job and no button, gives way to the photo page with Create
  // Project.
  void LeaveStalledJobPage();
  void NoteServiceAnswer();
  void OnServiceSilence();
  // The silent service's lines: the proxy's failure when the polls failed
  // there, else that the service has not answered.
  void ShowServiceSilence();
  // The close question while a job is followed: true to close.
  bool ConfirmCloseWhileFollowing();
  // The stop question of a local run (its progress window's Stop, Esc or a
  // close of the wizard): Stop Computation stops the batch program, whose
  // end the poll then tells; closeAfter closes the wizard after that end.
  void AskToStopLocalRun(bool closeAfter);
  // How many of the open project's photos have no placed camera; total
  // receives the photo count.
  static int CountUnplacedPhotos(int* total);
  // The one-line notice of photos a local run left out, shown once the user
  // is back in the program (it takes no keyboard from another program).
  void ShowLeftOutPhotosNotice();
  // True when a notice is put off until the user is back in the program (its
  // window waits for the user and another program is active): notice runs
  // then, once however often it was put off (waits marks it put off).
  bool WaitForTheUserBefore(CfcApp* window, bool& waits, void (CdnKVWizard::*notice)());
  // Disconnects, then connects a signal of the client to a slot of the wizard.
  void Rewire(const char* signal, const char* slot);
  // The return to the photo page after a failed job.
  void ResetAfterProblem();
  // A problem as OnSignalProblem reports it, its box saying the given text
  // instead of the problem's own when there is one.
  void ReportProblem(int problem, const QString& said);
  // What the box of a job ended by the service says, from the reply's job
  // end; empty for an end the client did not name.
  QString JobEndText(const RequestReturnedMap& reply, bool wasSilent = false);
  // The job whose following the end of the session stopped, followed again
  // from the next sign-in (its result opened as it would have been); a new
  // submission or request lets it go.
  void ResumeJobAwaitingSignIn();
  // The box of a cloud submission without the service: what failed, and that
  // the capture and the registration are kept.
  void ShowServiceOutOfReach();
  // The retry question of a result whose download failed, owned by owner
  // (the editor window), with the last attempt's reason: true for Yes.
  bool AskToDownloadAgain(QWidget* owner);
  // The reason of the last failed download as the boxes say it; empty when
  // there is none.
  QString DownloadFailureText() const;
  // The paths the jobs still write their results into: a followed or
  // awaited job's, a local run's.
  QStringList ResultPathsInUse() const;
  // The downloaded captures' folders kept for a job's result go once no job
  // writes there and the open project is not in them.
  void GiveBackJobDownloadFolders();
  // "clientStatus" of the client's run, replacing (result not used).
  void RecordJobStatus(const QString& status);
  bool AcceptsDrag(const QMimeData* data) const;
  void HandOverToEditor(const std::function<void()>& open);
  void ReadCameraSensorFile();
  void RemoveFromRecentFiles(const QString& path);
  // The common start of receiving a result: the worker message check, the
  // finished slot let go, the processing page's steps, the download target
  // (the first free tilde name of the project path, computed after the
  // document name was cleared when asked). Empty when a worker message ended
  // the receive.
  QString BeginReceivingResult(const RequestReturnedMap& reply, const char* finishedSlot, bool clearDocument);
  // The project a cloud job's result opened as is the asset the job computed
  // (the database forgets it when a project opens), so that its next job
  // computes that asset again instead of making another of the same name.
  // A new mesh of a new mesh's or a resubmission's result (refined) is a new
  // version of its asset; a new mesh of a capture is an asset of its own.
  void KeepJobAsset(bool refined);
  // The assets a new mesh's or a resubmission's result opened as.
  QSet<QString> m_refinedAssets;
  // The processing page of a new mesh: the creation step alone.
  void ShowCreationStepOnly();

  WizardUI m_ui;
  CdnKVPictureScene* m_board = nullptr;
  CkvVexholmWebBlackBox* m_cloudClient = nullptr;
  bool m_serverReachable = true;
  // The service could not be asked for its notices at start-up.
  bool m_offline = false;
  // Local processing was chosen for want of the service; the box's state
  // before it, which the settings keep.
  bool m_offlineLocal = false;
  bool m_checkedBeforeOffline = false;
  // The service answered without a signed-in member: its notices wait for
  // the sign-in.
  bool m_signInNeeded = false;
  // Why the service cannot be reached through the proxy the preferences set
  // (the proxy's failure, as the requests' failures name it); "" when it can,
  // or without a proxy.
  QString m_proxyFailure;
  QString m_ancestorId;
  int m_processingMode = kModeCloud;
  int m_maxPhotoSize = 6000000;
  QString m_serviceVersion;
  bool m_forceCalculation = false;
  bool m_serverNoticesAllow = true;
  bool m_creationAllowed = true;
  bool m_handOver = true;
  // The frame's top-left when the window last hid (saved as "pos" while it
  // is hidden; a window manager may have moved a hidden window by its frame).
  QPoint m_hiddenFrame;
  bool m_hiddenFrameKnown = false;
  bool m_aborted = false;
  bool m_uploading = false;
  bool m_scrollGuard = false;
  bool m_quitRequested = false;
  QString m_updateLink;
  int m_lastScrollValue = 0;
  int m_progressCurrent = 0;
  int m_progressTotal = 1;
  CaptureDetails m_details;
  bool m_detailsKept = false;
  // The folder made for the capture being created inside the folder chosen
  // for its photos ("": none); GetPhotoFolder gives it while it is there.
  QString m_ownCaptureFolder;
  // The folder above was made by this launch (its device and inode when
  // made): a launch that fails removes it while it is still that empty folder.
  bool m_ownCaptureFolderMade = false;
  dev_t m_ownCaptureFolderDevice = 0;
  ino_t m_ownCaptureFolderInode = 0;
  // The names ClaimCaptureName took.
  CdnNameClaims m_nameClaims;
  // The name the followed job's result takes (the capture name typed for it
  // or the new mesh's), kept apart from the capture-name field, which the
  // photo page sets to a default name whenever it is shown.
  QString m_resultName;
  // Where a new capture's result goes, fixed at its launch: beside its own
  // photos under the name typed for it, whatever project the editor opened
  // while the job was computed.
  QString m_resultPath;
  // The draft mesh's notice waits for the user to come back to the program.
  bool m_draftNoticeWaits = false;
  // The last Mesh Quality request sent to the service: the capture's name,
  // the quality and region asked, the project id it refines and the open
  // project's file.
  struct Regeneration {
    QString name, box, reference, document;
    int quality = 0;
    bool useBox = false;
  };
  Regeneration m_regeneration;
  // What a job awaiting a sign-in (IsJobAwaitingSignIn) opens its result as.
  struct AwaitedJob {
    bool regeneration = false;
    bool refine = false;
    QString resultName, resultPath;
  };
  std::optional<AwaitedJob> m_awaitedJob;
  bool m_regenerationFollowed = false;
  bool m_regenerationToRepeat = false;
  // The last resubmission of the open project sent on the cloud road: its
  // name, the photos added with it, the project id it refines and the open
  // project's file; followed while its job is.
  struct Resubmission {
    QString name, reference, document;
    QStringList added;
    bool withAdded = false;
    bool followed = false;
  };
  Resubmission m_resubmission;
  bool m_resubmissionToRepeat = false;
  // While a Mesh Quality or a resubmission that Create Project asks for again
  // when it fails is asked: its kind, and the last problem reported for it.
  enum class RepeatableRequest { none, newMesh, resubmission };
  RepeatableRequest m_repeatableRequest = RepeatableRequest::none;
  int m_repeatableRequestProblem = 0;
  // The problem of a request on the open scene that the service answered
  // but could not start: it holds nothing to compute it from, and the
  // problem's box asks for a new capture.
  static constexpr int kProblemNothingHeld = 16;
  // After a Mesh Quality or a resubmission that started no job: the open
  // project refers again to the capture it refined (reference), and whether
  // Create Project asks for the request again.
  bool KeepRequestToRepeat(const QString& reference, const QString& document);
  // During the processing client's submission of a new capture.
  bool m_launchingCapture = false;
  // The user cancelled the submission under way: what its end reports is
  // not said.
  bool m_launchAbandoned = false;
  // True while a new mesh or a resubmission of the open project is asked
  // for: a refusal leaves the scene open in the editor.
  bool m_requestingOnScene = false;
  // The last submission ended because the service no longer knew the session.
  bool m_signInAgain = false;
  bool m_emailMe = false;
  bool m_resubmit = false;
  // The last project file the intermediate save wrote (a job's copy): the
  // only one a job given up moves into the working folder.
  QString m_writtenProject;
  bool m_signInPending = false;
  QString m_jobUuid1, m_jobUuid2, m_jobOutputPath;
  QTime m_uploadStart;
  double m_lastProgressTime = 0;
  CdnQHeldProgressDialog* m_localProgress = nullptr;
  QString m_localResultPath;
  QString m_localStatusPath;
  QString m_localWorkPath;  // the project saved for the batch program, in the temporary folder
  bool m_localProgramExited = false;
  bool m_localRunActive = false;
  // The thread running the batch program, gone once it has ended.
  QPointer<QThread> m_localRunner;
  // While the stop question is up the run's end waits for its answer.
  bool m_localStopQuestion = false;
  // The stop question while it is up: the program's end closes it.
  QPointer<QMessageBox> m_localStopBox;
  // The user chose to stop the run: its end removes what it made.
  bool m_localStopping = false;
  bool m_closeAfterLocalStop = false;
  // The left-out photos' notice waits for the user to come back.
  bool m_leftOutNoticeWaits = false;
  // Numbers the runs: a thread or a poll of an earlier run changes nothing.
  int m_localRun = 0;
  // The launch button's state before the run, given back at its end.
  bool m_launchWasEnabled = true;
  bool m_followingJob = false;
  bool m_serviceSilent = false;
  // Single shot, armed for the silence limit at each answer of the service.
  QTimer* m_serviceWatch = nullptr;
  QTime m_lastServiceAnswer;
  // Why the last poll failed at the proxy (naming it); empty when it did not.
  QString m_pollProxyFailure;
};

// The storage client's download progress: ShowDownloadProgress of the
// wizard when there is one; always true (the download goes on).
bool WizardDownloadProgress(std::int64_t written, std::int64_t total);

// The wizard (null before it is built).
CdnKVWizard* GetWizard();

}  // namespace wizard
}  // namespace zp
