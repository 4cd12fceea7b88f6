/*
 * Fits straight lines with the least-squares routines and the M-estimator and checks parameters,
 * covariance, messages and refusals. The callbacks receive no user data, so they read the points
 * from the global gLine, which a test must set before it starts a fit. The user weight function is
 * global state as well and is set back to null after use. The last test covers the matrix
 * transpose and the random numbers.
 */
#include "geometry/mini/mini.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace zp;

namespace {

// Line y = a x + b through points; residual r_i = a x_i + b - y_i.
struct LineData {
  // Both vectors have the same length, and entry i of each belongs to data point i.
  std::vector<double> x, y;
};
LineData gLine;

// m may be smaller than the number of stored points, in which case the first m are used, but it
// must not be larger.
void lineResidual(int m, int, const double* p, double* fvec) {
  for (int i = 0; i < m; ++i)
    fvec[i] = p[0] * gLine.x[i] + p[1] - gLine.y[i];
}

// Column-major layout: the first m entries are the derivatives by the slope, the next m those by
// the intercept. The residual is linear, so the parameters are not needed.
void lineJacobian(int m, int, const double*, double* fjac) {
  for (int i = 0; i < m; ++i) {
    fjac[i] = gLine.x[i];
    fjac[i + m] = 1.0;
  }
}

// The same derivatives stored by row, as a pair (x_i, 1) for each residual.
void lineJacobianRowMajor(int m, int, const double*, double* fjac) {
  for (int i = 0; i < m; ++i) {
    fjac[2 * i] = gLine.x[i];
    fjac[2 * i + 1] = 1.0;
  }
}

// Makes evenly spaced x from -5 to 5 around y = 2x + 3; count must be at least 2 because of the
// division by count - 1. The seed fixes the noise.
LineData makeLine(int count, double outlierShare, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::uniform_real_distribution<double> gross(20.0, 50.0);
  LineData d;
  const int outliers = static_cast<int>(outlierShare * count + 0.5);
  for (int i = 0; i < count; ++i) {
    const double x = -5.0 + 10.0 * i / (count - 1);
    double y = 2.0 * x + 3.0 + noise(rng);
    // With 100 points and a share of 0.2 there are 20 outliers, one at every fifth index from 0.
    // Odd indices move up and even ones down, by 20 to 50 against a noise of 0.05.
    if (outliers > 0 && i % (count / outliers) == 0) y += (i % 2 ? 1.0 : -1.0) * gross(rng);
    d.x.push_back(x);
    d.y.push_back(y);
  }
  return d;
}

// Adds no text of its own to the captured output.
void silentProgress(int, int, const double*, const double*, const double*) {}

}  // namespace

TEST(Mini, RobustLineFitIgnoresGrossOutliers) {
  gLine = makeLine(100, 0.2, 1);
  for (const int weight : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(weight);
    // Starts again from zero for each weight function, so no fit profits from the one before.
    double p[2] = {0.0, 0.0};
    double sigma = 0.0;
    ASSERT_EQ(miniMEstimator(100, 2, p, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, -1, 30,
                             weight, &sigma),
              1);
    EXPECT_NEAR(p[0], 2.0, 0.02);
    EXPECT_NEAR(p[1], 3.0, 0.03);
    EXPECT_GT(sigma, 0.0);
  }
  // Plain least squares is pulled away by the same outliers.
  double p[2] = {0.0, 0.0};
  ASSERT_EQ(miniLeastSquares(100, 2, p, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, 0), 1);
  // 0.03 is the tolerance that the robust fits above meet for the intercept.
  EXPECT_GT(std::fabs(p[1] - 3.0), 0.03);
}

TEST(Mini, TukeyReportsOutliers) {
  gLine = makeLine(50, 0.2, 2);
  // Starts at the true line, so the large residual of point 0, which makeLine always shifts when
  // there are outliers, stands out at once.
  double p[2] = {2.0, 3.0};
  testing::internal::CaptureStdout();
  ASSERT_EQ(miniMEstimator(50, 2, p, nullptr, nullptr, nullptr, lineResidual, nullptr, silentProgress, 0.0, 5, 10, 1,
                           nullptr),
            1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nM-estimator, iteration 0 ...\n"), std::string::npos);
  EXPECT_NE(out.find("Robust standard deviation: "), std::string::npos);
  EXPECT_NE(out.find("Data 0 is an outlier.\n"), std::string::npos);
}

// Covariance of an unweighted linear fit is sigma^2 (J^T J)^-1 with
// sigma^2 = s / (m - n); every Jacobian layout and the difference path agree.
TEST(Mini, CovarianceOfLinearFit) {
  gLine = makeLine(40, 0.0, 3);
  const int m = 40;
  // For a line J^T J is [[sxx, sx], [sx, m]], so its inverse is [[m, -sx], [-sx, sxx]] / det with
  // det = sxx * m - sx * sx. The four expected values below are these entries times scale.
  double sxx = 0, sx = 0;
  for (double x : gLine.x) {
    sxx += x * x;
    sx += x;
  }
  double pRef[2] = {0, 0}, cov[4], fvec[40];
  ASSERT_EQ(miniLeastSquares(m, 2, pRef, nullptr, fvec, cov, lineResidual, lineJacobian, nullptr, 0.0, 0), 1);
  double s = 0.0;
  for (double r : fvec)
    s += r * r;
  const double det = sxx * m - sx * sx, scale = s / (m - 2);
  EXPECT_NEAR(cov[0], scale * m / det, 1e-9 * scale);
  EXPECT_NEAR(cov[1], -scale * sx / det, 1e-9 * scale);
  EXPECT_NEAR(cov[2], cov[1], 1e-15);
  EXPECT_NEAR(cov[3], scale * sxx / det, 1e-9 * scale);

  double pRow[2] = {0, 0}, covRow[4];
  ASSERT_EQ(miniLeastSquaresRowMajor(m, 2, pRow, nullptr, nullptr, covRow, lineResidual, lineJacobianRowMajor, nullptr,
                                     0.0, 0),
            1);
  // Without a Jacobian callback the derivatives come from differences, hence the wider tolerances
  // for this fit.
  double pDiff[2] = {0, 0}, covDiff[4];
  ASSERT_EQ(miniLeastSquares(m, 2, pDiff, nullptr, nullptr, covDiff, lineResidual, nullptr, nullptr, 0.0, 0), 1);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(pRow[k], pRef[k], 1e-9);
    EXPECT_NEAR(pDiff[k], pRef[k], 1e-6);
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(covRow[k], cov[k], 1e-9 * scale);
    EXPECT_NEAR(covDiff[k], cov[k], 1e-4 * scale);
  }
}

TEST(Mini, TooFewDataAndBadWeightIdsAreRefused) {
  gLine = makeLine(10, 0.0, 4);
  double p[2] = {0.5, 0.5};
  // m == n: least squares accepts, the M-estimator refuses and leaves x alone.
  EXPECT_EQ(miniLeastSquares(2, 2, p, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, 0), 1);
  double q[2] = {0.5, 0.5};
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      miniMEstimator(2, 2, q, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, -1, 5, 1, nullptr),
      0);
  // The text is compared in full, so a change to the library's wording must be repeated here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Two few data (2 < Nbr of Param 2)!\n");
  EXPECT_EQ(q[0], 0.5);
  EXPECT_EQ(miniLeastSquares(1, 2, p, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, 0), 0);
  EXPECT_EQ(miniLeastSquares(10, 2, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0, 0), 0);

  // Ids 1 to 5 are used as built-in functions in this file, and 10 selects the user's function,
  // which has its own message when none is set.
  for (const int id : {0, 6, 9, 11}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        miniMEstimator(10, 2, q, nullptr, nullptr, nullptr, lineResidual, nullptr, nullptr, 0.0, -1, 5, id, nullptr),
        0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Weight function " + std::to_string(id) + " does not exist.\n");
  }
  // Clears the setting first, so the result does not depend on a function left by an earlier test.
  miniSetWeightFunction(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      miniMEstimator(10, 2, q, nullptr, nullptr, nullptr, lineResidual, nullptr, nullptr, 0.0, -1, 5, 10, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: User-defined weight function is not supplied.\n"
            "     Please first call \"miniSetWeightFunction\".\n");
}

TEST(Mini, ZeroIterationsLeaveXAndGiveInfiniteDeviation) {
  gLine = makeLine(10, 0.0, 5);
  double p[2] = {0.25, -1.0}, sigma = 0.0;
  // Zero iterations still count as success with result 1, so a caller has to look at sigma to see
  // that nothing was estimated.
  ASSERT_EQ(miniMEstimator(10, 2, p, nullptr, nullptr, nullptr, lineResidual, nullptr, nullptr, 0.0, -1, 0, 2, &sigma),
            1);
  EXPECT_EQ(p[0], 0.25);
  EXPECT_EQ(sigma, std::numeric_limits<double>::infinity());
}

TEST(Mini, UserWeightFunctionIsUsed) {
  gLine = makeLine(60, 0.2, 6);
  // A hard cut: full weight below 3 in absolute value, none from there on. Weight id 10 below
  // selects it.
  miniSetWeightFunction([](double u) { return std::fabs(u) < 3.0 ? 1.0 : 0.0; });
  double p[2] = {0.0, 0.0};
  ASSERT_EQ(miniMEstimator(60, 2, p, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, -1, 20, 10,
                           nullptr),
            1);
  EXPECT_NEAR(p[0], 2.0, 0.02);
  // The setting outlasts the fit, so it is removed for the tests that follow.
  miniSetWeightFunction(nullptr);
}

namespace {
// Outer fit of c in y = c; each residual evaluation runs an inner line fit,
// which must leave the outer callbacks in place.
double gInnerSlope = 0.0;
void outerResidual(int m, int, const double* p, double* fvec) {
  double inner[2] = {0.0, 0.0};
  // Fits all the points in gLine, whatever m the outer fit uses. If the library did not put the
  // outer callbacks back afterwards, the next outer evaluation would call lineResidual instead.
  miniLeastSquares(static_cast<int>(gLine.x.size()), 2, inner, nullptr, nullptr, nullptr, lineResidual, lineJacobian,
                   nullptr, 0.0, 0);
  gInnerSlope = inner[0];
  for (int i = 0; i < m; ++i)
    fvec[i] = p[0] - 7.0 - 0.1 * i;
}
}  // namespace

TEST(Mini, NestedCallsRestoreCallbacks) {
  gLine = makeLine(20, 0.0, 7);
  double c = 0.0;
  double fvec[5];
  ASSERT_EQ(miniLeastSquares(5, 1, &c, nullptr, fvec, nullptr, outerResidual, nullptr, nullptr, 0.0, 0), 1);
  // The residuals vanish at 7.0, 7.1, 7.2, 7.3 and 7.4, so the least-squares value is their mean,
  // 7.2.
  EXPECT_NEAR(c, 7.2, 1e-6);
  EXPECT_NEAR(gInnerSlope, 2.0, 0.05);
}

TEST(Mini, WeightFunctionsAreEven) {
  // Through the public interface: the same fit with negated data gives the
  // negated parameters with every weight function.
  LineData d = makeLine(40, 0.2, 8);
  for (const int weight : {1, 2, 3, 4, 5}) {
    // Restores the data, because the loop body negates gLine.y in place.
    gLine = d;
    double a[2] = {1.0, 1.0};
    miniMEstimator(40, 2, a, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, -1, 10, weight,
                   nullptr);
    for (double& y : gLine.y)
      y = -y;
    // The start is negated too, so both runs take mirrored steps and can be compared even if ten
    // iterations do not reach convergence.
    double b[2] = {-1.0, -1.0};
    miniMEstimator(40, 2, b, nullptr, nullptr, nullptr, lineResidual, lineJacobian, nullptr, 0.0, -1, 10, weight,
                   nullptr);
    EXPECT_NEAR(a[0], -b[0], 1e-6) << weight;
    EXPECT_NEAR(a[1], -b[1], 1e-6) << weight;
  }
}

TEST(Mini, TransposeInPlaceAndRandomNumbers) {
  double m[6] = {1, 2, 3, 4, 5, 6};
  // Source and destination are the same array. The 2x3 rows (1,2,3) and (4,5,6) become the 3x2
  // rows (1,4), (2,5) and (3,6).
  miniTranspose(m, m, 2, 3);
  const double expected[6] = {1, 4, 2, 5, 3, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m[i], expected[i]);

  // In this mode a new call of miniInitRandom restarts the sequence, so the first number comes out
  // the same again.
  miniSetSeedMode(1);
  miniInitRandom();
  const double first = miniUniformRandom(0.0, 1.0);
  miniInitRandom();
  EXPECT_EQ(miniUniformRandom(0.0, 1.0), first);
  for (int i = 0; i < 100; ++i) {
    const double u = miniUniformRandom(-2.0, 3.0);
    EXPECT_GE(u, -2.0);
    EXPECT_LE(u, 3.0);
    const double g = miniGaussianRandom(1.0, 0.5);
    // Bounds the deviation at 24 times the given 0.5, so g must lie within 12 of the mean 1.0.
    EXPECT_LE(std::fabs(g - 1.0), 0.5 * 24.0);
  }
}
