// jsinterop: the bridge object the web panel publishes to its pages under the
// name "jsinterop", and the client's synchronous HTTP client of the service's
// community API and tavelore API. The rest of the client reaches the same
// object for its session state, its web API operations and its web log.
//
// Every request blocks its caller on the GUI thread in a local event loop until
// the reply arrives or the request time-out passes; each request keeps its own
// reply, so requests started from inside another's wait (timers, page calls)
// never see each other's replies. Timed-out requests are aborted.
//
// Secrets (session ids, client id, passwords, authorization values, storage
// credentials) are never written to the web log: the log redacts them. The log
// and the session file live in a private folder (mode 0700, files 0600).
//
// Failures are reported only through results (false, empty text, status -1).
#pragma once

#include "preferences/CdnPreferences.h"
#include "webpanel/CjsWebSettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace zp {
inline namespace webpanel {

class CjsPanelPort;
class CjsProjectPort;
class CjsWaitClock;
class IJsInteropHost;

class jsinterop : public QObject {
  Q_OBJECT

public:
  // What the program installs; every member may be left empty.
  struct Options {
    // Endpoints and identities; empty siteHost: CjsWebSettings::Load for the
    // environment chosen from Zelvo_Pindle_Staging.
    std::shared_ptr<const CjsWebSettings> settings;
    // The current preference set (proxy); empty: the defaults (no proxy).
    std::function<CdnPreferences()> preferences;
    CjsPanelPort* panel = nullptr;
    CjsProjectPort* project = nullptr;
    // The editor's side (saving, opening, dialogs, mesh export); also serves
    // as the project port when project is empty.
    IJsInteropHost* host = nullptr;
    // Pauses between retries; null: a local event loop.
    std::shared_ptr<CjsWaitClock> waitClock;
    // Folder of the log and the session file; empty: the private folder in
    // the user's temporary folder.
    QString privateFolder;
    // Organisation of the settings files (ADT_ANALYTICS, ADT_CONFIG).
    QString organisation = QStringLiteral("Brinmark/Zelvo Pindle");
    // Request time-out in milliseconds.
    int requestTimeoutMs = 30000;
  };

  jsinterop(QObject* parent, const QString& programFolder);
  jsinterop(QObject* parent, const QString& programFolder, Options options);
  ~jsinterop() override;

  // ---- published to the page (index order of the meta-object) ----
signals:
  void signalSignedIn();

public slots:
  void finishLoading(bool ok);
  void finishedSlot(QNetworkReply* reply);
  void finishedDownload(QNetworkReply* reply);

public:
  Q_INVOKABLE bool GetInternetStatus();
  Q_INVOKABLE QString HostName() { return m_settings.siteHost; }
  Q_INVOKABLE QString HostAPI() { return m_settings.apiHost; }
  Q_INVOKABLE bool UseBetaSite() { return m_staging; }
  Q_INVOKABLE QString ThumbnailPreviewHeader() { return m_settings.siteHost + QStringLiteral("/Preview/"); }
  Q_INVOKABLE QString AFC() { return m_settings.applicationCode; }
  Q_INVOKABLE QString MachineID() { return m_settings.clientGuid; }
  Q_INVOKABLE QString SessionID() { return m_sessionId; }
  Q_INVOKABLE void SetSessionID(QString session) { m_sessionId = session; }
  Q_INVOKABLE QString SecureSessionID() { return m_secureSessionId; }
  Q_INVOKABLE void SetSecureSessionID(QString secureSessionID) { m_secureSessionId = secureSessionID; }
  Q_INVOKABLE QString AccountName() { return m_accountName; }
  Q_INVOKABLE QString GetAccountEmail() { return m_accountEmail; }
  Q_INVOKABLE bool IsPremiumUser() { return m_premium; }
  Q_INVOKABLE bool IsSignedIn() { return !m_accountName.isEmpty(); }
  Q_INVOKABLE bool IsConnectedToInternet() { return true; }
  Q_INVOKABLE void SetAccountName(QString accountName) { m_accountName = accountName; }
  Q_INVOKABLE void goPremium();
  Q_INVOKABLE void openLoginWindow();
  Q_INVOKABLE void NavigateTo(int page);
  Q_INVOKABLE bool DoQueryMemberInfo();
  Q_INVOKABLE void DeleteAsset(QString assetID);
  Q_INVOKABLE void DownloadMyFile(QString assetID, bool saveAs);
  Q_INVOKABLE void DownloadMyFile(QString assetID) { DownloadMyFile(assetID, false); }
  Q_INVOKABLE void test();
  // A publish or update asked for while one runs (from a loop its requests
  // run) is ignored.
  Q_INVOKABLE QString FennicAPIPublish(QString name, QString imageFiles, QString category, QString description,
                                       QString tags, QString showInGallery);
  Q_INVOKABLE QString FennicAPIPublish(QString name, QString imageFiles, QString category, QString description,
                                       QString tags) {
    return FennicAPIPublish(name, imageFiles, category, description, tags, QStringLiteral("1"));
  }
  Q_INVOKABLE QString FennicAPIUpdateExisting(QString name, QString imageFiles, QString category, QString description,
                                              QString tags, QString showInGallery, QString attachModel,
                                              QString modelFiles, QString assetID);
  // Whether a publish or update runs now.
  bool IsPublishing() const { return m_publishing; }
  Q_INVOKABLE void PublishToGalleryButtonClicked();
  Q_INVOKABLE void PublishToGalleryChecked(QString checked);
  Q_INVOKABLE void SetAccountEmail(QString accountEmail) { m_accountEmail = accountEmail; }
  Q_INVOKABLE QString avatarOpenPictureDialog();
  Q_INVOKABLE void DoSaveAccountInformation(QString memberName, QString password, QString email, QString location,
                                            QString description, QString twitter, QString facebook, QString personal,
                                            QString newsletters, QString avatarImage);
  Q_INVOKABLE void DoLogout();
  Q_INVOKABLE QString GetShotsFilePaths();

  // ---- session state and services for the client ----
  // Seams installed by the program after construction (null: none).
  void SetPanel(CjsPanelPort* panel) { m_panel = panel; }
  CjsPanelPort* GetPanel() const { return m_panel; }
  void SetHost(IJsInteropHost* host);
  IJsInteropHost* GetHost() const { return m_host; }
  // The open capture's name, which the publish form offers first (installed
  // by the program; null: none, the form starts empty).
  void SetCaptureNameSource(std::function<QString()> source) { m_captureName = std::move(source); }
  QString GetCaptureName() const { return m_captureName ? m_captureName() : QString(); }
  // What the open capture was created with, which the publish form starts
  // with: the details given at its submission when they are known here
  // (known), else the asset it was created as, whose record the service
  // gives (assetId; empty: none).
  struct CaptureDetails {
    bool known = false;
    QString assetId, tags, description;
    int categoryId = 0;  // 0: none given
  };
  void SetCaptureDetailsSource(std::function<CaptureDetails()> source) { m_captureDetails = std::move(source); }
  // The open capture's details as the publish form reads them: a JSON object
  // {"category": "<number>" or "", "description": ..., "tags": ...}; from the
  // source, else from the asset's record (its CATEGORY by name, DESCRIPTION,
  // TAGS) while signed in; every field empty when neither gives it.
  QString CaptureDetailsJson();
  QString GetSiteKey() const { return m_settings.siteKey; }
  QString GetMemberID() const { return m_memberId; }
  bool IsAnalyticsAllowed() const { return m_allowAnalytics; }
  // The user's own working folder (CjsDefaultTempFolder), made private when
  // missing and held for the rest of the process (HoldTempFolder); the path
  // either way. reason (may be null) is set to why the folder cannot be used
  // as such (CjsMakePrivateFolder), else emptied.
  QString GetTempFolder(QString* reason = nullptr) const;
  // Whether a sign-in can be kept: the private folder of the session file
  // (the one given at construction, else CjsDefaultPrivateFolder) is, or is
  // made, the user's own; checked again at each call, so that a folder made
  // usable meanwhile serves from then on. folder (may be null) is set to that
  // folder; reason (may be null) to why it cannot be used, else emptied.
  bool CanKeepSignIn(QString* folder = nullptr, QString* reason = nullptr);
  // Called by openLoginWindow, instead of starting the sign-in program, when
  // a sign-in cannot be kept (CanKeepSignIn): with the folder and the reason.
  // Empty: the warning channel only.
  // Called when a sign-in window gave a session the service did not confirm
  // (SignInFailure says why); null: nobody is told.
  void SetSignInFailureHandler(std::function<void()> handler) { m_signInFailed = std::move(handler); }
  void SetSignInProblemHandler(std::function<void(const QString& folder, const QString& reason)> handler) {
    m_signInProblem = std::move(handler);
  }
  void SetAllowAnalytics();
  const CjsWebSettings& GetWebSettings() const { return m_settings; }
  // A copy of the current preference set (the defaults when none was given).
  CdnPreferences CurrentPreferences() const { return m_preferences ? m_preferences() : CdnPreferences(); }
  QString GetLogFilePath() const { return m_logFile; }
  QString GetSessionFilePath() const { return m_sessionFile; }
  QString GetProgramFolder() const { return m_programFolder; }
  bool IsLogging() const { return m_logging; }
  int GetRequestTimeout() const { return m_requestTimeout; }
  void SetRequestTimeout(int ms) { m_requestTimeout = ms; }
  // Replaces the pauses between retries (tests); null: a local event loop.
  void SetWaitClock(std::shared_ptr<CjsWaitClock> clock);

  // Web log (only while logging is on; a file that cannot be opened turns it off).
  void WriteLog(const QString& operation, bool success, const QString& fields, const QString& detail, bool banner,
                const QString& startTime);
  void Log(const QString& text);
  void LogRequest(const QString& url, int method, const QByteArray& body);
  // The text with every known secret and every secret-bearing key's value masked.
  QString RedactSecrets(QString text) const;

  // After a call that carried the session was refused (status 401): when the
  // member query is refused too, the service no longer knows the session and
  // the bridge forgets it (session, account, e-mail, premium; the member id
  // and the session file stay), so that the user counts as signed out.
  void CheckSessionAfterRefusal(int status);
  // Why the service ended the session the bridge last forgot on its refusal,
  // as the service said it ("" when it gave no reason); cleared by a new
  // sign-in.
  QString SessionEndReason() const { return m_sessionEndReason; }
  // Asks the service whether it still knows the session (a member query);
  // one it ended is forgotten as after a refusal, its reason kept. True
  // when signed in afterwards (also when the service did not answer).
  bool ConfirmSession();
  // After a publish or update that failed because the service ended the
  // session during it: the page says so after its failure, with the
  // service's reason.
  void SaySignInEnded();
  // After a publish, update or account save that the service refused for
  // a member's limit (429): the page says so after its failure, with the
  // reason.
  void SayLimitRefusal(const QString& reason);
  // A publish or update of an empty name (blanks only count as none) fails
  // before anything is sent: the page says so after its failure. True when
  // the name was empty.
  bool RefuseEmptyName(const QString& name);
  // Ends at the service the session of a sign-out it did not hear (the
  // service out of reach then): true when none is left to end.
  bool EndUnendedSession();
  // Whether the service's web site answers a request sent as every request
  // of the bridge is (through the proxy the preferences give): the proxy
  // page's connection test. False with the reason (the transfer's error)
  // in why when it does not.
  bool ServiceAnswersThroughProxy(QString* why = nullptr);
  // Why the last sign-in did not go through although the sign-in window gave
  // a session (the member query was not answered, or refused); "" after a
  // sign-in that went through.
  QString SignInFailure() const { return m_signInFailure; }
  // Why the service refused the last request with 429 Too Many Requests (a
  // limit of the member's reached), as its answer said, named no chosen
  // category (BuildSceneDescription), or refused an asset's update or
  // publish (its reason); "" when the last request was not so refused.
  QString LimitRefusal() const { return m_limitRefusal; }

  // ---- request layer ----
  // Methods: 0 GET, 2 POST (1 PUT names only the log line).
  bool HttpGet(const QString& url, QString& reply, int& status, bool withHeaders, int method, const QByteArray& body);
  bool HttpPostAuthorized(const QString& url, QString& reply, int& status, const QString& authorization, int method,
                          const QByteArray& body);
  // Method "GET", "POST" or "PUT" (any case); the form's query items are the body.
  bool SendRequest(const QString& url, QString& reply, int& status, bool withHeaders, bool secure,
                   const QString& method, const QUrl& form);
  bool SendPreparedRequest(QString& reply, int& status, int method, const QNetworkRequest& request,
                           const QByteArray& body);
  bool DownloadFile(const QString& url, const QString& filePath, int retries);
  // Why the last DownloadFile or DownloadAssetFile failed (its last
  // attempt's reason) as a clause ("the service answered with the status
  // 404", "it could not be written: <path>: <reason>"); empty after one that
  // succeeded.
  QString LastDownloadFailure() const { return m_downloadFailure; }
  // Why the last request got no HTTP answer (CjsTransferFailure's clause,
  // naming the proxy where it failed there); empty when it was answered.
  QString LastRequestFailure() const { return m_requestFailure; }
  // True when that failure was the proxy's (its host refused or closed the
  // connection, could not be found or did not answer, or it reported an
  // error): the clause names the proxy.
  bool LastRequestFailedAtProxy() const { return m_requestFailedAtProxy; }
  // A download's failure for its reply: the status the service answered, or
  // that it did not answer and why (LastRequestFailure).
  QString DownloadReplyFailure(bool answered, int status) const;
  void ApplyProxy(QNetworkAccessManager* manager);
  bool CheckInternetQuickly(bool useReferenceProxy);

  static QString PercentEncode(const QString& text);
  static QString JsonValue(const QString& reply, const QString& path);
  static QStringList JsonPathArrayField(const QString& reply, const QString& path, const QString& field);
  static QString JsonLookup(const QString& reply, const QString& path, const QString& keyField, const QString& wanted,
                            const QString& valueField);
  static QStringList JsonArrayField(const QString& reply, const QString& field);
  static QString GetXmlValue(const QString& reply, const QString& tag, int index);
  static bool HasXmlElement(const QString& reply, const QString& tag);
  // The text as a JSON string literal, quotes included.
  static QString JsonString(const QString& text);
  // Script text that is safe inside single or double quotes of a page script.
  static QString ScriptString(const QString& text);

  // ---- community asset API ----
  QString CreateAsset(const QString& metadata);
  bool UpdateAssetMetadata(const QString& assetId, const QString& metadata);
  bool PublishAsset(const QString& assetId, bool gallery);
  bool DeleteAssetRequest(const QString& assetId);
  // Deletes an asset made for a job that was not started. One refused
  // because the service ended the session is deleted once the same member
  // has signed in again.
  bool DeleteMadeAsset(const QString& assetId);
  bool AddAssetPhoto(const QString& assetId, const QString& fileItemIds, bool generateThumbnail);
  QString CreateAssetTaveLore(const QString& assetId);
  QString AddTaveLoreFile(const QString& assetId, const QString& fileName, const QString& taveLoreId,
                          const QString& fileItemId, const QString& fileType);
  QString GetTaveLoresForAsset(const QString& assetId);
  bool DeleteTaveLore(const QString& assetId, const QString& taveLoreId);
  QString GetCategoryName(const QString& categoryId);
  // The same; status is the answer's (0 or less: none).
  QString GetCategoryName(const QString& categoryId, int& status);
  QString GetAsset(const QString& assetId);
  bool GetSubscriptions();
  QString GetUploadServer();
  QString GetDownloadServer();
  QString SignUrl(const QString& url, const QString& httpVerb);
  QString UploadFilesMultipart(const QString& uploadUrl, const QString& filePath);
  bool DownloadAssetFile(const QString& assetId, const QString& fileId, const QString& filePath);
  static const QString& DefaultViewerSettings();

  // ---- tavelore web API ----
  // Empty when the category chosen (a number) has no name at the service,
  // the reason then in LimitRefusal when the service answered; a category
  // id that is no number gets the service's default category.
  QString BuildSceneDescription(const QString& title, const QString& description, const QString& tags,
                                const QString& categoryId, const QString& parentAssetId, const QString& sceneStatus);
  QString MakeCallbackUrl(const QString& assetId, bool notifyByEmail) const;
  QString CreateTavelore(const QString& assetId, const QString& sceneName, bool notifyByEmail);
  QString CreateTaveloreFromReference(const QString& sceneName, int meshQuality, const QString& referenceId,
                                      bool useBoundingBox, const QString& meshBoundingBox);
  QString CreateTaveloreWithCallback(const QString& assetId, const QString& sceneName, bool notifyByEmail,
                                     int meshQuality, const QString& referenceId, bool useBoundingBox,
                                     const QString& meshBoundingBox);
  QString CreateRefinedTavelore(const QString& assetId, const QString& sceneName, bool notifyByEmail,
                                const QString& referenceId);
  bool GetStorageCredentials(QString& keyId, QString& secret, QString& bucket, int retries);
  QString GetAppInfo(const QString& appName, const QString& appVersion);
  bool AddImages(const QString& taveloreId, const QString& storedName, int fileIndex, int width, int height,
                 const QString& fileName);
  bool AddFiles(const QString& taveloreId, const QString& storedName, int fileIndex, const QString& fileName,
                const QString& fileType);
  bool ProcessTavelore(const QString& taveloreId);
  // The progress message, "progress" into progress; for a computation that
  // ended without a scene the service may say why ("reason") and how it
  // ended ("endstate": "FAILED" or "CANCELLED"), given to the pointers that
  // are not null (empty when the answer holds none).
  QString GetTaveloreProgress(const QString& taveloreId, QString& progress, QString* reason = nullptr,
                              QString* endState = nullptr);
  // Tells the page why the client stopped following a job that the service
  // did not end ("SESSION_ENDED": the service no longer knows the session;
  // "UNKNOWN": it no longer knows the tavelore): it says so, with what to do.
  void TellJobEnded(const QString& why);
  QString GetServiceVersion();
  QString GetTaveloreLink(const QString& taveloreId, const QString& format);
  QString GetFileLink(const QString& fileId, const QString& fileType);
  static QString DecodeCredential(const QString& scrambled, const QString& clientId);

  // ---- account ----
  // afterSignIn: the sign-in window has just left the session; one the
  // service does not confirm is then said (SetSignInFailureHandler).
  void LoadSession(bool afterSignIn = false);
  bool UploadAvatar(const QString& picturePath);

  // ---- page functions ----
  void UpdateUploadDialog(const QString& state);
  void HandleMessage(const QString& messageId);
  // The message with a sentence of detail after it (the reason of a failure).
  void HandleMessage(const QString& messageId, const QString& detail);
  // Another project is open in the editor (a new one began, or one was
  // opened): the page drops what it showed of the former one (its status
  // line, the home page's photos and publish form). Nothing without a panel.
  void ProjectChanged();
  // The open project took another name (saved under it): the publish
  // form's name follows it where the member typed none; the rest of the
  // forms stays.
  void ProjectRenamed();
  // Photos were added to or removed from the open capture: the home page
  // shows its photos again and keeps what its forms hold.
  void CaptureChanged();
  // The open capture's details became known (its asset kept after it
  // opened): the publish form takes them where the member changed nothing.
  void CaptureDetailsChanged();

  // ---- utilities ----
  // The folder of publishing's and downloading's temporary files (the
  // private folder; empty when it could not be made private).
  QString GetPrivateFolder() const { return m_privateFolder; }
  // A file or folder name made from outside text (the page's capture name, an
  // asset's id or name) that stays inside its folder: separators, NUL and
  // ".." are replaced by "_"; an empty text gives "_".
  static QString SafeFileName(const QString& text);
  bool ExportSceneMeshObj(const QString& path);
  bool AddProjectIconPhoto(const QString& assetId, const QString& uploadUrl);
  bool AddModelFilesToTavelore(const QString& assetId, const QString& taveLoreId, const QString& uploadUrl,
                               const QString& folder);

  // ---- mesh editor launch ----
  // Exports the scene's mesh to a fresh OBJ file (made by this call, in a
  // private folder: MakePrintExportPath) and hands it to the mesh editor.
  // False, nothing exported or started, when the file cannot be made: the
  // text for the user in problem (may be null), written to the log too.
  bool Print3D(QString* problem = nullptr);
  // Starts the mesh editor with "--print" and the OBJ path, or opens the
  // install page when no suitable mesh editor is installed.
  void PrintWithMeshEditor(const QString& objPath);
  // The mesh editor's program path, or empty (see CjsMeshEditorRegistry.h).
  QString FindMeshEditor();
  // The export path of Print3D for that time and those two numbers: in the
  // private folder (without one, GetTempFolder's),
  // "yyyy-MM-dd-hh-mm-ss_<n2>_<n1>.obj", with "~" added before ".obj" until
  // no file of that name exists. Empty when no private folder can be had,
  // with the folder and why in reason (may be null).
  QString MakePrintExportPath(const QDateTime& now, int n1, int n2, QString* reason = nullptr) const;
  // Opens the production site's "/3dprint-install" page in the system browser.
  void OpenPrintInstallPage();

private:
  struct Reply {
    bool answered = false;  // a reply finished before the time-out
    int status = -1;        // HTTP status; 0 without one; -1 without a reply
    QByteArray body;
  };
  using Pair = std::pair<QString, QString>;

  // Sends one request and waits for its own reply (or the time-out, then aborts).
  Reply Exchange(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, bool toDownload);
  QNetworkRequest MakeRequest(const QUrl& url) const;
  void AddBridgeHeaders(QNetworkRequest& request, bool secure) const;
  static QString ReplyText(const QByteArray& body);
  // One-part form with the boundary "margin", and its request headers.
  static QByteArray MultipartBody(const QByteArray& fileName, const QByteArray& contentType, const QByteArray& data);
  static void SetMultipartHeaders(QNetworkRequest& request, const QByteArray& body);
  QString CommunityUrl(const QString& path, const QList<Pair>& pairs) const;
  // Keeps the reason (its "ERROR") an asset call's refusal gives, said after
  // the failed publish or update; a sign-in the service ended is said apart.
  void TakeAssetRefusal(int status, const QString& reply);
  QString CommunityCall(const QString& path, const QList<Pair>& pairs, int& status);
  QString SiteCall(const QString& path, int& status);
  // Tavelore request procedure; returns the reply text ("" when unanswered).
  QString TaveloreRequest(const QString& path, const QList<Pair>& pairs, bool post, int& status);
  QString CreateWith(const QList<Pair>& pairs, const QString& logName, const QString& logFields,
                     const QString& startTime);
  void RunScript(const QString& script);
  // Runs "<function>(<JSON text of argument>);" in the page.
  void CallPage(const QString& function, const QString& argument);
  IJsInteropHost* RequireHost(const char* what);
  // Steps of publishing and updating; false at the first failed step.
  bool PublishSteps(const QString& name, const QString& category, const QString& description, const QString& tags,
                    const QString& showInGallery);
  bool UpdateSteps(const QString& name, const QString& category, const QString& description, const QString& tags,
                   const QString& showInGallery, const QString& attachModel, const QString& assetId);
  bool AppendLogLines(const QStringList& lines);
  void EnsurePrivateFolder();
  // The private folder, the log and the session file in it.
  void UsePrivateFolder(const QString& folder);
  // Logs why a sign-in cannot be kept and tells the handler.
  void ReportSignInNotKept(const QString& folder, const QString& reason);
  // Empties the session, the secure session, the account and the premium flag.
  void ForgetSession();
  void RememberSecret(const QString& value);
  QString Timestamp() const;

  QString m_programFolder;
  CjsWebSettings m_settings;
  std::function<CdnPreferences()> m_preferences;
  CjsPanelPort* m_panel = nullptr;
  CjsProjectPort* m_project = nullptr;
  IJsInteropHost* m_host = nullptr;
  std::shared_ptr<CjsWaitClock> m_waitClock;
  QString m_organisation;
  bool m_staging = false;
  bool m_logging = false;
  QString m_privateFolder;
  // The private folder given at construction (empty: the default one).
  QString m_givenPrivateFolder;
  std::function<void(const QString&, const QString&)> m_signInProblem;
  std::function<void()> m_signInFailed;
  std::function<QString()> m_captureName;
  std::function<CaptureDetails()> m_captureDetails;
  QString m_logFile;
  QString m_sessionId;
  QString m_secureSessionId;
  QString m_accountName;
  QString m_accountEmail;
  bool m_premium = false;
  QString m_memberId;
  // Assets made for jobs that were not started whose deletion the session's
  // end refused: the member's id and the asset's.
  QList<std::pair<QString, QString>> m_assetsLeftAtSessionEnd;
  void DeleteAssetsLeftAtSessionEnd();
  // Latest reply seen by the finished slots (kept for the page-facing slots only;
  // senders read their own reply).
  QString m_replyText;
  int m_replyStatus = -1;
  // The status of the last asset record asked for (GetAsset).
  int m_assetStatus = -1;
  QString m_sessionEndReason;
  QString m_signInFailure;
  // The error of the last request that got no HTTP answer.
  QString m_lastTransportError;
  // The last request's, empty when it was answered.
  QString m_requestFailure;
  bool m_requestFailedAtProxy = false;
  QString m_downloadFailure;
  QString m_limitRefusal;
  // A publish or update is running.
  bool m_publishing = false;
  // The session (and its secure one) of a sign-out the service did not hear.
  QString m_unendedSession;
  QString m_unendedSecureSession;
  QByteArray m_downloadBuffer;
  QString m_sessionFile;
  int m_requestTimeout = 30000;
  bool m_allowAnalytics = true;
  // The picture last chosen through avatarOpenPictureDialog; only it is uploaded.
  QString m_chosenAvatar;
  // Values the log never shows (credentials seen during the run).
  QStringList m_secrets;
};

// The folder of the web log and the session file: the user's temporary folder
// followed by "/ZelvoPindle-" and the user id (created 0700 by the bridge);
// when that name is taken by anything but a folder of the user's, a private
// folder of the user's beside it, as for CjsDefaultTempFolder, so that the
// next run finds the session there again.
QString CjsDefaultPrivateFolder();
// The environment variable naming the folder the sign-in program leaves the
// session in (the bridge's private folder); without it the program takes
// CjsDefaultPrivateFolder.
inline constexpr char kSignInFolderVariable[] = "ZELVO_PINDLE_SESSION_FOLDER";
// The folder of the client's working files (the photos prepared for upload,
// the editor's default working folder): the system's temporary folder
// followed by "/ZelvoPindleTemp-" and the user id, so that users of one
// machine never share it. When that name is taken by anything but a folder
// of the user's (a file, a link, another user's folder), a private folder of
// the user's beside it, "<name>-XXXXXX": one made before, else a fresh one,
// kept for the rest of the process; the name itself when none can be made
// (making it then says why). Nothing is made for a name that is free. The
// rules of these folders are the framework's (CdnTempFiles.h).
QString CjsDefaultTempFolder();
// True when the folder is one taken in this process in place of a name that
// was not the user's (IsPrivateFolderReplacement).
bool CjsIsReplacementTempFolder(const QString& folder);
// The run's end: each folder GetTempFolder handed out in this process goes
// when no other running copy holds it and nothing is left in it but the
// program's lock file (and, in one taken beside the name, its marker);
// anything else keeps it. False when one stayed.
bool CjsRemoveTempFolders();
// The problem number under which the client's problem table says that a
// sign-in cannot be kept (CanKeepSignIn), beside the processing client's.
inline constexpr int kProblemSignInNotKept = 19;
// Exit code of the sign-in program when the session cannot be left in the
// private folder (the program says why on its error stream).
inline constexpr int kSignInNotKeptExit = 3;
// Makes the folder (and its missing parents) when it does not exist and
// checks that only this user can enter it: a real folder, not a link, owned
// by the user, mode 0700 (set when it is not), that the user can write.
// False when it cannot be such a folder, with the reason in reason (may be
// null): the system's error text, or what is wrong with the folder.
bool CjsMakePrivateFolder(const QString& folder, QString* reason);

// Splits at "/" (keeping empty segments), drops the first segment when asked
// and joins the rest without separators.
QString JoinPathSegments(const QString& path, bool dropFirst);

}  // namespace webpanel
}  // namespace zp
