// Rotation vector (axis times angle, radians) to and from a row-order 3x3
// rotation matrix, through the quaternion of CdnQuaternion.h. These two
// conversions belong with the bundle adjustment; this is a stand-in until
// that folder provides them.
#pragma once

namespace zp {
inline namespace geometry {

// Writes the rotation of v (zero vector: identity); returns r.
double* RotationVectorToMatrix(double* r, const double* v);
// Writes the rotation vector of R, angle in [0, pi]; returns v.
double* MatrixToRotationVector(double* v, const double* r);

}  // namespace geometry
}  // namespace zp
