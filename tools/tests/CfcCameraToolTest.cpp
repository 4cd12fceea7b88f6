// The camera tools' handlers on the box scene's view (xvfb-run): wheel
// dolly and photo zoom, pan, the projection-window zoom, the turntable
// orbit, flights on timer 99 (Alt-click, bird's-eye, double click), the
// arrow keys and aiming a view at a point; the pivot from a photo's
// markers, entering a photo aimed at the selection anchor, the orbit's lock
// onto the nearest photo.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcCameraTool.h"
#include "toolcore/CfcViewTransition.h"

#include <QtTest/QTest>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

// The base's handlers are driven through a tool of their own.
class NavigationProbeTool : public CfcCameraTool {};

Vec CameraPosition(const CsgCamera& c) { return c.PointToWorld({0, 0, 0}); }
Vec CameraForward(const CsgCamera& c) { return c.DirectionToWorld({0, 0, -1}); }

void ExpectNear(const Vec& a, const Vec& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The window width of the photo on the camera's near plane.
double NearPhotoWidth(const CsgCamera& c) {
  double l, r, b, t;
  c.GetImageWindow(l, r, b, t);
  return std::fabs(r - l) * c.GetNear() / c.GetImagePlaneDistance();
}

double WindowWidth(const CsgCamera& c) {
  double l, r, b, t, n, f;
  c.GetProjectionWindow(l, r, b, t, n, f);
  return r - l;
}

class CameraBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    KeepDisplayPointerAway();
    CfcCameraNavigation::Install(window->GetEditorContext());
    CfcCameraTool::s_invertZoomWheel = false;
    CfcCameraTool::s_lockAtNearestCamera = false;
    tool = std::make_unique<NavigationProbeTool>();
  }
  void TearDown() override {
    CfcCameraTool::s_invertZoomWheel = true;
    tool.reset();
    if (view) view->StopTimer(99);
    ToolsBoxScene::TearDown();
  }
  // A free view at photo 0's pose.
  void Free() {
    view->SetOnShot(false);
    QTest::qWait(10);
  }
  CdnToolEvent Event(std::uint32_t flags, QPoint at, QPoint press, QPoint previous) const {
    return CdnToolEvent(view, flags, at.x(), at.y(), press.x(), press.y(), previous.x(), previous.y());
  }
  CdnToolEvent Event(std::uint32_t flags, QPoint at) const { return Event(flags, at, at, at); }
  CsgCamera& Camera() const { return *view->GetCamera(); }
  // Drives timer 99 by hand until the flight ends; the number of ticks.
  int RunFlight(int limit = 100) {
    view->StopTimer(99);
    int ticks = 0;
    while (CfcViewTransition::Get().IsRunning() && ticks < limit) {
      view->OnTimer(99);
      ++ticks;
    }
    return ticks;
  }

  std::unique_ptr<NavigationProbeTool> tool;
};

TEST_F(CameraBoxScene, WheelDolliesByAFractionOfThePivotDistance) {
  Free();
  struct Case {
    bool invert;
    std::int16_t delta;
    double along;  // displacement along the line of sight per pivot distance
  } cases[] = {{false, 120, -0.0625}, {true, 120, 0.0625}, {false, -120, 0.0625}, {false, 240, -0.125}};
  for (const Case& c : cases) {
    ShowPhoto(0);
    Free();
    const Vec start = CameraPosition(Camera()), forward = CameraForward(Camera());
    CfcCameraTool::s_pivot = start + forward * 4.0;
    CfcCameraTool::s_invertZoomWheel = c.invert;
    CdnToolEvent wheel = Event(kToolWheel, QPoint(100, 100));
    wheel.wheelDelta = c.delta;
    tool->OnWheel(wheel);
    const Vec moved = CameraPosition(Camera()) - start;
    EXPECT_NEAR(moved.Dot(forward), c.along * 4.0, 1e-9) << c.delta << (c.invert ? " inverted" : "");
    EXPECT_NEAR((moved - forward * moved.Dot(forward)).Length(), 0.0, 1e-9);
    EXPECT_NEAR(Camera().GetTargetDistance(), 6.0, 1e-9);
  }
}

TEST_F(CameraBoxScene, PanKeepsThePivotUnderThePointer) {
  Free();
  const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
  ASSERT_GT(w, 0);
  CfcCameraTool::s_pivot = CameraPosition(Camera()) + CameraForward(Camera()) * 5.0;
  // The pivot's window pixel (y down).
  auto pixel = [&] {
    double l, r, b, t, n, f;
    Camera().GetProjectionWindow(l, r, b, t, n, f);
    const Vec p = Camera().PointFromWorld(CfcCameraTool::s_pivot);
    return CdnVect2<double>{(p.x * n / -p.z - l) / (r - l) * w, (t - p.y * n / -p.z) / (t - b) * h};
  };
  const CdnVect2<double> before = pixel();
  CdnToolEvent drag = Event(kToolLeftButton, QPoint(160, 170), QPoint(100, 200), QPoint(100, 200));
  tool->OnMouseDrag(drag);
  EXPECT_TRUE(tool->dragged);
  const CdnVect2<double> after = pixel();
  EXPECT_NEAR(after.x - before.x, 60.0, 1e-6);
  EXPECT_NEAR(after.y - before.y, -30.0, 1e-6);
}

TEST_F(CameraBoxScene, ZoomProjectionWindowClampsItsStep) {
  Free();
  const struct {
    double amount, applied;
  } cases[] = {{1.0, 0.45}, {-1.0, -0.31034482758620685}, {0.2, 0.2}, {-0.1, -0.1}};
  for (const auto& c : cases) {
    const double before = WindowWidth(Camera());
    CfcZoomTool::ZoomProjectionWindow(c.amount, view);
    EXPECT_NEAR(WindowWidth(Camera()), before * (1 + c.applied / 2), 1e-12) << c.amount;
  }
  // On the photo, zooming in stops at a fortieth of the photo's width.
  ShowPhoto(0);
  for (int i = 0; i < 60; ++i)
    CfcZoomTool::ZoomProjectionWindow(-1.0, view);
  const double ratio = NearPhotoWidth(Camera()) / WindowWidth(Camera());
  EXPECT_LE(ratio, 40.0 + 1e-9);
  EXPECT_GT(ratio, 40.0 * 0.69);
}

// On a photo the window zooms about the middle of the view's part above the
// thumbnail strip.
TEST_F(CameraBoxScene, ZoomProjectionWindowOnAPhotoKeepsTheMiddleAboveTheStrip) {
  ASSERT_TRUE(view->IsOnShot());
  ASSERT_GT(view->GetStripCover(), 0) << "the strip is shown";
  auto middle = [&] {
    double l, r, b, t, n, f;
    Camera().GetProjectionWindow(l, r, b, t, n, f);
    const double shown = 1.0 - view->GetWindowInset();
    return std::array<double, 3>{(l + r) / 2 / n, (t - (t - b) * shown / 2) / n, (r - l) / n};
  };
  for (const double amount : {0.2, -0.2}) {
    const auto before = middle();
    CfcZoomTool::ZoomProjectionWindow(amount, view);
    const auto after = middle();
    EXPECT_NEAR(after[2], before[2] * (1 + amount / 2), 1e-12) << amount;
    EXPECT_NEAR(after[0], before[0], 1e-12) << amount;
    EXPECT_NEAR(after[1], before[1], 1e-12) << amount << ": centred above the strip";
  }
}

TEST_F(CameraBoxScene, ShotViewWheelZoomsThePhotoWithinItsLimits) {
  CdnToolEvent wheel = Event(kToolWheel, At({0, 0, 0}));
  wheel.wheelDelta = -480;  // narrows by the largest step
  for (int i = 0; i < 40; ++i)
    tool->OnWheel(wheel);
  const double in = NearPhotoWidth(Camera()) / WindowWidth(Camera());
  EXPECT_LE(in, 40.0 + 1e-9);
  EXPECT_GT(in, 40.0 * 0.55);
  EXPECT_TRUE(view->IsOnShot());
  wheel.wheelDelta = 480;
  for (int i = 0; i < 60; ++i)
    tool->OnWheel(wheel);
  const double out = WindowWidth(Camera()) / NearPhotoWidth(Camera());
  EXPECT_LE(out, CfcCameraNavigation::kZoomOutLimit + 1e-9);
  EXPECT_GT(out, CfcCameraNavigation::kZoomOutLimit / 1.9);
}

TEST_F(CameraBoxScene, TurntableAcrossTheFullWidthReturnsThePose) {
  Free();
  const int w = view->GetViewportWidth();
  CfcCameraTool::s_pivot = {0, 0, 0};
  const Vec start = CameraPosition(Camera()), forward = CameraForward(Camera());
  const Vec up = Camera().DirectionToWorld({0, 1, 0});
  CdnToolEvent press = Event(kToolLeftButton, QPoint(0, 100));
  tool->OnButtonDown(press);
  tool->BeginOrbit(press);
  ASSERT_NE(tool->orbitEditor, nullptr);
  CdnToolEvent half = Event(kToolLeftButton, QPoint(w / 2, 100), QPoint(0, 100), QPoint(0, 100));
  tool->OrbitDrag(half);
  EXPECT_NEAR(CameraPosition(Camera()).Length(), start.Length(), 1e-9) << "turns about the pivot";
  CdnToolEvent full = Event(kToolLeftButton, QPoint(w, 100), QPoint(0, 100), QPoint(w / 2, 100));
  tool->OrbitDrag(full);
  ExpectNear(CameraPosition(Camera()), start, 1e-9, "position");
  ExpectNear(CameraForward(Camera()), forward, 1e-9, "forward");
  ExpectNear(Camera().DirectionToWorld({0, 1, 0}), up, 1e-9, "up");
  tool->EndOrbit(full);
  EXPECT_EQ(tool->orbitEditor, nullptr);
}

TEST_F(CameraBoxScene, FlightTakesTwentyOneTicksAndLandsOnTheShot) {
  Free();
  const Vec from = CameraPosition(Camera()), to = CameraPosition(*cameras[1]);
  StartFlightTo(*cameras[1]);
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.SetTarget(cameras[1]);
  ASSERT_TRUE(flight.IsRunning());
  EXPECT_TRUE(view->IsTimerRunning(99));
  view->StopTimer(99);
  int ticks = 0;
  for (; flight.IsRunning() && ticks < 100; ++ticks) {
    view->OnTimer(99);
    if (ticks + 1 == 10) ExpectNear(CameraPosition(Camera()), (from + to) * 0.5, 1e-9, "midpoint at 0.5");
  }
  EXPECT_EQ(ticks, 21);
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  ExpectNear(CameraPosition(Camera()), to, 1e-9, "target position");
  ExpectNear(CameraForward(Camera()), CameraForward(*cameras[1]), 1e-9, "target direction");
}

TEST_F(CameraBoxScene, BirdsEyeViewWidensOnlyNarrowFields) {
  const struct { double fov, expected; } cases[] = {{20, 45}, {60, 60}};
  for (const auto& c : cases) {
    ShowPhoto(0);
    Camera().SetFieldOfView(c.fov);
    ASSERT_TRUE(StartBirdsEyeView());
    CfcViewTransition& flight = CfcViewTransition::Get();
    EXPECT_TRUE(flight.IsRunning());
    EXPECT_EQ(flight.GetTarget(), nullptr);
    CsgCamera end;
    ASSERT_TRUE(flight.Apply(end, 1.0));
    double l, r, b, t, n, f;
    end.GetProjectionWindow(l, r, b, t, n, f);
    // The inverse of CsgCamera::SetFieldOfView's centred window.
    const double degrees = 2 * std::atan((t - b) / 2 / n / 0.75) * 180 / std::numbers::pi;
    EXPECT_NEAR(degrees, c.expected, 1e-9) << c.fov;
    flight.Stop();
    view->StopTimer(99);
  }
}

TEST_F(CameraBoxScene, DoubleClickLeavesOnlyAShotView) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  Free();
  CdnToolEvent click = Event(kToolLeftButton, QPoint(100, 100));
  tool->OnButtonDblClk(click);
  EXPECT_FALSE(flight.IsRunning()) << "a free view stays";
  ShowPhoto(0);
  tool->OnButtonDblClk(click);
  EXPECT_TRUE(flight.IsRunning());
  EXPECT_EQ(RunFlight(), 21);
  EXPECT_FALSE(view->IsOnShot());
}

TEST_F(CameraBoxScene, AltClickOnACameraFliesToItsPhoto) {
  // Back far enough to see photo 1's camera, drawn by the scene.
  window->GetKernel()->Scene().BindMaterials(view->GetDrawContext());
  Free();
  CsgFreeCamEditor(&Camera()).SaveState();
  Camera().GetTransform().SetTranslation({0, 4, 14});
  CsgFreeCamEditor(&Camera()).LookAt({-1, 0.5, 2}, {0, 1, 0});
  view->Refresh();
  QTest::qWait(20);
  const QPoint at = At(CameraPosition(*cameras[1]));
  CfcViewTransition& flight = CfcViewTransition::Get();
  const struct {
    std::uint32_t flags;
    bool flies;
  } cases[] = {
      {kToolLeftButton | kToolAlt | kToolCtrl, false}, {kToolLeftButton, false}, {kToolLeftButton | kToolAlt, true}};
  for (const auto& c : cases) {
    CdnToolEvent press = Event(c.flags, at);
    tool->OnButtonDown(press);
    tool->OnButtonUp(press);
    EXPECT_EQ(flight.IsRunning(), c.flies) << c.flags;
    EXPECT_FALSE(tool->dragged);
  }
  if (!flight.IsRunning()) return;
  EXPECT_EQ(flight.GetTarget(), cameras[1]);
  EXPECT_EQ(RunFlight(), 21);
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
}

TEST_F(CameraBoxScene, ArrowKeysInAFreeView) {
  const struct {
    int key;
    std::uint32_t flags;
    double along;  // move along the line of sight per pivot distance
    bool turns;
  } cases[] = {{Qt::Key_Up, 0, 1.0 / 50, false},  {Qt::Key_Down, 0, -1.0 / 50, false},
               {Qt::Key_Up, kToolCtrl, 0, false}, {Qt::Key_Down, kToolShift, 0, false},
               {Qt::Key_Left, 0, 0, true},        {Qt::Key_Right, kToolShift, 0, false}};
  for (const auto& c : cases) {
    ShowPhoto(0);
    Free();
    const Vec start = CameraPosition(Camera()), forward = CameraForward(Camera());
    CfcCameraTool::s_pivot = start + forward * 5.0;
    CdnToolEvent key = Event(c.flags, QPoint(10, 10));
    key.key = c.key;
    NavigateWithArrowKey(key);
    EXPECT_NEAR((CameraPosition(Camera()) - start).Dot(forward), c.along * 5.0, 1e-9) << c.key << ' ' << c.flags;
    const double turned = std::acos(std::clamp(CameraForward(Camera()).Dot(forward), -1.0, 1.0));
    EXPECT_NEAR(turned, c.turns ? 0.05 : 0.0, 1e-7) << c.key << ' ' << c.flags;
  }
}

TEST_F(CameraBoxScene, LookAtPointInAFreeViewPutsItOnTheLineOfSight) {
  Free();
  const Vec p{0.5, 0.5, 0.5};
  LookAtPointInView(view, p);
  const Vec local = Camera().PointFromWorld(p);
  EXPECT_NEAR(local.x, 0.0, 1e-9);
  EXPECT_NEAR(local.y, 0.0, 1e-9);
  EXPECT_LT(local.z, 0.0);
  EXPECT_NEAR(Camera().GetTargetDistance(), (p - CameraPosition(Camera())).Length(), 1e-9);
}

// The pointer on a marker of the photo: the pivot is the point of the
// pointer's ray nearest that marker's locator (the other's weight is
// negligible).
TEST_F(CameraBoxScene, PressPivotsOnTheMarkersNearThePointer) {
  const Vec points[2] = {{0.5, 0.5, 0.5}, {-0.5, -0.5, 0.5}};
  for (const Vec& p : points) {
    CsgLocator* node = AddLocatorAt(p);
    const CdnVect2<double> pixel = BoxScenePixel(records[0], p);
    CdnMarker marker;
    marker.SetPosition2D(pixel.x, pixel.y);
    db->AddMarker(marker, 4, 0, shots[0]->GetId(), node->GetLocatorId());
  }
  ShowPhoto(0);
  view->GetDrawContext()->SetDrawBackgroundImage(true);
  const QPoint a = At(points[0]), b = At(points[1]);
  const Vec eye = records[0].position;
  const struct {
    const char* name;
    QPoint at;
    Vec near;
  } cases[] = {{"on one marker", a, points[0]}, {"on the other", b, points[1]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CdnToolEvent press = Event(kToolLeftButton, c.at);
    CfcCameraTool::s_pivot = {9, 9, 9};
    ASSERT_TRUE(CfcCameraNavigation::PickPivotFromMarkers(press));
    // On the ray through the pointer, a rounding pixel from the point.
    Vec ray = CfcCameraTool::s_pivot - eye;
    ray = ray * (1.0 / ray.Length());
    ExpectNear(CfcCameraTool::s_pivot, RayClosestPoint(eye, ray, c.near), 1e-6, "nearest the point on the ray");
    EXPECT_LT((CfcCameraTool::s_pivot - c.near).Length(), 5e-3);
  }
  Free();
  CdnToolEvent press = Event(kToolLeftButton, QPoint(10, 10));
  EXPECT_FALSE(CfcCameraNavigation::PickPivotFromMarkers(press)) << "a free view has no markers to pivot on";
}

// With a selected locator that the photo shows, the target takes the view's
// zoom centred on it and the view enters the photo looking at it.
TEST_F(CameraBoxScene, EnteringAPhotoAimsAtTheSelectionAnchor) {
  const Vec anchor(0.3, -0.2, 0.4);
  CsgLocator* node = AddLocatorAt(anchor);
  // Ordinary photos: the kind whose points a photo is aimed at.
  shots[0]->SetKind(ShotPlane);
  shots[1]->SetKind(ShotPlane);
  controller->SelectToolByType(typeid(CfcSelectTool));
  db->SelectOnly(node->GetId());
  ShowPhoto(0);
  CdnToolEvent event = Event(0, QPoint(10, 10));
  const double zoom = CsgShotCamEditor(view->GetCamera()).GetFocalLength(32);
  PrepareShotViewForTarget(event, *cameras[1]);
  double l, r, b, t, n, f;
  cameras[1]->GetProjectionWindow(l, r, b, t, n, f);
  const Vec local = cameras[1]->PointFromWorld(anchor);
  // Made for the view's part above its thumbnail strip, its window run on
  // under the strip.
  const double shown = double(view->GetVisibleHeight()) / view->GetViewportHeight(), bottom = t - (t - b) * shown;
  ASSERT_LT(shown, 1.0);
  EXPECT_NEAR((l + r) / 2 / n, local.x / -local.z, 1e-9) << "centred on the anchor";
  EXPECT_NEAR((bottom + t) / 2 / n, local.y / -local.z, 1e-9);
  EXPECT_NEAR(CsgShotCamEditor(cameras[1]).GetFocalLength(32) / shown, zoom / (1.0 - view->GetWindowInset()), 1e-9)
      << "the view's zoom";

  ShowPhoto(0);
  Free();
  EnterShotView(event, *cameras[1], true);
  view->Refresh();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->IsOnShot() && view->GetShotCamera() == cameras[1]; }, kHangGuardMs));
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
  // In the middle of the view's part above the thumbnail strip (as drawn).
  view->grabFramebuffer();
  const QPoint seen = At(anchor);
  EXPECT_NEAR(seen.x(), view->GetViewportWidth() / 2.0, 1.0);
  EXPECT_NEAR(seen.y(), view->GetVisibleHeight() / 2.0, 1.0);
}

// An orbit from photo 1 with "LockAtNearestCam": the photo nearest the line
// of sight is highlighted while dragging (the own photo while no other is
// nearer) and the release lands on it.
TEST_F(CameraBoxScene, OrbitLocksOntoTheNearestPhoto) {
  CfcScene& scene = window->GetKernel()->Scene();
  const Vec other = records[1].position;
  // Ordinary photos: the kind that shows points.
  shots[0]->SetKind(ShotPlane);
  shots[1]->SetKind(ShotPlane);
  // The drag along the row that swings the camera nearest photo 2's
  // viewpoint (the turntable's sign and amount).
  int toward = 0;
  double nearest = 1e300;
  const int w = view->GetViewportWidth();
  ShowPhoto(0);
  const CsgTransformParams start = Camera().GetTransform();
  for (int dx = -w / 2; dx <= w / 2; dx += 4) {
    Camera().GetTransform() = start;
    CfcCameraTool::s_pivot = {0, 0, 0};
    NavigationProbeTool orbit;
    const QPoint from(w / 2, 150);
    CdnToolEvent press = Event(kToolLeftButton, from);
    orbit.BeginOrbit(press);
    CdnToolEvent drag = Event(kToolLeftButton, from + QPoint(dx, 0), from, from);
    orbit.OrbitDrag(drag);
    if ((CameraPosition(Camera()) - other).Length() < nearest) {
      nearest = (CameraPosition(Camera()) - other).Length();
      toward = dx;
    }
    orbit.orbitEditor.reset();
  }
  ASSERT_NE(toward, 0);
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock);
    CfcCameraTool::s_lockAtNearestCamera = lock;
    ShowPhoto(0);
    scene.SetActiveNode(nullptr);
    CfcCameraTool::s_pivot = {0, 0, 0};
    NavigationProbeTool orbit;
    const QPoint from(w / 2, 150);
    CdnToolEvent press = Event(kToolLeftButton, from);
    orbit.BeginOrbit(press);
    CdnToolEvent nudge = Event(kToolLeftButton, from + QPoint(1, 0), from, from);
    orbit.OrbitDrag(nudge);
    EXPECT_EQ(scene.GetActiveNode(), lock ? cameras[0] : nullptr) << "no other photo is nearer: the own one";
    const QPoint to = from + QPoint(toward, 0);
    CdnToolEvent drag = Event(kToolLeftButton, to, from, from);
    orbit.OrbitDrag(drag);
    EXPECT_EQ(scene.GetActiveNode(), lock ? cameras[1] : nullptr);
    CdnToolEvent release = Event(0, to, from, to);
    orbit.EndOrbit(release);
    EXPECT_EQ(view->GetShotCamera(), lock ? cameras[1] : cameras[0]);
    EXPECT_EQ(view->IsOnShot(), lock) << "without the lock the orbit leaves the photo";
  }
}

}  // namespace

namespace {

TEST_F(CameraBoxScene, PressPivotsAboutTheSelection) {
  Free();
  CsgMesh* cube = nullptr;
  CdnMapIterator<CdnEntity*> it = db->GetEntityIterator();
  for (it.First(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) cube = mesh;
  ASSERT_NE(cube, nullptr);
  db->SelectOnly(cube->GetId());
  CfcScene& scene = window->GetKernel()->Scene();
  scene.SetSelectionChanged(true);
  CfcCameraTool::s_pivot = {7, 7, 7};
  CdnToolEvent press = Event(kToolLeftButton, QPoint(5, 5));
  tool->OnButtonDown(press);
  EXPECT_FALSE(tool->dragged);
  ExpectNear(CfcCameraTool::s_pivot, {0, 0, 0}, 1e-9, "the cube's centre");
  // With the camera at that centre the pivot lies half the scene's width ahead.
  Camera().GetTransform().SetTranslation({0, 0, 0});
  CdnBox3D sceneBox;
  scene.GetSceneBox(sceneBox, true, true);
  tool->OnButtonDown(press);
  ExpectNear(CfcCameraTool::s_pivot, CameraForward(Camera()) * (0.5 * sceneBox.size[0]), 1e-9, "ahead of the camera");
}

}  // namespace

namespace {

// A calibrated ordinary photo with its camera at `eye` looking at `target`.
CsgCamera* AddPhotoCamera(CdnDatabase* db, const Vec& eye, const Vec& target) {
  auto* shot = new CdnShot;
  shot->SetImageSize(640, 480);
  shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
  shot->SetImagePresent(true);
  shot->SetKind(ShotPlane);
  db->AddShot(shot, false);
  shot->GetCamera().SetFrameParam(0, BoxSceneCamera(eye, target));
  auto* camera = new CsgCamera;
  CsgShotCamEditor(camera).BindShot(*shot);
  camera->SetCalibrated(true);
  db->AddEntity(camera, false);
  return camera;
}

TEST_F(CameraBoxScene, ShotViewMovesBetweenPhotos) {
  shots[0]->SetKind(ShotPlane);
  shots[1]->SetKind(ShotPlane);
  CdnToolEvent event = Event(0, QPoint(10, 10));
  // Orbited onto photo 2's viewpoint: the snap binds photo 2 when it shows
  // the pivot, and returns onto photo 1 when it does not.
  const struct {
    Vec pivot;
    int bound;
  } snaps[] = {{{0, 0, 0}, 1}, {{-40, 0, 0}, 0}};
  for (const auto& c : snaps) {
    ShowPhoto(0);
    Camera().GetTransform() = cameras[1]->GetTransform();
    CfcCameraTool::s_pivot = c.pivot;
    SnapToNearestShot(event);
    EXPECT_EQ(view->GetShotCamera(), cameras[c.bound]) << c.pivot.x;
    EXPECT_TRUE(view->IsOnShot());
  }
  // Entering a photo's view binds it on its photo.
  ShowPhoto(0);
  Free();
  EnterShotView(event, *cameras[1], false);
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
  // The arrow keys of a shot view go to the neighbour in that direction.
  CsgCamera* right = AddPhotoCamera(db, {1.9, 0.7, 4}, {1, 0, 0});
  ShowPhoto(0);
  const struct {
    int key;
    CsgCamera* bound;
  } keys[] = {{Qt::Key_Left, cameras[0]}, {Qt::Key_Right, right}};
  for (const auto& c : keys) {
    CdnToolEvent key = Event(0, QPoint(10, 10));
    key.key = c.key;
    NavigateWithArrowKey(key);
    EXPECT_EQ(view->GetShotCamera(), c.bound) << c.key;
  }
}

// Each navigation tool's press, drag and release from the same start, in a
// free view (and the two-dimensional pan on the photo): what of the camera
// moves tells the tools apart.
TEST_F(CameraBoxScene, NavigationToolsDragAsTheirNamesSay) {
  enum Expect { kOrbits, kPans, kDollies, kZooms, kPansPhoto, kRolls };
  struct Pose {
    Vec position, forward, up;
    double l, r, b, t;
  };
  auto pose = [&] {
    Pose p{CameraPosition(Camera()), CameraForward(Camera()), Camera().DirectionToWorld({0, 1, 0}), 0, 0, 0, 0};
    double n, f;
    Camera().GetProjectionWindow(p.l, p.r, p.b, p.t, n, f);
    return p;
  };
  // The pivot's window pixel (y down).
  auto pivotPixel = [&] {
    const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
    double l, r, b, t, n, f;
    Camera().GetProjectionWindow(l, r, b, t, n, f);
    const Vec p = Camera().PointFromWorld(CfcCameraTool::s_pivot);
    return CdnVect2<double>{(p.x * n / -p.z - l) / (r - l) * w, (t - p.y * n / -p.z) / (t - b) * h};
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CfcCameraTool>()> make;
    bool onPhoto;
    Expect expect;
  } cases[] = {
      {"orbit", [] { return std::make_unique<CfcOrbitTool>(); }, false, kOrbits},
      {"free orbit", [] { return std::make_unique<CfcFreeOrbitTool>(); }, false, kOrbits},
      {"pan", [] { return std::make_unique<CfcPanTool>(); }, false, kPans},
      {"2D pan", [] { return std::make_unique<Cfc2DpanTool>(); }, false, kPans},
      {"2D pan on the photo", [] { return std::make_unique<Cfc2DpanTool>(); }, true, kPansPhoto},
      {"dolly", [] { return std::make_unique<CfcDollyTool>(); }, false, kDollies},
      {"zoom", [] { return std::make_unique<CfcZoomTool>(); }, false, kZooms},
      {"roll", [] { return std::make_unique<CfcRollTool>(); }, false, kRolls},
      {"roll leaves the photo", [] { return std::make_unique<CfcRollTool>(); }, true, kRolls},
  };
  const QPoint from(100, 200), to(160, 170);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPhoto(0);
    if (!c.onPhoto) Free();
    std::unique_ptr<CfcCameraTool> navigation = c.make();
    CfcCameraTool::s_pivot = CameraPosition(Camera()) + CameraForward(Camera()) * 5.0;
    CdnToolEvent press = Event(kToolLeftButton, from);
    navigation->OnButtonDown(press);
    const Pose before = pose();
    const Vec pivot = CfcCameraTool::s_pivot;
    const double distance = (before.position - pivot).Length();
    const CdnVect2<double> pixel = pivotPixel();
    CdnToolEvent drag = Event(kToolLeftButton, to, from, from);
    navigation->OnMouseDrag(drag);
    const Pose after = pose();
    CdnToolEvent release = Event(0, to, from, to);
    navigation->OnButtonUp(release);
    EXPECT_EQ(navigation->orbitEditor, nullptr);
    const bool sameWindow = after.l == before.l && after.r == before.r && after.b == before.b && after.t == before.t;
    const bool samePlace = (after.position - before.position).Length() < 1e-12;
    const bool sameTurn = (after.forward - before.forward).Length() < 1e-12 && (after.up - before.up).Length() < 1e-12;
    switch (c.expect) {
      case kOrbits:
        EXPECT_NEAR((after.position - pivot).Length(), distance, 1e-9);
        EXPECT_FALSE(samePlace);
        EXPECT_FALSE(sameTurn);
        EXPECT_TRUE(sameWindow);
        break;
      case kPans: {
        const CdnVect2<double> moved = pivotPixel();
        EXPECT_NEAR(moved.x - pixel.x, to.x() - from.x(), 1e-6);
        EXPECT_NEAR(moved.y - pixel.y, to.y() - from.y(), 1e-6);
        EXPECT_TRUE(sameTurn);
        EXPECT_TRUE(sameWindow);
        break;
      }
      case kDollies: {
        const Vec moved = after.position - before.position;
        EXPECT_GT(moved.Length(), 1e-6);
        EXPECT_NEAR((moved - before.forward * moved.Dot(before.forward)).Length(), 0.0, 1e-9);
        // 30 pixels up: forward by the square root of that share of the
        // view height times the target distance, 1.5 times the pivot's.
        const double share = double(from.y() - to.y()) / view->GetViewportHeight();
        EXPECT_NEAR(moved.Dot(before.forward), std::sqrt(share) * 1.5 * distance, 1e-9);
        EXPECT_TRUE(sameTurn);
        EXPECT_TRUE(sameWindow);
        break;
      }
      case kZooms:
        EXPECT_TRUE(samePlace);
        EXPECT_TRUE(sameTurn);
        EXPECT_LT(after.r - after.l, before.r - before.l) << "dragging up zooms in";
        EXPECT_NEAR((after.r + after.l) - (before.r + before.l), 0.0, 1e-12) << "about the centre";
        break;
      case kPansPhoto:
        EXPECT_TRUE(samePlace);
        EXPECT_TRUE(sameTurn);
        EXPECT_NEAR(after.r - after.l, before.r - before.l, 1e-12);
        EXPECT_LT(after.l, before.l) << "the photo follows the pointer";
        EXPECT_TRUE(view->IsOnShot());
        break;
      case kRolls: {
        // The pointer swept about the view centre (y down): a clockwise
        // sweep on screen turns the camera by +angle about its line of
        // sight, at most 0.78.
        const double cx = view->width() / 2, cy = view->height() / 2;
        const double px = from.x() - cx, py = from.y() - cy, qx = to.x() - cx, qy = to.y() - cy;
        double angle = std::min(std::acos((px * qx + py * qy) / std::hypot(px, py) / std::hypot(qx, qy)), 0.78);
        if (px * qy - py * qx >= 0) angle = -angle;
        const double turned = std::atan2(before.up.Cross(after.up).Dot(before.forward), before.up.Dot(after.up));
        EXPECT_GT(std::fabs(angle), 1e-3);
        EXPECT_NEAR(turned, angle, 1e-9);
        EXPECT_TRUE(samePlace);
        EXPECT_NEAR((after.forward - before.forward).Length(), 0.0, 1e-12);
        EXPECT_TRUE(sameWindow);
        break;
      }
    }
    EXPECT_EQ(view->IsOnShot(), c.expect == kPansPhoto) << "moving the camera leaves the photo";
  }
}

TEST_F(CameraBoxScene, RollToolIgnoresTheWheelAndTheDoubleClick) {
  ShowPhoto(0);
  Free();
  CfcRollTool roll;
  const Vec start = CameraPosition(Camera());
  const double width = WindowWidth(Camera());
  CdnToolEvent wheel = Event(kToolWheel, QPoint(100, 100));
  wheel.wheelDelta = 240;
  roll.OnWheel(wheel);
  ExpectNear(CameraPosition(Camera()), start, 1e-12, "wheel");
  EXPECT_EQ(WindowWidth(Camera()), width);
  ShowPhoto(0);
  CdnToolEvent click = Event(kToolLeftButton, At({0, 0, 0}));
  roll.OnButtonDblClk(click);
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  EXPECT_TRUE(view->IsOnShot());
}

TEST_F(CameraBoxScene, ZoomToolWheelZoomsTheWindowOrThePhoto) {
  CfcZoomTool zoom;
  ShowPhoto(0);
  Free();
  const Vec start = CameraPosition(Camera());
  const double width = WindowWidth(Camera());
  // The wheel's turn in degrees (delta / 8) is the window's step, within its
  // clamp: one notch widens or narrows by the largest step.
  struct Case {
    bool invert;
    std::int16_t delta;
    double step;
  } cases[] = {{false, 2, 0.25},  {false, 120, 0.45},  {false, -120, -0.31034482758620685},
               {true, 120, -0.31034482758620685}, {true, -2, 0.25}, {false, 480, 0.45}};
  CdnToolEvent wheel = Event(kToolWheel, At({0, 0, 0}));
  for (const Case& c : cases) {
    CfcCameraTool::s_invertZoomWheel = c.invert;
    const double before = WindowWidth(Camera());
    wheel.wheelDelta = c.delta;
    zoom.OnWheel(wheel);
    EXPECT_NEAR(WindowWidth(Camera()), before * (1 + c.step / 2), 1e-12) << c.delta << (c.invert ? " inverted" : "");
  }
  CfcCameraTool::s_invertZoomWheel = false;
  EXPECT_GT(WindowWidth(Camera()), width);
  ExpectNear(CameraPosition(Camera()), start, 1e-12, "free view");
  ShowPhoto(0);
  const double photoWidth = WindowWidth(Camera());
  wheel.wheelDelta = -120;
  zoom.OnWheel(wheel);
  EXPECT_LT(WindowWidth(Camera()), photoWidth);
  EXPECT_TRUE(view->IsOnShot());

  // One notch of the wheel over the free view, the zoom tool active.
  Free();
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcZoomTool)));
  const double before = WindowWidth(Camera());
  const QPointF centre(view->width() / 2.0, view->height() / 2.0);
  QWheelEvent notch(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view, &notch);
  EXPECT_NEAR(WindowWidth(Camera()), before * (1 + 0.45 / 2), 1e-9) << "one notch out";
  controller->EndExclusiveTool();
}

}  // namespace
