// Rotation quaternion (x, y, z, w), w last, Hamilton product; identity
// (0, 0, 0, 1). Angles in radians.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"

namespace zp {
inline namespace geometry {

struct CdnQuaternion {
  double x = 0, y = 0, z = 0, w = 1;

  CdnQuaternion() = default;
  CdnQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

  // Rotation matrix of a unit quaternion (not normalised first).
  CdnMatrix33 GetMatrix() const;
  // Quaternion of a rotation matrix (Shepperd's method).
  static CdnQuaternion FromMatrix(const CdnMatrix33& m);
  CdnQuaternion operator*(const CdnQuaternion& o) const;
  double Dot(const CdnQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  // Unit axis and angle in [0, pi]; the identity gives axis (1, 0, 0), angle 0.
  void GetAxisAngle(CdnVect3<double>& axis, double& angle) const;
  // Axis times angle.
  CdnVect3<double> GetRotationVector() const;
};

// The axis need not be unit length.
CdnQuaternion QuaternionFromAxisAngle(const CdnVect3<double>& axis, double angle);
// The rotation matrix of the same turn, through the unit quaternion.
inline CdnMatrix33 RotationFromAxisAngle(const CdnVect3<double>& axis, double angle) {
  return QuaternionFromAxisAngle(axis, angle).GetMatrix();
}
// The zero vector gives the identity.
CdnQuaternion RotationVectorToQuaternion(const CdnVect3<double>& v);
// Shortest rotation taking the direction of a to that of b; a half turn about
// a perpendicular axis for opposite vectors, the identity for a null vector.
CdnQuaternion QuaternionFromTwoVectors(const CdnVect3<double>& a, const CdnVect3<double>& b);

}  // namespace geometry
}  // namespace zp
