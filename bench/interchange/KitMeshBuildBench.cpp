// Building a kit mesh as a reader does: control points, then polygons through
// BeginPolygon / AddPolygon with by-polygon material indices (4 materials) and
// by-polygon-vertex UV indices, then per-corner normals written through the
// element array's buffer. Shapes: quads, and mixed polygons of 5 to 8 corners;
// sizes 250,000, 500,000 and 1,000,000 polygons.
//
// The floor measured beside each build, in the same run, is a memcpy of arrays
// of the same sizes as the finished mesh holds (corners, material and UV
// indices, normals, control points) into fresh memory: "vs_memcpy" is the build
// time over that copy. "ratio" is the time per polygon over that of the 250,000 run of the same
// shape (near 1 when building stays linear). Times are processor time; the
// machine is shared. heap_B is the heap the mesh holds per byte of its arrays;
// peak_rss_MB is the process's peak resident size so far (run one shape per
// process, with --benchmark_filter, for comparable peaks).

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Heap in use, blocks of their own (large arrays) included.
long KitMeshHeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return long(info.uordblks + info.hblkhd);
}

long KitMeshPeakResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof(line), file))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(file);
  return kib * 1024;
}

double KitMeshNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::map<int, double>& KitMeshSmallRuns() {
  static std::map<int, double> runs;
  return runs;
}

// Corners of polygon p: 4 for quads, 5 to 8 for mixed polygons.
int KitMeshCorners(int shape, int p) { return shape == 0 ? 4 : 5 + (p * 7 + p / 3) % 4; }

// Builds the mesh; answers its corner count.
int KitMeshBuild(KFbxKitManager* manager, int shape, int polygons) {
  const int points = 1 << 16;
  KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
  mesh->InitControlPoints(points);
  KFbxVector4* data = mesh->ControlPointData();
  for (int i = 0; i < points; ++i)
    data[i] = KFbxVector4(i % 256, i / 256, 0, 1);
  for (int m = 0; m < 4; ++m)
    mesh->AddMaterial(KFbxSurfaceMaterial::Create(manager, "m"), 0, nullptr, true);
  mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  mesh->AddUVElement("uv");
  mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eDiffuseTextures);
  for (int u = 0; u < 8; ++u)
    mesh->AddChannelUV(KFbxVector2(u / 8.0, 1 - u / 8.0), KFbxLayerElement::eDiffuseTextures);
  int cursor = 0;
  for (int p = 0; p < polygons; ++p) {
    mesh->BeginPolygon(p % 4);
    const int corners = KitMeshCorners(shape, p);
    for (int k = 0; k < corners; ++k)
      mesh->AddPolygon((cursor + k) & (points - 1), k);
    cursor += corners;
    mesh->FinishPolygon();
  }
  const int count = mesh->GetPolygonVertexCount();
  mesh->InitNormals(count);
  KFbxLayerElementArray& normals = mesh->GetLayer(0)->GetNormals()->GetDirectArray();
  KFbxVector4* values = normals.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  for (int i = 0; i < count; ++i)
    values[i] = KFbxVector4(0, 0, 1, 0);
  void* buffer = values;
  normals.ReturnBuffer(buffer, 15);
  return count;
}

void KitMeshBuildRun(benchmark::State& state) {
  const int polygons = int(state.range(0));
  const int shape = int(state.range(1));
  double build = 0, copy = 0;
  double heapPerByte = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    const long before = KitMeshHeapBytes();
    double start = KitMeshNow();
    const int corners = KitMeshBuild(manager, shape, polygons);
    build += KitMeshNow() - start;
    // Corners, UV indices (int32 each), material indices, normals, control points, polygon records.
    const size_t bytes = size_t(corners) * (4 + 4 + 32) + size_t(polygons) * (4 + 12) + (size_t(1) << 16) * 32;
    heapPerByte += double(KitMeshHeapBytes() - before) / double(bytes);

    // Into fresh memory, as the mesh's arrays are: the copy pays the first touch too.
    std::vector<char> from(bytes, 1);
    std::unique_ptr<char[]> to(new char[bytes]);
    start = KitMeshNow();
    std::memcpy(to.get(), from.data(), bytes);
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
    copy += KitMeshNow() - start;
    manager->Destroy();
  }
  const double runs = double(state.iterations());
  state.counters["build_ms"] = 1e3 * build / runs;
  state.counters["memcpy_ms"] = 1e3 * copy / runs;
  state.counters["vs_memcpy"] = build / copy;
  state.counters["heap_B"] = heapPerByte / runs;
  state.counters["peak_rss_MB"] = double(KitMeshPeakResidentBytes()) / 1e6;
  const double perPolygon = build / runs / double(polygons);
  if (polygons == 250000)
    KitMeshSmallRuns()[shape] = perPolygon;
  else if (KitMeshSmallRuns().count(shape))
    state.counters["ratio"] = perPolygon / KitMeshSmallRuns()[shape];
}
BENCHMARK(KitMeshBuildRun)
    ->ArgNames({"polygons", "mixed"})
    ->Args({250000, 0})
    ->Args({500000, 0})
    ->Args({1000000, 0})
    ->Args({250000, 1})
    ->Args({500000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
