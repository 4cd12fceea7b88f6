/*
 * Uploads a project file, its cross-referenced files and its photos to a storage behind a progress
 * dialog, and records the outcome. Run first collects what the storage lacks and asks the user,
 * then sends the project file, the cross-references and last the photos; a failure or a cancel
 * skips the stages that follow. UploadImages hands the photos to the client's threads and waits in
 * a local event loop, so the window stays responsive. Run returns false only on failure: a
 * cancelled run returns true with m_cancelled set.
 */
#include "commands/CfcProjectSync.h"

#include "processing/CkvUploadThreads.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "commands/CfcProjectFiles.h"
#include "commands/CfcSilenceableQuestion.h"
#include "commands/CfcXrefFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <algorithm>
#include <deque>
#include <memory>

namespace zp {
inline namespace commands {

bool CfcConnectionStorage::ReadProjectRecord(const std::string&, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  return m_connection != nullptr;
}

bool CfcConnectionStorage::WriteProjectAttribute(const std::string&, const std::string&, const std::string&) {
  return m_connection != nullptr;
}

bool CfcConnectionStorage::IsFileStored(const std::string& key) {
  return m_connection && m_connection->ObjectExists(key);
}

int CfcConnectionStorage::Upload(const QString& localPath, const std::string& key, const std::string&, int) {
  // Cleared on entry, so the reason read after a call belongs to that call.
  m_limitRefusal.clear();
  if (!m_connection) return -1;
  cloud::CkvStorageRefusal refusal;
  const int result = static_cast<int>(m_connection->UploadFile(CdnString(localPath), key, nullptr, nullptr, false, true,
                                                               false, 0, false, false, &refusal));
  // Only status 429, HTTP's "Too Many Requests", is kept as a refusal. Other failures leave the
  // text empty, and Run then shows its general connection message.
  if (result == cloud::kTransferFailed && refusal.status == 429)
    m_limitRefusal =
        refusal.reason.empty() ? QStringLiteral("Too Many Requests") : QString::fromStdString(refusal.reason);
  return result;
}

std::string CfcConnectionStorage::GetStorageHost() {
  return m_connection ? m_connection->GetStorageHost() : std::string();
}

QString XrefStorageKey(const QString& url) {
  // A url with a slash is taken as a complete key. "a" becomes "2.1.0/XREF/a", and a second pass
  // changes nothing, as the prefix brings a slash.
  return url.contains(QLatin1Char('/')) ? url : QStringLiteral("2.1.0/XREF/") + url;
}

QString BuildProjectStorageKey(IfcProjectStorage& storage, const std::string& item, const QString& documentName) {
  std::map<std::string, std::string> record;
  if (!storage.ReadProjectRecord(item, record)) return QString();
  const auto it = record.find("outFilename");
  if (it == record.end() || it->second.empty()) return QString();
  const QString stored = QString::fromStdString(it->second);
  // Either kind of slash ends the stored folder. A stored "p/q/old.3dp" and the document
  // "/home/new.3dp" give "p/q/new.3dp"; without a slash the key is the bare file name. An empty
  // key, returned above, means failure to Run.
  const qsizetype slash = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
  return (slash < 0 ? QString() : stored.left(slash + 1)) + QFileInfo(documentName).fileName();
}

bool CfcProjectSync::ForceUploadChosen() {
  return OpenClientSettings(QStringLiteral("ADT_UI"))
      ->value(QStringLiteral("KVWizard/forceCalculation"), false)
      .toBool();
}

CfcProjectSync::CfcProjectSync(IfcProjectStorage& storage, CdnDatabase& database, QWidget* window)
    : m_storage(storage), m_database(database), m_window(window) {}

bool CfcProjectSync::UploadImages(QProgressDialog& progress, int first) {
  // Without a client nothing can be sent, so the shots are all listed as failed.
  if (!client) {
    for (const CfcSyncImage& image : images)
      m_failedImages.push_back(image.shotNumber);
    return false;
  }
  std::deque<CkvUploadEntry> queue;
  for (const CfcSyncImage& image : images)
    queue.push_back({image.shotNumber, QString::fromStdString(image.key), image.shot});
  client->m_progressCurrent = 0;
  // Asked here, on the client's thread, credentials the service has since
  // replaced are renewed before the workers use them.
  if (cloud::CkvCloudConnection* connection = client->GetStorageConnection()) {
    std::string ignored;
    connection->TestAccess(ignored);
  }
  // Remembers the threads the client already had, so that the cleanup at the end leaves them
  // alone.
  const QList<QThread*> earlier = client->m_threads;
  auto* coordinator = new CkvVexholmBlackBoxProxyThread(client, std::move(queue), maxPixels, &client->m_threads,
                                                        threadCount, forceUpload, false);
  QObject::connect(coordinator, &CkvVexholmBlackBoxProxyThread::signalAddToProgressCurrent, client,
                   &CkvVexholmWebBlackBox::OnSignalAddToProgressCurrent);
  // Every photo gives two steps (prepared and sent, found stored, or given up).
  int steps = 0;
  // This object belongs to the current thread, so a signal emitted in another thread is queued and
  // the lambda touches the dialog here. It is declared after steps and so destroyed before it,
  // which ends the connection while the captured counter still exists.
  QObject receiver;
  QObject::connect(coordinator, &CkvVexholmBlackBoxProxyThread::signalAddToProgressCurrent, &receiver, [&] {
    // Moves the bar on the second step of a pair: with first at 3, the fourth step shows 3 + 4 / 2
    // = 5.
    if (++steps % 2 != 0) return;
    progress.setValue(first + steps / 2);
    m_trail.push_back(first + steps / 2);
  });
  QEventLoop loop;
  // Connected before the start, so an early finish is not missed. If the thread ends between the
  // isFinished() test and exec(), the queued quit is delivered inside the loop and ends it.
  QObject::connect(coordinator, &QThread::finished, &loop, &QEventLoop::quit);
  client->m_threads.append(coordinator);
  coordinator->start(QThread::InheritPriority);
  if (!coordinator->isFinished()) loop.exec();
  // finished is emitted while the thread is still winding down; wait() returns once it has really
  // ended.
  coordinator->wait();
  // The workers' last steps, queued for this thread.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  const CkvVexholmWebBlackBox::ImageStates states = coordinator->GetStates();
  m_limitRefusal = coordinator->GetLimitRefusal();
  for (const CfcSyncImage& image : images) {
    const auto state = states.find(image.shotNumber);
    // Only the state -1 counts as success; a shot with any other state, or with none, is listed as
    // failed.
    if (state == states.end() || state->second != -1) m_failedImages.push_back(image.shotNumber);
  }
  // The coordinator and the workers of its last pass are done.
  for (QThread* thread : QList<QThread*>(client->m_threads)) {
    if (earlier.contains(thread)) continue;
    thread->wait();
    client->m_threads.removeAll(thread);
    QObject::disconnect(thread, nullptr, client, nullptr);
    delete thread;
  }
  return m_failedImages.empty();
}

bool CfcProjectSync::Run() {
  m_cancelled = false;
  m_trail.clear();
  m_failedImages.clear();
  m_limitRefusal.clear();
  // Cross-referenced files not stored yet; plain urls get the key prefix.
  std::vector<CfcSyncItem> items;
  const QString dataFolder = ProjectDataFolder(documentName);
  for (auto it = m_database.GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    CdnXreference* xref = it.Current();
    // Only references of kind 3 and 4 are uploaded; they are sent with subtype 3 and 5
    // respectively.
    if (!xref || (xref->GetKind() != 3 && xref->GetKind() != 4)) continue;
    const QString url = xref->GetUrl().ToQString();
    const QString key = XrefStorageKey(url);
    // Written to the database even when the file is already stored, and before the user is asked,
    // so the new url stays after a refusal too.
    if (key != url) xref->SetUrl(CdnString(key));
    const QString name = xref->GetRefProject().ToQString();
    if (!IsPlainFileName(name) || m_storage.IsFileStored(key.toStdString())) continue;
    items.push_back({dataFolder + QLatin1Char('/') + name, key.toStdString(), xref->GetKind() == 4 ? 5 : 3});
  }
  std::vector<CfcSyncImage> pending;
  for (const CfcSyncImage& image : images)
    if (!m_storage.IsFileStored(image.key)) pending.push_back(image);
  // The list is narrowed in place because UploadImages reads the same member; afterwards it holds
  // only the photos that were not stored.
  images = pending;
  // One step for the project file and one for each upload after it: 2 files and 5 photos give 8
  // steps, with the photos counted on from 1 + 2 = 3.
  const int steps = 1 + static_cast<int>(items.size()) + static_cast<int>(images.size());

  const QString title = QCoreApplication::translate("FCUI", "Synchronizing Project Data");
  // The answer 0 ends the run as a success before anything is uploaded; neither the project
  // attribute nor the synchronised mark is touched.
  if (AskSilenceable(
          m_window,
          {title,
           QCoreApplication::translate("FCUI",
                                       "The application will now synchronize your project data with the server.\n\n"
                                       "This lets you access your tave lore from anywhere with your 3DP project "
                                       "file, making it easy to share data or work on multiple machines."),
           QCoreApplication::translate("FCUI", "OK"), QString(), QStringLiteral("synchronizedatawithserver")}) == 0)
    return true;

  auto progress = std::make_unique<QProgressDialog>(QCoreApplication::translate("FCUI", "Synchronizing Project..."),
                                                    QCoreApplication::translate("FCUI", "Cancel"), 0, steps, m_window,
                                                    Qt::Dialog | Qt::CustomizeWindowHint);
  progress->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  progress->setWindowModality(Qt::WindowModal);
  progress->setSizeGripEnabled(false);
  // Without auto close and auto reset, reaching the last step neither hides the dialog nor resets
  // it; Run hides it itself.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->show();
  // The order matters: for a modal dialog setValue() processes pending events, so a click on
  // Cancel is seen by the test that follows. cancelAt, when set, can stop the run at a given step
  // as well.
  const auto cancelled = [&](int step) {
    progress->setValue(step);
    return progress->wasCanceled() || (cancelAt && cancelAt(step));
  };

  bool failed = false;
  if (cancelled(0)) {
    m_cancelled = true;
  } else {
    const QString key = BuildProjectStorageKey(m_storage, projectItem, documentName);
    // An empty key fails without an upload and leaves the refusal text empty.
    failed = key.isEmpty() || m_storage.Upload(documentName, key.toStdString(), "project", 100) != 0;
    if (failed && !key.isEmpty()) m_limitRefusal = m_storage.GetLimitRefusal();
  }
  for (std::size_t i = 0; !failed && !m_cancelled && i < items.size(); ++i) {
    // Step 0 was the project file, so item i is announced as step i + 1.
    if (cancelled(static_cast<int>(i) + 1)) {
      m_cancelled = true;
      break;
    }
    failed = m_storage.Upload(items[i].localPath, items[i].key, "xref", items[i].subtype) != 0;
    if (failed) m_limitRefusal = m_storage.GetLimitRefusal();
  }
  if (!failed && !m_cancelled && !images.empty()) failed = !UploadImages(*progress, 1 + static_cast<int>(items.size()));
  progress->hide();
  progress.reset();
  if (failed) {
    // A limit of the member's is said with the storage's reason, as the
    // other refusals of the service are.
    QString reason = m_limitRefusal.trimmed();
    // The message ends with its own full stop, so one at the end of the reason is dropped.
    if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    QMessageBox::critical(
        m_window, title,
        reason.isEmpty()
            ? QCoreApplication::translate(
                  "FCUI", "The synchronization has failed.\nPlease check your connection and try again later.")
            : QCoreApplication::translate("FCUI", "The synchronization has failed.\nThe service refused it: %1.")
                  .arg(reason));
    if (markSynchronised) markSynchronised(false);
    return false;
  }
  // Reached after success and after a cancel. A cancel writes "synchro_aborted" and leaves the
  // synchronised mark as it was; success sets the mark, and the failure path above clears it.
  m_storage.WriteProjectAttribute(projectItem, "deleted", m_cancelled ? "synchro_aborted" : "synchronized");
  if (!m_cancelled && markSynchronised) markSynchronised(true);
  return true;
}

}  // namespace commands
}  // namespace zp
