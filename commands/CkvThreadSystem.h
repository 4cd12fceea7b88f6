// CkvThreadSystem: a thread that runs one outside program with its arguments
// and waits for it to exit. The program runs in a process group of its own
// (its own helpers with it), so that the client can stop the whole run when
// it is itself stopped (StopAll), and it gets SIGTERM from the system when
// the client is gone without stopping it (killed). The owner deletes it (or
// connects its finished signal to deleteLater).
#pragma once

#include <QtCore/QStringList>
#include <QtCore/QThread>

namespace zp {
inline namespace commands {

class CkvThreadSystem : public QThread {
  Q_OBJECT

public:
  CkvThreadSystem(QString program, QStringList arguments);
  // The exit code, -2 when the program could not be started, -1 when it
  // crashed or was stopped by a signal (-1 before it ends).
  int GetExitCode() const { return m_exitCode; }

  // Stops every program these threads still run: SIGTERM to its process
  // group (checked to be the group of a child of this process that leads
  // it), then SIGKILL to those still there after waitMs; returns once they
  // have ended (at most twice waitMs). The number of programs stopped. A
  // program stopped so removes its unfinished output itself (the batch
  // program's cancel); the files named after the client's temporary names
  // go with them at the client's end.
  static int StopAll(int waitMs);
  // Sends signal to the process group of the program this thread runs
  // (checked as StopAll checks it) and returns at once; false when the
  // program does not run (not yet started, or ended).
  bool Stop(int signal);

protected:
  void run() override;

private:
  QString m_program;
  QStringList m_arguments;
  int m_exitCode = -1;
  // The running program's process id, under the running programs' lock; 0
  // when none runs.
  qint64 m_pid = 0;
};

}  // namespace commands
}  // namespace zp
