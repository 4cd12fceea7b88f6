#include "imaging/files/readers/SGILoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct SgiHeader {
  int storage = 0, bytes = 0, dimension = 0, width = 0, height = 0, channels = 0;
  int kind = 0;
};

bool ReadSgiHeader(std::FILE* f, SgiHeader& h) {
  std::uint8_t b[512];
  if (std::fseek(f, 0, SEEK_SET) != 0 || !ReadExactly(f, b, sizeof b)) return false;
  if (b[0] != 1 || b[1] != 218) return false;
  h.storage = b[2];
  h.bytes = b[3];
  h.dimension = Be16(b + 4);
  h.width = Be16(b + 6);
  h.height = Be16(b + 8);
  h.channels = Be16(b + 10);
  if ((h.bytes != 1 && h.bytes != 2) || h.storage > 1 || (h.storage == 1 && h.bytes != 1) ||
      (h.dimension != 2 && h.dimension != 3) || (h.channels != 1 && h.channels != 3 && h.channels != 4))
    return false;
  static constexpr int kKinds[2][5] = {{0, PixelGray8, 0, PixelColor, PixelRGBA},
                                       {0, PixelGray16, 0, PixelColor16, PixelRGBA16}};
  h.kind = kKinds[h.bytes - 1][h.channels];
  return true;
}

// Raster channel of file channel c (red, green, blue, alpha -> 2, 1, 0, 3).
int SgiChannelPosition(int c, int channels) { return channels == 1 ? 0 : c == 0 ? 2 : c == 2 ? 0 : c; }

// Reads scanlines (channel c, file row r) into a row of width samples.
class ScanlineSource {
public:
  ScanlineSource(std::FILE* f, const SgiHeader& h) : file(f), head(h) {}

  bool Init() {
    if (head.storage == 0) return true;
    const std::size_t n = static_cast<std::size_t>(head.height) * head.channels;
    std::vector<std::uint8_t> raw(n * 8);
    if (std::fseek(file, 512, SEEK_SET) != 0 || !ReadExactly(file, raw.data(), raw.size())) return false;
    starts.resize(n);
    lengths.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      starts[i] = Be32(raw.data() + 4 * i);
      lengths[i] = Be32(raw.data() + 4 * (n + i));
    }
    position = static_cast<long>(512 + n * 8);
    packed.resize(2 * static_cast<std::size_t>(head.width) + 10);
    return true;
  }

  // False on a short read, a failing seek or a damaged scanline (why set).
  bool Read(int c, int r, std::uint8_t* out, const char*& why) {
    const std::size_t rowBytes = static_cast<std::size_t>(head.width) * head.bytes;
    if (head.storage == 0) {
      const std::int64_t at = 512 + (std::int64_t{c} * head.height + r) * std::int64_t(rowBytes);
      if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || !ReadExactly(file, out, rowBytes)) {
        why = "pixel data ends early";
        return false;
      }
      if (head.bytes == 2)
        for (std::size_t i = 0; i < rowBytes; i += 2) {
          const std::uint16_t v = Be16(out + i);
          std::memcpy(out + i, &v, 2);
        }
      return true;
    }
    const std::size_t i = static_cast<std::size_t>(c) * head.height + r;
    if (lengths[i] > packed.size()) {
      why = "scanline longer than its buffer";
      return false;
    }
    if (starts[i] != static_cast<std::uint32_t>(position) &&
        std::fseek(file, static_cast<long>(starts[i]), SEEK_SET) != 0) {
      why = "scanline offset outside the file";
      return false;
    }
    if (!ReadExactly(file, packed.data(), lengths[i])) {
      why = "pixel data ends early";
      return false;
    }
    position = static_cast<long>(starts[i] + lengths[i]);
    std::size_t in = 0, o = 0;
    while (in < lengths[i]) {
      const int b = packed[in++];
      const std::size_t count = b & 127;
      if (count == 0) break;
      if (o + count > rowBytes) {
        why = "run-length scanline overruns its row";
        return false;
      }
      if (b & 128) {
        if (in + count > lengths[i]) {
          why = "run-length scanline ends early";
          return false;
        }
        std::memcpy(out + o, packed.data() + in, count);
        in += count;
      } else {
        if (in >= lengths[i]) {
          why = "run-length scanline ends early";
          return false;
        }
        std::memset(out + o, packed[in++], count);
      }
      o += count;
    }
    return true;
  }

private:
  std::FILE* file;
  SgiHeader head;
  std::vector<std::uint32_t> starts, lengths;
  std::vector<std::uint8_t> packed;
  long position = 0;
};

// False when the file is too short for the uncompressed samples (the
// run-length tables are read whole by ScanlineSource::Init).
bool HoldsPixels(std::FILE* f, const SgiHeader& h) {
  return h.storage != 0 || FileBytesFrom(f, 512) >= std::int64_t{h.width} * h.height * h.channels * h.bytes;
}

// Places a row of samples of channel c into columns [x, x + w) of a raster row.
void Place(const std::uint8_t* samples, int x, int w, int c, const SgiHeader& h, std::uint8_t* out) {
  const int pos = SgiChannelPosition(c, h.channels);
  const std::size_t step = static_cast<std::size_t>(h.channels) * h.bytes;
  for (int i = 0; i < w; ++i)
    std::memcpy(out + i * step + static_cast<std::size_t>(pos) * h.bytes,
                samples + static_cast<std::size_t>(x + i) * h.bytes, static_cast<std::size_t>(h.bytes));
}

}  // namespace

bool SGILoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return header[0] == 1 && header[1] == 218;
}

CdnImage* SGILoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  SgiHeader h;
  if (!ReadSgiHeader(file, h)) return Refuse("not a readable SGI header");
  ScanlineSource source(file, h);
  if (!source.Init()) return Refuse("scanline tables end early");
  if (!HoldsPixels(file, h)) return Refuse("pixel data ends early");
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, h.kind, h.width, h.height, made);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
  if (!raster) return Refuse("picture too large");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(h.width) * h.bytes);
  const char* why = nullptr;
  for (int c = 0; c < h.channels; ++c)
    for (int r = 0; r < h.height; ++r) {
      if (!source.Read(c, r, row.data(), why)) return Refuse(why);
      Place(row.data(), 0, h.width, c, h, raster->GetRow(h.height - 1 - r));
    }
  made.release();
  return raster;
}

CdnImage* SGILoader::LoadRegion(std::FILE* file, int x, int y, int w, int hh) {
  lastError.clear();
  SgiHeader h;
  if (!ReadSgiHeader(file, h)) return Refuse("not a readable SGI header");
  if (x < 0 || y < 0 || w < 0 || hh < 0 || x + w > h.width || y + hh > h.height) return nullptr;
  ScanlineSource source(file, h);
  if (!source.Init()) return Refuse("scanline tables end early");
  std::unique_ptr<CdnImage> raster(NewClearedRaster(h.kind, w, hh));
  if (!raster) return nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(h.width) * h.bytes);
  const char* why = nullptr;
  for (int c = 0; c < h.channels; ++c)
    for (int i = 0; i < hh; ++i) {
      if (!source.Read(c, h.height - 1 - (y + i), row.data(), why)) return Refuse(why);
      Place(row.data(), x, w, c, h, raster->GetRow(i));
    }
  return raster.release();
}

}  // namespace imaging
}  // namespace zp
