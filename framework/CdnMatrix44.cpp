/*
 * Builds, combines, inverts and applies 4x4 matrices in the row-vector convention: Transform
 * computes v * M, so the translation sits in row 3. In a product the left factor therefore acts
 * first: Scaling(2, 2, 2) * Translation(1, 0, 0) takes x = 3 to 7, the reverse order to 8.
 */
#include "framework/CdnMatrix44.h"

#include <algorithm>
#include <cmath>
#include <utility>

CdnMatrix44 CdnMatrix44::Translation(double x, double y, double z) {
  CdnMatrix44 r;
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

CdnMatrix44 CdnMatrix44::Scaling(double x, double y, double z) {
  CdnMatrix44 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// Angles are in radians. Under Transform the turn about x comes first, then y, then z; Rotation(0,
// 0, pi/2) takes (1, 0, 0, 1) to (0, 1, 0, 1), up to rounding.
CdnMatrix44 CdnMatrix44::Rotation(double x, double y, double z) {
  const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
  const double cz = std::cos(z), sz = std::sin(z);
  // Column-vector form, row by row; stored transposed.
  const double c[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                          {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                          {-sy, cy * sx, cy * cx}};
  CdnMatrix44 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = c[j][i];
  return r;
}

void CdnMatrix44::Multiply(const CdnMatrix44& a, const CdnMatrix44& b, CdnMatrix44& out) {
  // Built in a local so that out may be the same object as a or b.
  CdnMatrix44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  out = r;
}

CdnMatrix44 CdnMatrix44::operator*(const CdnMatrix44& b) const {
  CdnMatrix44 r;
  Multiply(*this, b, r);
  return r;
}

// Gauss-Jordan elimination: each row operation that turns a into the identity is repeated on r,
// which must start as the identity and ends as the inverse.
CdnMatrix44 CdnMatrix44::Inverse() const {
  CdnMatrix44 a = *this, r;
  for (int c = 0; c < 4; ++c) {
    int best = c;
    // Picks the row with the largest magnitude in this column, which limits rounding errors;
    // squaring drops the sign.
    for (int i = c + 1; i < 4; ++i)
      if (a.m[i][c] * a.m[i][c] > a.m[best][c] * a.m[best][c]) best = i;
    if (best != c) {
      std::swap(a.m[best], a.m[c]);
      std::swap(r.m[best], r.m[c]);
    }
    // A pivot of at most 1e-15 is skipped to avoid dividing by it; the caller is not told.
    if (std::fabs(a.m[c][c]) > 1e-15) {
      for (int i = c + 1; i < 4; ++i) {
        const double f = a.m[i][c] / a.m[c][c];
        for (int j = 0; j < 4; ++j) {
          a.m[i][j] -= f * a.m[c][j];
          r.m[i][j] -= f * r.m[c][j];
        }
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    const double d = a.m[i][i];
    if (std::fabs(d) > 1e-15)
      for (int j = 0; j < 4; ++j) {
        a.m[i][j] /= d;
        r.m[i][j] /= d;
      }
  }
  // Goes from the last column back, so row c is already cleared to the right of its diagonal when
  // it is subtracted from the rows above.
  for (int c = 3; c > 0; --c)
    for (int i = c - 1; i >= 0; --i) {
      // Read before the loop, which overwrites this element.
      const double f = a.m[i][c];
      for (int j = 0; j < 4; ++j) {
        a.m[i][j] -= f * a.m[c][j];
        r.m[i][j] -= f * r.m[c][j];
      }
    }
  return r;
}

CdnMatrix44 CdnMatrix44::Transposed() const {
  CdnMatrix44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m[j][i];
  return r;
}

void CdnMatrix44::Transform(double v[4]) const {
  // Each result needs all four old components, so v is replaced only at the end. There is no
  // division by the fourth component.
  double o[4];
  for (int i = 0; i < 4; ++i)
    o[i] = v[0] * m[0][i] + v[1] * m[1][i] + v[2] * m[2][i] + v[3] * m[3][i];
  std::copy(o, o + 4, v);
}

void CdnMatrix44::TransformColumn(double v[4]) const {
  double o[4];
  for (int i = 0; i < 4; ++i)
    o[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
  std::copy(o, o + 4, v);
}
