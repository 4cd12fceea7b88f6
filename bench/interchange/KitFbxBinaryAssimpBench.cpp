// Binary FBX of a 2,000,000-triangle grid mesh, the kit beside assimp on the
// same file. The file is the kit's binary FBX 7.2 (its newest written
// version) signed with the 20 bytes that assimp's own binary export starts
// with, so that assimp opens it and the kit reads it as another program's
// file. Read: the kit's FBX 7
// reader against `assimp info FILE -r`; write: the kit reading the file and
// writing it again as binary FBX against `assimp export FILE OUT -ffbx`
// (which reads it too). Each side runs in a child process: wall seconds and
// peak resident memory, and the ratios kit / assimp ("time_ratio",
// "memory_ratio"; at most 1 is the goal).

#include "KitFbxBenchScenes.h"
#include "bench/interchange/KitColladaBench.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kit_collada_bench::BenchInChild;
using kit_collada_bench::BenchRun;
using kit_collada_bench::kBenchConverter;

constexpr int kTriangles = 2000000;

struct BinaryAssimpFile {
  std::string path;
  ~BinaryAssimpFile() {
    if (!path.empty()) std::filesystem::remove(path);
  }
};

// The shared file; empty when it could not be written.
const std::string& BinaryAssimpPath() {
  static BinaryAssimpFile file;
  if (!file.path.empty()) return file.path;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbxbin-" + std::to_string(::getpid()) + ".fbx")).string();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = kitfbxbench::TriangleGridScene(manager, kTriangles);
  bool written = false;
  {
    KFbx7Writer writer(manager, nullptr, KFbx7Writer::eBINARY, 0);
    if (writer.OpenOutput(path.c_str())) {
      written = writer.WriteDocument(scene);
      written = writer.CloseOutput() && written;
    }
  }
  manager->Destroy();
  if (written) {
    // assimp's signature, taken from its binary export of a triangle.
    const std::string obj = path + ".obj", probe = path + ".probe.fbx";
    std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string command =
        std::string(kBenchConverter) + " export '" + obj + "' '" + probe + "' -ffbx >/dev/null 2>&1";
    char signature[20] = {};
    written = std::system(command.c_str()) == 0 && bool(std::ifstream(probe, std::ios::binary).read(signature, 20));
    std::filesystem::remove(obj);
    std::filesystem::remove(probe);
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    written = written && bool(out.write(signature, 20));
  }
  if (written) file.path = path;
  return file.path;
}

bool KitRead(const std::string& path, const std::string& writeTo) {
  KFbxFbxReadersInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "read");
  auto* reader = KFbxNew<KFbx7Reader>(manager, nullptr, 0);
  bool ok = reader->OpenFile(path.c_str(), 0) && reader->ReadOptions(true) && reader->ReadDocument(scene);
  if (ok && !writeTo.empty()) {
    KFbx7Writer writer(manager, nullptr, KFbx7Writer::eBINARY, 0);
    ok = writer.OpenOutput(writeTo.c_str()) && writer.WriteDocument(scene);
    ok = writer.CloseOutput() && ok;
  }
  return ok;
}

BenchRun Converter(const std::string& command) {
  return BenchInChild([&] {
    ::execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    return false;
  });
}

// range(0): 0 read, 1 read and write.
void BinaryFbxBesideAssimp(benchmark::State& state) {
  if (!std::filesystem::exists(kBenchConverter)) {
    state.SkipWithError("assimp is not installed");
    return;
  }
  const std::string& path = BinaryAssimpPath();
  if (path.empty()) {
    state.SkipWithError("the writer could not write the file");
    return;
  }
  const bool write = state.range(0) == 1;
  const std::string kitOut = path + ".kit.fbx", converterOut = path + ".assimp.fbx";
  BenchRun kit, converter;
  for (auto _ : state) {
    kit = BenchInChild([&] { return KitRead(path, write ? kitOut : std::string()); });
    const std::string tool = kBenchConverter;
    converter = Converter(write ? tool + " export '" + path + "' '" + converterOut + "' -ffbx"
                                : tool + " info '" + path + "' -r");
    state.SetIterationTime(kit.seconds);
  }
  std::filesystem::remove(kitOut);
  std::filesystem::remove(converterOut);
  if (!kit.ok) state.SkipWithError("the kit failed");
  if (!converter.ok) state.SkipWithError("assimp failed");
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  state.counters["kit_s"] = kit.seconds;
  state.counters["assimp_s"] = converter.seconds;
  state.counters["kit_MB"] = kit.peakMB;
  state.counters["assimp_MB"] = converter.peakMB;
  if (converter.seconds > 0) state.counters["time_ratio"] = kit.seconds / converter.seconds;
  if (converter.peakMB > 0) state.counters["memory_ratio"] = kit.peakMB / converter.peakMB;
}

BENCHMARK(BinaryFbxBesideAssimp)
    ->ArgName("write")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
