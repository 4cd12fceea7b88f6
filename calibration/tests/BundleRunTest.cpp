#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calibtest;

namespace {

SceneOptions tenCameras() {
  SceneOptions options;
  options.seed = 3;
  options.cameras = 10;
  options.points = 500;
  options.arcDegrees = 90.0;
  options.pixelNoise = 0.5;
  options.type = 0x31;
  // About six of the ten cameras see each point: some 3,000 observations.
  options.detectionRate = 0.6;
  return options;
}

} // namespace

// The whole road of one bundle run: residuals built by the traversal, the
// block structure, analytic sparse Jacobian, the sparse iteration.
TEST(BundleRun, RecoversPerturbedSceneThroughSparsePath) {
  Perturbation perturbation;
  perturbation.centre = 0.2;
  perturbation.degrees = 1.0;
  perturbation.focalFactor = 1.03;
  perturbation.point = 0.05;
  EngineScene scene;
  MakeEngineScene(tenCameras(), perturbation, scene);
  ASSERT_GE(scene.truth.observations.size(), 2900u);
  ASSERT_LE(scene.truth.observations.size(), 3100u);
  auto engine = MakeMiniBundle(scene);
  engine->maxIterations = 50;
  // Gauge: extrinsics of shot 0 and the centre x of shot 9; focal free
  // (shared by the device), the rest of the intrinsics held.
  for (int id : scene.shotIds) {
    engine->LockShotParameters(id, 0x7ff, false, false);
    engine->LockShotParameters(id, 0x780, true, false);
  }
  engine->LockShotParameters(0, 0x3f, true, false);
  engine->LockShotParameters(9, 0x1, true, false);
  const double before = ResidualRms(*engine);

  CdnBundleSolve solve;
  solve.observations = engine->observations;
  solve.covarianceStore = engine->extraObservations;
  solve.shots = engine->shots;
  solve.points = engine->points;
  solve.engine = engine.get();
  const int answer = solve.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds, engine->tolerance, 0);
  EXPECT_EQ(answer, CdnEMinimizer::kFinished);
  EXPECT_GT(solve.sparseStatistics.iterations, 0);
  EXPECT_FALSE(solve.sparseStatistics.solveFailed);

  const double after = ResidualRms(*engine);
  EXPECT_LT(after, before);
  EXPECT_LE(after, 0.55);

  std::map<int, CdnCamParam> cameras;
  engine->GetCameras(cameras);
  std::vector<CdnVect3<double>> estimated, truth;
  for (const auto &camera : cameras) {
    estimated.push_back(camera.second.position);
    truth.push_back(scene.truth.cameras[camera.first].position);
  }
  const SimilarityFit fit = BestSimilarity(estimated, truth);
  ASSERT_TRUE(fit.ok);
  for (size_t i = 0; i < estimated.size(); ++i) {
    const CdnVect3<double> mapped = fit.rotation * estimated[i] * fit.scale + fit.translation;
    const CdnVect3<double> d = mapped - truth[i];
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.02) << "camera " << i;
  }
  for (const auto &camera : cameras)
    EXPECT_NEAR(camera.second.focal / scene.truth.cameras[camera.first].focal, 1.0, 0.002);

  // The engine entry maps the minimiser's answer to its codes.
  EXPECT_EQ(engine->RunBundleAdjustment(scene.shotIds, scene.pointIds, 0), kCalibDone);
}

// Nothing free: the minimiser answers "no parameters", the engine 23; a
// mean over shots and points without common observations is a failure.
TEST(BundleRun, DegenerateRunsAreFailures) {
  EngineScene scene;
  SceneOptions options;
  options.cameras = 3;
  options.points = 30;
  MakeEngineScene(options, Perturbation{}, scene);
  auto engine = MakeMiniBundle(scene);
  CdnBundleSolve solve;
  solve.observations = engine->observations;
  solve.covarianceStore = engine->extraObservations;
  solve.shots = engine->shots;
  solve.points = engine->points;
  solve.engine = engine.get();
  // No free shot or point: no observation is used, nothing is solved.
  EXPECT_NE(solve.Solve(scene.shotIds, scene.pointIds, {}, {}, 1e-5, 0), CdnEMinimizer::kFinished);
  EXPECT_EQ(engine->RunBundleAdjustment({}, {}, 0), kCalibFailed);

  double mean = 123.0;
  std::set<int> noShots = {100}, manyPoints;
  for (int p = 0; p < 60; ++p)
    manyPoints.insert(p);
  // Both ways of measuring: the direct one (more than 49 points) and the
  // traversal.
  EXPECT_EQ(engine->MeanReprojectionError(noShots, manyPoints, 1, mean), kCalibFailed);
  EXPECT_EQ(engine->MeanReprojectionError(noShots, {1, 2}, 1, mean), kCalibFailed);
  EXPECT_EQ(mean, 123.0);
  EXPECT_EQ(engine->MeanReprojectionError(scene.shotIds, scene.pointIds, 1, mean), kCalibDone);
  EXPECT_LT(mean, 1e-6);
}
