#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zp;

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

// A mini bundle whose progress report refuses to go on after `allowed`
// reports.
class RefusingBundle : public CdnCalibMiniBundle {
public:
  using CdnCalibMiniBundle::CdnCalibMiniBundle;
  bool ReportResidual(double) override { return ++reports <= allowed; }
  int allowed = 1000;
  int reports = 0;
};

std::unique_ptr<RefusingBundle> makeRefusingBundle(EngineScene& scene) {
  auto bundle = std::make_unique<RefusingBundle>(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle->SetShots(scene.devices, scene.records, true, true);
  for (int id : scene.shotIds) {
    bundle->LockShotParameters(id, 0x7ff, false, false);
    bundle->LockShotParameters(id, 0x780, true, false);
  }
  bundle->LockShotParameters(0, 0x3f, true, false);
  bundle->LockShotParameters(9, 0x1, true, false);
  bundle->options.maxIterations = 50;
  return bundle;
}

Perturbation startOffTruth() {
  Perturbation perturbation;
  perturbation.centre = 0.2;
  perturbation.degrees = 1.0;
  perturbation.focalFactor = 1.03;
  perturbation.point = 0.05;
  return perturbation;
}

}  // namespace

// The sparse path reports every accepted step to the engine; a refused
// report stops the run there, and the engine answers "stopped".
TEST(BundleRun, SparseRunStopsWhenProgressIsRefused) {
  EngineScene scene;
  MakeEngineScene(tenCameras(), startOffTruth(), scene);
  auto full = makeRefusingBundle(scene);
  const double before = ResidualRms(*full);
  CdnBundleSolve solve = CdnBundleSolveOver(*full);
  ASSERT_EQ(solve.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds, full->options.tolerance,
                        CdnBundleFlag::kClear),
            CdnEMinimizer::kFinished);
  const int fullSteps = solve.sparseStatistics.iterations;
  ASSERT_GT(fullSteps, 3);
  // Every accepted step is reported (an iteration may also end without one).
  EXPECT_GE(full->reports, fullSteps - 1);
  EXPECT_LE(full->reports, fullSteps);
  EXPECT_FALSE(solve.sparseStatistics.stopped);

  auto stopped = makeRefusingBundle(scene);
  stopped->allowed = 1;
  CdnBundleSolve second = CdnBundleSolveOver(*stopped);
  EXPECT_EQ(second.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds, stopped->options.tolerance,
                         CdnBundleFlag::kClear),
            CdnEMinimizer::kStopped);
  EXPECT_TRUE(second.sparseStatistics.stopped);
  EXPECT_EQ(second.sparseStatistics.iterations, 2);
  EXPECT_EQ(stopped->reports, 2);
  // The graph keeps the values of the last accepted step before the stop.
  EXPECT_LT(ResidualRms(*stopped), before);

  auto engineRun = makeRefusingBundle(scene);
  engineRun->allowed = 0;
  EXPECT_EQ(engineRun->RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibStopped);
}

namespace {

// A mini bundle that keeps the residual RMS of every accepted step.
class RecordingBundle : public CdnCalibMiniBundle {
public:
  using CdnCalibMiniBundle::CdnCalibMiniBundle;
  bool ReportResidual(double rms) override {
    reported.push_back(rms);
    return true;
  }
  std::vector<double> reported;
};

}  // namespace

// The sparse path ends once the cost has converged: every accepted step
// lowered the cost by more than 1e-6 of it but the last, which lowered it
// by at most that, well before the step limit.
TEST(BundleRun, SparseRunEndsWhenTheCostHasConverged) {
  EngineScene scene;
  MakeEngineScene(tenCameras(), startOffTruth(), scene);
  RecordingBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle.SetShots(scene.devices, scene.records, true, true);
  for (int id : scene.shotIds) {
    bundle.LockShotParameters(id, 0x7ff, false, false);
    bundle.LockShotParameters(id, 0x780, true, false);
  }
  bundle.LockShotParameters(0, 0x3f, true, false);
  bundle.LockShotParameters(9, 0x1, true, false);
  bundle.options.maxIterations = 50;
  CdnBundleSolve solve = CdnBundleSolveOver(bundle);
  ASSERT_EQ(solve.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds, bundle.options.tolerance,
                        CdnBundleFlag::kClear),
            CdnEMinimizer::kFinished);
  const std::vector<double>& rms = bundle.reported;
  ASSERT_GE(rms.size(), 3u);
  EXPECT_LT(solve.sparseStatistics.iterations, 50);
  // The cost is a fixed multiple of the RMS squared.
  const auto decrease = [&](std::size_t k) { return 1.0 - (rms[k] * rms[k]) / (rms[k - 1] * rms[k - 1]); };
  for (std::size_t k = 1; k + 1 < rms.size(); ++k)
    EXPECT_GT(decrease(k), 1e-6) << "step " << k;
  EXPECT_LE(decrease(rms.size() - 1), 1e-6);
  EXPECT_GE(decrease(rms.size() - 1), 0.0);
}

// Residuals, Jacobian, normal matrix and Schur complement are computed on
// several threads: the adjusted cameras and points do not depend on their
// number.
TEST(BundleRun, ResultDoesNotDependOnThreadCount) {
  EngineScene scene;
  MakeEngineScene(tenCameras(), startOffTruth(), scene);
  const int saved = omp_get_max_threads();
  std::vector<std::map<int, CdnCamParam>> cameras;
  std::vector<std::map<int, CdnVect3<double>>> points;
  std::vector<int> steps;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    auto engine = makeRefusingBundle(scene);
    CdnBundleSolve solve = CdnBundleSolveOver(*engine);
    ASSERT_EQ(solve.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds, engine->options.tolerance,
                          CdnBundleFlag::kClear),
              CdnEMinimizer::kFinished);
    steps.push_back(solve.sparseStatistics.iterations);
    cameras.emplace_back();
    points.emplace_back();
    engine->GetCameras(cameras.back());
    engine->GetPoints(points.back());
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(steps[0], steps[1]);
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(a)); };
  for (const auto& [id, record] : cameras[0]) {
    const CdnCamParam& other = cameras[1].at(id);
    EXPECT_TRUE(near(record.position.x, other.position.x) && near(record.position.y, other.position.y) &&
                near(record.position.z, other.position.z) && near(record.focal, other.focal))
        << "camera " << id;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(near(record.rotation(i, k), other.rotation(i, k))) << "camera " << id;
  }
  for (const auto& [id, x] : points[0]) {
    const CdnVect3<double>& y = points[1].at(id);
    EXPECT_TRUE(near(x.x, y.x) && near(x.y, y.y) && near(x.z, y.z)) << "point " << id;
  }
}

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
  engine->options.maxIterations = 50;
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
  solve.observations = engine->GetObservations();
  solve.covarianceStore = engine->GetExtraObservations();
  solve.shots = engine->GetShotMap();
  solve.points = engine->GetPointMap();
  solve.engine = engine.get();
  const int answer = solve.Solve(scene.shotIds, scene.pointIds, scene.shotIds, scene.pointIds,
                                 engine->options.tolerance, CdnBundleFlag::kClear);
  EXPECT_EQ(answer, CdnEMinimizer::kFinished);
  EXPECT_GT(solve.sparseStatistics.iterations, 0);
  EXPECT_FALSE(solve.sparseStatistics.solveFailed);
  // The residuals: once at the start and once at each solve's trial point
  // (an accepted trial point's serve as the new point's), none again where
  // a step was accepted; a run ended by a too short step has no trial there.
  EXPECT_GE(solve.sparseStatistics.evaluations, solve.sparseStatistics.solves);
  EXPECT_LE(solve.sparseStatistics.evaluations, solve.sparseStatistics.solves + 1);

  const double after = ResidualRms(*engine);
  EXPECT_LT(after, before);
  EXPECT_LE(after, 0.55);

  std::map<int, CdnCamParam> cameras;
  engine->GetCameras(cameras);
  std::vector<CdnVect3<double>> estimated, truth;
  for (const auto& camera : cameras) {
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
  for (const auto& camera : cameras)
    EXPECT_NEAR(camera.second.focal / scene.truth.cameras[camera.first].focal, 1.0, 0.002);

  // The engine entry maps the minimiser's answer to its codes.
  EXPECT_EQ(engine->RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibDone);
}

// The engine's options check names the wrong setting; a bundle with one is
// refused (23) before it reports or moves anything.
TEST(BundleRun, InvalidEngineOptionsAreNamedAndRefused) {
  using Options = CdnCalibEngine::Options;
  struct Case {
    const char* name;
    const char* setting;
    void (*set)(Options&);
  } cases[] = {
      {"negative tolerance", "tolerance", [](Options& o) { o.tolerance = -0.001; }},
      {"tolerance not a number", "tolerance", [](Options& o) { o.tolerance = std::nan(""); }},
      {"iteration limit below -1", "maxIterations", [](Options& o) { o.maxIterations = -2; }},
      {"negative Huber threshold", "huberThreshold", [](Options& o) { o.huberThreshold = -1.0; }},
      {"rotation order past 6", "rotationOrder", [](Options& o) { o.rotationOrder = 7; }},
      {"negative rotation order", "rotationOrder", [](Options& o) { o.rotationOrder = -1; }},
  };
  Options fine;
  fine.maxIterations = -1;
  fine.tolerance = 0.0;
  fine.rotationOrder = 6;
  std::string error;
  EXPECT_TRUE(Options().IsValid(&error)) << error;
  EXPECT_TRUE(fine.IsValid(&error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    c.set(options);
    EXPECT_FALSE(options.IsValid(nullptr));
    ASSERT_FALSE(options.IsValid(&error));
    EXPECT_EQ(error.rfind(c.setting, 0), 0u) << error;
  }

  EngineScene scene;
  MakeEngineScene(tenCameras(), startOffTruth(), scene);
  auto engine = makeRefusingBundle(scene);
  const double before = ResidualRms(*engine);
  engine->options.huberThreshold = -1.0;
  EXPECT_EQ(engine->RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibFailed);
  EXPECT_EQ(engine->reports, 0);
  EXPECT_EQ(ResidualRms(*engine), before);
  engine->options.huberThreshold = 0.0;
  EXPECT_EQ(engine->RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibDone);
  EXPECT_LT(ResidualRms(*engine), before);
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
  solve.observations = engine->GetObservations();
  solve.covarianceStore = engine->GetExtraObservations();
  solve.shots = engine->GetShotMap();
  solve.points = engine->GetPointMap();
  solve.engine = engine.get();
  // No free shot or point: no observation is used, nothing is solved.
  EXPECT_NE(solve.Solve(scene.shotIds, scene.pointIds, {}, {}, 1e-5, CdnBundleFlag::kClear), CdnEMinimizer::kFinished);
  EXPECT_EQ(engine->RunBundleAdjustment({}, {}, CdnBundleFlag::kClear), kCalibFailed);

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
