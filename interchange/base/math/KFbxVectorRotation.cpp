// Vector helpers, axis rotations and ray-sphere intersection.

#include "interchange/base/math/KFbxVectorRotation.h"

#include <algorithm>
#include <cmath>

namespace {

// Uses x, y and z only, so the w of a point or direction has no effect on the geometry below.
double vectorRotationDot(const KFbxVector4& a, const KFbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void KFbxVectorSubtract(double* out, const double* a, const double* b, int count) {
  for (int i = 0; i < count; ++i)
    out[i] = a[i] - b[i];
}

double KFbxVectorSquaredLength(const double* values, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i)
    sum += values[i] * values[i];
  return sum;
}

void KFbxMatrixScale(KFbxMat44& out, const KFbxMat44& in, double factor) {
  for (int i = 0; i < 16; ++i)
    out.Data()[i] = in.Data()[i] * factor;
}

// Builds the matrix as outer + c * (I - outer) + s * k, where outer is the product of the unit
// axis with itself. The signs in k suit row vectors: for 90 degrees about z, c is 0 and s is 1, so
// row 0 becomes (0, 1, 0) and x turns onto y.
KFbxMat44& KFbxMatrixFromAxisAngle(KFbxMat44& out, double angleDegrees, const KFbxVector4& axis) {
  out.SetIdentity();
  const double length = std::sqrt(vectorRotationDot(axis, axis));
  // Written as a negated > so that a NaN length also leaves the identity set above.
  if (!(length > 0.0)) return out;
  const double theta = angleDegrees * 0.017453292519943295;
  const double a[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
  const double c = std::cos(theta), s = std::sin(theta);
  const double k[3][3] = {{0.0, a[2], -a[1]}, {-a[2], 0.0, a[0]}, {a[1], -a[0], 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double outer = a[i] * a[j];
      out.Set(i, j, outer + c * ((i == j ? 1.0 : 0.0) - outer) + s * k[i][j]);
    }
  return out;
}

// The axis is the cross product of the two edges from p, and the angle comes from their dot
// product. With p at the origin, q = (1, 0, 0) and r = (0, 1, 0), the axis is z and the angle 90
// degrees.
KFbxMat44& KFbxMatrixFromVectors(KFbxMat44& out, const KFbxVector4& p, const KFbxVector4& q, const KFbxVector4& r) {
  const KFbxVector4 u(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
  const KFbxVector4 v(r[0] - p[0], r[1] - p[1], r[2] - p[2]);
  KFbxVector4 axis(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
  axis.Normalize();
  const double lengths = std::sqrt(vectorRotationDot(u, u)) * std::sqrt(vectorRotationDot(v, v));
  // Rounding can push the quotient slightly past 1, where acos gives NaN, hence the clamp. An edge
  // of zero length takes cosine 1, which means no rotation.
  const double cosine = lengths > 0.0 ? std::clamp(vectorRotationDot(u, v) / lengths, -1.0, 1.0) : 1.0;
  return KFbxMatrixFromAxisAngle(out, std::acos(cosine) * 57.29577951308232, axis);
}

// Solves A t² + B t + C = 0 for points origin + t * direction. t may be negative, so hits behind
// the origin count. For a unit sphere at zero, origin (-3, 0, 0) and direction (1, 0, 0), B is -6
// and D is 4, giving t = 2 (near) or 4 (far).
bool KFbxRaySphereIntersect(KFbxVector4& out, const KFbxVector4& centre, double radius, const KFbxVector4& origin,
                            const KFbxVector4& direction, bool nearFlag) {
  const double A = vectorRotationDot(direction, direction);
  if (A == 0.0) return false;
  const double B = 2.0 * (vectorRotationDot(direction, origin) - vectorRotationDot(direction, centre));
  const KFbxVector4 w(origin[0] - centre[0], origin[1] - centre[1], origin[2] - centre[2]);
  const double D = B * B - 4.0 * A * (vectorRotationDot(w, w) - radius * radius);
  if (D < 0.0) return false;
  double t;
  if (D != 0.0)
    t = nearFlag ? (-B - std::sqrt(D)) / (2.0 * A) : (std::sqrt(D) - B) / (2.0 * A);
  else
    t = -B / (2.0 * A);
  for (int c = 0; c < 3; ++c)
    out[c] = origin[c] + t * direction[c];
  return true;
}

bool KFbxFoldLineIntoSphere(KFbxVector4& out, const KFbxVector4& centre, double radius, const KFbxVector4& origin,
                            const KFbxVector4& direction) {
  KFbxVector4 n(direction[0], direction[1], direction[2]);
  n.Normalize();
  const double nn = vectorRotationDot(n, n);
  // The radius must be positive because it is a divisor below; the negated test refuses NaN too.
  if (nn == 0.0 || !(radius > 0.0)) return false;
  const double along = (vectorRotationDot(n, centre) - vectorRotationDot(origin, n)) / nn;
  // m is the point of the line closest to the centre; if it lies within the radius, the line
  // already meets the sphere.
  const KFbxVector4 m(origin[0] + along * n[0], origin[1] + along * n[1], origin[2] + along * n[2]);
  const KFbxVector4 toM(m[0] - centre[0], m[1] - centre[1], m[2] - centre[2]);
  const double v = std::sqrt(vectorRotationDot(toM, toM));
  if (v <= radius) return KFbxRaySphereIntersect(out, centre, radius, origin, n, true);
  const double e = v - radius;
  const double period = 2.0 * radius;
  const long long k = static_cast<long long>(e / period);
  const double rest = std::fmod(e, period);
  const bool odd = (k % 2) != 0;
  // f falls from 1 to -1 over one diameter of overshoot and rises back over the next. With radius
  // 1, v = 1.5 gives f = 0.5, and v = 3.5 gives k = 1 and f = -0.5. The target therefore stays
  // inside the sphere, on the diameter through m.
  const double f = odd ? (rest - radius) / radius : (radius - rest) / radius;
  const KFbxVector4 target(centre[0] + radius * f * toM[0] / v, centre[1] + radius * f * toM[1] / v,
                           centre[2] + radius * f * toM[2] / v);
  KFbxVector4 toward(target[0] - origin[0], target[1] - origin[1], target[2] - origin[2]);
  toward.Normalize();
  // An odd k takes the near hit and an even k the far one.
  return KFbxRaySphereIntersect(out, centre, radius, origin, toward, odd);
}
