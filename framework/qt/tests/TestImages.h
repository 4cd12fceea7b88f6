// A small in-memory raster standing in for the imaging layer's CdnImage,
// with the image services over it.
#pragma once

#include "framework/qt/CdnImageServices.h"

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zp {
inline namespace imaging {

// A small raster: rows bottom-up, each padded to 4 bytes.
class CdnImage {
public:
  CdnImage(int width, int height, int kind, int channels, int bits);
  int width, height, kind, channels, bits, rowBytes;
  std::vector<std::uint8_t> pixels;
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes; }
};

}  // namespace imaging
}  // namespace zp

class TestImageServices : public CdnImageServices {
public:
  int GetWidth(const zp::CdnImage& image) const override { return image.width; }
  int GetHeight(const zp::CdnImage& image) const override { return image.height; }
  int GetPixelKind(const zp::CdnImage& image) const override { return image.kind; }
  int GetChannelCount(const zp::CdnImage& image) const override { return image.channels; }
  int GetBitsPerChannel(const zp::CdnImage& image) const override { return image.bits; }
  const std::uint8_t* GetRow(const zp::CdnImage& image, int y) const override;
  const std::uint8_t* GetPixels(const zp::CdnImage& image) const override { return image.pixels.data(); }
  zp::CdnImage* Resize(const zp::CdnImage& image, int width, int height) const override;
  // Grey 8-bit (kind 1) to 8-bit colour.
  zp::CdnImage* ToColour8(const zp::CdnImage& image) const override;
  // Files are entries of `files` (path to width and height, 8-bit colour).
  zp::CdnImage* Load(const CdnString& path) const override;
  void Delete(zp::CdnImage* image) const override { delete image; }

  std::map<QString, std::pair<int, int>> files;
  mutable int loads = 0;
};
