// JPGLoader: the registry's reader of JPEG files. Grey files decode to 8-bit
// grey rasters, RGB and YCbCr files to 8-bit colour (blue, green, red);
// CMYK and YCCK files are described by GetInfo but not decoded. Each call
// makes and releases its own decompressor, so one reader serves any number
// of files in turn. A file cut short is a failure.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class JPGLoader : public CpdnLoader {
public:
  // True for a file starting with the start-of-image marker FF D8.
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  // Decodes only down to the last wanted row; null for a rectangle that is
  // not inside the picture. A raster allocation failure is thrown.
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;
  // False also when the decoded pixels would exceed the raster size limit.
  bool GetInfo(std::FILE* file, CpdnImageInfo* info) override;
};

}  // namespace imaging
}  // namespace zp
