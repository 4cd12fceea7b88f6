/*
 * Supplies the answers of a loader that overrides nothing: no mask, no pixel kind, no information,
 * and regions cut from the fully decoded picture.
 */
#include "imaging/files/CpdnLoader.h"

#include <memory>

CdnImage* CpdnLoader::LoadRegion(std::FILE* file, int x, int y, int width, int height) {
  // whole owns the full picture and frees it once the region has been copied.
  std::unique_ptr<CdnImage> whole(Load(file, nullptr));
  if (!whole)
    return nullptr;
  return whole->CopyRegion(x, y, width, height, nullptr);
}

bool CpdnLoader::HasLayerMask(std::FILE*) {
  return false;
}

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
