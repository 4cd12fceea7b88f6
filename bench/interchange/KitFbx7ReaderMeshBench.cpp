// The FBX 7 reader on the 1,000,000-triangle grid mesh at x1, x2 and x4,
// written once by the FBX 7 writer as ASCII, as raw binary and as binary with
// compressed arrays. Each read runs in a child process so that its peak
// resident memory is its own: the file size, the read rate ("MB/s"), the
// child's peak ("peak_MB", to be compared with file_MB plus the scene plus
// the largest array), the time over the x1 run of the same form
// ("time_over_x1", near 2 and 4 when linear) and, for the ASCII file, the
// OBJ converter's own "info" read of the same file in the same run
// ("converter_s", "time_ratio" = kit / converter, below 1 is faster). The
// same scene written by the 6.1 writer (ASCII and binary) is read by the FBX 6
// reader beside them ("time_vs_fbx7": over the FBX 7 read of the same form and
// size, goal at most 2).

#include "KitFbxBenchScenes.h"
#include "bench/interchange/KitColladaBench.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

using kit_collada_bench::BenchInChild;
using kit_collada_bench::BenchRun;
using kit_collada_bench::kBenchConverter;

// The 6.1 forms are read by the FBX 6 reader, beside the FBX 7 read of the
// same form.
enum Fbx7MeshForm {
  kFbx7MeshAscii = 0,
  kFbx7MeshRaw = 1,
  kFbx7MeshCompressed = 2,
  kFbx6MeshAscii = 3,
  kFbx6MeshBinary = 4
};

bool Fbx7MeshIsSix(int form) { return form == kFbx6MeshAscii || form == kFbx6MeshBinary; }

struct Fbx7MeshFiles {
  std::map<std::pair<int, int>, std::string> paths;
  ~Fbx7MeshFiles() {
    for (const auto& entry : paths)
      std::filesystem::remove(entry.second);
  }
};

// The file of scale millions of triangles in the form; empty when it could
// not be written.
const std::string& Fbx7MeshFile(int scale, int form) {
  static Fbx7MeshFiles files;
  const auto key = std::make_pair(scale, form);
  if (auto found = files.paths.find(key); found != files.paths.end()) return found->second;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbx7mesh-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(scale) + "-" + std::to_string(form) + ".fbx"))
          .string();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = kitfbxbench::TriangleGridScene(manager, 1000000 * scale);
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "export");
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", form == kFbx7MeshCompressed);
  bool written = false;
  {
    std::unique_ptr<KFbxWriter> writer;
    if (Fbx7MeshIsSix(form))
      writer = kitfbxbench::MakeSixOrLegacyWriter(manager, false, form == kFbx6MeshBinary);
    else
      writer = std::make_unique<KFbx7Writer>(manager, nullptr,
                                             form == kFbx7MeshAscii ? KFbx7Writer::eASCII : KFbx7Writer::eBINARY, 0);
    writer->SetIOSettings(settings);
    if (writer->OpenOutput(path.c_str())) {
      written = writer->WriteDocument(scene);
      written = writer->CloseOutput() && written;
    }
  }
  manager->Destroy();
  if (!written) std::filesystem::remove(path);
  return files.paths.emplace(key, written ? path : std::string()).first->second;
}

std::map<int, double> gFbx7MeshSecondsAtX1;
// Seconds of each run: (scale, form).
std::map<std::pair<int, int>, double> gFbx7MeshSeconds;

// range(0): scale (millions of triangles); range(1): Fbx7MeshForm.
void ReadFbx7Mesh(benchmark::State& state) {
  const int scale = int(state.range(0));
  const int form = int(state.range(1));
  const std::string& path = Fbx7MeshFile(scale, form);
  if (path.empty()) {
    state.SkipWithError("the writer could not write the file");
    return;
  }
  BenchRun kit, converter;
  for (auto _ : state) {
    kit = BenchInChild([&] {
      KFbxFbxReadersInitialize();
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxScene* scene = KFbxScene::Create(manager, "read");
      KFbxReader* reader = Fbx7MeshIsSix(form) ? static_cast<KFbxReader*>(KFbxNew<KFbx6Reader>(manager, nullptr, 0))
                                               : static_cast<KFbxReader*>(KFbxNew<KFbx7Reader>(manager, nullptr, 0));
      const bool read = reader->OpenFile(path.c_str(), 0) && reader->ReadOptions(true) && reader->ReadDocument(scene);
      return read;
    });
    if (form == kFbx7MeshAscii && std::filesystem::exists(kBenchConverter)) {
      converter = BenchInChild([&] {
        const std::string command = std::string(kBenchConverter) + " info '" + path + "' >/dev/null 2>&1";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return false;
      });
    }
    state.SetIterationTime(kit.seconds);
  }
  if (!kit.ok) state.SkipWithError("the kit's read failed");
  const double megabytes = double(std::filesystem::file_size(path)) / 1e6;
  state.counters["file_MB"] = megabytes;
  state.counters["MB/s"] = kit.seconds > 0 ? megabytes / kit.seconds : 0;
  state.counters["peak_MB"] = kit.peakMB;
  if (scale == 1) gFbx7MeshSecondsAtX1[form] = kit.seconds;
  gFbx7MeshSeconds[{scale, form}] = kit.seconds;
  // The FBX 6 read over the FBX 7 read of the same form (goal at most 2).
  const int seven = form == kFbx6MeshAscii ? kFbx7MeshAscii : kFbx7MeshRaw;
  if (auto same = gFbx7MeshSeconds.find({scale, seven}); Fbx7MeshIsSix(form) && same != gFbx7MeshSeconds.end())
    state.counters["time_vs_fbx7"] = kit.seconds / same->second;
  if (auto x1 = gFbx7MeshSecondsAtX1.find(form); scale > 1 && x1 != gFbx7MeshSecondsAtX1.end())
    state.counters["time_over_x1"] = kit.seconds / x1->second;
  if (form == kFbx7MeshAscii && converter.seconds > 0) {
    state.counters["converter_s"] = converter.seconds;
    state.counters["converter_ok"] = converter.ok ? 1 : 0;
    state.counters["time_ratio"] = kit.seconds / converter.seconds;
    state.counters["converter_MB"] = converter.peakMB;
  }
}

BENCHMARK(ReadFbx7Mesh)
    ->ArgsProduct({{1, 2, 4}, {kFbx7MeshAscii, kFbx7MeshRaw, kFbx7MeshCompressed, kFbx6MeshAscii, kFbx6MeshBinary}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
