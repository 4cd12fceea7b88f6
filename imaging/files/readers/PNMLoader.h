// PNMLoader: the registry's reader of binary PGM ("P5") and PPM ("P6")
// files; every sample is one byte whatever the maximum value says.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class PNMLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  // Null for a bad header or a short row.
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  // Reads only the rectangle's rows and columns.
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;
};

}  // namespace imaging
}  // namespace zp
