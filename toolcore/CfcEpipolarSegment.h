// The visible part of an epipolar line in a photo: the viewing ray of a
// point seen in another photo, drawn in this photo and cut at its borders.
#pragma once

#include "geometry/CdnVect.h"

namespace zp {
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace toolcore {

// The ray from `other`'s centre through its photo point `otherPixel` is cut
// by the four planes through `camera`'s centre and two consecutive corners
// of its width x height photo (a cut behind the camera is mirrored through
// its centre); of the four cuts, projected into the photo, the segment
// joins the two lying between the other two (pairs tried in the order
// (0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)). Without such a pair it
// joins the projections of the other centre and of the photo point.
void ComputeVisibleEpipolarSegment(const CsgCamera& camera, double width, double height, const CsgCamera& other,
                                   const CdnVect2<double>& otherPixel, CdnVect2<double> ends[2]);
// The same for the ray from the world point g through the world point m
// (a panorama's centre and the direction of its 3D marker).
void ComputeVisibleEpipolarSegment(const CsgCamera& camera, double width, double height, const CdnVect3<double>& g,
                                   const CdnVect3<double>& m, CdnVect2<double> ends[2]);

}  // namespace toolcore
}  // namespace zp
