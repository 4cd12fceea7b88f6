// PNGLoader: the registry's reader of PNG files. Grey below 8 bits is
// expanded, grey with alpha loses its alpha, palette images of 8 bits give
// their indices as grey (fewer bits are refused), 16-bit samples come in the
// machine's order. Any libpng error or warning makes Load return null.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class PNGLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  // Kind Load would make (0 for a refused layout); false when the header
  // cannot be read.
  bool GetPixelKind(std::FILE* file, int& kind) override;
  // Size and kind from the header alone; false for a layout Load refuses.
  bool GetInfo(std::FILE* file, CpdnImageInfo* info) override;
};

}  // namespace imaging
}  // namespace zp
