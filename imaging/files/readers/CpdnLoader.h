// CpdnLoader: the interface of every image reader of the registry
// (CpdnLoaderList).
//
// Contract of a reader, which the registry relies on:
// - Accept may look at the first 256 bytes (header), the name and the file;
// - every other operation seeks to the start of the file itself;
// - a reader never closes the file;
// - Load returns null for a file it cannot decode, frees what it made and
//   never frees into; library errors are turned into the reader's own
//   exception and handled inside Load.
#pragma once

#include "framework/CdnString.h"
#include "imaging/model/CdnImage.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace zp {
inline namespace imaging {

// What a reader can tell from a file's header without decoding it.
struct CpdnImageInfo {
  int pixelKind = 0;  // CdnPixelKind of the raster Load would make; 0 unknown
  int byteSize = -1;  // rows rounded up to 4 bytes, times height; -1 unknown
  int width = 0;
  int height = 0;
  bool known = false;  // while set, the registry answers without opening files
};

class CpdnLoader {
public:
  virtual ~CpdnLoader() = default;
  // True when this reader takes the file; header holds its first 256 bytes
  // (zero past the end of a shorter file) and the file stands after them.
  virtual bool Accept(std::FILE* file, const unsigned char* header, CdnString name) = 0;
  // The whole picture as a new raster owned by the caller, or into itself
  // when into has the file's size and pixel kind; null on failure.
  virtual CdnImage* Load(std::FILE* file, CdnImage* into) = 0;
  // A new raster of the rectangle (x, y, width, height); null on failure,
  // also for a rectangle not inside the picture. The default decodes the
  // whole picture and cuts the rectangle out.
  virtual CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height);
  // True when the file has one layer that carries a mask (Photoshop only).
  virtual bool HasLayerMask(std::FILE* file);
  // Pixel kind of the raster Load would make, from the header alone.
  virtual bool GetPixelKind(std::FILE* file, int& kind);
  // Fills info from the header alone; true when it is valid.
  virtual bool GetInfo(std::FILE* file, CpdnImageInfo* info);

  // Why the last Load or LoadRegion returned null: a short reason a user can
  // act on ("truncated", "unsupported bit depth 32", "image too large:
  // 100000 x 100000"); empty when nothing was recorded.
  const std::string& GetLastError() const { return lastError; }
  void ClearLastError() { lastError.clear(); }

protected:
  // Records why decoding failed; returns null for the caller to return.
  CdnImage* Refuse(const std::string& why) {
    lastError = why;
    return nullptr;
  }
  // The reason for a picture whose raster cannot be made.
  static std::string TooLarge(std::int64_t width, std::int64_t height) {
    return "image too large: " + std::to_string(width) + " x " + std::to_string(height);
  }
  std::string lastError;
};

}  // namespace imaging
}  // namespace zp
