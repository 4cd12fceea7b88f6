// Every pair of the conversion matrix on a small table of pixels, checked
// against a plain reference of the rules, plus ConvertTo, ExtractAlpha and
// SwapRedBlue.
#include "imaging/model/CdnImageTile.h"
#include "imaging/model/CdnPixelConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

using namespace zp;

namespace {

using Px4 = std::array<double, 4>;  // channels in memory order (grey: [0])

// Both loops of the matrix test and the swap test walk this list, so a kind added here also needs
// a case in Visit, Make, Table and Expected.
const int kKinds[] = {PixelGray8,   PixelColor,  PixelRGBA,      PixelGray16,
                      PixelColor16, PixelRGBA16, PixelGrayFloat, PixelRGBA32};

// Turns the runtime kind into a static type: the generic callable is instantiated once for each
// raster class, so Set and Get need no switch of their own. FAIL() returns from the enclosing
// function, so Visit must stay void.
template <class F> void Visit(CdnImage& image, F&& f) {
  switch (image.GetPixelKind()) {
    case PixelGray8: f(static_cast<CdnImageGray8&>(image)); break;
    case PixelColor: f(static_cast<CdnImageColor&>(image)); break;
    case PixelRGBA: f(static_cast<CdnImageRGBA&>(image)); break;
    case PixelGray16: f(static_cast<CdnImageGray16&>(image)); break;
    case PixelColor16: f(static_cast<CdnImageColor16&>(image)); break;
    case PixelRGBA16: f(static_cast<CdnImageRGBA16&>(image)); break;
    case PixelGrayFloat: f(static_cast<CdnImageGrayFloat&>(image)); break;
    case PixelRGBA32: f(static_cast<CdnImageRGBA32&>(image)); break;
    default: FAIL() << "kind " << image.GetPixelKind();
  }
}

// Any kind not named here counts as four channels.
int ChannelsOf(int kind) {
  return kind == PixelGray8 || kind == PixelGray16 || kind == PixelGrayFloat ? 1
         : kind == PixelColor || kind == PixelColor16                        ? 3
                                                                             : 4;
}

// Rasters are one row high, so a pixel is addressed by x alone. A kind without a case falls
// through to RGBA32.
std::unique_ptr<CdnImage> Make(int kind, int w) {
  switch (kind) {
    case PixelGray8: return std::make_unique<CdnImageGray8>(w, 1, 1);
    case PixelColor: return std::make_unique<CdnImageColor>(w, 1, 1);
    case PixelRGBA: return std::make_unique<CdnImageRGBA>(w, 1, 1);
    case PixelGray16: return std::make_unique<CdnImageGray16>(w, 1, 1);
    case PixelColor16: return std::make_unique<CdnImageColor16>(w, 1, 1);
    case PixelRGBA16: return std::make_unique<CdnImageRGBA16>(w, 1, 1);
    case PixelGrayFloat: return std::make_unique<CdnImageFloat>(w, 1, 1);
    default: return std::make_unique<CdnImageRGBA32>(w, 1, 1);
  }
}

// The cast to the channel type does not clamp or round, so table values must already fit the kind
// they are stored in.
void Set(CdnImage& image, int x, const Px4& v) {
  Visit(image, [&](auto& typed) {
    auto* c = Channels(typed.At(x, 0));
    // Stops at the channels the kind really has; a grey raster takes v[0] and ignores the rest.
    for (int i = 0; i < ChannelsOf(image.GetPixelKind()); ++i)
      c[i] = static_cast<std::remove_reference_t<decltype(c[i])>>(v[static_cast<std::size_t>(i)]);
  });
}

// Channels the kind lacks stay 0. Widening 8-bit, 16-bit and float channels to double is exact,
// which lets the tests compare with EXPECT_EQ.
Px4 Get(CdnImage& image, int x) {
  Px4 out{};
  Visit(image, [&](auto& typed) {
    const auto* c = Channels(typed.At(x, 0));
    for (int i = 0; i < ChannelsOf(image.GetPixelKind()); ++i)
      out[static_cast<std::size_t>(i)] = static_cast<double>(c[i]);
  });
  return out;
}

// Source pixels per kind (blue, green, red, alpha / grey).
std::vector<Px4> Table(int kind) {
  switch (kind) {
    case PixelGray8: return {{0}, {128}, {255}, {77}};
    case PixelColor: return {{0, 0, 255}, {255, 255, 255}, {0, 255, 0}, {13, 200, 77}};
    // Alpha differs from pixel to pixel and includes 0, so a conversion that drops, swaps or
    // applies it shows up.
    case PixelRGBA: return {{0, 0, 255, 10}, {255, 255, 255, 255}, {0, 255, 0, 0}, {13, 200, 77, 128}};
    case PixelGray16: return {{0}, {32896}, {65535}, {255}};
    // 255, 256 and 65280 sit on the edges of the high byte: reduced to 8 bits they give 0, 1 and
    // 255.
    case PixelColor16: return {{0, 0, 65535}, {65535, 65535, 65535}, {1000, 30000, 50000}, {255, 256, 65280}};
    case PixelRGBA16:
      return {{0, 0, 65535, 0}, {65535, 65535, 65535, 65535}, {1000, 30000, 50000, 300}, {255, 256, 65280, 40000}};
    // Covers rounding both ways and wrapping: 254.6 gives 255, 127.4 gives 127, -3.2 gives 254 and
    // 300.7 gives 45.
    case PixelGrayFloat: return {{254.6f}, {127.4f}, {-3.2f}, {300.7f}};
    default:
      // The second pixel is white with alpha 0 and the third has an alpha that rounds to 0; the
      // third also has a negative and a very large channel to reach both clamps.
      return {{0.18f, 0.18f, 0.18f, 1.0f},
              {1.0f, 1.0f, 1.0f, 0.0f},
              {-1.0f, 100.0f, 0.5f, 0.001f},
              {0.5f, 2.0f, 0.02f, 0.5f}};
  }
}

// The rules, written out plainly.
double Luma15(double r, double g, double b) { return std::floor((9798 * r + 19235 * g + 3736 * b + 16384) / 32768); }
// Negative input is raised to 0 first because pow of a negative base with a fractional exponent is
// NaN. The result is cut, not rounded: 0.18 gives about 84.66 and so 84, 1.0 gives about 184.6 and
// so 184, and 100 is limited to 255.
double ToneRef(double v) {
  float f = static_cast<float>(v < 0 ? 0 : v);
  float q = std::pow(f * 5.5555f, 0.454545f) * 84.66f;
  return std::floor(std::min(255.0f, std::max(0.0f, q)));
}
// Unlike the colour channels, alpha is rounded: 0.5 gives 127.5 and then 128, while 0.001 gives
// 0.255 and then 0.
double AlphaRef(double a) {
  const float f = std::min(255.0f, std::max(0.0f, static_cast<float>(a) * 255.0f));
  return std::floor(f + 0.5f);
}

// Gives the pixel a conversion should produce, or nullopt where the pair has no rule. The float
// kinds return before the widened values below are used, so the order of the branches matters.
std::optional<Px4> Expected(int dst, int src, const Px4& s) {
  if (dst == src) return s;
  const bool srcGrey = ChannelsOf(src) == 1;
  const bool src8 = src == PixelGray8 || src == PixelColor || src == PixelRGBA;
  const bool src16 = src == PixelGray16 || src == PixelColor16 || src == PixelRGBA16;
  const bool srcAlpha = src == PixelRGBA || src == PixelRGBA16;
  // Colour channels and alpha widened to 16 bits, for the 8/16-bit kinds.
  auto w = [&](double v) { return src8 ? v * 257 : v; };
  // Multiplying by 257 maps 0..255 exactly onto 0..65535, for example 128 to 32896. A grey source
  // feeds its one value to all three colours.
  const double B = w(s[0]), G = srcGrey ? B : w(s[1]), R = srcGrey ? B : w(s[2]);
  // A source without alpha yields 0, not opaque, so Color to RGBA is expected to have alpha 0.
  const double A = srcAlpha ? w(s[3]) : 0;
  // The weights add up to 32769, one more than the divisor, so 16-bit white comes out as 65537 and
  // needs the limit.
  const double Y16 = srcGrey ? B : std::min(65535.0, Luma15(R, G, B));
  // Keeping the high byte undoes the widening: 77 becomes 19789, and 19789 / 256 cut down is 77
  // again.
  auto hi = [](double v) { return std::floor(v / 256); };
  if (src == PixelGrayFloat) {
    if (dst != PixelGray8) return std::nullopt;
    // Adds a half, cuts toward zero, then wraps modulo 256 without clamping. -3.2 becomes -2.7,
    // then -2, then 254; the extra + 256 is needed because % keeps the sign of a negative value.
    const auto whole = static_cast<long long>(static_cast<double>(static_cast<float>(s[0])) + 0.5);
    return Px4{static_cast<double>(((whole % 256) + 256) % 256)};
  }
  if (src == PixelRGBA32) {
    const Px4 tone{ToneRef(s[0]), ToneRef(s[1]), ToneRef(s[2]), AlphaRef(s[3])};
    // A pixel whose 8-bit alpha is 0 stays black in a raster without alpha, whereas RGBA keeps its
    // toned colours beside the zero alpha.
    if (dst == PixelColor) return tone[3] == 0 ? Px4{} : Px4{tone[0], tone[1], tone[2]};
    if (dst == PixelRGBA) return tone;
    return std::nullopt;
  }
  if (dst == PixelRGBA32) {
    if (src != PixelRGBA) return std::nullopt;
    // Float RGBA receives the widened integer scale 0..65535, not 0..1, and alpha is scaled the
    // same way.
    return Px4{s[0] * 257, s[1] * 257, s[2] * 257, s[3] * 257};
  }
  switch (dst) {
    // Colour of 8 bits is weighted directly and rounded: blue 13, green 200, red 77 gives 141.9
    // and so 142. Other sources keep the high byte of the 16-bit grey.
    case PixelGray8: return Px4{src8 && !srcGrey ? Luma15(s[2], s[1], s[0]) : hi(Y16)};
    case PixelColor: return Px4{hi(B), hi(G), hi(R)};
    case PixelRGBA: return Px4{hi(B), hi(G), hi(R), hi(A)};
    case PixelGray16: return Px4{Y16};
    case PixelColor16: return Px4{B, G, R};
    case PixelRGBA16: return Px4{B, G, R, A};
  }
  (void)src16;
  return std::nullopt;
}

TEST(PixelConversion, EveryPairOfTheMatrix) {
  for (int src : kKinds) {
    const auto table = Table(src);
    auto source = Make(src, static_cast<int>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i)
      Set(*source, static_cast<int>(i), table[i]);
    for (int dst : kKinds) {
      if (dst == PixelGrayFloat) continue;  // float grey has no converting constructor
      // The returned raster belongs to the caller, so it goes straight into a unique_ptr.
      std::unique_ptr<CdnImage> out(MakeConvertedImage(dst, *source));
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(out->GetPixelKind(), dst);
      ASSERT_EQ(out->GetWidth(), source->GetWidth());
      for (std::size_t i = 0; i < table.size(); ++i) {
        // Expectations start from the pixel as stored, not from the table. A pair without a rule
        // must still give a raster of the requested kind and width, filled with zeros.
        const Px4 want = Expected(dst, src, Get(*source, static_cast<int>(i))).value_or(Px4{});
        const Px4 got = Get(*out, static_cast<int>(i));
        for (int c = 0; c < ChannelsOf(dst); ++c)
          EXPECT_EQ(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)])
              << "kind " << src << " -> " << dst << ", pixel " << i << ", channel " << c;
      }
    }
  }
}

TEST(PixelConversion, WorkedValues) {
  CdnImageColor colour(3, 1, 0);
  colour.At(0, 0) = {0, 0, 255};
  colour.At(1, 0) = {255, 255, 255};
  colour.At(2, 0) = {0, 255, 0};
  CdnImageGray8 grey(colour);
  // Pure red weighs 76.25 and gives 76; pure green weighs 149.69 and gives 150.
  EXPECT_EQ(grey.At(0, 0).value, 76);
  EXPECT_EQ(grey.At(1, 0).value, 255);
  EXPECT_EQ(grey.At(2, 0).value, 150);
  EXPECT_EQ(CdnImageGray16(colour).At(1, 0).value, 65535);

  CdnImageColor16 white16(1, 1, 0);
  white16.At(0, 0) = {65535, 65535, 65535};
  EXPECT_EQ(CdnImageGray8(white16).At(0, 0).value, 255);
  EXPECT_EQ(CdnImageGray16(white16).At(0, 0).value, 65535);

  CdnImageGray16 g16(2, 1, 0);
  g16.At(0, 0).value = 32896;
  g16.At(1, 0).value = 255;
  // The high byte is cut, not rounded: 32896 / 256 is 128.5 and gives 128, and 255 gives 0.
  EXPECT_EQ(CdnImageGray8(g16).At(0, 0).value, 128);
  EXPECT_EQ(CdnImageGray8(g16).At(1, 0).value, 0);

  CdnImageRGBA32 hdr(4, 1, 0);
  hdr.At(0, 0) = {0.18f, 0.18f, 0.18f, 1.0f};
  hdr.At(1, 0) = {1.0f, -2.0f, 100.0f, 1.0f};
  hdr.At(2, 0) = {1.0f, 1.0f, 1.0f, 0.001f};  // 8-bit alpha 0
  hdr.At(3, 0) = {1.0f, 1.0f, 1.0f, 0.0f};
  CdnImageRGBA rgba(hdr);
  EXPECT_EQ(rgba.At(0, 0).blue, 84);
  EXPECT_EQ(rgba.At(0, 0).alpha, 255);
  EXPECT_EQ(rgba.At(1, 0).blue, 184);
  EXPECT_EQ(rgba.At(1, 0).green, 0);
  EXPECT_EQ(rgba.At(1, 0).red, 255);
  CdnImageColor toned(hdr);
  EXPECT_EQ(toned.At(0, 0).red, 84);
  EXPECT_EQ(toned.At(2, 0).red, 0);  // not written: left zero
  EXPECT_EQ(toned.At(3, 0).green, 0);
}

TEST(PixelConversion, ConvertToChoosesByMask) {
  struct Case {
    int from;
    unsigned mask;
    int to;
  };
  // The result depends on the source as well as the mask: under 36 an 8-bit grey becomes RGBA but
  // 16-bit colour becomes RGBA16. Float grey under 9 and float RGBA under 27 stay as they are, and
  // the call still returns true.
  const Case cases[] = {
      {PixelColor, 2, PixelColor},    {PixelGrayFloat, 9, PixelGrayFloat}, {PixelRGBA, 3, PixelColor},
      {PixelGray16, 3, PixelGray8},   {PixelRGBA16, 7, PixelRGBA},         {PixelColor16, 7, PixelColor},
      {PixelGray16, 7, PixelGray8},   {PixelColor, 9, PixelGray8},         {PixelColor16, 9, PixelGray16},
      {PixelRGBA, 27, PixelColor},    {PixelRGBA16, 27, PixelColor16},     {PixelRGBA32, 27, PixelRGBA32},
      {PixelGray8, 27, PixelGray8},   {PixelGray8, 36, PixelRGBA},         {PixelColor16, 36, PixelRGBA16},
      {PixelGray16, 134, PixelColor}, {PixelRGBA16, 134, PixelRGBA32},     {PixelRGBA, 134, PixelRGBA},
      {PixelRGBA, 146, PixelColor},   {PixelRGBA16, 146, PixelColor16},    {PixelGray8, 146, PixelColor},
      {PixelColor, 128, PixelRGBA32}, {PixelColor, 4, PixelRGBA},          {PixelColor, 1000, PixelColor},
  };
  for (const Case& c : cases) {
    // ConvertTo may replace the pointer it is given, so ownership leaves the unique_ptr and the
    // loop deletes whatever the pointer holds afterwards.
    CdnImage* image = Make(c.from, 2).release();
    CdnImage* before = image;
    EXPECT_TRUE(ConvertTo(image, c.mask));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelKind(), c.to) << c.from << " mask " << c.mask;
    // When the kind does not change the same object must remain, not an equal copy.
    if (c.to == c.from) {
      EXPECT_EQ(image, before);
    }
    delete image;
  }
  CdnImage* none = nullptr;
  EXPECT_FALSE(ConvertTo(none, 2));
}

TEST(PixelConversion, ExtractAlphaAndSwapRedBlue) {
  CdnImage* rgba = new CdnImageRGBA(2, 1, 0);
  static_cast<CdnImageRGBA*>(rgba)->At(1, 0) = {1, 2, 3, 99};
  ExtractAlpha(rgba);
  ASSERT_EQ(rgba->GetPixelKind(), PixelGray8);
  EXPECT_EQ(static_cast<CdnImageGray8*>(rgba)->At(1, 0).value, 99);
  // A raster that is already 8-bit grey is left in place, so a second call changes nothing.
  CdnImage* same = rgba;
  ExtractAlpha(rgba);
  EXPECT_EQ(rgba, same);
  delete rgba;

  CdnImage* rgba16 = new CdnImageRGBA16(1, 1, 0);
  static_cast<CdnImageRGBA16*>(rgba16)->At(0, 0) = {1, 2, 3, 40000};
  ExtractAlpha(rgba16);
  ASSERT_EQ(rgba16->GetPixelKind(), PixelGray16);
  EXPECT_EQ(static_cast<CdnImageGray16*>(rgba16)->At(0, 0).value, 40000);
  delete rgba16;

  for (int kind : kKinds) {
    auto image = Make(kind, 1);
    Set(*image, 0, {1, 2, 3, 4});
    const bool swapped = SwapRedBlue(image.get());
    // Grey of 8 and 16 bits reports success with its value untouched; float grey is the one kind
    // refused.
    EXPECT_EQ(swapped, kind != PixelGrayFloat) << kind;
    const Px4 got = Get(*image, 0);
    if (ChannelsOf(kind) >= 3) {
      EXPECT_EQ(got[0], 3);
      EXPECT_EQ(got[2], 1);
    } else {
      EXPECT_EQ(got[0], 1);
    }
  }
  CdnImageColor colour(1, 1, 1);
  // A tile is refused even though it holds plain colour pixels, a kind that is accepted as an
  // ordinary raster.
  CdnImageTile<CdnColor> tile(colour, 0, 0, 1, 1, 1, 1, 1, 1, false);
  EXPECT_FALSE(SwapRedBlue(&tile));
}

}  // namespace
