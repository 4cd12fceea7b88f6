// The user and project records of the key-value database, and the end of an
// upload: its bookkeeping, its threads and its temporary files.
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/CdnUsageTracking.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QThread>

namespace zp {
inline namespace processing {

namespace {
QString UtcNowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// The registration's settings: the address and name of the registration form,
// and the address whose user record the service has.
const QString kAgreementFile = QStringLiteral("ADT_AGR");
const QString kUserSettings = QStringLiteral("UserSettings");
const QString kRegisteredEmail = QStringLiteral("RegisteredEMail");

// True when the database holds a locator node placed by hand.
bool HasManualLocator(CdnDatabase* database) {
  // With no database the answer is false, and FinishUpload then counts the project as a returning
  // one.
  if (!database) return false;
  const auto& isManual = GetProcessingPorts().isManualLocator;
  // A missing hook is reported and answered like a database without manual locators, so an upload
  // still finishes.
  if (!isManual) {
    CdnReportMissingHook(kProcessingLocatorHook, "installed by the program's main through InstallProcessingPorts");
    return false;
  }
  for (auto entities = database->GetEntityIterator(); !entities.IsDone(); entities.Next())
    if (isManual(entities.Current())) return true;
  return false;
}
}  // namespace

// For example, "out/old.zip" with the name "Castle" gives "out/Castle.zip". Without a slash the
// folder is empty, and an empty previous gives the bare name with no extension.
QString CkvVexholmWebBlackBox::MakeOutFilename(const QString& previous, const QString& name) {
  const qsizetype slash = previous.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : previous.left(slash + 1);
  return folder + name + previous.right(4);
}

// Reads digits from the left and stops at the first other character: "12abc" gives 13, "007" gives
// 8.
std::int64_t CkvVexholmWebBlackBox::NextReturningCount(const QString& previous) {
  std::int64_t count = 0;
  for (const QChar c : previous) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    // A count this large is no count: start again rather than overflow.
    if (count > (INT64_MAX - 9) / 10) return 1;
    // The check above keeps count * 10 + 9 within 64 bits, whatever the next digit is.
    count = count * 10 + (c.unicode() - '0');
  }
  // The largest count that leaves the loop is 9223372036854775799, so adding one cannot overflow.
  return count + 1;
}

bool CkvVexholmWebBlackBox::RegisterUserProject(const QString& email, const QString& projectId, const QString& name,
                                                bool sendEmail) {
  const QString now = UtcNowText();
  const QString address = email.toLower();
  // True on entry allows ResolveUserId to make an id; it comes back false when the address already
  // has a record, and the user record is then not written again.
  bool isNew = true;
  ResolveUserId(address, now, m_userId, isNew);
  SetUsageTrackingValue("projectID", projectId);
  // The id is resolved before this test, so m_userId is set even when the call fails here for want
  // of a connection.
  if (!m_storage) return false;

  if (isNew) {
    // Every address given here passed the registration form, whose OK needs
    // the agreement to the terms of service.
    aws::sdb::AttributeList user{{"email", address.toUtf8().toStdString(), true},
                                 {"userID", m_userId.toStdString(), true},
                                 {"userCreationDate", now.toStdString(), true}};
    const QString userName = ReadSetting(kAgreementFile, kUserSettings, QStringLiteral("UserName"));
    if (!userName.isEmpty()) user.push_back({"userName", userName.toUtf8().toStdString(), true});
    user.push_back({"termsAccepted", "true", true});
    // Returning before the address is noted as registered is what makes SendPendingRegistration
    // try again later.
    if (!m_storage->PutItem(m_userId.toStdString(), user, cloud::GetUsersDomainName(), true)) return false;
    SetUsageTrackingValue("userID", m_userId);
  }
  // Reached for a known user as well as a new one. The lower-case form is stored because
  // SendPendingRegistration compares against it.
  WriteSetting(kAgreementFile, kUserSettings, kRegisteredEmail, address);
  // SendPendingRegistration passes no project and ends here, with only the user's part done.
  if (projectId.isEmpty()) return true;

  aws::sdb::AttributeList project;
  if (!name.isEmpty()) {
    project.push_back({"name", name.toUtf8().toStdString(), true});
    std::string previous;
    m_storage->GetItemAttribute(projectId.toStdString(), "outFilename", previous, cloud::GetProjectsDomainName());
    project.push_back({"outFilename", MakeOutFilename(QString::fromUtf8(previous), name).toUtf8().toStdString(), true});
  }
  // The attribute is written only when an e-mail is wanted; without it the project record's
  // existing value, if any, is not touched here. The usage value below records both cases.
  if (sendEmail) project.push_back({"sendEmail", "true", true});
  project.push_back({"userID", m_userId.toStdString(), true});
  SetUsageTrackingValue("sendEmail", sendEmail ? "true" : "false");
  SetUsageTrackingValue("userID", m_userId);
  // Sent before the project record is written, so the event does not tell whether that write
  // succeeded.
  SendUsageTracking(cloud::GetTrackingUrl());
  return m_storage->PutItem(projectId.toLatin1().toStdString(), project, cloud::GetProjectsDomainName(), true);
}

void CkvVexholmWebBlackBox::SendPendingRegistration() {
  const QString address = ReadSetting(kAgreementFile, kUserSettings, QStringLiteral("EMail"));
  // Only the stored address is lowered, as the registered one was saved in lower case. A user who
  // changes the address is therefore registered again, while a mere change of letter case sends
  // nothing.
  if (address.isEmpty() || address.toLower() == ReadSetting(kAgreementFile, kUserSettings, kRegisteredEmail)) return;
  // The result can be dropped: after a failure the registered address stays as it was, so the next
  // call repeats the attempt.
  RegisterUserProject(address, QString(), QString(), false);
}

// Writes the records first, then ends the threads, and removes the temporary files last. With
// stopThreads it blocks until each listed thread has ended, except the calling one.
void CkvVexholmWebBlackBox::FinishUpload(bool stopThreads) {
  const std::string project = m_projectId.toStdString();
  if (m_storage) {
    m_storage->PutItemAttributes(project, "uploadDate", UtcNowText().toStdString(), true,
                                 cloud::GetProjectsDomainName());
    // RecordClientStatus keeps a status that is already there, so "SENT" never replaces a recorded
    // one.
    RecordClientStatus(m_projectId, QStringLiteral("SENT"));
  }

  if (!HasManualLocator(GetProcessingDatabase())) {
    if (m_userId.isEmpty()) {
      const QString address =
          ReadSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings"), QStringLiteral("EMail"));
      if (!address.isEmpty()) {
        bool isNew = true;
        ResolveUserId(address, UtcNowText(), m_userId, isNew);
      }
    }
    if (m_storage) {
      std::string previous;
      m_storage->GetItemAttribute(m_userId.toStdString(), "nbReturningProject", previous, cloud::GetUsersDomainName());
      // The count is stored as text; an empty one makes this the first and gives 1.
      const std::int64_t count = NextReturningCount(QString::fromStdString(previous));
      m_storage->PutItemAttributes(m_userId.toStdString(), "nbReturningProject", std::to_string(count), true,
                                   cloud::GetUsersDomainName());
      SetUsageTrackingValue("nbReturningProject", std::to_string(count));
    }
  }

  // Threads are asked to stop and waited for, never terminated: a terminated
  // thread may hold the cache's or a pool's lock forever.
  for (QThread* thread : m_threads) {
    if (!thread) continue;
    // A thread cannot wait for its own end, so the calling thread is passed over.
    if (stopThreads && thread != QThread::currentThread()) {
      // The interruption request reaches a run() that checks for it, quit() ends an event loop;
      // wait() has no time limit.
      thread->requestInterruption();
      thread->quit();
      thread->wait();
    }
    // Destroying a QThread that still runs aborts the program, so only finished ones are deleted.
    // Without stopThreads a running thread is just dropped from the list below.
    if (thread->isFinished()) {
      QObject::disconnect(thread, nullptr, this, nullptr);
      delete thread;
    }
  }
  // A later signalUploadFinished from the owner then no longer starts this method again. The
  // string form is needed because m_owner is known here only as a QObject.
  if (m_owner) QObject::disconnect(m_owner, SIGNAL(signalUploadFinished(bool)), this, SLOT(OnUploadFinished(bool)));
  m_threads.clear();

  emit signalFileToUpload(3, 0);
  emit signalFileUploaded(3, 0);

  // The files go after the threads, since an upload worker may still be reading its prepared copy.
  const CdnString folder = GetTempDirectory(true);
  for (const CkvTemporaryFile& entry : m_temporaryFiles)
    QFile::remove(JoinPath(folder, entry.fileName).ToQString());
  m_temporaryFiles.clear();
  SendUsageTracking(cloud::GetTrackingUrl());
}

}  // namespace processing
}  // namespace zp
