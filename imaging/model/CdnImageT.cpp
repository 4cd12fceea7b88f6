/*
 * Builds, copies and reshapes rasters whose pixel type is a template parameter. The constructors
 * allocate storage, and the other methods reach the pixels through the row table, working from
 * storageWidth and storageHeight so that a tile is handled at the size of its pixels and not of
 * its grid. Copies, resizes and turns hand back a raster made with new and leave the source as it
 * was, while Clear, Threshold and Fill write in place. The quarter turns go through Transform,
 * which mostly passes a coordinate mapping to Remap.
 */
#include "imaging/model/CdnImageT.h"

#include <cmath>
#include <cstring>

namespace zp {
inline namespace imaging {

namespace {

// Bits above the low byte are dropped: 0x100 counts as unset, 0x101 as set.
bool LowByteSet(int flag) { return (flag & 0xFF) != 0; }

// Integer part of value, taken modulo 2^bits, for any finite or infinite float.
unsigned ModuloLevel(double value, int bits) {
  // NaN is the one value unequal to itself; it is sent to 0 because converting it to an integer is
  // undefined.
  if (!(value == value)) return 0;
  const double limit = 9.0e18;
  // The limit lies just under 2^63, so the conversion below is defined even for infinity.
  value = value < -limit ? -limit : value > limit ? limit : value;
  const auto whole = static_cast<std::int64_t>(value);
  // Masking the two's complement form makes negatives wrap too: with 8 bits, 256 gives 0 and -1
  // gives 255.
  return static_cast<unsigned>(static_cast<std::uint64_t>(whole) & ((1ull << bits) - 1));
}

// One step of the bilinear resize's source position: index and fraction
// move on by step, all in 32-bit floats; the index stops at last.
void Advance(int& index, float& fraction, float step, int last) {
  // With step 2.5 from index 0, the first call gives index 2 and fraction 0.5, the second index 5
  // and fraction 0.
  const float t = fraction + step;
  const auto whole = static_cast<std::int64_t>(t);
  // The sum is 64 bits wide so that a large step cannot overflow int before it is held at last.
  const std::int64_t next = index + whole;
  fraction = t - static_cast<float>(whole);
  index = next >= last ? last : static_cast<int>(next);
}

}  // namespace

template <class P> CdnImageT<P>::CdnImageT(int w, int h, int clear, CdnImageAllocator* alloc)
    : CdnImage(w, h, Traits::headerBits) {
  AllocateStorage(w, h, LowByteSet(clear), alloc);
}

template <class P> CdnImageT<P>::CdnImageT(const CdnImageT& src, int x, int y, int w, int h, CdnImageAllocator* alloc)
    : CdnImage(w, h, Traits::headerBits) {
  const std::int64_t sw = src.storageWidth, sh = src.storageHeight;
  // The sums are made in 64 bits so that x + w cannot overflow. x may equal the source width, but
  // then only a width of 0 fits.
  const bool inside = x >= 0 && x <= sw && y >= 0 && y <= sh && w >= 0 && h >= 0 && std::int64_t{x} + w <= sw &&
                      std::int64_t{y} + h <= sh;
  if (!inside) {
    AllocateStorage(0, 0, false, nullptr);
    return;
  }
  AllocateStorage(w, h, false, alloc);
  // A zero width or height leaves an empty raster: copy what was made.
  const std::size_t n = sizeof(P) * static_cast<std::size_t>(storageWidth);
  for (int i = 0; i < storageHeight; ++i)
    std::memcpy(Row(i), src.Row(y + i) + x, n);
}

template <class P> CdnImageT<P>::CdnImageT(const CdnImageT& src, CdnImageAllocator* alloc) : CdnImage(src, 0) {
  // A tile's copy is a plain raster of the tile's pixels, not of its grid.
  AllocateStorage(src.storageWidth, src.storageHeight, false, alloc);
  for (int y = 0; y < storageHeight; ++y)
    std::memcpy(rows[y], src.rows[y], static_cast<std::size_t>(rowBytes));
}

// For a tile, ~CdnImageTile has already released the row table by the time this runs.
template <class P> CdnImageT<P>::~CdnImageT() { FreeStorage(); }

CdnImageFloat::~CdnImageFloat() = default;

template <class P> bool CdnImageT<P>::Clear() {
  const std::size_t used = sizeof(P) * static_cast<std::size_t>(storageWidth);
  // Rows without padding lie back to back, so a single memset covers them.
  if (used == static_cast<std::size_t>(rowBytes)) {
    std::memset(pixels, 0, used * static_cast<std::size_t>(storageHeight));
  } else {
    // Row padding keeps its content.
    for (int y = 0; y < storageHeight; ++y)
      std::memset(rows[y], 0, used);
  }
  return true;
}

template <class P> CdnImageT<P>* CdnImageT<P>::CopyRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const {
  return new CdnImageT(*this, x, y, w, h, alloc);
}

template <class P>
CdnImageT<P>* CdnImageT<P>::CopyWrappedRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const {
  // Not cleared here, since the loops below write every pixel; the path for an empty source has to
  // clear it itself.
  auto* out = new CdnImageT(w, h, 0, alloc);
  const std::int64_t sw = storageWidth, sh = storageHeight;
  // Leaving here also keeps the modulo operations below from dividing by zero.
  if (sw == 0 || sh == 0) {
    out->Clear();
    return out;
  }
  std::int64_t x0 = x, y0 = y;
  // Brings a negative start into 1..sw: with sw = 10, -3 becomes 7 and -10 becomes 10, which the %
  // sw in the loop turns into 0.
  if (x0 < 0) x0 = sw + x0 % sw;
  if (y0 < 0) y0 = sh + y0 % sh;
  for (int j = 0; j < out->storageHeight; ++j) {
    const P* src = Row(static_cast<int>((y0 + j) % sh));
    P* dst = out->Row(j);
    for (int i = 0; i < out->storageWidth; ++i)
      dst[i] = src[(x0 + i) % sw];
  }
  return out;
}

template <class P> CdnImageT<P>* CdnImageT<P>::ResizeBilinear(int w, int h, CdnImageAllocator* alloc) const {
  auto* out = new CdnImageT(w, h, 0, alloc);
  const int W = storageWidth, H = storageHeight;
  // Past this check w and h are at least 1, so the divisions below are defined and the source has
  // a pixel to read.
  if (out->storageWidth == 0 || out->storageHeight == 0 || W == 0 || H == 0) return out;
  using C = typename Traits::Channel;
  constexpr int nc = Traits::channels;
  // Source positions advance by accumulated 32-bit float steps, with no
  // half-pixel offset, so integer scale-downs copy pixels exactly.
  const float sx = static_cast<float>(W) / static_cast<float>(w);
  const float sy = static_cast<float>(H) / static_cast<float>(h);
  int yi = 0;
  float fy = 0.0f;
  for (int j = 0; j < h; ++j) {
    const P* upper = Row(yi);
    // The last row is its own lower neighbour, which repeats the edge.
    const P* lower = Row(yi < H - 1 ? yi + 1 : H - 1);
    P* dst = out->Row(j);
    int xi = 0;
    float fx = 0.0f;
    for (int i = 0; i < w; ++i) {
      // Once xi has stopped at the last column both taps are the same pixel, so the fraction left
      // in fx no longer matters.
      const int xr = xi < W - 1 ? xi + 1 : W - 1;
      // Shrinking 8 columns to 4 steps by 2, so fx stays 0 and columns 0, 2, 4 and 6 are copied.
      // Widening 2 columns to 4 steps by 0.5 and visits 0, 0.5, 1 and 1.5.
      if (fx == 0.0f && fy == 0.0f) {
        dst[i] = upper[xi];
      } else {
        const C* tl = Channels(upper[xi]);
        const C* tr = Channels(upper[xr]);
        const C* bl = Channels(lower[xi]);
        const C* br = Channels(lower[xr]);
        C* d = Channels(dst[i]);
        if constexpr (std::is_same_v<P, CdnColor>) {
          // Weights are in 256ths, from 0 to 256. The two passes together scale by 65536, which
          // the shift removes, dropping the remainder. Channels 10 and 20 at fx = 0.5 and fy = 0
          // give (10 * 128 + 20 * 128) * 256 >> 16 = 15.
          const unsigned wx = static_cast<unsigned>(256.0f * fx + 0.5f);
          const unsigned wy = static_cast<unsigned>(256.0f * fy + 0.5f);
          for (int c = 0; c < nc; ++c) {
            const unsigned top = tl[c] * (256 - wx) + tr[c] * wx;
            const unsigned bottom = bl[c] * (256 - wx) + br[c] * wx;
            d[c] = static_cast<C>((top * (256 - wy) + bottom * wy) >> 16);
          }
        } else {
          for (int c = 0; c < nc; ++c) {
            const float v = (tl[c] * (1.0f - fx) + tr[c] * fx) * (1.0f - fy) + (bl[c] * (1.0f - fx) + br[c] * fx) * fy;
            // For integer channels the cast cuts off the fraction; nothing is rounded.
            d[c] = static_cast<C>(v);
          }
        }
      }
      Advance(xi, fx, sx, W - 1);
    }
    Advance(yi, fy, sy, H - 1);
  }
  return out;
}

namespace {

// New raster of the same type holding src with pixel (x, y) moved to
// map(x, y); swap selects the transposed size.
template <class Img, class Map> Img* Remap(const Img& src, int W, int H, bool swap, Map map) {
  // The raster starts uncleared, so map must reach each target pixel exactly once.
  auto* out = new Img(swap ? H : W, swap ? W : H, 0);
  for (int y = 0; y < H; ++y) {
    const auto* row = src.Row(y);
    for (int x = 0; x < W; ++x) {
      const auto [dx, dy] = map(x, y);
      out->At(dx, dy) = row[x];
    }
  }
  return out;
}

}  // namespace

// The quarter turns are orientation codes 2 and 0 of Transform.
template <class P> CdnImageT<P>* CdnImageT<P>::RotateLeft() const { return Transform(2); }

template <class P> CdnImageT<P>* CdnImageT<P>::RotateRight() const { return Transform(0); }

template <class P> void CdnImageT<P>::Threshold(float level) {
  constexpr int kind = Traits::kind;
  // Pixel kinds outside this list are left unchanged, with no error reported.
  if constexpr (kind == PixelGray8 || kind == PixelRGBA || kind == PixelGray16 || kind == PixelRGBA16) {
    using C = typename Traits::Channel;
    constexpr bool wide = sizeof(C) == 2;
    constexpr int channel = Traits::channels == 4 ? 3 : 0;  // alpha or grey
    // Level 0.5 gives 128 for 8-bit channels (127.5 + 0.5). The result wraps instead of
    // saturating: level 1.01 gives 258, which becomes 2.
    const unsigned t = ModuloLevel(static_cast<double>(level) * (wide ? 65535.0 : 255.0) + 0.5, wide ? 16 : 8);
    const C high = static_cast<C>(wide ? 65535 : 255);
    for (int y = 0; y < storageHeight; ++y) {
      P* row = Row(y);
      for (int x = 0; x < storageWidth; ++x) {
        C& v = Channels(row[x])[channel];
        // A value equal to the threshold goes high. In four-channel pixels just the alpha is
        // rewritten; the colour channels keep their values.
        v = v >= t ? high : 0;
      }
    }
  }
}

// Four-channel pixels are compared by alpha alone, so true does not mean that their colours match.
template <class P> bool CdnImageT<P>::IsUniform() const {
  constexpr int kind = Traits::kind;
  if constexpr (kind == PixelGray8 || kind == PixelRGBA || kind == PixelGray16 || kind == PixelRGBA16) {
    // An empty raster counts as uniform; the check must come before Row(0)[0] is read.
    if (storageWidth == 0 || storageHeight == 0) return true;
    constexpr int channel = Traits::channels == 4 ? 3 : 0;
    const auto first = Channels(Row(0)[0])[channel];
    for (int y = 0; y < storageHeight; ++y) {
      const P* row = Row(y);
      for (int x = 0; x < storageWidth; ++x)
        if (Channels(row[x])[channel] != first) return false;
    }
    return true;
  } else {
    // These kinds are not examined, so false says nothing about their pixels.
    return false;
  }
}

template <class P> CdnImageT<P>* CdnImageT<P>::Transform(int code) const {
  const int W = storageWidth, H = storageHeight;
  switch (code) {
    // Clockwise quarter turn: in a 3 x 2 raster, (0, 0) moves to (1, 0) and (2, 0) to (1, 2) of
    // the 2 x 3 result.
    case 0: return Remap(*this, W, H, true, [H](int x, int y) { return std::pair{H - 1 - y, x}; });
    // Mirror on the main diagonal: rows become columns.
    case 1: return Remap(*this, W, H, true, [](int x, int y) { return std::pair{y, x}; });
    // Counterclockwise quarter turn: in a 3 x 2 raster, (0, 0) moves to (0, 2).
    case 2: return Remap(*this, W, H, true, [W](int x, int y) { return std::pair{y, W - 1 - x}; });
    // Mirror on the other diagonal, so (0, 0) lands in the bottom right corner.
    case 3: return Remap(*this, W, H, true, [W, H](int x, int y) { return std::pair{H - 1 - y, W - 1 - x}; });
    case 4:
    case 7: return Remap(*this, W, H, false, [W, H](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; });
    case 5: return Remap(*this, W, H, false, [W](int x, int y) { return std::pair{W - 1 - x, y}; });
    case 6: {
      // Top to bottom flip. Columns stay put, so whole rows can be copied as bytes.
      auto* out = new CdnImageT(W, H, 0);
      for (int i = 0; i < H; ++i)
        std::memcpy(out->rows[i], rows[H - 1 - i], static_cast<std::size_t>(rowBytes));
      return out;
    }
    // An unknown code gives an unchanged copy rather than null.
    default: return Remap(*this, W, H, false, [](int x, int y) { return std::pair{x, y}; });
  }
}

template <class P> CdnImageT<P>* CdnImageT<P>::Clone() const { return new CdnImageT(*this); }

template <class P> void CdnImageT<P>::Fill(const CdnColor& color) requires std::is_same_v<P, CdnColor> {
  // Some compilers instantiate this for every pixel type of the explicit
  // instantiations below despite the constraint: compile the body only
  // where it applies.
  if constexpr (std::is_same_v<P, CdnColor>) {
    for (int y = 0; y < storageHeight; ++y) {
      P* row = Row(y);
      for (int x = 0; x < storageWidth; ++x)
        row[x] = color;
    }
  }
}

// These match the extern template lines in the header, so a new pixel type needs a line in both
// places.
template class CdnImageT<CdnGrayT<std::uint8_t>>;
template class CdnImageT<CdnColor>;
template class CdnImageT<CdnRGBA>;
template class CdnImageT<CdnGrayT<std::uint16_t>>;
template class CdnImageT<CdnColor16>;
template class CdnImageT<CdnRGBA16>;
template class CdnImageT<CdnGrayT<float>>;
template class CdnImageT<CdnRGBA32>;

}  // namespace imaging
}  // namespace zp
