// CkvVexholmWebBlackBox: the processing client. It sends a capture to the
// cloud processing service (CreateTavelore), follows the processing by
// polling (slotTimerUpdateProgress), regenerates meshes, resubmits projects,
// uploads photos with their file records, sends job-queue messages, keeps the
// user and project records, polls the legacy status records and deletes
// projects from the cloud; it reports to its owner (the capture wizard)
// through Qt signals. The owner's property "emailNotification" (bool) says
// whether the user wants an e-mail when a tavelore is done.
//
// One client exists in the program; it lives on the GUI thread and keeps the
// storage connection it makes from temporary credentials for the rest of its
// life. Web requests go through the bridge of CkvProcessingPorts; storage
// requests run on the calling thread. UploadImage may also run on upload
// threads and SendQueueMessage on any thread (the message lock); the other
// operations are GUI-thread only.
//
// Problem codes of signalProblem: 1 no tracked project (legacy poll); 2 a
// submission or resubmission failed, or ten legacy status reads failed, or a
// regeneration failed with the service out of reach (while the signal is
// handled, GetProblemReason gives the proxy's failure when one is set); 11
// the final queue message could not be sent; 15 a project command found the
// user signed out (emitted by the command); 16 a regeneration failed; 17
// (kProblemSessionEnded) a submission failed because the service no longer
// knew the user's session (the bridge has forgotten it: the user must sign in
// again); 18 (kProblemLocalFolder) the working folder on this computer of a
// submission, regeneration or resubmission cannot be made or written
// (GetProblemFolder, GetProblemReason); 21 (kProblemServiceRefused) the
// service refused it, for a member's limit or a category it does not name
// (GetProblemReason); 22
// (kProblemRegenerationSignedOut) a regeneration or resubmission found the
// session ended by the service.
// The upload threads add 6 (a JPEG could not be written) and 8 (an
// upload failed).
#pragma once

#include "cloud/storage/CkvCloudConnection.h"
#include "database/elements/CdnMapIterator.h"
#include "framework/CdnString.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QProgressDialog;
class QTemporaryDir;
class QThread;
class QTimer;

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
inline namespace webpanel {
class jsinterop;
}  // namespace webpanel
inline namespace processing {

class CkvProgressFeedback;

// Problem 2 of signalProblem (above): the service out of reach.
inline constexpr int kProblemServerUnreachable = 2;
// Problem of a submission the service refused for an unknown session.
inline constexpr int kProblemSessionEnded = 17;
// Problem of a submission whose photos cannot be prepared on this computer:
// its working folder cannot be made or written. Nothing was sent.
inline constexpr int kProblemLocalFolder = 18;
// Problem of a submission, regeneration or resubmission the service refused
// for a limit of the member's (429) or because it names no category of the
// chosen id: GetProblemReason gives its reason.
// Nothing more was sent once it refused.
inline constexpr int kProblemServiceRefused = 21;
// Problem of a regeneration or resubmission the service refused because it
// had ended the user's session since it was confirmed: the bridge has
// forgotten the session and keeps the service's reason (SessionEndReason).
inline constexpr int kProblemRegenerationSignedOut = 22;

// A reply's fields by name, as the web bridge hands them over.
using RequestReturnedMap = QMap<QString, QString>;

// signalJobError's reply names why the job ended under this key, with one of
// the values below.
inline constexpr const char* kJobEndKey = "jobEnd";
// The service's progress said "ERROR" or "ISSUE": its computation failed.
inline constexpr const char* kJobEndFailed = "FAILED";
// The same, the service saying that the computation was cancelled (stopped
// before its end) rather than failed.
inline constexpr const char* kJobEndCancelled = "CANCELLED";
// With kJobEndFailed or kJobEndCancelled: the reason the service gave, for
// the user (absent when it gave none).
inline constexpr const char* kJobReasonKey = "jobReason";
// The service answers its other tavelore calls, but no longer the job's
// progress (kUnknownJobPolls polls in a row): it no longer knows the job.
inline constexpr const char* kJobEndUnknown = "UNKNOWN";
// A poll was refused for the user's session, which the service no longer
// knows (the bridge has forgotten it): the job is not followed until a new
// sign-in (ResumeFollowingJob). kJobReasonKey gives the service's reason for
// the session's end, when it gave one.
inline constexpr const char* kJobEndSessionEnded = "SESSION_ENDED";
// signalJobState's reply of a poll that failed at the proxy of the
// preferences (no answer, the proxy's host refused or closed, an error the
// proxy reported): the failure, naming the proxy, under this key.
inline constexpr const char* kPollProxyFailureKey = "proxyFailure";
inline constexpr int kUnknownJobPolls = 3;

// What Init hands to ApplyProxySettings, from the stored proxy preferences.
struct CkvProxyRequest {
  int mode = 0;  // 0 nothing, 1 automatic, 3 the server text
  CdnString server;
  CdnString login;
  CdnString password;
};

// One file to delete at the end of an upload (a name in the temporary folder).
struct CkvTemporaryFile {
  std::int32_t imageId = 0;
  CdnString fileName;
  CdnShot* shot = nullptr;
};

class CkvVexholmWebBlackBox : public QObject {
  Q_OBJECT

public:
  // owner: the capture wizard, source of signalUploadFinished(bool) (may be null).
  CkvVexholmWebBlackBox(QObject* parent, QObject* owner);
  ~CkvVexholmWebBlackBox() override;

  // ---- set-up (Part of the client itself) ----
  // 1 without owner or connection (no preference read), else ApplyProxySettings.
  int Init(const CdnPreferences& preferences, bool emitProblems, cloud::CkvCloudConnection* connection = nullptr);
  int ApplyProxySettings(bool emitProblems, int mode, const CdnString& server, const CdnString& login,
                         const CdnString& password, cloud::CkvCloudConnection* connection = nullptr);
  // The proxy request the stored preferences make: a manual server wins over
  // automatic detection and script; login and password only with authentication.
  static CkvProxyRequest MakeProxyRequest(const CdnPreferences& preferences);
  // 1 without a storage connection (nothing emitted), else the connection's
  // access test; with emitProblems a failure raises problem 9 (a proxy
  // demands authentication), 14 (the store refuses this computer's clock)
  // or 10 (any other failure).
  int CheckStorageAccess(bool emitProblems);

  // Notices of the service for this client ("name<=>value" lines).
  std::map<QString, QString> GetServerNotice();
  std::map<QString, QString> ParseServerNotice(const QString& applicationName, const QString& version);
  // Lines up to "\n" (a "\r" before it dropped); "#" lines and lines without
  // "<=>" are skipped; name<=>value[<=>ignored]; a later name replaces.
  static std::map<QString, QString> ParseNoticeText(const QString& text);

  static QString GetReplyValue(RequestReturnedMap map, const char* key);
  // False when "error" is empty (code untouched); else code = "code" as a number (0 if not one).
  static bool GetReplyError(RequestReturnedMap map, QString& error, int& code);
  void GetIdentityTexts(QString& a, QString& b, QString& c, QString& d) const;

  // Writes "clientStatus" unless a status is recorded; the write's result.
  bool RecordClientStatus(const QString& projectId, const QString& status);
  // The user id of the address (lower case), or with isNew set a new one made
  // from the address, the date and a draw seeded with the time in seconds.
  bool ResolveUserId(const QString& email, const QString& date, QString& userId, bool& isNew);
  // "['email' = '<address>']" with the address quoted and escaped.
  static std::string MakeUserQueryExpression(const QString& lowerCaseEmail);

  // ---- photo preparation and upload ----
  // Path of a JPEG copy of the shot's photo reduced to the pixel budget in the
  // folder, or empty when the photo goes up unchanged.
  QString PrepareImage(CdnShot* shot, const QString& folder, int maxPixels, int& width, int& height);
  // "IMAGES/" + the content id in groups of 4 + "-" size + "-" budget.
  static QString MakeImageKey(const QString& path, int maxPixels);
  // 0 uploaded; 1 failed or no connection; 4 the file cannot be opened. A
  // photo the storage refuses for the connection's credentials goes up again
  // once with new ones (the connection's renewal). A photo the storage refuses
  // for a limit of the member's (429), or for credentials it still refuses
  // once renewed (403), sets a given limitRefusal to the storage's reason
  // (else it is left empty).
  int UploadImage(const QString& path, const QString& key, bool gzip, bool binary, const QString& projectId,
                  const QString& userId, const std::string& fileType, std::uint32_t subtype,
                  const std::map<std::string, std::string>* extra, int retries, bool verify,
                  QString* limitRefusal = nullptr);
  void AddAncestorAttribute(cloud::CkvFileRecord& record) const;

  // ---- user and project records ----
  // The user record of a new user (the address in lower case, the id, the
  // creation date, the registration form's name and the agreement to the
  // terms) and, with a project id, the project record. False without a
  // storage connection or when a write fails. Once the service has the user,
  // the address is noted as registered (ADT_AGR, "RegisteredEMail"); until
  // then every submission sends the stored registration again.
  bool RegisterUserProject(const QString& email, const QString& projectId, const QString& name, bool sendEmail);
  void FinishUpload(bool stopThreads);
  // previous's folder (to its last "/") + name + previous's last four characters.
  static QString MakeOutFilename(const QString& previous, const QString& name);
  // The leading digits of previous plus one ("" and "abc" give 1).
  static std::int64_t NextReturningCount(const QString& previous);

  // ---- submission ----
  // 1 when the processing was started, -1 on failure (problem 2 emitted,
  // kProblemLocalFolder before anything is sent when the upload folder
  // cannot be made, none when an exception ended it).
  int CreateTavelore(CdnMapIterator<CdnShot*> shots, const QString& captureName, int maxPixels, const QString& title,
                     const QString& description, const QString& tags, int categoryId, bool notifyByEmail);

  // ---- job-queue messages and machine identity ----
  // Image id to state: -1 uploaded or already stored, 3 or more given up.
  using ImageStates = std::map<std::int32_t, std::int32_t>;
  // Sends the "STITCH" message of the states to the extraction queue (every
  // message period) or, once every expected photo is finished, the final one
  // to the calibration queue. Any thread; serialised by the message lock.
  void SendQueueMessage(ImageStates states, bool final);
  // "STITCH <field 2> <project> <field 4> <field 5> <ids>".
  QString MakeQueueMessage(const QString& ids) const;
  // Hardware address "XX:XX:XX:XX:XX:XX" of the interface carrying one of the
  // host's IPv4 addresses (the last such interface), or empty.
  static QString GetMachineAddress();
  static QString GetMachineKey(bool renew);
  static QString GetInstanceKey(bool renew);
  // 0 done; else DownloadFile's failure value; 1 without a storage connection.
  int DownloadObject(const QString& key, const QString& localPath, bool gzip);
  // "IMAGES/" + the photo's key, which is also stored on the shot.
  static QString MakeShotImageKey(CdnShot* shot, int maxPixels);
  // The text's 8-bit form.
  static std::string ToStdString(const QString& text) { return text.toLocal8Bit().toStdString(); }

  // ---- legacy status poll ----
  enum class LegacyStatus { running, finished, failed };
  // "DONE" finished; "ERROR" or "ISSUE" with new_msg "true" failed; else
  // running. Letter case is ignored.
  static LegacyStatus ClassifyLegacyStatus(const QString& workerStatus, const QString& newMessage);

  // ---- cloud project deletion ----
  // Deletes the stored objects and file records of the project's family and
  // marks the project deleted. Always true.
  bool DeleteCloudProject(CkvProgressFeedback* progress);

  // ---- mesh regeneration and its photo fallbacks ----
  // A new tavelore referring to the project's current one, at another mesh
  // quality, optionally inside meshBox; when the service gives none or
  // refuses to process it, a tavelore built from the project's photos. 1 when
  // the processing started, -1 on failure (problem 16).
  int RegenerateMesh(const QString& captureName, int meshQuality, int useBox, const QString& meshBox, int maxPixels);
  // A tavelore without upload: every available photo registered under its
  // own file's key. A photo the storage does not hold (its store replaced
  // since the capture was sent) is uploaded first, as UploadImages does.
  // False when the service gave no tavelore id, or when the storage refused
  // a photo for a member's limit (its reason in a given limitRefusal).
  bool AddImages(QString& taveloreId, const QString& sceneName, int meshQuality, int maxPixels,
                 const QString& referenceId, int useBox, const QString& box, QString* limitRefusal = nullptr);
  // As AddImages with a completion call-back; a photo whose registration is
  // refused is uploaded (prepared to the size limit) and registered again.
  // A photo the storage refuses for a member's limit ends it: false, with
  // the storage's reason in a given limitRefusal.
  bool UploadImages(QString& taveloreId, const QString& sceneName, const QString& assetId, bool notifyByEmail,
                    int meshQuality, int maxPixels, const QString& referenceId, int useBox, const QString& box,
                    QString* limitRefusal = nullptr);

  // ---- resubmission for manual stitching ----
  // A refined tavelore naming the current one as reference, with the photos
  // not yet stored, the project's reference files and the project document.
  // 1 when the processing started, -1 on failure (problem 2). addedPhotos:
  // only its length is used (may be null).
  int ResubmitCapture(const QString& captureName, int maxPixels, QStringList* savedFiles,
                      const QList<CdnShot*>* addedPhotos);
  // MakeImageKey of the file; the key without "IMAGES/" is returned in shotKey.
  static QString MakeShotFileKey(const QString& path, int maxPixels, QString& shotKey);
  // The digest id of the file's bytes, after folder and "/" when folder is set.
  static QString MakeFileDigestId(const QString& path, const QString& folder);
  // The companion folder of a project file: its folder and title, then "~/".
  static QString CompanionFolder(const QString& documentName);
  // The path of a reference file inside the companion folder; empty when
  // refproject is absolute or climbs out of it ("..").
  static QString ReferenceFilePath(const QString& companion, const QString& refProject);

  // ---- state ----
  cloud::CkvCloudConnection* GetStorageConnection() const { return m_storage.get(); }
  // Gives the client a storage connection (the command handler's, or a test's).
  void SetStorageConnection(std::unique_ptr<cloud::CkvCloudConnection> connection) {
    m_storage = std::move(connection);
  }
  // Replaces the waits between send and download attempts (tests).
  void SetPause(std::function<void(int milliseconds)> pause) { m_pause = std::move(pause); }
  // Where new storage connections send their requests (tests: the stand-in).
  void SetStorageConnectionSettings(const aws::ConnectionSettings& settings) { m_storageSettings = settings; }
  const aws::ConnectionSettings& GetStorageConnectionSettings() const { return m_storageSettings; }
  // The storage connection's transport from the settings ADT_CONFIG, group
  // "Storage": "Endpoint" (a URL such as https://host:port, or http:// to a
  // loopback host only; empty or refused: the services' public hosts) and
  // "TrustedCaFile". The constructor applies them.
  static aws::ConnectionSettings ReadStorageSettings(const QString& endpoint, const QString& caFile);
  // Follows the current tavelore again (its progress polled anew), as after
  // a sign-in that replaced the session whose refusal ended the following;
  // false when there is no tavelore to follow.
  bool ResumeFollowingJob();
  // Period of the progress poll in milliseconds (5000).
  void SetPollInterval(int ms) { m_pollIntervalMs = ms; }
  int GetPollInterval() const { return m_pollIntervalMs; }
  const QString& GetConfigSuffix() const { return m_configSuffix; }
  // With kProblemLocalFolder: the folder that cannot be used and why (the
  // system's error text, or what is wrong with the folder); with
  // kProblemServiceRefused: the service's reason (no folder).
  const QString& GetProblemFolder() const { return m_problemFolder; }
  const QString& GetProblemReason() const { return m_problemReason; }

  // Public state (read and written by the wizard, the commands and the upload threads).
  std::map<QString, QString> m_trackedProjects;
  QString m_firstMessageField;
  QString m_projectId;
  QString m_userId;
  QString m_thirdIdentity;
  QString m_fourthIdentity;
  std::deque<CkvTemporaryFile> m_temporaryFiles;
  QString m_messageField4;
  QString m_messageField5;
  QList<QThread*> m_threads;
  std::int32_t m_legacyPollFailures = 0;
  bool m_pollingActive = false;
  std::int32_t m_messagesSent = 0;
  std::int32_t m_expectedImages = 0;
  std::int32_t m_progressTotal = 0;
  std::int32_t m_progressCurrent = 0;
  std::int32_t m_messagePeriod = 1;
  bool m_allMessagesSent = false;
  QString m_currentTaveloreId;
  // The community asset the current job computes (empty: none known), which
  // the wizard gives the project its result opens as, so that the capture's
  // next job computes the same asset again.
  QString m_currentAssetId;
  std::string m_ancestor;

signals:
  void signalFileToUpload(int fileType, int current);
  void signalFileUploaded(int fileType, int current);
  void signalProblem(int);
  void signalJobState(RequestReturnedMap r);
  void signalJobFinished(RequestReturnedMap r);
  void signalJobError(RequestReturnedMap r);
  void signalBeginUpload();
  void signalInitUpload();
  void signalAllMessagesSent();
  void signalProgress(int current, int total);
  void signalInFileToSave(CdnString dniFilename, CdnString* dniContent);

public slots:
  // One poll of the tracked projects' records; re-armed (one pending poll)
  // while a project runs and polling is active.
  void slotTimerUpdateOnAmazon();
  void OnUploadFinished(bool);
  void OnSignalProblem(int);
  void OnSignalAddToProgressCurrent();
  // One progress poll of the current tavelore: signalJobState with every
  // answer (an unanswered poll gives empty values), then signalJobFinished on
  // "DONE", signalJobError on the job's end otherwise (kJobEndKey says why),
  // else the next poll while polling is active.
  void slotTimerUpdateProgress();

private:
  int SubmitSteps(CdnMapIterator<CdnShot*>& shots, const QString& captureName, int maxPixels, const QString& title,
                  const QString& description, const QString& tags, int categoryId, bool notifyByEmail);
  void ArmProgressPoll();
  // A storage connection from the bridge's temporary credentials. When the
  // storage refuses them (the service has issued new ones since), the
  // connection asks the service for new ones (on the client's thread) and
  // makes the refused request again with them (RenewStorageCredentials).
  bool OpenStorageConnection(jsinterop& bridge);
  // The connection's renewal: the service's credentials now; false when
  // none can be had.
  bool RenewStorageCredentials(std::string& keyId, std::string& secret);
  int RegenerateSteps(const QString& captureName, int meshQuality, int useBox, const QString& meshBox, int maxPixels);
  // After a start the service refused: the project refers again to the
  // tavelore it had, and the client follows again the job it followed.
  void RestoreFollowedJob(CdnDatabase& database, const QString& projectId, const QString& taveloreId,
                          const QString& assetId);
  // An asset this call made for a computation that will never reach it (not
  // started, or started on a tavelore made without it) is deleted again, so
  // that the member's list does not show it as being computed for good; the
  // client and the project forget it. The id is taken by value: it may be
  // the client's own, which this clears.
  void DropMadeAsset(jsinterop& bridge, QString assetId);
  // Uploads the shot's photo (a copy prepared to the size limit in folder,
  // else the photo itself) and registers it with the tavelore. False with
  // the storage's reason in a given limitRefusal when the storage refused it
  // for a member's limit.
  bool UploadAndRegisterShot(jsinterop& bridge, CdnShot* shot, const QString& taveloreId, int maxPixels,
                             const QTemporaryDir& folder, QString* limitRefusal);
  // The window-modal "Adding Images..." dialog centred over the wizard.
  std::unique_ptr<QProgressDialog> MakeAddingImagesDialog(int shotCount);
  int ResubmitSteps(const QString& captureName, int maxPixels, QStringList* savedFiles,
                    const QList<CdnShot*>* addedPhotos);
  // True when the owner (the wizard) asks for an e-mail when a tavelore is done.
  bool OwnerWantsEmail() const;
  void PauseFor(int milliseconds);
  QString ReadSetting(const QString& application, const QString& group, const QString& key) const;
  void WriteSetting(const QString& application, const QString& group, const QString& key, const QString& value) const;
  // Registers the stored address (ADT_AGR, "EMail") unless the service has it.
  void SendPendingRegistration();
  // A working folder that cannot be used: logged, kept for the problem box
  // (kProblemLocalFolder, signalled), the usage event sent; returns -1, the
  // failed steps' result.
  int FailOnLocalFolder(jsinterop& bridge, const QString& folder, const QString& reason, const char* event,
                        const QString& label);

  std::unique_ptr<cloud::CkvCloudConnection> m_storage;
  QObject* m_owner = nullptr;
  QString m_configSuffix;
  aws::ConnectionSettings m_storageSettings;
  int m_pollIntervalMs = 5000;
  // The one pending progress poll (single-shot): arming it again moves it.
  QTimer* m_progressTimer = nullptr;
  std::mutex m_messageLock;
  std::function<void(int)> m_pause;
  bool m_legacyPollPending = false;
  // Unanswered progress polls in a row while the service answered otherwise.
  int m_unknownJobPolls = 0;
  QString m_problemFolder;
  QString m_problemReason;
};

// Usage event "app.command" (action, label) when the user allows usage data.
void TrackProcessingEvent(bool allowed, const char* action, const QString& label);

}  // namespace processing
}  // namespace zp
