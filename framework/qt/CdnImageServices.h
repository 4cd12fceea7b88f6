// CdnImageServices: what the interactive layer uses of framework images
// (CdnImage) and of the image file readers. Both live in the imaging layer,
// above the framework, which implements this interface and installs it once
// at start-up; the framework only passes CdnImage pointers through it.
//
// Pixel kinds (GetPixelKind): 2 8-bit colour (blue, green, red), 4 8-bit
// colour with alpha, 16 16-bit colour, 32 16-bit colour with alpha, 128 float
// colour with alpha; other kinds are converted with ToColour8.
#pragma once

#include "framework/CdnMissingHook.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
}  // namespace zp

class CdnImageServices {
public:
  virtual ~CdnImageServices();

  virtual int GetWidth(const zp::CdnImage& image) const = 0;
  virtual int GetHeight(const zp::CdnImage& image) const = 0;
  virtual int GetPixelKind(const zp::CdnImage& image) const = 0;
  virtual int GetChannelCount(const zp::CdnImage& image) const = 0;
  virtual int GetBitsPerChannel(const zp::CdnImage& image) const = 0;
  // Row y, 0 being the top row; null outside the image.
  virtual const std::uint8_t* GetRow(const zp::CdnImage& image, int y) const = 0;
  // The pixel buffer as OpenGL reads it: the bottom row first, each row
  // padded to a multiple of 4 bytes.
  virtual const std::uint8_t* GetPixels(const zp::CdnImage& image) const = 0;
  // New images owned by the caller (release with Delete); null on failure.
  virtual zp::CdnImage* Resize(const zp::CdnImage& image, int width, int height) const = 0;
  virtual zp::CdnImage* ToColour8(const zp::CdnImage& image) const = 0;
  // Reads an image file through the registered readers; null when no reader
  // takes it or it cannot be read.
  virtual zp::CdnImage* Load(const CdnString& path) const = 0;
  virtual void Delete(zp::CdnImage* image) const = 0;

  // The installed services (not owned; null until installed). Get is asked
  // where the services are needed: without them it reports the missing hook
  // once (CdnReportMissingHook); IsInstalled only tells.
  static void Install(const CdnImageServices* services);
  static const CdnImageServices* Get();
  static bool IsInstalled();
  static constexpr const char* kHook = "the image services (CdnImageServices::Install)";
  static constexpr const char* kInstaller = "the imaging layer installs them";
  static const CdnSeam kSeam;
};
