// CdnMatrix44: 4x4 doubles stored row-major for row vectors (p' = p M, the
// translation in the last row; A * B applies A first). The sixteen values in
// storage order go to OpenGL's matrix calls unchanged. The vector forms take
// any three-component type indexed by operator[] and built from {x, y, z}.
#pragma once

struct CdnMatrix44 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static CdnMatrix44 Identity() { return {}; }
  static CdnMatrix44 Translation(double x, double y, double z);
  static CdnMatrix44 Scaling(double x, double y, double z);
  // Row-vector form of RotZ(z) RotY(y) RotX(x): X first, then Y, then Z,
  // about fixed axes (radians).
  static CdnMatrix44 Rotation(double x, double y, double z);
  template <class V> static CdnMatrix44 Translation(const V& t) { return Translation(t[0], t[1], t[2]); }
  template <class V> static CdnMatrix44 Scaling(const V& s) { return Scaling(s[0], s[1], s[2]); }
  template <class V> static CdnMatrix44 Rotation(const V& angles) { return Rotation(angles[0], angles[1], angles[2]); }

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
  template <class V> V TransformPoint(const V& p) const { return Transformed<V>(p, 1.0); }
  template <class V> V TransformDirection(const V& d) const { return Transformed<V>(d, 0.0); }
  template <class V> V GetTranslation() const { return V{m[3][0], m[3][1], m[3][2]}; }

private:
  template <class V> V Transformed(const V& p, double w) const {
    double v[4] = {p[0], p[1], p[2], w};
    Transform(v);
    return V{v[0], v[1], v[2]};
  }
};
