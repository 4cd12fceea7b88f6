/*
 * Converts between projection matrices, fundamental matrices and the parts of a camera. Most of
 * the work starts from the split P = [M | t]: two cameras are combined into F, and one camera is
 * factored into a rigid transform and calibration. projPToKRT builds on projPToRT and must settle
 * the sign of P before calling it. The opposite direction, from F to a camera pair, goes through
 * the epipole of the second image.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projTwoView.h"

#include <cmath>

namespace zp {
inline namespace geometry {

// Left 3 x 3 block and last column of a projection matrix, row order.
static void splitProjection(const mthMat& p, double m[9], double t[3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      m[3 * i + j] = mthMatAt(p, i, j);
    t[i] = mthMatAt(p, i, 3);
  }
}

int projFFromProjectionsRef(mthMat* f, mthMat p1, mthMat p2) {
  double m1[9], t1[3], m2[9], t2[3];
  splitProjection(p1, m1, t1);
  splitProjection(p2, m2, t2);
  mthMat mm1 = mthMatFromCArray(m1, 3, 3), mm2 = mthMatFromCArray(m2, 3, 3);
  mthMat inv = mthMatInverse(mm1);
  mthMat h = mthMatMult(mm2, inv);
  if (h.values) {
    double e[3];
    for (int i = 0; i < 3; ++i)
      e[i] = t2[i] - (mthMatAt(h, i, 0) * t1[0] + mthMatAt(h, i, 1) * t1[1] + mthMatAt(h, i, 2) * t1[2]);
    mthVect ev = mthVectFromArrayNoCopy(e, 3);
    mthMat ex = mthCrossProdMat(ev);
    mthMatMultRef(ex, h, f);
    mthMatFree(&ex);
  }
  mthMatFree(&mm1);
  mthMatFree(&mm2);
  mthMatFree(&inv);
  mthMatFree(&h);
  return 0;
}

mthMat projFFromProjections(mthMat p1, mthMat p2) {
  mthMat f = mthMatAllocZero(3, 3);
  if (f.values) projFFromProjectionsRef(&f, p1, p2);
  return f;
}

int projCamerasFromF(mthMat f, mthMat* p1, mthMat* p2) {
  if (!p1->values)
    *p1 = mthMatAllocZero(3, 4);
  else
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j)
        mthMatAt(*p1, i, j) = 0.0;
  if (!p1->values) return -1;
  for (int i = 0; i < 3; ++i)
    mthMatAt(*p1, i, i) = 1.0;
  if (!p2->values) {
    mthMatAlloc(p2, 3, 4, 0);
    if (!p2->values) return -1;
  }
  mthVect ev = MTH_VECT_NIL;
  if (projEpipoles(f, nullptr, &ev) != 0) {
    mthVectorFree(&ev);
    return -1;
  }
  const double* e = ev.values;
  double m[3][3];  // m[col][row]
  // Column i of [e']x F is e' crossed with column i of F. The first index of m is therefore the
  // column, which is why the copy into *p2 reads m[j][i].
  for (int i = 0; i < 3; ++i) {
    const double c[3] = {mthMatAt(f, 0, i), mthMatAt(f, 1, i), mthMatAt(f, 2, i)};
    m[i][0] = e[1] * c[2] - e[2] * c[1];
    m[i][1] = e[2] * c[0] - e[0] * c[2];
    m[i][2] = e[0] * c[1] - e[1] * c[0];
  }
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double m01 = dot(m[0], m[1]), m02 = dot(m[0], m[2]), m12 = dot(m[1], m[2]);
  std::printf("mij=%g %g %g\n", m01, m02, m12);
  const double eps = dot(e, e);
  const double a = std::sqrt(std::fabs(m02 * m01 / (m12 * eps)));
  const double b = -std::sqrt(std::fabs(m12 * m01 / (m02 * eps)));
  const double c = std::sqrt(std::fabs(m12 * m02 / (m01 * eps)));
  // Adding a multiple of e' to a column of M changes F by no more than scale, because e' x e' = 0.
  // The magnitudes are chosen so that |add[i] * add[j]| * eps equals |mij|, the size of the
  // matching column dot product.
  const double add[3] = {a, b, -c};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      mthMatAt(*p2, i, j) = m[j][i] + add[j] * e[i];
  for (int i = 0; i < 3; ++i)
    mthMatAt(*p2, i, 3) = e[i];
  mthMatDisplay(*p2);
  mthMatDisplay(*p1);
  mthVectorFree(&ev);
  return 0;
}

int projPToRT(mthMat p, mthMat* t) {
  double m[9], tt[3];
  splitProjection(p, m, tt);
  mthMat mm = mthMatFromCArray(m, 3, 3);
  mthMat inv = mthMatInverse(mm);
  // q is the camera centre, the point that P maps to zero: M q + t = 0.
  double q[3] = {0, 0, 0};
  if (inv.values)
    for (int i = 0; i < 3; ++i)
      q[i] = -(mthMatAt(inv, i, 0) * tt[0] + mthMatAt(inv, i, 1) * tt[1] + mthMatAt(inv, i, 2) * tt[2]);
  const double *r1 = m + 3, *r2 = m + 6;
  const double n2 = std::sqrt(r2[0] * r2[0] + r2[1] * r2[1] + r2[2] * r2[2]);
  double z[3] = {r2[0] / n2, r2[1] / n2, r2[2] / n2};
  auto cross = [](const double* a, const double* b, double* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  // z is row 2 of M made unit. r2 x (r1 x r2) is the part of r1 perpendicular to r2, which gives
  // y, and x = y x z completes a right-handed frame. With rows (500, 0, 320), (0, 500, 240), (0,
  // 0, 1), y becomes (0, 500, 0) before scaling and R is the identity.
  double w[3], y[3], x[3];
  cross(r1, r2, w);
  cross(r2, w, y);
  const double ny = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  for (double& v : y)
    v /= ny;
  cross(y, z, x);
  *t = mthMatIdentity(4, 4);
  const double* rows[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      t->values[4 * i + j] = rows[i][j];
    t->values[4 * i + 3] = -(rows[i][0] * q[0] + rows[i][1] * q[1] + rows[i][2] * q[2]);
  }
  mthMatFree(&mm);
  mthMatFree(&inv);
  return 0;
}

int projPToKRT(mthMat p, mthMat* k, mthMat* t) {
  double m[9], tt[3];
  splitProjection(p, m, tt);
  mthMat scratch;
  mthMatFromCArrayNoCopy(&scratch, m, 3, 3);
  // P is defined up to scale, so its sign is free. projPToRT builds a right-handed rotation
  // whatever the sign of det M, so a negative determinant would end up as a negative K(0,0). The
  // split is repeated because m still holds the old signs, and this must come before projPToRT
  // reads p.
  if (mthMatDeterminant(scratch) < 0.0) {
    mthMatScalMultRef(&p, -1.0);
    splitProjection(p, m, tt);
  }
  projPToRT(p, t);
  // A = M R^T.
  double a[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      a[3 * i + j] =
          m[3 * i] * t->values[4 * j] + m[3 * i + 1] * t->values[4 * j + 1] + m[3 * i + 2] * t->values[4 * j + 2];
  *k = mthMatAllocZero(3, 4);
  // M R^T is K times a scale, and dividing by a[8] makes K(2,2) equal 1. Only entries on and above
  // the diagonal are copied, so rounding residue below it does not reach K.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j)
      k->values[4 * j + i] = a[3 * j + i] / a[8];
  return 0;
}

}  // namespace geometry
}  // namespace zp
