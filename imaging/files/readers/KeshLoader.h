// KeshLoader: the registry's reader of Kesh tiled images (IFF "FOR4" group of
// type "CIMG" with a "TBHD" header and "RGBA" tiles inside a "TBMP" group),
// 8 or 16-bit, uncompressed or run-length tiles. Tiles outside the picture,
// run-length overruns and chunks that reach past the end of the file are
// refused.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class KeshLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
};

}  // namespace imaging
}  // namespace zp
