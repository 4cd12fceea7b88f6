/*
 * Finds the x that makes |A x| smallest under a length constraint, which excludes the trivial zero
 * solution. The plain solver takes the eigenvector of A^T A whose eigenvalue is smallest in
 * magnitude, so that |x| = 1. The normalised solver constrains only a chosen part of x to unit
 * length: it eliminates the free part by projection, hands the reduced symmetric matrix to the
 * plain solver and recovers the free part from the result.
 */
#include "framework/CdnReport.h"
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthLapack.h"
#include "geometry/matrix/mthSolvers.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zp {
inline namespace geometry {

// With symmetric set, A is taken to be the n x n matrix whose eigenvector is wanted, and no
// product is formed. The return value tells how well the solution is separated from the next one:
// large means well determined, near 1 means ambiguous, and -1 means failure with x untouched.
double mthSolveAxEqualsZero(mthMat a, mthVect* x, unsigned char symmetric) {
  const int n = x->dimension;
  if (mthMatNCols(a) != n || !a.values || !x->values) {
    CdnReport("mthSolveAxEqualsZero: bad sizes \n");
    return -1.0;
  }
  double* eigenvalues = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (!eigenvalues) {
    CdnReport("mthSolveAxEqualsZero: eigenvalues is NULL (maybe memory allocation failed)\n");
    return -1.0;
  }
  const size_t nn = static_cast<size_t>(n) * n;
  double* vectors = static_cast<double*>(std::malloc(nn * sizeof(double)));
  if (!vectors) {
    std::free(eigenvalues);
    CdnReport("mthSolveAxEqualsZero: eigenvectors is NULL (maybe memory allocation failed)\n");
    return -1.0;
  }
  auto fail = [&]() {
    std::free(vectors);
    std::free(eigenvalues);
    return -1.0;
  };
  if (!symmetric) {
    std::memset(vectors, 0, nn * sizeof(double));
    const int k = mthMatNRows(a);
    const double one = 1.0, zero = 0.0;
    // Forms A^T A from either storage order. Only the upper triangle in column order is filled,
    // which is the one dsyev is told to read below.
    dsyrk_("U", a.transposed ? "T" : "N", &n, &k, &one, a.values, &a.cols, &zero, vectors, &n, 1, 1);
  } else {
    if (mthMatNRows(a) != n) {
      CdnReport("mthSolveAxEqualsZero: bad sizes for symmetric matrix\n");
      return fail();
    }
    std::memcpy(vectors, a.values, nn * sizeof(double));
  }
  int info = 0, lwork = -1;
  double query = 0.0;
  dsyev_("V", "U", &n, vectors, &n, eigenvalues, &query, &lwork, &info, 1, 1);
  lwork = mthLapackWorkSize(query, 3 * n);
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  if (!work) {
    CdnReport("mthSolveAxEqualsZero: work is NULL (maybe memory allocation failed)\n");
    return fail();
  }
  dsyev_("V", "U", &n, vectors, &n, eigenvalues, work, &lwork, &info, 1, 1);
  std::free(work);
  if (info < 0) {
    CdnReport("mthSolveAxEqualsZero: argument %d incorrect in dsyev_\n", -info);
    return fail();
  }
  if (info > 0) {
    CdnReport(
        "mthSolveAxEqualsZero: the algorithm failed to converge; %d off-diagonal elements of an "
        "intermediate tridiagonal form did not converge to zero.\n",
        info);
    return fail();
  }
  // Smallest magnitude; among equal magnitudes the later index wins.
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(eigenvalues[i]) <= std::fabs(eigenvalues[k])) k = i;
  const double lambda1 = eigenvalues[k];
  double lambda2 = std::numeric_limits<double>::infinity();
  // This is the smallest remaining signed value, not the smallest magnitude. With n = 1 nothing
  // remains and it stays infinite.
  for (int i = 0; i < n; ++i)
    if (i != k && eigenvalues[i] < lambda2) lambda2 = eigenvalues[i];
  std::memcpy(x->values, vectors + static_cast<size_t>(k) * n, static_cast<size_t>(n) * sizeof(double));
  std::free(vectors);
  std::free(eigenvalues);
  // Eigenvalues 1, 4, 9 give 4. For 0, 0, 5 the second zero is chosen, the other one becomes
  // lambda2, and the result is 1. For 0, 2, 5 it is infinity.
  if (lambda1 != 0.0) return std::fabs(lambda2 / std::fabs(lambda1));
  return lambda2 != 0.0 ? std::numeric_limits<double>::infinity() : 1.0;
}

// On entry the nonzero elements of x mark the part y that is to have unit length; the zeros mark
// the free part z. With A's columns split the same way into A2 and A1, the routine minimises |A1 z
// + A2 y| and overwrites x.
int mthSolveAxEqualsZeroNormalized(mthMat a, mthVect* x) {
  const int n = x->dimension;
  int p = 0;
  for (int i = 0; i < n; ++i)
    if (x->values[i] != 0.0) ++p;
  if (p == 0) {
    CdnReport("mthSolveAxEqualsZeroNormalized: normalization subvector should have nonzero dimension\n");
    return -1;
  }
  if (p == n) {
    CdnReport("WARNING: mthSolveAxEqualsZeroNormalized calling mthSolveAxEqualsZero\n");
    return static_cast<int>(mthSolveAxEqualsZero(a, x, 0));
  }
  if (mthMatNCols(a) != n) {
    CdnReport("mthSolveAxEqualsZero: bad sizes \n");
    return -1;
  }
  const int m = mthMatNRows(a), q = n - p;
  mthMat a1 = mthMatAllocZero(m, q), a2 = mthMatAllocZero(m, p);
  int status = -1;
  // Everything starts out nil so that the cleanup at the end can run over all records, whichever
  // step was reached.
  mthMat tmp1 = MTH_MAT_NIL, tmp2 = MTH_MAT_NIL, inv = MTH_MAT_NIL, t = MTH_MAT_NIL, proj = MTH_MAT_NIL,
         bm = MTH_MAT_NIL, nm = MTH_MAT_NIL;
  mthVect y = MTH_VECT_NIL, a2y = MTH_VECT_NIL, z = MTH_VECT_NIL;
  if (a1.values && a2.values) {
    for (int i = 0; i < m; ++i) {
      int c1 = 0, c2 = 0;
      // For x = (1, 0, 0, 1) columns 0 and 3 go to A2 and columns 1 and 2 to A1, each keeping its
      // order.
      for (int j = 0; j < n; ++j) {
        if (x->values[j] != 0.0)
          a2.values[i * p + c2++] = mthMatAt(a, i, j);
        else
          a1.values[i * q + c1++] = mthMatAt(a, i, j);
      }
    }
    // T = -(A1^T A1)^-1 A1^T; P = I + A1 T = I - A1 (A1^T A1)^-1 A1^T.
    tmp1 = mthAlphaMtM(a1, -1.0);
    // The minus sign is already in tmp1, so T needs no negation afterwards. The columns of A1 must
    // be independent for this inverse to exist.
    inv = mthMatInverse(tmp1);
    tmp2 = mthMatTranspose(a1);
    t = mthMatMult(inv, tmp2);
    proj = mthMatMult(a1, t);
    if (proj.values) {
      for (int i = 0; i < m; ++i)
        mthMatAt(proj, i, i) += 1.0;
      // P is symmetric and P P = P, so A2^T P A2 equals (P A2)^T (P A2), the matrix whose smallest
      // eigenvector is y.
      bm = mthMatMult(proj, a2);
      mthMatTransposeRef(&bm);
      nm = mthMatMult(bm, a2);
      y = mthVectorAllocZero(p);
      if (nm.values && y.values && mthSolveAxEqualsZero(nm, &y, 1) >= 0.0) {
        a2y = mthMatVectMult(a2, y);
        z = mthMatVectMult(t, a2y);
        if (z.values) {
          int iz = 0, iy = 0;
          // Each element is tested as a marker before it is replaced, so x serves as mask and
          // result at once. The example above becomes (y0, z0, z1, y1).
          for (int j = 0; j < n; ++j)
            x->values[j] = (x->values[j] != 0.0) ? y.values[iy++] : z.values[iz++];
          status = 0;
        }
      }
    }
  }
  for (mthMat* mm : {&a1, &a2, &tmp1, &tmp2, &inv, &t, &proj, &bm, &nm})
    mthMatFree(mm);
  for (mthVect* vv : {&y, &a2y, &z})
    mthVectorFree(vv);
  return status;
}

}  // namespace geometry
}  // namespace zp
