#include "geometry/CdnQuaternion.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace geometry {

CdnMatrix33 CdnQuaternion::GetMatrix() const {
  return {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w,     2 * x * z + 2 * y * w,
          2 * x * y + 2 * z * w,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,
          2 * x * z - 2 * y * w,     2 * y * z + 2 * x * w,     1 - 2 * x * x - 2 * y * y};
}

CdnQuaternion CdnQuaternion::FromMatrix(const CdnMatrix33& m) {
  CdnQuaternion q;
  const double trace = m.m00 + m.m11 + m.m22;
  if (trace > 0) {
    const double d = std::sqrt(trace + 1);
    q = {(m.m21 - m.m12) / (2 * d), (m.m02 - m.m20) / (2 * d), (m.m10 - m.m01) / (2 * d), d / 2};
  } else if ((m.m00 >= m.m11 ? m.m00 : m.m11) < m.m22) {
    const double d = std::sqrt(m.m22 - m.m00 - m.m11 + 1);
    q = {(m.m20 + m.m02) / (2 * d), (m.m21 + m.m12) / (2 * d), d / 2, (m.m10 - m.m01) / (2 * d)};
  } else if (m.m00 < m.m11) {
    const double d = std::sqrt(m.m11 - m.m00 - m.m22 + 1);
    q = {(m.m10 + m.m01) / (2 * d), d / 2, (m.m21 + m.m12) / (2 * d), (m.m02 - m.m20) / (2 * d)};
  } else {
    const double d = std::sqrt(m.m00 - m.m11 - m.m22 + 1);
    q = {d / 2, (m.m10 + m.m01) / (2 * d), (m.m20 + m.m02) / (2 * d), (m.m21 - m.m12) / (2 * d)};
  }
  return q;
}

CdnQuaternion CdnQuaternion::operator*(const CdnQuaternion& o) const {
  const CdnVect3<double> pv(x, y, z), qv(o.x, o.y, o.z);
  const CdnVect3<double> v = qv * w + pv * o.w + pv.Cross(qv);
  return {v.x, v.y, v.z, w * o.w - pv.Dot(qv)};
}

void CdnQuaternion::GetAxisAngle(CdnVect3<double>& axis, double& angle) const {
  CdnQuaternion q = *this;
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const CdnVect3<double> v(q.x, q.y, q.z);
  const double n = v.Length();
  if (q.w < 0.7) {
    // Small angles are accurate through asin below, large ones through acos.
    axis = v / n;
    angle = 2 * std::acos(q.w);
  } else if (n == 0) {
    axis = {1, 0, 0};
    angle = 0;
  } else {
    axis = v / n;
    angle = 2 * std::asin(n);
  }
}

CdnVect3<double> CdnQuaternion::GetRotationVector() const {
  CdnVect3<double> axis;
  double angle;
  GetAxisAngle(axis, angle);
  return axis * angle;
}

CdnQuaternion QuaternionFromAxisAngle(const CdnVect3<double>& axis, double angle) {
  const CdnVect3<double> v = axis * (std::sin(angle / 2) / axis.Length());
  return {v.x, v.y, v.z, std::cos(angle / 2)};
}

CdnQuaternion RotationVectorToQuaternion(const CdnVect3<double>& v) {
  const double t = v.Length();
  if (t == 0) return {};
  const CdnVect3<double> s = v * (std::sin(t / 2) / t);
  return {s.x, s.y, s.z, std::cos(t / 2)};
}

CdnQuaternion QuaternionFromTwoVectors(const CdnVect3<double>& a, const CdnVect3<double>& b) {
  const double g = a.Length() * b.Length();
  if (g <= 1e-10) return {};
  CdnVect3<double> c = a.Cross(b);
  const double s = c.Dot(c);
  double cosine = a.Dot(b) / g;
  if (s > 1e-10) {
    cosine = std::clamp(cosine, -1.0, 1.0);
    const double h = std::acos(cosine) / 2;
    if (std::fabs(s - 1) > 1e-10) c = c / std::sqrt(s);
    c = c * std::sin(h);
    return {c.x, c.y, c.z, std::cos(h)};
  }
  if (cosine > 0) return {};
  const int i = LargestAbsComponent(a), j = (i + 1) % 3;
  CdnVect3<double> p(0, 0, 0);
  p[j] = -a[i];
  p[i] = a[j];
  p = p / p.Length();
  return {p.x, p.y, p.z, 0};
}

}  // namespace geometry
}  // namespace zp
