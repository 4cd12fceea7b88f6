// TGALoader: the registry's reader of TGA files: colour-mapped (8-bit
// indices), true-colour (16, 24, 32 bits) and grey, raw or run-length
// encoded, in any row and column order. Colour maps of entries other than
// 15, 16, 24 or 32 bits, and true-colour or grey files whose image type does
// not match their depth, are refused. Indices beyond the map give black.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

#include <cstdint>

namespace zp {
inline namespace imaging {

class TGALoader : public CpdnLoader {
public:
  // Footer signature "TRUEVISION-XFILE", or image type 1, 2, 3, 9, 10, 11.
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  // Raw files are read row by row from the file; run-length files through Load.
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;

  struct Header {
    std::uint8_t idLength = 0, mapType = 0, imageType = 0;
    std::uint16_t mapFirst = 0, mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t xOrigin = 0, yOrigin = 0, width = 0, height = 0;
    std::uint8_t depth = 0, descriptor = 0;
  };

private:
  Header header;
  [[maybe_unused]] std::uint32_t extensionOffset = 0, developerOffset = 0;
  [[maybe_unused]] std::uint8_t signature[18] = {};
  bool rightToLeft = false;
  bool topToBottom = false;
};

}  // namespace imaging
}  // namespace zp
