#include "geometry/projective/projFMinDists.h"
#include "geometry/projective/projFund.h"
#include "geometry/tests/GeometryTestUtil.h"
#include "geometry/tests/TwoViewScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace zp;

using namespace geomtest;

namespace {

const double kNoise = 0.5;  // pixels

double distanceUpToSign(Eigen::Matrix3d a, Eigen::Matrix3d b) {
  a /= a.norm();
  b /= b.norm();
  return std::min((a - b).norm(), (a + b).norm());
}

// RMS epipolar distance (normalised units) of the noise-free points to F.
double cleanDistance(const mthMat& f, const TwoViewScene& s) {
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < s.size(); ++i)
    if (s.inlier[i]) {
      sum += projSymEpipolarDist2(f, &s.cleanN1[i], &s.cleanN2[i]) / 2.0;
      ++count;
    }
  return std::sqrt(sum / count);
}

struct CostCase {
  const char* name;
  int cost;
  double outliers;
  // Bounds of the residual figure in units of the image noise.
  double figureLow, figureHigh;
};

void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class Refinement : public testing::TestWithParam<CostCase> {};

}  // namespace

// A rank-2 F goes through the parametrisation and back unchanged up to sign.
TEST(ProjFMinDists, ParametrisationRoundTrip) {
  TwoViewScene scene(8, 0.0, 0.0, 1);
  for (const Eigen::Matrix3d& truth : {scene.F, Eigen::Matrix3d(scene.E / scene.E.norm())}) {
    OwnedMat f(toMth(truth, 1));
    double p[7];
    const int code = fundChooseParameters(f.m, p);
    ASSERT_GE(code, 0);
    for (int field = 0; field < 4; ++field)
      EXPECT_LE((code >> (2 * field)) & 3, 2);
    OwnedMat back(fundParamsToF(code, p));
    EXPECT_LT(distanceUpToSign(toEigen(back.m), truth), 1e-9);
  }
}

TEST(ProjFMinDists, TiesChooseFirstMinorAndEntry) {
  // The 2x2 minors have magnitude 0 or 1; the first of the largest is at
  // (0, 1); in its block (rows 1-2, columns 0 and 2) three entries tie at 1.
  const double values[9] = {1, 1, 0, 1, 1, 1, 0, 1, 1};
  OwnedMat f(mthMatFromCArray(values, 3, 3));
  double p[7];
  const int code = fundChooseParameters(f.m, p);
  const int iStar = code & 3, jStar = (code >> 2) & 3, r = (code >> 4) & 3, c = (code >> 6) & 3;
  EXPECT_EQ(iStar, 0);
  EXPECT_EQ(jStar, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 0);
}

// The analytic Jacobians of costs 1 and 4 match central differences, for
// every parameter including the block entries (whose chain carries 1 / |Fu|).
TEST(ProjFMinDists, AnalyticJacobianMatchesFiniteDifferences) {
  TwoViewScene scene(30, kNoise, 0.0, 30);
  OwnedMat f(toMth(scene.F, 0));
  double p[7];
  const int code = fundChooseParameters(f.m, p);
  fundSetProblem(scene.x1.data(), scene.x2.data(), scene.size(), code);
  const int m = scene.size();
  for (const int cost : {1, 4}) {
    SCOPED_TRACE(cost);
    fundSetCostFunction(cost);
    std::vector<double> jac(static_cast<size_t>(m) * 7), plus(m), minus(m);
    fundJacobian(m, 7, p, jac.data());
    for (int k = 0; k < 7; ++k) {
      const double h = 1e-6 * std::max(1.0, std::fabs(p[k]));
      double q[7];
      std::copy(p, p + 7, q);
      q[k] = p[k] + h;
      fundResiduals(m, 7, q, plus.data());
      q[k] = p[k] - h;
      fundResiduals(m, 7, q, minus.data());
      for (int i = 0; i < m; ++i) {
        const double numeric = (plus[i] - minus[i]) / (2.0 * h);
        EXPECT_NEAR(jac[i + static_cast<size_t>(k) * m], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
            << "parameter " << k << " residual " << i;
      }
    }
  }
  fundSetCostFunction(1);
}

// In normalised image coordinates (pixel / focal length), as the pose
// estimation uses it: in raw pixels the seven parameters span many orders of
// magnitude and the robustly weighted Jacobian becomes too ill-conditioned
// for a meaningful covariance.
TEST_P(Refinement, ResidualAtNoiseLevelAndCovarianceAnnihilatesF) {
  const CostCase& c = GetParam();
  TwoViewScene scene(200, kNoise, c.outliers, 200);
  const int n = scene.size();
  const double noise = kNoise / scene.K(0, 0);
  const mthVect *x1 = scene.y1.data(), *x2 = scene.y2.data();
  OwnedMat covariance;
  double figure = -1.0, sigma = -1.0;
  OwnedMat f;
  switch (c.cost) {
    case 1: f.m = projFEstimateSymmetric(x1, x2, n, nullptr, 0, &covariance.m, &figure); break;
    case 2: f.m = projFEstimateRobust(x1, x2, n, nullptr, 0, 20, 1, &covariance.m, &figure, &sigma); break;
    case 3: f.m = projFEstimateReprojection(x1, x2, n, nullptr, 0, &covariance.m, &figure); break;
    default: f.m = projFEstimateSampson(x1, x2, n, nullptr, 0, &covariance.m, &figure); break;
  }
  ASSERT_NE(f.m.values, nullptr);
  EXPECT_EQ(fundGetCostFunction(), c.cost);
  const Eigen::Matrix3d fe = toEigen(f.m);
  EXPECT_NEAR(fe.norm(), 1.0, 1e-12);
  EXPECT_NEAR(fe.determinant(), 0.0, 1e-15);
  if (c.cost == 2) {
    // The figure covers the outliers too; the robust deviation is that of
    // the inliers' symmetric residuals, about twice the image noise.
    EXPECT_GT(sigma, 1.0 * noise);
    EXPECT_LT(sigma, 4.0 * noise);
  } else {
    EXPECT_GT(figure, c.figureLow * noise);
    EXPECT_LT(figure, c.figureHigh * noise);
  }
  EXPECT_LT(cleanDistance(f.m, scene), noise);

  const MatX cov = toEigen(covariance.m);
  ASSERT_EQ(cov.rows(), 9);
  ASSERT_EQ(cov.cols(), 9);
  EXPECT_LT((cov - cov.transpose()).cwiseAbs().maxCoeff(), 1e-12 * cov.cwiseAbs().maxCoeff());
  Eigen::Matrix<double, 9, 1> fv;
  for (int i = 0; i < 9; ++i)
    fv(i) = f.m.values[i];
  EXPECT_LT((cov * fv).norm(), 1e-9 * cov.norm());
  EXPECT_GT(cov.trace(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Costs, Refinement,
                         testing::Values(CostCase{"Symmetric", 1, 0.0, 0.5, 2.0},
                                         CostCase{"RobustWithOutliers", 2, 0.2, 0.0, 0.0},
                                         CostCase{"Reprojection", 3, 0.0, 0.2, 1.5},
                                         CostCase{"Sampson", 4, 0.0, 0.5, 2.0}),
                         [](const testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

TEST(ProjFMinDists, NoiseFreeRefinementKeepsF) {
  TwoViewScene scene(20, 0.0, 0.0, 20);
  for (const int cost : {1, 3, 4}) {
    SCOPED_TRACE(cost);
    fundSetCostFunction(cost);
    OwnedMat f(toMth(scene.F, 0));
    double figure = -1.0;
    ASSERT_EQ(projFMinDists(scene.x1.data(), scene.x2.data(), scene.size(), nullptr, 0, &f.m, nullptr, &figure), 0);
    EXPECT_LT(figure, 1e-6);
    EXPECT_LT(distanceUpToSign(toEigen(f.m), scene.F), 1e-9);
  }
  fundSetCostFunction(1);
}

TEST(ProjFMinDists, FailuresAreReturnedAndLeaveFUnchanged) {
  TwoViewScene scene(7, 0.5, 0.0, 77);
  const Eigen::Matrix3d start = scene.F;
  // The M-estimator needs more residuals than the seven parameters.
  OwnedMat f(toMth(start, 0));
  double sigma = 0.0;
  EXPECT_EQ(projFRefineRobust(scene.x1.data(), scene.x2.data(), 7, nullptr, 0, 10, 1, &f.m, nullptr, nullptr, &sigma),
            -1);
  EXPECT_EQ(toEigen(f.m), MatX(start));
  // An unknown cost number.
  fundSetCostFunction(9);
  EXPECT_EQ(projFMinDists(scene.x1.data(), scene.x2.data(), 7, nullptr, 0, &f.m, nullptr, nullptr), -1);
  EXPECT_EQ(toEigen(f.m), MatX(start));
  fundSetCostFunction(1);
}

TEST(ProjFMinDists, RobustWithoutIterationsFallsBackToSymmetric) {
  TwoViewScene scene(40, kNoise, 0.0, 40);
  testing::internal::CaptureStdout();
  OwnedMat f(
      projFEstimateRobust(scene.x1.data(), scene.x2.data(), scene.size(), nullptr, 0, 0, 1, nullptr, nullptr, nullptr));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning: maxIter <= 0, the standard NLS is used.\n"), std::string::npos);
  EXPECT_EQ(fundGetCostFunction(), 1);
  EXPECT_NE(f.m.values, nullptr);
}

// Cost 3 has four residuals per correspondence but one weight each: the
// weights must stretch over the four, not be read past their end.
TEST(ProjFMinDists, ReprojectionCostWithWeights) {
  TwoViewScene scene(30, kNoise, 0.0, 31);
  const std::vector<double> weights(30, 1.0);
  fundSetCostFunction(3);
  OwnedMat plain(projFUsingSVD(scene.x1.data(), scene.x2.data(), 30, nullptr, 0));
  OwnedMat weighted(projFUsingSVD(scene.x1.data(), scene.x2.data(), 30, nullptr, 0));
  double figurePlain = 0.0, figureWeighted = 0.0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(projFRefineReprojection(scene.x1.data(), scene.x2.data(), 30, nullptr, 0, &plain.m, nullptr, &figurePlain),
            0);
  ASSERT_EQ(projFRefineReprojection(scene.x1.data(), scene.x2.data(), 30, weights.data(), 0, &weighted.m, nullptr,
                                    &figureWeighted),
            0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(figurePlain, figureWeighted);
  EXPECT_LT(distanceUpToSign(toEigen(plain.m), toEigen(weighted.m)), 1e-12);
  fundSetCostFunction(1);
}

// Refinements on two threads at once (each with its own cost) end bit for bit
// where each ends alone: the module's state belongs to the running thread.
TEST(ProjFMinDists, RefinementsOnTwoThreadsEndWhereEachEndsAlone) {
  const TwoViewScene sceneA(60, kNoise, 0.0, 61), sceneB(80, kNoise, 0.1, 62);
  auto refine = [](const TwoViewScene& scene, int cost, int rounds) {
    std::vector<std::vector<double>> results;
    for (int r = 0; r < rounds; ++r) {  // the same refinement again and again: a shared state would show
      OwnedMat f(toMth(scene.F, 0));
      double figure = -1.0;
      const int status = cost == 4 ? projFRefineSampson(scene.x1.data(), scene.x2.data(), scene.size(), nullptr, 0,
                                                        &f.m, nullptr, &figure)
                                   : projFRefineRobust(scene.x1.data(), scene.x2.data(), scene.size(), nullptr, 0, 20,
                                                       1, &f.m, nullptr, &figure, nullptr);
      std::vector<double> out(f.m.values, f.m.values + 9);
      out.push_back(figure);
      out.push_back(status);
      results.push_back(out);
    }
    return results;
  };
  const int rounds = 30;
  const auto aloneA = refine(sceneA, 4, rounds);
  const auto aloneB = refine(sceneB, 2, rounds);
  std::vector<std::vector<double>> atOnceA, atOnceB;
  std::thread a([&] { atOnceA = refine(sceneA, 4, rounds); });
  std::thread b([&] { atOnceB = refine(sceneB, 2, rounds); });
  a.join();
  b.join();
  EXPECT_EQ(atOnceA, aloneA);
  EXPECT_EQ(atOnceB, aloneB);
  fundSetCostFunction(1);
}
