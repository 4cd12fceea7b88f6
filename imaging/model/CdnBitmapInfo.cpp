#include "imaging/model/CdnBitmapInfo.h"

namespace zp {
inline namespace imaging {

CdnBitmapInfo::CdnBitmapInfo(int width, int height, int bitsPerPixel) {
  header.width = width;
  header.height = height;
  header.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
  // Computed wide: the header of an oversized request is only data, the
  // storage check refuses the request itself.
  const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * (bitsPerPixel / 8) + 3) & ~std::int64_t{3};
  header.sizeImage = static_cast<std::uint32_t>(rowBytes * height);
  if (bitsPerPixel <= 8) {
    const int entries = 1 << bitsPerPixel;
    header.clrUsed = static_cast<std::uint32_t>(entries);
    colors.resize(static_cast<std::size_t>(entries));
    if (bitsPerPixel == 8) {
      for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        colors[static_cast<std::size_t>(i)] = CdnRGBQuad{v, v, v, 0};
      }
    }
  }
}

}  // namespace imaging
}  // namespace zp
