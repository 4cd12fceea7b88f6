// Zero-mean, unit-energy normalisation of grey patches and the distance of
// two normalised patches (the kernels' patch helpers, used by the matcher).
#pragma once

#include <cstddef>

namespace zp {
inline namespace imaging {

// Mean and population variance of n values, accumulated in single precision
// (each value and its square rounded to single before they are added).
void PatchMeanVariance(const double* values, std::size_t n, float* mean, float* variance);
// out[i] = (values[i] - mean) x k with k = 1 / sqrt(n x max(variance, 1e-10))
// in single precision; a flat patch becomes zeros. out holds n doubles.
void NormalizePatch(const double* values, std::size_t n, double* out);
// 1 - sum a[i] b[i] over n values, in double precision in index order.
double PatchDistance(const double* a, const double* b, std::size_t n);

}  // namespace imaging
}  // namespace zp
