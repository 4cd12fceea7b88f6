// CdnAviContainer: writes an AVI 1.0 file (RIFF 'AVI ', one video stream,
// an idx1 index); stands in for the platform's AVI file library.
//
// The file stays a valid AVI 1.0 file: a frame that would take the file past
// 1 GiB (the size AVI 1.0 readers rely on) is refused with
// AviErrors::FileWrite and nothing is written; the frames before it stay.
// File offsets are 64-bit throughout.
#pragma once

#include "framework/CdnByteOrder.h"
#include "framework/CdnString.h"
#include "framework/CdnReplacedFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

// Result codes of the AVI layer (the platform's values; 0 is success).
namespace AviErrors {
constexpr int Ok = 0;
constexpr int NotOpen = -1;
constexpr int Unsupported = static_cast<int>(0x80044065u);
constexpr int BadFormat = static_cast<int>(0x80044066u);
constexpr int BadSize = static_cast<int>(0x8004406Bu);
constexpr int FileWrite = static_cast<int>(0x8004406Eu);
constexpr int FileOpen = static_cast<int>(0x8004406Fu);
constexpr int NoCompressor = static_cast<int>(0x80044071u);
}  // namespace AviErrors

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) { return CdnFourCCLe(a, b, c, d); }

// The stream header fields the writer sets.
struct CdnAviStreamInfo {
  std::uint32_t type = 0;     // 'vids'
  std::uint32_t handler = 0;  // compressor four-character code
  std::uint32_t scale = 1;
  std::uint32_t rate = 25;  // frames per second = rate / scale
  std::uint32_t start = 0;
  std::uint32_t quality = 0;
};

class CdnAviContainer {
public:
  static constexpr std::int64_t MaxFileBytes = std::int64_t{1} << 30;

  // maxBytes: the size no frame may take the file past (tests lower it).
  explicit CdnAviContainer(std::int64_t maxBytes = MaxFileBytes) : maxFileBytes(maxBytes) {}
  ~CdnAviContainer();
  CdnAviContainer(const CdnAviContainer&) = delete;
  CdnAviContainer& operator=(const CdnAviContainer&) = delete;

  // Starts the file under a temporary name beside path (path itself is not
  // touched until Close); FileOpen on failure.
  int Create(const CdnString& path, const CdnAviStreamInfo& info);
  // The stream format: a bitmap header (40 bytes) and its colour table.
  // Once only; frames are of format.width x format.height.
  int SetFormat(const std::vector<std::uint8_t>& format, int width, int height);
  // One key frame; chunk '00db' (uncompressed) or '00dc' (compressed).
  int WriteFrame(const std::uint8_t* data, std::size_t bytes, bool compressed);
  // Writes the index and the final sizes, closes the file and puts it in
  // place of path. A movie that never got a format (no frame was accepted)
  // is dropped with BadFormat, one whose writing failed with FileWrite; path
  // is then left as it was.
  int Close();
  // Closes the file and removes it without putting it in place: path is
  // left as it was.
  void Abandon();

  int GetFrameCount() const { return static_cast<int>(index.size()); }
  bool IsOpen() const { return file != nullptr; }

private:
  struct IndexEntry {
    std::uint32_t id, offset, size;
  };
  bool WriteHeaders();

  std::int64_t maxFileBytes;
  std::unique_ptr<CdnReplacedFile> output;
  std::FILE* file = nullptr;  // output's stream while open
  CdnAviStreamInfo info;
  std::vector<std::uint8_t> format;
  int width = 0, height = 0;
  std::int64_t moviStart = 0;  // offset of the 'movi' list type
  std::int64_t end = 0;        // bytes written so far
  std::uint32_t largestChunk = 0;
  std::vector<IndexEntry> index;
  bool failed = false;
};

}  // namespace imaging
}  // namespace zp
