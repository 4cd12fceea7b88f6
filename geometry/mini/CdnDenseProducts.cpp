/*
 * Computes a least-squares gradient by taking one dot product per Jacobian column.
 */
#include "geometry/mini/CdnDenseProducts.h"

#include <cstddef>

namespace zp {
inline namespace geometry {

double DotProductN(const double* a, const double* b, std::int32_t n) {
  double sum = 0.0;
  for (std::int32_t j = 0; j < n; ++j)
    sum += a[j] * b[j];
  return sum;
}

void SumSquaresGradient(std::int32_t m, std::int32_t n, const double* f, const double* J, std::int32_t ld, double* g) {
  // Casting i first keeps the offset i * ld from overflowing 32 bits where ptrdiff_t is wider.
  for (std::int32_t i = 0; i < n; ++i)
    g[i] = 2.0 * DotProductN(f, J + static_cast<std::ptrdiff_t>(i) * ld, m);
}

}  // namespace geometry
}  // namespace zp
