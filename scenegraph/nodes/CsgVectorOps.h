// Free-function forms of the 3D vector products that the camera and
// projection code is written in.
#pragma once

#include "geometry/CdnVect.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace csg_vec {

using Vec = CdnVect3<double>;

inline double Dot(const Vec& a, const Vec& b) { return a.Dot(b); }
inline double Length(const Vec& v) { return std::sqrt(Dot(v, v)); }
inline Vec Cross(const Vec& a, const Vec& b) { return a.Cross(b); }
inline Vec Normalised(const Vec& v) { return v / Length(v); }

}  // namespace csg_vec

}  // namespace scenegraph
}  // namespace zp
