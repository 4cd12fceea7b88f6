/*
 * Gives readers rasters of the right kind and size, and tells them how much data a file still
 * holds. The size table for pixel kinds also decides which kinds can have a raster at all.
 */
#include "imaging/files/readers/CdnReaderSupport.h"

#include "imaging/model/CdnImageT.h"

#include <algorithm>
#include <sys/types.h>

namespace zp {
inline namespace imaging {

int PixelBytesOfKind(int kind) {
  switch (kind) {
    case PixelGray8: return 1;
    case PixelColor: return 3;
    case PixelRGBA: return 4;
    case PixelGray16: return 2;
    case PixelColor16: return 6;
    case PixelRGBA16: return 8;
    case PixelGrayFloat: return 4;
    case PixelRGBA32: return 16;
    default: return 0;
  }
}

CdnImage* NewClearedRaster(int kind, int w, int h) {
  const int bytes = PixelBytesOfKind(kind);
  // The size is checked before a constructor runs; a negative result means that it cannot be
  // stored.
  if (bytes == 0 || CdnImage::StorageBytes(w, h, bytes, kind == PixelGrayFloat ? 16 : 4) < 0) return nullptr;
  switch (kind) {
    case PixelGray8: return new CdnImageGray8(w, h, 1);
    case PixelColor: return new CdnImageColor(w, h, 1);
    case PixelRGBA: return new CdnImageRGBA(w, h, 1);
    case PixelGray16: return new CdnImageGray16(w, h, 1);
    case PixelColor16: return new CdnImageColor16(w, h, 1);
    case PixelRGBA16: return new CdnImageRGBA16(w, h, 1);
    case PixelGrayFloat: return new CdnImageFloat(w, h, 1);
    case PixelRGBA32: return new CdnImageRGBA32(w, h, 1);
    default: return nullptr;
  }
}

CdnImage* TakeOrMakeRaster(CdnImage* into, int kind, int w, int h, std::unique_ptr<CdnImage>& made) {
  // A reused raster is not cleared, and made stays empty so that the caller's picture is not freed
  // with it.
  if (into && into->GetPixelKind() == kind && into->GetWidth() == w && into->GetHeight() == h && into->GetPixels())
    return into;
  made.reset(NewClearedRaster(kind, w, h));
  return made.get();
}

std::int64_t FileBytesFrom(std::FILE* file, std::int64_t offset) {
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file);
  // Seeks back before testing end, so the position is restored even when ftello failed. For a
  // 100-byte file, offset 40 gives 60 and offset 150 gives 0.
  if (fseeko(file, here, SEEK_SET) != 0 || end < 0) return -1;
  return std::max<std::int64_t>(0, std::int64_t{end} - offset);
}

}  // namespace imaging
}  // namespace zp
