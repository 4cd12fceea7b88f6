/*
 * Splits an essential matrix into its two candidate rotations and a translation direction with a
 * single singular value decomposition. The caller provides storage for r1, r2 and t; if the
 * decomposition fails they stay untouched and its status is returned.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projTwoView.h"

namespace zp {
inline namespace geometry {

int projEToRT(mthMat* e, mthMat* r1, mthMat* r2, mthVect* t) {
  mthVect s = MTH_VECT_NIL;
  mthMat u = MTH_MAT_NIL, v = MTH_MAT_NIL;
  const int status = mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, *e, &s, &u, &v);
  if (status != 0) {
    mthVectorFree(&s);
    mthMatFree(&u);
    mthMatFree(&v);
    return status;
  }
  // For a rank-2 e the third left singular vector spans the left null space; its sign stays open.
  for (int i = 0; i < 3; ++i)
    t->values[i] = mthMatAt(u, i, 2);
  static const double w[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  // R = U W V^T and U W^T V^T, each turned to determinant +1.
  for (int variant = 0; variant < 2; ++variant) {
    mthMat* r = variant == 0 ? r1 : r2;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) {
            const double wab = variant == 0 ? w[3 * a + b] : w[3 * b + a];
            sum += mthMatAt(u, i, a) * wab * mthMatAt(v, j, b);
          }
        mthMatAt(*r, i, j) = sum;
      }
    // Negating a 3x3 matrix flips its determinant, since (-1)^3 = -1.
    if (mthMatDeterminant(*r) < 0.0) mthMatScalMultRef(r, -1.0);
  }
  mthVectorFree(&s);
  mthMatFree(&u);
  mthMatFree(&v);
  return 0;
}

}  // namespace geometry
}  // namespace zp
