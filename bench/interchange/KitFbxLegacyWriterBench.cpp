// The legacy (5800) writer on a grid mesh of 1,000,000 triangles, written as
// ASCII and as binary, beside the FBX 6.1 writer (6100) on the same scene in
// the same run. Each run reports the file size, the write rate ("MB/s") and
// the writer's peak memory beyond the scene ("extra_MB": peak resident size
// during the write, reset before it, less the resident size at its start);
// the legacy runs add their time and memory over the 6.1 run of the same
// form ("time_vs_fbx6", goal at most 1.5; "extra_vs_fbx6").

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using kitfbxbench::WriteFigures;

// Figures of the 6.1 run of each form (binary or not).
std::map<bool, WriteFigures> gFbx6Runs;

// range(0): 6 or 5 (legacy); range(1): 1 binary.
void WriteLegacyTriangles(benchmark::State& state) {
  const bool legacy = state.range(0) == 5;
  const bool binary = state.range(1) != 0;
  const WriteFigures run = kitfbxbench::TimeMillionTriangleWrites(
      state, "kitlegacybench",
      [&](KFbxKitManager* manager) { return kitfbxbench::MakeSixOrLegacyWriter(manager, legacy, binary); });
  kitfbxbench::CompareWithReference(state, gFbx6Runs, binary, !legacy, run, "fbx6");
}

// The 6.1 runs first: the legacy runs compare with them.
BENCHMARK(WriteLegacyTriangles)->ArgsProduct({{6, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
