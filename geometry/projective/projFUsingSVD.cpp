/*
 * Estimates a fundamental matrix by stacking one nine-column row per correspondence, solving A f =
 * 0 for the nine entries, and handing them to the rank-2 truncation.
 */
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projFund.h"

namespace zp {
inline namespace geometry {

mthMat projFUsingSVD(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose) {
  mthMat a = mthMatAllocZero(n, 9);
  if (!a.values) return MTH_MAT_NIL;
  for (int i = 0; i < n; ++i) {
    double* row = a.values + 9 * i;
    fundDesignRow(x1[i], x2[i], row);
    // A row scaled by w has its squared residual scaled by w * w, so a weight of 2 counts
    // fourfold.
    if (weights)
      for (int k = 0; k < 9; ++k)
        row[k] *= weights[i];
  }
  double f[9];
  mthVect fv = mthVectFromArrayNoCopy(f, 9);
  const double ratio = mthSolveAxEqualsZero(a, &fv, 0);
  mthMatFree(&a);
  if (ratio < 0.0) return MTH_MAT_NIL;
  if (verbose) std::printf("Condition number in estimating F with SVD: %g\n", ratio);
  return fundRank2FromVector(f, verbose);
}

}  // namespace geometry
}  // namespace zp
