/*
 * Decodes Cineon scans whose pixels are three 10-bit codes in one big-endian 32-bit word, turning
 * each code into a 16-bit value through a table. Whole pictures and regions share the header check
 * and the word conversion. A full load reads the rows in sequence after one seek, while a region
 * seeks to each of its rows.
 */
#include "imaging/files/readers/CINLoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct CineonHeader {
  std::uint32_t dataOffset = 0;
  int width = 0, height = 0;
};

// Reads from the start of the file, wherever the stream stood. Sizes are limited to 0x7FFFFF so
// that they fit an int and width * height * 4 stays within 64 bits.
bool ReadCineonHeader(std::FILE* f, CineonHeader& h) {
  std::uint8_t b[1024];
  if (std::fseek(f, 0, SEEK_SET) != 0 || !ReadExactly(f, b, sizeof b)) return false;
  if (b[0] != 128 || b[1] != 42 || b[2] != 95 || b[3] != 215) return false;
  h.dataOffset = Be32(b + 4);
  const std::uint32_t width = Be32(b + 200), height = Be32(b + 204);
  const bool format = b[192] == 0 && b[193] == 3 && b[198] == 10 && b[680] == 0 && b[681] == 5 && b[682] == 0 &&
                      b[683] == 0 && Be32(b + 684) == 0 && Be32(b + 688) == 0;
  if (!format || width > 0x7FFFFF || height > 0x7FFFFF) return false;
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);
  return true;
}

// Skips the two lowest bits and stores the lowest code first. The word 0x00C02004 holds the codes
// 1, 2 and 3, which go to out[0], out[1] and out[2] after the lookup. The mask keeps each index
// inside the 1024 entries.
void ConvertWords(const std::uint8_t* words, int count, std::uint16_t* out) {
  for (int x = 0; x < count; ++x) {
    const std::uint32_t v = Be32(words + 4 * x);
    out[3 * x] = kCineonToLinear[(v >> 2) & 1023];
    out[3 * x + 1] = kCineonToLinear[(v >> 12) & 1023];
    out[3 * x + 2] = kCineonToLinear[(v >> 22) & 1023];
  }
}

}  // namespace

// Tests only the four leading bytes, so a Cineon file of another layout is accepted here and
// refused by Load with a reason.
bool CINLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return header[0] == 128 && header[1] == 42 && header[2] == 95 && header[3] == 215;
}

CdnImage* CINLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  CineonHeader h;
  if (!ReadCineonHeader(file, h)) return Refuse("not a 10-bit packed Cineon file");
  // One 32-bit word per pixel.
  if (FileBytesFrom(file, h.dataOffset) < std::int64_t{h.width} * h.height * 4) return Refuse("pixel data ends early");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, PixelColor16, h.width, h.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse("picture too large");
  if (std::fseek(file, static_cast<long>(h.dataOffset), SEEK_SET) != 0)
    return Refuse("image data offset outside the file");
  std::vector<std::uint8_t> words(static_cast<std::size_t>(h.width) * 4);
  for (int y = 0; y < h.height; ++y) {
    if (!ReadExactly(file, words.data(), words.size())) return Refuse("pixel data ends early");
    ConvertWords(words.data(), h.width, reinterpret_cast<std::uint16_t*>(raster->GetRow(y)));
  }
  // Until this point made frees a new raster on any early return. When into was reused made is
  // empty, and the release changes nothing.
  made.release();
  return raster;
}

CdnImage* CINLoader::LoadRegion(std::FILE* file, int x, int y, int w, int hh) {
  lastError.clear();
  CineonHeader h;
  if (!ReadCineonHeader(file, h)) return Refuse("not a 10-bit packed Cineon file");
  // A region must lie wholly inside the picture; it is not clipped.
  if (x < 0 || y < 0 || w < 0 || hh < 0 || x + w > h.width || y + hh > h.height) return nullptr;
  std::unique_ptr<CdnImage> raster(NewClearedRaster(PixelColor16, w, hh));
  if (!raster) return nullptr;
  std::vector<std::uint8_t> words(static_cast<std::size_t>(w) * 4);
  for (int i = 0; i < hh; ++i) {
    // Counts whole rows of the full picture, then x pixels, at 4 bytes each. With data at 2048, a
    // width of 100, x = 10 and y = 2, the first row is read from 2048 + 210 * 4 = 2888.
    const std::int64_t at = h.dataOffset + ((std::int64_t{y} + i) * h.width + x) * 4;
    // std::fseek takes a long, which may have only 32 bits, so larger offsets are refused before
    // the cast.
    if (at > 0x7FFFFFFF || std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
        !ReadExactly(file, words.data(), words.size()))
      return Refuse("pixel data ends early");
    ConvertWords(words.data(), w, reinterpret_cast<std::uint16_t*>(raster->GetRow(i)));
  }
  return raster.release();
}

}  // namespace imaging
}  // namespace zp
