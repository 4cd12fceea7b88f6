// IfcMagnifierOwner: what a magnifier window (CfcMagnifier) asks of the tool
// that owns it. Every owner answers Escape; a tool that drives magnifiers in
// direct mode (the marker tool) also supplies the magnified image, the guide
// lines and the cursor position while the magnifier slides along a guide.
#pragma once

#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {
class CsgDrawContext;
}  // namespace scenegraph
inline namespace editor {

// A guide segment in photo pixels.
struct CfcGuideSegment2D {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A guide line in world coordinates, through two points.
struct CfcGuideLine3D {
  CdnVect3<double> p{0, 0, 0};
  CdnVect3<double> q{0, 0, 0};
};

class IfcMagnifierOwner {
public:
  virtual ~IfcMagnifierOwner() = default;

  // Escape in a magnifier: the owner hides its magnifier windows and deletes
  // them later (deleteLater: the call comes from the window's own event).
  virtual void OnMagnifierEscape() = 0;
  // True for an owner that supplies direct-mode images (the calls below);
  // other owners are never asked.
  virtual bool SuppliesMagnifiedImages() const { return false; }
  // The magnified image around a world point for the draw context and zoom;
  // owned by the tool and valid until its next call; null: no image.
  virtual const CdnImage* RenderMagnified(CsgDrawContext* ctx, double zoom, const CdnVect3<double>& point) {
    (void)ctx, (void)zoom, (void)point;
    return nullptr;
  }
  // Recomputes the guide segments (photo pixels) and their 3D lines for the
  // current marker.
  virtual void ComputeGuides(std::vector<CfcGuideSegment2D>& segments, std::vector<CfcGuideLine3D>& lines) {
    (void)segments, (void)lines;
  }
  // The pointer was moved to this viewport pixel (rows from the bottom).
  virtual void SetCursorPixel(const CdnVect2<double>& pixel) { (void)pixel; }
};

}  // namespace editor
}  // namespace zp
