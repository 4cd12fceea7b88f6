// The PNM and BMP readers.
#include "imaging/files/readers/BMPLoader.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/readers/PNMLoader.h"
#include "imaging/model/CdnImageT.h"

#include <cstring>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct PnmHeader {
  int type = 0;  // '5' or '6'
  int width = 0, height = 0;
  long dataStart = 0;
};

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void SkipComment(std::FILE* f, int& c) {
  while (c != EOF && c != '\n' && c != '\r')
    c = std::fgetc(f);
}

// Next header number; -1 for a bad character, the end of the file or a value
// beyond the raster limits.
int PnmNumber(std::FILE* f) {
  int c = std::fgetc(f);
  for (;;) {
    if (c == '#') {
      SkipComment(f, c);
      if (c == EOF) return -1;
      c = std::fgetc(f);
    } else if (IsBlank(c)) {
      c = std::fgetc(f);
    } else {
      break;
    }
  }
  if (c < '0' || c > '9') return -1;
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > 0x7FFFFFFF / 16) return -1;
    c = std::fgetc(f);
  }
  if (c == '#') SkipComment(f, c);
  return static_cast<int>(v);
}

// Null when the header was read; otherwise why not.
const char* ReadPnmHeader(std::FILE* f, PnmHeader& h) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return "cannot read the file";
  const int p = std::fgetc(f), t = std::fgetc(f);
  if (p == EOF || t == EOF) return "truncated";
  if (t != '5' && t != '6') return "unsupported PNM variant (only binary grey P5 and colour P6 are read)";
  h.type = t;
  h.width = PnmNumber(f);
  h.height = PnmNumber(f);
  const int max = PnmNumber(f);
  if (h.width < 0 || h.height < 0 || max < 0) return "damaged header";
  if (max > 255) return "unsupported bit depth 16";
  // A picture without pixels is empty both ways: a zero width must not
  // leave a row table of a huge height.
  if (h.width == 0 || h.height == 0) h.width = h.height = 0;
  h.dataStart = std::ftell(f);
  return h.dataStart > 0 ? nullptr : "truncated";
}

void SwapFirstAndThird(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x)
    std::swap(row[3 * x], row[3 * x + 2]);
}

}  // namespace

bool PNMLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return header[0] == 'P' && (header[1] == '5' || header[1] == '6');
}

CdnImage* PNMLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  PnmHeader h;
  if (const char* why = ReadPnmHeader(file, h)) return Refuse(why);
  const int kind = h.type == '5' ? PixelGray8 : PixelColor;
  if (CdnImage::StorageBytes(h.width, h.height, PixelBytesOfKind(kind)) < 0) return Refuse(TooLarge(h.width, h.height));
  if (FileBytesFrom(file, h.dataStart) < std::int64_t{h.width} * h.height * (kind == PixelGray8 ? 1 : 3))
    return Refuse("truncated");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, kind, h.width, h.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse(TooLarge(h.width, h.height));
  const std::size_t bytes = static_cast<std::size_t>(h.width) * (kind == PixelGray8 ? 1 : 3);
  for (int y = 0; y < h.height; ++y) {
    if (!ReadExactly(file, raster->GetRow(y), bytes)) return Refuse("truncated");
    if (kind == PixelColor) SwapFirstAndThird(raster->GetRow(y), h.width);
  }
  made.release();
  return raster;
}

CdnImage* PNMLoader::LoadRegion(std::FILE* file, int x, int y, int w, int h) {
  PnmHeader head;
  lastError.clear();
  if (const char* why = ReadPnmHeader(file, head)) return Refuse(why);
  if (x < 0 || y < 0 || w < 0 || h < 0 || std::int64_t{x} + w > head.width || std::int64_t{y} + h > head.height)
    return nullptr;
  const int kind = head.type == '5' ? PixelGray8 : PixelColor;
  const int bpp = kind == PixelGray8 ? 1 : 3;
  std::unique_ptr<CdnImage> raster(NewClearedRaster(kind, w, h));
  if (!raster) return nullptr;
  for (int i = 0; i < h; ++i) {
    const std::int64_t at = head.dataStart + ((std::int64_t{y} + i) * head.width + x) * bpp;
    if (at > 0x7FFFFFFF || std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
        !ReadExactly(file, raster->GetRow(i), static_cast<std::size_t>(w) * bpp))
      return nullptr;
    if (kind == PixelColor) SwapFirstAndThird(raster->GetRow(i), w);
  }
  return raster.release();
}

namespace {

struct BmpHeader {
  std::int32_t width = 0, height = 0;
  std::uint16_t planes = 0, bits = 0;
  std::uint32_t compression = 0;
};

bool ReadBmpHeader(std::FILE* f, BmpHeader& h) {
  std::uint8_t b[54];
  if (std::fseek(f, 0, SEEK_SET) != 0 || !ReadExactly(f, b, sizeof b)) return false;
  h.width = static_cast<std::int32_t>(Le32(b + 18));
  h.height = static_cast<std::int32_t>(Le32(b + 22));
  h.planes = Le16(b + 26);
  h.bits = Le16(b + 28);
  h.compression = Le32(b + 30);
  return true;
}

}  // namespace

// Null for a header this reader decodes; otherwise why not.
const char* BmpUnsupported(const BmpHeader& h, std::string& text) {
  if (h.planes != 1) return "damaged header";
  if (h.compression != 0) return "unsupported compressed BMP";
  if (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24 || h.bits == 32) return nullptr;
  text = "unsupported bit depth " + std::to_string(h.bits);
  return text.c_str();
}

// Every file that starts as a BMP is taken, so that one the reader cannot
// decode is refused with its reason rather than passed to other readers.
bool BMPLoader::Accept(std::FILE* file, const unsigned char* header, CdnString) {
  BmpHeader h;
  return header[0] == 'B' && header[1] == 'M' && ReadBmpHeader(file, h);
}

CdnImage* BMPLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  BmpHeader h;
  if (!ReadBmpHeader(file, h)) return Refuse("truncated");
  std::string text;
  if (const char* why = BmpUnsupported(h, text)) return Refuse(why);
  std::uint8_t table[256 * 4] = {};
  if (h.bits <= 8 && !ReadExactly(file, table, std::size_t{4} << h.bits)) return Refuse("truncated");
  const int kind = h.bits == 1 ? PixelGray8 : h.bits == 32 ? PixelRGBA : PixelColor;
  const int width = h.width > 0 && h.height > 0 ? h.width : 0;
  const int height = h.width > 0 && h.height > 0 ? h.height : 0;
  if (CdnImage::StorageBytes(width, height, PixelBytesOfKind(kind)) < 0) return Refuse(TooLarge(h.width, h.height));
  const std::int64_t stored = (std::int64_t{width} * h.bits + 31) / 32 * 4;
  // A short file still gives a raster, but only when it holds at least half
  // of the pixel data: a damaged header must not claim a picture far larger
  // than the file.
  if (FileBytesFrom(file, ftello(file)) < stored * height / 2) return Refuse("truncated");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, kind, width, height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse(TooLarge(width, height));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(stored));
  for (int y = height - 1; y >= 0; --y) {
    // A short file leaves the remaining rows as they were (cleared when made here).
    if (!ReadExactly(file, row.data(), row.size())) break;
    std::uint8_t* out = raster->GetRow(y);
    switch (h.bits) {
      case 1:
        for (int x = 0; x < width; ++x)
          out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        break;
      case 4:
      case 8:
        for (int x = 0; x < width; ++x) {
          const int i = h.bits == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
          std::memcpy(out + 3 * x, table + 4 * i, 3);
        }
        break;
      case 24: std::memcpy(out, row.data(), static_cast<std::size_t>(width) * 3); break;
      default: std::memcpy(out, row.data(), static_cast<std::size_t>(width) * 4); break;
    }
  }
  made.release();
  return raster;
}

}  // namespace imaging
}  // namespace zp
