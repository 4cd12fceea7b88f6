// One repaint of the application scene (clear, CfcScene::Draw, glFinish) on
// a generated scene: a textured grid of 999,698 triangles (the downloaded
// model), 500 calibrated photo cameras and 20,000 locators (50,000 for the
// thinning case), in an 800 x 800 off-screen framebuffer. Three views: the
// free view, the view through the first photo, and orbiting (the view turns
// a degree a frame while a flight runs, so dense locator clouds are
// thinned). Each frame's time is set beside the reference of the same run:
// a clear and one indexed draw of the same textured mesh from a vertex
// buffer ("ratio" = frame / reference, medians over 30 frames). Needs an X
// display with OpenGL (run under xvfb-run); skipped without one.
#include "bench/common/BenchOffscreenGL.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnQglPort.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "toolcore/CfcViewTransition.h"

#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>
#include <QtGui/QSurfaceFormat>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

constexpr int kGrid = 708;  // 707 x 707 x 2 = 999,698 triangles
constexpr int kView = 800;
constexpr int kCameras = 500;
constexpr int kFrames = 30;

// The GL context of the run, with an off-screen framebuffer as the view.
BenchOffscreenGL& GL() {
  static BenchOffscreenGL gl("editor_repaint_bench", kView, 24,
                             [](int& argc, char** argv) { new QApplication(argc, argv); });
  return gl;
}

// The port through which the scene uploads and binds its textures.
class RepaintBenchPort : public CdnQglPort {
public:
  QOpenGLContext* GetGLContext() override { return GL().context.get(); }
  void MakeCurrent() override { GL().context->makeCurrent(GL().surface.get()); }
};

// The grid's texture: a 512 x 512 PNG of colour stripes in a private folder.
const std::string& TexturePath() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("editor_repaint_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "grid.png").string();
    CdnImageColor image(512, 512, 1);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x)
        image.At(x, y) = {std::uint8_t(x / 2), std::uint8_t(y / 2), std::uint8_t((x ^ y) & 255)};
    CdnPNGSaver().Save(&image, CdnString(file));
    return file;
  }();
  return path;
}

// Vertices on a gentle wave over [-1, 1]^2 with texture coordinates and two
// triangles per cell, in one group of one textured material.
void FillGrid(CsgObjModel& model) {
  model.vertexCount = model.texCoordCount = kGrid * kGrid;
  model.vertices.resize(std::size_t(model.vertexCount) * 3);
  model.texCoords.resize(std::size_t(model.vertexCount) * 2);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const std::size_t i = std::size_t(y * kGrid + x);
      const float u = float(x) / (kGrid - 1), v = float(y) / (kGrid - 1);
      model.vertices[i * 3] = u * 2 - 1;
      model.vertices[i * 3 + 1] = v * 2 - 1;
      model.vertices[i * 3 + 2] = 0.05f * std::sin(u * 20) * std::cos(v * 20);
      model.texCoords[i * 2] = u;
      model.texCoords[i * 2 + 1] = v;
    }
  auto group = std::make_unique<CsgObjGroup>();
  group->name = "grid";
  group->triangleCount = 2 * (kGrid - 1) * (kGrid - 1);
  group->triangles.reserve(std::size_t(group->triangleCount) * 3);
  for (int y = 0; y + 1 < kGrid; ++y)
    for (int x = 0; x + 1 < kGrid; ++x) {
      const int a = y * kGrid + x, b = a + 1, c = a + kGrid + 1, d = a + kGrid;
      for (int k : {a, b, c, a, c, d})
        group->triangles.push_back(k);
    }
  model.groups.push_back(std::move(group));
  model.materials.resize(1);
  model.materials[0].hasName = true;
  model.materials[0].name = "grid";
  model.materials[0].texturePath = TexturePath();
  model.materialCount = 1;
  model.texturesPending = 1;  // loaded at the first draw
}

struct RepaintScene {
  // The textures the database deletes release their names through the port.
  RepaintBenchPort port;
  CdnProject project;
  std::unique_ptr<CfcScene> scene;
  CsgCamera eye;
  std::unique_ptr<CsgDrawContext> ctx;
  std::vector<CsgCamera*> cameras;
  CsgCompactMesh* mesh = nullptr;

  explicit RepaintScene(int locators) {
    static const CdnImagingServices services;
    CdnImageServices::Install(&services);
    CdnDatabase* db = project.GetCurrentDatabase();
    scene = std::make_unique<CfcScene>(&project);
    scene->CreateMaterials();
    mesh = new CsgCompactMesh;
    FillGrid(mesh->model);
    db->AddEntity(mesh, false);
    for (int i = 0; i < kCameras; ++i) {
      auto* shot = new CdnShot;
      shot->SetKind(ShotPlane);
      shot->SetImageSize(800, 600);
      db->AddShot(shot, false);
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      camera->SetCalibrated(true);
      const double a = 2 * 3.14159265358979323846 * i / kCameras;
      camera->GetTransform().SetTranslation({3 * std::cos(a), 3 * std::sin(a), 1.0 + 0.2 * std::sin(7 * a)});
      CsgFreeCamEditor(camera).LookAt({0, 0, 0}, {0, 0, 1});
      db->AddEntity(camera, false);
      cameras.push_back(camera);
    }
    for (int i = 0; i < locators; ++i) {
      auto* locator = new CdnLocator;
      const CdnVect3<double> p(std::sin(i * 0.37), std::cos(i * 0.11), 0.06);
      locator->SetPosition(p);
      locator->type = i % 10 == 0 ? 2 : 1;
      locator->origin = i % 10 == 0 ? CdnLocator::UserMade : CdnLocator::AutoMatched;
      const std::int32_t id = db->AddLocator(locator, false);
      auto* node = new CsgLocator(db);
      node->SetLocatorId(id);
      node->GetTransform().SetTranslation(p);
      db->AddEntity(node, false);
    }
    eye.SetAspectRatio(1);
    CsgFreeCamEditor editor(&eye);
    editor.SetFieldOfView(50);
    eye.GetTransform().SetTranslation({0, -3.5, 2.5});
    editor.LookAt({0, 0, 0}, {0, 0, 1});
    ctx = std::make_unique<CsgDrawContext>(&eye);
    ctx->SetViewportSize(kView, kView);
    ctx->SetPort(&port);
    ctx->SetDraw3dObjects(true);
    ctx->SetDrawTextures(true);
    ctx->SetDrawLocators(true);
    ctx->SetDrawAutoLocators(true);
    ctx->SetDrawManualLocators(true);
    ctx->SetDrawCameras(true);
    ctx->SetDrawBackgroundImage(true);
    ctx->SetDrawGrid(true);
    // Solid: the model textured and filled, as the reference draws it (mode
    // 0 would draw its million triangles as lines).
    ctx->SetDrawingMode(1, false);
    // A final model: no draft wireframe over it.
    ctx->SetDraftMeshDisplay(false);
  }
  ~RepaintScene() {
    CfcViewTransition::Get().Stop();
    CdnImageServices::Install(nullptr);
  }

  // One repaint as the view paints: clear, the scene, then wait for GL.
  void Frame() {
    glViewport(0, 0, kView, kView);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->Draw(ctx.get());
    glFinish();
  }
};

double MillisecondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The reference frame: the grid's vertices and texture coordinates in one
// buffer, its indices in another, its texture bound, one draw call.
class ReferenceMesh {
public:
  explicit ReferenceMesh(const CsgObjModel& model) {
    QOpenGLExtraFunctions* gl = GL().context->extraFunctions();
    std::vector<float> interleaved;
    interleaved.reserve(std::size_t(model.vertexCount) * 5);
    for (int i = 0; i < model.vertexCount; ++i) {
      interleaved.insert(interleaved.end(), &model.vertices[std::size_t(i) * 3],
                         &model.vertices[std::size_t(i) * 3] + 3);
      interleaved.insert(interleaved.end(), &model.texCoords[std::size_t(i) * 2],
                         &model.texCoords[std::size_t(i) * 2] + 2);
    }
    const std::vector<std::int32_t>& indices = model.groups.front()->triangles;
    count = GLsizei(indices.size());
    gl->glGenBuffers(2, buffers);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::int32_t)), indices.data(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The grid texture's texels (blue, green, red).
    std::vector<std::uint8_t> texels;
    texels.reserve(512 * 512 * 3);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x)
        texels.insert(texels.end(), {std::uint8_t(x / 2), std::uint8_t(y / 2), std::uint8_t((x ^ y) & 255)});
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 512, 512, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
  }
  ~ReferenceMesh() {
    GL().context->extraFunctions()->glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &texture);
  }
  void Frame(CsgCamera& camera) {
    QOpenGLExtraFunctions* gl = GL().context->extraFunctions();
    glViewport(0, 0, kView, kView);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.LoadGLMatrices();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), nullptr);
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
    glFinish();
  }

private:
  GLuint buffers[2] = {0, 0};
  GLuint texture = 0;
  GLsizei count = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

enum class RepaintMode { Free, ThroughShot, Orbiting };

// Median of 30 repaints in the mode beside the median of 30 reference
// frames from the same camera.
void SceneRepaint(benchmark::State& state, RepaintMode mode) {
  if (!GL().ok) {
    state.SkipWithError("needs an X display with OpenGL (run under xvfb-run)");
    return;
  }
  RepaintScene s(int(state.range(0)));
  CsgCamera shotView;
  if (mode == RepaintMode::ThroughShot) {
    shotView = *s.cameras.front();
    shotView.SetAspectRatio(1);
    s.ctx->SetCamera(&shotView);
    s.ctx->SetViewLocked(true);
  }
  CsgCamera* camera = s.ctx->GetCamera();
  if (mode == RepaintMode::Orbiting) CfcViewTransition::Get().Start(s.eye, nullptr, {0, -3.5, 2.5});
  s.Frame();  // uploads and driver warm-up
  ReferenceMesh reference(s.mesh->model);
  reference.Frame(*camera);
  std::vector<double> frames, floors;
  for (auto _ : state) {
    frames.clear();
    floors.clear();
    for (int i = 0; i < kFrames; ++i) {
      if (mode == RepaintMode::Orbiting) {
        const double a = i * 3.14159265358979323846 / 180;
        s.eye.GetTransform().SetTranslation({3.5 * std::sin(a), -3.5 * std::cos(a), 2.5});
        CsgFreeCamEditor(&s.eye).LookAt({0, 0, 0}, {0, 0, 1});
      }
      frames.push_back(MillisecondsOf([&] { s.Frame(); }));
      floors.push_back(MillisecondsOf([&] { reference.Frame(*camera); }));
    }
    state.SetIterationTime(Median(frames) / 1000.0);
  }
  state.counters["frame_ms"] = Median(frames);
  state.counters["reference_ms"] = Median(floors);
  state.counters["ratio"] = Median(frames) / Median(floors);
  state.counters["locators_drawn"] = double(s.scene->GetLastLocatorsDrawn());
}

void BM_SceneRepaintFreeView(benchmark::State& state) { SceneRepaint(state, RepaintMode::Free); }
void BM_SceneRepaintThroughShot(benchmark::State& state) { SceneRepaint(state, RepaintMode::ThroughShot); }
void BM_SceneRepaintOrbiting(benchmark::State& state) { SceneRepaint(state, RepaintMode::Orbiting); }

BENCHMARK(BM_SceneRepaintFreeView)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRepaintThroughShot)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRepaintOrbiting)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
