// CfcKeyPointJob: the local key-point job of a new-mesh request. The
// outside batch program runs in a thread of its own (CkvThreadSystem) and
// writes a three-line progress file (total stages, current stage, status
// text); the job polls that file on a single-shot timer (5000 ms), shows it
// in its progress window and, at the last stage, hands over to the project
// opening. When the program has ended without reporting its last stage the
// job stops and reports the error. One run at a time: while a run lasts its
// progress window (owned by the editor window, window-modal) cannot be
// closed and another start is refused; nothing on the GUI thread waits for
// the program. GUI thread, but for the program's thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include "commands/CkvThreadSystem.h"

#include <array>
#include <functional>
#include <string>

class CdnQHeldProgressDialog;
class QProgressDialog;
class QTimer;
class QWidget;

namespace zp {
inline namespace commands {

// The region-of-interest text: minimum then maximum x, y, z of the box
// enlarged by 10 % ("%f" style, C locale); empty when every size is 0.
std::string MeshBoundingBoxText(const std::array<double, 3>& centre, const std::array<double, 3>& size);

// The quality level the batch program gets: choice + 6, or "5" with the
// very-high override.
QString KeyPointLevelText(int choice, bool overrideVeryHigh);

// "--runkp", path, "--kpquality", level, "--kpbbox", box, "--progress", file.
QStringList KeyPointArguments(const QString& projectPath, const QString& level, const QString& box,
                              const QString& progressFile);

struct CfcJobProgress {
  int total = 0;
  int current = 0;
  QString message;
  // The last stage is reached: a current stage of at least 1 that reaches
  // the total.
  bool IsFinished() const { return current >= 1 && current >= total; }
};

// Reads the three lines, each trimmed; a missing file or a line that is
// not a number reads as 0.
CfcJobProgress ReadJobProgress(const QString& path);

class CfcKeyPointJob : public QObject {
  Q_OBJECT

public:
  explicit CfcKeyPointJob(QWidget* window, QObject* parent = nullptr);
  ~CfcKeyPointJob() override;

  // Called at the last stage (the result opening).
  std::function<void()> onFinished;
  // Each poll that goes on (the wizard's progress panel).
  std::function<void(const CfcJobProgress&)> onProgress;
  // The program ended without its last stage; by default a message box.
  std::function<void(const QString& title, const QString& text)> onError;

  void SetPollInterval(int milliseconds) { m_interval = milliseconds; }
  // Shows the progress window, starts the program and arms the poll; false,
  // with nothing started, while a run lasts.
  bool Start(const QString& program, const QStringList& arguments, const QString& progressFile);
  // From Start until the poll has ended (last stage or error) and the
  // program has exited.
  bool IsRunning() const;
  QProgressDialog* GetProgressDialog() const;
  bool IsPolling() const;

public slots:
  // One poll of the progress file.
  void slotStartCallbackOnKPJob();

private:
  // The run has ended: the progress window may close again, and goes.
  void ReleaseDialog();

  QWidget* m_window;
  QPointer<CdnQHeldProgressDialog> m_dialog;
  // From the start of the program until its thread has ended (the thread
  // then deletes itself).
  bool m_programRunning = false;
  QTimer* m_timer;
  QString m_progressFile;
  int m_interval = 5000;
};

}  // namespace commands
}  // namespace zp
