// Determinant, inverse and adjoint. Both work on the stored array: the
// determinant of a transpose is the same and the inverse of a transpose is the
// transpose of the inverse, so keeping the flag gives the logical result.
#include "framework/CdnReport.h"
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthLapack.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zp {
inline namespace geometry {

// Cofactor expansion along the first row; the minus sign of the middle cofactor is absorbed by
// swapping the two products of its minor.
static double det3(const double* v) {
  return v[0] * (v[4] * v[8] - v[5] * v[7]) + v[1] * (v[5] * v[6] - v[3] * v[8]) + v[2] * (v[3] * v[7] - v[4] * v[6]);
}

static double det4(const double* v) {
  // Cofactor expansion along the first row through 2 x 2 minors of the
  // lower two rows.
  const double s0 = v[8] * v[13] - v[9] * v[12];
  // s0 to s5 cover the column pairs 01, 02, 03, 12, 13 and 23 in that order. Every one of them is
  // used by two of the cofactors below, so it is computed once.
  const double s1 = v[8] * v[14] - v[10] * v[12];
  const double s2 = v[8] * v[15] - v[11] * v[12];
  const double s3 = v[9] * v[14] - v[10] * v[13];
  const double s4 = v[9] * v[15] - v[11] * v[13];
  const double s5 = v[10] * v[15] - v[11] * v[14];
  // Each c leaves out one column: c1 skips v[5] and so combines only s5, s2 and s1, the minors
  // that do not touch column 1.
  const double c0 = v[5] * s5 - v[6] * s4 + v[7] * s3;
  const double c1 = v[4] * s5 - v[6] * s2 + v[7] * s1;
  const double c2 = v[4] * s4 - v[5] * s2 + v[7] * s0;
  const double c3 = v[4] * s3 - v[5] * s1 + v[6] * s0;
  return v[0] * c0 - v[1] * c1 + v[2] * c2 - v[3] * c3;
}

// Sizes 1 to 4 use closed formulas, larger ones an LU factorisation. A refusal or failed
// allocation also returns 0.0, the value of a singular matrix, so only the printed message tells
// them apart.
double mthMatDeterminant(mthMat m) {
  if (mthMatNRows(m) != mthMatNCols(m)) {
    CdnReport("%s : matrix is not square\n", "mthMatDeterminant");
    return 0.0;
  }
  if (!m.values) {
    mthReportNilMat("mthMatDeterminant");
    return 0.0;
  }
  const int n = m.rows;
  const double* v = m.values;
  switch (n) {
    case 1: return v[0];
    case 2: return v[0] * v[3] - v[1] * v[2];
    case 3: return det3(v);
    case 4: return det4(v);
    default: break;
  }
  int* ipiv = static_cast<int*>(std::malloc(static_cast<size_t>(n) * sizeof(int)));
  if (!ipiv) {
    CdnReport("mthMatDeterminant: ipiv is NULL (maybe memory allocation failed)\n");
    return 0.0;
  }
  double* a = static_cast<double*>(std::malloc(static_cast<size_t>(n) * n * sizeof(double)));
  if (!a) {
    std::free(ipiv);
    CdnReport("mthMatDeterminant: a is NULL (maybe memory allocation failed)\n");
    return 0.0;
  }
  // dgetrf overwrites its input with the factors, and m shares its values with the caller, so the
  // factorisation runs on a copy.
  std::memcpy(a, v, static_cast<size_t>(n) * n * sizeof(double));
  int info = 0;
  // A positive info means an exact zero on the diagonal of U. No branch is needed for it, since
  // that zero enters the product below.
  dgetrf_(&n, &n, a, &n, ipiv, &info);
  double det = 1.0;
  for (int k = 0; k < n; ++k) {
    det *= a[k + static_cast<size_t>(k) * n];
    // LAPACK pivots are 1-based, and an entry differing from k + 1 records a row swap, which flips
    // the sign. For n = 5, pivots 3 2 3 4 5 hold one swap, so the product of the diagonal is
    // negated once.
    if (ipiv[k] != k + 1) det = -det;
  }
  std::free(a);
  std::free(ipiv);
  return det;
}

// Factorises and inverts inside r's own storage, which must already be allocated at n x n. A
// failure after the copy leaves r holding partial results, so its values are usable only when 1 is
// returned.
int mthMatInverseRef(mthMat m, mthMat* r) {
  const int n = mthMatNRows(m);
  if (n != mthMatNCols(m)) {
    CdnReport("%s : matrix is not square\n", "mthMatInverseRef");
    return 0;
  }
  if (mthMatNRows(*r) != n || mthMatNCols(*r) != n) {
    CdnReport("mthMatInverseRef: result is of dimensions %dx%d instead of %dx%d\n", mthMatNRows(*r), mthMatNCols(*r), n,
              n);
    return 0;
  }
  if (!r->values || !m.values) {
    mthReportNilMat("mthMatInverseRef");
    return 0;
  }
  std::vector<int> ipiv;
  try {
    ipiv.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    CdnReport("mthMatInverseRef: ipiv is NULL (maybe memory allocation failed)\n");
    return 0;
  }
  std::memcpy(r->values, m.values, static_cast<size_t>(n) * n * sizeof(double));
  int info = 0;
  dgetrf_(&n, &n, r->values, &n, ipiv.data(), &info);
  if (info < 0) {
    CdnReport("mthMatInverse: %d argument illegal in dgetrf\n", -info);
    return 0;
  }
  if (info > 0) {
    CdnReport("mthMatInverse: The matrix is singular. Cannot invert matrices which are not of full rank\n");
    return 0;
  }
  double query = 0.0;
  int lwork = -1;
  // With lwork = -1 dgetri computes nothing and only stores its preferred workspace size in query;
  // the second call does the inversion from the same factors and pivots.
  dgetri_(&n, r->values, &n, ipiv.data(), &query, &lwork, &info);
  lwork = mthLapackWorkSize(query, n);
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  if (!work) {
    CdnReport("mthMatInverseRef: work is NULL (maybe memory allocation failed)\n");
    return 0;
  }
  dgetri_(&n, r->values, &n, ipiv.data(), work, &lwork, &info);
  std::free(work);
  if (info < 0) {
    CdnReport("mthMatInverse: %d argument illegal in dgetri\n", -info);
    return 0;
  }
  if (info > 0) {
    CdnReport("mthMatInverse: The matrix is singular. Cannot invert matrices which are not of full rank\n");
    return 0;
  }
  r->transposed = m.transposed;
  return 1;
}

// Any refusal by mthMatInverseRef, including a non-square operand, frees the new matrix, which
// also resets it to nil for the return.
mthMat mthMatInverse(mthMat m) {
  mthMat r = mthMatAllocZero(mthMatNRows(m), mthMatNCols(m));
  if (!r.values) {
    mthReportNilMat("mthMatInverse");
    return MTH_MAT_NIL;
  }
  if (!mthMatInverseRef(m, &r)) mthMatFree(&r);
  return r;
}

mthMat mthMatAdjoint(mthMat) {
  CdnReport("mthMatAdjoint: not yet implemented, are you volunteer ?\n");
  return MTH_MAT_NIL;
}

}  // namespace geometry
}  // namespace zp
