// Snap of kinds 1, 2, 4 and 8 on a unit cube (the scene's CPU pick, as the
// tools run it on every pointer event) next to one GL_SELECT pass of the
// cube through a 1x1 pick matrix; the thumbnail strip with 500 photos
// painted (warm: the list cached; cold: rebuilt) and picked, next to one
// pick pass of 500 named rectangles. Run under xvfb-run; the ratios of each
// pair are what the goals speak of (snap 33 ms, strip 5 ms, pick 2 ms).
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "toolcore/CfcSnapEvent.h"

#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace zp;

namespace {

// The draw context and the select pass's viewport array both take this size, so the two pick tests
// read the same pointer coordinates.
constexpr int kViewSize = 400;

// The statics matter: QApplication keeps references to argc and argv, so both must outlive it.
// Without DISPLAY the result is null, which lets OpenView fail and the benchmark skip instead of
// Qt ending the process.
QApplication* BenchApp() {
  static int argc = 1;
  static char name[] = "tools_snap_strip_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = std::getenv("DISPLAY") ? new QApplication(argc, argv) : nullptr;
  return app;
}

// The box scene with a free camera and a shown view on its first photo.
struct BenchScene {
  // Declared first and so destroyed last, after the scene built on its address.
  CdnProject project;
  std::unique_ptr<CfcScene> scene;
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  CsgMesh* mesh = nullptr;
  std::unique_ptr<Cfc3DView> view;

  explicit BenchScene(int photos) {
    CdnDatabase* db = project.GetCurrentDatabase();
    for (CsgMaterial* m : std::initializer_list<CsgMaterial*>{new CsgDefaultMaterial, new CsgLocatorMaterial,
                                                              new CsgCameraMaterial, new CsgManipulatorMaterial})
      db->AddMaterial(m, false);
    mesh = new CsgMesh;
    CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateCube(1.0f, 1.0f, 1.0f);
    db->AddEntity(mesh, false);
    // Widths cycle through 1200, 1300 and 1400, since % and * bind left to right. Every fifth
    // camera, from photo 0 on, stays uncalibrated: 100 of 500.
    for (int i = 0; i < photos; ++i) {
      auto* shot = new CdnShot;
      shot->SetImageSize(1200 + i % 3 * 100, 900);
      db->AddShot(shot, false);
      auto* shotCamera = new CsgCamera;
      CsgShotCamEditor(shotCamera).BindShot(*shot);
      shotCamera->SetCalibrated(i % 5 != 0);
      db->AddEntity(shotCamera, false);
    }
    scene = std::make_unique<CfcScene>(&project);
    scene->BindMaterials(nullptr);
    // Both registrations are static, shared by the whole process, so two BenchScene objects must
    // not live at once: the second would replace the first's pointer, and either destructor clears
    // it for both.
    CfcSnapEvent::SetScene(scene.get());
    CfcThumbnailsView::SetScene(scene.get());
    camera.SetAspectRatio(1);
    CsgFreeCamEditor editor(&camera);
    editor.SetFieldOfView(50);
    camera.GetTransform().SetTranslation({2.5, 2.0, 4.0});
    editor.LookAt({0, 0, 0}, {0, 1, 0});
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kViewSize, kViewSize);
    ctx->SetSnappingTolerance(4);
    ctx->SetDraw3dObjects(true);
    ctx->SetDrawLocators(true);
  }
  // The body runs before the members are destroyed, so the view goes while its scene, project and
  // the static pointers still stand; only then are the pointers cleared.
  ~BenchScene() {
    view.reset();
    CfcSnapEvent::SetScene(nullptr);
    CfcThumbnailsView::SetScene(nullptr);
  }
  // Returns false without a display or when the view still has no width after the event rounds.
  // Callers must then skip, and on success make the view's context current themselves before any
  // GL call.
  bool OpenView() {
    if (!BenchApp()) return false;
    view = std::make_unique<Cfc3DView>();
    view->resize(1200, 400);
    view->show();
    // The viewport gets its width only while events are handled after show(). The bound of 50
    // rounds keeps a window that never appears from hanging the run.
    for (int i = 0; i < 50 && view->GetViewportWidth() <= 0; ++i)
      QApplication::processEvents();
    CdnMapIterator<CdnShot*> it = project.GetCurrentDatabase()->GetShotIterator();
    it.First();
    // With BenchScene(0) the iterator is done at once and the view stays without a shot camera.
    if (!it.IsDone()) view->BindShotCamera(scene->FindCameraOfShot(it.Current()->GetId()));
    return view->GetViewportWidth() > 0;
  }
};

// Needs no view and no GL context, so unlike the other benchmarks here it also runs without a
// display.
void BM_SnapAllKinds(benchmark::State& state) {
  BenchScene box(0);
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  CfcSnapEvent snap;
  snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces | CfcSnapEvent::kLocators);
  int x = 0;
  for (auto _ : state) {
    // The pointer moves on each pass so that one lucky position does not decide the result: x = 90
    // gives (240, 160). The pairs repeat after 400 passes.
    benchmark::DoNotOptimize(snap.Snap({150 + x % 100, 150 + x % 80}, box.ctx.get()));
    ++x;
  }
}

// One GL_SELECT pass of the cube's faces through a 1x1 pick matrix.
void BM_OneSelectPassReference(benchmark::State& state) {
  BenchScene box(0);
  if (!box.OpenView()) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  box.view->makeCurrent();
  GLuint buffer[512];
  const int viewport[4] = {0, 0, kViewSize, kViewSize};
  int x = 0;
  for (auto _ : state) {
    // GL wants the select buffer set before select mode is entered. A hit with one name takes 4
    // entries (name count, two depths, name), so 512 entries hold 128 hits.
    glSelectBuffer(512, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName is an error on an empty name stack, so a placeholder 0 is pushed; the faces then
    // count from 1.
    glPushName(0);
    box.camera.LoadPickMatrixAround(box.ctx.get(), {150 + x % 100, 150 + x % 80}, viewport, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(box.camera.GetWorldInverse().Data());
    GLuint name = 0;
    for (CdnFace* face : box.mesh->GetTopoMesh().faces) {
      glLoadName(++name);
      std::vector<CdnVertex*> corners;
      face->CollectVertices(corners);
      glBegin(GL_POLYGON);
      for (CdnVertex* v : corners) {
        const CdnVect3<double> p = v->GetPosition();
        glVertex3d(p.x, p.y, p.z);
      }
      glEnd();
    }
    // Leaving select mode is what ends the pass and returns the number of hits, so it belongs
    // inside the timed loop.
    benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    ++x;
  }
  box.view->doneCurrent();
}

// Shared body of the three strip benchmarks. Paint and pick take the same call and differ in the
// last argument; a cold run drops the photo list before each call, so the rebuild is timed with
// it.
void StripPaint(benchmark::State& state, bool pick, bool cold) {
  BenchScene photos(500);
  if (!photos.OpenView()) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  CfcThumbnailsView* strip = photos.view->GetThumbnailsView();
  photos.view->makeCurrent();
  std::vector<int> hits;
  int x = 0;
  for (auto _ : state) {
    if (cold) strip->InvalidatePhotoList();
    benchmark::DoNotOptimize(strip->Paint(1200, 400, 20 + x % 1000, 360, hits, pick));
    ++x;
  }
  // Drains the queued GL work before the context is released. It stands after the timed loop, so
  // its wait is not in the result.
  glFinish();
  photos.view->doneCurrent();
}

void BM_StripPaintWarm(benchmark::State& state) { StripPaint(state, false, false); }
void BM_StripPaintCold(benchmark::State& state) { StripPaint(state, false, true); }
void BM_StripPick(benchmark::State& state) { StripPaint(state, true, false); }

// One pick pass of 500 named rectangles.
void BM_RectanglesPickReference(benchmark::State& state) {
  // One photo is enough to give the view a shot camera; the rectangles are drawn directly.
  BenchScene empty(1);
  if (!empty.OpenView()) {
    state.SkipWithError("needs an X display (xvfb-run)");
    return;
  }
  empty.view->makeCurrent();
  GLuint buffer[2048];
  // Matches the glOrtho ranges below, so one unit is one pixel and the pick position can be given
  // in rectangle coordinates.
  GLint viewport[4] = {0, 0, 1200, 99};
  int x = 0;
  for (auto _ : state) {
    glSelectBuffer(2048, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Must come before glOrtho: the pick matrix has to act on the already projected coordinates.
    gluPickMatrix(20 + x % 1000, 40, 1, 1, viewport);
    glOrtho(0, 1200, 0, 99, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int i = 0; i < 500; ++i) {
      glLoadName(GLuint(i + 1));
      // Rectangle i covers x from 16 + 82 i to 98 + 82 i. The first pass picks at (20, 40), inside
      // rectangle 0 (16 to 98, 14 to 77), and so hits name 1. Those from i = 15 on start beyond x
      // = 1200 and are clipped, but still cost their submission.
      glRecti(16 + 82 * i, 14, 16 + 82 * i + 82, 77);
    }
    benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    ++x;
  }
  empty.view->doneCurrent();
}

BENCHMARK(BM_SnapAllKinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneSelectPassReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripPaintWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripPaintCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripPick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectanglesPickReference)->Unit(benchmark::kMicrosecond);

}  // namespace
