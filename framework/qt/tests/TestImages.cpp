/*
 * Supplies the raster and the image services that the texture tests run on. Rows are addressed
 * from the top while the buffer holds the bottom row first, and the images made here belong to the
 * caller until Delete().
 */
#include "TestImages.h"

#include <algorithm>

using zp::CdnImage;

// Rows are rounded up to 4 bytes: 5 pixels of 3 channels at 8 bits take 15 bytes, and (15 + 3) / 4
// * 4 gives 16.
CdnImage::CdnImage(int width, int height, int kind, int channels, int bits)
    : width(width),
      height(height),
      kind(kind),
      channels(channels),
      bits(bits),
      rowBytes((width * channels * bits / 8 + 3) / 4 * 4),
      pixels(static_cast<std::size_t>(rowBytes) * height) {}

const std::uint8_t* TestImageServices::GetRow(const CdnImage& image, int y) const {
  if (y < 0 || y >= image.height) return nullptr;
  return image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.rowBytes;
}

CdnImage* TestImageServices::Resize(const CdnImage& image, int width, int height) const {
  auto* copy = new CdnImage(width, height, image.kind, image.channels, image.bits);
  const int pixelBytes = image.channels * image.bits / 8;
  for (int y = 0; y < height; ++y) {
    // Picks the source row by integer scaling: from 480 rows to 240, row 100 copies row 200.
    const std::uint8_t* source = GetRow(image, y * image.height / height);
    std::uint8_t* target = copy->Row(y);
    for (int x = 0; x < width; ++x)
      std::copy_n(source + (x * image.width / width) * pixelBytes, pixelBytes, target + x * pixelBytes);
  }
  return copy;
}

CdnImage* TestImageServices::ToColour8(const CdnImage& image) const {
  auto* colour = new CdnImage(image.width, image.height, 2, 3, 8);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t grey = GetRow(image, y)[x];
      std::fill_n(colour->Row(y) + x * 3, 3, grey);
    }
  return colour;
}

CdnImage* TestImageServices::Load(const CdnString& path) const {
  // Counted before the lookup, so failed loads count too.
  ++loads;
  const auto it = files.find(path.ToQString());
  if (it == files.end()) return nullptr;
  return new CdnImage(it->second.first, it->second.second, 2, 3, 8);
}
