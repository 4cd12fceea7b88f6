// The FBX 6.1 writer on a grid mesh of 1,000,000 triangles, written as ASCII
// and as binary 6100, beside the FBX 7 writer (7200) on the same scene in the
// same run. Each run reports the file size, the write rate ("MB/s") and the
// writer's peak memory beyond the scene ("extra_MB": peak resident size
// during the write, reset before it, less the resident size at its start);
// the 6.1 runs add their time and memory over the FBX 7 run of the same form
// ("time_vs_fbx7", goal at most 3; "extra_vs_fbx7").

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/KFbx6Writer.h"
#include "interchange/fbx/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using kitfbxbench::MillionTriangleScene;
using kitfbxbench::ProcessMemory;
using kitfbxbench::ResetPeakMemory;
using kitfbxbench::SharedGridScene;

// Seconds and extra memory of the FBX 7 run of each form (binary or not).
std::map<bool, std::pair<double, double>> gFbx7Runs;

// range(0): 6 or 7; range(1): 1 binary.
void WriteTriangles(benchmark::State& state) {
  const bool six = state.range(0) == 6;
  const bool binary = state.range(1) != 0;
  SharedGridScene& shared = MillionTriangleScene();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbx6bench-" + std::to_string(::getpid()) + ".fbx")).string();
  double seconds = 0, extra = 0, bytes = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const double before = ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<KFbxWriter> writer;
    if (six)
      writer = std::make_unique<KFbx6Writer>(shared.manager, nullptr, binary ? 1 : 0, 0);
    else
      writer = std::make_unique<KFbx7Writer>(shared.manager, nullptr, binary ? 1 : 0, 0);
    KFbxProgress progress;
    bool ok = writer->OpenOutput(path.c_str());
    writer->SetProgressMeter(&progress);
    ok = ok && writer->WriteDocument(shared.scene) && writer->CloseOutput();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    extra = std::max(extra, ProcessMemory("VmHWM:") - before);
    if (!ok) state.SkipWithError(writer->GetLastErrorText());
    bytes = double(std::filesystem::file_size(path));
  }
  std::filesystem::remove(path);
  const double runs = double(state.iterations());
  state.counters["MB"] = bytes / 1e6;
  state.counters["MB/s"] = bytes / 1e6 / (seconds / runs);
  state.counters["extra_MB"] = extra / 1e6;
  if (!six) {
    gFbx7Runs[binary] = {seconds / runs, extra};
  } else if (gFbx7Runs.count(binary)) {
    state.counters["time_vs_fbx7"] = seconds / runs / gFbx7Runs[binary].first;
    state.counters["extra_vs_fbx7"] = extra / std::max(1.0, gFbx7Runs[binary].second);
  }
}

// The FBX 7 runs first: the 6.1 runs compare with them.
BENCHMARK(WriteTriangles)->ArgsProduct({{7, 6}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
