// The FBX 7 writer on a scene of 10,000 and 100,000 nodes under the root
// (alternately marker and null attributes, as the scene benchmark builds
// them) and on a grid mesh of 100,000 and 1,000,000 quads, written as ASCII
// and as binary. Each run reports the file size, the write rate ("MB/s"),
// the writer's own peak memory beyond the scene ("extra_MB": the process's
// peak resident size during the write, reset before it, less the resident
// size at its start) and, as the floor measured in the same run, the rate of
// fwrite putting the same number of bytes into a file ("fwrite_MB/s"). The
// large run of each family over its small one ("ratio", printed at the end)
// is near 10 when the writer is linear in size; it is a counter of the
// large run.

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kitfbxbench::NodeScene;
using kitfbxbench::ProcessMemory;
using kitfbxbench::ResetPeakMemory;

KFbxScene* GridScene(KFbxKitManager* manager, int quads) {
  int side = 1;
  while (side * side < quads)
    ++side;
  KFbxScene* scene = KFbxScene::Create(manager, "grid");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "grid");
  const int points = (side + 1) * (side + 1);
  mesh->InitControlPoints(points);
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x)
      mesh->SetControlPointAt(KFbxVector4(x * 0.25, y * 0.25, (x * 7 + y * 3) % 11 * 0.125, 1.0), y * (side + 1) + x);
  for (int q = 0; q < quads; ++q) {
    const int x = q % side, y = q / side, corner = y * (side + 1) + x;
    mesh->BeginPolygon();
    mesh->AddPolygon(corner);
    mesh->AddPolygon(corner + 1);
    mesh->AddPolygon(corner + side + 2);
    mesh->AddPolygon(corner + side + 1);
  }
  KFbxNode* node = KFbxNode::Create(scene, "gridNode");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  return scene;
}

double FwriteSeconds(const std::string& path, size_t bytes) {
  std::vector<char> block(1 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  FILE* out = std::fopen(path.c_str(), "wb");
  for (size_t done = 0; out && done < bytes; done += block.size())
    std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), out);
  if (out) std::fclose(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of the small run of each family (mesh, binary).
std::map<std::pair<bool, bool>, double> gSmallSeconds;

// range(0): node count or quad count; range(1): 1 mesh, 0 nodes; range(2): 1 binary.
void WriteScene(benchmark::State& state) {
  const int size = int(state.range(0));
  const bool mesh = state.range(1) != 0;
  const bool binary = state.range(2) != 0;
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = mesh ? GridScene(manager, size) : NodeScene(manager, size);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbxbench-" + std::to_string(::getpid()) + ".fbx")).string();
  double seconds = 0, extra = 0, bytes = 0, floor = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const double before = ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    KFbx7Writer writer(manager, nullptr, binary ? KFbx7Writer::eBINARY : KFbx7Writer::eASCII, 0);
    KFbxProgress progress;
    bool ok = writer.OpenOutput(path.c_str());
    writer.SetProgressMeter(&progress);
    ok = ok && writer.WriteDocument(scene) && writer.CloseOutput();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    extra = std::max(extra, ProcessMemory("VmHWM:") - before);
    if (!ok) state.SkipWithError(writer.GetLastErrorText());
    bytes = double(std::filesystem::file_size(path));
    floor += FwriteSeconds(path, size_t(bytes));
  }
  std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["MB"] = bytes / 1e6;
  state.counters["MB/s"] = bytes / 1e6 / (seconds / runs);
  state.counters["fwrite_MB/s"] = bytes / 1e6 / (floor / runs);
  state.counters["extra_MB"] = extra / 1e6;
  const bool small = size == (mesh ? 100000 : 10000);
  if (small)
    gSmallSeconds[{mesh, binary}] = seconds / runs;
  else if (gSmallSeconds.count({mesh, binary}))
    state.counters["ratio"] = seconds / runs / gSmallSeconds[{mesh, binary}];
}

BENCHMARK(WriteScene)
    ->ArgsProduct({{10000, 100000}, {0}, {0, 1}})
    ->ArgsProduct({{100000, 1000000}, {1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
