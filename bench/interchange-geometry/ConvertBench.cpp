// Geometry converter throughput on quad grids: the strip and geometric
// triangulations against a plain fan loop, edge smoothing to groups and the
// split by material. Arguments: quads per side.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct ConvertBenchGrid {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxMesh* mesh = nullptr;
  explicit ConvertBenchGrid(int side, bool materials = false) {
    mesh = KFbxMesh::Create(manager, "grid");
    const int row = side + 1;
    mesh->InitControlPoints(row * row);
    for (int y = 0; y < row; ++y)
      for (int x = 0; x < row; ++x)
        mesh->SetControlPointAt(KFbxVector4(x, y, 0, 1), y * row + x);
    if (materials) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        mesh->BeginPolygon(materials ? (x + y) % 2 : -1);
        const int a = y * row + x;
        for (int c : {a, a + 1, a + row + 1, a + row})
          mesh->AddPolygon(c);
        mesh->FinishPolygon();
      }
    if (materials) {
      KFbxNode* node = KFbxNode::Create(manager, "node");
      node->AddMaterial(KFbxSurfaceMaterial::Create(manager, "a"));
      node->AddMaterial(KFbxSurfaceMaterial::Create(manager, "b"));
      node->SetNodeAttribute(mesh);
    }
  }
  ~ConvertBenchGrid() { manager->Destroy(); }
};

void BM_ConvertKeepEdges(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  KFbxGeometryConversion converter(grid.manager);
  for (auto _ : state)
    converter.MakeTriangleMeshKeepEdges(grid.mesh)->Delete();
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetPolygonCount());
}

void BM_ConvertGeometric(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  KFbxGeometryConversion converter(grid.manager);
  for (auto _ : state)
    converter.MakeTriangleMesh(grid.mesh)->Delete();
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetPolygonCount());
}

// Reference: the fan triangles of every polygon into a std::vector.
void BM_ConvertPlainFan(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  for (auto _ : state) {
    std::vector<int> out;
    for (int p = 0; p < grid.mesh->GetPolygonCount(); ++p)
      for (int k = 1; k + 1 < grid.mesh->PolygonSize(p); ++k)
        out.insert(out.end(), {grid.mesh->PolygonVertexAt(p, 0), grid.mesh->PolygonVertexAt(p, k),
                               grid.mesh->PolygonVertexAt(p, k + 1)});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetPolygonCount());
}

void BM_ConvertEdgeSmoothingToGroups(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  grid.mesh->RebuildEdges();
  KFbxGeometryConversion converter(grid.manager);
  for (auto _ : state) {
    state.PauseTiming();
    KFbxLayerElementSmoothing* element = KFbxLayerElementSmoothing::Create(grid.mesh, "");
    element->SetMappingMode(KFbxLayerElement::eByEdge);
    element->GetDirectArray().Resize(grid.mesh->GetEdgeCount());
    for (int e = 0; e < grid.mesh->GetEdgeCount(); ++e) {
      const int32_t value = e % 3 != 0;
      element->GetDirectArray().SetAt(e, &value, 10);
    }
    grid.mesh->GetLayer(0)->SetSmoothing(element);
    state.ResumeTiming();
    benchmark::DoNotOptimize(converter.EdgeSmoothingToGroups(grid.mesh, 0));
  }
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetPolygonCount());
}

void BM_ConvertSplitByMaterial(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* grid = new ConvertBenchGrid(int(state.range(0)), true);
    KFbxGeometryConversion converter(grid->manager);
    state.ResumeTiming();
    benchmark::DoNotOptimize(converter.SplitMeshByMaterial(grid->mesh));
    state.PauseTiming();
    delete grid;
    state.ResumeTiming();
  }
}

void ConvertBenchSizes(benchmark::internal::Benchmark* b) { b->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_ConvertPlainFan)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertKeepEdges)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertGeometric)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertEdgeSmoothingToGroups)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertSplitByMaterial)->Apply(ConvertBenchSizes)->Iterations(1);

BENCHMARK_MAIN();
