// CdnBitmapInfo: the display-bitmap header of a raster, kept as data.
//
// Stands in for the Windows device-independent bitmap header (40 bytes, the
// field layout of BITMAPINFOHEADER) with its colour table. No display bitmap
// is ever created from it on this platform; it only records what the pixel
// buffer looks like (bottom-up rows of 4-byte-rounded length).
#pragma once

#include <cstdint>
#include <vector>

namespace zp {
inline namespace imaging {

struct CdnBitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: bottom-up rows
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;  // uncompressed RGB
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};
static_assert(sizeof(CdnBitmapInfoHeader) == 40, "the header is 40 bytes on disk and in memory");

struct CdnRGBQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
};

struct CdnBitmapInfo {
  CdnBitmapInfoHeader header;
  std::vector<CdnRGBQuad> colors;  // 2^bits entries for 8 bits and less, else none

  // Header of a bottom-up uncompressed bitmap; 8-bit bitmaps get a grey ramp.
  CdnBitmapInfo(int width, int height, int bitsPerPixel);

  // 40 bytes of header plus 4 per colour-table entry.
  int ByteSize() const { return 40 + 4 * static_cast<int>(colors.size()); }
};

// Display bitmap handle; no platform bitmap exists here, so it is always null.
using CdnBitmapHandle = void*;

}  // namespace imaging
}  // namespace zp
