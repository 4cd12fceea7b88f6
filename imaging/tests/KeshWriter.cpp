/*
 * Builds a Kesh file in memory from a raster, as nested chunks of big-endian fields. A chunk's
 * size stands before its data, so the work goes from the inside out: WriteKesh first collects the
 * tiles, then the header, which needs their count, and finally wraps both in two FOR4 groups.
 * Run-length tiles are split into byte planes that EncodePlane packs one at a time. The helpers
 * share no state and only append to the vector they are given.
 */
#include "KeshWriter.h"

#include <cstring>

using namespace zp;

namespace imaging_test {

namespace {

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Keeps the low 16 bits only, so tile corners and the tile count must stay below 65536.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void PutTag(std::vector<std::uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
void Pad(std::vector<std::uint8_t>& b) {
  // Pads the whole buffer, not just the last chunk. This matches the alignment in the file because
  // each nested buffer starts at a multiple of 4.
  while (b.size() % 4)
    b.push_back(0);
}
// Chunk with its size field patched once its data is complete.
void Chunk(std::vector<std::uint8_t>& out, const char* tag, const std::vector<std::uint8_t>& data) {
  PutTag(out, tag);
  // The size leaves out the padding: the 5 bytes of NOTE are stored with size 5 and then 3 zero
  // bytes.
  Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  Pad(out);
}

// A control byte with the top bit set repeats the next byte, otherwise it announces literals; the
// low 7 bits hold the count minus 1. So 7 7 7 1 2 becomes 0x82 7 0x01 1 2.
void EncodePlane(const std::vector<std::uint8_t>& plane, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < plane.size()) {
    std::size_t run = 1;
    while (i + run < plane.size() && run < 128 && plane[i + run] == plane[i])
      ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      out.push_back(plane[i]);
      i += run;
      continue;
    }
    std::size_t n = 1;
    // A literal stretch ends before two equal bytes, which the next round then packs as a run: 1 2
    // 2 gives 0x00 1 0x81 2.
    while (i + n < plane.size() && n < 128 && !(i + n + 1 < plane.size() && plane[i + n] == plane[i + n + 1]))
      ++n;
    out.push_back(static_cast<std::uint8_t>(n - 1));
    out.insert(out.end(), plane.begin() + static_cast<std::ptrdiff_t>(i),
               plane.begin() + static_cast<std::ptrdiff_t>(i + n));
    i += n;
  }
}

}  // namespace

// tileSize must be positive, or the tile loops would not advance.
std::vector<std::uint8_t> WriteKesh(const CdnImage& image, int tileSize, bool runLength) {
  const int channels = image.GetChannelCount();
  const int bytes = image.GetBitsPerChannel() / 8;
  const int w = image.GetWidth(), h = image.GetHeight();
  // Stored channel n -> raster channel: 4 channels alpha, blue, green, red.
  auto position = [channels](int n) { return channels == 4 ? (n == 0 ? 3 : n - 1) : n; };
  auto sample = [&](int x, int y, int c) -> std::uint32_t {
    const std::uint8_t* p = image.GetRow(y) + (static_cast<std::size_t>(x) * channels + c) * bytes;
    if (bytes == 1) return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  };
  std::vector<std::uint8_t> tiles;
  int count = 0;
  for (int ty = 0; ty < h; ty += tileSize)
    for (int tx = 0; tx < w; tx += tileSize) {
      const int x1 = tx, y1 = ty;  // y from the bottom
      // Corners are inclusive: at width 45 and tile size 16, the last tile covers columns 32 to
      // 44.
      const int x2 = std::min(w, tx + tileSize) - 1, y2 = std::min(h, ty + tileSize) - 1;
      std::vector<std::uint8_t> data;
      Put16(data, x1);
      Put16(data, y1);
      Put16(data, x2);
      Put16(data, y2);
      const int tw = x2 - x1 + 1, th = y2 - y1 + 1;
      if (!runLength) {
        for (int r = 0; r < th; ++r)
          for (int x = 0; x < tw; ++x)
            for (int n = 0; n < channels; ++n) {
              // Tiles count rows from the bottom, the raster from the top: with h = 29 and y1 =
              // 16, the tile's first row is raster row 12.
              const std::uint32_t v = sample(x1 + x, h - 1 - y1 - r, position(n));
              if (bytes == 1)
                data.push_back(static_cast<std::uint8_t>(v));
              else
                Put16(data, v);
            }
      } else {
        // For 16-bit samples the high bytes of all channels come first, then all the low bytes;
        // RGBA gives 8 planes.
        for (int pass = 0; pass < bytes; ++pass)
          for (int n = 0; n < channels; ++n) {
            std::vector<std::uint8_t> plane;
            for (int r = 0; r < th; ++r)
              for (int x = 0; x < tw; ++x) {
                const std::uint32_t v = sample(x1 + x, h - 1 - y1 - r, position(n));
                plane.push_back(static_cast<std::uint8_t>(bytes == 2 && pass == 0 ? v >> 8 : v));
              }
            EncodePlane(plane, data);
          }
      }
      Chunk(tiles, "RGBA", data);
      ++count;
    }
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(w));
  Put32(header, static_cast<std::uint32_t>(h));
  Put16(header, 1);
  Put16(header, 1);
  Put32(header, channels == 1 ? 0 : channels == 3 ? 1 : 3);
  Put16(header, bytes - 1);
  Put16(header, static_cast<std::uint32_t>(count));
  Put32(header, runLength ? 1 : 0);

  std::vector<std::uint8_t> body;
  PutTag(body, "CIMG");
  Chunk(body, "FVER", {0, 0, 0, 1});
  Chunk(body, "TBHD", header);
  std::vector<std::uint8_t> group;
  PutTag(group, "TBMP");
  // A chunk that carries no image data, with a size that is no multiple of 4, so that a reader has
  // to skip both it and its padding.
  Chunk(group, "NOTE", {'s', 'k', 'i', 'p', ' '});
  group.insert(group.end(), tiles.begin(), tiles.end());
  Chunk(body, "FOR4", group);
  std::vector<std::uint8_t> out;
  Chunk(out, "FOR4", body);
  return out;
}

}  // namespace imaging_test
