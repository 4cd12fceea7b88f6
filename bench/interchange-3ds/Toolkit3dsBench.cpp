// The 3DS toolkit's database round trip at x1, x2 and x4: 200 meshes of
// 60,000 faces (30,351 vertices, smoothing groups, one material group), 400
// materials with a texture map and 200 object nodes with 30 position and
// rotation keys at x1. The timed work loads the file, reads every mesh,
// material and object motion, stores each into a new scene database and saves
// it. Each run is a child process: the counters are its seconds, its peak RSS
// and the ratio of its seconds to those of the run of half the size (linear
// work gives 2). Floor in the same run: the file copied through a 1 MB buffer.
#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../interchange-formats/BenchChildRun.h"

namespace {

namespace fs = std::filesystem;

// Compares a full database round trip of the 3DS toolkit with a plain file copy. ToolkitRun drives
// both: it takes a source file from SourceFile, which has WriteSource build it once per scale,
// then runs RoundTrip or CopyFloor in a child process and turns the returned seconds into
// counters. Work that returns a negative number has failed. The times stay in one map in the
// parent, so the floor has to run before the round trip, and each scale before its double, for the
// ratios to appear.
const fs::path& ToolkitFolder() {
  static const formats_bench::TemporaryFolder folder("tdsbench");
  return folder.path;
}

constexpr int kMeshes = 200, kMaterials = 400, kNodes = 200, kKeys = 30;
// Both counts must stay below 65,536 because vertex and face numbers are held in uint16_t: the
// last vertex is 30,350 and the last face 59,999.
constexpr int kRows = 151, kColumns = 201;  // 30,351 vertices, 60,000 faces

void FillMesh(MeshRecord3ds* m, int index) {
  std::snprintf(m->name, sizeof m->name, "m%d", index % 100000);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      m->vertices[r * kColumns + c] = {float(c), float(r), float(index)};
  int f = 0;
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      // The corners of one grid cell, in rows of 201 vertices. At r = 0, c = 0 they are a = 0, b =
      // 1, d = 201, e = 202, which gives the faces (0, 1, 202) and (0, 202, 201) on either side of
      // the diagonal a-e.
      uint16_t a = uint16_t(r * kColumns + c), b = uint16_t(a + 1), d = uint16_t(a + kColumns), e = uint16_t(d + 1);
      // The bit cycles through 1, 2, 4, 8 by face number. It must be set before the faces line,
      // whose f++ moves on to the next face.
      m->smoothing[f] = 1u << (f % 4);
      m->faces[f++] = {a, b, e, 7};
      m->smoothing[f] = 1u << (f % 4);
      m->faces[f++] = {a, e, d, 7};
    }
  for (int i = 0; i < 12; ++i)
    m->localAxes[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  // Needs the final f, 60,000 here, as the length of the list, and must come before the loop below
  // that fills it.
  NewGroupFaceList3ds(m, 0, uint16_t(f));
  m->groups[0].faceCount = uint16_t(f);
  // The remainder stays within mat0 to mat399, which WriteSource stores at every scale; mesh 401
  // refers to mat1.
  std::snprintf(m->groups[0].name, sizeof m->groups[0].name, "mat%d", index % kMaterials);
  for (int i = 0; i < f; ++i)
    m->groups[0].faces[i] = uint16_t(i);
}

// Returns a status, not a time: RunInChild treats a value below 0 as failure, so 0 stands for
// success.
double WriteSource(const fs::path& path, int scale) {
  ClearErrors3ds();
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  NewDatabase3ds(db, kSceneDatabase3ds);
  MaterialRecord3ds* material = nullptr;
  NewMaterialRecord3ds(&material);
  for (int i = 0; i < kMaterials * scale; ++i) {
    std::snprintf(material->name, sizeof material->name, "mat%d", i % 100000);
    material->diffuse = {0.5f, 0.25f, float(i % 2)};
    std::snprintf(material->texture.name, sizeof material->texture.name, "t%d.jpg", i % 10000);
    material->texture.strength = 1.0f;
    StoreMaterial3ds(db, material);
  }
  FreeMaterialRecord3ds(&material);
  const uint16_t vertices = kRows * kColumns, faces = 2 * (kRows - 1) * (kColumns - 1);
  for (int i = 0; i < kMeshes * scale; ++i) {
    MeshRecord3ds* mesh = nullptr;
    NewMeshRecord3ds(&mesh, vertices, faces, kMeshVertices3ds | kMeshFaces3ds | kMeshSmoothing3ds);
    mesh->groupCount = 1;
    // The record was created without the groups flag, so the group array has to be made here,
    // before FillMesh writes to groups[0].
    ResizeMeshArrays3ds(mesh, kMeshGroups3ds);
    FillMesh(mesh, i);
    StoreMesh3ds(db, mesh);
    FreeMeshRecord3ds(&mesh);
  }
  for (int i = 0; i < kNodes * scale; ++i) {
    ObjectMotion3ds* motion = nullptr;
    NewObjectMotion3ds(&motion, kKeys, kKeys, 1, 0, 0);
    std::snprintf(motion->name, sizeof motion->name, "m%d", i % 100000);
    for (int k = 0; k < kKeys; ++k) {
      motion->position.keys[k].frame = motion->rotation.keys[k].frame = uint32_t(k);
      motion->position.values[k] = {float(k), 0, 0};
      motion->rotation.values[k] = {0.1f, 0, 0, 1};
    }
    StoreObjectMotion3ds(db, motion);
    FreeObjectMotion3ds(&motion);
  }
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "wb");
  SaveDatabase3ds(file, db);
  CloseAllChunkFiles3ds();
  FreeDatabaseRecord3ds(&db);
  return ErrorPending3ds() ? -1.0 : 0.0;
}

// Writes the x-scale source file once, in a child so that the runs measured
// after it do not inherit its memory.
fs::path SourceFile(int scale) {
  const fs::path path = ToolkitFolder() / ("source" + std::to_string(scale) + ".3ds");
  double seconds = 0, peak = 0;
  if (!fs::exists(path) && !formats_bench::RunInChild([&] { return WriteSource(path, scale); }, seconds, peak))
    std::abort();
  return path;
}

// The clock runs from before the databases are created until both are freed, so the seconds
// include cleanup as well as loading, storing and saving. A pending error stops each loop early
// and makes the result -1.
double RoundTrip(const fs::path& source, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  ClearErrors3ds();
  ChunkDatabase3ds* from = nullptr;
  ChunkDatabase3ds* to = nullptr;
  NewDatabaseRecord3ds(&from);
  NewDatabaseRecord3ds(&to);
  NewDatabase3ds(to, kSceneDatabase3ds);
  LoadDatabase3ds(OpenChunkFile3ds(source.c_str(), "rb"), from);
  MaterialRecord3ds* material = nullptr;
  for (uint32_t i = 0, n = CountMaterials3ds(from); i < n && !ErrorPending3ds(); ++i) {
    GetMaterialByIndex3ds(from, i, &material);
    StoreMaterial3ds(to, material);
  }
  FreeMaterialRecord3ds(&material);
  for (uint32_t i = 0, n = CountMeshes3ds(from); i < n && !ErrorPending3ds(); ++i) {
    MeshRecord3ds* mesh = nullptr;
    GetMeshByIndex3ds(from, i, &mesh);
    StoreMesh3ds(to, mesh);
    FreeMeshRecord3ds(&mesh);
  }
  ObjectMotion3ds* motion = nullptr;
  for (uint32_t i = 0, n = CountObjectMotions3ds(from); i < n && !ErrorPending3ds(); ++i) {
    GetObjectMotionByIndex3ds(from, i, &motion);
    StoreObjectMotion3ds(to, motion);
  }
  FreeObjectMotion3ds(&motion);
  SaveDatabase3ds(OpenChunkFile3ds(target.c_str(), "wb"), to);
  CloseAllChunkFiles3ds();
  FreeDatabaseRecord3ds(&from);
  FreeDatabaseRecord3ds(&to);
  if (ErrorPending3ds()) return -1;
  return formats_bench::SecondsSince(start);
}

double CopyFloor(const fs::path& source, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* in = std::fopen(source.c_str(), "rb");
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!in || !out) return -1;
  std::vector<char> buffer(1 << 20);
  size_t got = 0;
  // The last read is usually shorter than the buffer, so got, not the buffer size, is the amount
  // to write.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    if (std::fwrite(buffer.data(), 1, got, out) != got) return -1;
  std::fclose(in);
  std::fclose(out);
  return formats_bench::SecondsSince(start);
}

// Keys are the name followed by the scale, such as roundtrip2. Only the parent fills the map; an
// entry made in a child would vanish with that child.
std::map<std::string, double>& ToolkitTimes() {
  static std::map<std::string, double> times;
  return times;
}

void ToolkitRun(benchmark::State& state, const std::string& name,
                const std::function<double(const fs::path&, const fs::path&)>& work) {
  const int scale = int(state.range(0));
  const fs::path source = SourceFile(scale);
  const fs::path target = ToolkitFolder() / (name + std::to_string(scale) + ".3ds");
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    if (!formats_bench::RunInChild([&] { return work(source, target); }, seconds, peak))
      state.SkipWithError("run failed");
    // After a failed run seconds is still 0, and the tests for > 0 below keep that entry from
    // becoming a divisor.
    ToolkitTimes()[name + std::to_string(scale)] = seconds;
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = double(fs::file_size(source)) / (1024.0 * 1024.0);
    // Scale 4 looks up scale 2. Scale 1 asks for a key ending in 0, which is never stored.
    auto half = ToolkitTimes().find(name + std::to_string(scale / 2));
    if (scale > 1 && half != ToolkitTimes().end() && half->second > 0)
      state.counters["ratio_to_half"] = seconds / half->second;
    auto floor = ToolkitTimes().find("floor" + std::to_string(scale));
    if (name != "floor" && floor != ToolkitTimes().end() && floor->second > 0)
      state.counters["ratio_to_floor"] = seconds / floor->second;
  }
  std::error_code ignored;
  fs::remove(target, ignored);
}

void BM_CopyFloor(benchmark::State& state) { ToolkitRun(state, "floor", CopyFloor); }
void BM_DatabaseRoundTrip(benchmark::State& state) { ToolkitRun(state, "roundtrip", RoundTrip); }

}  // namespace

// The child's own measurements are in the counters; the time printed by the library also covers
// forking and waiting in the parent.
BENCHMARK(BM_CopyFloor)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseRoundTrip)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
