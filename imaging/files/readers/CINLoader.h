// CINLoader: the registry's reader of Cineon film scans (10-bit logarithmic
// RGB packed in 32-bit words) into 16-bit linear colour rasters through the
// fixed conversion table kCineonToLinear.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

#include <cstdint>

namespace zp {
inline namespace imaging {

// Code value -> 16-bit linear value (generated table).
extern const std::uint16_t kCineonToLinear[1024];

class CINLoader : public CpdnLoader {
public:
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;
};

}  // namespace imaging
}  // namespace zp
