#include "imaging/model/CdnPixelConversion.h"

#include <array>
#include <cmath>
#include <cstring>

namespace zp {
inline namespace imaging {

namespace {

using G8 = CdnGrayT<std::uint8_t>;
using G16 = CdnGrayT<std::uint16_t>;
using GF = CdnGrayT<float>;
using C8 = CdnColor;
using A8 = CdnRGBA;
using C16 = CdnColor16;
using A16 = CdnRGBA16;
using A32 = CdnRGBA32;

// Luma tables for 8-bit sources: R x 9798, G x 19235, B x 3736 + 16384.
struct LumaTables {
  std::array<std::uint32_t, 256> r, g, b;
  LumaTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      r[i] = i * 9798;
      g[i] = i * 19235;
      b[i] = i * 3736 + 16384;
    }
  }
};

const LumaTables& Luma() {
  static const LumaTables tables;  // built once, on first use
  return tables;
}

std::uint8_t Grey8(const LumaTables& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((t.r[r] + t.g[g] + t.b[b]) >> 15);
}

// The weights add up to 32769, so full white would give 65537.
std::uint16_t Y16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  const std::uint32_t y = (9798 * r + 19235 * g + 3736 * b + 16384) >> 15;
  return static_cast<std::uint16_t>(y > 65535 ? 65535 : y);
}

constexpr std::uint16_t Wide(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); }
constexpr std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

std::uint8_t Alpha8(float alpha) {
  float a = alpha * 255.0f;
  a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
  return static_cast<std::uint8_t>(static_cast<int>(a + 0.5f));
}

std::uint8_t RoundFloatGrey(float v) {
  const double r = static_cast<double>(v) + 0.5;
  if (!(r == r)) return 0;
  const double limit = 9.0e18;
  const auto whole = static_cast<std::int64_t>(r < -limit ? -limit : r > limit ? limit : r);
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(whole) & 0xFF);
}

// One overload per pair with a rule; a pair without one has no overload.
// The LumaTables argument is passed to every rule so that it is looked up
// once per raster.
using L = LumaTables;

void Px(G8& d, const C8& s, const L& t) { d.value = Grey8(t, s.red, s.green, s.blue); }
void Px(G8& d, const A8& s, const L& t) { d.value = Grey8(t, s.red, s.green, s.blue); }
void Px(G8& d, const G16& s, const L&) { d.value = High(s.value); }
void Px(G8& d, const C16& s, const L&) { d.value = High(Y16(s.red, s.green, s.blue)); }
void Px(G8& d, const A16& s, const L&) { d.value = High(Y16(s.red, s.green, s.blue)); }
void Px(G8& d, const GF& s, const L&) { d.value = RoundFloatGrey(s.value); }

void Px(C8& d, const G8& s, const L&) { d = {s.value, s.value, s.value}; }
void Px(C8& d, const A8& s, const L&) { d = {s.blue, s.green, s.red}; }
void Px(C8& d, const G16& s, const L&) {
  const auto v = High(s.value);
  d = {v, v, v};
}
void Px(C8& d, const C16& s, const L&) { d = {High(s.blue), High(s.green), High(s.red)}; }
void Px(C8& d, const A16& s, const L&) { d = {High(s.blue), High(s.green), High(s.red)}; }
void Px(C8& d, const A32& s, const L&) {
  if (Alpha8(s.alpha) != 0) d = {ToneMapChannel(s.blue), ToneMapChannel(s.green), ToneMapChannel(s.red)};
}

void Px(A8& d, const G8& s, const L&) { d = {s.value, s.value, s.value, 0}; }
void Px(A8& d, const C8& s, const L&) { d = {s.blue, s.green, s.red, 0}; }
void Px(A8& d, const G16& s, const L&) {
  const auto v = High(s.value);
  d = {v, v, v, 0};
}
void Px(A8& d, const C16& s, const L&) { d = {High(s.blue), High(s.green), High(s.red), 0}; }
void Px(A8& d, const A16& s, const L&) { d = {High(s.blue), High(s.green), High(s.red), High(s.alpha)}; }
void Px(A8& d, const A32& s, const L&) {
  d = {ToneMapChannel(s.blue), ToneMapChannel(s.green), ToneMapChannel(s.red), Alpha8(s.alpha)};
}

void Px(G16& d, const G8& s, const L&) { d.value = Wide(s.value); }
void Px(G16& d, const C8& s, const L&) { d.value = Y16(Wide(s.red), Wide(s.green), Wide(s.blue)); }
void Px(G16& d, const A8& s, const L&) { d.value = Y16(Wide(s.red), Wide(s.green), Wide(s.blue)); }
void Px(G16& d, const C16& s, const L&) { d.value = Y16(s.red, s.green, s.blue); }
void Px(G16& d, const A16& s, const L&) { d.value = Y16(s.red, s.green, s.blue); }

void Px(C16& d, const G8& s, const L&) {
  const auto v = Wide(s.value);
  d = {v, v, v};
}
void Px(C16& d, const C8& s, const L&) { d = {Wide(s.blue), Wide(s.green), Wide(s.red)}; }
void Px(C16& d, const A8& s, const L&) { d = {Wide(s.blue), Wide(s.green), Wide(s.red)}; }
void Px(C16& d, const G16& s, const L&) { d = {s.value, s.value, s.value}; }
void Px(C16& d, const A16& s, const L&) { d = {s.blue, s.green, s.red}; }

void Px(A16& d, const G8& s, const L&) {
  const auto v = Wide(s.value);
  d = {v, v, v, 0};
}
void Px(A16& d, const C8& s, const L&) { d = {Wide(s.blue), Wide(s.green), Wide(s.red), 0}; }
void Px(A16& d, const A8& s, const L&) { d = {Wide(s.blue), Wide(s.green), Wide(s.red), Wide(s.alpha)}; }
void Px(A16& d, const G16& s, const L&) { d = {s.value, s.value, s.value, 0}; }
void Px(A16& d, const C16& s, const L&) { d = {s.blue, s.green, s.red, 0}; }

void Px(A32& d, const A8& s, const L&) { d = {s.blue * 257.0f, s.green * 257.0f, s.red * 257.0f, s.alpha * 257.0f}; }

template <class D, class S> constexpr bool kHasRule = std::is_same_v<D, S> || requires(D& d, const S& s, const L& t) {
  Px(d, s, t);
};

// Pixels a rule may leave unwritten must start as zero.
template <class D, class S> constexpr bool kWritesEveryPixel =
    kHasRule<D, S> && !(std::is_same_v<D, C8> && std::is_same_v<S, A32>);

// Calls f with source as its typed raster; false for tiles and unknown kinds.
template <class F> bool VisitTyped(const CdnImage& source, F&& f) {
  switch (source.GetPixelKind()) {
    case PixelGray8: f(static_cast<const CdnImageT<G8>&>(source)); return true;
    case PixelColor: f(static_cast<const CdnImageT<C8>&>(source)); return true;
    case PixelRGBA: f(static_cast<const CdnImageT<A8>&>(source)); return true;
    case PixelGray16: f(static_cast<const CdnImageT<G16>&>(source)); return true;
    case PixelColor16: f(static_cast<const CdnImageT<C16>&>(source)); return true;
    case PixelRGBA16: f(static_cast<const CdnImageT<A16>&>(source)); return true;
    case PixelGrayFloat: f(static_cast<const CdnImageT<GF>&>(source)); return true;
    case PixelRGBA32: f(static_cast<const CdnImageT<A32>&>(source)); return true;
    default: return false;
  }
}

template <class D> bool WritesEveryPixel(const CdnImage& source) {
  bool complete = false;
  VisitTyped(source, [&](const auto& typed) {
    using S = typename std::decay_t<decltype(typed)>::Pixel;
    complete = kWritesEveryPixel<D, S>;
  });
  return complete;
}

}  // namespace

std::uint8_t ToneMapChannel(float v) {
  if (v < 0.0f) v = 0.0f;
  const float s = v * 5.5555f;
  const float p = std::pow(s, 0.454545f);
  float q = p * 84.66f;
  q = q < 0.0f ? 0.0f : q > 255.0f ? 255.0f : q;
  return static_cast<std::uint8_t>(q);
}

template <class P>
CdnImageT<P>::CdnImageT(const CdnImage& src, CdnImageAllocator* alloc) requires(!std::is_same_v<P, CdnGrayT<float>>)
    : CdnImage(src.GetWidth(), src.GetHeight(), Traits::headerBits) {
  AllocateStorage(src.GetWidth(), src.GetHeight(), !WritesEveryPixel<P>(src), alloc);
  VisitTyped(src, [this](const auto& typed) {
    using S = typename std::decay_t<decltype(typed)>::Pixel;
    if constexpr (std::is_same_v<S, P>) {
      for (int y = 0; y < storageHeight; ++y)
        std::memcpy(rows[y], typed.GetRow(y), sizeof(P) * static_cast<std::size_t>(storageWidth));
    } else if constexpr (kHasRule<P, S>) {
      const L& tables = Luma();
      for (int y = 0; y < storageHeight; ++y) {
        P* d = Row(y);
        const S* s = typed.Row(y);
        for (int x = 0; x < storageWidth; ++x)
          Px(d[x], s[x], tables);
      }
    }
  });
}

template CdnImageT<G8>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<C8>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<A8>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<G16>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<C16>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<A16>::CdnImageT(const CdnImage&, CdnImageAllocator*);
template CdnImageT<A32>::CdnImageT(const CdnImage&, CdnImageAllocator*);

CdnImage* MakeConvertedImage(int kind, const CdnImage& source) {
  switch (kind) {
    case PixelGray8: return new CdnImageT<G8>(source);
    case PixelColor: return new CdnImageT<C8>(source);
    case PixelRGBA: return new CdnImageT<A8>(source);
    case PixelGray16: return new CdnImageT<G16>(source);
    case PixelColor16: return new CdnImageT<C16>(source);
    case PixelRGBA16: return new CdnImageT<A16>(source);
    case PixelRGBA32: return new CdnImageT<A32>(source);
    default: return nullptr;
  }
}

namespace {

// Destination kind for a raster of ch channels of bits each under mask; 0
// means no change.
int ConversionTarget(unsigned mask, int ch, int bits) {
  switch (mask) {
    case 1: return PixelGray8;
    case 2: return PixelColor;
    case 4: return PixelRGBA;
    case 8: return PixelGray16;
    case 16: return PixelColor16;
    case 32: return PixelRGBA16;
    case 128: return PixelRGBA32;
    case 3: return ch < 3 ? PixelGray8 : PixelColor;
    case 7: return ch == 3 ? PixelColor : ch == 1 ? PixelGray8 : ch == 4 ? PixelRGBA : 0;
    case 9: return ch == 1 ? 0 : bits == 8 ? PixelGray8 : PixelGray16;
    case 27: return ch < 4 ? 0 : bits == 8 ? PixelColor : bits == 16 ? PixelColor16 : 0;
    case 36: return ch == 4 ? 0 : bits == 8 ? PixelRGBA : PixelRGBA16;
    case 134: return ch <= 3 ? PixelColor : bits == 8 ? PixelRGBA : PixelRGBA32;
    case 146: return ch == 3 ? 0 : bits == 8 ? PixelColor : PixelColor16;
    default: return 0;
  }
}

}  // namespace

bool ConvertTo(CdnImage*& image, unsigned acceptedKinds) {
  if (!image) return false;
  if (static_cast<unsigned>(image->GetPixelKind()) & acceptedKinds) return true;
  const int target = ConversionTarget(acceptedKinds, image->GetChannelCount(), image->GetBitsPerChannel());
  if (target == 0) return true;
  CdnImage* converted = MakeConvertedImage(target, *image);
  delete image;
  image = converted;
  return true;
}

namespace {

// A grey raster (cleared, then filled) of the alpha channel of source.
template <class Grey, class Source> CdnImage* AlphaOf(const CdnImage& image) {
  const auto& src = static_cast<const Source&>(image);
  auto* out = new Grey(src.GetWidth(), src.GetHeight(), 1);
  for (int y = 0; y < out->GetHeight(); ++y)
    for (int x = 0; x < out->GetWidth(); ++x)
      out->At(x, y).value = src.At(x, y).alpha;
  return out;
}

}  // namespace

void ExtractAlpha(CdnImage*& image) {
  if (!image) return;
  CdnImage* grey = nullptr;
  if (image->GetPixelKind() == PixelRGBA)
    grey = AlphaOf<CdnImageT<G8>, CdnImageT<A8>>(*image);
  else if (image->GetPixelKind() == PixelRGBA16)
    grey = AlphaOf<CdnImageT<G16>, CdnImageT<A16>>(*image);
  else
    return;
  delete image;
  image = grey;
}

bool SwapRedBlue(CdnImage* image) {
  if (!image) return false;
  bool known = false;
  VisitTyped(*image, [&](const auto& typed) {
    using P = typename std::decay_t<decltype(typed)>::Pixel;
    using T = CdnPixelTraits<P>;
    if constexpr (T::kind == PixelGrayFloat) {
      return;
    } else {
      known = true;
      if constexpr (T::channels >= 3) {
        for (int y = 0; y < typed.GetHeight(); ++y) {
          P* row = typed.Row(y);
          for (int x = 0; x < typed.GetWidth(); ++x)
            std::swap(row[x].blue, row[x].red);
        }
      }
    }
  });
  return known;
}

}  // namespace imaging
}  // namespace zp
