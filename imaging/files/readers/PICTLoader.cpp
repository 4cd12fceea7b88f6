/*
 * Decodes a picture whose header ends in a chain of packets, each naming the channels it carries
 * and how they are packed. ReadPicHeader checks the header and leaves the file at the pixel data;
 * Load relies on that position, first for its size check and then for decoding. Each row holds one
 * stretch per packet, gathered in a row buffer and then spread into the raster's blue, green, red
 * and alpha order.
 */
#include "imaging/files/readers/PICTLoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct Packet {
  int size = 0, type = 0, mask = 0;
};

// Must start out fresh: ReadPicHeader adds to the packets and the channel count.
struct PicHeader {
  int width = 0, height = 0;
  std::vector<Packet> packets;
  int channels = 0;
  bool compressed = false, alpha = false;
};

constexpr int kMaxPackets = 16;

bool KnownMask(int mask) { return mask == 224 || mask == 128 || mask == 64 || mask == 32 || mask == 16; }

// Header and packet list; false for anything this reader does not take.
bool ReadPicHeader(std::FILE* f, PicHeader& h) {
  std::uint8_t b[104];
  if (std::fseek(f, 0, SEEK_SET) != 0 || !ReadExactly(f, b, sizeof b)) return false;
  if (b[0] != 83 || b[1] != 128 || b[2] != 246 || b[3] != 52) return false;
  h.width = Be16(b + 92);
  h.height = Be16(b + 94);
  const int fields = Be16(b + 100);
  if (fields != 0 && fields != 3) return false;
  // The chain ends at a packet whose first byte is 0. Masks are bit sets, so 224 (128 + 64 + 32)
  // adds three channels and 16 adds alpha: one packet of 224 and one of 16 make four.
  for (;;) {
    std::uint8_t p[4];
    if (h.packets.size() == kMaxPackets || !ReadExactly(f, p, 4)) return false;
    h.packets.push_back({p[1], p[2], p[3]});
    for (int bit : {128, 64, 32, 16})
      h.channels += (p[3] & bit) ? 1 : 0;
    h.compressed = h.compressed || p[2] != 0;
    h.alpha = h.alpha || (p[3] & 16);
    if (p[1] != 8 || !KnownMask(p[3])) return false;
    if (p[0] == 0) break;
  }
  return (h.channels == 3 || h.channels == 4) && h.alpha == (h.channels == 4);
}

// Mixed run-length pixels of n bytes into out (exactly width pixels).
bool DecodeMixed(std::FILE* f, std::uint8_t* out, int width, int n, const char*& why) {
  int done = 0;
  std::uint8_t pixel[3];
  while (done < width) {
    const int b = std::fgetc(f);
    if (b == EOF) {
      why = "run-length data ends early";
      return false;
    }
    int count = 0;
    bool run = true;
    // 128 announces a run with a 16-bit count; 129 to 255 give runs of 2 to 128 pixels, and 0 to
    // 127 give 1 to 128 literal pixels.
    if (b == 128) {
      std::uint8_t c[2];
      if (!ReadExactly(f, c, 2)) {
        why = "run-length data ends early";
        return false;
      }
      // A count of 0 is let through and moves nothing forward, but its bytes are consumed, so the
      // loop still ends with the data.
      count = Be16(c);
    } else if (b > 128) {
      count = b - 127;
    } else {
      count = b + 1;
      run = false;
    }
    if (count > width - done) {
      why = "run past the end of the row";
      return false;
    }
    std::uint8_t* o = out + static_cast<std::size_t>(done) * n;
    if (run) {
      if (!ReadExactly(f, pixel, static_cast<std::size_t>(n))) {
        why = "run-length data ends early";
        return false;
      }
      for (int i = 0; i < count; ++i)
        std::memcpy(o + static_cast<std::size_t>(i) * n, pixel, static_cast<std::size_t>(n));
    } else if (!ReadExactly(f, o, static_cast<std::size_t>(count) * n)) {
      why = "run-length data ends early";
      return false;
    }
    done += count;
  }
  return true;
}

// The least the pixel data of the header can take: raw packets hold every
// sample, mixed ones at least one run per row (a short run covers 128
// pixels, a long one with its 16-bit count the rest).
std::int64_t LeastPixelBytes(const PicHeader& h) {
  // With a 3-channel packet a row 100 wide takes at least 4 bytes mixed, a row 640 wide at least
  // 6. Widths are 16-bit, so one long run can span any row.
  std::int64_t row = 0;
  for (const Packet& p : h.packets) {
    const int n = p.mask == 224 ? 3 : 1;
    if (p.type != 2)
      row += std::int64_t{h.width} * n;
    else if (h.width > 0)
      row += h.width <= 128 ? 1 + n : 3 + n;
  }
  return row * h.height;
}

}  // namespace

// Parses the whole header, so a file with unsupported packets is declined here. The file position
// moves; Load goes back to the start through ReadPicHeader.
bool PICTLoader::Accept(std::FILE* file, const unsigned char* header, CdnString) {
  if (header[0] != 83 || header[1] != 128 || header[2] != 246 || header[3] != 52) return false;
  PicHeader h;
  return ReadPicHeader(file, h);
}

CdnImage* PICTLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  PicHeader h;
  if (!ReadPicHeader(file, h)) return Refuse("not a readable PIC header");
  if (FileBytesFrom(file, ftello(file)) < LeastPixelBytes(h)) return Refuse("pixel data ends early");
  const int kind = h.channels == 3 ? PixelColor : PixelRGBA;
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, kind, h.width, h.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse("picture too large");
  const std::size_t w = static_cast<std::size_t>(h.width);
  // Big enough for one row of every packet: KnownMask admits only 224 and single bits, so the
  // packets' samples per pixel add up to the channel count.
  std::vector<std::uint8_t> buffer(w * static_cast<std::size_t>(h.channels));
  // The reason for a raw packet that reads short; DecodeMixed replaces it when it fails.
  const char* why = "pixel data ends early";
  for (int y = 0; y < h.height; ++y) {
    std::uint8_t* at = buffer.data();
    for (const Packet& p : h.packets) {
      const int n = p.mask == 224 ? 3 : 1;
      const bool ok =
          p.type == 2 ? DecodeMixed(file, at, h.width, n, why) : ReadExactly(file, at, w * static_cast<std::size_t>(n));
      if (!ok) return Refuse(why);
      at += w * static_cast<std::size_t>(n);
    }
    std::uint8_t* out = raster->GetRow(y);
    const std::size_t step = h.alpha ? 4 : 3;
    const std::uint8_t* in = buffer.data();
    // Walks the packets in the same order as the reading loop, since the buffer holds their
    // samples in that order.
    for (const Packet& p : h.packets) {
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t* o = out + x * step;
        switch (p.mask) {
          case 224:
            o[2] = in[3 * x];
            o[1] = in[3 * x + 1];
            o[0] = in[3 * x + 2];
            break;
          case 128: o[2] = in[x]; break;
          case 64: o[1] = in[x]; break;
          case 32: o[0] = in[x]; break;
          default: o[3] = in[x]; break;
        }
      }
      in += w * (p.mask == 224 ? 3 : 1);
    }
  }
  made.release();
  return raster;
}

}  // namespace imaging
}  // namespace zp
