/*
 * Solves A x = b in the least-squares sense with LAPACK's SVD driver dgelss, which picks the
 * shortest x when several fit equally well. A is brought into column order, b is copied into a
 * buffer that also receives the solution, and x is written only after the driver succeeds. The
 * result is the ratio of the largest to the smallest singular value, or -1 on failure.
 */
#include "framework/CdnReport.h"
#include "geometry/matrix/mthLapack.h"
#include "geometry/matrix/mthSolvers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

double mthSolveAxEqualsB(mthMat a, mthVect* x, mthVect b) {
  const int m = mthMatNRows(a), n = mthMatNCols(a);
  if (m != b.dimension || n != x->dimension) {
    CdnReport("mthSolveAxEqualsB: Improper dimensions\n");
    return -1.0;
  }
  if (!a.values || !mthAllFinite(a.values, static_cast<size_t>(m) * n) || !mthAllFinite(b.values, m)) {
    CdnReport("mthSolveAxEqualsB: non-finite or missing entries\n");
    return -1.0;
  }
  // dgelss needs A in column order: with the flag set the stored values
  // already are.
  mthMat colOrder;
  if (a.transposed) {
    colOrder = mthMatFromCArray(a.values, a.rows, a.cols);
    if (!colOrder.values) {
      CdnReport("mthSolveAxEqualsB: a is NULL (maybe memory allocation failed)\n");
      return -1.0;
    }
  } else {
    colOrder = mthMatForceTranspose(a);
    if (!colOrder.values) {
      mthReportNilMat("mthSolveAxEqualsB");
      return -1.0;
    }
  }
  const int ldb = std::max(m, n), ns = std::min(m, n);
  // dgelss reads b from this buffer and returns x in it, so it needs max(m, n) elements: for m =
  // 2, n = 5 two go in and five come out.
  double* rhs = static_cast<double*>(std::calloc(static_cast<size_t>(ldb), sizeof(double)));
  double* sv = rhs ? static_cast<double*>(std::malloc(static_cast<size_t>(ns) * sizeof(double))) : nullptr;
  if (!rhs || !sv) {
    CdnReport(rhs ? "mthSolveAxEqualsB: s is NULL (maybe memory allocation failed)\n"
                  : "mthSolveAxEqualsB: bLapack is NULL (maybe memory allocation failed)\n");
    // On this path sv is null in both cases, so only rhs and the matrix have to be given back.
    std::free(rhs);
    mthMatFree(&colOrder);
    return -1.0;
  }
  std::memcpy(rhs, b.values, static_cast<size_t>(m) * sizeof(double));
  const int nrhs = 1;
  // Singular values at or below 1e-10 times the largest count as zero, which keeps nearly
  // dependent columns from blowing up x.
  const double rcond = 1e-10;
  int rank = 0, info = 0, lwork = -1;
  double query = 0.0;
  dgelss_(&m, &n, &nrhs, colOrder.values, &m, rhs, &ldb, sv, &rcond, &rank, &query, &lwork, &info);
  // The fallback is the minimum dgelss documents: for m = 6, n = 4 it is 3 * 4 + 8 = 20.
  lwork = mthLapackWorkSize(query, 3 * ns + std::max(std::max(2 * ns, ldb), nrhs));
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  double ratio = -1.0;
  if (!work) {
    CdnReport("mthSolveAxEqualsB: work is NULL (maybe memory allocation failed)\n");
  } else {
    dgelss_(&m, &n, &nrhs, colOrder.values, &m, rhs, &ldb, sv, &rcond, &rank, work, &lwork, &info);
    if (info < 0) {
      CdnReport("mthSolveAxEqualsB: The %d argument is illegal in dgelss", -info);
    } else if (info > 0) {
      CdnReport(
          "mthSolveAxEqualsB: the algorithm for computing the SVDfailed to converge; %d off-diagonal "
          "elements of an intermediate bidiagonalform  did not converge to zero.",
          info);
    } else {
      std::memcpy(x->values, rhs, static_cast<size_t>(n) * sizeof(double));
      // Singular values come in descending order, so 8, 4, 2 give 4. The cutoff above does not
      // enter this ratio.
      ratio = sv[0] / sv[ns - 1];
    }
  }
  std::free(work);
  std::free(sv);
  std::free(rhs);
  mthMatFree(&colOrder);
  return ratio;
}

}  // namespace geometry
}  // namespace zp
