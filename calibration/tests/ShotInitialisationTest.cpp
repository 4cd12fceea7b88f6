/*
 * Checks how the engine finds a first pose for a single shot and for a seed pair. Each scene is
 * built from known cameras, then one shot is given a wrong pose and marked as not initialised, so
 * the estimate has to come from the image points. Single shots are compared with the true camera
 * directly. A seed pair is compared after the truth has been expressed relative to the first shot.
 * Other tests cover locks, too few points, empty shot lists and missing intrinsics.
 */
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

using namespace calibtest;

namespace {

// Bits 0 to 5 are the pose and bits 6 to 10 the intrinsics; together they make 0x7ff, the mask
// that unlocks everything below.
constexpr std::int32_t kPose = 0x3f, kIntrinsics = 0x7c0;

// The engine over a scene; `shot` gets a wrong pose (and intrinsics in
// `scrambled`) that is then marked not initialised.
std::unique_ptr<CdnCalibMiniBundle> sceneWithLostShot(EngineScene& scene, double noise, int shot,
                                                      std::int32_t scrambled) {
  SceneOptions options;
  options.seed = 5;
  options.cameras = 4;
  options.points = 80;
  options.pixelNoise = noise;
  MakeEngineScene(options, Perturbation{}, scene);
  scene.device = FixedCameraInfo(1, 1);  // intrinsics per shot, not shared
  auto engine = MakeMiniBundle(scene);
  const double centre[3] = {3, -1, 7}, angles[3] = {0.4, 0.2, -0.3}, focal = 2.0;
  // The wrong values go in before the parameters are marked as not initialised. They stay far from
  // the truth, so a branch that took them for an estimate would miss the tolerances. Bit 0x40 is
  // the focal.
  engine->SetShotParam(shot, 0, centre, true);
  engine->SetShotParam(shot, 1, angles, true);
  if (scrambled & 0x40) engine->SetShotParam(shot, 4, &focal, true);
  engine->LockShotParameters(shot, 0x7ff, false, false);
  engine->UninitShotParams(shot, scrambled);
  return engine;
}

// Returns fewer than count ids if the shot sees fewer points; callers that need an exact number
// depend on the scene being dense enough.
std::set<int> firstPointsOf(const EngineScene& scene, int shot, int count) {
  std::set<int> ids;
  for (int p : scene.truth.visible[shot])
    if (static_cast<int>(ids.size()) < count) ids.insert(p);
  return ids;
}

}  // namespace

// Each branch recovers the true pose: three points and the iterative pose
// with known intrinsics, the linear estimate (with focal) without. The
// iterative pose takes image points (z = 1): handed unit rays it misses.
TEST(ShotInitialisation, RecoversTruePose) {
  struct Case {
    const char* name;
    std::int32_t scrambled;
    int points;  // 0 = all
    double noise, centreTol, rotationTol, focalTol;
  };
  const Case cases[] = {
      {"three points", kPose, 3, 0.0, 1e-9, 1e-9, 0.0},
      {"iterative pose", kPose, 0, 0.0, 1e-9, 1e-9, 0.0},
      {"linear with intrinsics", kPose | kIntrinsics, 0, 0.0, 1e-9, 1e-9, 1e-9},
      {"iterative pose, 0.5 px", kPose, 0, 0.5, 0.05, 1e-3, 0.0},
      {"linear, 0.5 px", kPose | kIntrinsics, 0, 0.5, 0.1, 1e-2, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineScene scene;
    const int shot = 2;
    auto engine = sceneWithLostShot(scene, c.noise, shot, c.scrambled);
    ASSERT_FALSE(engine->GetShotNode(shot)->IsInit());
    std::set<int> points = scene.pointIds;
    if (c.points) points = firstPointsOf(scene, shot, c.points);
    ASSERT_EQ(engine->InitialiseShotPose({shot, shot + 1}, points), kCalibDone);
    CdnCamParam record;
    ASSERT_EQ(engine->GetShotCamParam(shot, record), kCalibDone);
    const CdnCamParam& truth = scene.truth.cameras[shot];
    if (c.points == 3) {
      // Three points cannot tell the candidates apart: each reprojects them.
      for (int p : points) {
        const CdnVect3<double>& x = scene.truth.points[p];
        const double xw[3] = {x.x, x.y, x.z};
        double pixel[2];
        // Projecting the points with the recovered camera is the test that holds for whichever
        // candidate was chosen; the comparison with the true pose is skipped.
        ASSERT_TRUE(record.ProjectWorldPoint(xw, pixel));
        const CdnVect2<double>& seen = scene.observations[shot][p];
        EXPECT_NEAR(pixel[0], seen.x, 1e-6);
        EXPECT_NEAR(pixel[1], seen.y, 1e-6);
      }
      continue;
    }
    EXPECT_LT((record.position - truth.position).Length(), c.centreTol);
    EXPECT_LT(MaxAbsDifference(record.rotation, truth.rotation), c.rotationTol);
    // Focal is compared just where it was scrambled. Without noise focalTol is relative, 1e-9
    // times the true focal; with noise it is absolute, so 20.0 means 20 pixels.
    if (c.scrambled & 0x40) {
      EXPECT_NEAR(record.focal, truth.focal, c.focalTol * (c.noise > 0 ? 1.0 : truth.focal));
    }
  }
}

// Locked rotation leaves survive the linear branch, whose centre is always
// written; a locked aspect leaves principal point and focal free.
TEST(ShotInitialisation, LinearBranchHonoursLocks) {
  EngineScene scene;
  const int shot = 1;
  auto engine = sceneWithLostShot(scene, 0.0, shot, kPose | kIntrinsics);
  CdnShotComponents groups;
  ASSERT_TRUE(GetShotComponents(engine->GetShotNode(shot), groups));
  // This is the wrong rotation written by sceneWithLostShot. Keeping it is the point: the locked
  // leaves must hold it while the centre still reaches its true position, so the centre cannot be
  // derived from the locked rotation.
  const CdnMatrix33 kept = groups.rotation->GetValue() ? *groups.rotation->GetValue() : CdnMatrix33();
  engine->LockShotParameters(shot, 0x038 | 0x080, true, false);
  const double aspectBefore = *groups.aspect->GetValue();
  ASSERT_EQ(engine->InitialiseShotPose({shot}, scene.pointIds), kCalibDone);
  engine->GetShotNode(shot)->Update();
  EXPECT_LT(MaxAbsDifference(*groups.rotation->GetValue(), kept), 1e-12);
  EXPECT_EQ(*groups.aspect->GetValue(), aspectBefore);
  const CdnVect3<double> centre = *groups.centre->GetValue();
  EXPECT_LT((centre - scene.truth.cameras[shot].position).Length(), 1e-6);
  EXPECT_TRUE(groups.focal->IsInit());
  EXPECT_TRUE(groups.principalPoint->IsInit());
}

TEST(ShotInitialisation, FailureCodes) {
  EngineScene scene;
  auto engine = sceneWithLostShot(scene, 0.0, 0, kPose);
  // An empty shot list gives the general failure code. Two points, or none, give the estimate code
  // instead, since the shot exists but its pose cannot be computed; three points are enough in the
  // test above.
  EXPECT_EQ(engine->InitialiseShotPose({}, scene.pointIds), kCalibFailed);
  EXPECT_EQ(engine->InitialiseShotPose({0}, firstPointsOf(scene, 0, 2)), kCalibEstimateFailed);
  EXPECT_EQ(engine->InitialiseShotPose({0}, {}), kCalibEstimateFailed);
  // InitialiseShots places only shots not initialised yet.
  EXPECT_EQ(engine->InitialiseShots({0, 1, 2, 3, 99}), kCalibDone);
  CdnCamParam record;
  ASSERT_EQ(engine->GetShotCamParam(0, record), kCalibDone);
  EXPECT_LT((record.position - scene.truth.cameras[0].position).Length(), 1e-6);
}

// The seed pair: A at the origin, B at the true relative pose up to scale.
TEST(SeedPair, RecoversRelativePose) {
  for (bool noisy : {false, true}) {
    SCOPED_TRACE(noisy ? "0.5 px" : "noise-free");
    EngineScene scene;
    auto engine = sceneWithLostShot(scene, noisy ? 0.5 : 0.0, 0, kPose);
    engine->UninitShotParams(1, kPose);
    // Starts at 7 so that the 0 expected below proves the call wrote it.
    std::uint8_t ambiguous = 7;
    ASSERT_EQ(engine->InitialiseSeedPair({0}, {1, 2}, scene.pointIds, false, ambiguous), kCalibDone);
    EXPECT_EQ(ambiguous, 0);
    CdnCamParam a, b;
    ASSERT_EQ(engine->GetShotCamParam(0, a), kCalibDone);
    ASSERT_EQ(engine->GetShotCamParam(1, b), kCalibDone);
    EXPECT_LT(a.position.Length(), 1e-12);
    EXPECT_LT(MaxAbsDifference(a.rotation, CdnMatrix33()), 1e-12);
    const CdnCamParam &ta = scene.truth.cameras[0], &tb = scene.truth.cameras[1];
    // World-to-camera of B relative to A, and B's centre seen from A.
    const CdnMatrix33 relative = tb.rotation.Transposed() * ta.rotation;
    const CdnVect3<double> direction = ta.rotation.Transposed() * (tb.position - ta.position);
    const double tol = noisy ? 2e-3 : 1e-6;
    EXPECT_LT(MaxAbsDifference(b.rotation.Transposed(), relative), tol);
    // Two views leave the length of the baseline open, so both vectors are scaled to length 1 and
    // just their directions are compared.
    const CdnVect3<double> got = b.position / b.position.Length();
    EXPECT_LT((got - direction / direction.Length()).Length(), noisy ? 1e-2 : 1e-6);
  }
}

TEST(SeedPair, RotationOnlyAndFailures) {
  EngineScene scene;
  auto engine = sceneWithLostShot(scene, 0.0, 0, kPose);
  std::uint8_t flag = 0;
  ASSERT_EQ(engine->InitialiseSeedPair({0}, {1}, scene.pointIds, true, flag), kCalibDone);
  CdnCamParam a, b;
  ASSERT_EQ(engine->GetShotCamParam(0, a), kCalibDone);
  ASSERT_EQ(engine->GetShotCamParam(1, b), kCalibDone);
  EXPECT_EQ(a.position.Length(), 0.0);
  EXPECT_EQ(b.position.Length(), 0.0);

  std::set<int> common;
  for (int p : scene.truth.visible[0])
    if (scene.observations[1].count(p) && common.size() < 6) common.insert(p);
  // Six shared points are too few for a relative orientation, and a single one is too few even for
  // the rotation-only case.
  EXPECT_EQ(engine->InitialiseSeedPair({0}, {1}, common, false, flag), kCalibEstimateFailed);
  EXPECT_EQ(engine->InitialiseSeedPair({0}, {1}, {*common.begin()}, true, flag), kCalibEstimateFailed);
  EXPECT_EQ(engine->InitialiseSeedPair({}, {1}, common, false, flag), kCalibFailed);

  // Without B's focal nothing changes.
  engine->UninitShotParams(1, 0x40);
  // A recognisable centre for A. Placing the pair would move A to the origin, so reading 4 back
  // shows that the focal of B is checked before anything is written.
  const double centre[3] = {4, 5, 6};
  engine->SetShotParam(0, 0, centre, true);
  EXPECT_EQ(engine->InitialiseSeedPair({0}, {1}, scene.pointIds, false, flag), kCalibNoIntrinsics);
  double kept[3];
  engine->GetShotParam(0, 0, kept);
  EXPECT_EQ(kept[0], 4.0);
}
