#pragma once
// A JPEG or PNG texture decoded into bottom-up RGB texels.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace converters {

/// An allocator whose elements start uninitialised when no value is given,
/// so that sizing a texel buffer does not write it once before the decoder.
template <typename T> struct CDefaultInitAllocator : std::allocator<T> {
  template <typename U> struct rebind { using other = CDefaultInitAllocator<U>; };
  using std::allocator<T>::allocator;
  template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <typename U, typename... Args> void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

/// W x H texels of three 8-bit components, row 0 being the image's last
/// scanline, so that texture coordinate v = 0 lies at the bottom edge.
struct CJpegTexture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t, CDefaultInitAllocator<uint8_t>> rgb;

  /// When the decoder warned (a file cut short, damaged data it went past):
  /// its first warning, and the first scanline (counted from the image's
  /// top) it may have made up rather than read; empty and `height` when the
  /// image decoded cleanly.
  std::string damage;
  int damagedFromScanline = 0;

  enum class Result {
    Decoded,    // the texels are set (`damage` says whether all were read)
    NoTexture,  // no path
    NotRgb,     // the image is not RGB (grey or CMYK); `reason` says which
    Missing,    // the file does not open; `reason` holds the system's reason
    Corrupt,    // the decoder stopped on bad data; `reason` says why
  };

  /// Decodes the image file at `path`: PNG when it starts with the PNG
  /// signature, else JPEG. After the colour space has been checked the
  /// message "loading <path> <W> <H>" goes to `messages` (may be null). On
  /// any result other than Decoded the texture is left empty.
  ///
  /// PNG is decoded as the client's image reader decodes it: palette images
  /// take their palette's colours, alpha is left out, 16-bit samples keep
  /// their high byte, and any libpng error or warning refuses the file
  /// (Corrupt); grey images are NotRgb, as grey JPEG files are.
  Result Decode(const std::string& path, std::FILE* messages, std::string& reason);

  /// Whether the texel at (u, v) lies in the rows the decoder may have made
  /// up (see `damage`).
  bool IsDamagedAt(float v) const {
    if (damage.empty() || height <= 0) return false;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    int row = static_cast<int>(v * static_cast<float>(height));
    if (row >= height) row = height - 1;
    return height - 1 - row >= damagedFromScanline;
  }

  /// The texel at texture coordinate (u, v): each clamped to [0, 1] (NaN
  /// taken as 0), row = trunc(v x H) and column = trunc(u x W) in float
  /// arithmetic, u or v of exactly 1 taking the last row or column.
  const uint8_t* Texel(float u, float v) const {
    u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    int row = static_cast<int>(v * static_cast<float>(height));
    int column = static_cast<int>(u * static_cast<float>(width));
    if (row >= height) row = height - 1;
    if (column >= width) column = width - 1;
    return rgb.data() + (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 3;
  }

private:
  Result DecodeJpeg(std::FILE* file, const std::string& path, std::FILE* messages, std::string& reason);
  Result DecodePng(std::FILE* file, const std::string& path, std::FILE* messages, std::string& reason);
};

}  // namespace converters
