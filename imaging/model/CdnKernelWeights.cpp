/*
 * Computes the filter weights and tap positions used for kernel sampling. KernelWeight maps an
 * interpolation kind to its curve, and KernelTaps gives the matching number of taps. Weights are
 * made either for a single point, by the Fill functions that write both axes into one array, or
 * for a run of evenly spaced positions along one axis, by BuildKernelWeightTable.
 */
#include "imaging/model/CdnKernelWeights.h"

#include "framework/CdnNumbers.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace imaging {

float CubicConvolutionWeight(float d, float a) {
  const double t = std::fabs(d);
  double w = 0.0;
  if (t <= 1.0)
    w = (a + 2.0) * t * t * t - (a + 3.0) * t * t + 1.0;
  else if (t <= 2.0)
    w = a * t * t * t - 5.0 * a * t * t + 8.0 * a * t - 4.0 * a;
  return static_cast<float>(w);
}

// With B = 0 the weight at distance 0 is 1 and pixels are hit exactly. With B = 1 and C = 0 it is
// 4/6, with 1/6 at distance 1, so the result is smoothed even on a pixel.
float MitchellNetravaliWeight(double d, double B, double C) {
  const double t = static_cast<float>(std::fabs(d));
  double n = 0.0;
  if (t <= 1.0)
    n = (12.0 - 9.0 * B - 6.0 * C) * t * t * t + (-18.0 + 12.0 * B + 6.0 * C) * t * t + (6.0 - 2.0 * B);
  else if (t <= 2.0)
    n = (-B - 6.0 * C) * t * t * t + (6.0 * B + 30.0 * C) * t * t - (12.0 * B + 48.0 * C) * t + (8.0 * B + 24.0 * C);
  const float numerator = static_cast<float>(n);
  return static_cast<float>(numerator / 6.0);
}

float Sinc(float t) {
  const float u = static_cast<float>(kCdnPi) * t;
  // The limit at 0 is 1; dividing would give 0 / 0.
  if (u == 0.0f) return 1.0f;
  const float s = static_cast<float>(std::sin(static_cast<double>(u)));
  return s / u;
}

float LanczosWeight(float d, int a) {
  const float t = std::fabs(d);
  const float radius = static_cast<float>(a);
  // Written as a negation so that a NaN distance also gives 0.
  if (!(t < radius)) return 0.0f;
  return Sinc(t) * Sinc(t / radius);
}

namespace {

template <int N> int* ClampTaps(int* taps, int last) {
  // Kept aside because the loop overwrites taps[0]. With four taps and last = 9, a first tap of -1
  // gives 0, 0, 1, 2 and one of 8 gives 8, 9, 9, 9.
  const int first = taps[0];
  for (int i = 0; i < N; ++i)
    taps[i] = std::min(last, std::max(0, first + i));
  return taps;
}

constexpr double kThird = 1.0 / 3.0;

// dx and dy are the signed distances of the first tap. The weights from dy fill the first N places
// and those from dx the next N, so w must hold 2N floats.
template <int N, class W> void FillWeights(float* w, double dx, double dy, W weight) {
  for (int i = 0; i < N; ++i) {
    w[i] = weight(static_cast<float>(dy + i));
    w[N + i] = weight(static_cast<float>(dx + i));
  }
}

}  // namespace

int* ClampTaps4(int* taps, int last) { return ClampTaps<4>(taps, last); }
int* ClampTaps6(int* taps, int last) { return ClampTaps<6>(taps, last); }
int* ClampTaps8(int* taps, int last) { return ClampTaps<8>(taps, last); }
int* ClampTaps10(int* taps, int last) { return ClampTaps<10>(taps, last); }

float KernelWeight(int kind, float d) {
  switch (kind) {
    case Bicubic: return CubicConvolutionWeight(d, -1.0f);
    case Mitchell: return MitchellNetravaliWeight(d, kThird, kThird);
    case CatmullRom: return MitchellNetravaliWeight(d, 0.0, 0.5);
    case BSpline: return MitchellNetravaliWeight(d, 1.0, 0.0);
    case Lanczos3: return LanczosWeight(d, 3);
    case Lanczos4: return LanczosWeight(d, 4);
    case Lanczos5: return LanczosWeight(d, 5);
    default: return 0.0f;
  }
}

// The count is twice the reach of the curve, and 0 for kinds without a kernel.
int KernelTaps(int kind) {
  switch (kind) {
    case Bicubic:
    case Mitchell:
    case CatmullRom:
    case BSpline: return 4;
    case Lanczos3: return 6;
    case Lanczos4: return 8;
    case Lanczos5: return 10;
    default: return 0;
  }
}

void FillBicubicWeights(float* w, double dx, double dy) {
  FillWeights<4>(w, dx, dy, [](float d) { return KernelWeight(Bicubic, d); });
}
void FillMitchellWeights(float* w, double dx, double dy) {
  FillWeights<4>(w, dx, dy, [](float d) { return KernelWeight(Mitchell, d); });
}
void FillCatmullRomWeights(float* w, double dx, double dy) {
  FillWeights<4>(w, dx, dy, [](float d) { return KernelWeight(CatmullRom, d); });
}
void FillBSplineWeights(float* w, double dx, double dy) {
  FillWeights<4>(w, dx, dy, [](float d) { return KernelWeight(BSpline, d); });
}
void FillLanczos3Weights(float* w, double dx, double dy) {
  FillWeights<6>(w, dx, dy, [](float d) { return LanczosWeight(d, 3); });
}
void FillLanczos4Weights(float* w, double dx, double dy) {
  FillWeights<8>(w, dx, dy, [](float d) { return LanczosWeight(d, 4); });
}
void FillLanczos5Weights(float* w, double dx, double dy) {
  FillWeights<10>(w, dx, dy, [](float d) { return LanczosWeight(d, 5); });
}

void CdnKernelWeightTable::Reset(int count, int taps) {
  count = std::max(count, 0);
  taps = std::max(taps, 0);
  entries.assign(static_cast<std::size_t>(count), CdnKernelWeights{});
  // One zeroed block serves every entry; the extra element keeps it from being empty. The entries
  // point into it, so weight pointers taken earlier are invalid after another Reset.
  storage.reset(new float[static_cast<std::size_t>(count) * static_cast<std::size_t>(taps) + 1]());
  for (int k = 0; k < count; ++k)
    entries[static_cast<std::size_t>(k)] = {storage.get() + static_cast<std::size_t>(k) * taps, taps};
}

void FillKernelWeights(int kind, int taps, double p, CdnKernelWeights* entry) {
  // Kinds without a kernel leave the entry's weights untouched.
  if (kind < Bicubic || kind > Lanczos5 || taps <= 0) return;
  const double f = p - std::trunc(p);
  // With 4 taps and p = 2.25, f is 0.25 and the distances are -1.25, -0.25, 0.75 and 1.75.
  const double d0 = (1 - taps / 2) - f;
  for (int k = 0; k < taps; ++k)
    entry->weights[k] = KernelWeight(kind, static_cast<float>(d0 + k));
}

int BuildKernelWeightTable(int kind, double step, int count, double start, CdnKernelWeightTable* out) {
  // These two kinds return -1 and leave out unchanged; an unknown kind instead gets entries with 0
  // taps and returns 0.
  if (kind == Nearest || kind == Bilinear) return -1;
  const int taps = KernelTaps(kind);
  out->Reset(count, taps);
  for (int k = 0; k < out->Size(); ++k)
    FillKernelWeights(kind, taps, start + k * step, &(*out)[k]);
  return taps;
}

}  // namespace imaging
}  // namespace zp
