// CdnIFLLoader: an image file list, a text file naming one image file per
// line (relative names against the list's own folder, a trailing carriage
// return ignored); empty lines are not frames. Frame n is line n + 1 counted
// over every line, empty ones included.
#pragma once

#include "imaging/sequences/CdnMovieLoader.h"
#include "imaging/files/readers/CpdnLoaderList.h"

#include <fstream>
#include <memory>

namespace zp {
inline namespace imaging {

class CdnIFLLoader : public CdnMovieLoader {
public:
  CdnIFLLoader();
  ~CdnIFLLoader() override;

  bool Probe(const CdnString& path) override;
  int Open(const CdnString& path) override;
  void Close() override;
  CdnImage* ReadFrame(int frame) override;
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  int GetFirstFrame() const override { return 0; }
  int GetFrameCount() const override { return frameCount; }
  int GetFrameRate() const override { return 0; }
  int GetBitsPerPixel() const { return bitsPerPixel; }

  // Non-empty lines; 0 when the first of them does not name a readable file.
  int CountListEntries();

private:
  // Opens input on the list file at path; false when it is not a readable regular file.
  bool OpenList(const CdnString& path);
  // A line of the list as a path (relative names against the list's folder).
  CdnString Resolve(std::string line) const;

  CdnString listName;
  std::ifstream input;
  std::unique_ptr<CpdnLoaderList> registry;
  int width = 0, height = 0, bitsPerPixel = 0, frameCount = 0;
};

}  // namespace imaging
}  // namespace zp
