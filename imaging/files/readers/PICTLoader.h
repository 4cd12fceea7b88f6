// PICTLoader: the registry's reader of Quenfold PIC pictures (8-bit RGB and
// RGBA described by channel packets, uncompressed or mixed run-length).
// Packets of other channel masks, and runs past the end of a row, are refused.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class PICTLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
};

}  // namespace imaging
}  // namespace zp
