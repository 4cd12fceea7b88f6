/*
 * Checks two dense kernels on inputs small enough to work out by hand. DotProductN is compared
 * exactly, bit for bit, which pins the summation order as well as the value. SumSquaresGradient is
 * checked for its result, the column stride and the behaviour at empty sizes.
 */
#include "geometry/mini/CdnDenseProducts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zp;

namespace {

TEST(DotProductN, SumsInOrderAndIgnoresNonPositiveCounts) {
  const double a[] = {1, 2, 3, 4, 5, 6, 7};
  for (int n : {1, 2, 3, 5, 7}) {
    double expected = 0;
    for (int j = 0; j < n; ++j)
      expected += a[j] * a[j];
    EXPECT_EQ(DotProductN(a, a, n), expected) << n;
  }
  EXPECT_EQ(DotProductN(nullptr, nullptr, 0), 0.0);
  EXPECT_EQ(DotProductN(nullptr, nullptr, -3), 0.0);
  // One accumulator, increasing order: (1e16 + 1) + -1e16 loses the 1, while
  // pairwise sums would keep it.
  const double x[] = {1e16, 1.0, -1e16, 1.0};
  const double ones[] = {1, 1, 1, 1};
  EXPECT_EQ(DotProductN(x, ones, 4), ((1e16 + 1.0) - 1e16) + 1.0);
}

TEST(SumSquaresGradient, TwiceTheJacobianTransposeTimesResiduals) {
  const double J[] = {1, 2, 3, 4, 5, 6};
  const double f[] = {1, 2, 3};
  // Starting at -1 rather than 0 shows that g is overwritten, not accumulated into.
  double g[2] = {-1, -1};
  SumSquaresGradient(3, 2, f, J, 3, g);
  // J is column-major, so column 0 is (1, 2, 3): 2 * (1*1 + 2*2 + 3*3) = 28.
  EXPECT_EQ(g[0], 28.0);
  EXPECT_EQ(g[1], 64.0);
}

TEST(SumSquaresGradient, EdgeCounts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // ld > m: the gap between columns is never read.
  const double J[] = {1, 2, nan, 3, 4, nan};
  const double f[] = {1, 1};
  double g[2];
  SumSquaresGradient(2, 2, f, J, 3, g);
  EXPECT_EQ(g[0], 6.0);
  EXPECT_EQ(g[1], 14.0);
  double untouched = 5;
  SumSquaresGradient(3, 0, f, J, 3, &untouched);
  SumSquaresGradient(3, -1, f, J, 3, &untouched);
  EXPECT_EQ(untouched, 5.0);
  double zeros[2] = {7, 7};
  // With no residuals the gradient is still written, as zeros, and neither null pointer is read.
  SumSquaresGradient(0, 2, nullptr, nullptr, 0, zeros);
  EXPECT_EQ(zeros[0], 0.0);
  EXPECT_EQ(zeros[1], 0.0);
}

}  // namespace
