// The FBX 6.1 writer on a grid mesh of 1,000,000 triangles, written as ASCII
// and as binary 6100, beside the FBX 7 writer (7200) on the same scene in the
// same run. Each run reports the file size, the write rate ("MB/s") and the
// writer's peak memory beyond the scene ("extra_MB": peak resident size
// during the write, reset before it, less the resident size at its start);
// the 6.1 runs add their time and memory over the FBX 7 run of the same form
// ("time_vs_fbx7", goal at most 3; "extra_vs_fbx7").

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Writer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using kitfbxbench::WriteFigures;

// Figures of the FBX 7 run of each form (binary or not).
std::map<bool, WriteFigures> gFbx7Runs;

// range(0): 6 or 7; range(1): 1 binary.
void WriteTriangles(benchmark::State& state) {
  const bool six = state.range(0) == 6;
  const bool binary = state.range(1) != 0;
  const WriteFigures run = kitfbxbench::TimeMillionTriangleWrites(state, "kitfbx6bench", [&](KFbxKitManager* manager) {
    std::unique_ptr<KFbxWriter> writer;
    if (six)
      writer = std::make_unique<KFbx6Writer>(manager, nullptr, binary ? 1 : 0, 0);
    else
      writer = std::make_unique<KFbx7Writer>(manager, nullptr, binary ? 1 : 0, 0);
    return writer;
  });
  kitfbxbench::CompareWithReference(state, gFbx7Runs, binary, !six, run, "fbx7");
}

// The FBX 7 runs first: the 6.1 runs compare with them.
BENCHMARK(WriteTriangles)->ArgsProduct({{7, 6}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
