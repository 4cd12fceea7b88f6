/*
 * Decodes a tiled picture held in nested, big-endian chunks into a raster. ChunkReader walks the
 * chunks: Next enters one and End leaves it by its recorded start, so Load may stop reading a
 * chunk's data anywhere. Load goes through the outer group, the picture header and the tile group
 * in that order, checks the picture's size against the file before it takes a raster, then writes
 * the tiles through PutSample. A raster made here stays owned by a local pointer until the last
 * tile is in, so a refusal frees it; a reused one may be left partly written.
 */
#include "imaging/files/readers/KeshLoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct Chunk {
  std::uint32_t tag = 0;
  long position = 0;  // of the tag
  std::uint32_t size = 0;
  std::uint32_t groupType = 0;  // 0 for a plain chunk
};

constexpr std::uint32_t Tag(const char (&t)[5]) { return CdnFourCC(t); }

// Chunk headers and ends over one file; every chunk must lie inside the file.
class ChunkReader {
public:
  explicit ChunkReader(std::FILE* f) : file(f) {
    if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
  }

  // Leaves the file at the chunk's data, or for a group just after its type, so that the following
  // call reads the group's first child. The size is widened to 64 bits before the sum, since a
  // 32-bit sum could wrap and pass the test against the file size.
  bool Next(Chunk& c) {
    std::uint8_t b[8];
    c = Chunk{};
    c.position = std::ftell(file);
    if (c.position < 0 || !ReadExactly(file, b, 8)) return false;
    c.tag = Be32(b);
    c.size = Be32(b + 4);
    if (c.position + 8 + std::int64_t{c.size} > fileSize) return false;
    if (c.tag == Tag("FOR4")) {
      std::uint8_t t[4];
      if (c.size < 4 || !ReadExactly(file, t, 4)) return false;
      c.groupType = Be32(t);
    }
    return true;
  }

  // Seeks past the chunk (its size counts a group's type), rounded up to 4.
  bool End(const Chunk& c) {
    // The rounding is of the file position: a chunk at 12 with 5 data bytes ends at 25 and the
    // next starts at 28. Padding may be absent after the last chunk, hence the allowance of 3.
    const std::int64_t end = (c.position + 8 + std::int64_t{c.size} + 3) / 4 * 4;
    return end <= fileSize + 3 && std::fseek(file, static_cast<long>(end), SEEK_SET) == 0;
  }

private:
  std::FILE* file;
  std::int64_t fileSize = 0;
};

struct TileLayout {
  int channels = 0, bytes = 0, width = 0, height = 0;
};

// Raster channel of the n-th stored channel: 3 channels blue, green, red;
// 4 channels alpha, blue, green, red.
int Position(int n, int channels) {
  if (channels == 4) return n == 0 ? 3 : n - 1;
  return n;
}

// With add the value joins what the raster already holds: a high byte 0x12 is first stored as
// 0x1200, then 0x34 is added to give 0x1234. Going through memcpy puts no alignment demand on the
// row pointer.
void PutSample(CdnImage* raster, const TileLayout& l, int x, int y, int channel, std::uint32_t v, bool add) {
  std::uint8_t* p = raster->GetRow(y) + (static_cast<std::size_t>(x) * l.channels + channel) * l.bytes;
  if (l.bytes == 1) {
    *p = static_cast<std::uint8_t>(v);
  } else {
    std::uint16_t s = 0;
    if (add) std::memcpy(&s, p, 2);
    s = static_cast<std::uint16_t>(add ? s + v : v);
    std::memcpy(p, &s, 2);
  }
}

// One run-length plane of count bytes; false when a packet overruns it or
// the data ends.
bool DecodePlane(std::FILE* f, std::uint8_t* out, std::size_t count) {
  std::size_t o = 0;
  while (o < count) {
    const int b = std::fgetc(f);
    if (b == EOF) return false;
    // Control byte 5 is followed by 6 literal bytes, 133 by one byte to repeat 6 times.
    const std::size_t n = static_cast<std::size_t>(b & 127) + 1;
    if (o + n > count) return false;
    if (b & 128) {
      const int v = std::fgetc(f);
      if (v == EOF) return false;
      std::memset(out + o, v, n);
    } else if (!ReadExactly(f, out + o, n)) {
      return false;
    }
    o += n;
  }
  return true;
}

}  // namespace

bool KeshLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return std::memcmp(header, "FOR4", 4) == 0;
}

CdnImage* KeshLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  ChunkReader chunks(file);
  Chunk c;
  if (!chunks.Next(c)) return Refuse("chunk reaches past the end of the file");
  if (c.groupType != Tag("CIMG")) return Refuse("not a CIMG group");
  for (;;) {
    if (!chunks.Next(c)) return Refuse("no picture header before the end of the file");
    if (c.tag == Tag("TBHD")) break;
    if (!chunks.End(c)) return Refuse("chunk reaches past the end of the file");
  }
  std::uint8_t hd[24];
  if (c.size < 24 || !ReadExactly(file, hd, sizeof hd)) return Refuse("picture header too short");
  const std::uint32_t width = Be32(hd), height = Be32(hd + 4), flags = Be32(hd + 12);
  const int sampleSize = Be16(hd + 16), tiles = Be16(hd + 18);
  if (Be32(hd + 20) >= 2) return Refuse("unknown compression");
  if (sampleSize > 1) return Refuse("unknown sample size");
  if (!chunks.End(c)) return Refuse("chunk reaches past the end of the file");
  TileLayout layout;
  // Flags 3 give 4 channels and flags 1 give 3; anything less is read as one grey channel, so the
  // zero entries of kKinds are not reached.
  layout.channels = (flags & 1 ? 3 : 0) + (flags & 2 ? 1 : 0);
  if (layout.channels < 3) layout.channels = 1;
  layout.bytes = sampleSize + 1;
  static constexpr int kKinds[2][5] = {{0, PixelGray8, 0, PixelColor, PixelRGBA},
                                       {0, PixelGray16, 0, PixelColor16, PixelRGBA16}};
  if (width > 0x7FFFFF || height > 0x7FFFFF) return Refuse("picture too large");
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  // The tiles cover the picture; a run-length packet of two bytes gives at
  // most 128 samples.
  const std::int64_t samples = std::int64_t{layout.width} * layout.height * layout.channels * layout.bytes;
  if (FileBytesFrom(file, ftello(file)) < samples / 64) return Refuse("tile data ends early");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, kKinds[sampleSize][layout.channels], layout.width, layout.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse("picture too large");
  for (;;) {
    if (!chunks.Next(c)) return Refuse("no tile group before the end of the file");
    if (c.groupType == Tag("TBMP")) break;
    if (!chunks.End(c)) return Refuse("chunk reaches past the end of the file");
  }
  std::vector<std::uint8_t> plane, row;
  // Only RGBA chunks count towards the total; others are stepped over.
  for (int read = 0; read < tiles;) {
    if (!chunks.Next(c)) return Refuse("chunk reaches past the end of the file");
    if (c.tag == Tag("RGBA")) {
      std::uint8_t xy[8];
      if (c.size < 8 || !ReadExactly(file, xy, 8)) return Refuse("tile header ends early");
      const int x1 = Be16(xy), y1 = Be16(xy + 2), x2 = Be16(xy + 4), y2 = Be16(xy + 6);
      if (x1 > x2 || y1 > y2 || x2 >= layout.width || y2 >= layout.height) return Refuse("tile outside the picture");
      // Both corners belong to the tile, so 0 to 63 makes 64 columns.
      const int tw = x2 - x1 + 1, th = y2 - y1 + 1;
      const std::size_t pixels = static_cast<std::size_t>(tw) * th;
      const std::size_t raw = pixels * layout.channels * layout.bytes;
      // Stored rows run upwards: in a picture 100 high a tile with y1 = 0 starts at raster row 99
      // and its next row goes to 98.
      const int bottom = layout.height - 1 - y1;  // raster row of the first stored row
      // The chunk's size, not the header's compression field, tells the two forms apart: a 64 by
      // 64 tile of 4 one-byte channels needs 16384 bytes plus the 8 of its corners, and a smaller
      // chunk is taken as run-length.
      if (c.size >= raw + 8) {
        row.resize(static_cast<std::size_t>(tw) * layout.channels * layout.bytes);
        for (int r = 0; r < th; ++r) {
          if (!ReadExactly(file, row.data(), row.size())) return Refuse("tile data ends early");
          for (int x = 0; x < tw; ++x)
            for (int n = 0; n < layout.channels; ++n) {
              const std::uint8_t* s = row.data() + (static_cast<std::size_t>(x) * layout.channels + n) * layout.bytes;
              PutSample(raster, layout, x1 + x, bottom - r, Position(n, layout.channels),
                        layout.bytes == 1 ? *s : Be16(s), false);
            }
        }
      } else {
        plane.resize(pixels);
        // Run-length tiles are planar: for 16-bit samples the high bytes of all channels come
        // first, then the low bytes. The high pass must overwrite, so that old raster contents are
        // not added in.
        for (int pass = 0; pass < layout.bytes; ++pass)
          for (int n = 0; n < layout.channels; ++n) {
            if (!DecodePlane(file, plane.data(), pixels)) return Refuse("run-length tile overruns its plane");
            const bool high = layout.bytes == 2 && pass == 0;
            for (std::size_t i = 0; i < pixels; ++i) {
              const int x = static_cast<int>(i % tw), r = static_cast<int>(i / tw);
              PutSample(raster, layout, x1 + x, bottom - r, Position(n, layout.channels),
                        high ? std::uint32_t{plane[i]} << 8 : plane[i], layout.bytes == 2 && !high);
            }
          }
      }
      ++read;
    }
    if (!chunks.End(c)) return Refuse("chunk reaches past the end of the file");
  }
  made.release();
  return raster;
}

}  // namespace imaging
}  // namespace zp
