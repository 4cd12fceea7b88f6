// The snap orbit tool on the box scene with a third photo (xvfb-run):
// stepping through the photos in project order both ways, skipping photos
// that do not show the selection anchor, and the events it takes; the step
// to the nearest photo in a direction and centring a photo on the
// selection.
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
#include "tools/CfcSelectTool.h"
#include "tools/CfcSnapOrbitTool.h"
#include "tools/CfcTool.h"
#include "tools/CfcToolController.h"

#include <QtTest/QTest>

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
