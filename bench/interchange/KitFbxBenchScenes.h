#pragma once
// Scenes and memory probes shared by the FBX writer and reader benchmarks.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace kitfbxbench {

// VmRSS or VmHWM of this process in bytes.
inline double ProcessMemory(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) * 1024.0;
  return 0.0;
}

// Resets the peak resident size to the current one.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// count nodes under the root, alternately with marker and null attributes.
inline KFbxScene* NodeScene(KFbxKitManager* manager, int count) {
  KFbxScene* scene = KFbxScene::Create(manager, "nodes");
  KFbxNode* root = scene->GetRootNode();
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "n%d", i);
    KFbxNode* node = KFbxNode::Create(scene, name);
    if (i % 2)
      node->SetNodeAttribute(KFbxNull::Create(scene, name));
    else
      node->SetNodeAttribute(KFbxMarker::Create(scene, name));
    root->AddChild(node);
  }
  return scene;
}

// One mesh node: a grid of side x side quads (the smallest side giving at
// least the count), each split in two triangles, triangles of them made.
inline KFbxScene* TriangleGridScene(KFbxKitManager* manager, int triangles) {
  int side = 1;
  while (2 * side * side < triangles)
    ++side;
  KFbxScene* scene = KFbxScene::Create(manager, "triangles");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "grid");
  mesh->InitControlPoints((side + 1) * (side + 1));
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x)
      mesh->SetControlPointAt(KFbxVector4(x * 0.25, y * 0.25, (x * 7 + y * 3) % 11 * 0.125, 1.0), y * (side + 1) + x);
  for (int t = 0; t < triangles; ++t) {
    const int q = t / 2, x = q % side, y = q / side, corner = y * (side + 1) + x;
    mesh->BeginPolygon();
    if (t % 2 == 0) {
      mesh->AddPolygon(corner);
      mesh->AddPolygon(corner + 1);
      mesh->AddPolygon(corner + side + 2);
    } else {
      mesh->AddPolygon(corner);
      mesh->AddPolygon(corner + side + 2);
      mesh->AddPolygon(corner + side + 1);
    }
    mesh->FinishPolygon();
  }
  KFbxNode* node = KFbxNode::Create(scene, "gridNode");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  return scene;
}

// A 1,000,000-triangle grid scene made once per process, kept for every run.
struct SharedGridScene {
  KFbxKitManager* manager = nullptr;
  KFbxScene* scene = nullptr;
  ~SharedGridScene() {
    if (manager) manager->Destroy();
  }
};

inline SharedGridScene& MillionTriangleScene() {
  static SharedGridScene shared;
  if (!shared.manager) {
    shared.manager = KFbxKitManager::Create();
    shared.scene = TriangleGridScene(shared.manager, 1000000);
  }
  return shared;
}

// The legacy writer or the FBX 6.1 writer, binary or ASCII.
inline std::unique_ptr<KFbxWriter> MakeSixOrLegacyWriter(KFbxKitManager* manager, bool legacy, bool binary) {
  if (!legacy) return std::make_unique<KFbx6Writer>(manager, nullptr, binary ? 1 : 0, 0);
  auto writer = std::make_unique<KFbxLegacyWriter>(manager, nullptr, 0);
  writer->SetFileFormat(binary ? 1 : 0);
  return writer;
}

// Seconds per run and peak memory beyond the scene of one writer's runs.
struct WriteFigures {
  double seconds = 0;
  double extra = 0;
};

// Writes the million-triangle scene once per iteration with the writer that
// make(manager) returns (a std::unique_ptr<KFbxWriter>) into a temporary file
// named after stem; reports "MB", "MB/s" and "extra_MB" (peak resident size
// during the write, reset before it, less the resident size at its start).
template <typename MakeWriter>
WriteFigures TimeMillionTriangleWrites(benchmark::State& state, const char* stem, MakeWriter&& make) {
  SharedGridScene& shared = MillionTriangleScene();
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-" + std::to_string(::getpid()) + ".fbx"))
          .string();
  double seconds = 0, extra = 0, bytes = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const double before = ProcessMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<KFbxWriter> writer = make(shared.manager);
    KFbxProgress progress;
    bool ok = writer->OpenOutput(path.c_str());
    writer->SetProgressMeter(&progress);
    ok = ok && writer->WriteDocument(shared.scene) && writer->CloseOutput();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    extra = std::max(extra, ProcessMemory("VmHWM:") - before);
    if (!ok) state.SkipWithError(writer->GetLastErrorText());
    bytes = double(std::filesystem::file_size(path));
  }
  std::filesystem::remove(path);
  const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["MB"] = bytes / 1e6;
  state.counters["MB/s"] = bytes / 1e6 / (seconds / runs);
  state.counters["extra_MB"] = extra / 1e6;
  return {seconds / runs, extra};
}

// The reference writer's runs are kept per form (binary or not); a compared
// run adds "time_vs_<name>" and "extra_vs_<name>" over the reference run of
// its form.
inline void CompareWithReference(benchmark::State& state, std::map<bool, WriteFigures>& references, bool binary,
                                 bool isReference, const WriteFigures& run, const std::string& name) {
  if (isReference) {
    references[binary] = run;
    return;
  }
  auto reference = references.find(binary);
  if (reference == references.end()) return;
  state.counters["time_vs_" + name] = run.seconds / reference->second.seconds;
  state.counters["extra_vs_" + name] = run.extra / std::max(1.0, reference->second.extra);
}

}  // namespace kitfbxbench
