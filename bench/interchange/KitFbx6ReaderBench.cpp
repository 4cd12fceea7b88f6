// The FBX 6 reader on node files of the 6.1 writer (markers and nulls under
// the root, binary, with the writer's "Summary" section).
//
// ReadFbx6Options: open (no statistics, no preview) and the options pass at
// 1,000 and 100,000 nodes; the summary answers without the main section, so
// "ratio" (large over small) should stay near the ratio of the plain file
// opens measured beside it ("open_ratio"), which the field file's load of
// the bytes sets, and far below the node ratio of 100.
//
// ReadFbx6Document: the whole read at 10,000 and 100,000 nodes with the file
// size, "MB/s" beside fread of the same file ("fread_MB/s"); "ratio" is near
// 10 when the read is linear.

#include "KitFbxBenchScenes.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/io/KFbxFieldFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

using Fbx6Clock = std::chrono::steady_clock;

double Fbx6Seconds(Fbx6Clock::time_point start) {
  return std::chrono::duration<double>(Fbx6Clock::now() - start).count();
}

// Writes the node scene as binary 6.1; empty on failure.
std::string WriteFbx6NodeFile(KFbxKitManager* manager, int count, benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kitfbx6bench-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".fbx"))
                               .string();
  KFbxScene* written = kitfbxbench::NodeScene(manager, count);
  KFbx6Writer writer(manager, nullptr, KFbx6Writer::eBINARY, 0);
  if (!writer.OpenOutput(path.c_str()) || !writer.WriteDocument(written) || !writer.CloseOutput()) {
    state.SkipWithError(writer.GetLastErrorText());
    written->DestroyWithContents();
    return std::string();
  }
  written->DestroyWithContents();
  return path;
}

std::map<int, double> gFbx6SmallSeconds;
std::map<int, double> gFbx6SmallOpen;

void ReadFbx6Options(benchmark::State& state) {
  const int count = int(state.range(0));
  KFbxFbx6ReaderInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  const std::string path = WriteFbx6NodeFile(manager, count, state);
  double seconds = 0, open = 0;
  for (auto _ : state) {
    if (path.empty()) break;
    auto start = Fbx6Clock::now();
    KFbx6Reader* reader = KFbxNew<KFbx6Reader>(manager, nullptr, 0);
    if (!reader->OpenFile(path.c_str(), 0) || !reader->ReadOptions(false))
      state.SkipWithError("no summary answered the options");
    KFbxDelete(reader);
    seconds += Fbx6Seconds(start);
    start = Fbx6Clock::now();
    KFbxFieldFile plain;
    plain.Open(path.c_str());
    plain.Close();
    open += Fbx6Seconds(start);
  }
  if (!path.empty()) std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["open_ms"] = open / runs * 1e3;
  if (count == 1000) {
    gFbx6SmallSeconds[0] = seconds / runs;
    gFbx6SmallOpen[0] = open / runs;
  } else if (gFbx6SmallSeconds.count(0)) {
    state.counters["ratio"] = seconds / runs / gFbx6SmallSeconds[0];
    state.counters["open_ratio"] = open / runs / gFbx6SmallOpen[0];
  }
}

void ReadFbx6Document(benchmark::State& state) {
  const int count = int(state.range(0));
  KFbxFbx6ReaderInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  const std::string path = WriteFbx6NodeFile(manager, count, state);
  const double fileBytes = path.empty() ? 0.0 : double(std::filesystem::file_size(path));
  double seconds = 0, floor = 0;
  for (auto _ : state) {
    if (path.empty()) break;
    KFbxScene* read = KFbxScene::Create(manager, "read");
    auto start = Fbx6Clock::now();
    KFbx6Reader* reader = KFbxNew<KFbx6Reader>(manager, nullptr, 0);
    const bool ok = reader->OpenFile(path.c_str(), 0) && reader->ReadOptions(true) && reader->ReadDocument(read);
    if (!ok) state.SkipWithError(reader->GetLastErrorText());
    KFbxDelete(reader);
    seconds += Fbx6Seconds(start);
    if (ok && read->GetRootNode()->GetChildCount() != count) state.SkipWithError("node count differs");
    read->DestroyWithContents();
    start = Fbx6Clock::now();
    std::vector<char> bytes(static_cast<size_t>(fileBytes));
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
      if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) bytes.clear();
      std::fclose(in);
    }
    benchmark::DoNotOptimize(bytes.data());
    floor += Fbx6Seconds(start);
  }
  if (!path.empty()) std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["MB/s"] = fileBytes / 1e6 / (seconds / runs);
  state.counters["fread_MB/s"] = fileBytes / 1e6 / (floor / runs);
  if (count == 10000)
    gFbx6SmallSeconds[1] = seconds / runs;
  else if (gFbx6SmallSeconds.count(1))
    state.counters["ratio"] = seconds / runs / gFbx6SmallSeconds[1];
}

BENCHMARK(ReadFbx6Options)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ReadFbx6Document)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
