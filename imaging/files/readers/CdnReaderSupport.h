// Helpers shared by the image readers and writers: rasters by pixel kind and
// fixed-width numbers in either byte order.
#pragma once

#include "framework/CdnByteOrder.h"
#include "imaging/model/CdnImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zp {
inline namespace imaging {

// Bytes of one pixel of a kind (0 for the tile kinds and unknown kinds).
int PixelBytesOfKind(int kind);
// A new raster of the kind, cleared so that pixels a short file never
// reaches are black; null for a kind without rasters or a size beyond the
// raster limit. Throws CdnImage::EException when memory is short.
CdnImage* NewClearedRaster(int kind, int width, int height);
// into when it has the kind and size, else a new cleared raster owned by
// made. Null (nothing made) for a size beyond the raster limit. Throws
// CdnImage::EException when memory is short.
CdnImage* TakeOrMakeRaster(CdnImage* into, int kind, int width, int height, std::unique_ptr<CdnImage>& made);

// Bytes from offset to the end of the file, 0 when the file is shorter; -1
// when the size cannot be told. The position of the file is kept. Readers
// compare it with the least their pixel data can take before they make a
// raster, so that a damaged header cannot claim a huge picture.
std::int64_t FileBytesFrom(std::FILE* file, std::int64_t offset);

// Byte order: Be16, Be32, Le16, Le32, PutBe16, PutLe16 of framework/CdnByteOrder.h.
// Exactly n bytes from file.
inline bool ReadExactly(std::FILE* file, void* data, std::size_t n) {
  return n == 0 || std::fread(data, 1, n, file) == n;
}
// Exactly n bytes to file.
inline bool WriteExactly(std::FILE* file, const void* data, std::size_t n) {
  return n == 0 || std::fwrite(data, 1, n, file) == n;
}

}  // namespace imaging
}  // namespace zp
