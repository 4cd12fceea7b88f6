// Dense products of the least-squares code. Both sum in one double
// accumulator in increasing index order, so results are reproducible to the
// last bit; neither allocates, checks its arguments or touches shared state.
#pragma once

#include <cstdint>

namespace zp {
inline namespace geometry {

// Sum of a[j] * b[j] for j = 0 .. n-1; 0 for n <= 0. a and b may be the same.
double DotProductN(const double* a, const double* b, std::int32_t n);

// g[i] = 2 * sum over j < m of f[j] * J[i * ld + j], for i = 0 .. n-1: the
// gradient of the sum of squares of f for a Jacobian stored column by column
// (ld elements from one column's start to the next). g must not overlap f or
// J. n <= 0 stores nothing; m <= 0 stores zeros.
void SumSquaresGradient(std::int32_t m, std::int32_t n, const double* f, const double* J, std::int32_t ld, double* g);

}  // namespace geometry
}  // namespace zp
