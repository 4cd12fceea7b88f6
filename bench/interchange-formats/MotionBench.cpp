// Motion files at x1, x2 and x4: a BVH of 60 joints and 10,000 frames (x1),
// a TRC of 100 markers and 10,000 frames (x1), a C3D of 300 markers and
// 20,000 frames (x1; the markers grow with the scale, since C3D frame numbers
// end at 65,535) and an AMC of a 60-bone ASF skeleton and 10,000 frames
// (x1), each imported into a scene and written again; the longer files repeat
// the values of the x1 file, so their text doubles with the frames. Every run
// happens in child processes, five times per size (DN_MOTION_BENCH_RUNS), the
// sizes taken in turn, each run as long as one of the largest size
// (MotionRun): the counters are the least wall and CPU seconds, the peak RSS
// and the ratios of both seconds to those of the size half as large (linear
// work gives 2), with the median of the CPU ratios within a round
// (cpu_ratio_paired; the ratio a machine whose speed drifts between rounds
// disturbs least). Floor in the same run: the same text read line by line
// with every number converted by strtod.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KAmcFile.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KC3dMarkerFile.h"
#include "interchange/formats/motion/KFbxAsfAmcFormats.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchChildRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path& MotionFolder() {
  static const formats_bench::TemporaryFolder folder("motionbench");
  return folder.path;
}

using MotionClock = formats_bench::RunClock;

double MotionSeconds(const MotionClock& start) { return start.Stop(); }

const int kMotionJoints = 60;
const int kMotionMarkers = 100;
const int kMotionFrames = 10000;

// A chain of joints, each with six channels.
fs::path MotionBvh(int frames) {
  const fs::path path = MotionFolder() / ("chain" + std::to_string(frames) + ".bvh");
  if (fs::exists(path)) return path;
  std::FILE* out = std::fopen(path.c_str(), "w");
  for (int j = 0; j < kMotionJoints; ++j)
    std::fprintf(out,
                 "%s%s J%d\n{\nOFFSET 0 1 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
                 "Yrotation\n",
                 j == 0 ? "HIERARCHY\n" : "", j == 0 ? "ROOT" : "JOINT", j);
  std::fputs("End Site\n{\nOFFSET 0 1 0\n}\n", out);
  for (int j = 0; j < kMotionJoints; ++j)
    std::fputs("}\n", out);
  std::fprintf(out, "MOTION\nFrames: %d\nFrame Time: 0.0333333\n", frames);
  for (int f = 0; f < frames; ++f) {
    const int phase = f % kMotionFrames;
    for (int j = 0; j < kMotionJoints; ++j)
      std::fprintf(out, "%g 1 0 %g %g %g ", 0.01 * phase, 0.1 * ((f + j) % 360), 0.2 * (j % 7), -0.05 * phase);
    std::fputs("\n", out);
  }
  std::fclose(out);
  return path;
}

void MotionTrcWrite(const fs::path& path, int frames) {
  KTrcMarkerFile trc;
  if (!trc.Open(path.c_str(), "w")) std::abort();
  trc.WriteHeader(kMotionMarkers, KTime(), frames, 120.0, 1.0);
  std::vector<KString> names;
  for (int m = 0; m < kMotionMarkers; ++m)
    names.emplace_back(("M" + std::to_string(m)).c_str());
  std::vector<KString*> pointers;
  for (KString& name : names)
    pointers.push_back(&name);
  trc.WriteMarkerNames(pointers.data(), kMotionMarkers);
  std::vector<KFbxVector4> vectors(kMotionMarkers);
  for (int f = 0; f < frames; ++f) {
    for (int m = 0; m < kMotionMarkers; ++m)
      vectors[size_t(m)] = KFbxVector4((f % kMotionFrames) * 0.01, m, 0.5 * m, (f + m) % 50 == 0);
    KTime t;
    t.SetSeconds(f / 120.0);
    trc.WriteFrame(vectors.data(), kMotionMarkers, t, f + 1);
  }
  if (!trc.Close()) std::abort();
}

fs::path MotionTrc(int frames) {
  const fs::path path = MotionFolder() / ("markers" + std::to_string(frames) + ".trc");
  if (!fs::exists(path)) MotionTrcWrite(path, frames);
  return path;
}

class MotionBenchTrcReader : public KFbxMotionReader {
public:
  explicit MotionBenchTrcReader(KFbxKitManager* manager) : KFbxMotionReader(manager, 0, "TRC", "TRC") {}

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override {
    auto* file = new KTrcMarkerFile;
    if (file->Open(path, "r")) return file;
    delete file;
    return nullptr;
  }
  void AdjustFormatOptions() override {}
};

// Runs per size (the least wall and CPU seconds count); DN_MOTION_BENCH_RUNS
// overrides the default of 5.
int MotionRuns() {
  const char* text = std::getenv("DN_MOTION_BENCH_RUNS");
  const int runs = text ? std::atoi(text) : 5;
  return runs < 1 ? 1 : runs;
}

struct MotionResult {
  double seconds = 0, cpuSeconds = 0;
};

// What the runs of one size measured: every run's seconds in run order, the
// peak RSS.
struct MotionMeasured {
  std::vector<MotionResult> runs;
  double peak = 0;
  bool ok = true;

  // The least wall and CPU seconds of the runs.
  MotionResult Least() const {
    MotionResult least{1e300, 1e300};
    for (const MotionResult& run : runs) {
      least.seconds = std::min(least.seconds, run.seconds);
      least.cpuSeconds = std::min(least.cpuSeconds, run.cpuSeconds);
    }
    return least;
  }
};

double MotionMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Counters of one size. The ratios to the size half as large: of the least
// seconds, and the median over the rounds of the ratio within a round (runs
// next to each other in time, which a slow spell of the machine lasting
// several rounds leaves alone).
void MotionReport(benchmark::State& state, const MotionMeasured& size, const MotionMeasured* half) {
  const MotionResult least = size.Least();
  state.counters["seconds"] = least.seconds;
  state.counters["cpu_seconds"] = least.cpuSeconds;
  state.counters["peak_MB"] = size.peak;
  if (!half || !half->ok) return;
  const MotionResult halfLeast = half->Least();
  if (halfLeast.seconds <= 0 || halfLeast.cpuSeconds <= 0) return;
  state.counters["ratio_to_half"] = least.seconds / halfLeast.seconds;
  state.counters["cpu_ratio_to_half"] = least.cpuSeconds / halfLeast.cpuSeconds;
  std::vector<double> paired;
  for (size_t run = 0; run < size.runs.size() && run < half->runs.size(); ++run)
    if (half->runs[run].cpuSeconds > 0) paired.push_back(size.runs[run].cpuSeconds / half->runs[run].cpuSeconds);
  if (!paired.empty()) state.counters["cpu_ratio_paired"] = MotionMedian(paired);
}

using MotionWork = std::function<double()>;

// The sizes every benchmark takes (its arguments).
const int kMotionScales[] = {1, 2, 4};

// Measures every size of one benchmark when its first size is asked for: the
// runs go round the sizes (x1, x2, x4, x1, ...), so a slow spell of a shared
// machine falls on every size alike. One run of a size is as many children in
// a row as make up the largest size's work (x1 four times, x2 twice, x4 once),
// its seconds their mean: every size is timed over the same stretch of the
// machine's time, so the least of short runs cannot catch a quiet moment that
// the long runs cannot. The least seconds of each size count.
// DN_MOTION_BENCH_SAMPLES prints every run.
void MotionRun(benchmark::State& state, const std::string& name, const std::function<MotionWork(int scale)>& make) {
  static std::map<std::string, std::map<int, MotionMeasured>> measured;
  const int largest = *std::max_element(std::begin(kMotionScales), std::end(kMotionScales));
  MotionFolder();  // made here, not in a child that would leave it behind
  for (auto _ : state) {
    std::map<int, MotionMeasured>& sizes = measured[name];
    if (sizes.empty()) {
      std::map<int, MotionWork> works;
      for (int scale : kMotionScales)
        works[scale] = make(scale);
      for (int run = 0; run < MotionRuns(); ++run)
        for (int scale : kMotionScales) {
          MotionMeasured& size = sizes[scale];
          const int repeats = largest / scale;
          double seconds = 0, cpuSeconds = 0;
          for (int repeat = 0; repeat < repeats && size.ok; ++repeat) {
            double childSeconds = 0, childCpuSeconds = 0, childPeak = 0;
            if (!formats_bench::RunInChild(works[scale], childSeconds, childCpuSeconds, childPeak)) {
              size.ok = false;
              break;
            }
            seconds += childSeconds / repeats;
            cpuSeconds += childCpuSeconds / repeats;
            size.peak = std::max(size.peak, childPeak);
          }
          if (!size.ok) continue;
          if (std::getenv("DN_MOTION_BENCH_SAMPLES"))
            std::fprintf(stderr, "%s x%d run %d: %.3f s, %.3f CPU s (mean of %d)\n", name.c_str(), scale, run + 1,
                         seconds, cpuSeconds, repeats);
          size.runs.push_back({seconds, cpuSeconds});
        }
    }
    const int scale = int(state.range(0));
    const auto found = sizes.find(scale);
    if (found == sizes.end() || !found->second.ok) {
      state.SkipWithError("run failed");
      return;
    }
    const auto half = sizes.find(scale / 2);
    MotionReport(state, found->second, scale > 1 && half != sizes.end() ? &half->second : nullptr);
  }
}

// A file of this process in the bench folder, for what a run writes.
fs::path MotionOutput(const char* extension) {
  return MotionFolder() / ("out" + std::to_string(::getpid()) + extension);
}

// Seconds `write` takes to write the run's file, removed afterwards.
double MotionTimedWrite(const char* extension, const std::function<void(const fs::path&)>& write) {
  const fs::path out = MotionOutput(extension);
  const MotionClock start;
  write(out);
  const double seconds = MotionSeconds(start);
  fs::remove(out);
  return seconds;
}

void BM_BvhImport(benchmark::State& state) {
  MotionRun(state, "bvhimport", [](int scale) -> MotionWork {
    const fs::path path = MotionBvh(kMotionFrames * scale);
    return [=] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
      KFbxGetExtraFormatRecords()[eKFbxExtraBvh].fillReader(settings);
      KFbxScene* scene = KFbxScene::Create(manager, "");
      KBvhFile bvh;
      bvh.SetSettings(settings);
      const MotionClock start;
      const bool ok = bvh.Open(path.c_str(), "r") && bvh.ReadOptions() && bvh.ReadHierarchy() &&
                      bvh.CreateSkeleton(scene, scene->GetRootNode(), "take") && bvh.ReadMotion();
      return ok ? MotionSeconds(start) : -1.0;
    };
  });
}

void BM_BvhExport(benchmark::State& state) {
  MotionRun(state, "bvhexport", [](int scale) -> MotionWork {
    const int frames = kMotionFrames * scale;
    return [=] {
      const fs::path out = MotionOutput(".bvh");
      const MotionClock start;
      KBvhFile bvh;
      if (!bvh.Open(out.c_str(), "w")) return -1.0;
      const double offset[3] = {0, 1, 0};
      for (int j = 0; j < kMotionJoints; ++j)
        bvh.WriteJoint(("J" + std::to_string(j)).c_str(), j == 0, offset, j, false);
      bvh.WriteEndSite(offset, kMotionJoints);
      for (int j = kMotionJoints - 1; j >= 0; --j)
        bvh.WriteJointEnd(j);
      bvh.WriteMotionHeader(frames, 1.0 / 30.0);
      for (int f = 0; f < frames; ++f) {
        bvh.BeginFrame();
        const int phase = f % kMotionFrames;
        for (int j = 0; j < kMotionJoints; ++j) {
          const double t[3] = {0.01 * phase, 1, 0};
          const double a[3] = {0.1 * ((f + j) % 360), 0.2 * (j % 7), -0.05 * phase};
          bvh.WriteFrameValues(j == 0, t, a, false);
        }
        bvh.EndFrame();
      }
      bvh.Close();
      const double seconds = MotionSeconds(start);
      fs::remove(out);
      return seconds;
    };
  });
}

void BM_TrcImport(benchmark::State& state) {
  MotionRun(state, "trcimport", [](int scale) -> MotionWork {
    const fs::path path = MotionTrc(kMotionFrames * scale);
    return [=] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
      KFbxGetExtraFormatRecords()[eKFbxExtraTrc].fillReader(settings);
      KFbxScene* scene = KFbxScene::Create(manager, "");
      MotionBenchTrcReader reader(manager);
      reader.SetIOSettings(settings);
      const MotionClock start;
      const bool ok = reader.OpenFileByName(path.c_str()) && reader.ReadOptions(true) && reader.ReadDocument(scene);
      return ok ? MotionSeconds(start) : -1.0;
    };
  });
}

void BM_TrcExport(benchmark::State& state) {
  MotionRun(state, "trcexport", [](int scale) -> MotionWork {
    const int frames = kMotionFrames * scale;
    return [=] { return MotionTimedWrite(".trc", [&](const fs::path& out) { MotionTrcWrite(out, frames); }); };
  });
}

const int kMotionC3dMarkers = 300;
const int kMotionC3dFrames = 20000;

void MotionC3dWrite(const fs::path& path, int markers) {
  const int frames = kMotionC3dFrames;
  KC3dMarkerFile c3d;
  if (!c3d.Open(path.c_str(), "wb")) std::abort();
  c3d.WriteHeader(markers, KTime(), frames, 120.0, -1.0);
  std::vector<KString> names;
  for (int m = 0; m < markers; ++m)
    names.emplace_back(("M" + std::to_string(m)).c_str());
  std::vector<KString*> pointers;
  for (KString& name : names)
    pointers.push_back(&name);
  c3d.WriteMarkerNames(pointers.data(), markers);
  std::vector<KFbxVector4> vectors(static_cast<size_t>(markers));
  for (int f = 0; f < frames; ++f) {
    for (int m = 0; m < markers; ++m)
      vectors[size_t(m)] = KFbxVector4(f * 0.01, m, 0.5 * m, (f + m) % 50 == 0);
    c3d.WriteFrame(vectors.data(), markers, KTime(), f + 1);
  }
  if (!c3d.WriteEnd()) std::abort();
}

fs::path MotionC3d(int markers) {
  const fs::path path = MotionFolder() / ("markers" + std::to_string(markers) + ".c3d");
  if (!fs::exists(path)) MotionC3dWrite(path, markers);
  return path;
}

void BM_C3dImport(benchmark::State& state) {
  MotionRun(state, "c3dimport", [](int scale) -> MotionWork {
    const fs::path path = MotionC3d(kMotionC3dMarkers * scale);
    return [=] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
      KFbxGetExtraFormatRecords()[eKFbxExtraC3d].fillReader(settings);
      KFbxScene* scene = KFbxScene::Create(manager, "");
      KFbxC3dReader reader(manager, 0);
      reader.SetIOSettings(settings);
      const MotionClock start;
      const bool ok = reader.OpenFileByName(path.c_str()) && reader.ReadOptions(true) && reader.ReadDocument(scene);
      return ok ? MotionSeconds(start) : -1.0;
    };
  });
}

void BM_C3dExport(benchmark::State& state) {
  MotionRun(state, "c3dexport", [](int scale) -> MotionWork {
    const int markers = kMotionC3dMarkers * scale;
    return [=] { return MotionTimedWrite(".c3d", [&](const fs::path& out) { MotionC3dWrite(out, markers); }); };
  });
}

const int kMotionBones = 60;

// A chain of bones, each with three rotation dofs; the root moves.
fs::path MotionAsf() {
  const fs::path path = MotionFolder() / "chain.asf";
  if (fs::exists(path)) return path;
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs(
      ":version 1.10\n:name chain\n:units\n  length 1\n  angle deg\n:root\n  order TX TY TZ RX RY RZ\n"
      "  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n:bonedata\n",
      out);
  for (int b = 0; b < kMotionBones; ++b)
    std::fprintf(out,
                 "  begin\n    id %d\n    name B%d\n    direction 0 1 0\n    length 1\n    axis 0 0 %d XYZ\n"
                 "    dof rx ry rz\n  end\n",
                 b + 1, b, b % 30);
  std::fputs(":hierarchy\n  begin\n    root B0\n", out);
  for (int b = 1; b < kMotionBones; ++b)
    std::fprintf(out, "    B%d B%d\n", b - 1, b);
  std::fputs("  end\n", out);
  std::fclose(out);
  return path;
}

fs::path MotionAmc(int frames) {
  const fs::path path = MotionFolder() / ("chain" + std::to_string(frames) + ".amc");
  if (fs::exists(path)) return path;
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs(":FULLY-SPECIFIED\n:DEGREES\n", out);
  for (int f = 0; f < frames; ++f) {
    std::fprintf(out, "%d\nroot %g 0 0 %g 0 0\n", f + 1, 0.01 * (f % kMotionFrames), 0.1 * (f % 360));
    for (int b = 0; b < kMotionBones; ++b)
      std::fprintf(out, "B%d %g %g %g\n", b, 0.1 * ((f + b) % 360), 0.2 * (b % 7), -0.05 * (f % 500));
  }
  std::fclose(out);
  return path;
}

// ASF then AMC into scene through the readers (the skeleton kept between).
bool MotionAmcImport(KFbxKitManager* manager, KFbxIOSettings* settings, KFbxScene* scene, const fs::path& amc) {
  KFbxGetExtraFormatRecords()[eKFbxExtraAsf].fillReader(settings);
  KFbxGetExtraFormatRecords()[eKFbxExtraAmc].fillReader(settings);
  KFbxAsfReader asf(manager, 0);
  asf.SetIOSettings(settings);
  if (!asf.OpenFileByName(MotionAsf().c_str()) || !asf.ReadDocument(scene)) return false;
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
  KFbxAmcReader reader(manager, 0);
  reader.SetIOSettings(settings);
  return reader.OpenFileByName(amc.c_str()) && reader.ReadDocument(scene);
}

void BM_AmcImport(benchmark::State& state) {
  MotionRun(state, "amcimport", [](int scale) -> MotionWork {
    const fs::path path = MotionAmc(kMotionFrames * scale);
    MotionAsf();
    return [=] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
      KFbxScene* scene = KFbxScene::Create(manager, "");
      const MotionClock start;
      return MotionAmcImport(manager, settings, scene, path) ? MotionSeconds(start) : -1.0;
    };
  });
}

// The imported motion written again through the ASF and AMC writers.
void BM_AmcExport(benchmark::State& state) {
  MotionRun(state, "amcexport", [](int scale) -> MotionWork {
    const int frames = kMotionFrames * scale;
    const fs::path path = MotionAmc(frames);
    MotionAsf();
    return [=] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
      KFbxScene* scene = KFbxScene::Create(manager, "");
      if (!MotionAmcImport(manager, settings, scene, path)) return -1.0;
      KFbxGetExtraFormatRecords()[eKFbxExtraAsf].fillWriter(settings);
      KFbxGetExtraFormatRecords()[eKFbxExtraAmc].fillWriter(settings);
      scene->GetRootNode()->FindChild("root", true)->SetMarked(true);
      settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
      const fs::path asfOut = MotionOutput(".asf");
      const fs::path amcOut = MotionOutput(".amc");
      const MotionClock start;
      KFbxAsfWriter asf(manager, 0);
      asf.SetIOSettings(settings);
      bool ok = asf.OpenOutput(asfOut.c_str()) && asf.WriteDocument(scene) && asf.CloseOutput();
      settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
      KFbxAmcWriter amc(manager, 0);
      amc.SetIOSettings(settings);
      ok = ok && amc.OpenOutput(amcOut.c_str()) && amc.WriteDocument(scene) && amc.CloseOutput();
      const double seconds = MotionSeconds(start);
      fs::remove(asfOut);
      fs::remove(amcOut);
      return ok ? seconds : -1.0;
    };
  });
}

// Floor: every line read and every number converted, nothing built.
void BM_MotionTextFloor(benchmark::State& state) {
  MotionRun(state, "floor", [](int scale) -> MotionWork {
    const fs::path path = MotionBvh(kMotionFrames * scale);
    return [=] {
      const MotionClock start;
      std::FILE* in = std::fopen(path.c_str(), "r");
      char line[65536];
      double sum = 0;
      while (std::fgets(line, sizeof line, in))
        for (char* p = line; *p;) {
          char* end = nullptr;
          const double v = std::strtod(p, &end);
          if (end == p) {
            ++p;
          } else {
            sum += v;
            p = end;
          }
        }
      std::fclose(in);
      benchmark::DoNotOptimize(sum);
      return MotionSeconds(start);
    };
  });
}

}  // namespace

BENCHMARK(BM_BvhImport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BvhExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrcImport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrcExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C3dImport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C3dExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmcImport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmcExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionTextFloor)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
