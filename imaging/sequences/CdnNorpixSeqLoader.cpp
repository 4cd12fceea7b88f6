/*
 * Reads raw frames by position: Open checks the fixed header and keeps the frame size, the start
 * of the data and the record length, from which the place of a frame follows. Pixel and time stamp
 * reads share the one open file and its position, so both seek before they read. After a failed
 * Open or a Close there is no file, and reads answer with null or a record without a time.
 */
#include "imaging/sequences/CdnNorpixSeqLoader.h"

#include "framework/CdnByteOrder.h"
#include "imaging/model/CdnImageT.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace zp {
inline namespace imaging {

namespace {

bool Read32(std::FILE* f, std::uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = Le32(b);
  return true;
}

}  // namespace

bool CdnNorpixSeqLoader::Probe(const CdnString& path) {
  CdnFilePtr probe(OpenImageFile(path, "rb"));
  std::uint32_t magic = 0;
  return probe && Read32(probe.get(), magic) && magic == Magic;
}

int CdnNorpixSeqLoader::Open(const CdnString& path) {
  Close();
  width = height = bitDepth = frameCount = frameRate = 0;
  file.reset(OpenImageFile(path, "rb"));
  if (!file) return 1;
  std::FILE* f = file.get();
  std::uint32_t magic = 0, offset = 0, w = 0, h = 0, depth = 0, skip = 0, allocated = 0, trueSize = 0;
  double rate = 0;
  // Fields are read in file order and the first failure ends the chain, so a call moved or left
  // out would shift the fields after it: the data offset is at byte 32, the description at 36, the
  // width at 548, the record length at 580 and the rate at 584.
  const bool ok = Read32(f, magic) && magic == Magic && std::fseek(f, 32, SEEK_SET) == 0 && Read32(f, offset) &&
                  std::fread(description, 1, 512, f) == 512 && Read32(f, w) && Read32(f, h) && Read32(f, depth) &&
                  Read32(f, skip) && Read32(f, skip) && Read32(f, skip) && Read32(f, allocated) && Read32(f, skip) &&
                  Read32(f, trueSize) && std::fread(&rate, 8, 1, f) == 1;
  description[511] = 0;
  // Only 8-bit and 32-bit frames are read; a frame record must hold the
  // pixels and the 6-byte time stamp.
  const std::int64_t pixels = std::int64_t{w} * h * (depth / 8);
  // A 640 x 480 grey frame has 307200 bytes of pixels and so needs records of at least 307206.
  if (!ok || (depth != 8 && depth != 32) || w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
      allocated > 0x7FFFFFFF || pixels > CdnImage::MaxStorageBytes || std::int64_t{trueSize} < pixels + 6) {
    Close();
    return 1;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  bitDepth = static_cast<int>(depth);
  frameCount = static_cast<int>(allocated);
  dataOffset = offset;
  frameRecordSize = trueSize;
  // 29.97 becomes 29. The range is tested before the cast because converting NaN or a too large
  // double to int is undefined.
  frameRate = std::isfinite(rate) && rate > 0 && rate < 1e9 ? static_cast<int>(rate) : 0;
  return 0;
}

void CdnNorpixSeqLoader::Close() { file.reset(); }

std::int64_t CdnNorpixSeqLoader::FrameOffset(int frame) const {
  return dataOffset + static_cast<std::int64_t>(frame) * frameRecordSize;
}

CdnImage* CdnNorpixSeqLoader::ReadFrame(int frame) {
  if (!file || frame < 0 || frame >= frameCount || fseeko(file.get(), FrameOffset(frame), SEEK_SET) != 0)
    return nullptr;
  // Rows are stored top to bottom without padding.
  auto readRows = [this](auto image) -> CdnImage* {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bitDepth / 8);
    // On a short read the unique_ptr frees the half-filled raster; release hands a complete one to
    // the caller.
    for (int y = 0; y < height; ++y)
      if (std::fread(image->Row(y), 1, rowBytes, file.get()) != rowBytes) return nullptr;
    return image.release();
  };
  try {
    if (bitDepth == 32) return readRows(std::make_unique<CdnImageRGBA>(width, height, 1));
    return readRows(std::make_unique<CdnImageGray8>(width, height, 1));
  } catch (CdnImage::EException) {
    return nullptr;
  }
}

CdnFrameInfo CdnNorpixSeqLoader::GetFrameInfo(int frame) const {
  CdnFrameInfo info;
  if (!file || frame < 0 || frame >= frameCount) {
    // Year 0 marks a frame that does not exist; a stamp that cannot be read leaves the year at -1.
    info.year = 0;
    return info;
  }
  const std::int64_t at = FrameOffset(frame) + std::int64_t{width} * height * (bitDepth / 8);
  std::uint32_t seconds = 0;
  unsigned char ms[2];
  if (fseeko(file.get(), at, SEEK_SET) != 0 || !Read32(file.get(), seconds) || std::fread(ms, 1, 2, file.get()) != 2)
    return info;
  CdnFrameInfo stamped;
  if (stamped.SetFromTimeStamp(static_cast<std::int32_t>(seconds), Le16(ms))) return stamped;
  return info;
}

}  // namespace imaging
}  // namespace zp
