// The submission of a capture (CreateTavelore) and the progress poll that
// follows the processing it starts.
#include "processing/CkvPhotoPreparation.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <optional>

namespace zp {
inline namespace processing {

int CkvVexholmWebBlackBox::CreateTavelore(CdnMapIterator<CdnShot*> shots, const QString& captureName, int maxPixels,
                                          const QString& title, const QString& description, const QString& tags,
                                          int categoryId, bool notifyByEmail) {
  // No exception leaves a submission: it ends it with -1, silently.
  try {
    return SubmitSteps(shots, captureName, maxPixels, title, description, tags, categoryId, notifyByEmail);
  } catch (...) {
    return -1;
  }
}

int CkvVexholmWebBlackBox::SubmitSteps(CdnMapIterator<CdnShot*>& shots, const QString& captureName, int maxPixels,
                                       const QString& title, const QString& description, const QString& tags,
                                       int categoryId, bool notifyByEmail) {
  m_allMessagesSent = false;
  if (m_owner) connect(m_owner, SIGNAL(signalUploadFinished(bool)), this, SLOT(OnUploadFinished(bool)));
  m_legacyPollFailures = 0;
  m_unknownJobPolls = 0;
  m_messagesSent = 0;
  m_expectedImages = shots.Count();
  m_progressTotal = m_expectedImages + 1;
  m_progressCurrent = 0;
  m_pollingActive = true;
  // The job polled so far is this client's no longer: no poll runs until
  // this submission's processing was started.
  m_progressTimer->stop();
  GetCacheManager().Flush();
  emit signalInitUpload();
  emit signalBeginUpload();

  jsinterop* bridge = GetProcessingBridge();
  const bool signedIn = bridge && bridge->IsSignedIn();
  // The service's reason when it refused a request for a member's limit.
  QString refusal;
  auto fail = [&]() {
    if (refusal.isEmpty() && bridge) refusal = bridge->LimitRefusal();
    // The bridge forgets a session the service no longer knows: the user
    // must sign in again, the service itself answered. A limit's refusal
    // says the service's reason.
    if (!refusal.isEmpty()) {
      m_problemFolder.clear();
      m_problemReason = refusal;
    }
    const int problem = !refusal.isEmpty()                  ? kProblemServiceRefused
                        : signedIn && !bridge->IsSignedIn() ? kProblemSessionEnded
                                                            : 2;
    // No computation was started: the asset made for it goes again.
    if (bridge) DropMadeAsset(*bridge, m_currentAssetId);
    emit signalProblem(problem);
    TrackProcessingEvent(bridge && bridge->IsAnalyticsAllowed(), "CreateTavelore_Failure",
                         QStringLiteral("TaveLoreID=") + m_currentTaveloreId);
    return -1;
  };
  if (!bridge) return fail();
  bridge->Log(QStringLiteral("Creation of tavelore Start"));
  CdnDatabase* database = GetProcessingDatabase();

  // The reduced copies go to a private folder of this submission, removed with
  // them once the photos are sent. It is made before anything reaches the
  // service, so that a submission that cannot prepare its photos leaves no
  // asset behind; the problem names the folder and the system's reason.
  QString reason;
  const QString temporary = bridge->GetTempFolder(&reason);
  std::optional<QTemporaryDir> uploadFolder;
  if (reason.isEmpty()) {
    uploadFolder.emplace(temporary + QStringLiteral("/upload-XXXXXX"));
    if (!uploadFolder->isValid()) reason = uploadFolder->errorString();
  }
  if (!reason.isEmpty())
    return FailOnLocalFolder(*bridge, temporary, reason, "CreateTavelore_Failure",
                             QStringLiteral("TaveLoreID=") + m_currentTaveloreId);

  QString taveloreId;
  m_currentAssetId.clear();
  if (signedIn) {
    const QString scene = bridge->BuildSceneDescription(title, description, tags, QString::number(categoryId),
                                                        QString(), QStringLiteral("1"));
    const QString assetId = bridge->CreateAsset(scene);
    if (assetId.isEmpty()) {
      bridge->Log(QStringLiteral("Creation of Asset Failed"));
      return fail();
    }
    bridge->Log(QStringLiteral("Creation of Asset Successful"));
    if (database) database->SetAssetId(CdnString(assetId));
    m_currentAssetId = assetId;
    taveloreId = bridge->CreateTavelore(assetId, title, notifyByEmail);
  } else {
    taveloreId = bridge->CreateTaveloreFromReference(captureName, 1, QString(), false, QString());
  }
  if (taveloreId.isEmpty()) {
    bridge->Log(QStringLiteral("Creation of Tavelore ID Failed"));
    return fail();
  }
  TrackProcessingEvent(bridge->IsAnalyticsAllowed(), "CreateTavelore", QStringLiteral("TaveLoreID=") + taveloreId);
  bridge->Log(QStringLiteral("Creation of Tavelore ID Successful"));
  m_currentTaveloreId = taveloreId;
  if (database) database->SetProjectId(CdnString(taveloreId));

  if (!m_storage) {
    if (!OpenStorageConnection(*bridge)) {
      bridge->Log(QStringLiteral("Getting amazon credentials Failed"));
      return fail();
    }
    bridge->Log(QStringLiteral("Getting amazon credentials Successful"));
  }
  // A registration the service does not have yet goes with this submission;
  // failing, it waits for the next one and the capture goes on.
  SendPendingRegistration();

  const QString userId = bridge->GetMemberID();
  int available = 0;
  int sent = 0;
  for (shots.First(); !shots.IsDone(); shots.Next()) {
    CdnShot* shot = shots.Current();
    if (!shot || !shot->IsImagePresent()) continue;
    ++available;
    int width = 0, height = 0;
    QString path = PrepareImage(shot, uploadFolder->path(), maxPixels, width, height);
    if (path.isEmpty()) {
      path = ShotPhotoFile(shot);
      width = shot->GetWidth();
      height = shot->GetHeight();
    }
    const QString key = MakeImageKey(path, maxPixels);
    QString storageRefusal;
    const bool uploaded = UploadImage(path, key, false, true, taveloreId, userId, "image", 0, nullptr, 3, false,
                                      &storageRefusal) == cloud::kTransferDone;
    bridge->Log((uploaded ? QStringLiteral("Image uploaded to Amazon Successfully. Filename : ")
                          : QStringLiteral("Image uploaded to Amazon Failed. Filename : ")) +
                path);
    // The storage refusing a photo for a limit ends the submission as the
    // service's refusal does.
    if (!storageRefusal.isEmpty()) {
      refusal = storageRefusal;
      bridge->Log(QStringLiteral("Image refused by the storage: ") + refusal);
      uploadFolder->remove();
      return fail();
    }
    const bool registered =
        bridge->AddImages(taveloreId, JoinPathSegments(key, true), 0, width, height, QFileInfo(path).fileName());
    // A photo the service refuses for a limit ends the submission: the
    // photos left are not sent.
    if (!registered && !(refusal = bridge->LimitRefusal()).isEmpty()) {
      bridge->Log(QStringLiteral("Image refused by the service: ") + refusal);
      uploadFolder->remove();
      return fail();
    }
    bridge->Log((registered ? QStringLiteral("Image added to Tavelore Successfully. Hashed Shot name : ")
                            : QStringLiteral("Image added to Tavelore Failed. Hashed Shot name : ")) +
                key);
    if (uploaded && registered) ++sent;
    ++m_progressCurrent;
    emit signalProgress(m_progressCurrent, m_progressTotal);
    QCoreApplication::processEvents();
  }
  uploadFolder->remove();

  // A tavelore is processed only with every available photo on the service.
  if (available == 0 || sent != available) {
    bridge->Log(QStringLiteral("Tavelore not started: %1 of %2 photos sent. Tavelore ID : %3")
                    .arg(sent)
                    .arg(available)
                    .arg(taveloreId));
    return fail();
  }
  if (!bridge->ProcessTavelore(taveloreId)) {
    bridge->Log(QStringLiteral("Tavelore start progress failed. Tavelore ID : ") + taveloreId);
    return fail();
  }
  bridge->Log(QStringLiteral("Tavelore start progress Successful. Tavelore ID : ") + taveloreId);
  ArmProgressPoll();
  FinishUpload(true);
  return 1;
}

int CkvVexholmWebBlackBox::FailOnLocalFolder(jsinterop& bridge, const QString& folder, const QString& reason,
                                             const char* event, const QString& label) {
  bridge.Log(QStringLiteral("Cannot use the upload folder ") + folder + QStringLiteral(": ") + reason);
  m_problemFolder = folder;
  m_problemReason = reason;
  TrackProcessingEvent(bridge.IsAnalyticsAllowed(), event, label);
  emit signalProblem(kProblemLocalFolder);
  return -1;
}

bool CkvVexholmWebBlackBox::OpenStorageConnection(jsinterop& bridge) {
  QString keyId, secret, bucket;
  if (!bridge.GetStorageCredentials(keyId, secret, bucket, 3)) return false;
  m_storage =
      std::make_unique<cloud::CkvCloudConnection>(0, keyId.toUtf8().toStdString(), secret.toUtf8().toStdString(),
                                                  CdnString(bucket), CdnString(), CdnString(), m_storageSettings);
  m_storage->SetRenewal(
      [this](std::string& newKeyId, std::string& newSecret) { return RenewStorageCredentials(newKeyId, newSecret); });
  // The new connection goes through the proxy of the stored preferences.
  const CkvProcessingPorts& ports = GetProcessingPorts();
  if (const CdnPreferences* preferences = ports.preferences ? ports.preferences() : nullptr) {
    const CkvProxyRequest request = MakeProxyRequest(*preferences);
    ApplyProxySettings(false, request.mode, request.server, request.login, request.password, m_storage.get());
  }
  return true;
}

void CkvVexholmWebBlackBox::DropMadeAsset(jsinterop& bridge, QString assetId) {
  if (assetId.isEmpty()) return;
  bridge.Log((bridge.DeleteMadeAsset(assetId) ? QStringLiteral("Asset deleted, nothing computes it. Asset ID : ")
                                              : QStringLiteral("Asset not deleted. Asset ID : ")) +
             assetId);
  if (m_currentAssetId == assetId) m_currentAssetId.clear();
  if (CdnDatabase* database = GetProcessingDatabase(); database && database->GetAssetId().ToQString() == assetId)
    database->SetAssetId(CdnString());
}

void CkvVexholmWebBlackBox::ArmProgressPoll() {
  // One chain per client: a poll already pending is moved, not doubled.
  m_progressTimer->start(m_pollIntervalMs);
}

bool CkvVexholmWebBlackBox::ResumeFollowingJob() {
  if (m_currentTaveloreId.isEmpty()) return false;
  m_unknownJobPolls = 0;
  m_pollingActive = true;
  ArmProgressPoll();
  return true;
}

void CkvVexholmWebBlackBox::slotTimerUpdateProgress() {
  jsinterop* bridge = GetProcessingBridge();
  if (!bridge) return;
  if (m_currentTaveloreId.isEmpty()) {
    CdnDatabase* database = GetProcessingDatabase();
    const QString assetId = database ? database->GetAssetId().ToQString() : QString();
    const QString sceneId =
        assetId.isEmpty()
            ? QString()
            : jsinterop::JsonLookup(bridge->GetAsset(assetId), QStringLiteral("ASSET.EXTENSIONS.EXTENSION"),
                                    QStringLiteral("TITLE"), QStringLiteral("SceneID"), QStringLiteral("VALUE"));
    // Waits for the id whatever the polling flag says.
    if (sceneId.isEmpty() || sceneId.compare(QStringLiteral("0"), Qt::CaseInsensitive) == 0) {
      ArmProgressPoll();
      return;
    }
    m_currentTaveloreId = sceneId;
  }

  QString status, reason, endState;
  // A refused session is forgotten by the bridge during the request.
  const bool hadSession = !bridge->SessionID().isEmpty();
  const QString message = bridge->GetTaveloreProgress(m_currentTaveloreId, status, &reason, &endState);
  RequestReturnedMap reply;
  reply.insert(QStringLiteral("ProgressMessage"), message);
  reply.insert(QStringLiteral("ProgressStatus"), status);
  if (message.isEmpty() && bridge->LastRequestFailedAtProxy())
    reply.insert(QString::fromLatin1(kPollProxyFailureKey), bridge->LastRequestFailure());
  emit signalJobState(reply);
  const auto endWithError = [&](const char* why) {
    reply.insert(QStringLiteral("workerStatus"), QStringLiteral("ERROR"));
    reply.insert(QString::fromLatin1(kJobEndKey), QString::fromLatin1(why));
    emit signalJobError(reply);
  };
  if (message.compare(QStringLiteral("DONE"), Qt::CaseInsensitive) == 0) {
    bridge->Log(QStringLiteral("Tavelore Progress done"));
    emit signalJobFinished(reply);
    return;
  }
  if (message.compare(QStringLiteral("ERROR"), Qt::CaseInsensitive) == 0 ||
      message.compare(QStringLiteral("ISSUE"), Qt::CaseInsensitive) == 0) {
    const bool cancelled = endState.compare(QLatin1String(kJobEndCancelled), Qt::CaseInsensitive) == 0;
    bridge->Log(QStringLiteral("Error while getting the tavelore: Progress Status: ") + message);
    if (!reason.isEmpty()) {
      bridge->Log(QStringLiteral("Tavelore Progress: ") + (cancelled ? QStringLiteral("cancelled: ") : QString()) +
                  reason);
      reply.insert(QString::fromLatin1(kJobReasonKey), reason);
    }
    endWithError(cancelled ? kJobEndCancelled : kJobEndFailed);
    return;
  }
  if (!message.isEmpty()) {
    m_unknownJobPolls = 0;
  } else if (hadSession && bridge->SessionID().isEmpty()) {
    bridge->Log(QStringLiteral("Tavelore Progress: the service no longer knows the session. Tavelore ID : ") +
                m_currentTaveloreId);
    m_unknownJobPolls = 0;
    if (const QString ended = bridge->SessionEndReason().trimmed(); !ended.isEmpty())
      reply.insert(QString::fromLatin1(kJobReasonKey), ended);
    endWithError(kJobEndSessionEnded);
    return;
  } else if (!bridge->GetServiceVersion().isEmpty()) {
    // The service answers, only not about this job: a few times in a row
    // (not a passing fault) means that it no longer knows it.
    if (++m_unknownJobPolls >= kUnknownJobPolls) {
      bridge->Log(QStringLiteral("Tavelore Progress: the service no longer knows the tavelore. Tavelore ID : ") +
                  m_currentTaveloreId);
      m_unknownJobPolls = 0;
      endWithError(kJobEndUnknown);
      return;
    }
  } else {
    m_unknownJobPolls = 0;
  }
  if (m_pollingActive) ArmProgressPoll();
}

}  // namespace processing
}  // namespace zp
