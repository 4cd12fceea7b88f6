// 2x2 and 3x3 matrices of doubles, row-major, acting on column vectors.
#pragma once

#include "geometry/CdnVect.h"

namespace zp {
inline namespace geometry {

struct CdnMatrix22 {
  double m00 = 0, m01 = 0, m10 = 0, m11 = 0;
};

struct CdnMatrix33 {
  double m00 = 1, m01 = 0, m02 = 0;
  double m10 = 0, m11 = 1, m12 = 0;
  double m20 = 0, m21 = 0, m22 = 1;

  CdnMatrix33() = default;
  CdnMatrix33(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
              double a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
  // Row-major nine doubles.
  static CdnMatrix33 FromArray(const double* v) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}; }
  void ToArray(double* v) const;
  double operator()(int i, int j) const { return (&m00)[3 * i + j]; }
  double& operator()(int i, int j) { return (&m00)[3 * i + j]; }

  double Determinant() const;
  // out = adjugate / determinant; false (out untouched) when |det| < eps.
  bool Invert(CdnMatrix33& out, double eps) const;
  CdnMatrix33 Transposed() const;
  CdnMatrix33 operator*(const CdnMatrix33& o) const;
  CdnVect3<double> operator*(const CdnVect3<double>& v) const;
};

// Inverse of the 2x3 affine map (a, b, c; d, e, f), row-major six doubles,
// written to out; the determinant is not tested.
void InvertAffine2x3(const double* m, double* out);

}  // namespace geometry
}  // namespace zp
