/*
 * Runs the driver's early calibration steps on a synthetic scene whose true cameras and points are
 * known. A scene starts with correct intrinsics and no poses, so a pose read back afterwards must
 * come from the step under test. The tests write their input straight into the driver and its data
 * set (seed shots, selection, relations, constraints) before calling a step, because the step
 * takes it from there. Results are then compared with the truth or with the expected state flags.
 */
#include "calibration/tests/DriverSceneKit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zp;

using namespace calibtest;

namespace {

// Shots with their true intrinsics but no pose; every image selected.
void unplacedScene(DriverScene& scene, SceneOptions::Layout layout = SceneOptions::kArc) {
  SceneOptions options;
  options.seed = 9;
  options.layout = layout;
  options.cameras = 5;
  options.points = 60;
  options.type = 0x31;
  MakeDriverScene(options, Perturbation{}, {0, 1, 2, 3, 4}, {}, scene);
  for (int id = 0; id < 5; ++id) {
    scene.data->selectedImages.insert(id);
    // 0x3f covers the six pose parameters, centre and rotation. The focal and the other intrinsics
    // stay initialised, which the seed steps need.
    scene.driver->UninitShotParams(id, 0x3f);
  }
}

CdnCamParam cameraOf(CdnCalibDriver& driver, int shot) {
  CdnCamParam c;
  EXPECT_EQ(driver.GetShotCamParam(shot, c), kCalibDone);
  return c;
}

}  // namespace

TEST(SeedSteps, DecideSparseSolve) {
  struct Case {
    const char* name;
    std::int32_t model;
    bool selected, distanceRelation, sparse;
  };
  const Case cases[] = {{"accepted model", 0x31, true, false, true},
                        {"kind-6 relation", 0x31, true, true, false},
                        {"model 0x51 selected", 0x51, true, false, false},
                        {"model 0x51 not selected", 0x51, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene scene;
    unplacedScene(scene);
    scene.data->cameras[0].model = c.model;
    // Camera 0 still has model 0x51 here, but with no image selected it must not rule out the
    // sparse solve.
    if (!c.selected) scene.data->selectedImages.clear();
    if (c.distanceRelation) {
      scene.data->relations[3].kind = 6;
      // Even a disabled relation of kind 6 has to switch the sparse solve off.
      scene.data->relations[3].enabled = false;
    }
    // Starts from the opposite of the expected value, so a step that leaves the option untouched
    // fails in each case.
    scene.driver->options.useSparseSolve = !c.sparse;
    scene.driver->DecideSparseSolve();
    EXPECT_EQ(scene.driver->options.useSparseSolve, c.sparse);
  }
}

// The seed pair placed from common points, refined, its points located.
TEST(SeedSteps, SeedPairStepAndRefinement) {
  DriverScene scene;
  unplacedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  driver.seedShotA = 0;
  driver.seedShotB = 2;
  // Raised beforehand to show that the step clears both: a pair placed from common points has
  // neither a known scale nor a known frame.
  driver.scaleApplied = driver.frameApplied = true;
  ASSERT_EQ(driver.InitialiseSeedPairStep(), kCalibDone);
  EXPECT_FALSE(driver.scaleApplied || driver.frameApplied);
  EXPECT_EQ(driver.seedShots, (std::set<int>{0, 2}));
  EXPECT_LT(cameraOf(driver, 0).position.Length(), 1e-12);
  std::set<int> located;
  driver.GetInitialisedPointIds(located);
  EXPECT_GT(located.size(), 20u);
  EXPECT_FALSE(driver.GetShotNode(1)->IsInit());

  // A focal lock set by the caller on seed B. Refinement adds and removes locks of its own, and
  // this one must still be there afterwards.
  driver.LockShotParameters(2, 0x040, true, false);
  ASSERT_EQ(driver.RefineSeedPair(), kCalibDone);
  bool locked = true;
  driver.IsShotParamLocked(0, 0, locked);
  EXPECT_FALSE(locked);  // gauge lock removed
  driver.IsShotParamLocked(2, 4, locked);
  EXPECT_TRUE(locked);  // remembered focal lock
  driver.IsShotParamLocked(0, 4, locked);
  EXPECT_FALSE(locked);
  EXPECT_LT(ResidualRms(driver), 1e-3);
}

TEST(SeedSteps, SharedCentreMakesARotationPair) {
  struct Case {
    const char* name;
    std::int32_t kind;
    int constraints;
    bool rotationOnly;
    CdnCalibResult expected;
  } cases[] = {
      {"one kind-4 constraint", 4, 1, true, kCalibDone},
      // One pose for both seeds: placed as a rotation pair, but no point
      // can be triangulated without a baseline.
      {"one kind-12 constraint", 12, 1, true, kCalibFailed},
      {"two constraints hold seed A", 4, 2, false, kCalibDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene scene;
    unplacedScene(scene);
    CdnCalibDriver& driver = *scene.driver;
    driver.seedShotA = 1;
    driver.seedShotB = 3;
    for (int key = 0; key < c.constraints; ++key) {
      CdnCalibConstraintEntry& constraint = scene.data->constraints[key];
      constraint.kind = c.kind;
      constraint.reference = 0;
      constraint.images = {1, 2, 3};
    }
    // The step may report failure and still leave poses behind: for kind 12 the placement comes
    // first and locating the points fails later, so the centre can be read below.
    ASSERT_EQ(driver.InitialiseSeedPairStep(), c.expected);
    // Under kind 12 both seeds name the group's first shot.
    const double length = cameraOf(driver, c.kind == 12 ? 1 : 3).position.Length();
    if (c.rotationOnly)
      EXPECT_EQ(length, 0.0);
    else
      EXPECT_NEAR(length, 1.0, 1e-9);  // relative orientation: unit baseline
  }
}

TEST(SeedSteps, SeedsFromKnownPoints) {
  DriverScene scene;
  unplacedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  driver.seedShotA = 1;
  driver.seedShotB = 4;
  // No known points: the failure code, flags as they were.
  EXPECT_EQ(driver.InitialiseSeedsFromKnownPoints(), kCalibEstimateFailed);
  EXPECT_FALSE(driver.scaleApplied || driver.frameApplied);

  int key = 0;
  for (int id = 0; id < 12; ++id)
    for (int axis = 0; axis < 3; ++axis) {
      // Three relations per point, with kind 0, 1 or 2 naming the axis. Keys run from 0 to 35; the
      // y of point 2 gets key 7 and kind 1.
      CdnCalibRelationEntry& r = scene.data->relations[key++];
      r.kind = axis;
      r.status = 0;
      r.value = scene.engine.truth.points[id][axis];
      r.points = {id};
    }
  ASSERT_EQ(driver.InitialiseSeedsFromKnownPoints(), kCalibDone);
  // Known coordinates fix scale and frame, so the centres can be compared with the truth directly,
  // without first aligning the two scenes.
  EXPECT_TRUE(driver.scaleApplied && driver.frameApplied);
  for (int shot : {1, 4})
    EXPECT_LT((cameraOf(driver, shot).position - scene.engine.truth.cameras[shot].position).Length(), 1e-5);
}

TEST(SeedSteps, CandidatesAndInterpolation) {
  DriverScene scene;
  unplacedScene(scene, SceneOptions::kPath);
  CdnCalibDriver& driver = *scene.driver;
  driver.seedShotA = 0;
  driver.seedShotB = 3;
  driver.driverShotMap = {0, 1, 2, 3, 4, 7};
  scene.data->selectedImages = {0, 1, 2, 3, 4};
  std::set<std::int32_t> candidates, placed;
  // Image 7 is in the shot map but not selected, so it drops out. With false as the last argument
  // the two seeds count as placed.
  driver.PrepareCandidates(candidates, placed, false);
  EXPECT_EQ(candidates, (std::set<std::int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(placed, (std::set<std::int32_t>{0, 3}));
  EXPECT_EQ(driver.status.done, 2);
  EXPECT_EQ(driver.status.remaining, 5);
  // Indexing alone creates an empty entry, and its presence is enough: with true as the last
  // argument the placed shots come from these keys and the seeds no longer count.
  scene.data->cameraResults[2];
  scene.data->cameraResults[4];
  placed.clear();
  driver.PrepareCandidates(candidates, placed, true);
  EXPECT_EQ(placed, (std::set<std::int32_t>{2, 4}));

  // Shots 0 and 3 placed at the truth: 1 and 2 lie between on the path; 4,
  // beyond the last key, starts where 3 is.
  for (int shot : {0, 3})
    driver.InitShotFromCamParam(shot, *scene.itf->GetScanDevice(shot), scene.engine.records[shot], true);
  driver.InterpolateSelectedImages();
  for (int shot : {1, 2, 4})
    EXPECT_LT((cameraOf(driver, shot).position - scene.engine.truth.cameras[std::min(shot, 3)].position).Length(),
              1e-9);
}
