// The video compressors of the AVI writer; stands in for the platform's
// installable compression manager. Two exist:
// - "DIB " (uncompressed): the raster's bottom-up pixel block as it is;
// - "MJPG" (motion JPEG): each frame a JPEG from our JPEG encoder, at the
//   quality of the compressor settings (1..100, from the 0..10000 scale;
//   0, no quality set, means 7500).
// The code "MSVC", which the export dialog asks for, has no compressor here
// and falls back to "MJPG" (lossy like it, same quality scale). Any other
// code has no compressor.
#pragma once

#include "framework/CdnString.h"
#include "imaging/model/CdnImage.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace imaging {

namespace CdnVideoCompressor {

constexpr std::uint32_t CodeDIB = 0x20424944;   // "DIB "
constexpr std::uint32_t CodeMJPG = 0x47504A4D;  // "MJPG"
constexpr std::uint32_t CodeMSVC = 0x4356534D;  // "MSVC"

// The compressor that writes a code (after the fallback), 0 when none.
std::uint32_t Resolve(std::uint32_t code);
// Short name of the compressor of a code, empty when there is none.
CdnString ShortName(std::uint32_t code);

// Compressor state bytes: the quality (0..10000) as 4 bytes, low first.
std::vector<std::uint8_t> MakeState(int quality);
// The quality a state holds; fallback when the state is not one of ours.
int QualityOfState(const std::vector<std::uint8_t>& state, int fallback);

// Stream format of frames of one raster layout: the bitmap header and colour
// table the stream declares. False for a raster without a display header.
bool MakeFormat(std::uint32_t compressor, const CdnImage& frame, std::vector<std::uint8_t>& format);
// One frame's data; false when it cannot be compressed.
bool Compress(std::uint32_t compressor, int quality, const CdnImage& frame, std::vector<std::uint8_t>& data);

}  // namespace CdnVideoCompressor

}  // namespace imaging
}  // namespace zp
