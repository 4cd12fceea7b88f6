// CkvThreadSystem: a thread that runs one outside program with its arguments
// and waits for it to exit. The owner deletes it (or connects its finished
// signal to deleteLater).
#pragma once

#include <QtCore/QStringList>
#include <QtCore/QThread>

namespace zp {
inline namespace commands {

class CkvThreadSystem : public QThread {
  Q_OBJECT

public:
  CkvThreadSystem(QString program, QStringList arguments);
  // QProcess::execute's answer: the exit code, -2 when the program could not
  // be started, -1 when it crashed (-1 before it ends).
  int GetExitCode() const { return m_exitCode; }

protected:
  void run() override;

private:
  QString m_program;
  QStringList m_arguments;
  int m_exitCode = -1;
};

}  // namespace commands
}  // namespace zp
