/*
 * Copies the top-left corner of a raster into a small RGB view image and maps image positions to
 * window positions. ShowRaster derives the view side from the zoom, replaces the view when that
 * side changes, picks the pixel conversion by the raster's concrete type and then asks for a
 * repaint.
 */
#include "imaging/view/CfcMagnifierImage.h"

#include "imaging/model/CdnImageT.h"

#include <cmath>

namespace zp {
inline namespace imaging {

namespace {

// Low 8 bits of the integer part: no scaling, no clamping (values wrap).
int WrapLevel(float v) {
  if (!std::isfinite(v)) return 0;
  const double limit = 9.0e18;
  // Converting a double beyond the 64-bit range is undefined, so it is clamped first. Then 300.7
  // becomes 300 and gives 44, and -1.0 gives 255.
  const double c = v < -limit ? -limit : v > limit ? limit : v;
  return static_cast<int>(static_cast<std::uint64_t>(static_cast<std::int64_t>(c)) & 0xFF);
}

template <class P, class ToRgb> void CopyInto(QImage& view, const CdnImageT<P>& raster, int S, ToRgb toRgb) {
  // Only pixels the raster holds are read.
  const int w = std::min(S, raster.GetStorageWidth()), h = std::min(S, raster.GetStorageHeight());
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      view.setPixel(x, y, toRgb(raster.At(x, y)));
}

}  // namespace

CfcMagnifierImage::CfcMagnifierImage(CdnPoint2 center_, double zoom_, int windowSide_)
    : center(center_),
      zoom(zoom_),
      windowSide(windowSide_),
      viewImage(std::make_unique<QImage>(windowSide_ > 0 ? windowSide_ : 0, windowSide_ > 0 ? windowSide_ : 0,
                                         QImage::Format_RGB888)) {}

CfcMagnifierImage::~CfcMagnifierImage() = default;

void CfcMagnifierImage::ShowRaster(const CdnImage* raster) {
  // A zoom of 0 or below has no view side: keep the view as it is.
  const double quotient = zoom > 0 ? GetMagnifierSize() / zoom : 0.0;
  // A magnifier size of 256 at zoom 3 gives 85. A quotient of 65536 or more gives 0, an empty
  // view.
  const int S = quotient > 0 && quotient < 65536 ? static_cast<int>(quotient) : 0;
  if (viewImage->width() != S || viewImage->height() != S)
    viewImage = std::make_unique<QImage>(S, S, QImage::Format_RGB888);
  // A null raster fails all three casts, so nothing is copied but the repaint is still requested.
  if (auto* rgba = dynamic_cast<const CdnImageT<CdnRGBA>*>(raster))
    CopyInto(*viewImage, *rgba, S, [](const CdnRGBA& p) { return qRgb(p.red, p.green, p.blue); });
  else if (auto* colour = dynamic_cast<const CdnImageT<CdnColor>*>(raster))
    CopyInto(*viewImage, *colour, S, [](const CdnColor& p) { return qRgb(p.red, p.green, p.blue); });
  else if (auto* hdr = dynamic_cast<const CdnImageT<CdnRGBA32>*>(raster))
    CopyInto(*viewImage, *hdr, S,
             [](const CdnRGBA32& p) { return qRgb(WrapLevel(p.red), WrapLevel(p.green), WrapLevel(p.blue)); });
  RequestRepaint();
}

CdnPoint2 CfcMagnifierImage::ImageToWidget(double x, double y) const {
  const double middle = static_cast<double>(windowSide) * 0.5;
  return {middle + (x - center.x) * zoom, middle + (y - center.y) * zoom};
}

}  // namespace imaging
}  // namespace zp
