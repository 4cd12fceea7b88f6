// The outside program of a thread (a local computation) stopped by the
// client: the program and the helper it started (its process group) end on
// SIGTERM, the program's own clean-up runs (its partial file goes), and a
// program that ignores SIGTERM is killed; nothing of another group is sent
// anything. The local batch program of a client that is killed ends by
// itself, leaving no output.
#include "commands/CkvThreadSystem.h"

#include "ComputedCaptureFixture.h"
#include "QtTestSupport.h"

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

// Polls until done(): the deadline only ends a hang, however loaded the machine.
bool Eventually(const std::function<bool()>& done, int timeoutMs = 120000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// The fields of /proc/<pid>/stat after the name: state, parent, ...; empty
// when the process is gone.
QList<QByteArray> StatFields(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 ? QList<QByteArray>() : text.mid(close + 2).split(' ');
}

// Running: there and not a zombie waiting for its new parent.
bool Running(qint64 pid) {
  const QList<QByteArray> fields = StatFields(pid);
  return !fields.isEmpty() && fields[0] != "Z" && fields[0] != "X";
}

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
    ASSERT_TRUE(other.waitForStarted(120000));
    auto* thread = new CkvThreadSystem(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    thread->start();
    ASSERT_TRUE(Eventually([&] { return ReadPid(dir + QStringLiteral("/helper.pid")) > 0; }));
    const qint64 program = ReadPid(dir + QStringLiteral("/program.pid"));
    const qint64 helper = ReadPid(dir + QStringLiteral("/helper.pid"));
    ASSERT_TRUE(Alive(program));
    ASSERT_TRUE(Alive(helper));

    EXPECT_EQ(CkvThreadSystem::StopAll(2000), 1);
    ASSERT_TRUE(thread->wait(120000)) << "the thread still waits for its program";
    EXPECT_TRUE(Eventually([&] { return !Alive(helper); })) << "the helper outlived the stop";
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

// Not a test of its own: the client's side of the next test, run in a
// process of its own (this program again, with the variable set), which
// starts the program of the variable's lines as the client does and waits.
TEST(CkvThreadSystemClient, RunsTheProgramItIsGiven) {
  const QByteArray lines = qgetenv("CKV_TEST_CLIENT_RUNS");
  if (lines.isEmpty()) GTEST_SKIP() << "the client of CkvThreadSystem.AKilledClientsBatchProgramEndsLeavingNoOutput";
  QStringList arguments = QString::fromLocal8Bit(lines).split(QLatin1Char('\n'));
  const QString program = arguments.takeFirst();
  CkvThreadSystem thread(program, arguments);
  thread.start();
  thread.wait();
}

// The client killed while the local batch program computes (its engine
// held in its first step): the program gets its cancel, stops the engine
// and ends, with no output at the result's place and no work folder left.
TEST(CkvThreadSystem, AKilledClientsBatchProgramEndsLeavingNoOutput) {
  if (const QString missing = computed_capture::MissingTools(); !missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
#ifdef DN_LOCAL_BATCH_PROGRAM
  // The capture is saved by an editor kernel, which wants the application.
  TestApp();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString why;
  const QString input =
      computed_capture::MakeComputedCapture(folder.filePath(QStringLiteral("in")), QStringLiteral("Orbit"), 3, &why);
  ASSERT_FALSE(input.isEmpty()) << why.toStdString();
  const QString out = folder.filePath(QStringLiteral("out"));
  const QString temp = folder.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkpath(out));
  ASSERT_TRUE(QDir().mkpath(temp));
  const QString enginePidFile = folder.filePath(QStringLiteral("engine.pid"));
  const QStringList command{QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
                            QStringLiteral("--proxy"),
                            QStringLiteral("6000000"),
                            QStringLiteral("--output"),
                            out + QStringLiteral("/Result.3dp"),
                            QStringLiteral("--infile"),
                            input,
                            QStringLiteral("--progress"),
                            folder.filePath(QStringLiteral("status.txt")),
                            QStringLiteral("--fkp")};
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VEXHOLM_COLMAP"), QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"));
  environment.insert(QStringLiteral("VEXHOLM_BATCH_MODE"), QStringLiteral("hang"));
  environment.insert(QStringLiteral("VEXHOLM_FAKE_PIDFILE"), enginePidFile);
  environment.insert(QStringLiteral("TMPDIR"), temp);
  environment.insert(QStringLiteral("CKV_TEST_CLIENT_RUNS"), command.join(QLatin1Char('\n')));
  QProcess client;
  client.setProcessEnvironment(environment);
  client.setProcessChannelMode(QProcess::ForwardedChannels);
  client.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
               {QStringLiteral("--gtest_filter=CkvThreadSystemClient.RunsTheProgramItIsGiven")});
  ASSERT_TRUE(client.waitForStarted(120000));
  ASSERT_TRUE(Eventually([&] { return ReadPid(enginePidFile) > 0; })) << "the engine never started";
  const qint64 engine = ReadPid(enginePidFile);
  const QList<QByteArray> engineStat = StatFields(engine);
  ASSERT_GE(engineStat.size(), 2);
  const qint64 program = engineStat[1].toLongLong();
  const QList<QByteArray> programStat = StatFields(program);
  ASSERT_GE(programStat.size(), 2);
  ASSERT_EQ(programStat[1].toLongLong(), client.processId()) << "the batch program is the client's child";

  client.kill();
  ASSERT_TRUE(client.waitForFinished(120000));
  EXPECT_TRUE(Eventually([&] { return !Running(program); })) << "the batch program outlived its client";
  EXPECT_TRUE(Eventually([&] { return !Running(engine); })) << "the engine's step outlived the program";
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_EQ(QDir(temp).entryList({QStringLiteral("vexholmbatch-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
#endif
}

}  // namespace
