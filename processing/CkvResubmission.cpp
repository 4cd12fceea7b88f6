// Resubmission of a project changed on the desktop (manual stitching, added
// photos): a refined tavelore with the photos not yet stored, the project's
// reference files and the project document.
#include "processing/CkvPhotoPreparation.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

namespace zp {
inline namespace processing {

namespace {
constexpr int kRefinedMeshQuality = 7;
constexpr std::int32_t kSentReferenceKind = 3;

bool NeedsSending(CdnShot* shot) { return shot && shot->IsImagePresent() && shot->GetRemoteKey().IsEmpty(); }
}  // namespace

QString CkvVexholmWebBlackBox::MakeShotFileKey(const QString& path, int maxPixels, QString& shotKey) {
  const QString key = MakeImageKey(path, maxPixels);
  shotKey = key.mid(QStringLiteral("IMAGES/").size());
  return key;
}

QString CkvVexholmWebBlackBox::MakeFileDigestId(const QString& path, const QString& folder) {
  const QString id = MakeFileContentId(CdnString(path));
  return folder.isEmpty() ? id : folder + QLatin1Char('/') + id;
}

QString CkvVexholmWebBlackBox::CompanionFolder(const QString& documentName) {
  const QFileInfo document(documentName);
  return document.path() + QLatin1Char('/') + document.completeBaseName() + QStringLiteral("~/");
}

QString CkvVexholmWebBlackBox::ReferenceFilePath(const QString& companion, const QString& refProject) {
  const QString relative = QString(refProject).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char(':'))) return QString();
  if (relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return QString();
  return companion + relative;
}

int CkvVexholmWebBlackBox::ResubmitCapture(const QString& captureName, int maxPixels, QStringList* savedFiles,
                                           const QList<CdnShot*>* addedPhotos) {
  // No exception leaves a resubmission: it ends it with -1, silently.
  try {
    return ResubmitSteps(captureName, maxPixels, savedFiles, addedPhotos);
  } catch (...) {
    return -1;
  }
}

int CkvVexholmWebBlackBox::ResubmitSteps(const QString& captureName, int maxPixels, QStringList* savedFiles,
                                         const QList<CdnShot*>* addedPhotos) {
  m_allMessagesSent = false;
  if (m_owner) connect(m_owner, SIGNAL(signalUploadFinished(bool)), this, SLOT(OnUploadFinished(bool)));
  const bool notifyByEmail = OwnerWantsEmail();
  jsinterop* bridge = GetProcessingBridge();
  CdnDatabase* database = GetProcessingDatabase();
  const bool signedIn = bridge && bridge->IsSignedIn();
  // The service's reason when it refused a request for a member's limit.
  QString refusal;
  const auto refused = [&] {
    if (refusal.isEmpty() && bridge) refusal = bridge->LimitRefusal();
    return !refusal.isEmpty();
  };
  // The asset this resubmission made, when the project had none.
  QString madeAsset;
  auto fail = [&]() {
    refused();
    const QString asset = database ? database->GetAssetId().ToQString() : QString();
    TrackProcessingEvent(bridge && bridge->IsAnalyticsAllowed(), "ManualStitching_Failed",
                         QStringLiteral("AssetID=") + asset);
    if (!refusal.isEmpty()) {
      m_problemFolder.clear();
      m_problemReason = refusal;
    }
    const int problem = !refusal.isEmpty()                  ? kProblemServiceRefused
                        : signedIn && !bridge->IsSignedIn() ? kProblemRegenerationSignedOut
                                                            : 2;
    // No computation was started: the asset made for it goes again.
    if (bridge) DropMadeAsset(*bridge, madeAsset);
    emit signalProblem(problem);
    return -1;
  };
  // A refusal or an ended session ends the resubmission: the photo-based
  // fallbacks would send the photos again only to be refused as well.
  const auto mustStop = [&] { return refused() || (signedIn && !bridge->IsSignedIn()); };
  if (!database) return fail();

  std::int32_t count = 0;
  if (addedPhotos && !addedPhotos->isEmpty()) {
    count = static_cast<std::int32_t>(addedPhotos->size());
  } else {
    CdnMapIterator<CdnShot*> shots = database->GetShotIterator();
    for (shots.First(); !shots.IsDone(); shots.Next())
      if (NeedsSending(shots.Current())) ++count;
  }
  const bool photosToSend = count > 0;
  m_legacyPollFailures = 0;
  m_unknownJobPolls = 0;
  m_messagesSent = 0;
  m_expectedImages = 0;
  m_progressTotal = 0;
  m_progressCurrent = 0;
  m_pollingActive = true;
  GetCacheManager().Flush();
  const QString sceneName = QFileInfo(captureName).completeBaseName();
  if (photosToSend) {
    m_expectedImages = count;
    m_progressTotal = count + 1;
    emit signalInitUpload();
    emit signalBeginUpload();
  } else {
    emit signalFileUploaded(3, 0);
  }
  if (!bridge) return fail();
  // The photos to send are prepared in the user's own working folder: one
  // that cannot be it ends the resubmission before anything reaches the
  // service, the problem naming the folder and why.
  if (photosToSend) {
    QString reason;
    const QString temporary = bridge->GetTempFolder(&reason);
    if (!reason.isEmpty())
      return FailOnLocalFolder(*bridge, temporary, reason, "ManualStitching_Failed",
                               QStringLiteral("AssetID=") + database->GetAssetId().ToQString());
  }

  QString assetId, taveloreId;
  bool fallback = false;
  // Whether the tavelore to start computes the asset (its callback names it).
  bool linked = true;
  const QString referenceId = database->GetProjectId().ToQString();
  const QString followedTavelore = m_currentTaveloreId, followedAsset = m_currentAssetId;
  if (bridge->IsSignedIn()) {
    assetId = database->GetAssetId().ToQString();
    if (assetId.isEmpty()) {
      assetId = bridge->CreateAsset(bridge->BuildSceneDescription(
          QStringLiteral("Capture-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("pindle"), QString(), QStringLiteral("1")));
      madeAsset = assetId;
    }
    TrackProcessingEvent(bridge->IsAnalyticsAllowed(), "ManualStitching", QStringLiteral("AssetID=") + assetId);
    taveloreId = bridge->CreateRefinedTavelore(assetId, sceneName, notifyByEmail, referenceId);
    if (taveloreId.isEmpty() && mustStop()) return fail();
    if (taveloreId.isEmpty()) {
      fallback = true;
      // A tavelore made from the photos names no asset.
      linked = false;
      AddImages(taveloreId, sceneName, kRefinedMeshQuality, maxPixels, QString(), 0, QString());
    }
  }
  if (taveloreId.isEmpty()) return fail();
  m_currentTaveloreId = taveloreId;
  m_currentAssetId = assetId;
  database->SetProjectId(CdnString(taveloreId));
  if (!m_storage && !OpenStorageConnection(*bridge)) return fail();

  const QString userId = bridge->GetMemberID();
  // The prepared copies go to a private folder, removed with them at the end.
  QTemporaryDir uploadFolder(bridge->GetTempFolder() + QStringLiteral("/upload-XXXXXX"));
  std::map<CdnShot*, CkvUploadName> uploadNames;
  if (photosToSend) {
    CdnMapIterator<CdnShot*> shots = database->GetShotIterator();
    for (shots.First(); !shots.IsDone(); shots.Next()) {
      CdnShot* shot = shots.Current();
      if (!NeedsSending(shot)) continue;
      const QString displayName = QFileInfo(shot->GetImageFile().ToQString()).fileName();
      int width = 0, height = 0;
      QString file =
          uploadFolder.isValid() ? PrepareImage(shot, uploadFolder.path(), maxPixels, width, height) : QString();
      if (file.isEmpty()) {
        file = ShotPhotoFile(shot);
        width = shot->GetWidth();
        height = shot->GetHeight();
      }
      QString shotKey;
      const QString key = MakeShotFileKey(file, maxPixels, shotKey);
      // The key is kept only once the photo is stored, so that a photo whose
      // upload failed goes again with the next resubmission.
      QString storageRefusal;
      if (UploadImage(file, key, false, true, taveloreId, userId, "image", 0, nullptr, 3, false, &storageRefusal) ==
          cloud::kTransferDone)
        shot->SetRemoteKey(CdnString(shotKey));
      // The storage refusing a photo for a limit ends the resubmission.
      if (!storageRefusal.isEmpty()) {
        bridge->Log(QStringLiteral("Image refused by the storage: ") + storageRefusal);
        refusal = storageRefusal;
        return fail();
      }
      uploadNames[shot] = CkvUploadName{displayName, width, height};
      bridge->AddImages(taveloreId, JoinPathSegments(key, true), 0, width, height, displayName);
      ++m_progressCurrent;
      emit signalProgress(m_progressCurrent, m_progressTotal);
      QCoreApplication::processEvents();
    }
  }

  const CkvProcessingPorts& ports = GetProcessingPorts();
  if (!ports.saveProjectForUpload || !ports.documentName) {
    CdnReportMissingHook(ports.documentName ? kProcessingUploadSaveHook : kProcessingDocumentHook,
                         "installed by the program's main through InstallProcessingPorts");
    return fail();
  }
  const QString projectFile =
      ports.saveProjectForUpload(savedFiles, uploadNames).replace(QLatin1Char('\\'), QLatin1Char('/'));
  // The copy is of no use once its upload has ended, whatever the end.
  const auto releaseCopy = qScopeGuard([&ports] {
    if (ports.releaseUploadCopy) ports.releaseUploadCopy();
  });

  // Reference files, by local path; only files inside the companion folder.
  const QString companion = CompanionFolder(ports.documentName());
  QMap<QString, QString> references;
  QString serviceVersion;
  CdnMapIterator<CdnXreference*> xrefs = database->GetXreferenceIterator();
  for (xrefs.First(); !xrefs.IsDone(); xrefs.Next()) {
    CdnXreference* xref = xrefs.Current();
    if (!xref || xref->GetKind() != kSentReferenceKind) continue;
    const QString local = ReferenceFilePath(companion, xref->GetRefProject().ToQString());
    if (local.isEmpty() || !QFileInfo::exists(local)) continue;
    QString url = xref->GetUrl().ToQString();
    if (!url.contains(QLatin1Char('/'))) {
      if (serviceVersion.isEmpty()) serviceVersion = bridge->GetServiceVersion();
      url = serviceVersion + QStringLiteral("/XREF/") + url;
      xref->SetUrl(CdnString(url));
    }
    references.insert(local, url);
  }
  bool referencesSent = true;
  for (auto it = references.cbegin(); it != references.cend(); ++it) {
    if (!bridge->GetFileLink(QFileInfo(it.key()).completeBaseName(), QStringLiteral("xref")).isEmpty()) continue;
    QString storageRefusal;
    if (UploadImage(it.key(), it.value(), false, true, taveloreId, userId, "xref", 0, nullptr, 3, false,
                    &storageRefusal) != 0)
      referencesSent = false;
    if (!storageRefusal.isEmpty()) {
      refusal = storageRefusal;
      return fail();
    }
  }
  if (!referencesSent && !fallback) return fail();

  const QString sourceKey = QStringLiteral("3.0.0/IN/") + MakeFileDigestId(projectFile, QString()) + QLatin1Char('/') +
                            taveloreId + QStringLiteral("-IN.3dp");
  QString sourceRefusal;
  if (UploadImage(projectFile, sourceKey, false, true, taveloreId, userId, "source", 0, nullptr, 3, false,
                  &sourceRefusal) == cloud::kTransferFailed) {
    if (!sourceRefusal.isEmpty()) refusal = sourceRefusal;
    return fail();
  }
  bridge->AddFiles(taveloreId, sourceKey, 0, QFileInfo(projectFile).fileName(), QStringLiteral("source"));

  if (!bridge->ProcessTavelore(taveloreId)) {
    // The project keeps the computed tavelore it refers to, not the one
    // that was not started.
    if (mustStop()) {
      RestoreFollowedJob(*database, referenceId, followedTavelore, followedAsset);
      return fail();
    }
    QString storageRefusal;
    if (!UploadImages(taveloreId, sceneName, assetId, notifyByEmail, kRefinedMeshQuality, maxPixels, QString(), 0,
                      QString(), &storageRefusal)) {
      if (!storageRefusal.isEmpty()) refusal = storageRefusal;
      return fail();
    }
    linked = true;
    m_currentTaveloreId = taveloreId;
    database->SetProjectId(CdnString(taveloreId));
    if (!bridge->ProcessTavelore(taveloreId)) return fail();
  }
  // The asset made here, which the computation started does not reach.
  if (!linked) DropMadeAsset(*bridge, madeAsset);
  ArmProgressPoll();
  if (photosToSend) FinishUpload(true);
  return 1;
}

}  // namespace processing
}  // namespace zp
