// CdnMatrix44: 4x4 doubles stored row-major for row vectors (p' = p M, the
// translation in the last row; A * B applies A first). The sixteen values in
// storage order go to OpenGL's matrix calls unchanged.
#pragma once

#include "geometry/CdnVect.h"

struct CdnMatrix44 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static CdnMatrix44 Identity() { return {}; }
  static CdnMatrix44 Translation(const CdnVect3<double>& t);
  static CdnMatrix44 Scaling(const CdnVect3<double>& s);
  // Row-vector form of RotZ(z) RotY(y) RotX(x): X first, then Y, then Z,
  // about fixed axes (radians).
  static CdnMatrix44 Rotation(const CdnVect3<double>& angles);

  const double* Data() const { return &m[0][0]; }
  double* Data() { return &m[0][0]; }

  // a * b; safe when out is a or b.
  static void Multiply(const CdnMatrix44& a, const CdnMatrix44& b, CdnMatrix44& out);
  CdnMatrix44 operator*(const CdnMatrix44& b) const;
  // Gauss-Jordan with partial pivoting; rows with a pivot of magnitude at
  // most 1e-15 stay unscaled (no failure is reported).
  CdnMatrix44 Inverse() const;
  CdnMatrix44 Transposed() const;
  // Row vector times the matrix, in place.
  void Transform(double v[4]) const;
  // The matrix times a column vector, in place.
  void TransformColumn(double v[4]) const;
  // Points (w = 1, no division) and directions (upper 3x3).
  CdnVect3<double> TransformPoint(const CdnVect3<double>& p) const;
  CdnVect3<double> TransformDirection(const CdnVect3<double>& d) const;
  CdnVect3<double> GetTranslation() const { return {m[3][0], m[3][1], m[3][2]}; }
};

// Axis-aligned box: centre then full sizes. Empty when all three sizes are 0.
struct CdnBox3D {
  double centre[3] = {0, 0, 0};
  double size[3] = {0, 0, 0};

  void Clear() { *this = CdnBox3D(); }
  bool IsEmpty() const { return size[0] == 0 && size[1] == 0 && size[2] == 0; }
  void Set(const CdnVect3<double>& c, double sx, double sy, double sz);
  CdnVect3<double> GetCentre() const { return {centre[0], centre[1], centre[2]}; }
  CdnVect3<double> GetSize() const { return {size[0], size[1], size[2]}; }
  // Union; an empty box takes the other's value, an empty other changes nothing.
  void Extend(const CdnBox3D& box);
  // Grows min and max to the point; an empty box is not special.
  void Extend(const CdnVect3<double>& p);
  // The box of the eight transformed corners.
  CdnBox3D Transformed(const CdnMatrix44& matrix) const;
};
