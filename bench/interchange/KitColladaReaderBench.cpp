// The COLLADA reader on a document of 1M, 2M and 4M triangles written by the
// OBJ converter's COLLADA export, beside that converter's own "info" read of
// the same file. Each read runs in a child process so that its peak resident
// memory is its own: wall time and peak RSS of both, and their ratios
// (kit / converter; below 1 is faster or smaller).
#include "bench/interchange/KitColladaBench.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kit_collada_bench;

void BM_ColladaReadBesideConverter(benchmark::State& state) {
  const fs::path dae = BenchPrepare(state);
  if (dae.empty()) return;
  BenchRun kit, converter;
  for (auto _ : state) {
    kit = BenchInChild([&] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxScene* scene = KFbxScene::Create(manager, "");
      KFbxColladaReader reader(manager, 0);
      const bool read = reader.OpenFileByName(dae.c_str()) && reader.ReadDocument(scene);
      return read;
    });
    converter = BenchInChild([&] {
      const std::string command = std::string(kBenchConverter) + " info '" + dae.string() + "' >/dev/null 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return false;
    });
    state.SetIterationTime(kit.seconds);
  }
  if (!kit.ok) state.SkipWithError("the kit's read failed");
  state.counters["kit_s"] = kit.seconds;
  state.counters["converter_s"] = converter.seconds;
  state.counters["time_ratio"] = converter.seconds > 0 ? kit.seconds / converter.seconds : 0;
  state.counters["kit_MB"] = kit.peakMB;
  state.counters["converter_MB"] = converter.peakMB;
  state.counters["rss_ratio"] = converter.peakMB > 0 ? kit.peakMB / converter.peakMB : 0;
  state.counters["file_MB"] = double(fs::file_size(dae)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ColladaReadBesideConverter)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
