// Selecting every face of an n x n grid in faces mode through the kernel
// (one undoable action) and undoing it, next to the floor: one plain pass of
// the half-edge mesh's own face selection over the same faces, cleared
// again. The ratio of the two is what to watch.
#include "SgKernelFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

using namespace zp;

namespace {

struct GridProject {
  SgTestKernel kernel;
  SgTestMesh* mesh;
  std::vector<CdnEntity*> meshes;
  std::vector<std::int32_t> faces;

  explicit GridProject(int n) : mesh(MakeGridMesh("Grid", n, n)) {
    kernel.Sg().AddObject(mesh, false, false);
    kernel.Scene().mode = 8;
    faces.resize(mesh->topo.faces.size());
    std::iota(faces.begin(), faces.end(), 0);
    meshes.assign(faces.size(), mesh);
  }
};

void BM_KernelSelectAllFacesAndUndo(benchmark::State& state) {
  GridProject p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.kernel.Sg().NewFacesSelection(p.meshes, p.faces);
    p.kernel.Undo();
  }
  state.counters["faces"] = static_cast<double>(p.faces.size());
}

void BM_FloorSelectAllFacesAndClear(benchmark::State& state) {
  GridProject p(static_cast<int>(state.range(0)));
  CdnTopoMesh& topo = p.mesh->topo;
  for (auto _ : state) {
    for (std::int32_t f : p.faces)
      topo.SelectFace(f, 1);
    for (std::int32_t f : p.faces)
      topo.SelectFace(f, 0);
  }
  state.counters["faces"] = static_cast<double>(p.faces.size());
}

BENCHMARK(BM_KernelSelectAllFacesAndUndo)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSelectAllFacesAndClear)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
