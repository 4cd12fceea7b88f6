#include "commands/CkvThreadSystem.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace zp {
inline namespace commands {

namespace {

std::mutex& RunningMutex() {
  static std::mutex mutex;
  return mutex;
}

std::condition_variable& RunningChanged() {
  static std::condition_variable changed;
  return changed;
}

// The process ids (each its group's id) of the programs running now.
std::set<qint64>& RunningPrograms() {
  static std::set<qint64> running;
  return running;
}

// True when the process is a child of this process leading its own group:
// the one started here, not a process that took its number since.
bool IsOwnGroupLeader(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  // "pid (name) state ppid pgrp ...": the name may hold blanks and brackets.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return false;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  if (fields.size() < 3) return false;
  return fields[1].toLongLong() == ::getpid() && fields[2].toLongLong() == pid;
}

void SignalGroups(const std::set<qint64>& groups, int signal) {
  for (const qint64 pid : groups)
    if (IsOwnGroupLeader(pid)) ::kill(-static_cast<pid_t>(pid), signal);
}

}  // namespace

CkvThreadSystem::CkvThreadSystem(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

void CkvThreadSystem::run() {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  // A group of its own: the program and the helpers it starts can be
  // stopped together, and only they. It ends with the client too: a client
  // killed cannot stop it, so the system sends it SIGTERM (its cancel) once
  // this thread, which waits for it, is gone; a client gone before that was
  // asked for shows as another parent, and the program is not started.
  const pid_t client = ::getpid();
  process.setChildProcessModifier([client] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != client) ::_exit(127);
  });
  qint64 pid = 0;
  {
    // A stop asked while the program starts waits for it, then stops it
    // too: it has its group once it runs (the group is made before exec).
    std::lock_guard guard(RunningMutex());
    process.start(m_program, m_arguments);
    if (!process.waitForStarted(-1)) {
      m_exitCode = -2;
      return;
    }
    pid = process.processId();
    RunningPrograms().insert(pid);
    m_pid = pid;
  }
  process.waitForFinished(-1);
  {
    std::lock_guard guard(RunningMutex());
    RunningPrograms().erase(pid);
    m_pid = 0;
  }
  RunningChanged().notify_all();
  m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool CkvThreadSystem::Stop(int signal) {
  std::lock_guard guard(RunningMutex());
  if (m_pid == 0 || !IsOwnGroupLeader(m_pid)) return false;
  return ::kill(-static_cast<pid_t>(m_pid), signal) == 0;
}

int CkvThreadSystem::StopAll(int waitMs) {
  std::unique_lock lock(RunningMutex());
  const std::set<qint64> stopped = RunningPrograms();
  if (stopped.empty()) return 0;
  SignalGroups(stopped, SIGTERM);
  const auto ended = [] { return RunningPrograms().empty(); };
  if (!RunningChanged().wait_for(lock, std::chrono::milliseconds(waitMs), ended)) {
    SignalGroups(RunningPrograms(), SIGKILL);
    RunningChanged().wait_for(lock, std::chrono::milliseconds(waitMs), ended);
  }
  return static_cast<int>(stopped.size());
}

}  // namespace commands
}  // namespace zp
