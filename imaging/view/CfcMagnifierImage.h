// CfcMagnifierImage: the image side of the editor's magnifier window
// (CfcMagnifier derives from it): the shown image, the centre and the zoom,
// the copy of a tool's raster into the shown image and the mapping of image
// positions to window positions. The window answers the two hooks: the
// MagnifierSize preference and a repaint request (QWidget::update).
#pragma once

#include "imaging/model/CdnImage.h"

#include <QImage>

#include <memory>

namespace zp {
inline namespace imaging {

struct CdnPoint2 {
  double x = 0.0;
  double y = 0.0;
};

class CfcMagnifierImage {
public:
  // viewImage starts as an empty 24-bit RGB image of side x side.
  CfcMagnifierImage(CdnPoint2 center, double zoom, int windowSide);
  virtual ~CfcMagnifierImage();

  // The image position shown at the middle of the window.
  CdnPoint2 GetCenter() const { return center; }
  // Brings viewImage to S x S, S = trunc(MagnifierSize / zoom), copies the
  // first S columns of the first S rows of an 8-bit RGBA, 8-bit colour (tiles
  // included) or RGBA float raster into it and requests a repaint. Other
  // rasters and null copy nothing. Rows or columns the raster lacks are left
  // as they were.
  void ShowRaster(const CdnImage* raster);
  // Window position at which an image position is drawn.
  CdnPoint2 ImageToWidget(double x, double y) const;

  const QImage* GetViewImage() const { return viewImage.get(); }
  double GetZoom() const { return zoom; }
  void SetZoom(double value) { zoom = value; }
  void SetCenter(CdnPoint2 value) { center = value; }

protected:
  // The MagnifierSize preference (default 256).
  virtual int GetMagnifierSize() const { return 256; }
  virtual void RequestRepaint() {}

  CdnPoint2 center;
  double zoom;
  std::int32_t windowSide;
  std::unique_ptr<QImage> viewImage;
};

}  // namespace imaging
}  // namespace zp
