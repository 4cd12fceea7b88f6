// HDRLoader: the registry's reader of Radiance RGBE files ("#?" magic). It
// decodes to float RGBA rasters (alpha 1) and stores the luminance mean and
// deviation of the picture in the raster.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class HDRLoader : public CpdnLoader {
public:
  // True when the header starts with "#?"; the name is kept for Load.
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  // Decodes the file named at Accept. Damaged pixel bands do not fail the
  // load; their rows are left cleared.
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  bool GetInfo(std::FILE* file, CpdnImageInfo* info) override;

private:
  CdnString path;
};

}  // namespace imaging
}  // namespace zp
