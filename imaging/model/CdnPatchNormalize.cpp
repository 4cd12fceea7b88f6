#include "imaging/model/CdnPatchNormalize.h"

#include <cmath>

namespace zp {
inline namespace imaging {

void PatchMeanVariance(const double* values, std::size_t n, float* mean, float* variance) {
  float sum = 0.0f, squares = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<float>(values[i]);
    squares += static_cast<float>(values[i] * values[i]);
  }
  const float count = static_cast<float>(n);
  *mean = sum / count;
  *variance = squares / count - *mean * *mean;
}

void NormalizePatch(const double* values, std::size_t n, double* out) {
  if (n == 0) return;
  float mean = 0.0f, variance = 0.0f;
  PatchMeanVariance(values, n, &mean, &variance);
  if (variance < 1e-10f) variance = 1e-10f;
  const float product = static_cast<float>(n) * variance;
  const float k = 1.0f / std::sqrt(product);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = (values[i] - mean) * k;
}

double PatchDistance(const double* a, const double* b, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    sum += a[i] * b[i];
  return 1.0 - sum;
}

}  // namespace imaging
}  // namespace zp
