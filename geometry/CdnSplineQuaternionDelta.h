// Delta policy of CdnSpline for rotations: values are unit quaternions,
// tangents and changes rotation vectors (unit axis times angle in radians).
// The change from a to b is the rotation vector of b conj(a), taken the short
// way; a change d applied to a gives exp(d) a.
#pragma once

#include "geometry/CdnQuaternion.h"
#include "geometry/CdnVect.h"

namespace zp {
inline namespace geometry {

struct CdnSplineQuaternionDelta {
  static CdnVect3<double> Diff(const CdnQuaternion& a, const CdnQuaternion& b) {
    // GetRotationVector negates a product with a negative w first.
    return (b * CdnQuaternion(-a.x, -a.y, -a.z, a.w)).GetRotationVector();
  }
  static CdnQuaternion Apply(const CdnQuaternion& a, const CdnVect3<double>& d) {
    return RotationVectorToQuaternion(d) * a;
  }
  static CdnQuaternion Zero() { return {}; }
};

}  // namespace geometry
}  // namespace zp
