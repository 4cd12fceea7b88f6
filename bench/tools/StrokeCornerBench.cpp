// The lasso's face pass over a mesh of about one million triangles (a
// 200-point polygon over an 800 x 600 view) next to projecting every face
// centre alone; the line tool's corner preview on a 24-megapixel photo
// (6000 x 4000, the window the tool proposes for it) next to reading that
// window's pixels. Goals: lasso under 100 ms, corner preview under 16 ms.
// No GL: the projections are the draw context's.
#include "imaging/model/CdnForstnerCorner.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "tools/CfcCreateLineTool.h"
#include "tools/CfcStrokeTool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zp;

namespace {

using BV = CdnVect3<double>;

// A flat grid of n x n quads, two triangles each, over [-1, 1]^2.
struct LassoScene {
  std::unique_ptr<CsgMesh> mesh = std::make_unique<CsgMesh>();
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  std::vector<CdnVect2<double>> polygon;

  explicit LassoScene(int n) {
    CdnTopoMeshAPI topo(&mesh->GetTopoMesh());
    std::vector<CdnVertex*> grid((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        grid[j * (n + 1) + i] = topo.AddVertex(-1 + 2.0 * i / n, -1 + 2.0 * j / n, 0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        CdnVertex* a = grid[j * (n + 1) + i];
        CdnVertex* b = grid[j * (n + 1) + i + 1];
        CdnVertex* c = grid[(j + 1) * (n + 1) + i + 1];
        CdnVertex* d = grid[(j + 1) * (n + 1) + i];
        topo.MakeFace({a, b, c});
        topo.MakeFace({a, c, d});
      }
    camera.SetAspectRatio(800.0 / 600.0);
    CsgFreeCamEditor editor(&camera);
    editor.SetFieldOfView(60);
    camera.GetTransform().SetTranslation({0, 0, 2.5});
    editor.LookAt({0, 0, 0}, {0, 1, 0});
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(800, 600);
    for (int k = 0; k < 200; ++k) {
      const double a = 2 * M_PI * k / 200;
      polygon.push_back({400 + 220 * std::cos(a), 300 + 200 * std::sin(a)});
    }
  }
};

LassoScene& Lasso() {
  static LassoScene scene(707);
  return scene;
}

void BM_LassoFacePass(benchmark::State& state) {
  LassoScene& s = Lasso();
  int inside = 0;
  for (auto _ : state) {
    // Every pass starts from an unselected mesh, as a first lasso does.
    state.PauseTiming();
    for (CdnFace* face : s.mesh->GetFaces())
      face->selected = 0;
    state.ResumeTiming();
    inside = CfcStrokeTool::SelectMeshFacesInPolygon(*s.mesh, s.ctx.get(), s.polygon);
  }
  state.counters["faces"] = double(s.mesh->GetFaces().size());
  state.counters["inside"] = inside;
  state.SetLabel("goal < 100 ms");
}
BENCHMARK(BM_LassoFacePass)->Unit(benchmark::kMillisecond);

// The floor: every face centre projected, nothing tested.
void BM_ProjectionAlone(benchmark::State& state) {
  LassoScene& s = Lasso();
  const CdnMatrix44 world = s.mesh->GetWorldMatrix();
  for (auto _ : state) {
    double sum = 0;
    for (CdnFace* face : s.mesh->GetFaces()) {
      const BV p = world.TransformPoint(face->GetCenter());
      const double h[4] = {p.x, p.y, p.z, 1};
      sum += s.ctx->WorldToViewport(h).x;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProjectionAlone)->Unit(benchmark::kMillisecond);

// What the pass ends with: the mesh's caches dropped and its selected-face
// drawing rebuilt for the faces the lasso selected.
void BM_LassoCacheRebuild(benchmark::State& state) {
  LassoScene& s = Lasso();
  CfcStrokeTool::SelectMeshFacesInPolygon(*s.mesh, s.ctx.get(), s.polygon);
  for (auto _ : state)
    s.mesh->InvalidateCaches();
}
BENCHMARK(BM_LassoCacheRebuild)->Unit(benchmark::kMillisecond);

// A 6000 x 4000 checkerboard of 50-pixel squares.
const CdnImageColor& Photo24() {
  static const CdnImageColor photo = [] {
    CdnImageColor p(6000, 4000, 1);
    for (int y = 0; y < 4000; ++y)
      for (int x = 0; x < 6000; ++x) {
        const std::uint8_t v = ((x / 50 + y / 50) % 2) ? 255 : 0;
        p.At(x, y) = {v, v, v};
      }
    return p;
  }();
  return photo;
}

void BM_CornerPreview24MP(benchmark::State& state) {
  const CdnImageColor& photo = Photo24();
  CdnForstnerCorner detector;
  detector.SetWindowSize(CfcCreateLineTool::ProposeWindowSize(6000, 4000));
  detector.SetAlgorithm(int(state.range(0)));
  const double at[2] = {3003.4, 1996.7};
  double out[2] = {0, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(detector.Refine(photo, at, out));
  state.SetLabel("goal < 16 ms");
}
BENCHMARK(BM_CornerPreview24MP)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The floor: the window's pixels read once.
void BM_CornerWindowRead(benchmark::State& state) {
  const CdnImageColor& photo = Photo24();
  const int w = CfcCreateLineTool::ProposeWindowSize(6000, 4000);
  for (auto _ : state) {
    int sum = 0;
    for (int y = 1997 - w; y <= 1997 + w; ++y)
      for (int x = 3003 - w; x <= 3003 + w; ++x)
        sum += photo.At(x, y).red;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CornerWindowRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
