// A 4x4 matrix of doubles, row-major, for column vectors: a point p maps to
// M·p, the translation sits in the last column.
#pragma once

#include <array>

// The translators' own matrix (the scene graph has a row-vector one of the
// same name, linked into the client only).
namespace translator_math {

struct CdnMatrix44 {
  std::array<std::array<double, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  static CdnMatrix44 Identity() { return {}; }
  static CdnMatrix44 Translation(double x, double y, double z);
  static CdnMatrix44 Scaling(double x, double y, double z);
  // Rotations about one axis by an angle in radians.
  static CdnMatrix44 RotationX(double a);
  static CdnMatrix44 RotationY(double a);
  static CdnMatrix44 RotationZ(double a);

  CdnMatrix44 operator*(const CdnMatrix44& o) const;
  // The first three components of M·(x, y, z, 1), without division by w.
  std::array<double, 3> Apply(double x, double y, double z) const;
};

}  // namespace translator_math

using translator_math::CdnMatrix44;
