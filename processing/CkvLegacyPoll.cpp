// The status poll of the database-driven pipeline: the progress record and
// the status attributes of every tracked project, handed to the wizard.
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"

#include <QtCore/QTimer>

namespace zp {
inline namespace processing {

namespace {
constexpr std::int32_t kLegacyPollFailureLimit = 10;

bool SameStatusText(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
}  // namespace

CkvVexholmWebBlackBox::LegacyStatus CkvVexholmWebBlackBox::ClassifyLegacyStatus(const QString& workerStatus,
                                                                                const QString& newMessage) {
  if (SameStatusText(workerStatus, "DONE")) return LegacyStatus::finished;
  if ((SameStatusText(workerStatus, "ERROR") || SameStatusText(workerStatus, "ISSUE")) &&
      SameStatusText(newMessage, "true"))
    return LegacyStatus::failed;
  return LegacyStatus::running;
}

void CkvVexholmWebBlackBox::slotTimerUpdateOnAmazon() {
  m_legacyPollPending = false;
  if (m_trackedProjects.empty()) {
    emit signalProblem(1);
    return;
  }
  bool running = false;
  for (const auto& entry : m_trackedProjects) {
    const QString& project = entry.first;
    const std::string item = project.toStdString();
    std::map<std::string, std::string> progress;
    const bool read =
        m_storage && m_storage->GetItemAttributes(item, std::string(), progress, cloud::GetProgressDomainName());
    if (read) {
      m_legacyPollFailures = 0;
    } else if (++m_legacyPollFailures == kLegacyPollFailureLimit) {
      emit signalProblem(2);
    }

    RequestReturnedMap reply;
    reply.insert(QStringLiteral("projectID"), project);
    for (const auto& [name, value] : progress)
      reply.insert(QString::fromStdString(name), QString::fromStdString(value));
    std::string status, newMessage;
    if (m_storage) {
      m_storage->GetItemAttribute(item, "workerStatus", status, cloud::GetProjectsDomainName());
      m_storage->GetItemAttribute(item, "new_msg", newMessage, cloud::GetProjectsDomainName());
    }
    const QString statusText = QString::fromStdString(status);
    reply.insert(QStringLiteral("workerStatus"), statusText);
    emit signalJobState(reply);

    switch (ClassifyLegacyStatus(statusText, QString::fromStdString(newMessage))) {
      case LegacyStatus::finished: emit signalJobFinished(reply); break;
      case LegacyStatus::failed: emit signalJobError(reply); break;
      case LegacyStatus::running: running = running || m_pollingActive; break;
    }
  }
  // One pending poll for all running projects, not one per project.
  if (running && !m_legacyPollPending) {
    m_legacyPollPending = true;
    QTimer::singleShot(m_pollIntervalMs, this, SLOT(slotTimerUpdateOnAmazon()));
  }
}

}  // namespace processing
}  // namespace zp
