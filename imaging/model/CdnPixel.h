// Pixel types of the typed rasters. Channels are stored blue, green, red,
// then alpha (the Windows DIB order); 16-bit samples in the machine's order.
#pragma once

#include <cstdint>

namespace zp {
inline namespace imaging {

template <class T> struct CdnGrayT { T value; };

struct CdnColor {
  std::uint8_t blue, green, red;
  // Each channel times factor, truncated (factors of 0 to 1 darken).
  CdnColor Scaled(double factor) const {
    return {static_cast<std::uint8_t>(blue * factor), static_cast<std::uint8_t>(green * factor),
            static_cast<std::uint8_t>(red * factor)};
  }
  void Scale(double factor) { *this = Scaled(factor); }
};

struct CdnRGBA {
  std::uint8_t blue, green, red, alpha;
};

struct CdnColor16 {
  std::uint16_t blue, green, red;
};

struct CdnRGBA16 {
  std::uint16_t blue, green, red, alpha;
};

// High-dynamic-range colour; channels are floats of any range.
struct CdnRGBA32 {
  float blue, green, red, alpha;
};

// Pixel kind codes (GetPixelKind); callers switch on them and readers and
// writers name the kinds they take by these bits.
enum CdnPixelKind {
  PixelGray8 = 1,
  PixelColor = 2,
  PixelRGBA = 4,
  PixelGray16 = 8,
  PixelColor16 = 16,
  PixelRGBA16 = 32,
  PixelGrayFloat = 64,
  PixelRGBA32 = 128,
  PixelTileGray8 = 1024,
  PixelTileColor = 2048
};

// Per-type constants: channel type and count, kind code and the bits per
// pixel given to the display header (0 and 16+ make no header).
template <class P> struct CdnPixelTraits;

template <> struct CdnPixelTraits<CdnGrayT<std::uint8_t>> {
  using Channel = std::uint8_t;
  static constexpr int channels = 1, kind = PixelGray8, headerBits = 8;
};
template <> struct CdnPixelTraits<CdnColor> {
  using Channel = std::uint8_t;
  static constexpr int channels = 3, kind = PixelColor, headerBits = 24;
};
template <> struct CdnPixelTraits<CdnRGBA> {
  using Channel = std::uint8_t;
  static constexpr int channels = 4, kind = PixelRGBA, headerBits = 32;
};
template <> struct CdnPixelTraits<CdnGrayT<std::uint16_t>> {
  using Channel = std::uint16_t;
  static constexpr int channels = 1, kind = PixelGray16, headerBits = 16;
};
template <> struct CdnPixelTraits<CdnColor16> {
  using Channel = std::uint16_t;
  static constexpr int channels = 3, kind = PixelColor16, headerBits = 48;
};
template <> struct CdnPixelTraits<CdnRGBA16> {
  using Channel = std::uint16_t;
  static constexpr int channels = 4, kind = PixelRGBA16, headerBits = 64;
};
template <> struct CdnPixelTraits<CdnGrayT<float>> {
  using Channel = float;
  static constexpr int channels = 1, kind = PixelGrayFloat, headerBits = 0;
};
template <> struct CdnPixelTraits<CdnRGBA32> {
  using Channel = float;
  static constexpr int channels = 4, kind = PixelRGBA32, headerBits = 128;
};

template <class P>
inline constexpr bool kPixelLayoutOk = sizeof(P) ==
                                       sizeof(typename CdnPixelTraits<P>::Channel) * CdnPixelTraits<P>::channels;
static_assert(kPixelLayoutOk<CdnColor> && kPixelLayoutOk<CdnRGBA> && kPixelLayoutOk<CdnColor16> &&
              kPixelLayoutOk<CdnRGBA16> && kPixelLayoutOk<CdnRGBA32>);

// Channel c of a pixel (0 = blue or grey); the types are plain arrays of one
// channel type.
template <class P> inline auto* Channels(P& p) {
  using C = typename CdnPixelTraits<P>::Channel;
  return reinterpret_cast<C*>(&p);
}
template <class P> inline const auto* Channels(const P& p) {
  using C = typename CdnPixelTraits<P>::Channel;
  return reinterpret_cast<const C*>(&p);
}

}  // namespace imaging
}  // namespace zp
