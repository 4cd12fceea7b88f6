// The legacy (5800) reader on a grid mesh of 250,000 and 1,000,000
// triangles, ASCII and binary (written once by the legacy writer), beside the
// FBX 6 reader on the same scene written by the 6.1 writer, in the same run.
// Each run reports the file size, the read rate ("MB/s") and the read's peak
// memory beyond its start ("extra_MB"); the legacy runs add their time and
// memory over the FBX 6 run of the same form and size ("time_vs_fbx6",
// "extra_vs_fbx6", goal at most 1.5), and the 1M runs their time over the
// 250k run of the same reader and form ("time_1M_over_250k", near 4 when
// linear).

#include "KitFbxBenchScenes.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

using kitfbxbench::MakeSixOrLegacyWriter;
using kitfbxbench::ProcessMemory;
using kitfbxbench::ResetPeakMemory;
using kitfbxbench::TriangleGridScene;

// The written files: (triangles, legacy, binary) -> path.
struct LegacyReadFiles {
  std::map<std::tuple<int, bool, bool>, std::string> paths;
  ~LegacyReadFiles() {
    for (const auto& entry : paths)
      std::filesystem::remove(entry.second);
  }
};

const std::string& LegacyReadFile(int triangles, bool legacy, bool binary) {
  static LegacyReadFiles files;
  const auto key = std::make_tuple(triangles, legacy, binary);
  auto found = files.paths.find(key);
  if (found != files.paths.end()) return found->second;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kitlegacyread-" + std::to_string(::getpid()) + "-" + std::to_string(triangles) +
                             (legacy ? "-5" : "-6") + (binary ? "b" : "a") + ".fbx"))
                               .string();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = TriangleGridScene(manager, triangles);
  std::unique_ptr<KFbxWriter> writer = MakeSixOrLegacyWriter(manager, legacy, binary);
  if (writer->OpenOutput(path.c_str())) {
    writer->WriteDocument(scene);
    writer->CloseOutput();
  }
  writer.reset();
  manager->Destroy();
  return files.paths.emplace(key, path).first->second;
}

// Seconds and extra memory of each run: (triangles, legacy, binary).
std::map<std::tuple<int, bool, bool>, std::pair<double, double>> gReadRuns;

// range(0): triangles; range(1): 6 or 5 (legacy); range(2): 1 binary.
void ReadLegacyTriangles(benchmark::State& state) {
  const int triangles = int(state.range(0));
  const bool legacy = state.range(1) == 5;
  const bool binary = state.range(2) != 0;
  const std::string& path = LegacyReadFile(triangles, legacy, binary);
  double seconds = 0, extra = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    ResetPeakMemory();
    const double before = ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    KFbxReader* reader = legacy ? static_cast<KFbxReader*>(KFbxNew<KFbxLegacyReader>(manager, nullptr, 0))
                                : static_cast<KFbxReader*>(KFbxNew<KFbx6Reader>(manager, nullptr, 0));
    KFbxScene* scene = KFbxScene::Create(manager, "read");
    bool ok = reader->OpenFile(path.c_str(), 0);
    ok = ok && (reader->ReadOptions(true), reader->ReadDocument(scene));
    reader->CloseFile();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    extra = std::max(extra, ProcessMemory("VmHWM:") - before);
    if (!ok) state.SkipWithError(reader->GetLastErrorText());
    KFbxDelete(reader);
    manager->Destroy();
  }
  const double runs = double(state.iterations());
  const double bytes = double(std::filesystem::file_size(path));
  state.counters["MB"] = bytes / 1e6;
  state.counters["MB/s"] = bytes / 1e6 / (seconds / runs);
  state.counters["extra_MB"] = extra / 1e6;
  const auto key = std::make_tuple(triangles, legacy, binary);
  gReadRuns[key] = {seconds / runs, extra};
  const auto fbx6 = gReadRuns.find(std::make_tuple(triangles, false, binary));
  if (legacy && fbx6 != gReadRuns.end()) {
    state.counters["time_vs_fbx6"] = seconds / runs / fbx6->second.first;
    state.counters["extra_vs_fbx6"] = extra / std::max(1.0, fbx6->second.second);
  }
  const auto small = gReadRuns.find(std::make_tuple(250000, legacy, binary));
  if (triangles == 1000000 && small != gReadRuns.end())
    state.counters["time_1M_over_250k"] = seconds / runs / small->second.first;
}

// The FBX 6 runs of each size first: the legacy runs compare with them.
BENCHMARK(ReadLegacyTriangles)
    ->ArgsProduct({{250000, 1000000}, {6, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
