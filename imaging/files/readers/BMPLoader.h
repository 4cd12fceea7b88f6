// BMPLoader: the registry's reader of uncompressed bottom-up Windows bitmaps
// of 1, 4, 8, 24 and 32 bits (a 40-byte information header and a full colour
// table are assumed). 1-bit pixels become grey 0 or 255; 4 and 8-bit ones go
// through the colour table. Rows the file does not hold stay black.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

namespace zp {
inline namespace imaging {

class BMPLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
};

}  // namespace imaging
}  // namespace zp
