#include "imaging/files/readers/HDRLoader.h"

#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/CdnRadiance.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {
constexpr int kBandRows = 100;
}

bool HDRLoader::Accept(std::FILE*, const unsigned char* header, CdnString name) {
  if (header[0] != '#' || header[1] != '?') return false;
  path = name;
  return true;
}

bool HDRLoader::GetInfo(std::FILE* file, CpdnImageInfo* info) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  int width = 0, height = 0;
  if (RadianceReadHeader(file, &width, &height, nullptr, nullptr) != 0) return false;
  const std::int64_t bytes = CdnImage::StorageBytes(width, height, 16);
  if (bytes < 0) return false;
  info->pixelKind = PixelRGBA32;
  info->byteSize = static_cast<int>(bytes);
  info->width = width;
  info->height = height;
  info->known = true;
  return true;
}

CdnImage* HDRLoader::Load(std::FILE*, CdnImage* into) {
  CdnFilePtr file(OpenImageFile(path, "rb"));
  if (!file) return Refuse("cannot open the file");
  int width = 0, height = 0;
  lastError.clear();
  if (RadianceReadHeader(file.get(), &width, &height, nullptr, nullptr) != 0) return Refuse("damaged header");
  if (CdnImage::StorageBytes(width, height, 16) < 0) return Refuse(TooLarge(width, height));
  // Damaged bands come out black, but a file must hold at least half of
  // the most compact encoding of its scanlines (flat pixels of 4 bytes, or
  // a 4-byte head and per channel a 2-byte packet per 127 pixels): a damaged
  // header must not claim a picture far larger than the file.
  const std::int64_t rle = 4 + 8 * ((std::int64_t{width} + 126) / 127);
  const std::int64_t least = std::min<std::int64_t>(4 * std::int64_t{width}, rle) * height;
  if (FileBytesFrom(file.get(), ftello(file.get())) < least / 2) return Refuse("truncated");
  std::unique_ptr<CdnImage> made;
  CdnImageRGBA32* raster = nullptr;
  try {
    raster = static_cast<CdnImageRGBA32*>(TakeOrMakeRaster(into, PixelRGBA32, width, height, made));
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse(TooLarge(width, height));
  std::vector<float> band(static_cast<std::size_t>(width) * kBandRows * 3);
  float sum = 0.0f, sumSquares = 0.0f;
  for (int top = 0; top < height; top += kBandRows) {
    const int rows = std::min(kBandRows, height - top);
    // Rows of a damaged band come out black rather than stale.
    std::fill(band.begin(), band.end(), 0.0f);
    RadianceReadScanlines(file.get(), band.data(), width, rows);
    const float* in = band.data();
    for (int y = top; y < top + rows; ++y) {
      CdnRGBA32* row = raster->Row(y);
      for (int x = 0; x < width; ++x, in += 3) {
        row[x] = CdnRGBA32{in[2], in[1], in[0], 1.0f};
        const float luminance = static_cast<float>(0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2]);
        sum += luminance;
        sumSquares += luminance * luminance;
      }
    }
  }
  const float n = static_cast<float>(width) * static_cast<float>(height);
  const float mean = sum / n;
  const float variance = sumSquares / n - mean * mean;
  raster->SetLuminanceStatistics(mean, std::sqrt(std::max(variance, 0.0f)));
  made.release();
  return raster;
}

}  // namespace imaging
}  // namespace zp
