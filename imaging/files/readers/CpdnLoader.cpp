/*
 * Supplies what a reader inherits when it overrides only Accept and Load: regions are cut from a
 * full decode, and the header queries fail with neutral values.
 */
#include "imaging/files/readers/CpdnLoader.h"

#include <cstdint>
#include <memory>

namespace zp {
inline namespace imaging {

CdnImage* CpdnLoader::LoadRegion(std::FILE* file, int x, int y, int width, int height) {
  // The full picture is freed on every return path, so a refused rectangle still costs a whole
  // decode.
  std::unique_ptr<CdnImage> whole(Load(file, nullptr));
  if (!whole) return nullptr;
  // A rectangle outside the picture is a failure, not an empty raster.
  if (x < 0 || y < 0 || width < 0 || height < 0 || std::int64_t{x} + width > whole->GetWidth() ||
      std::int64_t{y} + height > whole->GetHeight())
    return nullptr;
  return whole->CopyRegion(x, y, width, height, nullptr);
}

bool CpdnLoader::HasLayerMask(std::FILE*) { return false; }

bool CpdnLoader::GetPixelKind(std::FILE*, int& kind) {
  kind = 0;
  return false;
}

bool CpdnLoader::GetInfo(std::FILE*, CpdnImageInfo* info) {
  info->pixelKind = 0;
  info->byteSize = -1;
  info->width = 0;
  info->height = 0;
  return false;
}

}  // namespace imaging
}  // namespace zp
