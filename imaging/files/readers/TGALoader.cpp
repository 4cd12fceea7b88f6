#include "imaging/files/readers/TGALoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <cstring>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

using Header = TGALoader::Header;

bool ReadHeader(std::FILE* f, Header& h) {
  std::uint8_t b[18];
  if (std::fseek(f, 0, SEEK_SET) != 0 || !ReadExactly(f, b, 18)) return false;
  h.idLength = b[0];
  h.mapType = b[1];
  h.imageType = b[2];
  h.mapFirst = Le16(b + 3);
  h.mapLength = Le16(b + 5);
  h.mapEntryBits = b[7];
  h.xOrigin = Le16(b + 8);
  h.yOrigin = Le16(b + 10);
  h.width = Le16(b + 12);
  h.height = Le16(b + 14);
  h.depth = b[16];
  h.descriptor = b[17];
  return true;
}

// Raster kind and the bytes of one stored pixel; 0 when not decodable.
struct Decoding {
  int kind = 0;
  int pixelBytes = 0;
  bool mapped = false;
  bool rle = false;
};

Decoding Choose(const Header& h) {
  const int base = h.imageType & 7;
  const bool rle = h.imageType >= 9;
  if (h.imageType != base && h.imageType != base + 8) return {};
  if (h.depth == 8 && base == 1) return {PixelColor, 1, true, rle};
  if (h.depth == 8 && base == 3) return {PixelGray8, 1, false, rle};
  if (base != 2) return {};
  switch (h.depth) {
    case 16: return {PixelColor, 2, false, rle};
    case 24: return {PixelColor, 3, false, rle};
    case 32: return {PixelRGBA, 4, false, rle};
    default: return {};
  }
}

std::uint8_t Five(unsigned v) { return static_cast<std::uint8_t>((v * 8) | (v / 4)); }

void From16(const std::uint8_t* p, std::uint8_t* bgr) {
  const unsigned v = Le16(p);
  bgr[0] = Five(v & 31);
  bgr[1] = Five((v >> 5) & 31);
  bgr[2] = Five((v >> 10) & 31);
}

// Skips the image ID and reads (mapped) or skips the colour map. The table
// has 256 entries of blue, green, red; entries past the map stay black.
bool ReadMap(std::FILE* f, const Header& h, const Decoding& d, std::vector<std::uint8_t>& table) {
  if (std::fseek(f, 18 + h.idLength, SEEK_SET) != 0) return false;
  const int entryBytes = (h.mapEntryBits + 7) / 8;
  if (!d.mapped) {
    return h.mapLength == 0 || std::fseek(f, static_cast<long>(h.mapLength) * entryBytes, SEEK_CUR) == 0;
  }
  if (h.mapLength == 0) return false;
  if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(h.mapLength) * entryBytes);
  if (!ReadExactly(f, raw.data(), raw.size())) return false;
  table.assign(256 * 3, 0);
  const int n = h.mapLength < 256 ? h.mapLength : 256;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* e = raw.data() + static_cast<std::size_t>(i) * entryBytes;
    if (entryBytes == 2)
      From16(e, &table[3 * i]);
    else
      std::memcpy(&table[3 * i], e, 3);
  }
  return true;
}

// Stored pixel values of one row into raster pixels (left to right, or
// mirrored).
void ConvertRow(const std::uint8_t* in, int width, const Decoding& d, const std::vector<std::uint8_t>& table,
                std::uint8_t* out, bool mirror) {
  const int outBytes = PixelBytesOfKind(d.kind);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = in + static_cast<std::size_t>(x) * d.pixelBytes;
    std::uint8_t* o = out + static_cast<std::size_t>(mirror ? width - 1 - x : x) * outBytes;
    if (d.mapped)
      std::memcpy(o, &table[3 * p[0]], 3);
    else if (d.pixelBytes == 2)
      From16(p, o);
    else
      std::memcpy(o, p, static_cast<std::size_t>(d.pixelBytes));
  }
}

// Run-length packets, kept across rows.
class RleReader {
public:
  RleReader(std::FILE* f, int pixelBytes) : file(f), bytes(pixelBytes) {}
  bool Read(std::uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, out += bytes) {
      if (left == 0) {
        const int h = std::fgetc(file);
        if (h == EOF) return false;
        run = h >= 128;
        left = run ? h - 127 : h + 1;
        if (run && !ReadExactly(file, value, static_cast<std::size_t>(bytes))) return false;
      }
      if (!run && !ReadExactly(file, value, static_cast<std::size_t>(bytes))) return false;
      std::memcpy(out, value, static_cast<std::size_t>(bytes));
      --left;
    }
    return true;
  }

private:
  std::FILE* file;
  int bytes;
  int left = 0;
  bool run = false;
  std::uint8_t value[4] = {};
};

// Why a header has no decoding.
std::string UnsupportedLayout(const Header& h) {
  const int base = h.imageType & 7;
  if ((h.imageType != base && h.imageType != base + 8) || base < 1 || base > 3)
    return "unsupported image type " + std::to_string(h.imageType);
  return "unsupported bit depth " + std::to_string(h.depth);
}

}  // namespace

bool TGALoader::Accept(std::FILE* file, const unsigned char* head, CdnString) {
  std::uint8_t footer[26];
  if (std::fseek(file, -26, SEEK_END) == 0 && ReadExactly(file, footer, 26) &&
      std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0)
    return true;
  const int type = head[2];
  return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

CdnImage* TGALoader::Load(std::FILE* file, CdnImage* into) {
  *this = TGALoader{};
  if (!ReadHeader(file, header)) return Refuse("truncated");
  rightToLeft = header.descriptor & 0x10;
  topToBottom = header.descriptor & 0x20;
  const Decoding d = Choose(header);
  if (d.kind == 0) return Refuse(UnsupportedLayout(header));
  std::vector<std::uint8_t> table;
  if (!ReadMap(file, header, d, table)) return Refuse("damaged colour map");
  // Runs reach across rows: one packet covers at most 128 pixels.
  const std::int64_t pixels = std::int64_t{header.width} * header.height;
  const std::int64_t least = d.rle ? (pixels + 127) / 128 * (1 + d.pixelBytes) : pixels * d.pixelBytes;
  if (FileBytesFrom(file, ftello(file)) < least) return Refuse("truncated");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, d.kind, header.width, header.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse(TooLarge(header.width, header.height));
  const int w = header.width, h = header.height;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * d.pixelBytes);
  RleReader rle(file, d.pixelBytes);
  for (int i = 0; i < h; ++i) {
    const bool ok = d.rle ? rle.Read(row.data(), w) : ReadExactly(file, row.data(), row.size());
    if (!ok) return Refuse("truncated");
    ConvertRow(row.data(), w, d, table, raster->GetRow(topToBottom ? i : h - 1 - i), rightToLeft);
  }
  made.release();
  return raster;
}

CdnImage* TGALoader::LoadRegion(std::FILE* file, int x, int y, int w, int h) {
  *this = TGALoader{};
  if (!ReadHeader(file, header)) return nullptr;
  if (header.imageType > 3) return CpdnLoader::LoadRegion(file, x, y, w, h);
  rightToLeft = header.descriptor & 0x10;
  topToBottom = header.descriptor & 0x20;
  const int width = header.width, height = header.height;
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height) return nullptr;
  const Decoding d = Choose(header);
  std::vector<std::uint8_t> table;
  if (d.kind == 0 || !ReadMap(file, header, d, table)) return nullptr;
  const long start = std::ftell(file);
  std::unique_ptr<CdnImage> raster(NewClearedRaster(d.kind, w, h));
  if (!raster) return nullptr;
  const int fileX = rightToLeft ? width - x - w : x;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * d.pixelBytes);
  for (int r = 0; r < h; ++r) {
    const int shown = y + r;
    const long stored = topToBottom ? shown : height - 1 - shown;
    const long at = start + (stored * width + fileX) * d.pixelBytes;
    if (std::fseek(file, at, SEEK_SET) != 0 || !ReadExactly(file, row.data(), row.size())) return nullptr;
    ConvertRow(row.data(), w, d, table, raster->GetRow(r), rightToLeft);
  }
  return raster.release();
}

}  // namespace imaging
}  // namespace zp
