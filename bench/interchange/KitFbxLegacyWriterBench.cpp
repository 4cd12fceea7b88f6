// The legacy (5800) writer on a grid mesh of 1,000,000 triangles, written as
// ASCII and as binary, beside the FBX 6.1 writer (6100) on the same scene in
// the same run. Each run reports the file size, the write rate ("MB/s") and
// the writer's peak memory beyond the scene ("extra_MB": peak resident size
// during the write, reset before it, less the resident size at its start);
// the legacy runs add their time and memory over the 6.1 run of the same
// form ("time_vs_fbx6", goal at most 1.5; "extra_vs_fbx6").

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/KFbx6Writer.h"
#include "interchange/fbx/KFbxLegacyWriter.h"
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

// Seconds and extra memory of the 6.1 run of each form (binary or not).
std::map<bool, std::pair<double, double>> gFbx6Runs;

// range(0): 6 or 5 (legacy); range(1): 1 binary.
void WriteLegacyTriangles(benchmark::State& state) {
  const bool legacy = state.range(0) == 5;
  const bool binary = state.range(1) != 0;
  SharedGridScene& shared = MillionTriangleScene();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitlegacybench-" + std::to_string(::getpid()) + ".fbx")).string();
  double seconds = 0, extra = 0, bytes = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const double before = ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<KFbxWriter> writer;
    if (legacy) {
      auto made = std::make_unique<KFbxLegacyWriter>(shared.manager, nullptr, 0);
      made->SetFileFormat(binary ? 1 : 0);
      writer = std::move(made);
    } else {
      writer = std::make_unique<KFbx6Writer>(shared.manager, nullptr, binary ? 1 : 0, 0);
    }
    bool ok = writer->OpenOutput(path.c_str());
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
  if (!legacy) {
    gFbx6Runs[binary] = {seconds / runs, extra};
  } else if (gFbx6Runs.count(binary)) {
    state.counters["time_vs_fbx6"] = seconds / runs / gFbx6Runs[binary].first;
    state.counters["extra_vs_fbx6"] = extra / std::max(1.0, gFbx6Runs[binary].second);
  }
}

// The 6.1 runs first: the legacy runs compare with them.
BENCHMARK(WriteLegacyTriangles)->ArgsProduct({{6, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
