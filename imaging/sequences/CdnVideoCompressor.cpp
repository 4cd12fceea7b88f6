/*
 * Maps a codec code to the compressor that serves it, describes the stream for a raster and packs
 * single frames. Resolve comes first: MakeFormat and Compress compare with the resolved codes, so
 * the fallback code handed straight to Compress is refused. The calls share no state; the quality
 * travels as an argument or as four state bytes.
 */
#include "imaging/sequences/CdnVideoCompressor.h"

#include "framework/CdnByteOrder.h"
#include "imaging/files/CdnJpegCodec.h"
#include "imaging/model/CdnPixelConversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zp {
inline namespace imaging {

namespace CdnVideoCompressor {

namespace {
// Quality of a compressor given none (0), on the 0..10000 scale.
constexpr int kDefaultQuality = 7500;
}  // namespace

std::uint32_t Resolve(std::uint32_t code) {
  if (code == CodeDIB || code == CodeMJPG) return code;
  if (code == CodeMSVC) return CodeMJPG;
  return 0;
}

CdnString ShortName(std::uint32_t code) {
  switch (Resolve(code)) {
    case CodeMJPG: return CdnString("MJPEG");
    default: return CdnString();
  }
}

std::vector<std::uint8_t> MakeState(int quality) {
  const auto q = static_cast<std::uint32_t>(quality);
  return {static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(q >> 8), static_cast<std::uint8_t>(q >> 16),
          static_cast<std::uint8_t>(q >> 24)};
}

int QualityOfState(const std::vector<std::uint8_t>& state, int fallback) {
  // A quality of 8500 is held as the bytes 0x34 0x21 0 0. A negative one turns into a huge
  // unsigned value and so reads back as the fallback.
  if (state.size() != 4) return fallback;
  const std::uint32_t q = Le32(state.data());
  return q <= 10000 ? static_cast<int>(q) : fallback;
}

bool MakeFormat(std::uint32_t compressor, const CdnImage& frame, std::vector<std::uint8_t>& format) {
  const CdnBitmapInfo* info = frame.GetBitmapInfo();
  if (!info) return false;
  CdnBitmapInfoHeader header = info->header;
  std::size_t colours = info->colors.size();
  if (compressor == CodeMJPG) {
    // The stream is declared as 24-bit without a colour table even for grey frames; 320 x 240
    // gives a sizeImage of 230400.
    header.bitCount = 24;
    header.compression = CodeMJPG;
    header.sizeImage = static_cast<std::uint32_t>(frame.GetWidth()) * frame.GetHeight() * 3;
    header.clrUsed = 0;
    colours = 0;
  }
  format.resize(40 + 4 * colours);
  std::memcpy(format.data(), &header, 40);
  if (colours) std::memcpy(format.data() + 40, info->colors.data(), 4 * colours);
  return true;
}

bool Compress(std::uint32_t compressor, int quality, const CdnImage& frame, std::vector<std::uint8_t>& data) {
  const CdnBitmapInfo* info = frame.GetBitmapInfo();
  if (!info) return false;
  if (compressor == CodeDIB) {
    const std::size_t bytes = static_cast<std::size_t>(frame.GetRowBytes()) * frame.GetHeight();
    data.assign(frame.GetPixels(), frame.GetPixels() + bytes);
    return true;
  }
  if (compressor != CodeMJPG) return false;
  std::unique_ptr<CdnImage> colour;
  const CdnImage* source = &frame;
  // Colour and 8-bit grey go to the encoder directly. Other kinds are converted first; colour owns
  // that copy and must live until the encoder is done with source.
  if (frame.GetPixelKind() != PixelColor && frame.GetPixelKind() != PixelGray8) {
    try {
      colour.reset(MakeConvertedImage(PixelColor, frame));
    } catch (CdnImage::EException) {
      return false;
    }
    if (!colour) return false;
    source = colour.get();
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (!memory) return false;
  CdnJpegEncodeSettings settings{};
  settings.width = static_cast<unsigned>(source->GetWidth());
  settings.height = static_cast<unsigned>(source->GetHeight());
  settings.components = source->GetPixelKind() == PixelColor ? 3 : 1;
  // 8500 becomes 85, and 0 becomes 75 through the default.
  settings.quality = (quality > 0 ? quality : kDefaultQuality) / 100;
  const bool ok = cdn_jpeg_encode(memory, &settings, source->GetRowTable()) != 0;
  // The buffer and its size are final once the memory stream is closed, so the copy comes after.
  // The buffer is malloc memory and is freed after a failed encode too.
  std::fclose(memory);
  if (ok) data.assign(buffer, buffer + size);
  std::free(buffer);
  return ok;
}

}  // namespace CdnVideoCompressor

}  // namespace imaging
}  // namespace zp
