// The view of a panoramic (equirectangular) photo around a direction, as a
// pinhole camera would see it from the panorama's centre: what the marker
// tool's magnifier shows over a panoramic photo.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"
#include "imaging/model/CdnImageT.h"

#include <memory>

namespace zp {
inline namespace tools {

// side x side pixels looking along `forward` (world), with `right` (world)
// as the row direction after it is made perpendicular to `forward`, and
// `pixelAngle` radians per pixel at the centre. `camera` gives the
// panorama's orientation (camera to world); the panorama's pixels are those
// of an equirectangular lens record of its size. Null for an image class
// other than 8-bit colour or RGBA, or degenerate axes.
std::unique_ptr<CdnImageT<CdnColor>> RenderPanoramaView(const CdnImage& panorama, const CdnCamParam& camera,
                                                        const CdnVect3<double>& forward, const CdnVect3<double>& right,
                                                        double pixelAngle, int side);

}  // namespace tools
}  // namespace zp
