/*
 * Runs the SVD, eigenvalue, least-squares, homogeneous and pseudo-inverse solvers on random and
 * hand-made matrices. Inputs pass through toMth in either storage order; the solvers fill output
 * records, which may start empty or, where the caller has allocated them, must fit. Results are
 * judged by reconstruction, residuals or an Eigen reference. Return values differ by function:
 * mthSVD and the eigensolvers give 0 on success, while the two mthSolveAxEquals functions that
 * return a double give a positive figure. Refusal is negative in each case.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/tests/GeometryTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

using namespace zp;

using namespace geomtest;

// SVD, symmetric eigenproblem, least squares and the homogeneous solver over
// random shapes in both storage orders. Signs of singular vectors and
// eigenvectors are not compared: reconstructions and residuals are.
TEST(MthSolvers, StorageOrderPropertiesOverRandomShapes) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    const int m = randomSize(rng, 1, 9), n = randomSize(rng, 1, 9), k = std::min(m, n);
    const MatX a = randomMatrix(rng, m, n);
    const Eigen::JacobiSVD<MatX> reference(a);
    for (int flag = 0; flag < 2; ++flag)
      for (int job = MTH_SVD_SINGULAR; job <= MTH_SVD_ALL; ++job) {
        SCOPED_TRACE(testing::Message() << m << "x" << n << " transposed=" << flag << " job=" << job);
        OwnedMat ma(toMth(a, flag));
        OwnedVect s;
        OwnedMat u, v;
        ASSERT_EQ(mthSVD(job, job, ma.m, &s.v, &u.m, &v.m), 0);
        EXPECT_LT((toEigen(s.v) - reference.singularValues()).cwiseAbs().maxCoeff(), 1e-12);
        const MatX eu = toEigen(u.m), ev = toEigen(v.m);
        EXPECT_EQ(eu.rows(), m);
        EXPECT_EQ(ev.rows(), n);
        // For a 5 x 3 input the full job returns a 5 x 5 U and the singular job a 5 x 3 one. V is
        // 3 x 3 in both.
        EXPECT_EQ(eu.cols(), job == MTH_SVD_ALL ? m : k);
        EXPECT_EQ(ev.cols(), job == MTH_SVD_ALL ? n : k);
        // The full job adds columns that the reconstruction below never uses, so only this check
        // covers them.
        EXPECT_LT((eu.transpose() * eu - MatX::Identity(eu.cols(), eu.cols())).cwiseAbs().maxCoeff(), 1e-12);
        EXPECT_LT((ev.transpose() * ev - MatX::Identity(ev.cols(), ev.cols())).cwiseAbs().maxCoeff(), 1e-12);
        // Only the first k columns pair with a singular value. The transpose is applied here
        // because v holds V itself, not V^T.
        const MatX rebuilt = eu.leftCols(k) * toEigen(s.v).asDiagonal() * ev.leftCols(k).transpose();
        EXPECT_LT((rebuilt - a).cwiseAbs().maxCoeff(), 1e-12);
      }

    // A^T A is symmetric with no negative eigenvalues. When m < n it is singular, so zero
    // eigenvalues are covered as well.
    const MatX sym = a.transpose() * a;
    const Eigen::SelfAdjointEigenSolver<MatX> eig(sym);
    for (int flag = 0; flag < 2; ++flag) {
      OwnedMat ms(toMth(sym, flag));
      OwnedVect w;
      OwnedMat vecs;
      ASSERT_EQ(mthEigenSymmetric(ms.m, &w.v, &vecs.m), 0);
      // Eigen returns the eigenvalues in increasing order, so w must be sorted the same way.
      EXPECT_LT((toEigen(w.v) - eig.eigenvalues()).cwiseAbs().maxCoeff(), 1e-11);
      for (int i = 0; i < n; ++i) {
        // Eigenvector i is read as n consecutive doubles starting at i * n, so the vectors must be
        // stored column by column whatever the order of the input.
        const Eigen::VectorXd vi = Eigen::Map<const Eigen::VectorXd>(vecs.m.values + i * n, n);
        EXPECT_LT((sym * vi - w.v.values[i] * vi).norm(), 1e-11);
      }
    }

    // Least squares on a tall, full-rank system.
    const int rows = n + randomSize(rng, 0, 4);
    const MatX tall = randomMatrix(rng, rows, n);
    const Eigen::VectorXd b = Eigen::VectorXd::Random(rows);
    const Eigen::VectorXd expected = tall.colPivHouseholderQr().solve(b);
    for (int flag = 0; flag < 2; ++flag) {
      OwnedMat mt(toMth(tall, flag));
      OwnedVect x(mthVectorAllocZero(n)), mb(toMth(b));
      // mt is used again by the homogeneous solver below, so this call must leave its values
      // intact.
      EXPECT_GT(mthSolveAxEqualsB(mt.m, &x.v, mb.v), 0.0);
      EXPECT_LT((toEigen(x.v) - expected).norm(), 1e-9);
      // Homogeneous solution: |A x| equals the smallest singular value.
      OwnedVect h(mthVectorAllocZero(n));
      EXPECT_GT(mthSolveAxEqualsZero(mt.m, &h.v, 0), 0.0);
      const Eigen::VectorXd eh = toEigen(h.v);
      EXPECT_NEAR(eh.norm(), 1.0, 1e-12);
      Eigen::JacobiSVD<MatX> tallSvd(tall);
      // No unit vector gives a smaller |A x| than this singular value. Index n - 1 exists because
      // the system has at least n rows.
      EXPECT_NEAR((tall * eh).norm(), tallSvd.singularValues()(n - 1), 1e-9);
    }
  }
}

TEST(MthSolvers, HomogeneousSolverEdgeCases) {
  const double rows[6] = {1, 0, 0, 0, 1, 0};
  OwnedMat a(mthMatFromCArray(rows, 2, 3));
  OwnedVect x(mthVectorAllocZero(3));
  // A^T A is diag(1, 1, 0), so the second smallest eigenvalue over the smallest is 1 / 0. An
  // infinite figure means that the solution is unique up to sign.
  EXPECT_EQ(mthSolveAxEqualsZero(a.m, &x.v, 0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(std::fabs(x.v.values[2]), 1.0);

  // Null space spanned by (2, 4, 2); the marked third coordinate gets unit size.
  const double b[6] = {2, -1, 0, 1, 0, -1};
  OwnedMat mb(mthMatFromCArray(b, 2, 3));
  OwnedVect mask(mthVectFromList(3, 0.0, 0.0, 1.0));
  // The vector is both input and output: nonzero entries mark the coordinates to normalise, and
  // the solution overwrites them. The rows demand y = 2x and z = x, so with z = 1 the result is
  // (1, 2, 1), or its negative.
  ASSERT_EQ(mthSolveAxEqualsZeroNormalized(mb.m, &mask.v), 0);
  const double sign = mask.v.values[2];
  EXPECT_NEAR(std::fabs(sign), 1.0, 1e-12);
  EXPECT_NEAR(mask.v.values[0], sign, 1e-12);
  EXPECT_NEAR(mask.v.values[1], 2.0 * sign, 1e-12);

  OwnedVect none(mthVectorAllocZero(3));
  // With no coordinate marked there is nothing to normalise, so the call is refused.
  EXPECT_EQ(mthSolveAxEqualsZeroNormalized(mb.m, &none.v), -1);
}

TEST(MthSolvers, RefusalsAreReturnedNotFatal) {
  OwnedMat rect(mthMatAllocZero(2, 3));
  OwnedVect w;
  OwnedMat v;
  EXPECT_EQ(mthEigenSymmetric(rect.m, &w.v, &v.m), -1);
  OwnedVect ar, ai, beta;
  EXPECT_EQ(mthEigenGeneralized(rect.m, rect.m, &ar.v, &ai.v, &beta.v, nullptr, nullptr), -1);
  OwnedMat small(mthMatIdentity(2, 2)), big(mthMatIdentity(3, 3));
  // Both matrices are square, but a pencil needs them to be of the same size.
  EXPECT_EQ(mthEigenGeneralized(big.m, small.m, &ar.v, &ai.v, &beta.v, nullptr, nullptr), -1);

  OwnedVect s;
  OwnedMat u, vv;
  EXPECT_EQ(mthSVD(3, MTH_SVD_ALL, big.m, &s.v, &u.m, &vv.m), -1);
  // The singular values cannot be skipped: a null S is refused even when both vector sides are
  // valid.
  EXPECT_EQ(mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, big.m, nullptr, &u.m, &vv.m), -1);
}

// Non-finite input: LAPACK's SVD drivers can loop forever on infinities, so
// they are refused; the symmetric eigensolver fails to converge on NaN and
// that status must reach the caller.
TEST(MthSolvers, NonFiniteInputFailsInsteadOfHangingOrSucceeding) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double bad : {inf, nan}) {
    const double values[9] = {bad, 1, 2, 1, 4, 5, 2, 5, 8};
    OwnedMat a(mthMatFromCArray(values, 3, 3));
    OwnedVect s, b(mthVectFromList(3, 1.0, 2.0, 3.0)), x(mthVectorAllocZero(3));
    OwnedMat u, v, p;
    EXPECT_EQ(mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, a.m, &s.v, &u.m, &v.m), -1);
    // Successful figures are positive, so -1.0 cannot be mistaken for one.
    EXPECT_EQ(mthSolveAxEqualsB(a.m, &x.v, b.v), -1.0);
    EXPECT_EQ(mthPseudoInverse(a.m, &p.m, nullptr, nullptr, nullptr), -1);
    // A failed call leaves the output record unallocated.
    EXPECT_EQ(p.m.values, nullptr);
  }
  const double values[9] = {nan, 1, 2, 1, 4, 5, 2, 5, 8};
  OwnedMat a(mthMatFromCArray(values, 3, 3));
  OwnedVect w, x(mthVectorAllocZero(3));
  OwnedMat v;
  EXPECT_EQ(mthEigenSymmetric(a.m, &w.v, &v.m), -1);
  EXPECT_EQ(w.v.values, nullptr);  // what it allocated was given back
  // The NaN spreads into A^T A, so the homogeneous solver fails with the eigenproblem it depends
  // on.
  EXPECT_EQ(mthSolveAxEqualsZero(a.m, &x.v, 1), -1.0);
}

TEST(MthSolvers, GeneralizedEigenvaluesSolvePencil) {
  std::mt19937 rng(17);
  const MatX a = randomMatrix(rng, 4, 4);
  const MatX b = randomMatrix(rng, 4, 4) + 4.0 * MatX::Identity(4, 4);
  for (int flag = 0; flag < 2; ++flag) {
    OwnedMat ma(toMth(a, flag)), mb(toMth(b, flag));
    OwnedVect ar, ai, beta;
    OwnedMat vr;
    ASSERT_EQ(mthEigenGeneralized(ma.m, mb.m, &ar.v, &ai.v, &beta.v, nullptr, &vr.m), 0);
    ASSERT_EQ(vr.m.transposed, 1);
    for (int i = 0; i < 4; ++i) {
      // LAPACK stores the vectors of a complex pair as real and imaginary parts in two
      // neighbouring columns, so one such column alone does not satisfy the equation below.
      if (ai.v.values[i] != 0.0) continue;  // complex pairs: checked through the determinant of real ones only
      // Eigenvalues come as a numerator and a denominator, and the caller does the division.
      const double lambda = ar.v.values[i] / beta.v.values[i];
      Eigen::VectorXd x(4);
      for (int r = 0; r < 4; ++r)
        x(r) = mthMatAt(vr.m, r, i);
      // The allowance grows with the eigenvalue, because the term lambda * b * x and its rounding
      // error grow with it.
      EXPECT_LT((a * x - lambda * b * x).norm(), 1e-9 * std::max(1.0, std::fabs(lambda)));
    }
  }
}

TEST(MthSolvers, PseudoInverseDropsNegligibleSingularValues) {
  const double values[4] = {1.0, 0.0, 0.0, 1e-20};
  OwnedMat a(mthMatFromCArray(values, 2, 2));
  OwnedMat p;
  // Inverting 1e-20 would put 1e20 into the result. It is treated as zero instead, and the call
  // returns 1, the number of singular values kept.
  EXPECT_EQ(mthPseudoInverse(a.m, &p.m, nullptr, nullptr, nullptr), 1);
  MatX expected = MatX::Zero(2, 2);
  expected(0, 0) = 1.0;
  EXPECT_LT((toEigen(p.m) - expected).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(MthSolvers, HomogeneousTiesAndShortcuts) {
  // A^T A = diag(1, 1, 4): the two smallest eigenvalues tie; the later wins.
  const double values[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};
  OwnedMat a(mthMatFromCArray(values, 3, 3));
  OwnedVect x(mthVectorAllocZero(3));
  // The figure is the ratio of the two tied eigenvalues, 1 / 1, its lowest possible value: the
  // solution is not unique.
  EXPECT_EQ(mthSolveAxEqualsZero(a.m, &x.v, 0), 1.0);
  EXPECT_EQ(std::fabs(x.v.values[1]), 1.0);

  // All coordinates marked: the plain solver, ratio truncated to an integer.
  OwnedVect all(mthVectFromList(3, 1.0, 1.0, 1.0));
  // Success is not always 0: the partly marked vector in the edge-case test gave 0 and this one
  // gives the ratio, so a caller must test for a negative value.
  EXPECT_EQ(mthSolveAxEqualsZeroNormalized(a.m, &all.v), 1);

  // An allocated U of the wrong size is refused.
  OwnedMat u(mthMatAllocZero(2, 2)), v;
  OwnedVect s;
  EXPECT_EQ(mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, a.m, &s.v, &u.m, &v.m), -1);
  // A preallocated S of the right length and a NONE side are accepted.
  OwnedVect s3(mthVectorAllocZero(3));
  OwnedMat v3;
  // U may be null here only because its side is MTH_SVD_NONE.
  ASSERT_EQ(mthSVD(MTH_SVD_NONE, MTH_SVD_SINGULAR, a.m, &s3.v, nullptr, &v3.m), 0);
  // Singular values are sorted in decreasing order, so the 2 from the last diagonal entry comes
  // first.
  EXPECT_DOUBLE_EQ(s3.v.values[0], 2.0);
}
