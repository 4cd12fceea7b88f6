// Mesh regeneration (a new tavelore referring to the project's current one)
// and the two photo-based fallbacks that build a tavelore from the project's
// photos when the reference-based request did not work.
#include "processing/CkvPhotoPreparation.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnMissingHook.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QWidget>

namespace zp {
inline namespace processing {

namespace {
// The wizard's problem: the service has no data of the project's tavelore.
constexpr int kProblemReferenceLost = 16;

QString PhotoBaseName(CdnShot* shot) { return QFileInfo(shot->GetImageFile().ToQString()).completeBaseName(); }
}  // namespace

bool CkvVexholmWebBlackBox::OwnerWantsEmail() const {
  return m_owner && m_owner->property("emailNotification").toBool();
}

std::unique_ptr<QProgressDialog> CkvVexholmWebBlackBox::MakeAddingImagesDialog(int shotCount) {
  // A client without a widget application (a command-line run) shows none.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  auto* wizard = qobject_cast<QWidget*>(m_owner);
  auto dialog = std::make_unique<QProgressDialog>(QString(), QString(), 0, shotCount, wizard);
  dialog->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint);
  dialog->setWindowTitle(tr("Adding Images..."));
  dialog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setSizeGripEnabled(false);
  dialog->setValue(0);
  dialog->setLabelText(tr("Adding Images..."));
  dialog->show();
  if (wizard)
    dialog->move(wizard->x() + wizard->width() / 2 - dialog->width() / 2,
                 wizard->y() + wizard->height() / 2 - dialog->height() / 2);
  return dialog;
}

bool CkvVexholmWebBlackBox::AddImages(QString& taveloreId, const QString& sceneName, int meshQuality, int maxPixels,
                                      const QString& referenceId, int useBox, const QString& box,
                                      QString* limitRefusal) {
  if (limitRefusal) limitRefusal->clear();
  jsinterop* bridge = GetProcessingBridge();
  CdnDatabase* database = GetProcessingDatabase();
  if (!bridge || !database) return false;
  CdnMapIterator<CdnShot*> shots = database->GetShotIterator();
  const auto dialog = MakeAddingImagesDialog(shots.Count());
  auto label = [&dialog](const QString& text) {
    if (dialog) dialog->setLabelText(text);
  };
  taveloreId = bridge->CreateTaveloreFromReference(sceneName, meshQuality, referenceId, useBox != 0, box);
  if (taveloreId.isEmpty()) return false;
  // Whether the storage still holds each photo: a store replaced since the
  // capture was sent holds none, and a tavelore of keys it lacks fails.
  if (!m_storage) OpenStorageConnection(*bridge);
  QTemporaryDir uploadFolder(bridge->GetTempFolder() + QStringLiteral("/upload-XXXXXX"));
  int handled = 0;
  for (shots.First(); !shots.IsDone(); shots.Next()) {
    CdnShot* shot = shots.Current();
    if (!shot || !shot->IsImagePresent()) continue;
    label(tr("Adding image... ") + PhotoBaseName(shot));
    const QString path = ShotPhotoFile(shot);
    const QString key = MakeImageKey(path, maxPixels);
    if (m_storage && !m_storage->ObjectExists(key.toUtf8().toStdString())) {
      if (!UploadAndRegisterShot(*bridge, shot, taveloreId, maxPixels, uploadFolder, limitRefusal)) {
        if (dialog) dialog->close();
        return false;
      }
    } else {
      bridge->AddImages(taveloreId, JoinPathSegments(key, true), 0, shot->GetWidth(), shot->GetHeight(),
                        QFileInfo(path).fileName());
    }
    ++handled;
    if (dialog) dialog->setValue(handled);
  }
  if (dialog) dialog->close();
  return true;
}

bool CkvVexholmWebBlackBox::UploadAndRegisterShot(jsinterop& bridge, CdnShot* shot, const QString& taveloreId,
                                                  int maxPixels, const QTemporaryDir& folder, QString* limitRefusal) {
  const QString path = ShotPhotoFile(shot);
  int width = 0, height = 0;
  QString copy = folder.isValid() ? PrepareImage(shot, folder.path(), maxPixels, width, height) : QString();
  if (copy.isEmpty()) {
    copy = path;
    width = shot->GetWidth();
    height = shot->GetHeight();
  }
  const QString copyKey = MakeImageKey(copy, maxPixels);
  QString storageRefusal;
  const int result = UploadImage(copy, copyKey, false, true, taveloreId, bridge.GetMemberID(), "image", 0, nullptr, 3,
                                 false, &storageRefusal);
  bridge.Log((result == cloud::kTransferDone ? QStringLiteral("Image uploaded to Amazon Successfully. Filename : ")
                                             : QStringLiteral("Image uploaded to Amazon Failed. Filename : ")) +
             copy);
  if (!storageRefusal.isEmpty()) {
    bridge.Log(QStringLiteral("Image refused by the storage: ") + storageRefusal);
    if (limitRefusal) *limitRefusal = storageRefusal;
    return false;
  }
  bridge.AddImages(taveloreId, JoinPathSegments(copyKey, true), 0, width, height, QFileInfo(copy).fileName());
  return true;
}

bool CkvVexholmWebBlackBox::UploadImages(QString& taveloreId, const QString& sceneName, const QString& assetId,
                                         bool notifyByEmail, int meshQuality, int maxPixels, const QString& referenceId,
                                         int useBox, const QString& box, QString* limitRefusal) {
  if (limitRefusal) limitRefusal->clear();
  jsinterop* bridge = GetProcessingBridge();
  CdnDatabase* database = GetProcessingDatabase();
  if (!bridge || !database) return false;
  CdnMapIterator<CdnShot*> shots = database->GetShotIterator();
  std::unique_ptr<QProgressDialog> dialog;
  if (!notifyByEmail) dialog = MakeAddingImagesDialog(shots.Count());
  taveloreId =
      bridge->CreateTaveloreWithCallback(assetId, sceneName, notifyByEmail, meshQuality, referenceId, useBox != 0, box);
  if (taveloreId.isEmpty()) return false;

  // The prepared copies go to a private folder, removed with them at the end.
  QTemporaryDir uploadFolder(bridge->GetTempFolder() + QStringLiteral("/upload-XXXXXX"));
  int handled = 0;
  for (shots.First(); !shots.IsDone(); shots.Next()) {
    CdnShot* shot = shots.Current();
    if (!shot || !shot->IsImagePresent()) continue;
    if (dialog) dialog->setLabelText(tr("Adding image... ") + PhotoBaseName(shot));
    const QString path = ShotPhotoFile(shot);
    const QString key = MakeImageKey(path, maxPixels);
    const bool registered = bridge->AddImages(taveloreId, JoinPathSegments(key, true), 0, shot->GetWidth(),
                                              shot->GetHeight(), QFileInfo(path).fileName());
    if (!registered) {
      if (!UploadAndRegisterShot(*bridge, shot, taveloreId, maxPixels, uploadFolder, limitRefusal)) {
        if (dialog) dialog->close();
        return false;
      }
    }
    ++handled;
    if (dialog) dialog->setValue(handled);
  }
  if (dialog) dialog->close();
  return true;
}

void CkvVexholmWebBlackBox::RestoreFollowedJob(CdnDatabase& database, const QString& projectId,
                                               const QString& taveloreId, const QString& assetId) {
  database.SetProjectId(CdnString(projectId));
  m_currentTaveloreId = taveloreId;
  m_currentAssetId = assetId;
}

int CkvVexholmWebBlackBox::RegenerateMesh(const QString& captureName, int meshQuality, int useBox,
                                          const QString& meshBox, int maxPixels) {
  // No exception leaves a regeneration: it ends it with -1, silently.
  try {
    return RegenerateSteps(captureName, meshQuality, useBox, meshBox, maxPixels);
  } catch (...) {
    return -1;
  }
}

int CkvVexholmWebBlackBox::RegenerateSteps(const QString& captureName, int meshQuality, int useBox,
                                           const QString& meshBox, int maxPixels) {
  m_allMessagesSent = false;
  if (m_owner) connect(m_owner, SIGNAL(signalUploadFinished(bool)), this, SLOT(OnUploadFinished(bool)));
  const bool notifyByEmail = OwnerWantsEmail();
  m_legacyPollFailures = 0;
  m_unknownJobPolls = 0;
  m_messagesSent = 0;
  m_expectedImages = 0;
  m_progressTotal = 0;
  m_progressCurrent = 0;
  m_pollingActive = true;
  GetCacheManager().Flush();
  emit signalInitUpload();
  emit signalFileUploaded(3, 0);

  jsinterop* bridge = GetProcessingBridge();
  CdnDatabase* database = GetProcessingDatabase();
  const bool signedIn = bridge && bridge->IsSignedIn();
  // The service's reason when it refused a request for a member's limit.
  QString refusal;
  const auto refused = [&] {
    if (refusal.isEmpty() && bridge) refusal = bridge->LimitRefusal();
    return !refusal.isEmpty();
  };
  // The asset this regeneration made, when the project had none.
  QString madeAsset;
  auto fail = [&]() {
    refused();
    const bool sessionEnded = signedIn && !bridge->IsSignedIn();
    // No computation was started: the asset made for it goes again.
    if (bridge) DropMadeAsset(*bridge, madeAsset);
    const QString reference = database ? database->GetProjectId().ToQString() : QString();
    TrackProcessingEvent(bridge && bridge->IsAnalyticsAllowed(), "MeshRegeneration_Failure",
                         QStringLiteral("RefPID=") + reference);
    // The service refused for a limit, or had ended the session since it was
    // confirmed: its own reason is said. A service that does not answer is
    // said to be out of reach: the other problem tells the user to make a
    // new project, which is the service's answer that it holds nothing for
    // this one.
    if (!refusal.isEmpty()) {
      m_problemFolder.clear();
      m_problemReason = refusal;
      emit signalProblem(kProblemServiceRefused);
      return -1;
    }
    if (sessionEnded) {
      emit signalProblem(kProblemRegenerationSignedOut);
      return -1;
    }
    // Asked the way the requests went: through the proxy, whose failure is
    // then the problem's reason.
    QString why;
    const bool unreachable =
        bridge && !CjsServiceAnswersAt(*bridge, QUrl(bridge->GetWebSettings().taveloreApiBase), &why);
    // The reason goes with this signal only: the other failures that report
    // problem 2 give none.
    m_problemFolder.clear();
    m_problemReason = unreachable ? why : QString();
    emit signalProblem(unreachable ? kProblemServerUnreachable : kProblemReferenceLost);
    m_problemReason.clear();
    return -1;
  };
  // A refusal or an ended session ends the regeneration: the photo-based
  // fallbacks would send the photos again only to be refused as well.
  const auto mustStop = [&] { return refused() || (signedIn && !bridge->IsSignedIn()); };
  if (!bridge || !database) return fail();
  if (const auto& save = GetProcessingPorts().saveProject)
    save();
  else
    CdnReportMissingHook(kProcessingSaveHook, "installed by the program's main through InstallProcessingPorts");

  QString taveloreId, assetId;
  // Whether the tavelore to start computes the asset (its callback names it).
  bool linked = true;
  const QString referenceId = database->GetProjectId().ToQString();
  const QString followedTavelore = m_currentTaveloreId, followedAsset = m_currentAssetId;
  if (bridge->IsSignedIn()) {
    // The photos of the fallback are prepared in the user's own working
    // folder: one that cannot be it ends the regeneration before anything
    // reaches the service, the problem naming the folder and why.
    QString reason;
    const QString temporary = bridge->GetTempFolder(&reason);
    if (!reason.isEmpty())
      return FailOnLocalFolder(*bridge, temporary, reason, "MeshRegeneration_Failure",
                               QStringLiteral("RefPID=") + database->GetProjectId().ToQString());
    // The asset kept from this project's submission, or the one its result
    // opened with; a capture reopened from a file or downloaded gets a new one.
    assetId = database->GetAssetId().ToQString();
    if (assetId.isEmpty()) {
      const QString title = captureName.isEmpty()
                                ? QStringLiteral("Capture-") +
                                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"))
                                : captureName;
      assetId = bridge->CreateAsset(bridge->BuildSceneDescription(
          title, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("pindle"), QString(), QStringLiteral("1")));
      madeAsset = assetId;
      if (assetId.isEmpty() && mustStop()) return fail();
    }
    TrackProcessingEvent(bridge->IsAnalyticsAllowed(), "MeshRegeneration", QStringLiteral("AssetID=") + assetId);
    taveloreId = bridge->CreateTaveloreWithCallback(assetId, captureName, notifyByEmail, meshQuality, referenceId,
                                                    useBox != 0, meshBox);
    if (taveloreId.isEmpty() && mustStop()) return fail();
    if (taveloreId.isEmpty()) {
      // A tavelore made from the photos names no asset.
      linked = false;
      QString storageRefusal;
      if (!AddImages(taveloreId, captureName, meshQuality, maxPixels, QString(), useBox, meshBox, &storageRefusal) &&
          !storageRefusal.isEmpty()) {
        refusal = storageRefusal;
        return fail();
      }
    }
  }
  if (taveloreId.isEmpty()) return fail();
  m_currentTaveloreId = taveloreId;
  m_currentAssetId = assetId;
  database->SetProjectId(CdnString(taveloreId));

  if (!m_storage && !OpenStorageConnection(*bridge)) return fail();

  if (!bridge->ProcessTavelore(taveloreId)) {
    // The project keeps the computed tavelore it refers to, and the client
    // the job it followed, not the one that was not started.
    if (mustStop()) {
      RestoreFollowedJob(*database, referenceId, followedTavelore, followedAsset);
      return fail();
    }
    QString storageRefusal;
    if (!UploadImages(taveloreId, captureName, assetId, notifyByEmail, meshQuality, maxPixels, QString(), useBox,
                      meshBox, &storageRefusal)) {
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
  return 1;
}

}  // namespace processing
}  // namespace zp
