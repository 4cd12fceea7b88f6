// The navigation tools and the tool keys in the box scene's window
// (xvfb-run, pointer and key events sent to the view): the dolly drag
// relative to the press, the free orbit's ring, the cursors the tools show,
// their acceptance rules, the photo view's pan of a panorama, quick zoom and
// the key c on a photo.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcCameraTool.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>

using namespace zp;

namespace {

using NV = CdnVect3<double>;

NV Position(const CsgCamera& c) { return c.PointToWorld({0, 0, 0}); }
NV Forward(const CsgCamera& c) { return c.DirectionToWorld({0, 0, -1}); }
NV Up(const CsgCamera& c) { return c.DirectionToWorld({0, 1, 0}); }

double Width(const CsgCamera& c) {
  double l, r, b, t, n, f;
  c.GetProjectionWindow(l, r, b, t, n, f);
  return r - l;
}

class NavigationBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    CfcCameraTool::s_lockAtNearestCamera = false;
    KeepDisplayPointerAway();
  }
  void TearDown() override {
    if (controller) controller->EndExclusiveTool();
    CfcViewTransition::Get().Stop();
    ToolsBoxScene::TearDown();
  }
  // A free view at photo 0's pose.
  void Free() {
    view->LeaveShot();
    view->Refresh();
    QTest::qWait(10);
  }
  CsgCamera& Camera() const { return *view->GetCamera(); }
  QPoint Centre() const { return QPoint(view->GetViewportWidth() / 2, view->GetViewportHeight() / 2); }
  int AppliedCursor() const { return window->GetCursorIdApplied(); }
};

// Ctrl+Alt and the left button dolly: the camera moves along its line of
// sight by the target distance (1.5 times the pivot's distance at the press)
// times the square root of the share of the view height the pointer went
// up, and back to where it was at the press when the pointer returns.
TEST_F(NavigationBoxScene, DollyDragMovesRelativeToThePressAndReturnsExactly) {
  Free();
  const NV start = Position(Camera()), forward = Forward(Camera());
  const QPoint press = Centre();
  const Qt::KeyboardModifiers keys = Qt::ControlModifier | Qt::AltModifier;
  Move(press);
  QTest::mousePress(view, Qt::LeftButton, keys, press);
  ASSERT_NE(dynamic_cast<CfcDollyTool*>(controller->GetActiveTool()), nullptr);
  EXPECT_EQ(AppliedCursor(), 5);
  const double d = Camera().GetTargetDistance();
  EXPECT_NEAR(d, 1.5 * (start - CfcCameraTool::s_pivot).Length(), 1e-9);
  const int h = view->GetViewportHeight();
  const struct {
    int up;  // pixels above the press
  } cases[] = {{h / 4}, {-h / 9}, {0}};
  for (const auto& c : cases) {
    QTest::mouseMove(view, press - QPoint(0, c.up));
    const double t = double(c.up) / h;
    const double along = (t > 0 ? 1 : -1) * std::sqrt(std::fabs(t)) * d;
    const NV moved = Position(Camera()) - start;
    EXPECT_NEAR(moved.Dot(forward), c.up == 0 ? 0.0 : along, 1e-9) << c.up;
    EXPECT_NEAR((moved - forward * moved.Dot(forward)).Length(), 0.0, 1e-9) << c.up;
  }
  EXPECT_EQ(Position(Camera()), start) << "back at the press point: the camera of the press";
  QTest::mouseRelease(view, Qt::LeftButton, keys, press);
  EXPECT_EQ(Position(Camera()), start);
}

// The free orbit's ring: a quarter of the smaller side about the centre;
// inside, the orbit cursor and a drag that orbits; outside, the rotate
// cursor and a drag that rolls about the line of sight, keeping the camera
// where it is.
TEST_F(NavigationBoxScene, FreeOrbitOrbitsInsideTheRingAndRollsOutside) {
  Free();
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcFreeOrbitTool)));
  auto* tool = dynamic_cast<CfcFreeOrbitTool*>(controller->GetActiveTool());
  ASSERT_NE(tool, nullptr);
  const QPoint c = Centre();
  Move(c + QPoint(5, 5));
  EXPECT_DOUBLE_EQ(tool->GetRadius(), 0.25 * std::min(view->GetViewportWidth(), view->GetViewportHeight()));
  EXPECT_FALSE(tool->IsOutsideRing());
  EXPECT_EQ(AppliedCursor(), 8);

  const int r = int(tool->GetRadius());
  // Outside the ring: a quarter turn about the centre rolls the camera.
  const NV eye = Position(Camera()), forward = Forward(Camera()), up = Up(Camera());
  const QPoint from = c + QPoint(r + 20, 0);
  Move(from);
  EXPECT_TRUE(tool->IsOutsideRing());
  EXPECT_EQ(AppliedCursor(), 9);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  for (int degrees = 10; degrees <= 90; degrees += 10) {
    const double a = degrees * 0.017453292519943295;
    QTest::mouseMove(view,
                     c + QPoint(int(std::lround((r + 20) * std::cos(a))), int(std::lround((r + 20) * std::sin(a)))));
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, c + QPoint(0, r + 20));
  EXPECT_NEAR((Position(Camera()) - eye).Length(), 0.0, 1e-9) << "a roll keeps the camera in place";
  EXPECT_NEAR((Forward(Camera()) - forward).Length(), 0.0, 1e-9) << "and its line of sight";
  EXPECT_NEAR(std::fabs(Up(Camera()).Dot(up)), 0.0, 0.05) << "a quarter turn";

  // Inside the ring a drag orbits: the camera leaves its place.
  const NV before = Position(Camera());
  Move(c);
  EXPECT_FALSE(tool->IsOutsideRing());
  QTest::mousePress(view, Qt::LeftButton, {}, c);
  QTest::mouseMove(view, c + QPoint(30, 0));
  QTest::mouseMove(view, c + QPoint(60, 10));
  QTest::mouseRelease(view, Qt::LeftButton, {}, c + QPoint(60, 10));
  EXPECT_GT((Position(Camera()) - before).Length(), 1e-3);
  EXPECT_NEAR((Position(Camera()) - CfcCameraTool::s_pivot).Length(), (before - CfcCameraTool::s_pivot).Length(), 1e-9)
      << "about the pivot";
}

// The free orbit draws its ring about the view's centre: a light circle of
// the ring's radius between two dark ones.
TEST_F(NavigationBoxScene, FreeOrbitDrawsItsRing) {
  Free();
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcFreeOrbitTool)));
  auto* tool = dynamic_cast<CfcFreeOrbitTool*>(controller->GetActiveTool());
  ASSERT_NE(tool, nullptr);
  Move(Centre());
  view->repaint();
  const QImage frame = view->grabFramebuffer();
  const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
  const double r = tool->GetRadius();
  ASSERT_EQ(r, 0.25 * std::min(w, h));
  // Along the horizontal through the centre, right of it (rows from the top).
  const int y = h - 1 - h / 2, x = int(std::lround(w / 2 + r));
  int light = -1;
  for (int dx = -2; dx <= 2 && light < 0; ++dx)
    if (frame.pixelColor(x + dx, y).lightness() > 230) light = x + dx;
  ASSERT_GE(light, 0) << "the light circle";
  EXPECT_LT(frame.pixelColor(light - 1, y).lightness(), 60) << "dark inside";
  EXPECT_LT(frame.pixelColor(light + 1, y).lightness(), 60) << "dark outside";
}

// The cursor of each navigation tool while it works.
TEST_F(NavigationBoxScene, EachNavigationToolShowsItsCursor) {
  Free();
  const QPoint at = Centre();
  const struct {
    const std::type_info& type;
    Qt::MouseButton button;
    int cursor;
  } cases[] = {{typeid(CfcPanTool), Qt::LeftButton, 1},     {typeid(CfcDollyTool), Qt::LeftButton, 5},
               {typeid(CfcDollyTool), Qt::MiddleButton, 1}, {typeid(CfcZoomTool), Qt::LeftButton, 20},
               {typeid(CfcOrbitTool), Qt::LeftButton, 8},   {typeid(CfcRollTool), Qt::LeftButton, 9}};
  for (const auto& c : cases) {
    ASSERT_TRUE(controller->SetModalToolByType(c.type)) << c.type.name();
    Move(at);
    QTest::mousePress(view, c.button, {}, at);
    EXPECT_EQ(AppliedCursor(), c.cursor) << c.type.name() << " " << int(c.button);
    QTest::mouseRelease(view, c.button, {}, at);
    controller->EndExclusiveTool();
  }
}

// Acceptance: the orbit tool refuses while a stitch is selected, the roll
// tool then accepts in a photo view, and the dolly tool leaves a photo lock
// without a photo before it takes the wheel.
TEST_F(NavigationBoxScene, AcceptanceFollowsTheStitchSelectionAndThePhotoLock) {
  auto* orbit = dynamic_cast<CfcOrbitTool*>(controller->GetTool(typeid(CfcOrbitTool)));
  auto* roll = dynamic_cast<CfcRollTool*>(controller->GetTool(typeid(CfcRollTool)));
  auto* dolly = dynamic_cast<CfcDollyTool*>(controller->GetTool(typeid(CfcDollyTool)));
  ASSERT_TRUE(orbit && roll && dolly);
  CdnToolEvent orbitPress(view, kToolLeftButton | kToolAlt | kToolMouseEvent, 100, 100);
  CdnToolEvent rollPress(view, kToolRightButton | kToolAlt | kToolMouseEvent, 100, 100);
  ASSERT_TRUE(view->IsOnShot());
  EXPECT_TRUE(orbit->AcceptsEvent(orbitPress));
  EXPECT_FALSE(roll->AcceptsEvent(rollPress)) << "an ordinary photo does not roll";
  db->AddToSelection((std::int32_t(2) << 24) | 77);
  ASSERT_TRUE(db->HasSelection(2));
  EXPECT_FALSE(orbit->AcceptsEvent(orbitPress));
  EXPECT_TRUE(roll->AcceptsEvent(rollPress));
  db->ClearSelection(2);

  // A photo lock whose camera holds no photo.
  view->BindShotCamera(nullptr);
  view->SetOnShot(true);
  ASSERT_TRUE(view->IsOnShot());
  CdnToolEvent wheel(view, kToolWheel, 100, 100);
  EXPECT_TRUE(dolly->AcceptsEvent(wheel));
  EXPECT_FALSE(view->IsOnShot());
}

// A panorama's photo view pans by turning: a drag to the right turns the
// line of sight to the left about the photo's up axis, the window stays.
TEST_F(NavigationBoxScene, PanningAPanoramaTurnsTheViewInsteadOfShiftingTheWindow) {
  QImage panorama(256, 128, QImage::Format_RGB888);
  panorama.fill(Qt::darkGray);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("panorama.png"));
  ASSERT_TRUE(panorama.save(path));
  shots[0]->SetImageFile(CdnString(path), 0);
  shots[0]->SetImageSize(256, 128);
  shots[0]->SetKind(ShotSpherical);
  auto* node = new CsgCubicCamera;
  CsgShotCamEditor(node).BindShot(*shots[0]);
  node->SetCalibrated(true);
  db->AddEntity(node, false);
  view->BindShotCamera(node);
  view->EnterShot();
  auto* cubic = dynamic_cast<CsgCubicCamera*>(view->GetCamera());
  ASSERT_NE(cubic, nullptr);
  double l0, r0, b0, t0, n, f;
  cubic->GetProjectionWindow(l0, r0, b0, t0, n, f);
  const NV forward = Forward(*cubic), eye = Position(*cubic);
  Cfc2DpanTool::PanPhoto(view, 0.2, 0.0);
  double l, r, b, t;
  cubic->GetProjectionWindow(l, r, b, t, n, f);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  const double yaw = std::atan((r0 - l0) * 0.1 / n);
  EXPECT_NEAR(std::acos(std::clamp(Forward(*cubic).Dot(forward), -1.0, 1.0)), yaw, 1e-9);
  const NV side = node->DirectionToWorld({1, 0, 0});
  EXPECT_GT(Forward(*cubic).Dot(side), 0.0) << "towards the right, as the photo follows the pointer";
  EXPECT_NEAR((Position(*cubic) - eye).Length(), 0.0, 1e-9);

  // The roll tool takes Alt and the right button on the panorama, which
  // stays locked while its view turns about the line of sight.
  auto* roll = dynamic_cast<CfcRollTool*>(controller->GetTool(typeid(CfcRollTool)));
  ASSERT_NE(roll, nullptr);
  CdnToolEvent press(view, kToolRightButton | kToolAlt | kToolMouseEvent, 100, 100);
  EXPECT_TRUE(roll->AcceptsEvent(press));
  const NV up = Up(*cubic), ahead = Forward(*cubic);
  CdnToolEvent drag(view, kToolRightButton | kToolAlt | kToolMouseEvent, 160, 100);
  drag.previousX = 100;
  drag.previousY = 40;
  roll->OnMouseDrag(drag);
  EXPECT_TRUE(view->IsOnShot()) << "the panorama stays locked";
  EXPECT_EQ(view->GetCamera(), cubic);
  EXPECT_GT((Up(*cubic) - up).Length(), 1e-3) << "rolled";
  EXPECT_NEAR((Forward(*cubic) - ahead).Length(), 0.0, 1e-9);
}

// With a stitch selected, a photo's view pans by turning about the up axis
// of the photo's camera set from the stitch's camera: as on a panorama, a
// drag to the right turns the line of sight to the right, the window stays.
TEST_F(NavigationBoxScene, PanningWithASelectedStitchTurnsAboutItsCamerasUp) {
  ShowPhoto(0);
  CsgCamera& camera = Camera();
  ASSERT_EQ(view->GetShotCamera(), cameras[0]);
  auto* stitch = new CdnStitch;
  stitch->panoramaCamera = records[0];
  const std::int32_t id = db->AddStitch(stitch, false);
  db->SelectOnly(id);
  ASSERT_TRUE(db->HasSelection(2));
  double l0, r0, b0, t0, n, f;
  camera.GetProjectionWindow(l0, r0, b0, t0, n, f);
  const NV forward = Forward(camera), eye = Position(camera), side = camera.DirectionToWorld({1, 0, 0});

  // The stitch's camera as a node: the photo's pose and the window of its
  // focal and principal point.
  CsgCamera node(*cameras[0]);
  SetCameraFromCamParam(records[0], node, 640, 480);
  EXPECT_NEAR((Up(node) - Up(*cameras[0])).Length(), 0.0, 1e-9);
  EXPECT_NEAR((Forward(node) - Forward(*cameras[0])).Length(), 0.0, 1e-9);
  double l, r, b, t;
  node.GetProjectionWindow(l, r, b, t, n, f);
  const double focal = records[0].focal;
  EXPECT_DOUBLE_EQ(l, -records[0].principalX * 0.001 / focal);
  EXPECT_DOUBLE_EQ(r, (640 - records[0].principalX) * 0.001 / focal);
  EXPECT_DOUBLE_EQ(b, -(480 - records[0].principalY) * 0.001 / focal);
  EXPECT_DOUBLE_EQ(t, records[0].principalY * 0.001 / focal);
  EXPECT_EQ(n, 0.001);
  EXPECT_EQ(f, 5000.0);

  camera.GetProjectionWindow(l0, r0, b0, t0, n, f);
  Cfc2DpanTool::PanPhoto(view, 0.2, 0.0);
  camera.GetProjectionWindow(l, r, b, t, n, f);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  const double yaw = std::atan((r0 - l0) * 0.1 / n);
  EXPECT_NEAR(std::acos(std::clamp(Forward(camera).Dot(forward), -1.0, 1.0)), yaw, 1e-9);
  EXPECT_GT(Forward(camera).Dot(side), 0.0) << "towards the right, as the photo follows the pointer";
  EXPECT_NEAR((Position(camera) - eye).Length(), 0.0, 1e-9);
  db->ClearSelection(2);
  delete db->RemoveStitch(id, false);
}

// Quick zoom on a photo zooms the photo window about the snapped point by
// twice the factor and back to the whole photo; c centres the window on the
// point of the photo under the pointer.
TEST_F(NavigationBoxScene, QuickZoomAndKeyCWorkOnThePhotoWindow) {
  controller->SelectToolByType(typeid(CfcRulerTool));
  auto* tool = dynamic_cast<CfcTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  CsgCamera& camera = Camera();
  double il, ir, ib, it;
  camera.GetImageWindow(il, ir, ib, it);
  const double photoWidth = (ir - il) * camera.GetNear() / camera.GetImagePlaneDistance();
  const NV corner(0.5, 0.5, 0.5);
  tool->GetSnap().Target().kind = CfcSnapEvent::kVertices;
  tool->GetSnap().Target().point = corner;
  Move(At(corner));
  tool->GetSnap().Target().kind = CfcSnapEvent::kVertices;
  tool->GetSnap().Target().point = corner;
  const double factor = window->GetEditorContext().Preferences()->GetQuickZoomFactor();
  QTest::keyClick(view, Qt::Key_Z);
  ASSERT_TRUE(CfcTool::IsQuickZoomed(view));
  EXPECT_NEAR(Width(camera), photoWidth / factor, 1e-6 * photoWidth);
  const QPoint onCorner = At(corner);
  EXPECT_NEAR(onCorner.x(), view->GetViewportWidth() / 2, 2) << "about the point";
  tool->GetSnap().Target().kind = CfcSnapEvent::kVertices;
  tool->GetSnap().Target().point = corner;
  QTest::keyClick(view, Qt::Key_Z);
  EXPECT_FALSE(CfcTool::IsQuickZoomed(view));
  EXPECT_NEAR(Width(camera), photoWidth, 1e-6 * photoWidth) << "the whole photo's width";

  // c with nothing snapped: the point of an ordinary photo under the
  // pointer comes to the middle of the window.
  shots[0]->SetKind(ShotPlane);
  ShowPhoto(0);
  CsgShotCamEditor(&camera).ZoomAbout(corner, 4);
  view->Refresh();
  QTest::qWait(20);
  const QPoint pointer(view->GetViewportWidth() / 2 - 60, view->GetVisibleHeight() / 2 + 40);
  Move(pointer);
  tool->GetSnap().Reset();
  tool->GetSnap().ClearLocks();
  QTest::qWait(600);  // longer than a second press of c may follow the first
  const CdnVect2<double> image = view->GetDrawContext()->WindowToImagePoint(pointer.x(), pointer.y());
  QTest::keyClick(view, Qt::Key_C);
  view->repaint();
  QTest::qWait(20);
  const CdnVect2<double> middle =
      view->GetDrawContext()->WindowToImagePoint(view->GetViewportWidth() / 2.0, view->GetVisibleHeight() / 2.0);
  EXPECT_NEAR(middle.x, image.x, 1.0);
  EXPECT_NEAR(middle.y, image.y, 1.0);
}

}  // namespace
