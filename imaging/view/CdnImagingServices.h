// CdnImageServices over the imaging layer's rasters and reader registry: the
// adapter that the program installs at start-up (kept with these tests until
// the imaging layer carries it).
#pragma once

#include "framework/qt/CdnImageServices.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnPixelConversion.h"

namespace zp {
inline namespace imaging {

class CdnImagingServices : public CdnImageServices {
public:
  int GetWidth(const CdnImage& image) const override { return image.GetWidth(); }
  int GetHeight(const CdnImage& image) const override { return image.GetHeight(); }
  int GetPixelKind(const CdnImage& image) const override { return image.GetPixelKind(); }
  int GetChannelCount(const CdnImage& image) const override { return image.GetChannelCount(); }
  int GetBitsPerChannel(const CdnImage& image) const override { return image.GetBitsPerChannel(); }
  const std::uint8_t* GetRow(const CdnImage& image, int y) const override { return image.GetRow(y); }
  // The rasters keep their rows bottom-up, padded to 4 bytes: as GL reads them.
  const std::uint8_t* GetPixels(const CdnImage& image) const override { return image.GetPixels(); }
  CdnImage* Resize(const CdnImage& image, int width, int height) const override {
    try {
      return image.Resize(width, height, 0, nullptr);
    } catch (CdnImage::EException) {
      return nullptr;
    }
  }
  CdnImage* ToColour8(const CdnImage& image) const override {
    try {
      return MakeConvertedImage(PixelColor, image);
    } catch (CdnImage::EException) {
      return nullptr;
    }
  }
  CdnImage* Load(const CdnString& path) const override {
    CpdnLoaderList loaders;
    try {
      return loaders.Load(path);
    } catch (CdnImage::EException) {
      return nullptr;
    }
  }
  void Delete(CdnImage* image) const override { delete image; }
};

}  // namespace imaging
}  // namespace zp
