// Job-queue messages of the database-driven pipeline, the identity of this
// machine and of this run, photo keys of shots and object downloads.
#include "processing/CkvPhotoPreparation.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkInterface>

#include <cstdio>
#include <ctime>
#include <random>

namespace zp {
inline namespace processing {

namespace {
constexpr int kQueueRetryPauseMs = 5000;
constexpr int kDownloadRetryPauseMs = 5000;
constexpr std::int32_t kGivenUpState = 3;

// Process-wide identity texts, made on first use.
std::mutex& IdentityLock() {
  static std::mutex lock;
  return lock;
}
QString& StoredMachineKey() {
  static QString key;
  return key;
}
QString& StoredInstanceKey() {
  static QString key;
  return key;
}

// Puts the ids whose state the test accepts in front of list, walking in
// ascending id order: the list reads in descending order.
void PrependIds(const CkvVexholmWebBlackBox::ImageStates& states, QString& list, bool (*accept)(std::int32_t)) {
  for (const auto& [id, state] : states) {
    if (!accept(state)) continue;
    list = list.isEmpty() ? QString::number(id) : QString::number(id) + QLatin1Char(',') + list;
  }
}
bool IsUploadedState(std::int32_t state) { return state == -1; }
bool IsGivenUpState(std::int32_t state) { return state >= kGivenUpState; }
}  // namespace

void CkvVexholmWebBlackBox::PauseFor(int milliseconds) {
  if (m_pause)
    m_pause(milliseconds);
  else
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

QString CkvVexholmWebBlackBox::MakeQueueMessage(const QString& ids) const {
  return QStringLiteral("STITCH ") + m_firstMessageField + QLatin1Char(' ') + m_projectId + QLatin1Char(' ') +
         m_messageField4 + QLatin1Char(' ') + m_messageField5 + QLatin1Char(' ') + ids;
}

void CkvVexholmWebBlackBox::SendQueueMessage(ImageStates states, bool final) {
  const std::lock_guard<std::mutex> hold(m_messageLock);
  std::int32_t finished = 0;
  for (const auto& [id, state] : states)
    if (IsUploadedState(state) || (final && IsGivenUpState(state))) ++finished;
  const bool allFinished = finished == m_expectedImages;

  QString ids;
  PrependIds(states, ids, IsUploadedState);
  std::string queue;
  if (m_messagePeriod > 0 && m_messagesSent % m_messagePeriod == m_messagePeriod - 1 && !m_allMessagesSent)
    queue = cloud::GetExtractQueueName(true);
  if (allFinished && !m_allMessagesSent) {
    PrependIds(states, ids, IsGivenUpState);
    queue = cloud::GetCalibQueueName(true);
  }
  const QString message = MakeQueueMessage(ids);

  if (!queue.empty() && !m_allMessagesSent && m_storage) {
    const std::string text = ToStdString(message);
    const CdnString queueName(QString::fromStdString(queue));
    bool sent = m_storage->SendMessage(text, queueName);
    if (!sent) {
      PauseFor(kQueueRetryPauseMs);
      sent = m_storage->SendMessage(text, queueName);
    }
    if (sent && allFinished) m_allMessagesSent = true;
    std::printf("Sending Message : '%s'\n", text.c_str());
    std::fflush(stdout);
  }
  ++m_messagesSent;
  if (allFinished && !m_allMessagesSent) {
    emit signalAllMessagesSent();
    emit signalProblem(11);
  }
}

QString CkvVexholmWebBlackBox::GetMachineAddress() {
  QStringList hostAddresses;
  const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
  for (const QHostAddress& address : host.addresses())
    if (address.protocol() == QAbstractSocket::IPv4Protocol) hostAddresses << address.toString();

  QString result;
  const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& adapter : interfaces) {
    // The adapter's first IPv4 address stands for it, as the adapter list gives it.
    QString first;
    for (const QNetworkAddressEntry& entry : adapter.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
        first = entry.ip().toString();
        break;
      }
    if (first.isEmpty() || !hostAddresses.contains(first)) continue;
    const QStringList bytes = adapter.hardwareAddress().split(QLatin1Char(':'));
    if (bytes.size() < 6) continue;
    QStringList six;
    for (int i = 0; i < 6; ++i)
      six << bytes[i].toUpper().rightJustified(2, QLatin1Char('0'));
    result = six.join(QLatin1Char(':'));
  }
  return result;
}

QString CkvVexholmWebBlackBox::GetMachineKey(bool renew) {
  const QString address = GetMachineAddress();
  const std::lock_guard<std::mutex> hold(IdentityLock());
  QString& key = StoredMachineKey();
  if (key.isEmpty() || renew) key = MakeContentId(address.toLocal8Bit());
  return key;
}

QString CkvVexholmWebBlackBox::GetInstanceKey(bool renew) {
  // A generator of its own, seeded with the time in seconds: the process-wide
  // one is left alone.
  std::minstd_rand draw(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  const unsigned long number = draw() % 32768;
  bool make = renew;
  {
    const std::lock_guard<std::mutex> hold(IdentityLock());
    make = make || StoredInstanceKey().isEmpty();
  }
  if (!make) {
    const std::lock_guard<std::mutex> hold(IdentityLock());
    return StoredInstanceKey();
  }
  const QString seed =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QString::number(number) + GetMachineKey(renew);
  const std::lock_guard<std::mutex> hold(IdentityLock());
  StoredInstanceKey() = MakeContentId(seed.toLocal8Bit());
  return StoredInstanceKey();
}

int CkvVexholmWebBlackBox::DownloadObject(const QString& key, const QString& localPath, bool gzip) {
  if (!m_storage) return cloud::kTransferFailed;
  const CdnString path(localPath);
  // A path outside ASCII is fetched under a temporary ASCII name first.
  const bool viaTemporary = localPath.toUtf8() != localPath.toLatin1();
  const CdnString target = viaTemporary ? MakeNarrowSafeTempFileName(true) : path;
  const std::string objectKey = key.toUtf8().toStdString();
  int result = m_storage->DownloadFile(objectKey, target, nullptr, gzip);
  if (result != cloud::kTransferDone) {
    PauseFor(kDownloadRetryPauseMs);
    result = m_storage->DownloadFile(objectKey, target, nullptr, gzip);
  }
  if (viaTemporary) {
    // Copied beside the file and renamed over it once whole: a failed copy
    // keeps the file that was at the name.
    if (result == cloud::kTransferDone && !CopyFileContents(target, path)) result = cloud::kTransferLocalFileError;
    QFile::remove(target.ToQString());
  }
  return result;
}

QString CkvVexholmWebBlackBox::MakeShotImageKey(CdnShot* shot, int maxPixels) {
  static const QString prefix = QStringLiteral("IMAGES/");
  const QString key = MakeImageKey(ShotPhotoFile(shot), maxPixels).mid(prefix.size());
  shot->SetRemoteKey(CdnString(key));
  return prefix + key;
}

}  // namespace processing
}  // namespace zp
