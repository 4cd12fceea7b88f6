/*
 * Builds the pseudo-inverse as V S^-1 U^T from a thin SVD, dropping singular values too small to
 * invert reliably. The factors are then either handed to the caller, who must free them, or
 * released here.
 */
#include "geometry/matrix/mthSolvers.h"

#include <algorithm>

namespace zp {
inline namespace geometry {

int mthPseudoInverse(mthMat a, mthMat* p, mthMat* u, mthMat* v, mthVect* s) {
  const int m = mthMatNRows(a), n = mthMatNCols(a), k = std::min(m, n);
  mthMat uu, vv;
  mthMatAlloc(&uu, m, k, 0);
  mthMatAlloc(&vv, n, k, 0);
  mthVect ss = mthVectorAlloc(k, 0);
  *p = MTH_MAT_NIL;
  int rank = -1;
  if (uu.values && vv.values && ss.values && mthSVD(MTH_SVD_SINGULAR, MTH_SVD_SINGULAR, a, &ss, &uu, &vv) == 0) {
    // Halving until 1 + b == 1 leaves 2b at the machine epsilon.
    double b = 1.0;
    while (1.0 + b != 1.0)
      b *= 0.5;
    // The cutoff scales with the largest singular value: 1000 gives about 2.2e-13. A zero matrix
    // gives cutoff 0, which 0 does not exceed, so the rank is 0.
    const double tolerance = ss.values[0] * 2.0 * b;
    *p = mthMatAllocZero(n, m);
    if (p->values) {
      rank = 0;
      // Singular values descend, so the first one at or below the cutoff ends the sum. mthMatAt is
      // needed because mthSVD may have changed the storage order of uu or vv.
      for (int i = 0; i < k && ss.values[i] > tolerance; ++i, ++rank)
        for (int r = 0; r < n; ++r)
          for (int c = 0; c < m; ++c)
            p->values[static_cast<size_t>(r) * m + c] += mthMatAt(vv, r, i) * mthMatAt(uu, c, i) / ss.values[i];
    }
  }
  if (u)
    *u = uu;
  else
    mthMatFree(&uu);
  if (v)
    *v = vv;
  else
    mthMatFree(&vv);
  if (s)
    *s = ss;
  else
    mthVectorFree(&ss);
  return rank;
}

}  // namespace geometry
}  // namespace zp
