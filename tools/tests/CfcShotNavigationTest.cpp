// Choice of the photo to go to: neighbours in the six directions, the photo
// nearest to the line of sight, a point's visibility with a margin.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "toolcore/CfcShotNavigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

using namespace zp;

namespace {

// A calibrated shot camera at a position, looking along -z (or turned by
// yaw radians about y), with a target 10 ahead.
std::unique_ptr<CsgCamera> MakeNavCamera(int shot, CdnVect3<double> at, double yaw = 0.0) {
  auto c = std::make_unique<CsgCamera>();
  c->GetTransform().SetTranslation(at);
  c->GetTransform().SetRotation({0, yaw, 0});
  c->SetImagePlaneDistance(1.0);
  c->BindImage("p.jpg", -0.5, 0.5, -0.5, 0.5, 100, 100, shot);
  c->SetCalibrated(true);
  c->SetTargetDistance(10.0);
  return c;
}

struct NavScene {
  std::vector<std::unique_ptr<CsgCamera>> owned;
  std::vector<CsgCamera*> list;
  CsgCamera* Add(int shot, CdnVect3<double> at, double yaw = 0.0) {
    owned.push_back(MakeNavCamera(shot, at, yaw));
    list.push_back(owned.back().get());
    return list.back();
  }
};

TEST(CfcShotNavigationTest, NeighbourInEachDirectionNeverTheOwnShot) {
  NavScene scene;
  auto current = MakeNavCamera(1, {0, 0, 0});
  scene.Add(1, {1, 0, 0});  // the view's own shot: nearest to the right, never chosen
  CsgCamera* right = scene.Add(2, {2, 0, 0});
  scene.Add(3, {5, 0, 0});
  CsgCamera* turned = scene.Add(4, {1.5, 0, 0.1}, std::numbers::pi / 2);  // nearer, but looks away
  CsgCamera* left = scene.Add(5, {-3, 0, 0});
  CsgCamera* forward = scene.Add(6, {0, 0, -4});
  CsgCamera* backward = scene.Add(7, {0, 0, 4});
  CsgCamera* up = scene.Add(8, {0, 3, 0});
  const CdnVect3<double> view = turned->DirectionToWorld({0, 0, -1});
  ASSERT_LT(view.z * -1.0, 0.707) << "the turned camera looks away from the line of sight";

  const struct {
    int direction;
    CsgCamera* expected;
  } cases[] = {{kNeighbourRight, right},
               {kNeighbourLeft, left},
               {kNeighbourForward, forward},
               {kNeighbourBackward, backward},
               {kNeighbourUp, up},
               {kNeighbourDown, nullptr},
               {99, right}};
  for (const auto& c : cases)
    EXPECT_EQ(FindNeighbourShot(*current, c.direction, scene.list), c.expected) << c.direction;

  for (CsgCamera* cam : scene.list)
    for (int d = 0; d <= 6; ++d) {
      CsgCamera* found = FindNeighbourShot(*cam, d, scene.list);
      if (found) {
        EXPECT_NE(found->GetShotId(), cam->GetShotId()) << d;
      }
    }

  current->SetCalibrated(false);
  EXPECT_EQ(FindNeighbourShot(*current, kNeighbourRight, scene.list), nullptr);
}

TEST(CfcShotNavigationTest, NearestShotFacesTheTargetAndSkipsTheOwnShot) {
  NavScene scene;
  auto current = MakeNavCamera(1, {0, 0, 0});
  CsgCamera* behindOnAxis = scene.Add(2, {0, 0, 3});  // on the line of sight: score 1
  scene.Add(3, {4, 0, 0});
  scene.Add(4, {0, 0, 1}, std::numbers::pi);  // on the axis but looking back: skipped
  EXPECT_EQ(FindNearestShotCamera(*current, scene.list), behindOnAxis);
  EXPECT_EQ(FindNeighbourShot(*current, kNeighbourNearest, scene.list), behindOnAxis);

  NavScene own;
  own.Add(1, {0, 0, 0});
  own.Add(2, {4, 0, 0});
  EXPECT_EQ(FindNearestShotCamera(*current, own.list), nullptr) << "the own shot wins: no move";
  EXPECT_EQ(FindNearestShotCamera(*current, {}), nullptr);
}

TEST(CfcShotNavigationTest, PointVisibleWithinTheMargin) {
  auto camera = MakeNavCamera(1, {0, 0, 0});
  CdnShot shot;
  shot.SetKind(1);
  // Image plane at 1, photo window -0.5 .. 0.5 over 100 px: x = -0.55 is 5 %
  // left of the photo, -0.65 is 15 %.
  const struct {
    CdnVect3<double> point;
    double factor;
    bool visible;
  } cases[] = {{{0, 0, -1}, 1.0, true},      {{-0.55, 0, -1}, 1.1, true},  {{-0.65, 0, -1}, 1.1, false},
               {{-0.55, 0, -1}, 1.0, false}, {{0.55, 0.1, -1}, 1.1, true}, {{0, 0, 1}, 1.1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsPointVisibleInShot(*camera, &shot, c.point, c.factor), c.visible)
        << c.point.x << " " << c.point.z << " " << c.factor << " pixel " << camera->WorldToImagePoint(c.point);
  EXPECT_FALSE(IsPointVisibleInShot(*camera, nullptr, {0, 0, -1}, 1.0)) << "no shot";
  shot.SetKind(2);
  EXPECT_FALSE(IsPointVisibleInShot(*camera, &shot, {0, 0, -1}, 1.0)) << "shot of another kind";
  shot.SetKind(1);
  camera->SetCalibrated(false);
  EXPECT_FALSE(IsPointVisibleInShot(*camera, &shot, {0, 0, -1}, 1.0)) << "not calibrated";
}

// The candidates are the database's calibrated cameras with a shot, in id
// order; the index finds the entry on the camera's own shot.
TEST(CfcShotNavigationTest, CollectsCalibratedShotCamerasInIdOrder) {
  CdnProject project;
  CdnDatabase* db = project.GetCurrentDatabase();
  ASSERT_NE(db, nullptr);
  const struct {
    int shot;
    bool calibrated;
  } entries[] = {{3, true}, {0, true}, {5, false}, {7, true}};
  std::vector<CsgCamera*> added;
  for (const auto& e : entries) {
    auto camera = MakeNavCamera(e.shot, {0, 0, 0});
    camera->SetCalibrated(e.calibrated);
    added.push_back(camera.get());
    db->AddEntity(camera.release(), false);
  }
  std::vector<CsgCamera*> found;
  int index = -1;
  CollectCalibratedShotCameras(*db, found, *MakeNavCamera(7, {0, 0, 0}), index);
  EXPECT_EQ(found, (std::vector<CsgCamera*>{added[0], added[3]}));
  EXPECT_EQ(index, 1);
  found.clear();
  index = 42;
  CollectCalibratedShotCameras(*db, found, *MakeNavCamera(9, {0, 0, 0}), index);
  EXPECT_EQ(index, 42) << "no entry on that shot: index unchanged";
  EXPECT_EQ(found.size(), 2u);
}

}  // namespace
