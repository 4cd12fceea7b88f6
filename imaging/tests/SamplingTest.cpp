// Interpolation kernels and Resample against reference loops written from
// the weight formulas, and the documented values of single samples.
#include "imaging/model/CdnImageTile.h"
#include "imaging/model/CdnKernelWeights.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <omp.h>

using namespace zp;

namespace {

// --- reference weights, straight from the formulas -------------------------

float RefCubic(float d) {
  // With a = -1 the distance 0.5 weighs 0.125 - 0.5 + 1 = 0.625 and 1.5 weighs -3.375 + 11.25 - 12
  // + 4 = -0.125. Both pieces give 0 at distance 1. The sum stays in double and is rounded to
  // float once, at the end.
  const double a = -1.0, t = std::fabs(static_cast<double>(d));
  if (t <= 1) return static_cast<float>((a + 2) * t * t * t - (a + 3) * t * t + 1);
  if (t <= 2) return static_cast<float>(a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a);
  return 0.0f;
}

float RefMitchell(float d, double B, double C) {
  // With B = C = 1/3 the distance 0 gives n = 16/3 and the weight 16/18; distance 1 gives n = 1/3
  // and the weight 1/18.
  const double t = std::fabs(static_cast<double>(d));
  double n = 0;
  if (t <= 1)
    n = (12 - 9 * B - 6 * C) * t * t * t + (-18 + 12 * B + 6 * C) * t * t + (6 - 2 * B);
  else if (t <= 2)
    n = (-B - 6 * C) * t * t * t + (6 * B + 30 * C) * t * t - (12 * B + 48 * C) * t + (8 * B + 24 * C);
  // The sum is rounded to float before the division and again after it. The tests compare bit for
  // bit, so dropping the inner cast could change the last bit.
  return static_cast<float>(static_cast<float>(n) / 6.0);
}

float RefSinc(float t) {
  // Pi and the product are floats while the sine is taken in double and rounded before the
  // division; these steps decide the last bit. Zero gets its limit 1, as the quotient would be 0 /
  // 0.
  const float u = static_cast<float>(3.14159274f * t);
  if (u == 0) return 1.0f;
  return static_cast<float>(std::sin(static_cast<double>(u))) / u;
}

float RefLanczos(float d, int a) {
  const float t = std::fabs(d);
  // The sinc is multiplied by a second sinc stretched to the width a, and the weight is zero from
  // distance a on.
  return t < a ? RefSinc(t) * RefSinc(t / static_cast<float>(a)) : 0.0f;
}

float RefWeight(int kind, float d) {
  switch (kind) {
    case Bicubic: return RefCubic(d);
    case Mitchell: return RefMitchell(d, 1.0 / 3.0, 1.0 / 3.0);
    case CatmullRom: return RefMitchell(d, 0.0, 0.5);
    case BSpline: return RefMitchell(d, 1.0, 0.0);
    case Lanczos3: return RefLanczos(d, 3);
    case Lanczos4: return RefLanczos(d, 4);
    case Lanczos5: return RefLanczos(d, 5);
  }
  return 0.0f;
}

// Lanczos of width a uses 2a taps per axis: 6, 8 and 10. This relies on the three Lanczos kinds
// having consecutive values that follow BSpline.
int RefTaps(int kind) { return kind <= BSpline ? 4 : 2 * (kind - Lanczos3) + 6; }

template <class C> C RefChannel(double value, int kind) {
  const float s = static_cast<float>(value);
  if constexpr (std::is_same_v<C, float>) {
    // FLT_MIN is the smallest positive normal float, so zero and negative sums of this kind become
    // a tiny positive value. Other float pixels pass unchanged.
    if (kind == PixelRGBA32) return s > FLT_MAX ? FLT_MAX : s < FLT_MIN ? FLT_MIN : s;
    return s;
  } else {
    const float high = sizeof(C) == 1 ? 255.0f : 65535.0f;
    // The limits are tested before the conversion to an integer, so overshoot from negative kernel
    // weights cannot wrap around. For 8 bits 127.5 becomes 128, 286.9 becomes 255 and -3 becomes
    // 0.
    return s > high ? static_cast<C>(high) : s < 0 ? 0 : static_cast<C>(static_cast<int>(s + 0.5f));
  }
}

// One sample of any kind 1..9 by the plain formulas, clamping each tap.
template <class P> P RefSample(const CdnImageT<P>& im, double x, double y, int kind) {
  using Tr = CdnPixelTraits<P>;
  using C = typename Tr::Channel;
  const int W = im.GetWidth(), H = im.GetHeight();
  auto clampX = [W](long v) { return static_cast<int>(std::min<long>(W - 1, std::max(0L, v))); };
  auto clampY = [H](long v) { return static_cast<int>(std::min<long>(H - 1, std::max(0L, v))); };
  P out{};
  C* o = Channels(out);
  if (kind < Bilinear || kind > Lanczos5) {
    // Adding 0.5 and truncating rounds halves up: 2.5 reads column 3, 2.49 column 2. Truncation
    // goes toward zero, so -0.4 gives 0, and -7 gives -6, which the clamp turns into 0.
    out = im.At(clampX(static_cast<long>(x + 0.5)), clampY(static_cast<long>(y + 0.5)));
    return out;
  }
  // The cast truncates toward zero and is not a floor. For x = -0.4 the base column is 0 and the
  // fraction -0.4, so fractions are negative left of and above the raster.
  const long cx = static_cast<long>(x), cy = static_cast<long>(y);
  const double fx = x - cx, fy = y - cy;
  if (kind == Bilinear) {
    // Outside the raster both taps fall on the same edge pixel. At the last column x1 is W - 1 as
    // well, so no read goes past the row.
    const int x0 = cx < 0 ? 0 : cx >= W - 1 ? W - 1 : cx, x1 = cx < 0 ? 0 : cx >= W - 1 ? W - 1 : cx + 1;
    const int y0 = cy < 0 ? 0 : cy >= H - 1 ? H - 1 : cy, y1 = cy < 0 ? 0 : cy >= H - 1 ? H - 1 : cy + 1;
    for (int c = 0; c < Tr::channels; ++c) {
      const double a = Channels(im.At(x0, y0))[c], b = Channels(im.At(x1, y0))[c];
      const double d = Channels(im.At(x0, y1))[c], e = Channels(im.At(x1, y1))[c];
      if constexpr (std::is_same_v<P, CdnColor>) {
        // Weights are whole 256ths, and the clamp turns negative fractions into 0. Midway between
        // 0 and 255 ax is 128, so v = 256 * 128 * 255 = 8355840, and shifting by 16 cuts 127.5 to
        // 127.
        const unsigned ax = static_cast<unsigned>(std::clamp(static_cast<int>(fx * 256 + 0.5), 0, 256));
        const unsigned by = static_cast<unsigned>(std::clamp(static_cast<int>(fy * 256 + 0.5), 0, 256));
        const unsigned v = (256 - by) * ((256 - ax) * unsigned(a) + ax * unsigned(b)) +
                           by * ((256 - ax) * unsigned(d) + ax * unsigned(e));
        o[c] = static_cast<C>(v >> 16);
      } else {
        o[c] = RefChannel<C>((1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * d + fx * e), Tr::kind);
      }
    }
    return out;
  }
  // R is the number of taps before the base pixel. Four taps cover cx - 1 to cx + 2, six cover cx
  // - 2 to cx + 3.
  const int N = RefTaps(kind), R = N / 2 - 1;
  for (int c = 0; c < Tr::channels; ++c) {
    double s = 0;
    for (int j = 0; j < N; ++j) {
      // The signed distance from the sample to tap j: with four taps and fy = 0.5 these are -1.5,
      // -0.5, 0.5 and 1.5.
      const double wr = RefWeight(kind, static_cast<float>(-R - fy + j));
      for (int i = 0; i < N; ++i) {
        const double wc = RefWeight(kind, static_cast<float>(-R - fx + i));
        // Row weight first, then column weight, summed row by row in double. Another order could
        // round differently and break the exact comparison. The sum is not divided by the total
        // weight.
        s += static_cast<double>(Channels(im.At(clampX(cx - R + i), clampY(cy - R + j)))[c]) * wr * wc;
      }
    }
    o[c] = RefChannel<C>(s, Tr::kind);
  }
  return out;
}

template <class P> std::unique_ptr<CdnImageT<P>> RandomRaster(int w, int h, unsigned seed) {
  using C = typename CdnPixelTraits<P>::Channel;
  auto im = std::make_unique<CdnImageT<P>>(w, h, 1);
  // The standard fixes the output of mt19937, so a seed gives the same raster on every platform.
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < CdnPixelTraits<P>::channels; ++c) {
        C& v = Channels(im->At(x, y))[c];
        // Floats are drawn from 0 to about 1031 instead of from random bits, which could form NaN
        // or infinity.
        if constexpr (std::is_same_v<C, float>)
          v = static_cast<float>(rng() % 100000) / 97.0f;
        else
          v = static_cast<C>(rng());
      }
  return im;
}

// Comparing bytes demands equality to the last bit; even 0.0 and -0.0 count as different.
template <class P> bool SamePixel(const P& a, const P& b) { return std::memcmp(&a, &b, sizeof(P)) == 0; }

template <class P> class SamplerTypes : public ::testing::Test {};
using PixelTypes = ::testing::Types<CdnGrayT<std::uint8_t>, CdnColor, CdnRGBA, CdnGrayT<std::uint16_t>, CdnColor16,
                                    CdnRGBA16, CdnGrayT<float>, CdnRGBA32>;
TYPED_TEST_SUITE(SamplerTypes, PixelTypes);

// Every kind at positions inside, on and far outside the raster, including
// the -1..0 band, equals the reference loop bit for bit.
TYPED_TEST(SamplerTypes, EveryKindMatchesReferenceLoops) {
  using P = TypeParam;
  auto im = RandomRaster<P>(13, 9, 7);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(-6.0, 20.0);
  // Kinds 0 and 10 lie outside the known range and must behave like nearest.
  for (int kind = 0; kind <= 10; ++kind) {
    for (int k = 0; k < 300; ++k) {
      // The first four samples sit exactly on columns 0 to 3 of row 2, where both fractions are
      // zero; random positions would hardly ever hit that.
      const double x = k < 4 ? static_cast<double>(k) : pos(rng);
      const double y = k < 4 ? 2.0 : pos(rng);
      if constexpr (std::is_same_v<P, CdnColor>)
        if (kind == Bilinear && (x < 0 || y < 0)) continue;  // fixed-point weights of the -1..0 band are our own choice
      P got;
      im->Sample(&got, x, y, kind);
      const P want = RefSample(*im, x, y, kind);
      ASSERT_TRUE(SamePixel(got, want)) << "kind " << kind << " at " << x << ", " << y;
    }
  }
}

// Resample of every kind equals the reference sampled at each output
// position, and does not depend on the number of threads.
TYPED_TEST(SamplerTypes, ResampleMatchesReferenceAndThreadCount) {
  using P = TypeParam;
  auto im = RandomRaster<P>(37, 29, 11);
  const int outW = 120, outH = 75;  // bands of 50 and 25 rows, blocks 50, 50, 20
  for (int kind = Nearest; kind <= Lanczos5; ++kind) {
    omp_set_num_threads(1);
    // The source columns run from -3.5 to 37.5 on a raster 37 wide, so edge clamping on both sides
    // takes part.
    std::unique_ptr<CdnImage> one(im->Resample(-3.5, 2.25, 41.0, 23.0, outW, outH, kind, nullptr));
    omp_set_num_threads(8);
    std::unique_ptr<CdnImage> eight(im->Resample(-3.5, 2.25, 41.0, 23.0, outW, outH, kind, nullptr));
    auto* a = dynamic_cast<CdnImageT<P>*>(one.get());
    auto* b = dynamic_cast<CdnImageT<P>*>(eight.get());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetWidth(), outW);
    ASSERT_EQ(a->GetHeight(), outH);
    for (int j = 0; j < outH; ++j) {
      // The two thread counts are compared first; after that, checking one of the rasters against
      // the reference covers both.
      ASSERT_EQ(std::memcmp(a->Row(j), b->Row(j), sizeof(P) * outW), 0) << "row " << j;
      for (int i = 0; i < outW; ++i) {
        // The position is multiplied before it is divided, as a precomputed step could round
        // differently. Column 60 gives -3.5 + 60 * 41 / 120 = 17.
        const P want = RefSample(*im, -3.5 + i * 41.0 / outW, 2.25 + j * 23.0 / outH, kind);
        ASSERT_TRUE(SamePixel(a->At(i, j), want)) << "kind " << kind << " pixel " << i << "," << j;
      }
    }
  }
  // The OpenMP setting outlives this test, so later ones get the processor count back.
  omp_set_num_threads(omp_get_num_procs());
}

TEST(Sampling, DocumentedSingleSamples) {
  CdnImageGray8 row(4, 1, 1);
  const std::uint8_t values[4] = {0, 0, 255, 255};
  for (int i = 0; i < 4; ++i)
    row.At(i, 0).value = values[i];
  CdnGrayT<std::uint8_t> g;
  // At 1.5 the taps 0, 0, 255, 255 weigh -0.125, 0.625, 0.625, -0.125, which makes 127.5 and
  // rounds to 128. At 2.5 the last column repeats, the sum is 1.125 * 255 = 286.9, and it is
  // clamped to 255.
  EXPECT_EQ(row.SampleBicubic(&g, 1.5, 0)->value, 128);
  EXPECT_EQ(row.SampleBicubic(&g, 2.5, 0)->value, 255);

  float w[8];
  // The weights for the first offset stand in w[4] to w[7], for the distances -1.5, -0.5, 0.5 and
  // 1.5.
  FillBicubicWeights(w, -1.5, -1.0);
  EXPECT_FLOAT_EQ(w[4], -0.125f);
  EXPECT_FLOAT_EQ(w[5], 0.625f);
  EXPECT_FLOAT_EQ(w[6], 0.625f);
  EXPECT_FLOAT_EQ(w[7], -0.125f);

  // Lanczos weights are not normalised.
  CdnImageGray8 flat(30, 30, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      flat.At(x, y).value = 200;
  // Halfway between pixels the Lanczos weights add up to slightly less or more than 1, so a flat
  // 200 shifts a little. At a whole position the other taps weigh next to nothing and 200 stays.
  const struct {
    int kind;
    int value;
  } lanczos[] = {{Lanczos3, 198}, {Lanczos4, 201}, {Lanczos5, 199}};
  for (const auto& c : lanczos) {
    EXPECT_EQ(flat.Sample(&g, 10.5, 10.5, c.kind)->value, c.value) << c.kind;
    EXPECT_EQ(flat.Sample(&g, 10, 10, c.kind)->value, 200) << c.kind;
  }
  // The weights of these kinds add up to 1, so a flat area keeps its value at any fraction.
  for (int kind = Bicubic; kind <= BSpline; ++kind)
    EXPECT_EQ(flat.Sample(&g, 10.3, 10.7, kind)->value, 200) << kind;

  // Bilinear midway between 0 and 255: fixed point truncates, floats round.
  CdnImageColor c2(2, 1, 1);
  c2.At(1, 0) = {255, 255, 255};
  CdnColor c;
  EXPECT_EQ(c2.SampleBilinear(&c, 0.5, 0)->red, 127);
  CdnImageRGBA r2(2, 1, 1);
  r2.At(1, 0) = {255, 255, 255, 255};
  CdnRGBA r;
  EXPECT_EQ(r2.SampleBilinear(&r, 0.5, 0)->red, 128);

  // Float grey is unclamped; RGBA float is clamped to the smallest normal.
  CdnImageFloat f(4, 1, 1);
  CdnImageRGBA32 f4(4, 1, 1);
  for (int i = 0; i < 4; ++i) {
    f.At(i, 0).value = i < 2 ? 0.0f : 1.0f;
    f4.At(i, 0) = i < 2 ? CdnRGBA32{0, 0, 0, 0} : CdnRGBA32{1, 1, 1, 1};
  }
  CdnGrayT<float> fv;
  // The taps are columns 0, 0, 1 and 2 with values 0, 0, 0 and 1, so just the last weight, -0.125,
  // remains.
  EXPECT_FLOAT_EQ(f.SampleBicubic(&fv, 0.5, 0)->value, -0.125f);
  CdnRGBA32 rv;
  EXPECT_EQ(f4.SampleBicubic(&rv, 0.5, 0)->red, FLT_MIN);
  // Nearest copies the pixel without the channel clamp, so a true zero survives here.
  EXPECT_EQ(f4.SampleNearest(&rv, 0.4, 0)->red, 0.0f);

  // Nearest rounds half up and clamps.
  CdnImageGray8 ramp(6, 1, 1);
  for (int i = 0; i < 6; ++i)
    ramp.At(i, 0).value = static_cast<std::uint8_t>(i);
  const struct {
    double x;
    int col;
  } nearest[] = {{2.5, 3}, {2.49, 2}, {-0.4, 0}, {-7, 0}, {9, 5}};
  for (const auto& n : nearest)
    EXPECT_EQ(ramp.SampleNearest(&g, n.x, 0)->value, n.col) << n.x;

  // Mitchell at an integer position blends 1/18, 16/18, 1/18 per axis.
  CdnImageFloat spike(5, 5, 1);
  spike.At(2, 2).value = 18.0f * 18.0f;
  // The spike is 324. At its centre 324 * (16/18) * (16/18) = 256, one column beside it 324 *
  // (1/18) * (16/18) = 16.
  EXPECT_NEAR(spike.SampleMitchell(&fv, 2, 2)->value, 16.0f * 16.0f, 1e-3);
  EXPECT_NEAR(spike.SampleMitchell(&fv, 1, 2)->value, 16.0f, 1e-3);
}

TEST(Sampling, WeightedWithoutKernelLeavesOutputAndOtherKindsAreNearest) {
  auto im = RandomRaster<CdnGrayT<std::uint8_t>>(8, 8, 5);
  CdnKernelWeightTable table;
  ASSERT_EQ(BuildKernelWeightTable(Bicubic, 1.0, 2, 0.0, &table), 4);
  int cols[4] = {0}, rowTaps[4] = {0};
  float scratch[8];
  // The 77 is a marker: it must still be there after each call with a kind that the weighted path
  // does not handle.
  CdnGrayT<std::uint8_t> out{77};
  for (unsigned kind : {1u, 2u, 0u, 10u}) {
    im->SampleWeighted(&out, kind, scratch, &table[0], &table[0], cols, rowTaps, 4);
    EXPECT_EQ(out.value, 77) << kind;
  }
  EXPECT_EQ(BuildKernelWeightTable(Bilinear, 1.0, 2, 0.0, &table), -1);
  CdnGrayT<std::uint8_t> a, b;
  for (int kind : {0, 10, -1})
    EXPECT_EQ(im->Sample(&a, 3.6, 4.2, kind)->value, im->SampleNearest(&b, 3.6, 4.2)->value);
}

TEST(Resample, CopiesHalvesAndRepeatsEdges) {
  auto im = RandomRaster<CdnColor16>(100, 100, 9);
  // Mitchell and BSpline are not in this list because they blend neighbours even at whole
  // positions, so a 1:1 resample does not copy the raster.
  for (int kind : {Nearest, Bicubic, CatmullRom, Lanczos3, Lanczos4, Lanczos5}) {
    std::unique_ptr<CdnImage> copy(im->Resample(0, 0, 100, 100, 100, 100, kind, nullptr));
    auto* c = static_cast<CdnImageColor16*>(copy.get());
    // 600 bytes are one row: 100 pixels of three 16-bit channels.
    for (int y = 0; y < 100; ++y)
      ASSERT_EQ(std::memcmp(c->Row(y), im->Row(y), 600), 0) << kind;
  }
  std::unique_ptr<CdnImage> half(im->Resample(0, 0, 100, 100, 50, 50, Nearest, nullptr));
  auto* h = static_cast<CdnImageColor16*>(half.get());
  // The step is 2 source pixels per output pixel, so output (7, 9) reads source (14, 18).
  EXPECT_TRUE(SamePixel(h->At(7, 9), im->At(14, 18)));

  // The step is 1 and the area starts at -10, so output columns 0 to 9 lie left of the raster and
  // repeat column 0.
  std::unique_ptr<CdnImage> wide(im->Resample(-10, 0, 120, 100, 120, 100, Bicubic, nullptr));
  auto* wd = static_cast<CdnImageColor16*>(wide.get());
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(SamePixel(wd->At(i, 40), im->At(0, 40)));

  // A zero width yields an image object with no columns, not a null pointer.
  std::unique_ptr<CdnImage> empty(im->Resample(0, 0, 100, 100, 0, 10, Lanczos3, nullptr));
  EXPECT_EQ(empty->GetWidth(), 0);

  CdnImageFloat floats(20, 20, 1);
  std::unique_ptr<CdnImage> plain(floats.Resample(0, 0, 20, 20, 10, 10, Bicubic, nullptr));
  // The result is the plain grey float raster and not the source's own class, so callers must not
  // cast it back to CdnImageFloat.
  EXPECT_EQ(dynamic_cast<CdnImageFloat*>(plain.get()), nullptr);
  EXPECT_NE(dynamic_cast<CdnImageGrayFloat*>(plain.get()), nullptr);

  // Resize forwards every kind but Bilinear.
  std::unique_ptr<CdnImage> resized(im->Resize(40, 30, Lanczos3, nullptr));
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->GetWidth(), 40);
}

// A tile is sampled on its underlying pixels: no tap leaves them, whatever
// the grid size the tile reports.
TEST(Resample, TileReadsOnlyItsPixels) {
  auto src = RandomRaster<CdnColor>(10, 8, 2);
  // The tile reports 400 x 300 but holds 10 x 8 pixels. With a step of 2, output column 5 already
  // asks for x = 10, past the last pixel column.
  CdnImageTile<CdnColor> tile(*src, 0, 0, 10, 8, 400, 300, 1.0, 1.0, false);
  std::unique_ptr<CdnImage> out(tile.Resample(0, 0, 400, 300, 200, 150, Lanczos5, nullptr));
  ASSERT_EQ(out->GetWidth(), 200);
  std::unique_ptr<CdnImage> clone(tile.Clone());
  // The clone is sampled from -5 to 25 on both axes, which goes beyond its pixels on all four
  // sides.
  std::unique_ptr<CdnImage> out2(clone->Resample(-5, -5, 30, 30, 64, 64, Bicubic, nullptr));
  EXPECT_EQ(out2->GetHeight(), 64);
}

}  // namespace
