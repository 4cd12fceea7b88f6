/*
 * Both conversions pass through a quaternion, and each one hands back its output pointer so that a
 * call can stand inside a larger expression.
 */
#include "geometry/camera/RotationVector.h"

#include "geometry/CdnQuaternion.h"

namespace zp {
inline namespace geometry {

double* RotationVectorToMatrix(double* r, const double* v) {
  RotationVectorToQuaternion({v[0], v[1], v[2]}).GetMatrix().ToArray(r);
  return r;
}

double* MatrixToRotationVector(double* v, const double* r) {
  const CdnVect3<double> w = CdnQuaternion::FromMatrix(CdnMatrix33::FromArray(r)).GetRotationVector();
  v[0] = w.x;
  v[1] = w.y;
  v[2] = w.z;
  return v;
}

}  // namespace geometry
}  // namespace zp
