/*
 * Runs the robust estimators for camera pose, homography, plane and marker on made-up data with
 * known outliers. Most tests generate data from a fixed seed, remember the good keys, then run a
 * fresh estimator and compare its inliers and model with the truth. Four of them repeat the run
 * under different thread counts and demand identical bits. The last two tests cover too little or
 * degenerate data, ties between records and the progressive mode.
 */
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/CdnRobustEstimator.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace zp;

namespace {

using V3 = CdnVect3<double>;

// Runs a scenario under 1 and 8 OpenMP threads and twice each; every run
// must give bit-identical results.
template <class Scenario> void ExpectReproducible(Scenario scenario) {
  // The thread count is global to the process, so it is saved here and put back before the
  // comparisons.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const auto first = scenario();
  const auto again = scenario();
  omp_set_num_threads(8);
  const auto eight = scenario();
  omp_set_num_threads(saved);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, eight);
}

// All cameras share the same image size and focal length, so only the pose differs between them.
CdnCamParam Camera(const V3& position, const V3& rotationVector) {
  CdnCamParam c;
  c.Init(0x21, 1000, 800);
  c.focal = 900.0;
  c.position = position;
  c.rotation = RotationVectorToQuaternion(rotationVector).GetMatrix();
  return c;
}

// Outcome of a run as exact values (doubles compared bit for bit).
struct Outcome {
  // The bytes of the models are compared, so even a difference in the last bit counts. The sizes
  // are compared first, which keeps memcmp within both vectors.
  bool found;
  std::set<int> inliers;
  std::vector<double> model;
  bool operator==(const Outcome& o) const {
    return found == o.found && inliers == o.inliers && model.size() == o.model.size() &&
           std::memcmp(model.data(), o.model.data(), model.size() * sizeof(double)) == 0;
  }
};

TEST(RobustEstimator, PhotoPoseWithThirtyPercentOutliers) {
  const CdnCamParam truth = Camera({0.5, -0.3, -6.0}, {0.05, -0.1, 0.02});
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2.0, 2.0), off(60.0, 200.0);
  CdnRobustPoseData record;
  // The record keeps the true intrinsics but loses the true pose, so the pose can come only from
  // the pairs.
  record.camera = truth;
  record.camera.position = {0, 0, 0};
  record.camera.rotation = CdnMatrix33();
  std::set<int> good;
  // Enough pairs for the residual loop to run on the worker threads.
  for (int key = 0; key < 400; ++key) {
    const V3 x(u(rng), u(rng), u(rng));
    double pixel[2];
    ASSERT_TRUE(truth.ProjectWorldPoint(&x.x, pixel));
    // Outliers move by at least 60 pixels in both axes, about 85 in all, far beyond the threshold
    // of 10. The other pairs are exact projections without noise.
    if (key % 10 < 3) {  // 30 %
      pixel[0] += off(rng);
      pixel[1] -= off(rng);
    } else {
      // Keys go in steps of 7, so a mix-up between a datum's key and its position would show in
      // the inliers.
      good.insert(key * 7);
    }
    record.pairs[key * 7] = {{pixel[0], pixel[1]}, x};
  }
  // A new estimator is built on each call, so no state is carried from one run to the next.
  auto run = [&] {
    CdnPoseEstimator est(1000, true);
    est.Parameters().minInliers = 4;
    est.Parameters().threshold = 1000 / 1000.0 * 10;
    est.SetData(record);
    // Run must come first, since the inliers and the model are read from what it leaves behind.
    Outcome o{est.Run(), {}, {}};
    est.GetInliers(o.inliers, 0);
    const CdnCamParam m = est.GetModel(0);
    o.model = {m.position.x, m.position.y, m.position.z};
    // The nine matrix entries are read in sequence starting at m00.
    for (int i = 0; i < 9; ++i)
      o.model.push_back((&m.rotation.m00)[i]);
    EXPECT_EQ(m.focal, truth.focal);  // intrinsics of the data camera
    return o;
  };
  const Outcome o = run();
  ASSERT_TRUE(o.found);
  EXPECT_EQ(o.inliers, good);
  EXPECT_NEAR(o.model[0], 0.5, 1e-9);
  EXPECT_NEAR(o.model[1], -0.3, 1e-9);
  EXPECT_NEAR(o.model[2], -6.0, 1e-9);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(o.model[3 + i], (&truth.rotation.m00)[i], 1e-9);
  ExpectReproducible(run);
}

TEST(RobustEstimator, HomographyWithForcedFirstPair) {
  const CdnMatrix33 truth(0.9, 0.05, 12, -0.1, 1.1, -4, 0.0004, -0.0002, 1);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 500.0), off(20.0, 80.0);
  std::map<int, CdnHomographyModel::DatumType> data;
  std::set<int> good;
  for (int key = 0; key < 40; ++key) {
    const V3 x(u(rng), u(rng), 1);
    V3 y = truth * x;
    // The mapped point is divided by its third coordinate, so both points of a pair have 1 there.
    y = {y.x / y.z, y.y / y.z, 1};
    // Every fourth pair is shifted by 20 to 80 along x, against a threshold of 2. Key 0 is not
    // among them, which matters because it is forced into every sample below.
    if (key % 4 == 3)
      y.x += off(rng);
    else
      good.insert(key);
    data[key] = {x, y};
  }
  auto run = [&] {
    CdnHomographyEstimator est(81, true);
    est.Parameters().minInliers = 4;
    est.Parameters().threshold = 2.0;
    for (const auto& [key, pair] : data)
      est.AddDatum(key, pair, key == 0);
    Outcome o{est.Run(), {}, {}};
    est.GetInliers(o.inliers, 0);
    const CdnMatrix33 h = est.GetModel(0);
    // A homography is known only up to a factor. Dividing by m22 makes it comparable with the
    // truth, whose m22 is 1.
    for (int i = 0; i < 9; ++i)
      o.model.push_back((&h.m00)[i] / h.m22);
    // The forced datum must be part of every sample that was drawn.
    for (const auto& s : est.samples)
      EXPECT_TRUE(s.keys.count(0));
    return o;
  };
  const Outcome o = run();
  ASSERT_TRUE(o.found);
  EXPECT_EQ(o.inliers, good);
  // The tolerance grows with entries above 1: it is 1.2e-5 for the entry 12, but stays 1e-6 for
  // 0.0004.
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(o.model[i], (&truth.m00)[i], 1e-6 * std::max(1.0, std::fabs((&truth.m00)[i])));
  ExpectReproducible(run);
}

TEST(RobustEstimator, MsacPlaneThroughFirstPoint) {
  // x + 2y - 2z + 3 = 0 on integer points: plane fits and residuals are exact.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> u(-20, 20);
  std::vector<V3> points;
  std::set<int> good;
  for (int key = 0; key < 52; ++key) {
    const int y = u(rng), z = u(rng);
    // The plane equation solved for x, so integer y and z give an integer x. Moving z afterwards
    // by 3 to 7 takes the point off the plane by two thirds of that.
    V3 p(2 * z - 2 * y - 3, y, z);
    if (key % 4 == 2)
      p.z += 3 + (key % 5);
    else
      good.insert(key);
    points.push_back(p);
  }
  auto run = [&] {
    CdnPlaneEstimator est(20, false);
    est.Parameters().minInliers = 2;
    est.Parameters().threshold = 0;
    est.Parameters().sigmaFactor = 0.02;
    for (int key = 0; key < static_cast<int>(points.size()); ++key)
      est.AddDatum(key, points[key], key == 0);
    Outcome o{est.Run(), {}, {}};
    est.GetInliers(o.inliers, 0);
    const CdnPlane3D p = est.GetModel(0);
    // Scaling the plane so that d becomes 3 removes its free factor and sign, which leaves 1, 2
    // and -2.
    o.model = {p.a / p.d * 3, p.b / p.d * 3, p.c / p.d * 3};
    EXPECT_EQ(est.maxSamples, 20);
    return o;
  };
  const Outcome o = run();
  ASSERT_TRUE(o.found);
  EXPECT_EQ(o.inliers, good);
  EXPECT_DOUBLE_EQ(o.model[0], 1.0);
  EXPECT_DOUBLE_EQ(o.model[1], 2.0);
  EXPECT_DOUBLE_EQ(o.model[2], -2.0);
  ExpectReproducible(run);
}

TEST(RobustEstimator, MarkerFromSixObservationsTwoBad) {
  const V3 marker(0.4, -0.2, 1.0);
  std::map<int, CdnModel_P2Cam> data;
  std::set<int> good;
  for (int i = 0; i < 6; ++i) {
    // The six angles run from -0.625 to 0.625 radians in steps of 0.25. Each camera stands 8 units
    // from the marker in x and z and is turned by the same angle, which keeps the marker in front
    // of it.
    const double a = 0.25 * (i - 2.5);
    CdnModel_P2Cam obs;
    // Cameras on an arc looking towards the marker.
    obs.camera = Camera({marker.x - 8 * std::sin(a), marker.y + 0.3 * i, marker.z - 8 * std::cos(a)}, {0, a, 0});
    ASSERT_TRUE(obs.camera.ProjectWorldPoint(&marker.x, obs.pixel));
    // Two of the six pixels are moved by 100, against a threshold of 8 for this image width.
    if (i == 1 || i == 4)
      obs.pixel[0] += 100.0;
    else
      good.insert(i + 100);
    data[i + 100] = obs;
  }
  auto run = [&] {
    CdnMarkerEstimator est(20, false);
    est.Parameters().minInliers = 2;
    est.Parameters().threshold = data.begin()->second.camera.width / 1000 * 8;
    for (const auto& [key, obs] : data)
      est.AddDatum(key, obs, false);
    Outcome o{est.Run(), {}, {}};
    est.GetInliers(o.inliers, 0);
    const V3 p = est.GetModel(0);
    o.model = {p.x, p.y, p.z};
    // Twenty samples were asked for, but six observations taken two at a time give only 6 x 5 / 2
    // = 15.
    EXPECT_EQ(est.maxSamples, 15);  // all pairs of six
    return o;
  };
  const Outcome o = run();
  ASSERT_TRUE(o.found);
  EXPECT_EQ(o.inliers, good);
  EXPECT_NEAR(o.model[0], marker.x, 1e-9);
  EXPECT_NEAR(o.model[1], marker.y, 1e-9);
  EXPECT_NEAR(o.model[2], marker.z, 1e-9);
  ExpectReproducible(run);
}

TEST(RobustEstimator, EdgeCasesOfTheLoop) {
  // N = m: one possible sample.
  CdnPlaneEstimator exact(20, false);
  exact.Parameters().minInliers = 3;
  exact.AddDatum(0, V3(0, 0, 0), false);
  exact.AddDatum(1, V3(1, 0, 0), false);
  EXPECT_FALSE(exact.Run());  // fewer data than m
  // A failed run still leaves one record, so results[0] can be read afterwards. The same estimator
  // then succeeds once a third point is added.
  EXPECT_EQ(exact.results.size(), 1u);
  exact.AddDatum(2, V3(0, 1, 0), false);
  EXPECT_TRUE(exact.Run());
  EXPECT_EQ(exact.maxSamples, 1);

  // Degenerate data only: nothing found, default record and model.
  CdnPlaneEstimator line(20, false);
  // Points on one line span no plane, so every sample is refused and the cost stays at its largest
  // value.
  for (int i = 0; i < 6; ++i)
    line.AddDatum(i, V3(i, i, i), false);
  EXPECT_FALSE(line.Run());
  EXPECT_EQ(line.results[0].cost, DBL_MAX);

  // UpdateBest keeps the first of equal records.
  CdnPlaneEstimator est(5, false);
  std::vector<CdnRobustScore> records(2);
  records[0].cost = records[1].cost = 0.5;
  records[0].inliers = {1};
  records[1].inliers = {2};
  const CdnPlane3D solutions[2] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  // The costs are equal, so the tie break decides. It is equal too at first, and the earlier
  // record stays; after it is lowered to -1 for the second record, that one wins along with its
  // own solution.
  EXPECT_TRUE(est.UpdateBest(records, solutions, 2));
  EXPECT_EQ(est.results[0].inliers, std::set<int>{1});
  EXPECT_EQ(est.models[0].a, 1.0);
  records[1].tieBreak = -1;
  EXPECT_TRUE(est.UpdateBest(records, solutions, 2));
  EXPECT_EQ(est.results[0].inliers, std::set<int>{2});
}

TEST(RobustEstimator, ProgressiveModeStaysWithinTheData) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> u(-20, 20);
  CdnPlaneEstimator est(200, false);
  est.progressive = true;
  est.Parameters().minInliers = 5;
  est.Parameters().earlyStop = false;
  std::set<int> good;
  for (int key = 0; key < 40; ++key) {
    const int y = u(rng), z = u(rng);
    V3 p(2 * z - 2 * y - 3, y, z);
    // The first 27 points are exact and the last 13 lie about 33 units off the plane, so the key
    // order is also the quality order.
    if (key >= 27)  // ranked data: the best come first
      p.z += 50;
    else
      good.insert(key);
    est.AddDatum(key, p, false);
  }
  ASSERT_TRUE(est.Run());
  std::set<int> inliers;
  est.GetInliers(inliers, 0);
  EXPECT_EQ(inliers, good);
  // The number of samples must shrink below the 200 asked for, although earlyStop is off.
  EXPECT_LT(est.maxSamples, 200);
}

}  // namespace
