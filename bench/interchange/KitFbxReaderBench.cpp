// The FBX 7 reader on the writer benchmark's node files: 10,000 and 100,000
// nodes under the root (marker and null attributes), written once as ASCII
// and as binary 7200, then read into a new scene. Each run reports the file
// size ("file_MB"), the read rate ("MB/s"), the memory the read scene holds
// afterwards ("scene_MB": resident size after the read less before it), the
// read's peak beyond its start ("peak_MB", which should stay within file_MB
// + scene_MB: the field file holds the file's bytes while the scene grows),
// and, as the floors measured in the same run, the rate of fread taking the
// same file into memory ("fread_MB/s") and the time of building the same
// scene directly through the kit ("build_ms"). The large run of each form
// over its small one ("ratio") is near 10 when the reader is linear in size;
// "build_ratio" is the same ratio of the direct build, the kit's own growth
// with scene size, which the reader cannot beat.

#include "KitFbxBenchScenes.h"

#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

double FreadSeconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> bytes(size_t(std::filesystem::file_size(path)));
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in) {
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) bytes.clear();
    std::fclose(in);
  }
  benchmark::DoNotOptimize(bytes.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<bool, double> gSmallReadSeconds;
std::map<bool, double> gSmallBuildSeconds;

// range(0): node count; range(1): 1 binary.
void ReadNodeFile(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool binary = state.range(1) != 0;
  KFbxFbxReadersInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbxreadbench-" + std::to_string(::getpid()) + ".fbx")).string();
  double build = 0;
  {
    const auto start = std::chrono::steady_clock::now();
    KFbxScene* written = kitfbxbench::NodeScene(manager, count);
    build = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KFbx7Writer writer(manager, nullptr, binary ? KFbx7Writer::eBINARY : KFbx7Writer::eASCII, 0);
    writer.SetFileVersion("FBX201200");
    if (!writer.OpenOutput(path.c_str()) || !writer.WriteDocument(written) || !writer.CloseOutput()) {
      state.SkipWithError(writer.GetLastErrorText());
      manager->Destroy();
      return;
    }
    written->DestroyWithContents();
  }
  const double fileBytes = double(std::filesystem::file_size(path));
  double seconds = 0, floor = 0, scene = 0, peak = 0;
  for (auto _ : state) {
    KFbxScene* read = KFbxScene::Create(manager, "read");
    kitfbxbench::ResetPeakMemory();
    const double before = kitfbxbench::ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(manager, nullptr, 0);
    bool ok = reader->OpenFile(path.c_str(), 0) && reader->ReadOptions(true) && reader->ReadDocument(read);
    if (!ok) state.SkipWithError(reader->GetLastErrorText());
    KFbxDelete(reader);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = std::max(peak, kitfbxbench::ProcessMemory("VmHWM:") - before);
    scene = std::max(scene, kitfbxbench::ProcessMemory("VmRSS:") - before);
    if (ok && read->GetRootNode()->GetChildCount() != count) state.SkipWithError("node count differs");
    read->DestroyWithContents();
    floor += FreadSeconds(path);
  }
  std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["MB/s"] = fileBytes / 1e6 / (seconds / runs);
  state.counters["fread_MB/s"] = fileBytes / 1e6 / (floor / runs);
  state.counters["scene_MB"] = scene / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["build_ms"] = build * 1e3;
  if (count == 10000) {
    gSmallReadSeconds[binary] = seconds / runs;
    gSmallBuildSeconds[binary] = build;
  } else if (gSmallReadSeconds.count(binary)) {
    state.counters["ratio"] = seconds / runs / gSmallReadSeconds[binary];
    state.counters["build_ratio"] = build / gSmallBuildSeconds[binary];
  }
}

BENCHMARK(ReadNodeFile)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
