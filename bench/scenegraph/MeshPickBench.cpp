// Editable-mesh picking, drawing and selection.
//
// A click (pick square of 10 pixels) and a rectangle selection on triangle
// grids of 10^4, 10^5 and 10^6 triangles filling an 800 x 800 view, through
// GL_SELECT (the reference: every face drawn in immediate mode under its
// name) and through the CPU path; a frame of a 10^5-quad mesh next to the
// same triangles drawn from one plain array; rebuilding the smooth drawer of
// a 10^5-quad grid next to the positions-only drawer; deselecting 10^4 faces
// one by one next to clearing them at once. GL cases need an X display (run
// under xvfb-run; the figures in the notes are with LP_NUM_THREADS=2 on two
// cores).
#include "bench/common/BenchOffscreenGL.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace zp;

namespace {

constexpr int kView = 800;

BenchOffscreenGL& GL() {
  static BenchOffscreenGL gl("scenegraph_mesh_bench", kView, 0,
                             [](int& argc, char** argv) { new QGuiApplication(argc, argv); });
  return gl;
}

// A square grid of about `triangles` triangles (two per cell), side 2.
void BuildTriangleGrid(CsgMesh& mesh, int triangles) {
  const int n = int(std::lround(std::sqrt(triangles / 2.0)));
  CdnTopoMeshAPI api(&mesh.GetTopoMesh());
  std::vector<CdnVertex*> v;
  v.reserve(std::size_t(n + 1) * (n + 1));
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c <= n; ++c)
      v.push_back(api.AddVertex(2.0 * c / n - 1, 2.0 * r / n - 1, 0));
  auto at = [&](int c, int r) { return v[std::size_t(r) * (n + 1) + c]; };
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      api.MakeFace(std::vector<CdnVertex*>{at(c, r), at(c + 1, r), at(c + 1, r + 1)});
      api.MakeFace(std::vector<CdnVertex*>{at(c, r), at(c + 1, r + 1), at(c, r + 1)});
    }
}

struct PickScene {
  CsgCamera camera;
  CsgDrawContext ctx{&camera};
  CsgMesh mesh;
  explicit PickScene(int triangles) {
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(50);
    camera.GetTransform().SetTranslation({0, 0, 2.3});
    ctx.SetViewportSize(kView, kView);
    ctx.SetSnappingTolerance(10);
    BuildTriangleGrid(mesh, triangles);
  }
};

PickScene& SceneOf(int triangles) {
  // Kept to the end of the process: the mesh records' pools may be gone
  // before function statics made earlier would be destroyed.
  static auto* scenes = new std::map<int, std::unique_ptr<PickScene>>;
  auto& s = (*scenes)[triangles];
  if (!s) s = std::make_unique<PickScene>(triangles);
  return *s;
}

// Args: triangles, method (0 GL_SELECT, 1 CPU).
void BM_ClickPick(benchmark::State& state) {
  if (state.range(1) == 0 && !GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  PickScene& s = SceneOf(int(state.range(0)));
  CsgMesh::SetPickMethod(state.range(1) == 0 ? CsgMesh::PickGLSelect : CsgMesh::PickCpu);
  int kind = 0;
  std::int32_t sub = -1;
  CdnVect3<double> hit;
  for (auto _ : state) {
    const bool picked = s.mesh.Pick({kView / 2 + 3, kView / 2 + 7}, &s.ctx, &hit, &kind, &sub);
    benchmark::DoNotOptimize(picked);
  }
  state.counters["faces"] = double(s.mesh.GetFaceCount());
}
BENCHMARK(BM_ClickPick)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(5);

// A rectangle over a sixteenth of the grid (about 6% of the faces).
void BM_RectanglePick(benchmark::State& state) {
  if (state.range(1) == 0 && !GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  PickScene& s = SceneOf(int(state.range(0)));
  CsgMesh::SetPickMethod(state.range(1) == 0 ? CsgMesh::PickGLSelect : CsgMesh::PickCpu);
  int kind = 0;
  std::vector<std::int32_t> ids;
  for (auto _ : state) {
    ids.clear();
    s.mesh.IsInRect({300, 300, 400, 400}, &s.ctx, &kind, &ids);
  }
  state.counters["selected"] = double(ids.size());
}
BENCHMARK(BM_RectanglePick)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

struct QuadScene {
  CsgCamera camera;
  CsgDrawContext ctx{&camera};
  CsgMesh mesh;
  QuadScene() {
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(50);
    camera.GetTransform().SetTranslation({0, 0, 2.3});
    ctx.SetViewportSize(kView, kView);
    ctx.SetUseDisplayLists(true);
    CdnTopoMeshCreator(&mesh.GetTopoMesh()).CreateGrid(2.0f, 316, 316);  // 99,856 quads
  }
};

QuadScene& Quads() {
  static auto* s = new QuadScene;  // kept to the end of the process, as above
  return *s;
}

// A frame of the 10^5-quad mesh through its own drawing (cached arrays).
void BM_QuadMeshFrame(benchmark::State& state) {
  if (!GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  QuadScene& s = Quads();
  s.camera.LoadGLMatrices();
  s.mesh.DrawContents(&s.ctx, nullptr);  // builds the arrays
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.mesh.DrawContents(&s.ctx, nullptr);
    glFinish();
  }
}
BENCHMARK(BM_QuadMeshFrame)->Unit(benchmark::kMillisecond);

// The floor: the same triangles from one positions-only array.
void BM_QuadMeshMinimalFrame(benchmark::State& state) {
  if (!GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  QuadScene& s = Quads();
  CglFaceDrawer drawer;
  drawer.Build(&s.mesh.GetTopoMesh(), nullptr);
  s.camera.LoadGLMatrices();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, drawer.GetArray());
    glDrawArrays(GL_TRIANGLES, 0, drawer.GetCount() / 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
  }
}
BENCHMARK(BM_QuadMeshMinimalFrame)->Unit(benchmark::kMillisecond);

// Rebuilding the smooth drawer (positions, corner normals, UVs) of the grid.
void BM_SmoothDrawerRebuild(benchmark::State& state) {
  QuadScene& s = Quads();
  CglSmoothDrawer drawer;
  for (auto _ : state) {
    drawer.Invalidate();
    drawer.Build(&s.mesh.GetTopoMesh(), nullptr);
    benchmark::DoNotOptimize(drawer.GetCount());
  }
}
BENCHMARK(BM_SmoothDrawerRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the positions-only drawer over the same faces.
void BM_PositionsDrawerRebuild(benchmark::State& state) {
  QuadScene& s = Quads();
  CglFaceDrawer drawer;
  for (auto _ : state) {
    drawer.Invalidate();
    drawer.Build(&s.mesh.GetTopoMesh(), nullptr);
    benchmark::DoNotOptimize(drawer.GetCount());
  }
}
BENCHMARK(BM_PositionsDrawerRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// Deselecting 10^4 selected faces of a 10^5-quad grid one by one: each
// deselection rebuilds the selected-face arrays from the remaining ones.
void BM_DeselectFacesOneByOne(benchmark::State& state) {
  QuadScene& s = Quads();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10000; ++i)
      s.mesh.SelectFace(i, true);
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i)
      s.mesh.SelectFace(i, false);
  }
}
BENCHMARK(BM_DeselectFacesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the same faces cleared at once.
void BM_ClearSelectedFaces(benchmark::State& state) {
  QuadScene& s = Quads();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10000; ++i)
      s.mesh.SelectFace(i, true);
    state.ResumeTiming();
    s.mesh.ClearSelection();
  }
}
BENCHMARK(BM_ClearSelectedFaces)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
