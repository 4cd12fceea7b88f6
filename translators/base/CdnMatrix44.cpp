/*
 * Each factory overwrites a few entries of a default identity matrix, so its bottom row stays 0,
 * 0, 0, 1; products then chain these transforms for Apply.
 */
#include "translators/base/CdnMatrix44.h"

#include <cmath>

namespace translator_math {

CdnMatrix44 CdnMatrix44::Translation(double x, double y, double z) {
  CdnMatrix44 r;
  r.m[0][3] = x;
  r.m[1][3] = y;
  r.m[2][3] = z;
  return r;
}

CdnMatrix44 CdnMatrix44::Scaling(double x, double y, double z) {
  CdnMatrix44 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

CdnMatrix44 CdnMatrix44::RotationX(double a) {
  CdnMatrix44 r;
  r.m[1][1] = std::cos(a);
  r.m[1][2] = -std::sin(a);
  r.m[2][1] = std::sin(a);
  r.m[2][2] = std::cos(a);
  return r;
}

// The minus sits below the diagonal, unlike in RotationX and RotationZ, so that a positive quarter
// turn takes +Z to +X.
CdnMatrix44 CdnMatrix44::RotationY(double a) {
  CdnMatrix44 r;
  r.m[0][0] = std::cos(a);
  r.m[0][2] = std::sin(a);
  r.m[2][0] = -std::sin(a);
  r.m[2][2] = std::cos(a);
  return r;
}

CdnMatrix44 CdnMatrix44::RotationZ(double a) {
  CdnMatrix44 r;
  r.m[0][0] = std::cos(a);
  r.m[0][1] = -std::sin(a);
  r.m[1][0] = std::sin(a);
  r.m[1][1] = std::cos(a);
  return r;
}

// The right operand acts on the point first: Translation(1, 0, 0) * Scaling(2, 2, 2) takes x = 3
// to 7, the swapped product to 8.
CdnMatrix44 CdnMatrix44::operator*(const CdnMatrix44& o) const {
  CdnMatrix44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += m[i][k] * o.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

std::array<double, 3> CdnMatrix44::Apply(double x, double y, double z) const {
  std::array<double, 3> r{};
  // The bottom row is not read, so a projective part has no effect.
  for (int i = 0; i < 3; ++i)
    r[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3];
  return r;
}

}  // namespace translator_math
