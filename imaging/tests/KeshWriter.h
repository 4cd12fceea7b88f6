// A Kesh file writer for the tests (the system itself only reads Kesh files).
#pragma once

#include "imaging/model/CdnImage.h"

#include <cstdint>
#include <vector>

namespace imaging_test {

// The raster (8 or 16-bit grey, RGB or RGBA) as a Kesh file of tiles of the
// given size, uncompressed or run-length encoded.
std::vector<std::uint8_t> WriteKesh(const zp::CdnImage& image, int tileSize, bool runLength);

}  // namespace imaging_test
