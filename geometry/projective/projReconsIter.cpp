/*
 * Triangulates one point pair by solving a 4 x 4 homogeneous system repeatedly, dividing the
 * equations by the depths found in the previous pass. The loop ends when both depths settle or the
 * iteration limit is reached, and the last solution then supplies the point and its residuals.
 */
#include "framework/CdnReport.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projTwoView.h"

#include <cmath>
#include <limits>

namespace zp {
inline namespace geometry {

double projReconsIterative(mthMat p1, mthMat p2, const mthVect* x1, const mthVect* x2, int iterations, mthVect* x,
                           double* residuals) {
  const double infinity = std::numeric_limits<double>::infinity();
  if (iterations <= 0) {
    CdnReport("projReconsIterative: `iter' should be > 0.\n");
    return infinity;
  }
  auto image = [](const mthVect* p, double& u, double& v) {
    if (p->values[2] == 1.0) {
      u = p->values[0];
      v = p->values[1];
    } else {
      u = p->values[0] / p->values[2];
      v = p->values[1] / p->values[2];
    }
  };
  double u1, v1, u2, v2;
  image(x1, u1, v1);
  image(x2, u2, v2);
  auto rowDot = [](const mthMat& p, int r, const double* h) {
    return mthMatAt(p, r, 0) * h[0] + mthMatAt(p, r, 1) * h[1] + mthMatAt(p, r, 2) * h[2] + mthMatAt(p, r, 3) * h[3];
  };
  if (!x->values) {
    *x = mthVectorAllocZero(4);
    if (!x->values) return infinity;
  }
  // Unit depths make the first pass the plain linear solution.
  double w1 = 1.0, w2 = 1.0, prev1 = 1.0, prev2 = 1.0;
  double a[16];
  mthMat am;
  // am is a view of a, so refilling a at the start of a pass is enough to update the matrix.
  mthMatFromCArrayNoCopy(&am, a, 4, 4);
  double h[4];
  for (int count = 0;;) {
    for (int j = 0; j < 4; ++j) {
      // The row says that P's row 0 times X equals u times its row 2 times X. Dividing by the
      // depth w turns this algebraic error into an image distance, once w has settled.
      a[j] = (mthMatAt(p1, 0, j) - u1 * mthMatAt(p1, 2, j)) / w1;
      a[4 + j] = (mthMatAt(p1, 1, j) - v1 * mthMatAt(p1, 2, j)) / w1;
      a[8 + j] = (mthMatAt(p2, 0, j) - u2 * mthMatAt(p2, 2, j)) / w2;
      a[12 + j] = (mthMatAt(p2, 1, j) - v2 * mthMatAt(p2, 2, j)) / w2;
    }
    mthVect s = MTH_VECT_NIL;
    mthMat v = MTH_MAT_NIL;
    const int status = mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, am, &s, nullptr, &v);
    // The last column of V belongs to the smallest singular value, so it is the unit vector that
    // minimises |A h|.
    if (status == 0)
      for (int i = 0; i < 4; ++i)
        h[i] = mthMatAt(v, i, 3);
    mthVectorFree(&s);
    mthMatFree(&v);
    if (status != 0) return infinity;
    w1 = rowDot(p1, 2, h);
    w2 = rowDot(p2, 2, h);
    // Both depths must change by less than 1 percent: from 1.0 to 1.005 the test value is about
    // 0.005, so that view has settled. w1 and w2 are updated before either break, so the residuals
    // below use depths that match h.
    if (std::fabs(1.0 - prev1 / w1) < 0.01 && std::fabs(1.0 - prev2 / w2) < 0.01) break;
    if (++count >= iterations) break;
    prev1 = w1;
    prev2 = w2;
  }
  for (int i = 0; i < 4; ++i)
    x->values[i] = h[i];
  const double r[4] = {rowDot(p1, 0, h) / w1 - u1, rowDot(p1, 1, h) / w1 - v1, rowDot(p2, 0, h) / w2 - u2,
                       rowDot(p2, 1, h) / w2 - v2};
  if (residuals)
    for (int i = 0; i < 4; ++i)
      residuals[i] = r[i];
  return r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
}

double projReconsIterativeNoResiduals(mthMat p1, mthMat p2, const mthVect* x1, const mthVect* x2, int iterations,
                                      mthVect* x) {
  return projReconsIterative(p1, p2, x1, x2, iterations, x, nullptr);
}

}  // namespace geometry
}  // namespace zp
