#include "scenegraph/nodes/CdnMatrix44.h"

#include <algorithm>
#include <cmath>
#include <utility>

CdnMatrix44 CdnMatrix44::Translation(const CdnVect3<double>& t) {
  CdnMatrix44 r;
  r.m[3][0] = t.x;
  r.m[3][1] = t.y;
  r.m[3][2] = t.z;
  return r;
}

CdnMatrix44 CdnMatrix44::Scaling(const CdnVect3<double>& s) {
  CdnMatrix44 r;
  r.m[0][0] = s.x;
  r.m[1][1] = s.y;
  r.m[2][2] = s.z;
  return r;
}

CdnMatrix44 CdnMatrix44::Rotation(const CdnVect3<double>& a) {
  const double cx = std::cos(a.x), sx = std::sin(a.x), cy = std::cos(a.y), sy = std::sin(a.y);
  const double cz = std::cos(a.z), sz = std::sin(a.z);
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

CdnMatrix44 CdnMatrix44::Inverse() const {
  CdnMatrix44 a = *this, r;
  for (int c = 0; c < 4; ++c) {
    int best = c;
    for (int i = c + 1; i < 4; ++i)
      if (a.m[i][c] * a.m[i][c] > a.m[best][c] * a.m[best][c]) best = i;
    if (best != c) {
      std::swap(a.m[best], a.m[c]);
      std::swap(r.m[best], r.m[c]);
    }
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
  for (int c = 3; c > 0; --c)
    for (int i = c - 1; i >= 0; --i) {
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

CdnVect3<double> CdnMatrix44::TransformPoint(const CdnVect3<double>& p) const {
  double v[4] = {p.x, p.y, p.z, 1.0};
  Transform(v);
  return {v[0], v[1], v[2]};
}

CdnVect3<double> CdnMatrix44::TransformDirection(const CdnVect3<double>& d) const {
  double v[4] = {d.x, d.y, d.z, 0.0};
  Transform(v);
  return {v[0], v[1], v[2]};
}

void CdnBox3D::Set(const CdnVect3<double>& c, double sx, double sy, double sz) {
  centre[0] = c.x;
  centre[1] = c.y;
  centre[2] = c.z;
  size[0] = sx;
  size[1] = sy;
  size[2] = sz;
}

void CdnBox3D::Extend(const CdnBox3D& box) {
  if (IsEmpty()) {
    *this = box;
    return;
  }
  if (box.IsEmpty()) return;
  for (int i = 0; i < 3; ++i) {
    const double lo = std::min(centre[i] - size[i] / 2, box.centre[i] - box.size[i] / 2);
    const double hi = std::max(centre[i] + size[i] / 2, box.centre[i] + box.size[i] / 2);
    centre[i] = (lo + hi) / 2;
    size[i] = hi - lo;
  }
}

void CdnBox3D::Extend(const CdnVect3<double>& p) {
  for (int i = 0; i < 3; ++i) {
    const double lo = std::min(centre[i] - size[i] / 2, p[i]);
    const double hi = std::max(centre[i] + size[i] / 2, p[i]);
    centre[i] = (lo + hi) / 2;
    size[i] = hi - lo;
  }
}

CdnBox3D CdnBox3D::Transformed(const CdnMatrix44& matrix) const {
  double lo[3] = {999999, 999999, 999999}, hi[3] = {-999999, -999999, -999999};
  for (int k = 0; k < 8; ++k) {
    const CdnVect3<double> c(centre[0] + ((k & 1) ? 0.5 : -0.5) * size[0], centre[1] + ((k & 2) ? 0.5 : -0.5) * size[1],
                             centre[2] + ((k & 4) ? 0.5 : -0.5) * size[2]);
    const CdnVect3<double> p = matrix.TransformPoint(c);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  CdnBox3D r;
  for (int i = 0; i < 3; ++i) {
    r.centre[i] = (lo[i] + hi[i]) / 2;
    r.size[i] = std::fabs(hi[i] - lo[i]);
  }
  return r;
}
