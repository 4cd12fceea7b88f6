// The COLLADA writer: the kit reads a document of 1M, 2M and 4M triangles
// (the OBJ converter's COLLADA export) and writes it again, beside the
// converter's own COLLADA-to-COLLADA export of the same file. Both run in a
// child process: wall time and peak RSS, and their ratios (kit / converter;
// below 1 is faster or smaller). kit_write_s is the kit's write alone.
#include "bench/interchange/KitColladaBench.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kit_collada_bench;

// Reads in into a new scene and writes it to out; the write's seconds in *writeSeconds.
bool BenchRewrite(const fs::path& in, const fs::path& out, double* writeSeconds) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "");
  bool ok = false;
  {
    KFbxColladaReader reader(manager, 0);
    ok = reader.OpenFileByName(in.c_str()) && reader.ReadDocument(scene);
  }
  if (ok) {
    const auto start = std::chrono::steady_clock::now();
    KFbxColladaWriter writer(manager, 0);
    ok = writer.OpenOutput(out.c_str()) && writer.WriteDocument(scene);
    writer.CloseOutput();
    if (writeSeconds) *writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  manager->Destroy();
  return ok;
}

void BM_ColladaRewriteBesideConverter(benchmark::State& state) {
  const fs::path dae = BenchPrepare(state);
  if (dae.empty()) return;
  const fs::path kitOut = BenchFolder() / "kit-out.dae", converterOut = BenchFolder() / "converter-out.dae";
  BenchRun kit, converter;
  double writeSeconds = 0;
  for (auto _ : state) {
    kit = BenchInChild([&] { return BenchRewrite(dae, kitOut, nullptr); });
    converter = BenchInChild([&] {
      const std::string command = std::string(kBenchConverter) + " export '" + dae.string() + "' '" +
                                  converterOut.string() + "' -fcollada >/dev/null 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return false;
    });
    state.SetIterationTime(kit.seconds);
  }
  // The write alone, in this process.
  if (kit.ok) BenchRewrite(dae, kitOut, &writeSeconds);
  if (!kit.ok) state.SkipWithError("the kit's read or write failed");
  state.counters["kit_s"] = kit.seconds;
  state.counters["kit_write_s"] = writeSeconds;
  state.counters["converter_s"] = converter.seconds;
  state.counters["time_ratio"] = converter.seconds > 0 ? kit.seconds / converter.seconds : 0;
  state.counters["kit_MB"] = kit.peakMB;
  state.counters["converter_MB"] = converter.peakMB;
  state.counters["rss_ratio"] = converter.peakMB > 0 ? kit.peakMB / converter.peakMB : 0;
  std::error_code error;
  state.counters["kit_file_MB"] = double(fs::file_size(kitOut, error)) / (1024.0 * 1024.0);
  state.counters["converter_file_MB"] = double(fs::file_size(converterOut, error)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ColladaRewriteBesideConverter)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
