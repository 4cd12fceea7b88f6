// CdnExtractor: prepares a photo before it is uploaded: photos above the
// pixel budget are reduced (from a ratio of 1.25 on) and, unless colour is
// kept, RGB photos become 8-bit grey. The project synchronisation's upload
// coordinator prepares each photo with one, its budget the coordinator's.
//
// Threads: used on the upload worker threads. An extractor holds no state
// shared with another (one per thread or per call); the images it reads are
// the caller's and are not changed.
#pragma once

#include <cstdint>
#include <list>

namespace zp {
inline namespace imaging {

class CdnImage;

class CdnExtractor {
public:
  static constexpr std::int32_t kPixelBudget = 800000;

  explicit CdnExtractor(std::int32_t budget = kPixelBudget) : pixelBudget(budget) {}
  virtual ~CdnExtractor();

  // The reduction ratio (area over budget; 1 when at most 1.25) and the
  // target size (the given size when the ratio is 1).
  double ComputeScale(int width, int height, int& targetWidth, int& targetHeight) const;
  // The image to upload; `isNew` tells whether it is a new image the caller
  // must delete (else it is `image` itself). Null when a new image could not
  // be made.
  CdnImage* PrepareImage(CdnImage* image, bool keepColour, bool& isNew) const;

private:
  std::int32_t pixelBudget = kPixelBudget;
  // Kept from the layout; no operation reads them.
  std::int32_t reservedA = 0, reservedB = 0, reservedC = 0;
  std::list<std::int32_t> reservedList;
};

}  // namespace imaging
}  // namespace zp
