// SGILoader: the registry's reader of SGI image files: grey, RGB and RGBA of
// 8 or 16-bit samples, verbatim or (8 bits) run-length encoded. Scanlines
// longer than their buffer or unpacking past the row are refused.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class SGILoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;
};

}  // namespace imaging
}  // namespace zp
