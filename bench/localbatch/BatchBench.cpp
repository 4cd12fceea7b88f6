// The local batch program on 24 photos of 1600 x 1200 (the orbit scene of the
// tests, rendered once into $DN_BENCH_CACHE or the temporary folder) beside
// colmap's own automatic pipeline on the same photos (CPU, sparse only, no
// dense step), one run each in turn: wall time and peak memory (the largest
// process of each command's tree) as ratios, and the program's own share of
// its run (project reading, conversions, meshing input and output, project
// writing: its wall time less the engine's child processes) against the
// engine's time, and the wall time of each of the program's steps (its
// extraction processes, matching, verification processes and joins, the
// mapper...; counters s_<step>). Run by hand; takes minutes; `taskset -c 0,1`
// for 2 processors (both commands then have them). DN_BENCH_PHOTOS names another
// photo folder (the tests' 16 photos of 640 x 480, say); DN_BENCH_BATCH
// another build of the batch program (an earlier one, for before and after).
#include "localbatch/tests/LocalBatchTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPhotos = 24;

struct Measure {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
  std::string output;
};

// Runs a command to its end; the peak is the largest resident set among it
// and the children it waited for.
Measure RunMeasured(const std::vector<std::string>& command, const std::string& log) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (FILE* out = std::freopen(log.c_str(), "w", stdout)) dup2(fileno(out), 2);
    std::vector<char*> argv;
    for (const std::string& a : command)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakMiB = usage.ru_maxrss / 1024.0;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.output = localbatch_test::FileBytes(QString::fromStdString(log)).toStdString();
  return m;
}

QString PhotoFolder() {
  if (const QString folder = qEnvironmentVariable("DN_BENCH_PHOTOS"); !folder.isEmpty()) return folder;
  QString base = qEnvironmentVariable("DN_BENCH_CACHE");
  if (base.isEmpty()) base = QDir::tempPath();
  return base + QStringLiteral("/zp-localbatch-orbit-1600");
}

bool EnsurePhotos(const QString& folder) {
  if (!QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty() &&
      !qEnvironmentVariable("DN_BENCH_PHOTOS").isEmpty())
    return true;
  if (QFileInfo::exists(folder + QStringLiteral("/orbit_%1.jpg").arg(kPhotos - 1, 2, 10, QLatin1Char('0'))))
    return true;
  QProcess blender;
  blender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  blender.start(QStringLiteral("blender"), {"-b", "--factory-startup", "--python",
                                            QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/render_orbit.py"),
                                            "--", folder, QString::number(kPhotos), "1600", "1200"});
  return blender.waitForFinished(-1) && blender.exitCode() == 0;
}

void BM_BatchProgramBesideAutomaticReconstructor(benchmark::State& state) {
  const QString photos = PhotoFolder();
  if (!EnsurePhotos(photos)) {
    state.SkipWithError("cannot render the photos with blender");
    return;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty()) {
    state.SkipWithError("colmap is not installed");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir folder;
    QStringList list;
    for (const QString& name : QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
      list << photos + QLatin1Char('/') + name;
    const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
    if (!localbatch_test::MakeProject(list, project)) {
      state.SkipWithError("cannot make the project");
      return;
    }
    QString program = qEnvironmentVariable("DN_BENCH_BATCH");
    if (program.isEmpty()) program = QStringLiteral(DN_LOCAL_BATCH_PROGRAM);
    std::vector<std::string> batch = {program.toStdString()};
    for (const QString& a : localbatch_test::CaptureArguments(project, folder.filePath(QStringLiteral("s.txt"))))
      batch.push_back(a.toStdString());
    const Measure ours = RunMeasured(batch, folder.filePath(QStringLiteral("batch.log")).toStdString());
    const QString workspace = folder.filePath(QStringLiteral("auto"));
    QDir().mkpath(workspace);
    const Measure theirs =
        RunMeasured({"env", "QT_QPA_PLATFORM=offscreen", "colmap", "automatic_reconstructor", "--workspace_path",
                     workspace.toStdString(), "--image_path", photos.toStdString(), "--dense", "0", "--use_gpu", "0"},
                    folder.filePath(QStringLiteral("auto.log")).toStdString());
    if (!ours.ok || !theirs.ok) {
      state.SkipWithError(!ours.ok ? ours.output.c_str() : "automatic_reconstructor failed");
      return;
    }
    // "engine E s of T s": the program's own report of its children's time.
    static const QRegularExpression report(QStringLiteral("engine ([0-9.]+) s of ([0-9.]+) s"));
    const QRegularExpressionMatch match = report.match(QString::fromStdString(ours.output));
    const double engine = match.hasMatch() ? match.captured(1).toDouble() : 0;
    state.counters["batch_s"] = ours.seconds;
    state.counters["automatic_s"] = theirs.seconds;
    state.counters["wall_ratio"] = ours.seconds / theirs.seconds;
    state.counters["batch_peak_MiB"] = ours.peakMiB;
    state.counters["automatic_peak_MiB"] = theirs.peakMiB;
    state.counters["peak_ratio"] = ours.peakMiB / theirs.peakMiB;
    state.counters["engine_s"] = engine;
    state.counters["own_share"] = engine > 0 ? (ours.seconds - engine) / engine : -1;
    // "steps: name 1.2 s, other name 3.4 s": the program's step times.
    static const QRegularExpression steps(QStringLiteral("steps: (.*)"));
    static const QRegularExpression step(QStringLiteral("([^,]+) ([0-9.]+) s"));
    const QRegularExpressionMatch stepLine = steps.match(QString::fromStdString(ours.output));
    if (stepLine.hasMatch())
      for (const QString& item : stepLine.captured(1).split(QStringLiteral(", "))) {
        const QRegularExpressionMatch one = step.match(item.trimmed());
        if (one.hasMatch())
          state.counters["s_" + one.captured(1).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString()] =
              one.captured(2).toDouble();
      }
    std::printf("%s", ours.output.c_str());
  }
}
BENCHMARK(BM_BatchProgramBesideAutomaticReconstructor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
