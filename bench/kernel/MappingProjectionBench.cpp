// Cubic projection of a subdivided box and planar projection of a grid, each
// about 10^5 faces, through the application kernel (the projection's undo
// step, packing included, then its undo), next to the floor: one plain pass
// that writes (x, y) into the texture-coordinate record of every corner of
// the same faces. The ratio of the two is what to watch.
#include "AppKernelHarness.h"

#include "scenegraph/meshes/CsgPrimitives.h"

#include <benchmark/benchmark.h>

using namespace zp;

namespace {

// 6 n^2 faces (n = 129: 99846).
CsgMesh* MakeBox(int n) { return new CsgCube(2.0f, n, n, n); }
// n^2 faces (n = 316: 99856).
CsgMesh* MakeGrid(int n) { return new CsgPlane(2.0f, n, n, 1); }

void RunProjection(benchmark::State& state, CsgMesh* (*make)(int)) {
  AppKernelHarness app;
  CsgMesh* mesh = app.Add(make(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    app.K().Mapping().ApplyProjection(mesh);
    app.K().Main().UndoSteps(1);
  }
  state.counters["faces"] = static_cast<double>(mesh->GetFaceCount());
}

void RunFloor(benchmark::State& state, CsgMesh* (*make)(int)) {
  AppKernelHarness app;
  CsgMesh* mesh = app.Add(make(static_cast<int>(state.range(0))));
  CdnTopoMesh& topo = mesh->GetTopoMesh();
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* face : topo.faces) {
    std::vector<CdnHalfEdge*> own;
    face->CollectHalfEdges(own);
    for (CdnHalfEdge* h : own) {
      auto* uv = new CdnUV;
      topo.uvs.push_back(uv);
      h->SetUV(uv);
      corners.push_back(h);
    }
  }
  for (auto _ : state)
    for (CdnHalfEdge* h : corners)
      h->GetUV()->SetValue(h->vertex->x, h->vertex->y, 0.0);
  state.counters["faces"] = static_cast<double>(mesh->GetFaceCount());
}

void BM_CubicProjectionAndUndo(benchmark::State& state) { RunProjection(state, MakeBox); }
void BM_FloorCubicCorners(benchmark::State& state) { RunFloor(state, MakeBox); }
void BM_PlanarProjectionAndUndo(benchmark::State& state) { RunProjection(state, MakeGrid); }
void BM_FloorPlanarCorners(benchmark::State& state) { RunFloor(state, MakeGrid); }

BENCHMARK(BM_CubicProjectionAndUndo)->Arg(129)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCubicCorners)->Arg(129)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanarProjectionAndUndo)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPlanarCorners)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace
