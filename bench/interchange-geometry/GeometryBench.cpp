// Mesh operations on quad grids and on meshes of mixed polygons (5 to 8
// corners) at 1x, 2x and 4x (the largest holds 1M polygons): the time per
// polygon should stay flat across the three sizes. Control-point normals run
// beside a plain cross-product loop over the same polygons (compare as a ratio).
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds synthetic polygon sets and times mesh operations on them. A set is generated once per
// shape and size, cached, and turned into a mesh with fixed random seeds, so repeated runs see the
// same input. MeshBench holds the shared timing loop: it either reuses one mesh or rebuilds it off
// the clock before each call. The plain normal loop skips that helper and works straight from the
// corner lists and the mesh's control points, which must describe the same set.
struct BenchPolygons {
  int points = 0;
  std::vector<int> corners;  // all polygons end to end
  std::vector<int> sizes;
};

// side x side quads over (side + 1)^2 points.
BenchPolygons QuadGrid(int quads) {
  BenchPolygons set;
  // The side is rounded, so a request that is no perfect square gives a nearby count: 500000
  // becomes 707 x 707 = 499849 quads.
  const int side = int(std::lround(std::sqrt(double(quads))));
  set.points = (side + 1) * (side + 1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x;
      // With side = 2, the first quad is 0, 1, 4, 3: two points along the row, then back along the
      // row above, which keeps the corners in loop order.
      set.corners.insert(set.corners.end(), {a, a + 1, a + side + 2, a + side + 1});
      set.sizes.push_back(4);
    }
  return set;
}

// Polygons of 5 to 8 corners walking along a band of points: neighbours
// share sides; one polygon in a hundred repeats a point (degenerate).
BenchPolygons Mixed(int polygons) {
  BenchPolygons set;
  std::mt19937 random(7);
  // The last polygon starts at polygons - 1 and has at most 8 corners, so its highest index is
  // polygons + 6 and stays in range.
  set.points = polygons + 8;
  for (int p = 0; p < polygons; ++p) {
    const int n = 5 + int(random() % 4);
    for (int k = 0; k < n; ++k)
      set.corners.push_back(p + k);
    // The last corner becomes the first again: five corners from p = 99 read 99, 100, 101, 102,
    // 99.
    if (p % 100 == 99) set.corners[set.corners.size() - 1] = p;
    set.sizes.push_back(n);
  }
  return set;
}

KFbxMesh* BuildMesh(KFbxKitManager* manager, const BenchPolygons& set) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, "bench");
  mesh->InitControlPoints(set.points);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> noise(0.0, 0.001);
  KFbxVector4* points = mesh->ControlPointData();
  // For a quad grid this recovers side + 1, the row length QuadGrid used for its indices, so index
  // y * (side + 1) + x lands near (x, y). The noise stays below 0.001 against a spacing of 1, so
  // grid neighbours keep their order.
  const int side = int(std::lround(std::sqrt(double(set.points))));
  for (int i = 0; i < set.points; ++i)
    points[i] = KFbxVector4(i % side + noise(random), i / side, noise(random), 1);
  size_t c = 0;
  for (int size : set.sizes) {
    mesh->BeginPolygon();
    for (int k = 0; k < size; ++k)
      mesh->AddPolygon(set.corners[c++]);
  }
  return mesh;
}

// Searches linearly, since few combinations are registered. The returned reference points into the
// vector and lasts until a call with a new pair makes it grow, so look the set up once per run and
// don't keep the reference.
const BenchPolygons& Polygons(bool mixed, int count) {
  static std::vector<std::pair<std::pair<bool, int>, BenchPolygons>> cache;
  for (auto& entry : cache)
    if (entry.first == std::make_pair(mixed, count)) return entry.second;
  cache.push_back({{mixed, count}, mixed ? Mixed(count) : QuadGrid(count)});
  return cache.back().second;
}

template <typename Run> void MeshBench(benchmark::State& state, bool fresh, Run run) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  const BenchPolygons& set = Polygons(state.range(1) != 0, int(state.range(0)));
  KFbxMesh* mesh = BuildMesh(manager, set);
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      // The old mesh goes before the new one is built, so two large copies don't exist side by
      // side. The first pass also replaces the mesh built above.
      mesh->Delete();
      mesh = BuildMesh(manager, set);
      state.ResumeTiming();
    }
    run(mesh);
  }
  // Counts the polygons really built, not the requested number, so the rate stays right where
  // QuadGrid rounds.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.sizes.size()));
  manager->Destroy();
}

void BM_RebuildEdges(benchmark::State& state) {
  MeshBench(state, false, [](KFbxMesh* mesh) {
    mesh->RebuildEdges();
    benchmark::DoNotOptimize(mesh->EdgeCount());
  });
}

void BM_ControlPointNormals(benchmark::State& state) {
  MeshBench(state, false, [](KFbxMesh* mesh) { mesh->ComputeControlPointNormals(false); });
}

// The floor: corner cross products summed per point into std::vector, normalised.
void BM_PlainNormalLoop(benchmark::State& state) {
  const BenchPolygons& set = Polygons(state.range(1) != 0, int(state.range(0)));
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxMesh* mesh = BuildMesh(manager, set);
  const KFbxVector4* p = mesh->ControlPointData();
  for (auto _ : state) {
    // Allocated and zeroed inside the timed loop, so that cost is part of the floor.
    std::vector<double> sums(size_t(set.points) * 3, 0.0);
    size_t start = 0;
    for (int size : set.sizes) {
      for (int k = 0; k < size; ++k) {
        const int c = set.corners[start + size_t(k)];
        const int a = set.corners[start + size_t(k == 0 ? size - 1 : k - 1)];
        const int b = set.corners[start + size_t(k + 1 == size ? 0 : k + 1)];
        const double u[3] = {p[a][0] - p[c][0], p[a][1] - p[c][1], p[a][2] - p[c][2]};
        const double v[3] = {p[b][0] - p[c][0], p[b][1] - p[c][1], p[b][2] - p[c][2]};
        double* s = &sums[size_t(c) * 3];
        // Adds next-edge cross previous-edge, so a counter-clockwise corner points up: next
        // (1,0,0) and previous (0,1,0) add (0,0,1). At a repeated point one edge is zero and the
        // corner adds nothing.
        s[0] += v[1] * u[2] - v[2] * u[1];
        s[1] += v[2] * u[0] - v[0] * u[2];
        s[2] += v[0] * u[1] - v[1] * u[0];
      }
      start += size_t(size);
    }
    for (size_t i = 0; i < sums.size(); i += 3) {
      const double length = std::sqrt(sums[i] * sums[i] + sums[i + 1] * sums[i + 1] + sums[i + 2] * sums[i + 2]);
      // A mixed set leaves its last point outside all polygons, so its sum stays zero; dividing by
      // that length would give NaN.
      if (length > 0) {
        sums[i] /= length;
        sums[i + 1] /= length;
        sums[i + 2] /= length;
      }
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.sizes.size()));
  manager->Destroy();
}

void BM_FindCoincidentControlPoints(benchmark::State& state) {
  MeshBench(state, false, [](KFbxMesh* mesh) {
    KFbxGeometryArray<int32_t> map;
    benchmark::DoNotOptimize(mesh->FindCoincidentControlPoints(map));
  });
}

void BM_RemoveBadPolygons(benchmark::State& state) {
  MeshBench(state, true, [](KFbxMesh* mesh) { benchmark::DoNotOptimize(mesh->RemoveBadPolygons()); });
}

void BM_SplitSharedControlPoints(benchmark::State& state) {
  MeshBench(state, true, [](KFbxMesh* mesh) {
    // The edge rebuild runs inside the timed body, so this result includes it as well as the
    // split.
    mesh->RebuildEdges();
    benchmark::DoNotOptimize(mesh->SplitSharedControlPoints());
  });
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int mixed : {0, 1})
    for (int n : {250000, 500000, 1000000})
      b->Args({n, mixed});
  b->ArgNames({"polygons", "mixed"})->Unit(benchmark::kMillisecond);
}

// Operations that change the mesh get a fresh copy (untimed) per iteration.
void FreshSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  // A fixed count keeps the library from choosing many iterations from the timed part alone, while
  // the untimed rebuilds add up.
  b->Iterations(3);
}

BENCHMARK(BM_RebuildEdges)->Apply(Sizes);
BENCHMARK(BM_ControlPointNormals)->Apply(Sizes);
BENCHMARK(BM_PlainNormalLoop)->Apply(Sizes);
BENCHMARK(BM_FindCoincidentControlPoints)->Apply(Sizes);
BENCHMARK(BM_RemoveBadPolygons)->Apply(FreshSizes);
BENCHMARK(BM_SplitSharedControlPoints)->Apply(FreshSizes);

}  // namespace

BENCHMARK_MAIN();
