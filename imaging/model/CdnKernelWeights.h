// Interpolation weight functions, tap clamping and the weight tables that
// the samplers (CdnImageT<P>::Sample*) and Resample share.
//
// Every weight is single precision and never normalised: the kernel sums
// weight x pixel over its taps as given. Distances are formed in double and
// rounded to single before a weight function sees them.
#pragma once

#include "imaging/model/CdnInterpolation.h"

#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

float CubicConvolutionWeight(float d, float a);
float MitchellNetravaliWeight(double d, double B, double C);
// sin(pi t) / (pi t) with a single-precision pi; 1 at t = 0.
float Sinc(float t);
float LanczosWeight(float d, int a);

// Complete a tap-index array whose element 0 holds the first (unclamped)
// tap: element i becomes min(last, max(0, first + i)). Returns taps.
int* ClampTaps4(int* taps, int last);
int* ClampTaps6(int* taps, int last);
int* ClampTaps8(int* taps, int last);
int* ClampTaps10(int* taps, int last);

// Weight array of one point sample: elements 0..N-1 row weights W(dy + i),
// N..2N-1 column weights W(dx + i); dx, dy are the distances of the first
// column and row tap.
void FillBicubicWeights(float* w, double dx, double dy);
void FillMitchellWeights(float* w, double dx, double dy);
void FillCatmullRomWeights(float* w, double dx, double dy);
void FillBSplineWeights(float* w, double dx, double dy);
void FillLanczos3Weights(float* w, double dx, double dy);
void FillLanczos4Weights(float* w, double dx, double dy);
void FillLanczos5Weights(float* w, double dx, double dy);

// Taps per axis of a kernel kind (3..9); 0 for Nearest, Bilinear and
// unknown kinds.
int KernelTaps(int kind);
// The weight function of a kernel kind (3..9) at distance d; 0 otherwise.
float KernelWeight(int kind, float d);

// One entry of a weight table: the taps weights of one output column or row.
struct CdnKernelWeights {
  float* weights = nullptr;
  int count = 0;
};

// Entries of one axis; owns the weights of its entries.
class CdnKernelWeightTable {
public:
  void Reset(int entries, int taps);
  CdnKernelWeights& operator[](int k) { return entries[static_cast<std::size_t>(k)]; }
  const CdnKernelWeights& operator[](int k) const { return entries[static_cast<std::size_t>(k)]; }
  int Size() const { return static_cast<int>(entries.size()); }

private:
  std::vector<CdnKernelWeights> entries;
  std::unique_ptr<float[]> storage;
};

// Weights of source position p: W((1 - taps/2) - frac(p) + k), frac toward
// zero. Writes nothing for a kind outside 3..9 or taps <= 0.
void FillKernelWeights(int kind, int taps, double p, CdnKernelWeights* entry);
// count entries for positions start + k x step. -1 (nothing built) for
// Nearest and Bilinear; otherwise the taps per entry.
int BuildKernelWeightTable(int kind, double step, int count, double start, CdnKernelWeightTable* out);

// Integer part toward zero of a position, bounded so that index arithmetic
// cannot overflow (NaN counts as 0).
inline int TruncIndex(double v) {
  if (!(v == v)) return 0;
  if (v > 1.0e9) return 1000000000;
  if (v < -1.0e9) return -1000000000;
  return static_cast<int>(v);
}

}  // namespace imaging
}  // namespace zp
