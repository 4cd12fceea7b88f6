// Geometry converter throughput on quad grids: the strip and geometric
// triangulations against a plain fan loop, edge smoothing to groups and the
// split by material. Arguments: quads per side.

#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <benchmark/benchmark.h>
#if KFBXCONVERT_HAVE_GLU
#include <GL/glu.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Times mesh conversions on generated polygon grids and sets them beside cheaper or external
// references working on the same input. Two fixtures build that input in their constructors, one
// of quads sharing corners and one of separate 5 to 8 sided polygons, and each owns a manager that
// its destructor destroys. A benchmark builds its fixture from the size argument, creates a
// converter on the fixture's manager and repeats one conversion in the timed loop. Nearly all of
// them report throughput in source polygons or target points rather than in triangles made, so the
// conversions and the fan and GLU references can be compared directly. The registrations at the
// end choose sizes and iteration counts.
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
    // Has to come before the polygons, as the loop below hands each BeginPolygon its material
    // index.
    if (materials) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // Materials alternate like a chessboard: cell (0, 0) gets 0, (1, 0) and (0, 1) get 1.
        // Quads of one material therefore touch only at corners. Without materials the index
        // passed is -1.
        mesh->BeginPolygon(materials ? (x + y) % 2 : -1);
        const int a = y * row + x;
        // The corners go round the cell, so neighbouring quads share control points. With side 2,
        // row is 3, and cell (1, 0) starts at a = 1 and uses points 1, 2, 5, 4.
        for (int c : {a, a + 1, a + row + 1, a + row})
          mesh->AddPolygon(c);
        mesh->FinishPolygon();
      }
    if (materials) {
      // The indices 0 and 1 given to the polygons refer to the node's materials in the order they
      // are added here.
      KFbxNode* node = KFbxNode::Create(manager, "node");
      node->AddMaterial(KFbxSurfaceMaterial::Create(manager, "a"));
      node->AddMaterial(KFbxSurfaceMaterial::Create(manager, "b"));
      node->SetNodeAttribute(mesh);
    }
  }
  ~ConvertBenchGrid() { manager->Destroy(); }
};

// One polygon of 5 to 8 corners per cell of a side x side grid, every fifth
// one concave (a corner pulled towards the cell's centre); own control points.
struct ConvertBenchMixed {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxMesh* mesh = nullptr;
  explicit ConvertBenchMixed(int side) {
    mesh = KFbxMesh::Create(manager, "mixed");
    std::vector<KFbxVector4> points;
    std::vector<int> sizes;
    for (int cell = 0; cell < side * side; ++cell) {
      // Sizes cycle through 5, 6, 7, 8, which is 6.5 corners a cell on average: side 1,000 gives
      // 6.5 million control points.
      const int n = 5 + cell % 4;
      // Column and row of the cell plus a half; cell / side is an integer division. With side 10,
      // cell 23 is centred on (3.5, 2.5).
      const double cx = cell % side + 0.5, cy = cell / side + 0.5;
      for (int k = 0; k < n; ++k) {
        // A radius of 0.45 keeps a polygon inside its unit cell, clear of its neighbours. The
        // pulled corner is concave even in a pentagon: the chord between corners 0 and 2 passes
        // 0.45 * cos(72 degrees), about 0.139, from the centre, and 0.1 lies inside that.
        const double r = (cell % 5 == 0 && k == 1) ? 0.1 : 0.45;
        const double angle = 2 * M_PI * k / n;
        points.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle), 0, 1);
      }
      sizes.push_back(n);
    }
    // The array must have its full size before the copy below writes straight into it.
    mesh->InitControlPoints(int(points.size()));
    std::copy(points.begin(), points.end(), mesh->GetControlPoints());
    // Runs on across polygons in the order the points were generated: the first polygon takes
    // points 0 to 4, the second 5 to 10. No point is shared.
    int next = 0;
    for (int n : sizes) {
      mesh->BeginPolygon();
      for (int k = 0; k < n; ++k)
        mesh->AddPolygon(next++);
      mesh->FinishPolygon();
    }
  }
  ~ConvertBenchMixed() { manager->Destroy(); }
};

// Each result is deleted inside the timed loop, so the figure includes freeing the mesh, and
// finished meshes do not pile up in the manager.
void BM_ConvertMixedKeepEdges(benchmark::State& state) {
  ConvertBenchMixed mixed(int(state.range(0)));
  KFbxGeometryConversion converter(mixed.manager);
  for (auto _ : state)
    converter.MakeTriangleMeshKeepEdges(mixed.mesh)->Delete();
  state.SetItemsProcessed(state.iterations() * mixed.mesh->GetPolygonCount());
}

void BM_ConvertMixedGeometric(benchmark::State& state) {
  ConvertBenchMixed mixed(int(state.range(0)));
  KFbxGeometryConversion converter(mixed.manager);
  for (auto _ : state)
    converter.MakeTriangleMesh(mixed.mesh)->Delete();
  state.SetItemsProcessed(state.iterations() * mixed.mesh->GetPolygonCount());
}

// Fans out from corner 0, so n corners give n - 2 triangles: a pentagon gives (0, 1, 2), (0, 2,
// 3), (0, 3, 4). Positions are never read, so concave cells cost the same as convex ones of equal
// size; this is a floor for the index work alone.
void BM_ConvertMixedPlainFan(benchmark::State& state) {
  ConvertBenchMixed mixed(int(state.range(0)));
  for (auto _ : state) {
    std::vector<int> out;
    for (int p = 0; p < mixed.mesh->GetPolygonCount(); ++p)
      for (int k = 1; k + 1 < mixed.mesh->PolygonSize(p); ++k)
        out.insert(out.end(), {mixed.mesh->PolygonVertexAt(p, 0), mixed.mesh->PolygonVertexAt(p, k),
                               mixed.mesh->PolygonVertexAt(p, k + 1)});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * mixed.mesh->GetPolygonCount());
}

// The grid triangulated as the base; its points lifted by 1 and looking
// down as the target: every point meets a triangle.
void BM_ConvertMeshCorrespondence(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  KFbxGeometryConversion converter(grid.manager);
  KFbxMesh* base = converter.MakeTriangleMeshKeepEdges(grid.mesh);
  KFbxMesh* target = KFbxMesh::Create(grid.manager, "target");
  target->Copy(*grid.mesh);
  for (int i = 0; i < target->GetControlPointsCount(); ++i)
    target->GetControlPoints()[i][2] = 1.0;
  // Ensures that layer 0 exists for SetNormals below.
  target->CreateLayer();
  KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(target, "");
  normals->SetMappingMode(KFbxLayerElement::eByControlPoint);
  for (int i = 0; i < target->GetControlPointsCount(); ++i) {
    // Slightly tilted, so that a line from a target point does not come down on a grid corner:
    // from (2, 3, 1) it reaches z = 0 at (2.1, 3.1).
    const KFbxVector4 down(0.1, 0.1, -1, 0);
    normals->GetDirectArray().Add(&down, 15);
  }
  target->GetLayer(0)->SetNormals(normals);
  for (auto _ : state) {
    // A new table for each pass, so entries of one pass never add to the next; building it is part
    // of the measured time.
    KFbxWeightedIndexMap table(base->GetControlPointsCount(), target->GetControlPointsCount());
    benchmark::DoNotOptimize(converter.ComputeMeshCorrespondence(base, target, &table));
  }
  state.SetItemsProcessed(state.iterations() * target->GetControlPointsCount());
}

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

#if KFBXCONVERT_HAVE_GLU
// Reference of the geometric triangulation: GLU's tessellator on every
// polygon (one tessellator for the run), triangles into a std::vector.
void GLAPIENTRY ConvertBenchGluVertex(void* vertex, void* out) {
  // GLU passes back the two pointers it was given: the vertex data, which is a control point index
  // stored in a pointer and never dereferenced, and the polygon data, which is the output vector.
  static_cast<std::vector<int>*>(out)->push_back(int(reinterpret_cast<intptr_t>(vertex)));
}
// Does nothing, but registering an edge flag callback makes GLU emit separate triangles only, no
// fans or strips. Every three indices in the output are therefore one triangle.
void GLAPIENTRY ConvertBenchGluEdgeFlag(GLboolean) {}

void ConvertBenchGluRun(benchmark::State& state, KFbxMesh* mesh) {
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&ConvertBenchGluVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<void(GLAPIENTRY*)()>(&ConvertBenchGluEdgeFlag));
  std::vector<double> coords;
  for (auto _ : state) {
    std::vector<int> out;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      const int n = mesh->PolygonSize(p);
      // Sized before the polygon is opened, so the buffer cannot move while GLU is being given
      // pointers into it. Each corner has its own three slots, corner 2 using 6 to 8, and they
      // stay unchanged until the polygon ends.
      coords.resize(size_t(3 * n));
      gluTessBeginPolygon(tess, &out);
      gluTessBeginContour(tess);
      for (int k = 0; k < n; ++k) {
        const int point = mesh->PolygonVertexAt(p, k);
        const KFbxVector4 position = mesh->GetControlPoints()[point];
        for (int a = 0; a < 3; ++a)
          coords[size_t(3 * k + a)] = position[a];
        gluTessVertex(tess, &coords[size_t(3 * k)], reinterpret_cast<void*>(intptr_t(point)));
      }
      gluTessEndContour(tess);
      gluTessEndPolygon(tess);
    }
    benchmark::DoNotOptimize(out.data());
  }
  gluDeleteTess(tess);
  state.SetItemsProcessed(state.iterations() * mesh->GetPolygonCount());
}

void BM_ConvertGluReference(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  ConvertBenchGluRun(state, grid.mesh);
}

void BM_ConvertMixedGluReference(benchmark::State& state) {
  ConvertBenchMixed mixed(int(state.range(0)));
  ConvertBenchGluRun(state, mixed.mesh);
}
#endif

void BM_ConvertEdgeSmoothingToGroups(benchmark::State& state) {
  ConvertBenchGrid grid(int(state.range(0)));
  // The smoothing element below is sized by the edge count, so the edges have to be built first.
  grid.mesh->RebuildEdges();
  KFbxGeometryConversion converter(grid.manager);
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass converts a fresh by-edge element, set up with the timer stopped, and so never
    // starts from the result of the pass before.
    KFbxLayerElementSmoothing* element = KFbxLayerElementSmoothing::Create(grid.mesh, "");
    element->SetMappingMode(KFbxLayerElement::eByEdge);
    element->GetDirectArray().Resize(grid.mesh->GetEdgeCount());
    for (int e = 0; e < grid.mesh->GetEdgeCount(); ++e) {
      // Edges 0, 1, 2, 3 get 0, 1, 1, 0: every third edge differs from the rest.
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
    // On the heap so that it can be destroyed while the timer is stopped; a local would be
    // destroyed at the end of the loop body, after ResumeTiming. A new grid per pass also means
    // each split starts from an unsplit mesh.
    auto* grid = new ConvertBenchGrid(int(state.range(0)), true);
    KFbxGeometryConversion converter(grid->manager);
    state.ResumeTiming();
    benchmark::DoNotOptimize(converter.SplitMeshByMaterial(grid->mesh));
    state.PauseTiming();
    delete grid;
    state.ResumeTiming();
  }
}

// 62,500 and 250,000 polygons: work that is linear in the polygons takes about four times as long
// at the second size.
void ConvertBenchSizes(benchmark::internal::Benchmark* b) { b->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond); }
// 1,000 x 1,000: a million polygons.
void ConvertBenchMillion(benchmark::internal::Benchmark* b) { b->Arg(1000)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_ConvertPlainFan)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertKeepEdges)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertGeometric)->Apply(ConvertBenchSizes);
#if KFBXCONVERT_HAVE_GLU
BENCHMARK(BM_ConvertGluReference)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertGluReference)->Apply(ConvertBenchMillion)->Iterations(1);
BENCHMARK(BM_ConvertMixedGluReference)->Apply(ConvertBenchMillion)->Iterations(1);
#endif
BENCHMARK(BM_ConvertPlainFan)->Apply(ConvertBenchMillion);
// The fixed count replaces the library's own choice of iterations, which bounds the run time at a
// million polygons but leaves few passes to average.
BENCHMARK(BM_ConvertKeepEdges)->Apply(ConvertBenchMillion)->Iterations(2);
BENCHMARK(BM_ConvertGeometric)->Apply(ConvertBenchMillion)->Iterations(1);
BENCHMARK(BM_ConvertMixedPlainFan)->Apply(ConvertBenchMillion);
BENCHMARK(BM_ConvertMixedKeepEdges)->Apply(ConvertBenchMillion)->Iterations(2);
BENCHMARK(BM_ConvertMixedGeometric)->Apply(ConvertBenchMillion)->Iterations(1);
BENCHMARK(BM_ConvertMeshCorrespondence)->Apply(ConvertBenchSizes);
BENCHMARK(BM_ConvertEdgeSmoothingToGroups)->Apply(ConvertBenchSizes);
// With one iteration, the untimed building and destroying of the grid happens once per
// measurement.
BENCHMARK(BM_ConvertSplitByMaterial)->Apply(ConvertBenchSizes)->Iterations(1);
BENCHMARK(BM_ConvertEdgeSmoothingToGroups)->Apply(ConvertBenchMillion)->Iterations(1);
BENCHMARK(BM_ConvertSplitByMaterial)->Apply(ConvertBenchMillion)->Iterations(1);

BENCHMARK_MAIN();
