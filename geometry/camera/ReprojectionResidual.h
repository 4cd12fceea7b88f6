// Distance between a camera's image of a world point and where the point was
// observed: pixel differences for rectilinear cameras (inverse distortion
// laws in closed form), scaled ray differences for every other kind.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"

namespace zp {
inline namespace geometry {

// Three components; the third is 0 for rectilinear cameras.
CdnVect3<double> ReprojectionResidual(const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& world);
// q is the point relative to the camera position (world axes).
CdnVect2<double> PlanarReprojectionResidual(const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& q);
// (unit observed ray - unit point direction) x image width / (2 pi), in the
// camera frame.
CdnVect3<double> AngularReprojectionResidual(const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& q);

}  // namespace geometry
}  // namespace zp
