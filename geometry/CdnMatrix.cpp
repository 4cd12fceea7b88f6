#include "geometry/CdnMatrix.h"

#include <cmath>

namespace zp {
inline namespace geometry {

void CdnMatrix33::ToArray(double* v) const {
  for (int i = 0; i < 9; ++i)
    v[i] = (&m00)[i];
}

double CdnMatrix33::Determinant() const {
  return m00 * m11 * m22 - m00 * m12 * m21 - m22 * m10 * m01 + m21 * m10 * m02 + m12 * m01 * m20 - m11 * m02 * m20;
}

bool CdnMatrix33::Invert(CdnMatrix33& out, double eps) const {
  const double det = Determinant();
  if (std::fabs(det) < eps) return false;
  out = CdnMatrix33((m11 * m22 - m12 * m21) / det, (m02 * m21 - m01 * m22) / det, (m01 * m12 - m02 * m11) / det,
                    (m12 * m20 - m10 * m22) / det, (m00 * m22 - m02 * m20) / det, (m02 * m10 - m00 * m12) / det,
                    (m10 * m21 - m11 * m20) / det, (m01 * m20 - m00 * m21) / det, (m00 * m11 - m01 * m10) / det);
  return true;
}

CdnMatrix33 CdnMatrix33::Transposed() const { return {m00, m10, m20, m01, m11, m21, m02, m12, m22}; }

CdnMatrix33 CdnMatrix33::operator*(const CdnMatrix33& o) const {
  CdnMatrix33 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r(i, j) = (*this)(i, 0) * o(0, j) + (*this)(i, 1) * o(1, j) + (*this)(i, 2) * o(2, j);
  return r;
}

CdnVect3<double> CdnMatrix33::operator*(const CdnVect3<double>& v) const {
  return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z};
}

void InvertAffine2x3(const double* m, double* out) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double det = a * e - b * d;
  out[0] = e / det;
  out[1] = -b / det;
  out[2] = (b * f - e * c) / det;
  out[3] = -d / det;
  out[4] = a / det;
  out[5] = (d * c - a * f) / det;
}

}  // namespace geometry
}  // namespace zp
