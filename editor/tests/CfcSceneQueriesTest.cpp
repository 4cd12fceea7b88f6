// The application scene's bounds and picks over real locator and camera
// nodes, and the 3D view's camera binding.
#include "QtTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

using namespace zp;

namespace {

using Vec = CsgScene::Vec;

// The project is declared before the scene that is built on its address, so it is constructed
// first and destroyed last.
class SceneQueries : public ::testing::Test {
protected:
  SceneQueries() : scene(&project) {}

  CsgLocator* AddLocator(const Vec& p) {
    auto* node = new CsgLocator(project.GetCurrentDatabase());
    node->GetTransform().SetTranslation(p);
    project.GetCurrentDatabase()->AddEntity(node, false);
    // Adding the entity does not by itself drop a box the scene has cached, so the helper marks
    // the content as changed.
    scene.SetContentChanged();
    return node;
  }
  CsgCamera* AddCamera(const Vec& p) {
    auto* node = new CsgCamera;
    node->GetTransform().SetTranslation(p);
    project.GetCurrentDatabase()->AddEntity(node, false);
    scene.SetContentChanged();
    return node;
  }

  CdnProject project;
  CfcScene scene;
};

// A box is held as its centre and full edge lengths, not as two corners: centre 4.5 with size 9
// runs from 0 to 9.
void ExpectBox(const CdnBox3D& box, const Vec& centre, const Vec& size) {
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(box.centre[a], centre[a], 1e-12) << "axis " << a;
    EXPECT_NEAR(box.size[a], size[a], 1e-12) << "axis " << a;
  }
}

TEST(SceneBoxRules, RobustBoxIgnoresTheOuterEightPercent) {
  struct Case {
    std::vector<double> xs;
    double centre, size;
  };
  std::vector<double> ten, fifty;
  // Filled in falling order, so the ranks must come from sorted values; taken as they stand, the
  // low rank would be 9 and the high one 0.
  for (int i = 0; i < 10; ++i)
    ten.push_back(9 - i);
  for (int i = 0; i < 50; ++i)
    fifty.push_back(i);
  fifty.back() = 1000.0;  // an outlier beyond the 92 % rank
  // The ranks are 8 % and 92 % of the count, rounded down. For 50 values that is 4 and 46, so the
  // box runs from 4 to 46, with centre 25 and size 42, and the 1000 at index 49 has no effect.
  const Case cases[] = {
      {ten, 4.5, 9.0},         // indices 0 and 9
      {{2.0, 6.0}, 4.0, 4.0},  // indices 0 and 1
      {fifty, 25.0, 42.0},     // indices 4 and 46
  };
  for (const Case& c : cases) {
    const std::vector<double> zeros(c.xs.size(), 0.0);
    const CdnBox3D box = CfcScene::RobustBox(c.xs, zeros, zeros);
    ExpectBox(box, {c.centre, 0, 0}, {c.size, 0, 0});
  }
  // A single point gives an empty box here, unlike PointBox(), which gives a unit cube.
  EXPECT_TRUE(CfcScene::RobustBox({1.0}, {1.0}, {1.0}).IsEmpty());
}

TEST(SceneBoxRules, PointBoxAndEmptyMerge) {
  ExpectBox(CfcScene::PointBox({1, 2, 3}), {1, 2, 3}, {1, 1, 1});
  // The first variable stays an empty box. It must be neutral on either side of Extend(): if it
  // counted as a point at the origin, the merged box would run from 0 to 4.5 along x.
  CdnBox3D empty, box = CfcScene::PointBox({4, 0, 0});
  box.Extend(empty);
  ExpectBox(box, {4, 0, 0}, {1, 1, 1});
  empty.Extend(box);
  ExpectBox(empty, {4, 0, 0}, {1, 1, 1});
}

TEST_F(SceneQueries, PresenceAndReferencePoint) {
  EXPECT_FALSE(scene.HasLocator());
  EXPECT_FALSE(scene.HasCamera());
  const Vec none = scene.GetReferencePoint();
  EXPECT_EQ(none.x, 0.0);
  AddLocator({0, 0, 0});
  AddLocator({10, 0, 0});
  EXPECT_TRUE(scene.HasLocator());
  EXPECT_TRUE(scene.HasVisibleLocator());
  EXPECT_FALSE(scene.HasMesh());
  EXPECT_EQ(scene.GetReferencePoint().x, 10.0);  // index floor(2 / 2)
  AddCamera({0, 0, 5});
  EXPECT_TRUE(scene.HasCamera());
}

TEST_F(SceneQueries, OneLocatorGivesItsPointBoxAndTheBoxIsCached) {
  AddLocator({2, 3, 4});
  CdnBox3D box;
  ASSERT_TRUE(scene.GetSceneBox(box, true, true));
  ExpectBox(box, {2, 3, 4}, {1, 1, 1});
  // Computing the box clears the content mark and raises the bounds mark.
  EXPECT_TRUE(scene.IsBoundsChanged());
  EXPECT_FALSE(scene.IsContentChanged());
  // Cached until the content changes.
  project.GetCurrentDatabase()->AddEntity(new CsgLocator(project.GetCurrentDatabase()), false);
  CdnBox3D cached;
  ASSERT_TRUE(scene.GetSceneBox(cached, true, true));
  ExpectBox(cached, {2, 3, 4}, {1, 1, 1});
}

TEST_F(SceneQueries, TenLocatorsMergeTheRobustBox) {
  for (int i = 0; i < 10; ++i)
    AddLocator({double(i), 0, 0});
  CdnBox3D box;
  // The low end is -0.5 and the high end 9, not 9.5: the first locator brings its unit cube and
  // the others extend it as bare points. That gives centre 8.5 / 2 = 4.25 and size 9.5, while y
  // and z keep the cube's 1.
  ASSERT_TRUE(scene.GetRobustLocatorBox(box));
  // Point box from -0.5 to 9 along x, merged with the robust box [0, 9].
  ExpectBox(box, {4.25, 0, 0}, {9.5, 1, 1});
  CdnBox3D none;
  // A scene without a project must answer false.
  CfcScene empty(nullptr);
  EXPECT_FALSE(empty.GetSceneBox(none, true, true));
}

TEST_F(SceneQueries, ContentBoxFramesLocatorCentroidAndCameras) {
  for (int i = 1; i <= 3; ++i)
    AddLocator({double(i), 0, 0});
  AddCamera({10, 0, 0});
  // The centroid's cube spans 1.5 to 2.5 along x and the camera adds the bare point 10, so the box
  // runs from 1.5 to 10: centre 5.75, size 8.5.
  CdnBox3D box;
  ASSERT_TRUE(scene.GetContentBox(box));
  // The centroid (2, 0, 0) as a point box, extended to the camera.
  ExpectBox(box, {5.75, 0, 0}, {8.5, 1, 1});

  CdnProject other;
  CfcScene cameras(&other);
  auto* camera = new CsgCamera;
  camera->GetTransform().SetTranslation({0, 7, 0});
  other.GetCurrentDatabase()->AddEntity(camera, false);
  CdnBox3D given;
  // Filled beforehand with a far-off box, to show that the result replaces what the caller passes
  // in and does not extend it.
  given.Set({100, 100, 100}, 5, 5, 5);
  ASSERT_TRUE(cameras.GetContentBox(given));
  ExpectBox(given, {0, 7, 0}, {1, 1, 1});
}

TEST_F(SceneQueries, PickKindTwoHitsNothing) {
  AddLocator({0, 0, 0});
  CsgCamera camera;
  camera.GetTransform().SetTranslation({0, 0, 10});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(100, 100);
  ctx.SetDrawLocators(true);
  // Goes in by pointer as the kind of pick asked for, so it is set anew before the second call.
  // The click is at the middle of the 100 by 100 viewport.
  int kind = 2;
  CsgTransformed* node = nullptr;
  Vec hit;
  std::int32_t sub = 0;
  EXPECT_FALSE(scene.Pick({50, 50}, &ctx, &node, &hit, &kind, &sub, nullptr, nullptr));
  EXPECT_EQ(node, nullptr);
  kind = 12;
  ctx.SetDrawManualLocators(false);
  EXPECT_FALSE(scene.Pick({50, 50}, &ctx, &node, &hit, &kind, &sub, nullptr, nullptr));
}

class ViewBinding : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no view is created without a
    // display.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }
};

TEST_F(ViewBinding, BindAndFreeTheViewCamera) {
  // The shot cameras outlive the view that refers to them.
  CsgCamera shot;
  CsgCubicCamera cubic;
  Cfc3DView view;
  shot.GetTransform().SetTranslation({1, 2, 3});
  shot.GetTransform().SetRotation({10, 20, 30});
  view.BindShotCamera(&shot);
  EXPECT_TRUE(view.HasShotCamera());
  EXPECT_EQ(view.GetShotCamera(), &shot);
  // Entering the shot gives the view's camera the position and rotation of the bound one, compared
  // axis by axis below.
  view.EnterShot();
  EXPECT_TRUE(view.IsOnShot());
  const Vec t = view.GetCamera()->GetTransform().GetTranslation();
  const Vec r = view.GetCamera()->GetTransform().GetRotation();
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(t[a], shot.GetTransform().GetTranslation()[a], 1e-9);
    EXPECT_NEAR(r[a], shot.GetTransform().GetRotation()[a], 1e-9);
  }

  // Binding null releases the shot, leaves shot mode and puts the view's camera back at z = 10.
  view.BindShotCamera(nullptr);
  EXPECT_FALSE(view.HasShotCamera());
  EXPECT_FALSE(view.IsOnShot());
  EXPECT_EQ(view.GetCamera()->GetTransform().GetTranslation().z, 10.0);
  // The draw context must refer to the view's current camera after every rebinding, since the
  // view's camera changes type with what is bound.
  EXPECT_EQ(view.GetDrawContext()->GetCamera(), view.GetCamera());

  view.BindShotCamera(&cubic);
  EXPECT_NE(dynamic_cast<CsgCubicCamera*>(view.GetCamera()), nullptr);
  EXPECT_EQ(view.GetDrawContext()->GetCamera(), view.GetCamera());
  view.BindShotCamera(&shot);
  // A dynamic_cast would accept a cubic camera as a CsgCamera too, so the exact type is compared.
  // typeid applied to a reference gives the type of the actual object.
  const CsgCamera& plain = *view.GetCamera();
  EXPECT_EQ(typeid(plain), typeid(CsgCamera));
}

TEST_F(ViewBinding, PivotDistanceIsTheDistanceToTheOrigin) {
  Cfc3DView view;
  struct Case {
    Vec position;
    double distance;
  };
  // (3, 4, 0) gives the square root of 9 + 16, which is 5. A camera at the origin would have
  // distance 0 and gets 1 instead.
  const Case cases[] = {{{0, 0, 10}, 10.0}, {{3, 4, 0}, 5.0}, {{0, 0, 0}, 1.0}};
  for (const Case& c : cases) {
    CsgCamera camera;
    camera.GetTransform().SetTranslation(c.position);
    view.ResetPivotDistance(&camera);
    EXPECT_NEAR(camera.GetTargetDistance(), c.distance, 1e-9);
  }
}

}  // namespace
