/*
 * Compares the mth matrix and vector arithmetic with Eigen on random shapes, then pins
 * hand-computed values and refusals. Each random input starts as an Eigen matrix, is copied by
 * toMth into a record whose second argument picks the storage order, goes through the mth function
 * and comes back through toEigen, so logical entries are compared and not memory layouts.
 * Functions that return a record report refusal by null values, while the Ref forms write into an
 * operand allocated beforehand and return 1 or 0.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/tests/GeometryTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zp;

using namespace geomtest;

namespace {
const double kTol = 1e-12;
}

// Products, sums and inverses over random shapes with every combination of
// operand and result storage orders, against Eigen.
TEST(MthArithmetic, StorageOrderPropertiesOverRandomShapes) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 25; ++trial) {
    const int m = randomSize(rng, 1, 9), k = randomSize(rng, 1, 9), n = randomSize(rng, 1, 9);
    const MatX a = randomMatrix(rng, m, k), b = randomMatrix(rng, k, n), c = randomMatrix(rng, m, k);
    // VectorXd::Random draws from std::rand, not from rng, so the seed above fixes the shapes and
    // matrices but not these vectors.
    const Eigen::VectorXd vk = Eigen::VectorXd::Random(k), vm = Eigen::VectorXd::Random(m);
    for (int fa = 0; fa < 2; ++fa)
      for (int fb = 0; fb < 2; ++fb) {
        SCOPED_TRACE(testing::Message() << m << "x" << k << "x" << n << " flags " << fa << fb);
        // mc follows fb, so whenever fa and fb differ the sums and differences below mix two
        // storage orders.
        OwnedMat ma(toMth(a, fa)), mb(toMth(b, fb)), mc(toMth(c, fb));
        OwnedMat product(mthMatMult(ma.m, mb.m));
        EXPECT_LT((toEigen(product.m) - a * b).cwiseAbs().maxCoeff(), kTol);
        // The order of the preallocated result varies as well, which gives eight combinations with
        // fa and fb.
        for (int fp = 0; fp < 2; ++fp) {
          OwnedMat p(toMth(MatX::Zero(m, n), fp));
          ASSERT_EQ(mthMatMultRef(ma.m, mb.m, &p.m), 1);
          EXPECT_LT((toEigen(p.m) - a * b).cwiseAbs().maxCoeff(), kTol);
          OwnedMat s(toMth(MatX::Zero(m, k), fp));
          ASSERT_EQ(mthMatSubRef(ma.m, mc.m, &s.m), 1);
          EXPECT_LT((toEigen(s.m) - (a - c)).cwiseAbs().maxCoeff(), kTol);
        }
        OwnedMat sum(mthMatAdd(ma.m, mc.m)), comb(mthMatComb(2.0, ma.m, -3.0, mc.m));
        EXPECT_LT((toEigen(sum.m) - (a + c)).cwiseAbs().maxCoeff(), kTol);
        EXPECT_LT((toEigen(comb.m) - (2.0 * a - 3.0 * c)).cwiseAbs().maxCoeff(), kTol);
        // y multiplies from the left as a row vector, so the result has length k and equals A^T y.
        OwnedVect x(toMth(vk)), y(toMth(vm));
        OwnedVect ax(mthMatVectMult(ma.m, x.v)), ya(mthVectMatMult(y.v, ma.m));
        EXPECT_LT((toEigen(ax.v) - a * vk).cwiseAbs().maxCoeff(), kTol);
        EXPECT_LT((toEigen(ya.v) - a.transpose() * vm).cwiseAbs().maxCoeff(), kTol);
        OwnedMat mtm(mthAlphaMtM(ma.m, -1.5));
        EXPECT_LT((toEigen(mtm.m) - (-1.5) * a.transpose() * a).cwiseAbs().maxCoeff(), kTol);
        OwnedMat scaled(mthMatScalMult(ma.m, 3.0));
        EXPECT_LT((toEigen(scaled.m) - 3.0 * a).cwiseAbs().maxCoeff(), kTol);
      }
    const int sq = randomSize(rng, 1, 8);
    const MatX q = randomMatrix(rng, sq, sq) + 3.0 * MatX::Identity(sq, sq);
    for (int f = 0; f < 2; ++f) {
      OwnedMat mq(toMth(q, f));
      // The tolerance is absolute up to a determinant of magnitude 1 and relative beyond it: a
      // determinant of 500 is allowed an error of 5e-8.
      EXPECT_NEAR(mthMatDeterminant(mq.m), q.determinant(), 1e-10 * std::max(1.0, std::fabs(q.determinant())));
      OwnedMat inv(mthMatInverse(mq.m));
      ASSERT_NE(inv.m.values, nullptr);
      // The inverse keeps the storage order of its input.
      EXPECT_EQ(inv.m.transposed, f);
      EXPECT_LT((toEigen(inv.m) - q.inverse()).cwiseAbs().maxCoeff(), 1e-10);
    }
  }
}

TEST(MthArithmetic, IncompatibleProductsAreRefused) {
  OwnedMat a(mthMatAllocZero(2, 3)), b(mthMatAllocZero(2, 3));
  // The inner sizes are 3 and 2, so there is no product.
  EXPECT_EQ(mthMatMult(a.m, b.m).values, nullptr);
  OwnedMat p(mthMatAllocZero(3, 3));
  OwnedMat bt(mthMatAllocZero(3, 2));
  EXPECT_EQ(mthMatMultRef(a.m, bt.m, &p.m), 0);  // result must be 2 x 2
  // A non-square matrix yields 0, the same answer as a singular one, so a caller cannot tell them
  // apart by the value.
  EXPECT_EQ(mthMatDeterminant(a.m), 0.0);
}

TEST(MthArithmetic, CrossProducts) {
  OwnedVect x(mthVectFromList(3, 1.0, 0.0, 0.0)), y(mthVectFromList(3, 0.0, 1.0, 0.0));
  OwnedVect z(mthCrossProd(x.v, y.v));
  EXPECT_EQ(toEigen(z.v), Eigen::Vector3d(0, 0, 1));
  OwnedVect a2(mthVectFromList(2, 2.0, 3.0)), b2(mthVectFromList(2, 5.0, 7.0));
  OwnedVect c2(mthCrossProd(a2.v, b2.v));
  // In two dimensions the product is a single number, here 14 - 15 = -1.
  ASSERT_EQ(c2.v.dimension, 1);
  EXPECT_EQ(c2.v.values[0], 2.0 * 7.0 - 3.0 * 5.0);
  OwnedVect a4(mthVectorAllocZero(4)), b4(mthVectorAllocZero(4));
  OwnedVect c4(mthCrossProd(a4.v, b4.v));
  // There is one component per pair of coordinates: 4 * 3 / 2 = 6, just as 3 dimensions give 3 and
  // 2 give 1.
  EXPECT_EQ(c4.v.dimension, 6);
  // [v]x w == v x w for random vectors.
  const Eigen::Vector3d v(0.3, -1.2, 2.0), w(1.5, 0.25, -0.7);
  OwnedVect mv(toMth(Eigen::VectorXd(v))), mw(toMth(Eigen::VectorXd(w)));
  OwnedMat vx(mthCrossProdMat(mv.v));
  OwnedVect vxw(mthMatVectMult(vx.m, mw.v)), cross(mthCrossProd(mv.v, mw.v));
  EXPECT_LT((toEigen(vxw.v) - v.cross(w)).norm(), 1e-15);
  EXPECT_LT((toEigen(cross.v) - v.cross(w)).norm(), 1e-15);
}

TEST(MthArithmetic, NormsAndScalings) {
  OwnedVect tiny(mthVectFromList(2, 1e-21, 0.0));
  // A length of 1e-21 is not zero but still counts as too short to normalise.
  EXPECT_EQ(mthVectNormalize(tiny.v).values, nullptr);
  OwnedVect v(mthVectFromList(2, 3.0, 4.0));
  EXPECT_DOUBLE_EQ(mthVectNorm(v.v), 5.0);
  OwnedVect unit(mthVectNormalize(v.v));
  EXPECT_DOUBLE_EQ(unit.v.values[0], 0.6);
  OwnedVect w(mthVectFromList(2, 1.0, 1.0));
  EXPECT_DOUBLE_EQ(mthVectDist(v.v, w.v), std::sqrt(4.0 + 9.0));
  EXPECT_DOUBLE_EQ(mthDotProd(v.v, w.v), 7.0);

  const double inf = std::numeric_limits<double>::infinity();
  const double values[2] = {inf, 1.0};
  OwnedMat m(mthMatFromCArray(values, 1, 2));
  ASSERT_EQ(mthMatScalMultRef(&m.m, 2.0), 1);
  EXPECT_EQ(m.m.values[0], inf);
  // A zero factor must store zeros outright, since infinity times 0 is NaN in IEEE arithmetic.
  ASSERT_EQ(mthMatScalMultRef(&m.m, 0.0), 1);
  EXPECT_EQ(m.m.values[0], 0.0);
}

TEST(MthArithmetic, DeterminantAndInverseEdgeCases) {
  MatX swapped = MatX::Identity(5, 5);
  // One row exchange makes the determinant -1. It also puts zeros on the diagonal, so elimination
  // without pivoting would divide by zero.
  swapped.row(1).swap(swapped.row(3));
  OwnedMat s(toMth(swapped, 0));
  EXPECT_DOUBLE_EQ(mthMatDeterminant(s.m), -1.0);
  // The second row is twice the first, so the rank is 2 and no inverse exists.
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  OwnedMat sm(mthMatFromCArray(singular, 3, 3));
  OwnedMat r(mthMatAllocZero(3, 3));
  EXPECT_EQ(mthMatInverseRef(sm.m, &r.m), 0);
  EXPECT_EQ(mthMatAdjoint(sm.m).values, nullptr);
}

TEST(MthArithmetic, AddingDifferentStorageOrdersGivesTwiceA) {
  const double values[6] = {1, 2, 3, 4, 5, 6};
  OwnedMat a(mthMatFromCArray(values, 2, 3));
  OwnedMat ft(mthMatForceTranspose(a.m));
  // Moving the values and then flipping the flag restores the logical matrix in the other order,
  // with memory 1 4 2 5 3 6. Adding the raw arrays would give 2 + 4 = 6 for the second entry where
  // 4 is right.
  OwnedMat same(mthMatTranspose(ft.m));
  ASSERT_EQ(same.m.transposed, 1);
  OwnedMat sum(mthMatAdd(a.m, same.m));
  EXPECT_EQ(toEigen(sum.m), 2.0 * toEigen(a.m));
}
