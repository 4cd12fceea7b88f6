// Seven-point estimators. The number of independent constraints is decided on
// the design (or normal) matrix with its nine coefficient columns scaled to
// unit norm, relative to its largest singular value: the nine coefficients of
// pixel coordinates differ in size by up to ten orders of magnitude, so an
// absolute threshold, or one relative to the unscaled matrix, falls between
// rounding noise and genuine constraints depending on the coordinates and on
// the rounding of the BLAS kernel. The null space of the scaled matrix, mapped
// back, is the null space of the original one, but computed to full precision.
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projFund.h"

#include <cmath>
#include <cstdlib>

namespace zp {
inline namespace geometry {

namespace {

// A singular value of the column-scaled design matrix (or of the normal
// matrix's scaled triangular factor) below this share of the largest counts
// as zero. Rounding of the scaled matrices stays near 1e-15.
constexpr double kRankTolerance = 1e-6;

// Unit-norm scales of the nine coefficient columns; 1 for a zero column.
void columnScales(const double* columnNorms2, double* scales) {
  for (int k = 0; k < 9; ++k)
    scales[k] = columnNorms2[k] > 0.0 ? std::sqrt(columnNorms2[k]) : 1.0;
}

double dot9(const double* a, const double* b) {
  double sum = 0.0;
  for (int i = 0; i < 9; ++i)
    sum += a[i] * b[i];
  return sum;
}

bool normalise9(double* a) {
  const double norm = std::sqrt(dot9(a, a));
  if (!(norm > 0.0)) return false;
  for (int i = 0; i < 9; ++i)
    a[i] /= norm;
  return true;
}

// Candidates of the pencil alpha F1 + (1 - alpha) F2 that are singular, where
// F1 and F2 form an orthonormal basis of the solution space spanned by the
// columns 8 and 7 of the scaled problem's V, mapped back through the scales.
int pencilCandidates(const mthMat& scaledV, const double* scales, mthMat** candidates) {
  double f1[9], f2[9];
  for (int i = 0; i < 9; ++i) {
    f1[i] = mthMatAt(scaledV, i, 8) / scales[i];
    f2[i] = mthMatAt(scaledV, i, 7) / scales[i];
  }
  int count = 0;
  double roots[3];
  if (normalise9(f1)) {
    const double along = dot9(f2, f1);
    for (int i = 0; i < 9; ++i)
      f2[i] -= along * f1[i];
    if (normalise9(f2)) {
      double a[4];
      fundPencilCubic(f1, f2, a);
      if (a[0] != 0.0)
        count = fundSolveCubic(a[0], a[1], a[2], a[3], roots);
      else if (a[1] != 0.0)
        count = fundSolveQuadratic(a[1], a[2], a[3], roots);
      else if (a[2] != 0.0) {
        roots[0] = -a[3] / a[2];
        count = 1;
      }
    }
  }
  *candidates = static_cast<mthMat*>(std::calloc(3, sizeof(mthMat)));
  if (!*candidates) return -1;
  int made = 0;
  for (int j = 0; j < count; ++j) {
    mthMat f = mthMatAllocZero(3, 3);
    if (!f.values) continue;
    for (int i = 0; i < 9; ++i)
      f.values[i] = roots[j] * f1[i] + (1.0 - roots[j]) * f2[i];
    projFNormalize(&f);
    (*candidates)[made++] = f;
  }
  return made;
}

// Folds one design row into the upper triangular factor r (9 x 9, row-major)
// with Givens rotations, so that r^T r stays the sum of the rows' outer
// products (the normal matrix) without forming it: the normal matrix squares
// the design matrix's condition number, its triangular factor does not.
void addRow(double* r, double* row) {
  for (int k = 0; k < 9; ++k) {
    if (row[k] == 0.0) continue;
    const double diagonal = r[10 * k];
    const double h = std::hypot(diagonal, row[k]);
    const double c = diagonal / h, s = row[k] / h;
    r[10 * k] = h;
    row[k] = 0.0;
    for (int j = k + 1; j < 9; ++j) {
      const double t = r[9 * k + j];
      r[9 * k + j] = c * t + s * row[j];
      row[j] = c * row[j] - s * t;
    }
  }
}

}  // namespace

// The normal matrix M of the correspondences is kept as its triangular factor
// R (R^T R = M): V of R is V of M, and R's singular values are the square
// roots of M's.
int projFFrom7PtsNormal(const mthVect* x1, const mthVect* x2, int n, const double* coefficientWeights, int,
                        mthMat** candidates) {
  *candidates = nullptr;
  mthMat r = mthMatAllocZero(9, 9);
  mthMat scaled = mthMatAllocZero(9, 9);
  if (!r.values || !scaled.values) {
    mthMatFree(&r);
    mthMatFree(&scaled);
    return -1;
  }
  double row[9];
  for (int i = 0; i < n; ++i) {
    fundDesignRow(x1[i], x2[i], row);
    if (coefficientWeights)
      for (int k = 0; k < 9; ++k)
        row[k] *= coefficientWeights[k];
    addRow(r.values, row);
  }
  double norms2[9] = {}, scales[9];
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k)
      norms2[k] += r.values[9 * i + k] * r.values[9 * i + k];
  columnScales(norms2, scales);
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k)
      scaled.values[9 * i + k] = r.values[9 * i + k] / scales[k];

  mthVect s = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  int count = 0;
  if (mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, scaled, &s, nullptr, &v) == 0 && s.values[0] > 0.0 &&
      s.values[6] >= kRankTolerance * s.values[0]) {
    if (s.values[7] >= kRankTolerance * s.values[0]) {
      // Eight or more constraints: the least-squares solution (the last
      // column of M's V), truncated to rank 2.
      mthVect s0 = MTH_VECT_NIL;
      mthMat v0 = MTH_MAT_NIL;
      if (mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, r, &s0, nullptr, &v0) == 0) {
        double f[9];
        for (int i = 0; i < 9; ++i)
          f[i] = mthMatAt(v0, i, 8);
        mthMat f0 = fundRank2FromVector(f, 0);
        *candidates = static_cast<mthMat*>(std::calloc(1, sizeof(mthMat)));
        if (!*candidates) {
          mthMatFree(&f0);
          count = -1;
        } else if (f0.values) {
          projFNormalize(&f0);
          (*candidates)[0] = f0;
          count = 1;
        }
      }
      mthMatFree(&v0);
      mthVectorFree(&s0);
    } else {
      count = pencilCandidates(v, scales, candidates);
    }
  }
  mthMatFree(&r);
  mthMatFree(&scaled);
  mthMatFree(&v);
  mthVectorFree(&s);
  return count;
}

int projFFrom7Pts(const mthVect* x1, const mthVect* x2, mthMat** candidates) {
  *candidates = nullptr;
  mthMat a = mthMatAllocZero(7, 9);
  if (!a.values) return 0;
  for (int i = 0; i < 7; ++i)
    fundDesignRow(x1[i], x2[i], a.values + 9 * i);
  double norms2[9] = {}, scales[9];
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 9; ++k)
      norms2[k] += a.values[9 * i + k] * a.values[9 * i + k];
  columnScales(norms2, scales);
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 9; ++k)
      a.values[9 * i + k] /= scales[k];
  mthVect s = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  int count = 0;
  if (mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, a, &s, nullptr, &v) == 0 && s.values[0] > 0.0 &&
      s.values[6] >= kRankTolerance * s.values[0])
    count = pencilCandidates(v, scales, candidates);
  if (count < 0) count = 0;
  mthMatFree(&a);
  mthMatFree(&v);
  mthVectorFree(&s);
  return count;
}

}  // namespace geometry
}  // namespace zp
