// The downloaded model at 10^6 triangles, each cost beside its floor in the
// same run:
// - reading a generated textured OBJ (about 75 MB) with loadObj next to a
//   plain pass over its lines (fgets, nothing parsed); the peak resident size
//   is reported as a counter (assimp's time on the same file is measured
//   apart with hyperfine, see the issue notes);
// - a triangle click and a rectangle selection over the whole model (the
//   target: well under 100 ms);
// - one frame of the compact mesh with 0 %, 10 % and 50 % of the triangles
//   selected next to a minimal loop drawing the same arrays (one
//   glDrawElements per group), in an off-screen framebuffer (needs an X
//   display: run under xvfb-run; the GL cases are skipped without one).
#include "bench/common/BenchOffscreenGL.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

using namespace zp;

namespace {

constexpr int kGrid = 708;  // 707 x 707 x 2 = 999,698 triangles

const std::string& ModelPath() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("sg_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string obj = (dir / "grid.obj").string();
    std::FILE* f = std::fopen(obj.c_str(), "w");
    std::fprintf(f, "mtllib grid.mtl\n");
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        std::fprintf(f, "v %.6f %.6f %.6f\n", x / double(kGrid - 1) * 2 - 1, y / double(kGrid - 1) * 2 - 1, 0.0);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        std::fprintf(f, "vt %.6f %.6f\n", x / double(kGrid - 1), y / double(kGrid - 1));
    std::fprintf(f, "usemtl tex\n");
    for (int y = 0; y + 1 < kGrid; ++y)
      for (int x = 0; x + 1 < kGrid; ++x) {
        const int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid + 1, d = a + kGrid;
        std::fprintf(f, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, a, a, c, c, d, d);
      }
    std::fclose(f);
    std::FILE* m = std::fopen((dir / "grid.mtl").string().c_str(), "w");
    std::fprintf(m, "newmtl tex\nKd 1 1 1\n");
    std::fclose(m);
    std::cerr << "model: " << obj << " (" << std::filesystem::file_size(obj) / 1000000 << " MB)\n";
    return obj;
  }();
  return path;
}

// The model's progress lines kept out of the benchmark's output.
struct QuietModelOutput {
  std::ostringstream sink;
  std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
  ~QuietModelOutput() { std::cout.rdbuf(previous); }
};

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_ReadObj(benchmark::State& state) {
  const std::string& path = ModelPath();
  for (auto _ : state) {
    CsgObjModel model;
    model.folder = std::filesystem::path(path).parent_path().string() + "/";
    QuietModelOutput quiet;
    const bool ok = model.loadObj(path, false);
    benchmark::DoNotOptimize(ok);
    state.counters["triangles"] = model.GetTotalTriangleCount();
  }
  state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: every line read once, nothing parsed.
void BM_PlainLinePass(benchmark::State& state) {
  const std::string& path = ModelPath();
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    char line[4096];
    long lines = 0;
    while (std::fgets(line, sizeof line, f))
      ++lines;
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_PlainLinePass)->Unit(benchmark::kMillisecond)->Iterations(3);

struct SelectionScene {
  CsgCamera camera;
  CsgDrawContext ctx{&camera};
  CsgCompactMesh mesh;
  SelectionScene() {
    QuietModelOutput quiet;
    mesh.model.loadObj(ModelPath(), false);
    camera.GetTransform().SetTranslation({0, 0, 3});
    ctx.SetViewportSize(800, 800);
  }
};

SelectionScene& Scene() {
  static SelectionScene scene;
  return scene;
}

void BM_ClickSelect(benchmark::State& state) {
  SelectionScene& s = Scene();
  for (auto _ : state)
    s.mesh.SelectInRect(&s.ctx, {400, 400, 400, 400}, false, false);
  state.counters["selected"] = s.mesh.GetSelectedTriangleCount();
}
BENCHMARK(BM_ClickSelect)->Unit(benchmark::kMillisecond);

void BM_RectangleSelect(benchmark::State& state) {
  SelectionScene& s = Scene();
  for (auto _ : state)
    s.mesh.SelectInRect(&s.ctx, {200, 600, 600, 200}, false, false);
  state.counters["selected"] = s.mesh.GetSelectedTriangleCount();
}
BENCHMARK(BM_RectangleSelect)->Unit(benchmark::kMillisecond);

// ---- Frames

BenchOffscreenGL& GL() {
  static BenchOffscreenGL gl("scenegraph_model_bench", 800, 0,
                             [](int& argc, char** argv) { new QGuiApplication(argc, argv); });
  return gl;
}

void SelectFraction(CsgCompactMesh& mesh, int percent) {
  for (auto& g : mesh.model.groups) {
    g->selection.clear();
    for (int t = 0; t < g->triangleCount; ++t)
      if (t % 100 < percent) g->selection.insert(t);
  }
}

void BM_CompactMeshFrame(benchmark::State& state) {
  if (!GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  SelectionScene& s = Scene();
  SelectFraction(s.mesh, int(state.range(0)));
  s.ctx.SetDraftMeshDisplay(false);
  s.mesh.DrawContents(&s.ctx, nullptr);  // first upload and driver warm-up
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.mesh.DrawContents(&s.ctx, nullptr);
    glFinish();
  }
}
BENCHMARK(BM_CompactMeshFrame)->Arg(0)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// The floor: the same arrays, one indexed draw per group, nothing else.
void BM_MinimalArraysFrame(benchmark::State& state) {
  if (!GL().ok) {
    state.SkipWithError("no X display with OpenGL");
    return;
  }
  SelectionScene& s = Scene();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.mesh.model.vertices.data());
    for (const auto& g : s.mesh.model.groups)
      glDrawElements(GL_TRIANGLES, g->triangleCount * 3, GL_UNSIGNED_INT, g->triangles.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
  }
}
BENCHMARK(BM_MinimalArraysFrame)->Unit(benchmark::kMillisecond);

}  // namespace
