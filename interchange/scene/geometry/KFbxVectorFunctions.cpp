/*
 * Forwards the scene layer's vector calls to KFbxVector4 methods and adds the angles that align
 * one direction with another. KFbxAlignmentEuler uses the forwarding functions here for its cross
 * product and quaternion conversion.
 */
#include "interchange/scene/geometry/KFbxVectorFunctions.h"

#include "interchange/base/math/KFbxRotation.h"

#include <cmath>

namespace {

bool Within(const KFbxVector4& a, const KFbxVector4& b, double tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > tolerance) return false;
  return true;
}

}  // namespace

KFbxVector4 KFbxVector4InitXYZ(const double xyz[3]) { return KFbxVector4(xyz[0], xyz[1], xyz[2], 1.0); }

bool KFbxVector4Equal(const KFbxVector4& a, const KFbxVector4& b) { return a.Equal(b); }

KFbxVector4 KFbxVector4CrossProduct(const KFbxVector4& a, const KFbxVector4& b) { return a.CrossProduct(b); }

double KFbxVector4SquareLength(const KFbxVector4& v) { return v.SquareLength(); }

double KFbxVector4Distance(const KFbxVector4& a, const KFbxVector4& b) { return a.Distance(b); }

void KFbxVector4FixIncorrectValue(KFbxVector4& v) { v.FixIncorrectValue(); }

void KFbxVector4SetFromQuaternion(KFbxVector4& v, const KFbxVector4& quaternion) { v.SetFromQuaternion(quaternion); }

bool KFbxAlignmentEuler(const KFbxVector4& a, const KFbxVector4& b, const KFbxVector4& c, KFbxVector4& out) {
  KFbxVector4 d1(b[0] - a[0], b[1] - a[1], b[2] - a[2], 1.0);
  KFbxVector4 d2(c[0] - a[0], c[1] - a[1], c[2] - a[2], 1.0);
  d1.Normalize();
  d2.Normalize();
  const KFbxVector4 minusD2(-d2[0], -d2[1], -d2[2], 1.0);
  if (Within(d1, d2, 0.001)) {
    out[0] = out[1] = out[2] = 0.0;
  } else if (Within(d1, minusD2, 0.001)) {
    // Opposite directions have a zero cross product, which names no axis, so half a turn about x
    // is answered without a quaternion.
    out[0] = 180.0;
    out[1] = out[2] = 0.0;
  } else {
    KFbxVector4 q = KFbxVector4CrossProduct(d1, d2);
    // Adding the product of the lengths to the dot product halves the angle: x towards y yields
    // (0, 0, 1, 1), a multiple of the quaternion for 90 degrees about z.
    q[3] = KFbxLength3(d1) * KFbxLength3(d2) + d1.DotProduct(d2);
    KFbxVector4 angles;
    KFbxVector4SetFromQuaternion(angles, q);
    out[0] = angles[0];
    out[1] = angles[1];
    out[2] = angles[2];
  }
  return true;
}
