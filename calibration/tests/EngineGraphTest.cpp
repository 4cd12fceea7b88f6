/*
 * Exercises the engine's node graph directly, without a driver. The first test adds shots by hand
 * to an empty engine and follows parameter groups that two shots share through locking,
 * initialisation, bounds and panoramic defaults; its steps build on each other, so their order
 * must be kept. The second builds a small noisy scene and checks that residuals kept between calls
 * serve the statistics, a bundle run and their own removal.
 */
#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

using namespace zp;

using namespace calibtest;

namespace {

// Starts with no devices, records, observations or points, so whatever is in the graph was put
// there by the test.
struct EmptyEngine : CdnCalibMiniBundle {
  EmptyEngine() : CdnCalibMiniBundle({}, {}, {}, {}, 0) {}
};

bool locked(CdnENode* node) { return (node->GetFlags() & CdnENode::kLocked) != 0; }

}  // namespace

TEST(EngineGraph, GroupsSharingBoundsAndPanoramicDefaults) {
  EmptyEngine engine;
  CdnMiniBundle_ScanDev device;
  device.record.width = 200;
  device.record.height = 100;
  ASSERT_TRUE(engine.AddShot(0x11, 1, &device, -1, -1, -1, -1, -1, -1));
  // The last six arguments name, group by group, the shot to share with; -1 makes a new group.
  // Shot 2 thus has its own groups 0 and 1 and uses groups 2 to 5 of shot 1, which the pointer
  // comparisons below confirm.
  ASSERT_TRUE(engine.AddShot(0x11, 2, &device, -1, -1, 1, 1, 1, 1));
  EXPECT_EQ(engine.GetShotNode(1)->GetChild(2), engine.GetShotNode(2)->GetChild(2));
  EXPECT_NE(engine.GetShotNode(1)->GetChild(0), engine.GetShotNode(2)->GetChild(0));
  EXPECT_STREQ(engine.GetShotNode(1)->GetChild(4)->GetName().c_str(), "focal length");

  // A locked x keeps its value; y still takes its own slot.
  const double pp[2] = {0.25, 0.75}, pp2[2] = {0.9, 0.1};
  engine.SetShotParam(1, 2, pp, true);
  // 0x100 locks the first leaf of group 2 alone. The next call offers 0.9 and 0.1: the 0.9 is
  // refused, the 0.1 is stored.
  engine.LockShotParameters(1, 0x100, true, false);
  engine.SetShotParam(1, 2, pp2, false);
  double out[3];
  engine.GetShotParam(1, 2, out);
  EXPECT_EQ(out[0], 0.25);
  EXPECT_EQ(out[1], 0.1);

  // Pose round trip: centre = -R^T t.
  const double pose[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
  // The twelve numbers are the rows of [R | t] with t = (1, 2, 3). R turns by 90 degrees about z,
  // so R^T t = (2, -1, 3) and the centre is (-2, 1, -3).
  ASSERT_EQ(engine.SetShotPose(1, pose), kCalibDone);
  engine.GetShotParam(1, 0, out);
  EXPECT_NEAR(out[0], -2.0, 1e-12);
  EXPECT_NEAR(out[1], 1.0, 1e-12);
  EXPECT_NEAR(out[2], -3.0, 1e-12);

  // A shared focal stays initialised when one shot is uninitialised.
  const double focal = 2.0;
  engine.SetShotParam(1, 4, &focal, true);
  // 0x7ff covers all parameter bits, yet the focal node also belongs to shot 1 and is spared,
  // while the centre of shot 2 is its own and is reset.
  ASSERT_EQ(engine.UninitShotParams(2, 0x7ff), kCalibDone);
  EXPECT_TRUE(engine.GetShotNode(1)->GetChild(4)->IsInit());
  EXPECT_FALSE(engine.GetShotNode(2)->GetChild(0)->IsInit());
  EXPECT_EQ(engine.UninitShotParams(9, 0x7ff), kCalibFailed);

  // Relative focal prior of 10 % becomes bounds, only when enabled.
  CdnCameraConstraintRecord& record = engine.cameraConstraints[1];
  // Bit 0x40 is the focal length. A value of 2.0 with 10 percent gives the bounds 2.0 - 0.2 = 1.8
  // and 2.0 + 0.2 = 2.2.
  record.mask = 0x40;
  record.modes[0x40] = {4, 0, 0.0, 0.0, 10};
  record.ValueSlot(0x40) = 2.0;
  engine.appliedConstraints.insert(1);
  engine.RebuildParameterBounds();
  EXPECT_TRUE(engine.parameterBounds.empty());
  engine.constraintsEnabled = true;
  engine.RebuildParameterBounds();
  // Bounds are keyed by node, not by shot, so this entry also binds shot 2, which shares the focal
  // length.
  ASSERT_EQ(engine.parameterBounds.count(engine.GetShotNode(1)->GetChild(4)), 1u);
  EXPECT_NEAR(engine.parameterBounds[engine.GetShotNode(1)->GetChild(4)].first, 1.8, 1e-12);
  EXPECT_NEAR(engine.parameterBounds[engine.GetShotNode(1)->GetChild(4)].second, 2.2, 1e-12);

  ASSERT_TRUE(engine.AddPanoramicShot(0x18, 3, &device, -1, -1));
  CdnNodeShot* pano = engine.GetShotNode(3);
  auto* principal = dynamic_cast<CdnENode_s2*>(pano->GetChild(2));
  ASSERT_NE(principal, nullptr);
  // The composite gathers its value from its leaves, so it is updated before the value is read.
  principal->Update();
  EXPECT_EQ(principal->GetValue()->x, 0.5);
  EXPECT_TRUE(locked(principal->GetChild(0)));
  EXPECT_TRUE(locked(dynamic_cast<CdnENode_s3*>(pano->GetChild(5))->GetChild(2)));
  EXPECT_TRUE(locked(pano->GetChild(3)));
  // An id that is already taken is refused.
  EXPECT_FALSE(engine.AddPanoramicShot(0x18, 3, &device, -1, -1));
}

// Persistent mode: residual nodes live in the secondary store, serve the
// run and the statistics, and go with the engine.
TEST(EngineGraph, PersistentResidualsServeRunsAndSharing) {
  SceneOptions options;
  options.cameras = 3;
  options.points = 25;
  options.pixelNoise = 0.3;
  EngineScene scene;
  MakeEngineScene(options, Perturbation{}, scene);
  auto engine = MakeMiniBundle(scene);
  // Has to be on before the sync, which creates the residuals.
  engine->options.useSecondaryObservations = true;
  engine->SyncPointsWithObservations();
  const int first = *scene.pointIds.begin();
  // This pair already has a residual from the sync. The count below equals the number of
  // observations, so asking again makes no second one.
  engine->CreateObservationResidual(first, 0);
  size_t stored = 0;
  for (const auto& byShot : engine->GetSecondaryObservations()->Forward())
    stored += byShot.second.size();
  EXPECT_EQ(stored, scene.truth.observations.size());
  double before = 0.0, after = 0.0;
  ASSERT_EQ(engine->MeanReprojectionError(scene.shotIds, {first, first + 1}, 1, before), kCalibDone);
  // Fixes the gauge: shot 0 entirely, the parameters from 0x40 up in every shot, and one centre
  // coordinate of shot 1, which holds the scale.
  engine->LockShotParameters(0, 0x7ff, true, false);
  for (int id : scene.shotIds)
    engine->LockShotParameters(id, 0x7c0, true, false);
  engine->LockShotParameters(1, 0x1, true, false);
  ASSERT_EQ(engine->RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibDone);
  ASSERT_EQ(engine->MeanReprojectionError(scene.shotIds, {first, first + 1}, 1, after), kCalibDone);
  // With pixel noise of 0.3 the error cannot fall to zero, so the run is merely required not to
  // make it worse.
  EXPECT_LE(after, before + 1e-9);
  engine->RemovePointResiduals(first);
  EXPECT_EQ(engine->GetSecondaryObservations()->Backward().count(first), 0u);

  // Shared coordinate: one leaf under two points.
  EXPECT_EQ(engine->SharePointCoordinate({first, first + 1, 99999}, first, 2), kCalibFailed);
  // The call before fails because 99999 is no point. Here the third coordinate of the first point
  // becomes that of both, so moving one in z moves the other.
  ASSERT_EQ(engine->SharePointCoordinate({first, first + 1}, first, 2), kCalibDone);
  EXPECT_EQ(engine->GetPointNode(first)->GetChild(2), engine->GetPointNode(first + 1)->GetChild(2));
}
