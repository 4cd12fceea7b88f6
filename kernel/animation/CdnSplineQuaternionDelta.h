// Delta policy of CdnSpline for rotations: values are unit quaternions
// (x, y, z, w), tangents and changes rotation vectors (axis times angle).
// A segment blends the rotation between its two keys as a rotation vector
// and applies it to the earlier key; without keys the identity.
#pragma once

#include "geometry/CdnVect.h"

#include <cmath>

struct CdnSplineQuaternionDelta {
  using Quat = CdnVect4<double>;
  using Vec = CdnVect3<double>;

  static Quat Multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  static Quat Exp(const Vec& r) {
    const double angle = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (angle == 0.0) return {0, 0, 0, 1};
    const double s = std::sin(angle / 2) / angle;
    return {r.x * s, r.y * s, r.z * s, std::cos(angle / 2)};
  }
  // Rotation vector of a unit quaternion, along the shorter way round.
  static Vec Log(Quat q) {
    if (q.w < 0) q = q * -1.0;
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (n == 0.0) return {0, 0, 0};
    const double angle = 2 * std::atan2(n, q.w);
    return {q.x / n * angle, q.y / n * angle, q.z / n * angle};
  }
  static Vec Diff(const Quat& a, const Quat& b) { return Log(Multiply({-a.x, -a.y, -a.z, a.w}, b)); }
  static Vec Combine(double a, const Vec& x, double b, const Vec& y) { return x * a + y * b; }
  static Quat Linear(const Quat& from, const Vec& change, double f) { return Multiply(from, Exp(change * f)); }
  static Quat Hermite(const Quat& p0, const Vec& m0, const Quat& p1, const Vec& m1, double s, double dt) {
    const double s2 = s * s, s3 = s2 * s;
    const double h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return Multiply(p0, Exp(m0 * (h10 * dt) + Diff(p0, p1) * h01 + m1 * (h11 * dt)));
  }
  static Quat Zero() { return {0, 0, 0, 1}; }
};
