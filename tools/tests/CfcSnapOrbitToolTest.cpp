// The snap orbit tool on the box scene with a third photo (xvfb-run):
// stepping through the photos in project order both ways, skipping photos
// that do not show the selection anchor, and the events it takes; the step
// to the nearest photo in a direction and centring a photo on the
// selection; Next Photo keeping a reference line's vertex in view within the
// next photo, and ending a flight of the view.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcPolylineTool.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcSnapOrbitTool.h"
#include "tools/CfcTool.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtTest/QTest>

#include <cmath>

using namespace zp;

namespace {

class SnapOrbitScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    CfcCameraNavigation::Install(window->GetEditorContext());
    auto* shot = new CdnShot;
    shot->SetImageSize(640, 480);
    shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
    shot->SetImagePresent(true);
    // Ordinary photos, the kind whose points a step looks at.
    shot->SetKind(ShotPlane);
    shots[0]->SetKind(ShotPlane);
    shots[1]->SetKind(ShotPlane);
    db->AddShot(shot, false);
    shot->GetCamera().SetFrameParam(0, BoxSceneCamera({2.5, 1.0, 3.0}, {0, 0, 0}));
    third = new CsgCamera;
    CsgShotCamEditor(third).BindShot(*shot);
    third->SetCalibrated(true);
    db->AddEntity(third, false);
    window->GetKernel()->Scene().BindMaterials(view->GetDrawContext());
    ShowPhoto(0);
  }
  // One wheel step on the shot view; the photo bound afterwards.
  CsgCamera* Wheel(std::int16_t delta) {
    CdnToolEvent event(view, kToolWheel | kToolCtrl, 100, 100);
    event.wheelDelta = delta;
    tool.OnWheel(event);
    EXPECT_FALSE(tool.stepping);
    return view->GetShotCamera();
  }

  CsgCamera* third = nullptr;
  CfcSnapOrbitTool tool;
};

TEST_F(SnapOrbitScene, StepsThroughThePhotosInProjectOrder) {
  CsgCamera* p1 = cameras[0];
  CsgCamera* p2 = cameras[1];
  EXPECT_EQ(Wheel(120), p2);
  EXPECT_EQ(Wheel(120), third);
  EXPECT_EQ(Wheel(120), p1) << "wraps from the last to the first";
  EXPECT_EQ(Wheel(-120), third) << "a negative turn steps backwards";
  EXPECT_FALSE(tool.stepForward);
  EXPECT_TRUE(view->IsOnShot());
}

TEST_F(SnapOrbitScene, SkipsPhotosThatDoNotShowTheAnchor) {
  AddLocatorAt({0, 0, 0});
  CsgLocator* anchor = nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current())) anchor = node;
  ASSERT_NE(anchor, nullptr);
  controller->SelectToolByType(typeid(CfcSelectTool));
  db->SelectOnly(anchor->GetId());
  CdnVect3<double> at;
  ASSERT_TRUE(dynamic_cast<CfcTool*>(controller->GetSelectedTool())->GetSelectionAnchor(at));
  ASSERT_NE(dynamic_cast<CfcTool*>(controller->GetSelectedTool()), nullptr);
  // An uncalibrated photo shows no point.
  cameras[1]->SetCalibrated(false);
  EXPECT_EQ(Wheel(120), third) << "P2 skipped";
  EXPECT_EQ(Wheel(120), cameras[0]);
  third->SetCalibrated(false);
  EXPECT_EQ(Wheel(120), cameras[0]) << "no other photo shows the anchor: the view stays";
  EXPECT_EQ(Wheel(120), cameras[0]) << "and the next turn steps again";
}

TEST_F(SnapOrbitScene, TakesCtrlOrAltWheelEventsOfAShotViewOnly) {
  const struct {
    std::uint32_t flags;
    bool onShot, accepted;
  } cases[] = {{kToolWheel | kToolCtrl, true, true},
               {kToolWheel | kToolAlt, true, true},
               {kToolWheel, true, false},
               {kToolWheel | kToolShift, true, false},
               {kToolLeftButton | kToolCtrl, true, false},
               {kToolWheel | kToolCtrl, false, false}};
  for (const auto& c : cases) {
    view->SetOnShot(c.onShot);
    CdnToolEvent event(view, c.flags, 10, 10);
    EXPECT_EQ(tool.AcceptsEvent(event), c.accepted) << c.flags << ' ' << c.onShot;
    EXPECT_EQ(tool.GetCursorId(event), 35);
  }
}

// From photo 1 at (0.9, 0.7, 4): photo 2 (x = -2.5) lies to the left, the
// third photo (x = 2.5) to the right and, nearer than photo 2, ahead; none
// behind.
TEST_F(SnapOrbitScene, StepsToTheNearestPhotoInADirection) {
  const struct {
    int direction;
    CsgCamera* bound;
  } cases[] = {{0, third}, {1, cameras[1]}, {2, third}, {3, cameras[0]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    ShowPhoto(0);
    double l0, r0, b0, t0, n0, f0;
    view->GetCamera()->GetProjectionWindow(l0, r0, b0, t0, n0, f0);
    CdnToolEvent event(view, 0, 100, 100);
    tool.StepToShotInDirection(event, c.direction, false);
    EXPECT_EQ(view->GetShotCamera(), c.bound);
    EXPECT_TRUE(view->IsOnShot());
    EXPECT_FALSE(tool.stepping);
    if (c.bound != cameras[0]) {
      double l, r, b, t, n, f;
      c.bound->GetProjectionWindow(l, r, b, t, n, f);
      EXPECT_NEAR(r - l, r0 - l0, 1e-12) << "the target takes the view's window";
    }
  }
}

TEST_F(SnapOrbitScene, CentresAPhotoOnTheSelection) {
  const CdnVect3<double> p(0.3, 0.2, -0.1);
  CsgLocator* node = AddLocatorAt(p);
  EXPECT_FALSE(tool.CenterOnSelection(*cameras[1])) << "nothing selected";
  db->SelectOnly(cameras[0]->GetId());
  EXPECT_FALSE(tool.CenterOnSelection(*cameras[1])) << "a camera is no selection to centre on";
  db->SelectOnly(node->GetId());
  ASSERT_TRUE(tool.CenterOnSelection(*cameras[1]));
  double l, r, b, t, n, f;
  cameras[1]->GetProjectionWindow(l, r, b, t, n, f);
  const CdnVect3<double> local = cameras[1]->PointFromWorld(p);
  EXPECT_NEAR((l + r) / 2 / n, local.x / -local.z, 1e-9);
  EXPECT_NEAR((b + t) / 2 / n, local.y / -local.z, 1e-9);
}

}  // namespace

namespace {

// Next Photo with a reference line's vertex as the point kept: the view goes
// to the next photo at its zoom, its window centred on the vertex's image as
// far as the window keeps within the photo; a window as large as the photo
// keeps the photo whole.
class NextPhotoWithVertex : public SnapOrbitScene {
protected:
  // The window of the view's part above the strip, in units of the distance
  // along the camera's axis.
  void VisibleWindow(double& l, double& r, double& b, double& t) const {
    double n, f;
    view->GetCamera()->GetProjectionWindow(l, r, b, t, n, f);
    b = t - (t - b) * (1.0 - view->GetWindowInset());
    l /= n, r /= n, b /= n, t /= n;
  }
};

TEST_F(NextPhotoWithVertex, CentresOnTheVertexWithinTheNextPhoto) {
  controller->SelectToolByType(typeid(CfcCreatePolylineTool));
  auto* line = dynamic_cast<CfcCreatePolylineTool*>(controller->GetSelectedTool());
  ASSERT_NE(line, nullptr);
  auto* orbit = dynamic_cast<CfcSnapOrbitTool*>(controller->GetTool(typeid(CfcSnapOrbitTool)));
  ASSERT_NE(orbit, nullptr);
  CsgCamera* next = cameras[1];
  // The photo in those units.
  double pl, pr, pb, pt;
  next->GetImageWindow(pl, pr, pb, pt);
  const double ipd = next->GetImagePlaneDistance();
  pl /= ipd, pr /= ipd, pb /= ipd, pt /= ipd;
  // The vertex by its image in the next photo (a share of the photo's half
  // sizes from its middle, at a depth of 4 along that photo's axis); the
  // view's window as a share of the window fitting the photo.
  const struct {
    const char* what;
    double u, v, zoom;
    bool centred;  // on the vertex's image, else kept within the photo
  } cases[] = {{"zoomed, inside", 0.1, 0.05, 0.25, true},
               {"zoomed, by the right edge", 0.95, 0.0, 0.25, false},
               {"zoomed, by the bottom-left corner", -0.95, -0.95, 0.25, false},
               {"the whole photo", 0.5, 0.3, 1.2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowPhoto(0);
    const double u = (pl + pr) / 2 + c.u * (pr - pl) / 2, v = (pb + pt) / 2 + c.v * (pt - pb) / 2;
    const CdnVect3<double> vertex = next->PointToWorld({u * 4, v * 4, -4});
    line->Deactivate();
    line->Activate();
    line->AppendPoint(CsgIntersectionElement(vertex));
    // The view's part above the strip fitted to the photo, then zoomed.
    view->EditVisibleWindow([&](CsgShotCamEditor& editor) {
      editor.FitImage();
      double l, r, b, t, n, f;
      view->GetCamera()->GetProjectionWindow(l, r, b, t, n, f);
      const double x = (l + r) / 2, y = (b + t) / 2, k = c.zoom / 2;
      editor.SetWindow(x - (r - l) * k, x + (r - l) * k, y - (t - b) * k, y + (t - b) * k);
    });
    double l0, r0, b0, t0;
    VisibleWindow(l0, r0, b0, t0);
    orbit->StepNext();
    ASSERT_EQ(view->GetShotCamera(), next);
    ASSERT_TRUE(view->IsOnShot());
    EXPECT_NEAR((view->GetCamera()->PointToWorld({0, 0, 0}) - next->PointToWorld({0, 0, 0})).Length(), 0, 1e-9);
    double l, r, b, t;
    VisibleWindow(l, r, b, t);
    const double scale = pt - pb;
    EXPECT_NEAR(r - l, r0 - l0, 1e-9 * scale) << "the zoom is kept";
    EXPECT_NEAR(t - b, t0 - b0, 1e-9 * scale) << "and the picture's proportions";
    const double x = (l + r) / 2, y = (b + t) / 2;
    if (c.centred) {
      EXPECT_NEAR(x, u, 1e-9 * scale);
      EXPECT_NEAR(y, v, 1e-9 * scale);
    } else if (r - l < pr - pl && t - b < pt - pb) {
      EXPECT_GE(l, pl - 1e-9 * scale);
      EXPECT_LE(r, pr + 1e-9 * scale);
      EXPECT_GE(b, pb - 1e-9 * scale);
      EXPECT_LE(t, pt + 1e-9 * scale);
      EXPECT_TRUE(std::fabs(r - pr) < 1e-9 * scale || std::fabs(l - pl) < 1e-9 * scale) << "against a side";
    } else {
      EXPECT_NEAR(x, (pl + pr) / 2, 1e-9 * scale) << "the photo stays in the middle";
      EXPECT_NEAR(y, (pb + pt) / 2, 1e-9 * scale);
    }
  }
}

// Next Photo during a flight of the view (an arrow of the photo navigator
// clicked on the locked photo): the step ends the flight and its ticks, so
// that the view stays on the photo stepped to.
TEST_F(SnapOrbitScene, NextPhotoEndsAFlightOfTheView) {
  auto* orbit = dynamic_cast<CfcSnapOrbitTool*>(controller->GetTool(typeid(CfcSnapOrbitTool)));
  ASSERT_NE(orbit, nullptr);
  ASSERT_EQ(view->GetShotCamera(), cameras[0]);
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.SetTarget(third);
  StartFlightTo(*third);
  ASSERT_TRUE(flight.IsRunning());
  ASSERT_TRUE(view->IsOnShot());
  orbit->StepNext();
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_FALSE(view->IsTimerActive(99)) << "no tick of the flight is left to come";
  // Whatever ticks there were have come and gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->IsTimerActive(99); }, kHangGuardMs));
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_NEAR((view->GetCamera()->PointToWorld({0, 0, 0}) - cameras[1]->PointToWorld({0, 0, 0})).Length(), 0, 1e-9);
}

}  // namespace
