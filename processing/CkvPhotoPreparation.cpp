/*
 * Decides which file of a photo is sent and under which storage key, then sends it. PrepareImage
 * yields a reduced JPEG or an empty string, which the resubmission takes as a cue to send the
 * photo's own file. MakeImageKey then names the chosen file from its content, so the copy must be
 * finished before its key is made. UploadImage needs the storage connection m_storage to be open
 * already and reports through its result and, for refusals that end the whole run, through
 * limitRefusal.
 */
#include "processing/CkvPhotoPreparation.h"

#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/model/CdnImage.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cmath>
#include <memory>

namespace zp {
inline namespace processing {

QString ResizePhotoToJpeg(CdnImage* image, const QString& sourceFile, const QString& folder, int maxPixels, int& width,
                          int& height) {
  if (!image || maxPixels <= 0) return QString();
  const int w = image->GetWidth();
  const int h = image->GetHeight();
  const double pixels = static_cast<double>(w) * static_cast<double>(h);
  if (pixels <= 0) return QString();
  // Both sides shrink by the square root of the pixel ratio, which keeps the proportions. A 6000 x
  // 4000 photo with a budget of 6,000,000 gives sqrt(0.25) = 0.5, so 3000 x 2000. The casts below
  // round down, which keeps the copy within the budget.
  const double scale = std::sqrt(static_cast<double>(maxPixels) / pixels);
  if (scale >= 1.0 || scale <= 0.0) return QString();
  width = static_cast<int>(w * scale);
  height = static_cast<int>(h * scale);

  CdnCacheManager& cache = GetCacheManager();
  const bool locked = cache.Lock(image);
  std::unique_ptr<CdnImage> resized(image->ResizeBilinear(width, height, nullptr));
  // Unlock only pairs with a Lock that succeeded, and it comes before the null test so that a
  // failed resize releases the image too.
  if (locked) cache.Unlock(image);
  if (!resized) return QString();

  QString output = folder;
  if (!output.endsWith(QLatin1Char('/'))) output += QLatin1Char('/');
  output += QFileInfo(sourceFile).fileName();
  // A file of the same name is deleted, so folder must not be the one holding the source photo.
  if (QFileInfo::exists(output)) QFile::remove(output);

  CdnJPGSaver saver;
  saver.SetQuality(85);
  if (!saver.Save(resized.get(), CdnString(output))) return QString();
  return output;
}

QString InsertPathSlashes(const QString& text, int n) {
  if (n <= 0) return text;
  QString out;
  // With n = 4, "abcdefghij" becomes "abcd/efgh/ij": the last piece may be shorter and gets no
  // slash after it. A 28-character identifier gives seven pieces.
  for (qsizetype at = 0; at < text.size(); at += n) {
    out += text.mid(at, n);
    if (at + n < text.size()) out += QLatin1Char('/');
  }
  return out;
}

QString MakeContentId(const QByteArray& bytes) {
  return cloud::MakeDigestId(bytes.constData(), static_cast<std::size_t>(bytes.size())).ToQString();
}

QString MakeFileContentId(const CdnString& path) {
  QFile file(path.ToQString());
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  return MakeContentId(bytes);
}

// The shot must not be null. A sequence whose first frame has no name falls back to the image
// file, just as a missing sequence does.
QString ShotPhotoFile(CdnShot* shot) {
  const CdnImageSequence* sequence = shot->GetImageSequence();
  const CdnString frame = sequence ? sequence->GetFrameFileName(0) : CdnString();
  return (frame.IsEmpty() ? shot->GetImageFile() : frame).ToQString();
}

QString CkvVexholmWebBlackBox::PrepareImage(CdnShot* shot, const QString& folder, int maxPixels, int& width,
                                            int& height) {
  if (!shot || !shot->IsImagePresent() || maxPixels <= 0) return QString();
  // A photo within the budget goes up as it is, without being decoded.
  const std::int64_t w = shot->GetWidth();
  const std::int64_t h = shot->GetHeight();
  if (w > 0 && h > 0 && w * h <= maxPixels) return QString();
  CdnImage* image = shot->GetImage(-1);
  // A format whose header gives no size: the decoded photo tells it.
  if (image && (w <= 0 || h <= 0)) shot->SetImageSize(image->GetWidth(), image->GetHeight());
  return ResizePhotoToJpeg(image, ShotPhotoFile(shot), folder, maxPixels, width, height);
}

QString CkvVexholmWebBlackBox::MakeImageKey(const QString& path, int maxPixels) {
  QFile file(path);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // The low 32 bits of the size, read as signed: a file of 3,000,000,000 bytes puts -1294967296 in
  // the key.
  const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(QFileInfo(path).size()));
  return QStringLiteral("IMAGES/") + InsertPathSlashes(MakeContentId(bytes), 4) +
         QStringLiteral("-%1-%2").arg(size).arg(maxPixels);
}

void CkvVexholmWebBlackBox::AddAncestorAttribute(cloud::CkvFileRecord& record) const {
  record.extraAttributes["ancestor"] = m_ancestor;
}

int CkvVexholmWebBlackBox::UploadImage(const QString& path, const QString& key, bool gzip, bool binary,
                                       const QString& projectId, const QString& userId, const std::string& fileType,
                                       std::uint32_t subtype, const std::map<std::string, std::string>* extra,
                                       int retries, bool verify, QString* limitRefusal) {
  if (limitRefusal) limitRefusal->clear();
  if (!m_storage) return cloud::kTransferFailed;
  const CdnString original(path);
  const CdnString local = MakeNarrowSafeCopy(original);
  cloud::CkvFileRecord record;
  record.projectID = projectId.toStdString();
  record.type = fileType;
  record.subtype = subtype;
  record.userID = userId.toStdString();
  if (extra) record.extraAttributes = *extra;
  // Added after the caller's extra attributes, whose assignment replaces the whole map.
  AddAncestorAttribute(record);
  cloud::CkvStorageRefusal refusal;
  // Credentials the service has since replaced are asked for again by the
  // connection, and the photo goes up with them.
  const int result = m_storage->UploadFile(local, key.toUtf8().toStdString(), nullptr, &record, gzip, binary, true,
                                           retries, verify, true, &refusal);
  // limitRefusal was cleared on entry, so callers read any text in it as a reason to stop, while
  // an ordinary failure leaves it empty. Status 429 therefore gets a default text when the storage
  // gives no reason.
  if (result == cloud::kTransferFailed && refusal.status == 429 && limitRefusal)
    *limitRefusal =
        refusal.reason.empty() ? QStringLiteral("Too Many Requests") : QString::fromStdString(refusal.reason);
  // Credentials the storage still refuses once renewed refuse every photo
  // after this one too: said with the storage's reason, as a limit is.
  if (result == cloud::kTransferFailed && refusal.status == 403 && m_storage->CredentialsRefused() && limitRefusal &&
      !refusal.reason.empty())
    *limitRefusal = QString::fromStdString(refusal.reason);
  // Only a copy made for the upload is deleted. When the two paths are equal, local is the
  // caller's own file and has to stay.
  if (!(local == original)) QFile::remove(local.ToQString());
  return result;
}

bool CkvVexholmWebBlackBox::RenewStorageCredentials(std::string& keyId, std::string& secret) {
  jsinterop* bridge = GetProcessingBridge();
  if (!bridge) return false;
  bridge->Log(QStringLiteral("The storage refused the credentials: asking the service for new ones"));
  QString id, key, bucket;
  if (!bridge->GetStorageCredentials(id, key, bucket, 3)) {
    bridge->Log(QStringLiteral("Getting amazon credentials Failed"));
    return false;
  }
  bridge->Log(QStringLiteral("Getting amazon credentials Successful"));
  // The outputs are written only on success, so a false result leaves the caller's credentials as
  // they were. The bucket received with them is not passed on.
  keyId = id.toUtf8().toStdString();
  secret = key.toUtf8().toStdString();
  return true;
}

}  // namespace processing
}  // namespace zp
