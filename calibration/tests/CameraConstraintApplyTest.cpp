#include "calibration/engine/CdnPointSetAlignment.h"
#include "calibration/tests/DriverSceneKit.h"
#include "geometry/camera/RotationParams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

using namespace calibtest;

namespace {

CdnVect3<double> apply(const double* m, const CdnVect3<double>& p) {
  CdnVect3<double> out;
  for (int i = 0; i < 3; ++i)
    out[i] = m[i * 4] * p.x + m[i * 4 + 1] * p.y + m[i * 4 + 2] * p.z + m[i * 4 + 3];
  return out;
}

SceneOptions sixCameras() {
  SceneOptions options;
  options.seed = 11;
  options.cameras = 6;
  options.points = 60;
  options.arcDegrees = 70.0;
  options.type = 0x31;
  return options;
}

// Every shot placed at the truth, every point at its true position.
void truthScene(DriverScene& scene) {
  MakeDriverScene(sixCameras(), Perturbation{}, {0, 1, 2, 3, 4, 5}, {}, scene);
  for (const auto& p : scene.engine.truth.points) {
    const int id = static_cast<int>(&p - scene.engine.truth.points.data());
    scene.driver->SetPoint(id, p.x, p.y, p.z);
  }
}

CdnVect3<double> centreOf(CdnCalibEngine& engine, int shot) {
  CdnCamParam camera;
  EXPECT_EQ(engine.GetShotCamParam(shot, camera), kCalibDone);
  return camera.position;
}

void fixCentre(CdnCameraConstraintRecord& record, const CdnVect3<double>& value) {
  record.mask |= 0x7;
  for (int i = 0; i < 3; ++i) {
    record.modes[1 << i] = {1, 0, 0.0, 0.0, 0};
    record.ValueSlot(1 << i) = value[i];
  }
}

}  // namespace

TEST(PointSetAlignment, RecoversASimilarity) {
  const double angles[3] = {0.3, -0.7, 1.1};
  double r[9];
  RotationFromEulerXYZ(r, &angles[0], &angles[1], &angles[2]);
  const CdnMatrix33 rotation = CdnMatrix33::FromArray(r);
  const double s = 2.5;
  const CdnVect3<double> t{1.0, -4.0, 7.0};
  std::vector<CdnVect3<double>> source = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}}, target;
  for (const auto& p : source)
    target.push_back((rotation * p) * s + t);
  double m[16];
  ASSERT_TRUE(SimilarityFromPointSets(source, target, m));
  for (size_t i = 0; i < source.size(); ++i)
    EXPECT_LT((apply(m, source[i]) - target[i]).Length(), 1e-9) << i;

  // Collinear source directions: no rotation, nothing written.
  const std::vector<CdnVect3<double>> line = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
  m[0] = 42.0;
  EXPECT_FALSE(SimilarityFromPointSets(line, line, m));
  EXPECT_EQ(m[0], 42.0);
  CdnMatrix33 rot;
  EXPECT_FALSE(RotationFromDirectionPairs({{1, 0, 0}}, {{0, 1, 0}}, rot));
  CdnVect3<double> mean;
  int count = 0;
  EXPECT_FALSE(Centroid({}, mean, count));

  // The basis of a direction: orthonormal columns with the direction second;
  // the identity for a vertical direction.
  const CdnVect3<double> d = CdnVect3<double>{1.0, 2.0, 2.0} / 3.0;
  const CdnMatrix33 b = BasisFromDirection(d);
  const CdnMatrix33 btb = b.Transposed() * b;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b(i, 1), d[i], 1e-12);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(btb(i, j), i == j ? 1.0 : 0.0, 1e-12);
  }
  EXPECT_EQ(BasisFromDirection({0.0, 1.0, 0.0})(0, 0), 1.0);
}

// Position priors on two, then three shots: the reconstruction is moved,
// turned and scaled so that the constrained centres land on their priors,
// and the images still agree with the points.
TEST(CameraConstraints, AlignsTheReconstructionToPositionPriors) {
  for (int constrained : {2, 3}) {
    SCOPED_TRACE(constrained);
    DriverScene scene;
    truthScene(scene);
    CdnCalibDriver& driver = *scene.driver;
    driver.constraintsEnabled = true;
    // Priors: the truth under a similarity (turned, doubled, moved).
    const double angles[3] = {0.0, 0.4, 0.0};
    double r[9];
    RotationFromEulerXYZ(r, &angles[0], &angles[1], &angles[2]);
    const CdnMatrix33 rotation = CdnMatrix33::FromArray(r);
    std::map<int, CdnVect3<double>> priors;
    for (int shot = 0; shot < constrained; ++shot) {
      priors[shot] = (rotation * scene.engine.truth.cameras[shot].position) * 2.0 + CdnVect3<double>{5, 0, -3};
      fixCentre(driver.cameraConstraints[shot], priors[shot]);
    }
    const double before = ResidualRms(driver);
    EXPECT_TRUE(driver.ApplyCameraConstraints());
    EXPECT_EQ(driver.appliedConstraints.size(), static_cast<size_t>(constrained));
    for (const auto& prior : priors)
      EXPECT_LT((centreOf(driver, prior.first) - prior.second).Length(), 1e-6) << prior.first;
    EXPECT_LT(ResidualRms(driver), before + 1e-6);
    // Fixed: unlocking keeps the centre locked.
    driver.LockShotParameters(0, 0x7, false, false);
    bool locked = false;
    ASSERT_EQ(driver.IsShotParamLocked(0, 0, locked), kCalibDone);
    EXPECT_TRUE(locked);
    // Everything applied: nothing left to do.
    const CdnVect3<double> c = centreOf(driver, 0);
    EXPECT_FALSE(driver.ApplyCameraConstraints());
    EXPECT_EQ((centreOf(driver, 0) - c).Length(), 0.0);
  }
}

// Two position priors whose difference is collinear with that of the
// current centres turn nothing: equal priors change nothing at all, priors
// twice as far apart only scale about the first centre.
TEST(CameraConstraints, CollinearPriorDifferencesTurnNothing) {
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    DriverScene scene;
    truthScene(scene);
    CdnCalibDriver& driver = *scene.driver;
    driver.constraintsEnabled = true;
    const CdnVect3<double> c0 = centreOf(driver, 0), c1 = centreOf(driver, 1);
    fixCentre(driver.cameraConstraints[0], c0);
    fixCentre(driver.cameraConstraints[1], c0 + (c1 - c0) * factor);
    driver.solvedShots[0] = driver.solvedShots[1] = true;
    std::map<int, CdnCamParam> before;
    driver.GetCameras(before);
    std::map<int, CdnVect3<double>> pointsBefore;
    driver.GetPoints(pointsBefore);
    EXPECT_TRUE(driver.ApplyCameraConstraints());
    std::map<int, CdnCamParam> after;
    driver.GetCameras(after);
    for (const auto& camera : before) {
      EXPECT_LT(MaxAbsDifference(after[camera.first].rotation, camera.second.rotation), 1e-9) << camera.first;
      const CdnVect3<double> expected = c0 + (camera.second.position - c0) * factor;
      EXPECT_LT((after[camera.first].position - expected).Length(), 1e-9) << camera.first;
    }
    std::map<int, CdnVect3<double>> pointsAfter;
    driver.GetPoints(pointsAfter);
    for (const auto& point : pointsBefore)
      EXPECT_LT((pointsAfter[point.first] - (c0 + (point.second - c0) * factor)).Length(), 1e-9) << point.first;
  }
}

// The first orientation prior turns the whole reconstruction: the camera
// takes the prior angles and the images still agree with the points.
TEST(CameraConstraints, FirstOrientationPriorTurnsTheReconstruction) {
  DriverScene scene;
  truthScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  driver.constraintsEnabled = true;
  CdnCameraConstraintRecord& record = driver.cameraConstraints[2];
  const double angles[3] = {0.1, -0.2, 0.3};
  record.mask = 0x38;
  for (int i = 0; i < 3; ++i) {
    record.modes[0x08 << i] = {1, 0, 0.0, 0.0, 0};
    record.ValueSlot(0x08 << i) = angles[i];
  }
  const double before = ResidualRms(driver);
  EXPECT_TRUE(driver.ApplyCameraConstraints());
  double r[9];
  RotationFromEulerXYZ(r, &angles[0], &angles[1], &angles[2]);
  CdnCamParam camera;
  ASSERT_EQ(driver.GetShotCamParam(2, camera), kCalibDone);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(camera.rotation(i, j), r[i * 3 + j], 1e-9) << i << j;
  EXPECT_LT(ResidualRms(driver), before + 1e-6);
}

TEST(CameraConstraints, DisabledOrUnsolvedShotsAreLeftAlone) {
  DriverScene scene;
  truthScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  fixCentre(driver.cameraConstraints[0], {1, 2, 3});
  const CdnVect3<double> c = centreOf(driver, 0);
  EXPECT_FALSE(driver.ApplyCameraConstraints());  // constraints disabled
  driver.constraintsEnabled = true;
  driver.solvedShots[0] = false;
  EXPECT_FALSE(driver.ApplyCameraConstraints());
  EXPECT_EQ((centreOf(driver, 0) - c).Length(), 0.0);

  // A focal prior alone goes into the focal leaf.
  driver.solvedShots[0] = true;
  CdnCameraConstraintRecord& record = driver.cameraConstraints[1];
  record.mask = 0x040;
  record.modes[0x040] = {1, 0, 0.0, 0.0, 0};
  record.ValueSlot(0x040) = 0.9;
  EXPECT_TRUE(driver.ApplyCameraConstraints());
  double focal = 0.0;
  ASSERT_EQ(driver.GetShotParam(1, 4, &focal), kCalibDone);
  EXPECT_EQ(focal, 0.9);
}

// The driver solves a range of shots one by one against the points it
// keeps, everything else held, and the lock states come back.
TEST(DriverSolveImages, SolvesEachShotAlone) {
  DriverScene scene;
  Perturbation perturbation;
  perturbation.centre = 0.3;
  perturbation.degrees = 2.0;
  perturbation.shots = {4, 5};
  MakeDriverScene(sixCameras(), perturbation, {0, 1, 2, 3, 4, 5}, {}, scene);
  CdnCalibDriver& driver = *scene.driver;
  for (size_t id = 0; id < scene.engine.truth.points.size(); ++id) {
    const CdnVect3<double>& p = scene.engine.truth.points[id];
    driver.SetPoint(static_cast<int>(id), p.x, p.y, p.z);
  }
  const CdnVect3<double> c0 = centreOf(driver, 0);
  const std::int32_t lockMask = driver.GetShotLockMask(4, true);
  // A fixed focal prior on shot 5 is applied once the shot has solved.
  driver.constraintsEnabled = true;
  const double focal = scene.engine.truth.cameras[5].focal / sixCameras().width;
  CdnCameraConstraintRecord& prior = driver.cameraConstraints[5];
  prior.mask = 0x040;
  prior.modes[0x040] = {1, 0, 0.0, 0.0, 0};
  prior.ValueSlot(0x040) = focal;

  EXPECT_EQ(driver.SolveImages(4, 5, 0x3f), kCalibDone);
  for (int shot : {4, 5})
    EXPECT_LT((centreOf(driver, shot) - scene.engine.truth.cameras[shot].position).Length(), 1e-5) << shot;
  EXPECT_EQ((centreOf(driver, 0) - c0).Length(), 0.0);
  EXPECT_EQ(driver.GetShotLockMask(4, true), lockMask);
  EXPECT_EQ(driver.appliedConstraints, std::set<int>{5});
  double value = 0.0;
  ASSERT_EQ(driver.GetShotParam(5, 4, &value), kCalibDone);
  EXPECT_EQ(value, focal);
  EXPECT_EQ(driver.GetShotLockMask(5, true) & 0x040, 0x040);  // the fixed focal stays locked
  bool locked = true;
  EXPECT_EQ(driver.IsShotParamLocked(5, 0, locked), kCalibDone);
  EXPECT_FALSE(locked);
  CdnENode_s3* point = driver.GetPointNode(0);
  ASSERT_TRUE(point);
  EXPECT_FALSE(point->GetComponentLeaf(0)->IsLocked());

  // No shot held: 23. No point kept by the interface: nothing solves.
  EXPECT_EQ(driver.SolveImages(50, 60, 0x3f), kCalibFailed);
  for (auto& entry : scene.data->points)
    entry.second.active = false;
  EXPECT_EQ(driver.SolveImages(4, 5, 0x3f), kCalibFailed);
}
