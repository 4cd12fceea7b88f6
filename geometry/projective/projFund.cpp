// Shared helpers of the linear estimators: design rows, rank-2 truncation,
// normalisation, the pencil cubic and its real roots, the symmetric epipolar
// distance.
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projFund.h"

#include <cmath>
#include <cstring>

namespace zp {
inline namespace geometry {

// The entry x'_i * x_j lands in column 3i + j, the same row order in which F is later rebuilt. For
// x = (2, 3, 1) and x' = (4, 5, 1) the row is 8 12 4, 10 15 5, 2 3 1.
void fundDesignRow(const mthVect& x1, const mthVect& x2, double* row) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      row[3 * i + j] = x2.values[i] * x1.values[j];
}

mthMat fundRank2FromVector(const double* f, int verbose) {
  mthMat f0 = mthMatFromCArray(f, 3, 3);
  mthMat u = MTH_MAT_NIL, v = MTH_MAT_NIL;
  mthVect s = MTH_VECT_NIL;
  mthMat result = MTH_MAT_NIL;
  if (f0.values && mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, f0, &s, &u, &v) == 0) {
    if (verbose) {
      std::printf("The three singular values are: ");
      for (int i = 0; i < 3; ++i)
        std::printf("%g ", s.values[i]);
      std::printf("\n   and the last is now set to 0 for rank 2 constraint.\n");
    }
    // Only the first two singular triplets are summed, so the third is dropped without changing s.
    // V is read as (j, k), not transposed, because the columns of V are the right singular
    // vectors. If the decomposition fails, result is still nil here.
    result = mthMatAllocZero(3, 3);
    if (result.values)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          result.values[3 * i + j] =
              mthMatAt(u, i, 0) * s.values[0] * mthMatAt(v, j, 0) + mthMatAt(u, i, 1) * s.values[1] * mthMatAt(v, j, 1);
  }
  mthMatFree(&f0);
  mthMatFree(&u);
  mthMatFree(&v);
  mthVectorFree(&s);
  return result;
}

void projFNormalize(mthMat* f) {
  // The vector is a view of F's own storage, so normalising it writes straight through to F, and
  // there is no second buffer to free.
  mthVect all = mthVectFromArrayNoCopy(f->values, f->rows * f->cols);
  mthVectNormalizeRef(&all);
}

mthMat projFFromVector(const double* values) {
  mthVect v = mthVectFromArrayNoCopy(const_cast<double*>(values), 9);
  mthVect unit = mthVectNormalize(v);
  if (!unit.values) return MTH_MAT_NIL;
  mthMat f = mthMatFromCArray(unit.values, 3, 3);
  mthVectorFree(&unit);
  return f;
}

// l2 = F x is the epipolar line in the second image and l1 = F^T x' the one in the first; e is
// x'^T F x. With F = [0 0 0; 0 0 -1; 0 1 0], x = (0, 0, 1) and x' = (0, 2, 1), e is -2 and both
// line normals have length 1, so the result is 4 + 4 = 8.
double projSymEpipolarDist2(mthMat f, const mthVect* x1, const mthVect* x2) {
  const double *a = x1->values, *b = x2->values;
  double l2[3], l1[3];
  for (int i = 0; i < 3; ++i) {
    l2[i] = mthMatAt(f, i, 0) * a[0] + mthMatAt(f, i, 1) * a[1] + mthMatAt(f, i, 2) * a[2];
    l1[i] = mthMatAt(f, 0, i) * b[0] + mthMatAt(f, 1, i) * b[1] + mthMatAt(f, 2, i) * b[2];
  }
  const double e = b[0] * l2[0] + b[1] * l2[1] + b[2] * l2[2];
  return e * e * (1.0 / (l2[0] * l2[0] + l2[1] * l2[1]) + 1.0 / (l1[0] * l1[0] + l1[1] * l1[1]));
}

static double det3(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void fundPencilCubic(const double* f1, const double* f2, double* coefficients) {
  // det(F2 + alpha D) with D = F1 - F2. Each term of the determinant is a
  // product of three entries, one per row; expanding every factor as
  // F2 + alpha D collects the powers of alpha.
  double d[9];
  for (int i = 0; i < 9; ++i)
    d[i] = f1[i] - f2[i];
  // Each triple gives the column taken from rows 0, 1 and 2. The three even permutations come
  // first, which is why the signs are split three and three.
  static const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  static const double signs[6] = {1, 1, 1, -1, -1, -1};
  double a2 = 0.0, a1 = 0.0;
  for (int p = 0; p < 6; ++p) {
    const double x0 = f2[perms[p][0]], y0 = d[perms[p][0]];
    const double x1 = f2[3 + perms[p][1]], y1 = d[3 + perms[p][1]];
    const double x2 = f2[6 + perms[p][2]], y2 = d[6 + perms[p][2]];
    a2 += signs[p] * (y0 * y1 * x2 + y0 * x1 * y2 + x0 * y1 * y2);
    a1 += signs[p] * (y0 * x1 * x2 + x0 * y1 * x2 + x0 * x1 * y2);
  }
  // If F1 - F2 is singular, this leading coefficient is zero and the polynomial is no longer a
  // cubic, so fundSolveCubic cannot take it.
  coefficients[0] = det3(d);
  coefficients[1] = a2;
  coefficients[2] = a1;
  coefficients[3] = det3(f2);
}

static double signedCubeRoot(double x) { return x >= 0.0 ? std::cbrt(x) : -std::cbrt(-x); }

// Cardano's method on the monic cubic, shifted by p / 3 to remove the square term. The sign of D
// decides the case: positive means one real root, zero a repeated root, negative three distinct
// ones.
int fundSolveCubic(double a, double b, double c, double d, double* roots) {
  const double p = b / a, q = c / a, r = d / a;
  const double Q = (3.0 * q - p * p) / 9.0;
  const double R = ((9.0 * q - 2.0 * p * p) * p - 27.0 * r) / 54.0;
  const double D = R * R + Q * Q * Q;
  if (D > 0.0) {
    const double s = signedCubeRoot(R + std::sqrt(D)), t = signedCubeRoot(R - std::sqrt(D));
    roots[0] = s + t - p / 3.0;
    return 1;
  }
  if (D == 0.0) {
    if (R == 0.0) {
      roots[0] = -p / 3.0;
      return 1;
    }
    // A double root is reported once. x^3 - 3x + 2 gives Q = -1, R = -1 and s = -1, hence the
    // roots -2 and 1.
    const double s = signedCubeRoot(R);
    roots[0] = 2.0 * s - p / 3.0;
    roots[1] = -s - p / 3.0;
    return 2;
  }
  // Here the two cube roots are complex conjugates, so they are taken in polar form with modulus m
  // and angle theta / 3. For x^3 - 6x^2 + 11x - 6, R is 0 and theta is pi / 2, cs and sn are both
  // 0.5, and the roots come out as 3, 2, 1.
  const double theta = std::atan2(std::sqrt(-D), R);
  const double m = signedCubeRoot(std::hypot(R, std::sqrt(-D)));
  const double cs = m * std::cos(theta / 3.0), sn = std::sqrt(3.0) * m * std::sin(theta / 3.0);
  roots[0] = 2.0 * cs - p / 3.0;
  roots[1] = sn - cs - p / 3.0;
  roots[2] = -cs - sn - p / 3.0;
  return 3;
}

int fundSolveQuadratic(double a, double b, double c, double* roots) {
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return 0;
  if (disc == 0.0) {
    roots[0] = -b / (2.0 * a);
    return 1;
  }
  // For a > 0 the larger root comes first: x^2 - 3x + 2 gives 2, then 1.
  roots[0] = (std::sqrt(disc) - b) / (2.0 * a);
  roots[1] = (-b - std::sqrt(disc)) / (2.0 * a);
  return 2;
}

}  // namespace geometry
}  // namespace zp
