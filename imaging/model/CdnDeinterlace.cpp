/*
 * Fills in every second row of a raster from the rows beside it, in place. Deinterlace picks the
 * pixel type from the kind, TryRebuild confirms the raster's class, and RebuildField does the
 * arithmetic on all channels, alpha included.
 */
#include "imaging/model/CdnDeinterlace.h"

#include "imaging/model/CdnImageT.h"

#include <cstring>

namespace zp {
inline namespace imaging {

namespace {

template <class P> void RebuildField(CdnImageT<P>& image, bool keepEvenRows) {
  using C = typename CdnPixelTraits<P>::Channel;
  const int H = image.GetStorageHeight();
  const std::size_t values = static_cast<std::size_t>(image.GetStorageWidth()) * CdnPixelTraits<P>::channels;
  auto copyRow = [&](int to, int from) { std::memcpy(image.Row(to), image.Row(from), values * sizeof(C)); };
  if (!keepEvenRows) copyRow(0, 1);
  // The last row has no row after it, so it is copied when it belongs to the rebuilt field. With H
  // = 8 and even rows kept, row 7 copies row 6 and the loop rebuilds 1, 3 and 5.
  const bool lastRebuilt = (H % 2 == 0) == keepEvenRows;
  if (lastRebuilt) copyRow(H - 1, H - 2);
  for (int r = keepEvenRows ? 1 : 2; r <= H - 2; r += 2) {
    const C* above = Channels(*image.Row(r - 1));
    const C* below = Channels(*image.Row(r + 1));
    C* row = Channels(*image.Row(r));
    for (std::size_t k = 0; k < values; ++k) {
      if constexpr (std::is_same_v<C, float>) {
        // Float grey is cut to integers before the mean.
        const long sum = static_cast<long>(above[k]) + static_cast<long>(below[k]);
        row[k] = static_cast<float>(sum / 2);
      } else {
        // Unsigned arithmetic holds the 16-bit sum: 65535 + 65534 = 131069, halved to 65534.
        row[k] = static_cast<C>((unsigned{above[k]} + unsigned{below[k]}) / 2);
      }
    }
  }
}

template <class P> bool TryRebuild(CdnImage* image, bool keepEvenRows) {
  // A raster whose class does not match its kind is left unchanged.
  auto* typed = dynamic_cast<CdnImageT<P>*>(image);
  if (!typed) return false;
  RebuildField(*typed, keepEvenRows);
  return true;
}

}  // namespace

void Deinterlace(CdnImage* image, bool keepEvenRows) {
  if (!image || image->GetHeight() < 6) return;
  switch (image->GetPixelKind()) {
    case PixelGray8: TryRebuild<CdnGrayT<std::uint8_t>>(image, keepEvenRows); break;
    case PixelColor: TryRebuild<CdnColor>(image, keepEvenRows); break;
    case PixelRGBA: TryRebuild<CdnRGBA>(image, keepEvenRows); break;
    case PixelGray16: TryRebuild<CdnGrayT<std::uint16_t>>(image, keepEvenRows); break;
    case PixelColor16: TryRebuild<CdnColor16>(image, keepEvenRows); break;
    case PixelRGBA16: TryRebuild<CdnRGBA16>(image, keepEvenRows); break;
    case PixelGrayFloat: TryRebuild<CdnGrayT<float>>(image, keepEvenRows); break;
    default: break;  // RGBA float and tiles stay as they are
  }
}

}  // namespace imaging
}  // namespace zp
