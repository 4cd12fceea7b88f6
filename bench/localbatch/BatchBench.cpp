// The local batch program on 24 photos of 1600 x 1200 (the orbit scene of the
// tests, rendered once into $DN_BENCH_CACHE or the temporary folder) beside
// colmap's own automatic pipeline on the same photos (CPU, sparse only, no
// dense step), one run each in turn: wall time and peak memory (the largest
// process of each command's tree) as ratios, and the program's own share of
// its run (project reading, conversions, meshing input and output, project
// writing: its wall time less the engine's child processes) against the
// engine's time, the wall time of each of the program's steps (its
// extraction processes, matching, verification, the mapper...; counters
// s_<step>), and the result against the scene's truth: photos placed,
// triangles, the surface's error (the median and 90 % of the vertices) and
// the worst camera centre, in object sizes. Run by hand; takes minutes; `taskset -c 0,1`
// for 2 processors (both commands then have them). DN_BENCH_PHOTOS names another
// photo folder (the tests' 16 photos of 640 x 480, say); DN_BENCH_BATCH
// another build of the batch program (an earlier one, for before and after).
//
// BM_MatchingBesidePlainComparison: the matching of every pair of those
// photos (the engine's features, extracted once into the cache) with each of
// the processor's vector kernels against the plain comparison, the matches
// checked to be the same: times, ratios and multiply-adds a second per thread.
//
// BM_ShuffledNamesBesideCaptureOrder: the program on 96 photos of 800 x 600
// of an orbit (rendered once), named in capture order and again under
// shuffled names: time, photos placed, triangles, the surface's error (the
// median and 90 % of the vertices) and the worst camera centre, in object
// sizes, for each. DN_BENCH_SHUFFLE_SEED draws another shuffle;
// DN_BENCH_ROTATE=N names them in capture order from photo N instead.
//
// BM_SameMeshTwice: the program twice on those 96 photos in capture order:
// each run's time and triangles, and whether the meshes are the same.
//
// BM_QualityLevelsOf96Photos: those 96 photos as a draft, at Mobile and at
// Standard: the triangles and time of each.
//
// BM_BatchProgramBeforeAndAfter: an earlier build of the batch program
// (DN_BENCH_BEFORE) and this one in turn on the 24 photos, DN_BENCH_ROUNDS
// rounds (3): each build's fastest and slowest time, the ratio of their
// fastest, each build's steps in its fastest run, the result against the
// scene's truth, whether each build gave one mesh in all its runs and
// whether the two builds gave the same mesh (builds_same_mesh).
#include "framework/CdnSystemInfo.h"
#include "localbatch/CvbColmapEngine.h"
#include "localbatch/CvbFeatureMatcher.h"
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
#include <random>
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
  // The child would otherwise write out what this process has buffered.
  std::fflush(stdout);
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

QString CacheFolder() {
  QString base = qEnvironmentVariable("DN_BENCH_CACHE");
  if (base.isEmpty()) base = QDir::tempPath();
  return base;
}

QString PhotoFolder() {
  if (const QString folder = qEnvironmentVariable("DN_BENCH_PHOTOS"); !folder.isEmpty()) return folder;
  return CacheFolder() + QStringLiteral("/zp-localbatch-orbit-1600");
}

// Renders `count` orbit photos of width x height into folder unless there.
bool Render(const QString& folder, int count, int width, int height) {
  if (QFileInfo::exists(folder + QStringLiteral("/orbit_%1.jpg").arg(count - 1, 2, 10, QLatin1Char('0'))))
    return true;
  QProcess blender;
  blender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  blender.start(QStringLiteral("blender"),
                {"-b", "--factory-startup", "--python",
                 QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/render_orbit.py"), "--", folder,
                 QString::number(count), QString::number(width), QString::number(height)});
  return blender.waitForFinished(-1) && blender.exitCode() == 0;
}

bool EnsurePhotos(const QString& folder) {
  if (!QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty() &&
      !qEnvironmentVariable("DN_BENCH_PHOTOS").isEmpty())
    return true;
  return Render(folder, kPhotos, 1600, 1200);
}

QStringList Photos(const QString& folder) {
  QStringList list;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
    list << folder + QLatin1Char('/') + name;
  return list;
}

// False, the benchmark skipped with the reason, without the photos or the
// engine.
bool Ready(benchmark::State& state, bool rendered) {
  if (!rendered)
    state.SkipWithError("cannot render the photos with blender");
  else if (QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
    state.SkipWithError("colmap is not installed");
  else
    return true;
  return false;
}

// The batch program's capture run on a new project of the photos in
// folder; the project is saved in work.
Measure RunBatch(const QStringList& photos, const QString& work, QString* project, const QStringList& extra = {},
                 QString program = {}) {
  *project = work + QStringLiteral("/Orbit.3dp");
  if (!localbatch_test::MakeProject(photos, *project)) return {};
  if (program.isEmpty()) program = qEnvironmentVariable("DN_BENCH_BATCH");
  if (program.isEmpty()) program = QStringLiteral(DN_LOCAL_BATCH_PROGRAM);
  std::vector<std::string> batch = {program.toStdString()};
  for (const QString& a : localbatch_test::CaptureArguments(*project, work + QStringLiteral("/s.txt")) + extra)
    batch.push_back(a.toStdString());
  return RunMeasured(batch, (work + QStringLiteral("/batch.log")).toStdString());
}

// "steps: name 1.2 s, other name 3.4 s": the program's step times, as
// counters s_<name> with the prefix.
void StepCounters(benchmark::State& state, const std::string& output, const std::string& prefix) {
  static const QRegularExpression steps(QStringLiteral("steps: (.*)"));
  static const QRegularExpression step(QStringLiteral("([^,]+) ([0-9.]+) s"));
  const QRegularExpressionMatch stepLine = steps.match(QString::fromStdString(output));
  if (stepLine.hasMatch())
    for (const QString& item : stepLine.captured(1).split(QStringLiteral(", "))) {
      const QRegularExpressionMatch one = step.match(item.trimmed());
      if (one.hasMatch())
        state.counters[prefix + "s_" + one.captured(1).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString()] =
            one.captured(2).toDouble();
    }
}

void BM_BatchProgramBesideAutomaticReconstructor(benchmark::State& state) {
  const QString photos = PhotoFolder();
  if (!Ready(state, EnsurePhotos(photos))) return;
  for (auto _ : state) {
    QTemporaryDir folder;
    QString project;
    const Measure ours = RunBatch(Photos(photos), folder.path(), &project);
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
    // The result against the scene's truth, where the photo folder has it.
    if (QFileInfo::exists(photos + QStringLiteral("/truth.txt"))) {
      const localbatch_test::OrbitMeasure measure = localbatch_test::MeasureOrbitProject(project, photos);
      state.counters["placed"] = measure.compared;
      state.counters["faces"] = static_cast<double>(measure.faces);
      state.counters["surface_median"] = measure.medianSurface;
      state.counters["surface_90"] = measure.mostSurface;
      state.counters["worst_centre"] = measure.worstCentre;
    }
    StepCounters(state, ours.output, "");
    std::printf("%s", ours.output.c_str());
  }
}
BENCHMARK(BM_BatchProgramBesideAutomaticReconstructor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The engine's features of the photos, extracted as the program extracts
// them (one camera a photo, its contrast threshold) into the cache once.
bool ReadFeatures(const QString& photos, std::vector<zp::CvbDescriptors>& out, std::string* error) {
  const QString database = CacheFolder() + QStringLiteral("/zp-localbatch-features-") +
                           QFileInfo(photos).fileName() + QStringLiteral(".db");
  if (!QFileInfo::exists(database)) {
    const QString partial = database + QStringLiteral(".partial");
    QFile::remove(partial);
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    engine.setProcessEnvironment(environment);
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(QStringLiteral("colmap"),
                 {"feature_extractor", "--database_path", partial, "--image_path", photos,
                  "--ImageReader.single_camera_per_image", "1", "--SiftExtraction.use_gpu", "0",
                  "--SiftExtraction.peak_threshold", QString::number(zp::CvbColmapEngine::kPeakThreshold)});
    if (!engine.waitForFinished(-1) || engine.exitCode() != 0 || !QFile::rename(partial, database)) {
      *error = "the engine's feature extraction failed";
      return false;
    }
  }
  std::vector<std::string> names;
  for (const QString& photo : QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
    names.push_back(photo.toStdString());
  return zp::CvbReadDescriptors(database.toStdString(), names, out, error);
}

void BM_MatchingBesidePlainComparison(benchmark::State& state) {
  const QString photos = PhotoFolder();
  if (!Ready(state, EnsurePhotos(photos))) return;
  std::vector<zp::CvbDescriptors> descriptors;
  std::string error;
  if (!ReadFeatures(photos, descriptors, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto pairs = zp::CvbChoosePairs(descriptors, zp::CvbEngineOptions().exhaustiveLimit,
                                  zp::CvbEngineOptions().neighbours);
  // DN_BENCH_MATCH_PAIRS: the first so many pairs only (with `taskset`, for one processor's figures).
  if (const int first = qEnvironmentVariableIntValue("DN_BENCH_MATCH_PAIRS"); first > 0)
    pairs.resize(std::min(pairs.size(), static_cast<std::size_t>(first)));
  double products = 0;
  for (const auto& [i, j] : pairs)
    products += 128.0 * descriptors[static_cast<std::size_t>(i)].count * descriptors[static_cast<std::size_t>(j)].count;
  const int threads = std::max(1, CdnProcessorCount());
  for (auto _ : state) {
    const auto timed = [&](zp::CvbVectorUnits units, std::vector<zp::CvbPairMatches>& matches) {
      zp::CvbMatchOptions options;
      options.vectorUnits = units;
      const auto start = std::chrono::steady_clock::now();
      std::string failure;
      zp::CvbMatchPhotos(descriptors, pairs, options, nullptr, {}, &matches, &failure);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto same = [](const std::vector<zp::CvbPairMatches>& x, const std::vector<zp::CvbPairMatches>& y) {
      if (x.size() != y.size()) return false;
      for (std::size_t p = 0; p < x.size(); ++p)
        if (x[p].first != y[p].first || x[p].second != y[p].second || x[p].matches != y[p].matches) return false;
      return true;
    };
    std::vector<zp::CvbPairMatches> plain;
    const double plainSeconds = timed(zp::CvbVectorUnits::None, plain);
    state.counters["pairs"] = static_cast<double>(pairs.size());
    state.counters["plain_s"] = plainSeconds;
    state.counters["plain_GMAC_per_thread"] = products / plainSeconds / threads / 1e9;
    bool allSame = true;
    for (const auto& [units, name] : {std::pair{zp::CvbVectorUnits::Avx2, std::string("avx2")},
                                      std::pair{zp::CvbVectorUnits::Avx512Vnni, std::string("vnni")}}) {
      if (zp::CvbMatchKernel(units) != units) continue;
      std::vector<zp::CvbPairMatches> matches;
      const double seconds = timed(units, matches);
      allSame = allSame && same(matches, plain);
      state.counters[name + "_s"] = seconds;
      state.counters[name + "_speedup"] = plainSeconds / seconds;
      state.counters[name + "_GMAC_per_thread"] = products / seconds / threads / 1e9;
    }
    state.counters["same_matches"] = allSame ? 1 : 0;
    if (!allSame) state.SkipWithError("a vector kernel's matches differ from the plain comparison's");
  }
}
BENCHMARK(BM_MatchingBesidePlainComparison)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShuffledNamesBesideCaptureOrder(benchmark::State& state) {
  constexpr int kCount = 96;
  const QString rendered = CacheFolder() + QStringLiteral("/zp-localbatch-orbit-96");
  if (!Ready(state, Render(rendered, kCount, 800, 600))) return;
  for (auto _ : state) {
    QTemporaryDir folder;
    // The photos again under shuffled names, with their truth renamed.
    const QString shuffled = folder.filePath(QStringLiteral("shuffled"));
    QDir().mkpath(shuffled);
    std::vector<int> order(kCount);
    for (int k = 0; k < kCount; ++k)
      order[static_cast<std::size_t>(k)] = k;
    bool seeded = false, rotated = false;
    const int seed = qEnvironmentVariableIntValue("DN_BENCH_SHUFFLE_SEED", &seeded);
    const int rotation = qEnvironmentVariableIntValue("DN_BENCH_ROTATE", &rotated);
    std::mt19937 random(seeded ? static_cast<unsigned>(seed) : 5u);
    for (int k = kCount - 1; k > 0 && !rotated; --k)
      std::swap(order[static_cast<std::size_t>(k)], order[random() % static_cast<unsigned>(k + 1)]);
    for (int k = 0; k < kCount && rotated; ++k)
      order[static_cast<std::size_t>(k)] = ((k - rotation) % kCount + kCount) % kCount;
    const auto newName = [&](const QString& name) {
      const int k = name.mid(6, 2).toInt();
      return QStringLiteral("shot_%1.jpg").arg(order[static_cast<std::size_t>(k)], 3, 10, QLatin1Char('0'));
    };
    QStringList truth;
    for (QString line : localbatch_test::FileLines(rendered + QStringLiteral("/truth.txt"))) {
      if (!line.startsWith(QLatin1Char('#'))) line = newName(line.section(QLatin1Char(' '), 0, 0)) + line.mid(12);
      truth << line;
    }
    QFile truthFile(shuffled + QStringLiteral("/truth.txt"));
    if (!truthFile.open(QIODevice::WriteOnly) || truthFile.write((truth.join('\n') + '\n').toUtf8()) <= 0) {
      state.SkipWithError("cannot write the shuffled truth");
      return;
    }
    truthFile.close();
    for (const QString& photo : Photos(rendered))
      QFile::copy(photo, shuffled + QLatin1Char('/') + newName(QFileInfo(photo).fileName()));
    for (const auto& [source, label] :
         {std::pair{rendered, std::string("ordered")}, std::pair{shuffled, std::string("shuffled")}}) {
      const QString work = folder.filePath(QString::fromStdString(label));
      QDir().mkpath(work);
      QString project;
      const Measure run = RunBatch(Photos(source), work, &project);
      if (!run.ok) {
        state.SkipWithError(run.output.c_str());
        return;
      }
      const localbatch_test::OrbitMeasure measure = localbatch_test::MeasureOrbitProject(project, source);
      state.counters[label + "_s"] = run.seconds;
      state.counters[label + "_placed"] = measure.compared;
      state.counters[label + "_faces"] = static_cast<double>(measure.faces);
      state.counters[label + "_surface_90"] = measure.mostSurface;
      state.counters[label + "_surface_median"] = measure.medianSurface;
      state.counters[label + "_worst_centre"] = measure.worstCentre;
      std::printf("%s: %s", label.c_str(), run.output.c_str());
    }
  }
}
BENCHMARK(BM_ShuffledNamesBesideCaptureOrder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// BM_SameMeshTwice: the program twice on the 96 photos of 800 x 600 in
// capture order: each run's time and triangles, and whether the two meshes
// are the same vertex for vertex (same_mesh 1).
void BM_SameMeshTwice(benchmark::State& state) {
  constexpr int kCount = 96;
  const QString rendered = CacheFolder() + QStringLiteral("/zp-localbatch-orbit-96");
  if (!Ready(state, Render(rendered, kCount, 800, 600))) return;
  for (auto _ : state) {
    QTemporaryDir folder;
    localbatch_test::ProjectContent runs[2];
    for (int k = 0; k < 2; ++k) {
      const QString work = folder.filePath(QStringLiteral("run-%1").arg(k));
      QDir().mkpath(work);
      QString project;
      const Measure run = RunBatch(Photos(rendered), work, &project);
      if (!run.ok) {
        state.SkipWithError(run.output.c_str());
        return;
      }
      runs[k] = localbatch_test::ReadProject(project);
      state.counters["run" + std::to_string(k + 1) + "_s"] = run.seconds;
      state.counters["run" + std::to_string(k + 1) + "_faces"] = runs[k].meshFaces;
      std::printf("run %d: %s", k + 1, run.output.c_str());
    }
    state.counters["same_mesh"] =
        runs[0].meshFaces == runs[1].meshFaces && runs[0].vertexCoordinates == runs[1].vertexCoordinates ? 1 : 0;
  }
}
BENCHMARK(BM_SameMeshTwice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// BM_QualityLevelsOf96Photos: the program on the 96 photos as a draft, at
// Mobile (7) and at Standard (8): each level's triangles and time.
void BM_QualityLevelsOf96Photos(benchmark::State& state) {
  constexpr int kCount = 96;
  const QString rendered = CacheFolder() + QStringLiteral("/zp-localbatch-orbit-96");
  if (!Ready(state, Render(rendered, kCount, 800, 600))) return;
  for (auto _ : state) {
    QTemporaryDir folder;
    for (const auto& [label, level] : {std::pair{std::string("draft"), QString()},
                                       std::pair{std::string("mobile"), QStringLiteral("7")},
                                       std::pair{std::string("standard"), QStringLiteral("8")}}) {
      const QString work = folder.filePath(QString::fromStdString(label));
      QDir().mkpath(work);
      QString project;
      const Measure run = RunBatch(Photos(rendered), work, &project,
                                   level.isEmpty() ? QStringList() : QStringList{QStringLiteral("--meshquality"), level});
      if (!run.ok) {
        state.SkipWithError(run.output.c_str());
        return;
      }
      state.counters[label + "_faces"] = localbatch_test::ReadProject(project).meshFaces;
      state.counters[label + "_s"] = run.seconds;
    }
  }
}
BENCHMARK(BM_QualityLevelsOf96Photos)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BatchProgramBeforeAndAfter(benchmark::State& state) {
  const QString photos = PhotoFolder();
  const QString before = qEnvironmentVariable("DN_BENCH_BEFORE");
  if (before.isEmpty()) {
    state.SkipWithError("DN_BENCH_BEFORE names no earlier build of the batch program");
    return;
  }
  if (!Ready(state, EnsurePhotos(photos))) return;
  bool given = false;
  const int asked = qEnvironmentVariableIntValue("DN_BENCH_ROUNDS", &given);
  const int rounds = given ? std::max(1, asked) : 3;
  const bool truth = QFileInfo::exists(photos + QStringLiteral("/truth.txt"));
  for (auto _ : state) {
    struct Build {
      std::string label;
      QString program;
      double fastest = 0, slowest = 0;
      std::string fastestOutput;
      std::vector<double> firstMesh;
      bool sameMesh = true;
    } builds[2];
    builds[0].label = "before", builds[0].program = before;
    builds[1].label = "after", builds[1].program = QStringLiteral(DN_LOCAL_BATCH_PROGRAM);
    for (int round = 0; round < rounds; ++round)
      for (Build& build : builds) {
        QTemporaryDir folder;
        QString project;
        const Measure run = RunBatch(Photos(photos), folder.path(), &project, {}, build.program);
        if (!run.ok) {
          state.SkipWithError(run.output.c_str());
          return;
        }
        const std::vector<double> mesh = localbatch_test::ReadProject(project).vertexCoordinates;
        if (round == 0) {
          build.firstMesh = mesh;
          build.fastest = build.slowest = run.seconds;
          build.fastestOutput = run.output;
          if (truth) {
            const localbatch_test::OrbitMeasure measure = localbatch_test::MeasureOrbitProject(project, photos);
            state.counters[build.label + "_placed"] = measure.compared;
            state.counters[build.label + "_faces"] = static_cast<double>(measure.faces);
            state.counters[build.label + "_surface_median"] = measure.medianSurface;
            state.counters[build.label + "_surface_90"] = measure.mostSurface;
            state.counters[build.label + "_worst_centre"] = measure.worstCentre;
          }
        } else {
          build.sameMesh = build.sameMesh && mesh == build.firstMesh;
          if (run.seconds < build.fastest) build.fastest = run.seconds, build.fastestOutput = run.output;
          build.slowest = std::max(build.slowest, run.seconds);
        }
        std::printf("%s %d: %.2f s\n", build.label.c_str(), round + 1, run.seconds);
      }
    for (const Build& build : builds) {
      state.counters[build.label + "_fastest_s"] = build.fastest;
      state.counters[build.label + "_slowest_s"] = build.slowest;
      state.counters[build.label + "_same_mesh"] = build.sameMesh ? 1 : 0;
      StepCounters(state, build.fastestOutput, build.label + "_");
      std::printf("%s fastest: %s", build.label.c_str(), build.fastestOutput.c_str());
    }
    state.counters["fastest_ratio"] = builds[1].fastest / builds[0].fastest;
    state.counters["builds_same_mesh"] = builds[0].firstMesh == builds[1].firstMesh ? 1 : 0;
  }
}
BENCHMARK(BM_BatchProgramBeforeAndAfter)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
