// The outside program of a thread (a local computation) stopped by the
// client: the program and the helper it started (its process group) end on
// SIGTERM, the program's own clean-up runs (its partial file goes), and a
// program that ignores SIGTERM is killed; nothing of another group is sent
// anything.
#include "commands/CkvThreadSystem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace zp;

namespace {

bool Eventually(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

qint64 ReadPid(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

TEST(CkvThreadSystem, StopAllEndsTheProgramAndItsHelpers) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString dir = folder.path();
  const struct {
    const char* name;
    const char* trap;  // what the program does on SIGTERM
    bool cleansUp;
  } cases[] = {
      {"ends on SIGTERM, removing its partial output", "trap 'rm -f \"$D/partial\"; exit 3' TERM", true},
      {"ignores SIGTERM: killed", "trap '' TERM", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"partial", "program.pid", "helper.pid"})
      QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
    // The program writes its partial output, starts a helper (in its group)
    // and waits; the test's own sleeper, in another group, must stay.
    const QString script = QStringLiteral(
                               "D='%1'; %2; echo partial > \"$D/partial\"; echo $$ > \"$D/program.pid\"; "
                               "sleep 300 & echo $! > \"$D/helper.pid\"; while :; do sleep 0.05; done")
                               .arg(dir, QLatin1String(c.trap));
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(other.waitForStarted());
    auto* thread = new CkvThreadSystem(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    thread->start();
    ASSERT_TRUE(Eventually([&] { return ReadPid(dir + QStringLiteral("/helper.pid")) > 0; }));
    const qint64 program = ReadPid(dir + QStringLiteral("/program.pid"));
    const qint64 helper = ReadPid(dir + QStringLiteral("/helper.pid"));
    ASSERT_TRUE(Alive(program));
    ASSERT_TRUE(Alive(helper));

    EXPECT_EQ(CkvThreadSystem::StopAll(2000), 1);
    ASSERT_TRUE(thread->wait(10000)) << "the thread still waits for its program";
    EXPECT_TRUE(Eventually([&] { return !Alive(helper); }, 10000)) << "the helper outlived the stop";
    EXPECT_FALSE(Alive(program));
    EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/partial")), !c.cleansUp);
    EXPECT_EQ(thread->GetExitCode(), c.cleansUp ? 3 : -1);
    EXPECT_EQ(other.state(), QProcess::Running) << "a process of another group was stopped";
    other.kill();
    other.waitForFinished();
    delete thread;
  }
  EXPECT_EQ(CkvThreadSystem::StopAll(100), 0) << "nothing runs any more";
}

}  // namespace
