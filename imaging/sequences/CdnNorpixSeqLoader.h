// CdnNorpixSeqLoader: Norpix sequence files, raw 8-bit grey or 32-bit frames
// behind a fixed little-endian header, each frame followed by a time stamp.
// Files whose frames are of another bit depth, or whose frame records are
// too small for their pixels and time stamp, do not open.
#pragma once

#include "imaging/files/CdnFileOpen.h"
#include "imaging/sequences/CdnMovieLoader.h"

namespace zp {
inline namespace imaging {

class CdnNorpixSeqLoader : public CdnMovieLoader {
public:
  bool Probe(const CdnString& path) override;
  int Open(const CdnString& path) override;
  void Close() override;
  // 32-bit frames as 8-bit RGBA, 8-bit frames as 8-bit grey.
  CdnImage* ReadFrame(int frame) override;
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  int GetFirstFrame() const override { return 0; }
  int GetFrameCount() const override { return frameCount; }
  int GetFrameRate() const override { return frameRate; }
  CdnFrameInfo GetFrameInfo(int frame) const override;
  int GetBitDepth() const { return bitDepth; }
  const char* GetDescription() const { return description; }

  static constexpr std::uint32_t Magic = 0xFEED;

private:
  // Start of frame n's pixels (64-bit: sequences pass 2 GB quickly).
  std::int64_t FrameOffset(int frame) const;

  CdnFilePtr file;
  int width = 0, height = 0, bitDepth = 0, frameCount = 0, frameRate = 0;
  std::int64_t dataOffset = 0;
  char description[512] = {};
  std::int64_t frameRecordSize = 0;
};

}  // namespace imaging
}  // namespace zp
