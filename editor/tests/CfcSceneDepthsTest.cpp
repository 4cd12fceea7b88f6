// The application scene's common points, image depths and clipping planes
// over shots, locators and markers made in a bare project.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace {

using Vec = CsgScene::Vec;

class SceneDepths : public ::testing::Test {
protected:
  SceneDepths() : scene(&project) { db = project.GetCurrentDatabase(); }

  // A shot whose first camera frame sits at centre.
  std::int32_t AddShot(const Vec& centre) {
    auto* shot = new CdnShot;
    const std::int32_t id = db->AddShot(shot, false);
    CdnCamParam record;
    record.valid = true;
    record.position = centre;
    shot->GetCamera().SetFrameParam(0, record);
    return id;
  }
  // A locator (with a 3D position unless null) marked in the shots.
  std::int32_t AddLocator(const Vec* position, const std::vector<std::int32_t>& shots) {
    auto* locator = new CdnLocator;
    if (position) locator->SetPosition(*position);
    const std::int32_t id = db->AddLocator(locator, false);
    for (std::int32_t shot : shots)
      db->AddMarker(CdnMarker(), 4, 0, shot, id);
    return id;
  }
  // A calibrated camera node at p, in the scene's camera list.
  CsgCamera* AddCameraNode(const Vec& p) {
    auto* camera = new CsgCamera;
    camera->GetTransform().SetTranslation(p);
    camera->SetCalibrated(true);
    db->AddEntity(camera, false);
    scene.CreateMaterials();
    scene.BindMaterials(nullptr);
    scene.SetContentChanged();
    return camera;
  }

  CdnProject project;
  CfcScene scene;
  CdnDatabase* db = nullptr;
};

TEST_F(SceneDepths, CommonPointIsTheUpperMedianOfSharedLocators) {
  const std::int32_t a = AddShot({0, 0, 0}), b = AddShot({1, 0, 0}), c = AddShot({2, 0, 0});
  for (double x : {4.0, 1.0, 3.0, 2.0}) {
    const Vec p(x, 10 * x, 0);
    AddLocator(&p, {a, b});
  }
  const Vec onlyInA(100, 0, 0);
  AddLocator(&onlyInA, {a});
  AddLocator(nullptr, {a, b});  // no 3D position: left out
  Vec common;
  ASSERT_TRUE(scene.CommonPointOfShots(a, b, common));
  EXPECT_EQ(common.x, 3.0);  // index 4 / 2 of 1, 2, 3, 4
  EXPECT_EQ(common.y, 30.0);

  const Vec single(7, 8, 9);
  AddLocator(&single, {a, c});
  ASSERT_TRUE(scene.CommonPointOfShots(a, c, common));
  EXPECT_EQ(common, single);
  EXPECT_FALSE(scene.CommonPointOfShots(b, c, common));
  // The view condition: no active 3D view sits on a photo here.
  EXPECT_FALSE(scene.GetBestCommonPoint(a, b, common));
}

TEST_F(SceneDepths, ShotDepthsAndTheirAverageOverAllShots) {
  const std::int32_t seen = AddShot({0, 0, 0}), blind = AddShot({0, 0, 0});
  const Vec p1(3, 4, 0), p2(3, -4, 0);
  AddLocator(&p1, {seen});
  AddLocator(&p2, {seen});
  AddLocator(nullptr, {blind});
  double depth = 0;
  EXPECT_TRUE(scene.GetShotImageDepth(seen, depth));
  EXPECT_DOUBLE_EQ(depth, 3.0);  // to the mean (3, 0, 0)
  EXPECT_FALSE(scene.GetShotImageDepth(blind, depth));
  EXPECT_EQ(depth, 1.0);
  // The shot without 3D points still counts in the division.
  ASSERT_TRUE(scene.GetDefaultImageDepth(depth));
  EXPECT_DOUBLE_EQ(depth, 1.5);

  CdnProject empty;
  CfcScene none(&empty);
  EXPECT_FALSE(none.GetDefaultImageDepth(depth));
}

TEST(SceneDepthRules, DepthThroughAShotStaysBetweenOneAndHalfTheFarPlane) {
  struct Case {
    double depth, expected;
  };
  const double farPlane = 10.0;
  const Case cases[] = {{1.0, 5.0}, {0.5, 5.0}, {1.5, 1.5}, {4.999, 4.999}, {5.0, 5.0}, {50.0, 5.0}};
  for (const Case& c : cases)
    EXPECT_EQ(CfcScene::ClampedImageDepth(c.depth, farPlane), c.expected) << c.depth;
}

TEST_F(SceneDepths, NoCalibratedShotCameraClipsAtTheDefaults) {
  CsgCamera view, shot;
  CsgDrawContext ctx(&view);
  ctx.SetSceneCamera(&shot);  // not calibrated
  scene.UpdateCameraDepths(&ctx);
  for (const CsgCamera* camera : {&view, &shot}) {
    EXPECT_DOUBLE_EQ(camera->GetNear(), 0.01);
    EXPECT_DOUBLE_EQ(camera->GetFar(), 1000.0);
    EXPECT_DOUBLE_EQ(camera->GetImagePlaneDistance(), 100.0);
  }
  // A free view: the context's scene camera is the view's own.
  CsgCamera free;
  CsgDrawContext own(&free);
  own.SetSceneCamera(&free);
  scene.UpdateCameraDepths(&own);
  EXPECT_DOUBLE_EQ(free.GetFar(), 1000.0);
}

TEST_F(SceneDepths, SingleCameraSceneSeenFromItsPosition) {
  CsgCamera* node = AddCameraNode({2, 0, 0});
  CsgCamera view;
  view.GetTransform().SetTranslation({2, 0, 0});
  CsgDrawContext ctx(&view);
  ctx.SetSceneCamera(node);
  scene.SetBoundsChanged(true);
  scene.UpdateCameraDepths(&ctx);
  const double farPlane = 2.5 * std::sqrt(3.0);
  EXPECT_NEAR(view.GetFar(), farPlane, 1e-12);
  EXPECT_NEAR(view.GetNear(), farPlane / 10000, 1e-15);
  // The bounds were measured during this update: the next one takes the
  // cameras' depths from their markers (none here: 1) and clears the flag.
  EXPECT_TRUE(scene.IsBoundsChanged());
  scene.UpdateCameraDepths(&ctx);
  EXPECT_FALSE(scene.IsBoundsChanged());
  EXPECT_EQ(scene.GetStoredImageDepth(node), 1.0);
  // Off the photo every calibrated camera shows its image at the global depth.
  EXPECT_EQ(node->GetImagePlaneDistance(), CfcScene::GetGlobalImageDepth());
  EXPECT_EQ(view.GetImagePlaneDistance(), CfcScene::GetGlobalImageDepth());

  // Through the photo: s = w + R = sqrt(3) / 2 is not above 1, so far / 2;
  // the view and the photo then draw at twice that.
  ctx.SetViewLocked(true);
  scene.UpdateCameraDepths(&ctx);
  EXPECT_NEAR(node->GetImagePlaneDistance(), farPlane, 1e-12);  // also the photo's camera
  EXPECT_NEAR(view.GetImagePlaneDistance(), farPlane, 1e-12);
}

TEST_F(SceneDepths, StitchClippingPinsThePhotoCamera) {
  CsgCamera* node = AddCameraNode({0, 0, 0});
  CsgCamera* other = AddCameraNode({5, 0, 0});
  other->SetImagePlaneDistance(7.0);
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetSceneCamera(node);
  scene.SetStitchDisplayMode(true);
  scene.UpdateDrawing(&ctx);
  EXPECT_DOUBLE_EQ(node->GetNear(), 0.1);
  EXPECT_DOUBLE_EQ(node->GetFar(), 200.0);
  EXPECT_DOUBLE_EQ(other->GetImagePlaneDistance(), 100.0);
  EXPECT_TRUE(scene.IsDepthOverride());
}

}  // namespace
