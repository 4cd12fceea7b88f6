#include "commands/CfcKeyPointJob.h"

#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQHeldProgressDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <charconv>

namespace zp {
inline namespace commands {

namespace {
void AppendFixed6(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}
}  // namespace

std::string MeshBoundingBoxText(const std::array<double, 3>& centre, const std::array<double, 3>& size) {
  if (size[0] == 0.0 && size[1] == 0.0 && size[2] == 0.0) return std::string();
  std::string text;
  for (int bound = 0; bound < 2; ++bound)
    for (int axis = 0; axis < 3; ++axis) {
      if (!text.empty()) text += ',';
      const double half = 0.55 * size[axis];
      AppendFixed6(text, bound == 0 ? centre[axis] - half : centre[axis] + half);
    }
  return text;
}

QString KeyPointLevelText(int choice, bool overrideVeryHigh) {
  return overrideVeryHigh ? QStringLiteral("5") : QString::number(choice + 6);
}

QStringList KeyPointArguments(const QString& projectPath, const QString& level, const QString& box,
                              const QString& progressFile) {
  return {QStringLiteral("--runkp"),  projectPath, QStringLiteral("--kpquality"), level,
          QStringLiteral("--kpbbox"), box,         QStringLiteral("--progress"),  progressFile};
}

CfcJobProgress ReadJobProgress(const QString& path) {
  CfcJobProgress progress;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return progress;
  progress.total = QString::fromLatin1(file.readLine().trimmed()).toInt();
  progress.current = QString::fromLatin1(file.readLine().trimmed()).toInt();
  progress.message = QString::fromLatin1(file.readLine().trimmed());
  return progress;
}

CfcKeyPointJob::CfcKeyPointJob(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_timer(new QTimer(this)) {
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &CfcKeyPointJob::slotStartCallbackOnKPJob);
}

CfcKeyPointJob::~CfcKeyPointJob() {
  m_timer->stop();
  // A program still running keeps its thread, which goes when it exits. The
  // progress window of a window goes with that window.
  if (m_dialog && !m_dialog->parent()) delete m_dialog.data();
}

QProgressDialog* CfcKeyPointJob::GetProgressDialog() const { return m_dialog.data(); }

bool CfcKeyPointJob::IsPolling() const { return m_timer->isActive(); }

bool CfcKeyPointJob::IsRunning() const { return m_timer->isActive() || m_programRunning; }

bool CfcKeyPointJob::Start(const QString& program, const QStringList& arguments, const QString& progressFile) {
  if (IsRunning()) return false;
  delete m_dialog.data();
  m_dialog = new CdnQHeldProgressDialog(m_window);
  m_dialog->setLabelText(QCoreApplication::translate("FCUI", "Tavelore Computation ... Please wait ..."));
  m_dialog->setRange(0, 10);
  m_dialog->show();
  m_progressFile = progressFile;
  auto* thread = new CkvThreadSystem(program, arguments);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this] { m_programRunning = false; });
  m_programRunning = true;
  thread->start(QThread::InheritPriority);
  m_timer->start(m_interval);
  return true;
}

void CfcKeyPointJob::ReleaseDialog() {
  if (!m_dialog) return;
  m_dialog->Release();
  // reset() also stops the dialog's own show timer, which a later setValue
  // could re-arm: hidden alone, it could show itself again.
  m_dialog->reset();
  m_dialog->hide();
}

void CfcKeyPointJob::slotStartCallbackOnKPJob() {
  // Whether the program had ended before the file is read: its last write
  // is then in the file.
  const bool ended = !m_programRunning;
  const CfcJobProgress progress = ReadJobProgress(m_progressFile);
  if (m_dialog) {
    m_dialog->setMaximum(progress.total);
    m_dialog->setLabelText(progress.message);
  }
  if (progress.IsFinished()) {
    if (m_dialog) m_dialog->Release();
    if (onFinished) onFinished();
    ReleaseDialog();
    return;
  }
  if (ended) {
    ReleaseDialog();
    const QString title = QCoreApplication::translate("FCUI", "Tavelore Error");
    const QString text = QCoreApplication::translate("FCUI", "There was an error while computing Tavelore mesh");
    if (onError)
      onError(title, text);
    else
      CdnMessageBox::Critical(m_window, title, text);
    return;
  }
  if (onProgress) onProgress(progress);
  if (m_dialog) m_dialog->setValue(progress.current);
  m_timer->start(m_interval);
}

}  // namespace commands
}  // namespace zp
