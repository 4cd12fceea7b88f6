/*
 * Shrinks a photo whose area is well over the pixel budget and can turn it grey. PrepareImage asks
 * ComputeScale for the target size, resizes, then converts, so the grey conversion works on the
 * smaller raster.
 */
#include "imaging/model/CdnExtractor.h"

#include "imaging/model/CdnImageT.h"

#include <cmath>
#include <memory>

namespace zp {
inline namespace imaging {

CdnExtractor::~CdnExtractor() = default;

double CdnExtractor::ComputeScale(int width, int height, int& targetWidth, int& targetHeight) const {
  targetWidth = width;
  targetHeight = height;
  const double area = static_cast<double>(width) * height;
  if (area <= pixelBudget) return 1.0;
  const double ratio = area / pixelBudget;
  if (ratio < 1.25) return 1.0;
  // The ratio compares areas, so each side shrinks by its root. For 4000 x 3000 and a budget of
  // 800000 the ratio is 15 and the target is 1032 x 774.
  const double s = std::sqrt(ratio);
  targetWidth = static_cast<int>(width / s);
  targetHeight = static_cast<int>(height / s);
  return ratio;
}

CdnImage* CdnExtractor::PrepareImage(CdnImage* image, bool keepColour, bool& isNew) const {
  isNew = false;
  if (!image) return nullptr;
  int w = 0, h = 0;
  std::unique_ptr<CdnImage> reduced;
  if (ComputeScale(image->GetWidth(), image->GetHeight(), w, h) > 1.0) {
    reduced.reset(image->Resize(w, h, 4, nullptr));
    if (!reduced) return nullptr;
  }
  CdnImage* current = reduced ? reduced.get() : image;
  // Other kinds keep their pixel format even when colour is not wanted.
  if (!keepColour && current->GetPixelKind() == 2) {
    auto* grey = new CdnImageT<CdnGrayT<std::uint8_t>>(*current);
    isNew = true;
    return grey;  // the reduced intermediate goes with `reduced`
  }
  if (!reduced) return image;
  isNew = true;
  return reduced.release();
}

}  // namespace imaging
}  // namespace zp
