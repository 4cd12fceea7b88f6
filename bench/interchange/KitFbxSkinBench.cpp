// A skinned mesh through the FBX 7 writer and reader as binary 7200: a grid
// of about 25,000 and about 100,000 points, 64 bones, one skin with 64
// clusters, 4 weights per point. Each run reports the file size
// ("file_MB"), the write and read times, the memory the read scene holds
// ("scene_MB"), the write's and the read's peaks beyond their start
// ("write_peak_MB", "read_peak_MB"; the goal is at most scene_MB + file_MB),
// the floors of the same run (fwrite and fread of the file's bytes,
// "fwrite_ms", "fread_ms") and the time over the floor ("write_x_fwrite",
// "read_x_fread"). The large run over the small one ("write_ratio",
// "read_ratio") is near 4 when both are linear in the point count.

#include "KitFbxBenchScenes.h"

#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBones = 64;
constexpr int kWeightsPerPoint = 4;

// The grid with kBones limb nodes and the skin: point i is weighted 0.25 to
// bones i, i + 16, i + 32 and i + 48 (mod 64).
KFbxScene* SkinnedGrid(KFbxKitManager* manager, int side) {
  KFbxScene* scene = kitfbxbench::TriangleGridScene(manager, 2 * side * side);
  const KFbxClassHandle meshClass = KFbxMesh::ClassId();
  auto* mesh = static_cast<KFbxMesh*>(scene->GetSrcObject(&meshClass, 0));
  const int points = mesh->ControlPointCount();
  KFbxSkin* skin = KFbxSkin::Create(scene, "skin");
  mesh->AttachDeformer(skin);
  std::vector<KFbxCluster*> clusters;
  char name[32];
  for (int b = 0; b < kBones; ++b) {
    std::snprintf(name, sizeof(name), "bone%d", b);
    KFbxSkeleton* bone = KFbxSkeleton::Create(scene, name);
    bone->SetSkeletonType(eKFbxSkeletonLimbNode);
    KFbxNode* node = KFbxNode::Create(scene, name);
    node->SetNodeAttribute(bone);
    scene->GetRootNode()->AddChild(node);
    KFbxCluster* cluster = KFbxCluster::Create(scene, name);
    cluster->SetLink(node);
    cluster->SetTransformLinkMatrix(
        KFbxAffineMat44(KFbxVector4(b * 0.5, 0, 0), KFbxVector4(0, 0, b), KFbxVector4(1, 1, 1)));
    skin->AddCluster(cluster);
    clusters.push_back(cluster);
  }
  for (int i = 0; i < points; ++i)
    for (int k = 0; k < kWeightsPerPoint; ++k)
      clusters[size_t((i + k * (kBones / kWeightsPerPoint)) % kBones)]->AddControlPointIndex(i, 0.25);
  return scene;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FwriteFreadSeconds(const std::string& path, double& readSeconds) {
  std::vector<char> bytes(size_t(std::filesystem::file_size(path)));
  const std::string copy = path + ".copy";
  auto start = std::chrono::steady_clock::now();
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) bytes.clear();
    std::fclose(in);
  }
  readSeconds = Since(start);
  start = std::chrono::steady_clock::now();
  if (FILE* out = std::fopen(copy.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const double writeSeconds = Since(start);
  std::filesystem::remove(copy);
  return writeSeconds;
}

double gSmallWrite = 0, gSmallRead = 0;

// range(0): grid side (points (side + 1)^2).
void SkinnedMeshBinary7200(benchmark::State& state) {
  const int side = int(state.range(0));
  KFbxFbxReadersInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kitfbxskinbench-" + std::to_string(::getpid()) + ".fbx")).string();
  double write = 0, read = 0, writePeak = 0, readPeak = 0, scene = 0, fwriteFloor = 0, freadFloor = 0;
  for (auto _ : state) {
    KFbxScene* written = SkinnedGrid(manager, side);
    kitfbxbench::ResetPeakMemory();
    double before = kitfbxbench::ProcessMemory("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    {
      KFbx7Writer writer(manager, nullptr, KFbx7Writer::eBINARY, 0);
      writer.SetFileVersion("FBX201200");
      if (!writer.OpenOutput(path.c_str()) || !writer.WriteDocument(written) || !writer.CloseOutput())
        state.SkipWithError(writer.GetLastErrorText());
    }
    write += Since(start);
    writePeak = std::max(writePeak, kitfbxbench::ProcessMemory("VmHWM:") - before);
    written->DestroyWithContents();

    KFbxScene* readScene = KFbxScene::Create(manager, "read");
    kitfbxbench::ResetPeakMemory();
    before = kitfbxbench::ProcessMemory("VmRSS:");
    start = std::chrono::steady_clock::now();
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(manager, nullptr, 0);
    const bool ok = reader->OpenFile(path.c_str(), 0) && reader->ReadOptions(true) && reader->ReadDocument(readScene);
    if (!ok) state.SkipWithError(reader->GetLastErrorText());
    KFbxDelete(reader);
    read += Since(start);
    readPeak = std::max(readPeak, kitfbxbench::ProcessMemory("VmHWM:") - before);
    scene = std::max(scene, kitfbxbench::ProcessMemory("VmRSS:") - before);
    const KFbxClassHandle clusterClass = KFbxCluster::ClassId();
    if (ok && readScene->GetSrcObjectCount(&clusterClass) != kBones) state.SkipWithError("cluster count differs");
    readScene->DestroyWithContents();
    double freadSeconds = 0;
    fwriteFloor += FwriteFreadSeconds(path, freadSeconds);
    freadFloor += freadSeconds;
  }
  const double fileBytes = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["points"] = double((side + 1) * (side + 1));
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["write_ms"] = write / runs * 1e3;
  state.counters["read_ms"] = read / runs * 1e3;
  state.counters["fwrite_ms"] = fwriteFloor / runs * 1e3;
  state.counters["fread_ms"] = freadFloor / runs * 1e3;
  state.counters["write_x_fwrite"] = write / fwriteFloor;
  state.counters["read_x_fread"] = read / freadFloor;
  state.counters["scene_MB"] = scene / 1e6;
  state.counters["write_peak_MB"] = writePeak / 1e6;
  state.counters["read_peak_MB"] = readPeak / 1e6;
  if (gSmallWrite == 0) {
    gSmallWrite = write / runs;
    gSmallRead = read / runs;
  } else {
    state.counters["write_ratio"] = write / runs / gSmallWrite;
    state.counters["read_ratio"] = read / runs / gSmallRead;
  }
}

// About 25,000 and 100,000 points.
BENCHMARK(SkinnedMeshBinary7200)->Arg(157)->Arg(315)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
