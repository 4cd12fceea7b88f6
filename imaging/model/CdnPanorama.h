// Reprojection between spherical (equirectangular), cylindrical and cubic
// panoramas. Faces by index: 0 front, 1 right, 2 back, 3 left, 4 up, 5 down.
// Directions: X right, Y down, Z forward. Every output pixel is one Sample of
// a source with the given CdnInterpolation kind; unwritten pixels stay 0.
//
// Holder: *holder may hold the raster of an earlier face (of the face size);
// it is cleared and reused. When it is null a new cleared raster is made; one
// of another size is deleted and replaced. The caller owns what the holder
// holds.
//
// Members exist for CdnColor, CdnRGBA, CdnColor16, CdnRGBA16 and CdnRGBA32
// (CubeToSphere for CdnColor and CdnRGBA only).
#pragma once

#include "imaging/model/CdnImageT.h"

namespace zp {
inline namespace imaging {

// One face of size 2 trunc(R) from a cylindrical panorama of circumference
// its width (R = width / 6.28318530718).
template <class P> void CylinderToCubeFace(const CdnImageT<P>& panorama, CdnImageT<P>** holder, int face, int kind);

// One face of size x size from a spherical panorama; always true.
template <class P>
bool SphereToCubeFace(const CdnImageT<P>& panorama, CdnImageT<P>** holder, int face, int size, int kind);

// A 2 height x height spherical panorama from six faces of this pixel type;
// false (holder untouched) when a face is missing or empty.
template <class P> bool CubeToSphere(CdnImageT<P>** holder, int height, CdnImageT<P>* const faces[6], int kind);

}  // namespace imaging
}  // namespace zp
