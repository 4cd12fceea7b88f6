// The progress files the local batch program writes for the client, each
// rewritten whole (a temporary file renamed over it) so that a reader never
// sees half a report.
//
// Status file of a capture run (--progress of the capture command line):
//   line 1  0 while running and after success; the program's exit status
//           after a failure
//   line 2  fraction of the current step done, 0 to 1
//   line 3  the step, 1 to 5 (features, matching, mapping, mesh, project);
//           99 when the run has ended, successfully or not
//   line 4  what is being done, or after a failure the reason
// The run ends with step 99 and fraction 1 in every case.
//
// Progress file of a key-point run (--runkp): the stage count, the current
// stage and a message. Each of the run's kKeyPointStages steps counts
// kKeyPointStageSteps stages, so that the client's window moves within a
// long step (matching) too. The last stage (current = count) is written
// only after the project was saved; a failure leaves the current stage below
// it and puts the reason in the message.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace localbatch {

class CvbProgressFile {
public:
  enum Format { CaptureStatus, KeyPoint };
  static constexpr int kCaptureEndStep = 99;
  static constexpr int kKeyPointStages = 6;
  static constexpr int kKeyPointStageSteps = 10;
  static constexpr int kKeyPointCount = kKeyPointStages * kKeyPointStageSteps;

  CvbProgressFile(Format format, QString path) : m_format(format), m_path(std::move(path)) {}

  // Capture status: step 1 to 5 and fraction; key-point progress: the step
  // (0 to kKeyPointStages - 1) and the fraction of it done, as a stage.
  // False when the file cannot be written (Failure() says why); true
  // without a path.
  bool Write(int step, double fraction, const QString& message);
  // The run's end: success, or the exit status and reason of a failure.
  bool Finish(int status, const QString& message);
  // "<path>: <reason>" of the last write that failed; empty while none did.
  const QString& Failure() const { return m_failure; }

private:
  bool Store(const QByteArray& text);

  Format m_format;
  QString m_path;
  QString m_failure;
  int m_lastStage = 0;
};

}  // namespace localbatch
}  // namespace zp
