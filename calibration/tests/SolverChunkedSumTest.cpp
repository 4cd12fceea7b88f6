#include "calibration/solver/ChunkedSum.h"
#include "calibration/solver/SparseLevenbergMarquardt.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace {

// Residual-like entries: mixed signs and magnitudes, so the summation order shows in the bits.
CdnDVector chunkedSumTestVector(int size) {
  CdnDVector v(size);
  for (int i = 0; i < size; ++i)
    v[i] = std::sin(0.37 * i) * (1.0 + 1e-3 * (i % 97));
  return v;
}

}  // namespace

// The run's residual sums: the same bits at every thread count, the
// index-order sum to rounding, and exactly that sum within one chunk.
TEST(SolverChunkedSumTest, ResidualSumsDoNotDependOnThreadCount) {
  for (int size : {0, 2, 1000, 600000}) {
    const CdnDVector v = chunkedSumTestVector(size);
    double plainSquares = 0.0, plainMean = 0.0;
    for (int i = 0; i < size; ++i)
      plainSquares += v[i] * v[i];
    for (int i = 0; i < size / 2; ++i)
      plainMean += std::sqrt(v[2 * i] * v[2 * i] + v[2 * i + 1] * v[2 * i + 1]);
    plainMean = size > 0 ? 2.0 / size * plainMean : 0.0;

    const int saved = omp_get_max_threads();
    std::vector<double> squares, means;
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      squares.push_back(ChunkedSum(size, 1 << 14, [&](std::int64_t i) { return v[i] * v[i]; }));
      means.push_back(MeanResidual(v, size));
    }
    omp_set_num_threads(saved);
    for (size_t k = 1; k < squares.size(); ++k) {
      EXPECT_EQ(squares[k], squares[0]) << size;
      EXPECT_EQ(means[k], means[0]) << size;
    }
    if (size <= 1 << 14) {
      EXPECT_EQ(squares[0], plainSquares) << size;
      EXPECT_EQ(means[0], plainMean) << size;
    } else {
      EXPECT_NEAR(squares[0], plainSquares, 1e-12 * plainSquares);
      EXPECT_NEAR(means[0], plainMean, 1e-12 * plainMean);
    }
  }
}
