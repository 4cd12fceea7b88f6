/*
 * Checks the estimation, conversion and decomposition of two-view matrices against synthetic
 * scenes and hand-made inputs whose true answers are known. A scene supplies each correspondence
 * twice, in pixels (x1, x2) and in normalised coordinates (y1, y2), together with the true
 * matrices, so the choice of pair decides whether a result is compared with F or with E. Estimates
 * carry a free scale and sign, so most comparisons first remove both. The routines hand back
 * matrices that the test must release: single ones are held by owning wrappers, candidate arrays
 * go through a helper that frees the elements before the array.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/projective/projFMinDists.h"
#include "geometry/projective/projFund.h"
#include "geometry/projective/projTwoView.h"
#include "geometry/tests/GeometryTestUtil.h"
#include "geometry/tests/TwoViewScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace zp;

using namespace geomtest;

namespace {

Eigen::Matrix3d toMatrix3(const mthMat& m) { return toEigen(m); }

// Distance between two unit-norm matrices up to sign.
double fundDistanceUpToSign(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  // A multiple of a matrix expresses the same epipolar constraint, so scale is divided out and the
  // nearer of the two signs counts. For b = -2a the difference has norm 2 and the sum 0, which
  // gives distance 0. Neither argument may be zero, since the division would yield NaN.
  return std::min((a / a.norm() - b / b.norm()).norm(), (a / a.norm() + b / b.norm()).norm());
}

// Each matrix owns its element storage apart from the array that holds the records, so the
// elements must go first. With count 0 only the array is freed, and a null pointer is then fine
// too.
void freeCandidates(mthMat* candidates, int count) {
  for (int i = 0; i < count; ++i)
    mthMatFree(&candidates[i]);
  std::free(candidates);
}

// Relative algebraic error of x'^T F x over the points.
double worstConstraint(const Eigen::Matrix3d& f, const TwoViewScene& s, int count) {
  double worst = 0.0;
  for (int i = 0; i < count; ++i) {
    const Eigen::Vector3d a(s.x1[i].values), b(s.x2[i].values);
    // Without the three norms, multiplying a point or f by 10 would multiply the error by 10, and
    // one bound could not serve pixel-sized data.
    worst = std::max(worst, std::fabs(b.dot(f * a)) / (a.norm() * b.norm() * f.norm()));
  }
  return worst;
}

}  // namespace

TEST(ProjFund, SevenPointCandidatesAreSingularAndContainTruth) {
  TwoViewScene scene(7, 0.0, 0.0, 7);
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "projFFrom7Pts" : "projFFrom7PtsNormal");
    mthMat* candidates = nullptr;
    const int count = variant == 0 ? projFFrom7Pts(scene.x1.data(), scene.x2.data(), &candidates)
                                   : projFFrom7PtsNormal(scene.x1.data(), scene.x2.data(), 7, nullptr, 0, &candidates);
    // Seven points leave a one-parameter family of matrices, and demanding a zero determinant
    // gives a cubic, which has one or three real roots when a repeated root is not in play. The
    // assertion also keeps an unexpected count from driving the loop below.
    ASSERT_TRUE(count == 1 || count == 3) << count;
    // Every candidate must fit the seven points, but only one of them has to be the true matrix.
    // So the closest distance is kept, and it alone is held to a bound after the loop.
    double best = 1e9;
    for (int i = 0; i < count; ++i) {
      const Eigen::Matrix3d f = toMatrix3(candidates[i]);
      EXPECT_NEAR(f.norm(), 1.0, 1e-12);
      EXPECT_NEAR(f.determinant(), 0.0, 1e-9);
      EXPECT_LT(worstConstraint(f, scene, 7), 1e-9);
      best = std::min(best, fundDistanceUpToSign(f, scene.F));
    }
    EXPECT_LT(best, 1e-6);
    freeCandidates(candidates, count);
  }
}

// The estimators use the coordinates as given (no normalisation) and work on
// normal matrices, so exactness is checked in normalised image coordinates;
// pixel coordinates only give rank and norm.
TEST(ProjFund, EightOrMoreCorrespondencesGiveOneRankTwoEstimate) {
  TwoViewScene exact(8, 0.0, 0.0, 8);
  // Normalised coordinates have the calibration removed, so the matrix that links them is E rather
  // than F.
  const Eigen::Matrix3d truth = exact.E / exact.E.norm();
  mthMat* candidates = nullptr;
  const int count = projFFrom7PtsNormal(exact.y1.data(), exact.y2.data(), 8, nullptr, 0, &candidates);
  ASSERT_EQ(count, 1);
  const Eigen::Matrix3d f7 = toMatrix3(candidates[0]);
  EXPECT_NEAR(f7.norm(), 1.0, 1e-12);
  EXPECT_NEAR(f7.determinant(), 0.0, 1e-12);
  freeCandidates(candidates, count);

  EXPECT_LT(fundDistanceUpToSign(f7, truth), 1e-9);

  OwnedMat f8(projFUsingSVD(exact.y1.data(), exact.y2.data(), 8, nullptr, 0));
  ASSERT_NE(f8.m.values, nullptr);
  const Eigen::Matrix3d f = toMatrix3(f8.m);
  // Zeroing the smallest singular value s3 of a unit-norm matrix leaves the norm sqrt(1 - s3^2),
  // so a rank-two result may fall slightly below one but must not exceed it.
  EXPECT_LE(f.norm(), 1.0 + 1e-12);
  EXPECT_NEAR(f.determinant(), 0.0, 1e-12);
  // The eight-point solve takes the eigenvector of A^T A: its two smallest
  // eigenvalues lie only ~3e-8 of the largest apart here, so rounding of the
  // BLAS kernel moves the solution by up to ~1e-8.
  EXPECT_LT(fundDistanceUpToSign(f, truth), 1e-7);

  TwoViewScene noisy(200, 0.5, 0.0, 200);
  OwnedMat pixels(projFUsingSVD(noisy.x1.data(), noisy.x2.data(), 200, nullptr, 0));
  const Eigen::Matrix3d fp = toMatrix3(pixels.m);
  EXPECT_LE(fp.norm(), 1.0 + 1e-12);
  // The determinant of a 3x3 matrix grows with the cube of its scale: halving the matrix divides
  // it by 8. Dividing by the cubed norm makes the bound independent of the scale of the estimate.
  EXPECT_NEAR(fp.determinant() / std::pow(fp.norm(), 3), 0.0, 1e-12);

  // Weights of all ones change nothing.
  const std::vector<double> ones(8, 1.0);
  OwnedMat weighted(projFUsingSVD(exact.y1.data(), exact.y2.data(), 8, ones.data(), 0));
  // The reference is the unweighted estimate f, not the truth. Conditioning error is common to
  // both runs, so the bound can be much tighter than the 1e-7 used above.
  EXPECT_LT(fundDistanceUpToSign(toMatrix3(weighted.m), f), 1e-12);
}

// Seven with a duplicate: only six independent constraints, in pixel and in
// normalised coordinates alike (the rank decision is relative to the data's
// scale).
TEST(ProjFund, DegenerateCorrespondencesGiveNoCandidate) {
  TwoViewScene scene(7, 0.0, 0.0, 9);
  // The duplicate goes into all four arrays because the loop below reads either the normalised or
  // the pixel pair, and both must hold the same degenerate set.
  scene.y1[6] = scene.y1[5];
  scene.y2[6] = scene.y2[5];
  scene.x1[6] = scene.x1[5];
  scene.x2[6] = scene.x2[5];
  for (const bool pixels : {false, true}) {
    SCOPED_TRACE(pixels ? "pixels" : "normalised");
    const mthVect* a = pixels ? scene.x1.data() : scene.y1.data();
    const mthVect* b = pixels ? scene.x2.data() : scene.y2.data();
    mthMat* candidates = nullptr;
    EXPECT_EQ(projFFrom7Pts(a, b, &candidates), 0);
    // A count of 0 means there are no matrices to release, only possibly the array. Resetting the
    // pointer afterwards prevents a second free of the same block should the next call leave it
    // untouched.
    std::free(candidates);
    candidates = nullptr;
    // Passing six points drops the duplicate itself, so too few points must be refused just like
    // seven with a repetition.
    EXPECT_EQ(projFFrom7PtsNormal(a, b, 6, nullptr, 0, &candidates), 0);
    std::free(candidates);
    candidates = nullptr;
    EXPECT_EQ(projFFrom7PtsNormal(a, b, 7, nullptr, 0, &candidates), 0);
    std::free(candidates);
  }
}

// Pixel and normalised coordinates of one scene take the same branch (the
// same number of candidates) and, for exact data, give the same candidates:
// F in pixels is K^-T E K^-1 for each E found in normalised coordinates.
TEST(ProjFund, PixelAndNormalisedCoordinatesGiveTheSameCandidates) {
  struct Case {
    const char* name;
    int points;
    double noise;
    bool sevenPoint;    // projFFrom7Pts instead of projFFrom7PtsNormal
    int expectedCount;  // 0: one or three (a pencil)
  };
  static const Case kCases[] = {
      {"seven, pencil", 7, 0.0, true, 0},  {"seven, normal", 7, 0.0, false, 0},
      {"eight exact", 8, 0.0, false, 1},   {"eight noisy", 8, 0.5, false, 1},
      {"twenty exact", 20, 0.0, false, 1}, {"two hundred noisy", 200, 0.5, false, 1},
  };
  for (unsigned seed : {7u, 8u, 9u, 11u}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      TwoViewScene scene(c.points, c.noise, 0.0, seed);
      mthMat *pixel = nullptr, *normal = nullptr;
      const int nPixel = c.sevenPoint
                             ? projFFrom7Pts(scene.x1.data(), scene.x2.data(), &pixel)
                             : projFFrom7PtsNormal(scene.x1.data(), scene.x2.data(), c.points, nullptr, 0, &pixel);
      const int nNormal = c.sevenPoint
                              ? projFFrom7Pts(scene.y1.data(), scene.y2.data(), &normal)
                              : projFFrom7PtsNormal(scene.y1.data(), scene.y2.data(), c.points, nullptr, 0, &normal);
      EXPECT_EQ(nPixel, nNormal);
      if (c.expectedCount == 0)
        EXPECT_TRUE(nPixel == 1 || nPixel == 3) << nPixel;
      else
        EXPECT_EQ(nPixel, c.expectedCount);
      // Noisy least-squares solutions weigh the coordinates differently.
      if (c.noise == 0.0 && nPixel == nNormal) {
        const Eigen::Matrix3d kInv = scene.K.inverse();
        for (int i = 0; i < nNormal; ++i) {
          // Putting y = K^-1 x into y2^T E y1 = 0 gives x2^T (K^-T E K^-1) x1 = 0, so the bracket
          // is the matrix that the pixel run should have found.
          const Eigen::Matrix3d mapped = kInv.transpose() * toMatrix3(normal[i]) * kInv;
          // The two runs may list their candidates in different orders, so each mapped candidate
          // is matched with its nearest counterpart instead of the one at the same index.
          double nearest = 1e9;
          for (int j = 0; j < nPixel; ++j)
            nearest = std::min(nearest, fundDistanceUpToSign(mapped, toMatrix3(pixel[j])));
          EXPECT_LT(nearest, 1e-6) << "candidate " << i;
        }
      }
      freeCandidates(pixel, std::max(nPixel, 0));
      freeCandidates(normal, std::max(nNormal, 0));
    }
  }
}

TEST(ProjFund, CubicAndQuadraticRootsInOrder) {
  double roots[3];
  // The polynomial is (x - 1)(x - 2)(x - 3), and its three distinct roots are expected in
  // descending order.
  ASSERT_EQ(fundSolveCubic(1, -6, 11, -6, roots), 3);
  EXPECT_NEAR(roots[0], 3.0, 1e-12);
  EXPECT_NEAR(roots[1], 2.0, 1e-12);
  EXPECT_NEAR(roots[2], 1.0, 1e-12);
  // This factors as (x - 1)(x^2 + x + 4). The quadratic has discriminant 1 - 16 = -15, so only the
  // root 1 is real.
  ASSERT_EQ(fundSolveCubic(1, 0, 3, -4, roots), 1);
  EXPECT_NEAR(roots[0], 1.0, 1e-12);
  // This is (x - 1)^2 (x + 2). The double root is reported once, hence the count of 2, and the
  // simple root -2 comes first, so the descending order of the three-root case does not hold here.
  ASSERT_EQ(fundSolveCubic(1, 0, -3, 2, roots), 2);
  EXPECT_NEAR(roots[0], -2.0, 1e-12);
  EXPECT_NEAR(roots[1], 1.0, 1e-12);
  // The discriminant is 9 - 8 = 1 and the roots are (3 + 1) / 2 and (3 - 1) / 2, all exact in
  // floating point, so equality can be tested without a tolerance.
  ASSERT_EQ(fundSolveQuadratic(1, -3, 2, roots), 2);
  EXPECT_EQ(roots[0], 2.0);
  EXPECT_EQ(roots[1], 1.0);
  EXPECT_EQ(fundSolveQuadratic(1, 0, 1, roots), 0);
}

TEST(ProjFund, PencilCubicIsDeterminantOfPencil) {
  std::mt19937 rng(21);
  const MatX a = randomMatrix(rng, 3, 3), b = randomMatrix(rng, 3, 3);
  double c[4];
  // The coefficients run from the cubic term down to the constant. Whether the matrices are read
  // by rows or by columns does not matter, because transposing both transposes the pencil and
  // keeps its determinant.
  fundPencilCubic(a.data(), b.data(), c);
  // Four distinct values of alpha determine a cubic completely, so agreement at these points
  // covers the whole polynomial. At alpha = 0 the check reduces to c[3] = det(b).
  for (const double alpha : {-1.5, 0.0, 0.3, 2.0}) {
    const Eigen::Matrix3d pencil = alpha * a + (1.0 - alpha) * b;
    EXPECT_NEAR(((c[0] * alpha + c[1]) * alpha + c[2]) * alpha + c[3], pencil.determinant(), 1e-12);
  }
}

TEST(ProjFund, NormalisationOfZeroMatrix) {
  OwnedMat zero(mthMatAllocZero(3, 3));
  // A zero matrix has no norm to divide by. It must come back unchanged rather than filled with
  // NaN.
  projFNormalize(&zero.m);
  EXPECT_EQ(toMatrix3(zero.m), Eigen::Matrix3d::Zero());
  const double zeros[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // For an all-zero vector the result has null storage, which is how a caller recognises that no
  // matrix was made.
  EXPECT_EQ(projFFromVector(zeros).values, nullptr);
  const double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  OwnedMat f(projFFromVector(values));
  EXPECT_NEAR(toMatrix3(f.m).norm(), 1.0, 1e-15);
}

TEST(ProjTwoView, EssentialMatrixGivesRotationAndTranslation) {
  TwoViewScene scene(200, 0.5, 0.0, 200);
  // E determines the translation only up to its length and sign, so the comparison uses the unit
  // direction and accepts either sign.
  const Eigen::Vector3d tUnit = scene.t.normalized();
  struct Input {
    const char* name;
    Eigen::Matrix3d e;
    double tolerance;
  };
  OwnedMat estimated(
      projFEstimateSymmetric(scene.y1.data(), scene.y2.data(), scene.size(), nullptr, 0, nullptr, nullptr));
  // The second input is estimated from correspondences with noise 0.5, so it gets a far wider
  // tolerance than the exact matrix.
  const Input inputs[] = {{"exact", scene.E, 1e-12}, {"estimated", toMatrix3(estimated.m), 2e-2}};
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    OwnedMat e(toMth(in.e, 0)), r1(mthMatAllocZero(3, 3)), r2(mthMatAllocZero(3, 3));
    OwnedVect t(mthVectorAllocZero(3));
    ASSERT_EQ(projEToRT(&e.m, &r1.m, &r2.m, &t.v), 0);
    const Eigen::Matrix3d a = toMatrix3(r1.m), b = toMatrix3(r2.m);
    EXPECT_NEAR(a.determinant(), 1.0, 1e-12);
    EXPECT_NEAR(b.determinant(), 1.0, 1e-12);
    // An essential matrix admits two rotations, and nothing here says which of the two outputs is
    // the true one. The determinant checks above make sure that neither is a reflection.
    EXPECT_LT(std::min((a - scene.R).norm(), (b - scene.R).norm()), in.tolerance);
    const Eigen::Vector3d tt = toEigen(t.v);
    EXPECT_LT(std::min((tt - tUnit).norm(), (tt + tUnit).norm()), in.tolerance);
  }
}

TEST(ProjTwoView, FundamentalMatrixOfProjections) {
  std::mt19937 rng(4);
  const MatX m2 = randomMatrix(rng, 3, 3);
  const Eigen::Vector3d t2(0.5, -1.0, 2.0);
  MatX p1 = MatX::Zero(3, 4), p2(3, 4);
  p1.leftCols(3).setIdentity();
  p2 << m2, t2;
  OwnedMat mp1(toMth(p1, 0)), mp2(toMth(p2, 1));
  OwnedMat f(projFFromProjections(mp1.m, mp2.m));
  Eigen::Matrix3d tx;
  // This is the cross-product matrix of t2, so tx * v equals t2 x v. Its first row here is 0, -2,
  // -1. With the first camera at [I | 0] and the second at [m2 | t2], the fundamental matrix is tx
  // * m2.
  tx << 0, -t2(2), t2(1), t2(2), 0, -t2(0), -t2(1), t2(0), 0;
  // No normalisation takes place here, so the scale and sign of the returned matrix are checked as
  // well.
  EXPECT_LT((toMatrix3(f.m) - tx * m2).norm(), 1e-12);

  // Epipoles by SVD and by cross products agree up to scale and sign.
  OwnedVect e1, e2, c1, c2;
  ASSERT_EQ(projEpipoles(f.m, &e1.v, &e2.v), 0);
  projEpipolesCross(f.m, &c1.v, &c2.v);
  const Eigen::Vector3d a = toEigen(c1.v).normalized(), b = toEigen(c2.v).normalized();
  EXPECT_LT(std::min((toEigen(e1.v) - a).norm(), (toEigen(e1.v) + a).norm()), 1e-9);
  EXPECT_LT(std::min((toEigen(e2.v) - b).norm(), (toEigen(e2.v) + b).norm()), 1e-9);
  // The first epipole is the right null vector of F and the second the left one, so these two
  // checks would catch outputs that were swapped.
  EXPECT_LT((toMatrix3(f.m) * toEigen(e1.v)).norm(), 1e-12);
  EXPECT_LT((toEigen(e2.v).transpose() * toMatrix3(f.m)).norm(), 1e-12);
}

TEST(ProjTwoView, ProjectionDecomposesIntoKRT) {
  Eigen::Matrix3d k;
  k << 900, 2, 310, 0, 880, 250, 0, 0, 1;
  const Eigen::Matrix3d r = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
  const Eigen::Vector3d q(1.0, -2.0, 0.5);
  MatX p(3, 4);
  // The projection is K [R | -R q], where q is the camera centre, because K [R | -R q] maps (q, 1)
  // to zero.
  p << k * r, -(k * r * q);
  // P and -P describe the same camera, but negation flips the determinant of the left 3x3 block.
  // Both signs must therefore lead to the same K and R.
  for (const double sign : {1.0, -1.0}) {
    OwnedMat mp(toMth(sign * p, 0));
    OwnedMat kk, tt;
    ASSERT_EQ(projPToKRT(mp.m, &kk.m, &tt.m), 0);
    const MatX ek = toEigen(kk.m), et = toEigen(tt.m);
    EXPECT_LT((ek.leftCols(3) - MatX(k)).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((et.topLeftCorner(3, 3) - MatX(r)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((et.block(0, 3, 3, 1) - MatX(-r * q)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_GT(toEigen(mp.m).leftCols(3).determinant(), 0.0);  // negated in the caller's record
  }
}

TEST(ProjTwoView, IterativeTriangulation) {
  TwoViewScene scene(5, 0.0, 0.0, 12);
  MatX p1(3, 4), p2(3, 4);
  // The first camera defines the world frame and the second applies R and t before K, matching the
  // way both views of the scene are related.
  p1 << scene.K, Eigen::Vector3d::Zero();
  p2 << scene.K * scene.R, scene.K * scene.t;
  OwnedMat mp1(toMth(p1, 0)), mp2(toMth(p2, 1));
  for (int i = 0; i < scene.size(); ++i) {
    OwnedVect x;
    double residuals[4];
    const double sum = projReconsIterative(mp1.m, mp2.m, &scene.x1[i], &scene.x2[i], 5, &x.v, residuals);
    EXPECT_LT(sum, 1e-12);
    EXPECT_NEAR(toEigen(x.v).norm(), 1.0, 1e-12);
  }
  OwnedVect untouched(mthVectFromList(4, 9.0, 9.0, 9.0, 9.0));
  // With 0 in place of the 5 passed above, the call must return infinity and leave its output
  // alone, which the preset value 9 reveals.
  EXPECT_EQ(projReconsIterativeNoResiduals(mp1.m, mp2.m, &scene.x1[0], &scene.x2[0], 0, &untouched.v),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(untouched.v.values[0], 9.0);
}
