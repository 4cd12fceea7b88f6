// The samplers of CdnImageT<P> and Resample, which runs them over a grid.
#include "imaging/model/CdnImageT.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include <omp.h>

namespace zp {
inline namespace imaging {

namespace {

// Turns an interpolated value (already single precision) into a channel.
template <class P> typename CdnPixelTraits<P>::Channel ChannelResult(float s) {
  using C = typename CdnPixelTraits<P>::Channel;
  if constexpr (CdnPixelTraits<P>::kind == PixelRGBA32) {
    if (s > FLT_MAX) return FLT_MAX;
    if (s < FLT_MIN) return FLT_MIN;
    return s;
  } else if constexpr (std::is_same_v<C, float>) {
    return s;
  } else {
    // Limits are applied before the conversion to int, because converting a float outside the int
    // range is undefined. For 8 bits, 254.6 becomes 255, 300 becomes 255, and a negative sum from
    // a kernel's negative lobes becomes 0.
    constexpr float high = sizeof(C) == 1 ? 255.0f : 65535.0f;
    if (s > high) return static_cast<C>(high);
    // A NaN passes the upper test unnoticed, since comparisons with it are false; the
    // self-comparison catches it here and yields 0.
    if (s < 0.0f || !(s == s)) return 0;
    return static_cast<C>(static_cast<int>(s + 0.5f));
  }
}

// Callers set only element 0 of the array, while ApplyKernel reads N elements as indexes, so the
// chosen routine has to supply the rest and keep all of them within 0..last. A size other than 4,
// 6 or 8 is treated as 10.
template <int N> void ClampTapsN(int* taps, int last) {
  if constexpr (N == 4)
    ClampTaps4(taps, last);
  else if constexpr (N == 6)
    ClampTaps6(taps, last);
  else if constexpr (N == 8)
    ClampTaps8(taps, last);
  else
    ClampTaps10(taps, last);
}

// The two columns (or rows) of a bilinear sample and the fraction.
struct BilinearAxis {
  int lo, hi;
  double f;
};
// With size 10, 3.25 gives columns 3 and 4 with fraction 0.25, and 9.5 gives 9 twice. When both
// indexes are equal the fraction has no effect, because the two weights add up to 1 on the same
// pixel. A position such as -0.4 truncates to 0 and keeps a negative fraction, which
// SampleBilinear has to deal with.
BilinearAxis Axis(double v, int size) {
  const int c = TruncIndex(v);
  const double f = v - c;
  if (c < 0) return {0, 0, f};
  if (c >= size - 1) return {size - 1, size - 1, f};
  return {c, c + 1, f};
}

constexpr int kBlock = 50;

}  // namespace

// Weighs an N x N neighbourhood by the product of a row and a column weight. The first N elements
// of w are the row weights, the next N the column weights. Nothing is normalised here, so a flat
// area keeps its value only if each half sums to 1. Both index arrays are changed by the clamping,
// which repeats border pixels for taps off the raster.
template <class P> template <int N>
P* CdnImageT<P>::ApplyKernel(P* out, int* cols, int* rowTaps, const float* w) const {
  constexpr int nc = Traits::channels;
  ClampTapsN<N>(cols, storageWidth - 1);
  ClampTapsN<N>(rowTaps, storageHeight - 1);
  // Sums are kept in double and narrowed to float once, just before the channel conversion.
  double s[nc] = {};
  for (int j = 0; j < N; ++j) {
    const P* row = Row(rowTaps[j]);
    const double wr = w[j];
    for (int i = 0; i < N; ++i) {
      const auto* p = Channels(row[cols[i]]);
      const double wc = w[N + i];
      for (int c = 0; c < nc; ++c)
        s[c] += static_cast<double>(p[c]) * wr * wc;
    }
  }
  auto* o = Channels(*out);
  for (int c = 0; c < nc; ++c)
    o[c] = ChannelResult<P>(static_cast<float>(s[c]));
  return out;
}

// These fixed-size forms need N elements in each index array, the first one set, and 2N weights in
// w: 8, 12, 16 or 20 floats.
template <class P> P* CdnImageT<P>::ApplyKernel4(P* out, int* cols, int* rowTaps, const float* w) const {
  return ApplyKernel<4>(out, cols, rowTaps, w);
}
template <class P> P* CdnImageT<P>::ApplyKernel6(P* out, int* cols, int* rowTaps, const float* w) const {
  return ApplyKernel<6>(out, cols, rowTaps, w);
}
template <class P> P* CdnImageT<P>::ApplyKernel8(P* out, int* cols, int* rowTaps, const float* w) const {
  return ApplyKernel<8>(out, cols, rowTaps, w);
}
template <class P> P* CdnImageT<P>::ApplyKernel10(P* out, int* cols, int* rowTaps, const float* w) const {
  return ApplyKernel<10>(out, cols, rowTaps, w);
}

// Places the first tap R pixels before the truncated position and passes its signed distance from
// the sample to Fill. For N = 4 and x = 5.3, R is 1, the taps are 4, 5, 6 and 7, and the first
// distance is -1 - 0.3 = -1.3.
template <class P> template <int N, void (*Fill)(float*, double, double)>
P* CdnImageT<P>::SamplePoint(P* out, double x, double y) const {
  constexpr int R = N / 2 - 1;
  const int cx = TruncIndex(x), cy = TruncIndex(y);
  const double fx = x - cx, fy = y - cy;
  int cols[N], rowTaps[N];
  float w[2 * N];
  cols[0] = cx - R;
  rowTaps[0] = cy - R;
  Fill(w, -R - fx, -R - fy);
  return ApplyKernel<N>(out, cols, rowTaps, w);
}

// The named kernel samplers differ only in tap count and weight function. The two must agree, as
// SamplePoint gives Fill room for exactly 2N weights.
template <class P> P* CdnImageT<P>::SampleBicubic(P* out, double x, double y) const {
  return SamplePoint<4, FillBicubicWeights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleMitchell(P* out, double x, double y) const {
  return SamplePoint<4, FillMitchellWeights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleCatmullRom(P* out, double x, double y) const {
  return SamplePoint<4, FillCatmullRomWeights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleBSpline(P* out, double x, double y) const {
  return SamplePoint<4, FillBSplineWeights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleLanczos3(P* out, double x, double y) const {
  return SamplePoint<6, FillLanczos3Weights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleLanczos4(P* out, double x, double y) const {
  return SamplePoint<8, FillLanczos4Weights>(out, x, y);
}
template <class P> P* CdnImageT<P>::SampleLanczos5(P* out, double x, double y) const {
  return SamplePoint<10, FillLanczos5Weights>(out, x, y);
}

template <class P> P* CdnImageT<P>::SampleNearest(P* out, double x, double y) const {
  // Adding 0.5 before truncation picks the nearest centre: 2.5 goes to 3. In a raster 10 wide, 9.7
  // goes to 10 and is then held at column 9.
  int c = TruncIndex(x + 0.5), r = TruncIndex(y + 0.5);
  c = c < 0 ? 0 : c > storageWidth - 1 ? storageWidth - 1 : c;
  r = r < 0 ? 0 : r > storageHeight - 1 ? storageHeight - 1 : r;
  *out = Row(r)[c];
  return out;
}

template <class P> P* CdnImageT<P>::SampleBilinear(P* out, double x, double y) const {
  const BilinearAxis ax = Axis(x, storageWidth), ay = Axis(y, storageHeight);
  const P* top = Row(ay.lo);
  const P* bottom = Row(ay.hi);
  const auto* p00 = Channels(top[ax.lo]);
  const auto* p10 = Channels(top[ax.hi]);
  const auto* p01 = Channels(bottom[ax.lo]);
  const auto* p11 = Channels(bottom[ax.hi]);
  auto* o = Channels(*out);
  constexpr int nc = Traits::channels;
  if constexpr (std::is_same_v<P, CdnColor>) {
    // Fixed point in 1/256, truncated. Fractions below 0 (positions in
    // -1..0) are held at 0 so that the sum stays within the channel.
    auto scale = [](double f) {
      const int v = TruncIndex(f * 256.0 + 0.5);
      return static_cast<unsigned>(v < 0 ? 0 : v > 256 ? 256 : v);
    };
    const unsigned a = scale(ax.f), b = scale(ay.f);
    for (int c = 0; c < nc; ++c) {
      // The four weights add up to 256 * 256 = 65536, so shifting by 16 divides by their sum; the
      // largest sum, 255 * 65536, fits 32 bits. With a = 128, b = 0 and pixels 10 and 21 the sum
      // is 15.5 * 65536, which gives 15.
      const unsigned v = (256 - b) * ((256 - a) * p00[c] + a * p10[c]) + b * ((256 - a) * p01[c] + a * p11[c]);
      o[c] = static_cast<std::uint8_t>(v >> 16);
    }
  } else {
    const double fx = ax.f, fy = ay.f;
    for (int c = 0; c < nc; ++c) {
      // Negative fractions are not held at 0 in this branch: at -0.4 the first pixel weighs 1.4
      // and the second -0.4. ChannelResult then brings integer channels back into range.
      const double s = (1.0 - fy) * ((1.0 - fx) * p00[c] + fx * p10[c]) + fy * ((1.0 - fx) * p01[c] + fx * p11[c]);
      o[c] = ChannelResult<P>(static_cast<float>(s));
    }
  }
  return out;
}

template <class P> P* CdnImageT<P>::Sample(P* out, double x, double y, int kind) const {
  switch (kind) {
    case Bilinear: return SampleBilinear(out, x, y);
    case Bicubic: return SampleBicubic(out, x, y);
    case Mitchell: return SampleMitchell(out, x, y);
    case CatmullRom: return SampleCatmullRom(out, x, y);
    case BSpline: return SampleBSpline(out, x, y);
    case Lanczos3: return SampleLanczos3(out, x, y);
    case Lanczos4: return SampleLanczos4(out, x, y);
    case Lanczos5: return SampleLanczos5(out, x, y);
    // Nearest has no case of its own and arrives here, as does an unknown kind, so out is written
    // whatever the kind.
    default: return SampleNearest(out, x, y);
  }
}

template <class P>
P* CdnImageT<P>::SampleWeighted(P* out, unsigned kind, float* scratch, const CdnKernelWeights* colWeights,
                                const CdnKernelWeights* rowWeights, int* cols, int* rowTaps, int taps) const {
  // A tap count that does not match the kind would read past the weights.
  if (taps != KernelTaps(static_cast<int>(kind)) || colWeights->count < taps || rowWeights->count < taps) return out;
  // ApplyKernel expects one array with rows first, so scratch must hold 2 * taps floats. The
  // shared tables are only read, which lets threads use them together.
  std::memcpy(scratch, rowWeights->weights, sizeof(float) * static_cast<std::size_t>(taps));
  std::memcpy(scratch + taps, colWeights->weights, sizeof(float) * static_cast<std::size_t>(taps));
  switch (taps) {
    case 4: return ApplyKernel<4>(out, cols, rowTaps, scratch);
    case 6: return ApplyKernel<6>(out, cols, rowTaps, scratch);
    case 8: return ApplyKernel<8>(out, cols, rowTaps, scratch);
    case 10: return ApplyKernel<10>(out, cols, rowTaps, scratch);
    default: return out;
  }
}

// Output pixel (i, j) samples (x + i w / outW, y + j h / outH). The output is
// computed in bands of 50 rows, each band's 50-column blocks shared among the
// threads; every pixel depends only on its own position, so the result does
// not depend on the thread count. Kinds outside 1..9 sample as Nearest.
template <class P> CdnImage* CdnImageT<P>::Resample(double x, double y, double sourceWidth, double sourceHeight,
                                                    int outWidth, int outHeight, int filter,
                                                    CdnImageAllocator* alloc) const {
  auto* out = new CdnImageT<P>(outWidth, outHeight, 0, alloc);
  const int W = out->GetWidth(), H = out->GetHeight();
  // An empty output returns before the divisions by its size, and an empty source has no pixel
  // that a tap could be clamped to. The caller still receives a raster to delete.
  if (W == 0 || H == 0 || storageWidth == 0 || storageHeight == 0) return out;
  const int kind = filter >= Nearest && filter <= Lanczos5 ? filter : Nearest;
  // Source pixels per output pixel: reducing 4000 columns to 1000 gives a step of 4.
  const double stepX = sourceWidth / outWidth, stepY = sourceHeight / outHeight;

  // One entry serves a whole output column or row, so weights are prepared for W + H positions
  // instead of W * H.
  CdnKernelWeightTable colTable, rowTable;
  const int taps = BuildKernelWeightTable(kind, stepX, W, x, &colTable);
  BuildKernelWeightTable(kind, stepY, H, y, &rowTable);
  // The same offset as in SamplePoint: 6 taps give 2, so they run from 2 before the truncated
  // position to 3 after it. A negative tap count means the kind is sampled without tables, and R
  // is then unused.
  const int R = taps / 2 - 1;

  // Per-thread scratch (column taps, row taps, weights), made before the
  // parallel region so that no worker allocates.
  const int threads = omp_get_max_threads();
  // A thread uses 2 * taps elements of its slice in each array: column then row indexes in one,
  // row then column weights in the other. With 4 taps the stride is 16 and 8 are used.
  const int stride = taps > 0 ? 4 * taps : 1;
  std::vector<int> tapScratch(static_cast<std::size_t>(threads) * stride);
  std::vector<float> weightScratch(static_cast<std::size_t>(threads) * stride);
  // The extra block takes the remainder: 120 columns give 3 blocks, the last covering 100..119. At
  // exactly 100 columns the third block starts at its own end and does nothing.
  const int blocks = W / kBlock + 1;

#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num();
    int* cols = tapScratch.data() + static_cast<std::size_t>(t) * stride;
    int* rowTaps = cols + (taps > 0 ? taps : 0);
    float* weights = weightScratch.data() + static_cast<std::size_t>(t) * stride;
    // Each thread runs this loop itself, and the omp for inside divides the blocks among them. Its
    // implied barrier keeps the threads together, so a band is complete before the next one
    // begins. Blocks in a band cover separate columns, so no two threads write the same pixel.
    for (int band = 0; band < H; band += kBlock) {
      const int bandEnd = band + kBlock < H ? band + kBlock : H;
#pragma omp for schedule(dynamic, 1)
      for (int block = 0; block < blocks; ++block) {
        const int i0 = block * kBlock;
        const int i1 = i0 + kBlock < W ? i0 + kBlock : W;
        for (int j = band; j < bandEnd; ++j) {
          P* dst = out->Row(j);
          // Computed from the index rather than by adding a step per row, so rounding errors do
          // not build up down the picture. Reducing 100 rows to 50 from y = 0 puts output row 3 at
          // 6.
          const double sy = y + j * sourceHeight / outHeight;
          for (int i = i0; i < i1; ++i) {
            const double sx = x + i * sourceWidth / outWidth;
            P pixel;
            if (taps < 0) {
              Sample(&pixel, sx, sy, kind);
            } else {
              // Both first taps are set again for every pixel, even within one row, because the
              // clamping in ApplyKernel may have overwritten them.
              cols[0] = TruncIndex(sx) - R;
              rowTaps[0] = TruncIndex(sy) - R;
              SampleWeighted(&pixel, static_cast<unsigned>(kind), weights, &colTable[i], &rowTable[j], cols, rowTaps,
                             taps);
            }
            dst[i] = pixel;
          }
        }
      }
    }
  }
  return out;
}

// The sampler templates are defined in this source, so other sources can link to them only for
// pixel types instantiated here. A new sampler used elsewhere needs an entry in this list.
#define DN_INSTANTIATE_SAMPLERS(P)                                                                                 \
  template P* CdnImageT<P>::Sample(P*, double, double, int) const;                                                 \
  template P* CdnImageT<P>::SampleNearest(P*, double, double) const;                                               \
  template P* CdnImageT<P>::SampleBilinear(P*, double, double) const;                                              \
  template P* CdnImageT<P>::SampleBicubic(P*, double, double) const;                                               \
  template P* CdnImageT<P>::SampleMitchell(P*, double, double) const;                                              \
  template P* CdnImageT<P>::SampleCatmullRom(P*, double, double) const;                                            \
  template P* CdnImageT<P>::SampleBSpline(P*, double, double) const;                                               \
  template P* CdnImageT<P>::SampleLanczos3(P*, double, double) const;                                              \
  template P* CdnImageT<P>::SampleLanczos4(P*, double, double) const;                                              \
  template P* CdnImageT<P>::SampleLanczos5(P*, double, double) const;                                              \
  template P* CdnImageT<P>::ApplyKernel4(P*, int*, int*, const float*) const;                                      \
  template P* CdnImageT<P>::ApplyKernel6(P*, int*, int*, const float*) const;                                      \
  template P* CdnImageT<P>::ApplyKernel8(P*, int*, int*, const float*) const;                                      \
  template P* CdnImageT<P>::ApplyKernel10(P*, int*, int*, const float*) const;                                     \
  template P* CdnImageT<P>::SampleWeighted(P*, unsigned, float*, const CdnKernelWeights*, const CdnKernelWeights*, \
                                           int*, int*, int) const;                                                 \
  template CdnImage* CdnImageT<P>::Resample(double, double, double, double, int, int, int, CdnImageAllocator*) const;

using Gray8 = CdnGrayT<std::uint8_t>;
using Gray16 = CdnGrayT<std::uint16_t>;
using GrayFloat = CdnGrayT<float>;
// A new pixel type needs its own line here, or its samplers and Resample stay undefined at link
// time.
DN_INSTANTIATE_SAMPLERS(Gray8)
DN_INSTANTIATE_SAMPLERS(CdnColor)
DN_INSTANTIATE_SAMPLERS(CdnRGBA)
DN_INSTANTIATE_SAMPLERS(Gray16)
DN_INSTANTIATE_SAMPLERS(CdnColor16)
DN_INSTANTIATE_SAMPLERS(CdnRGBA16)
DN_INSTANTIATE_SAMPLERS(GrayFloat)
DN_INSTANTIATE_SAMPLERS(CdnRGBA32)

}  // namespace imaging
}  // namespace zp
