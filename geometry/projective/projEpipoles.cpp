/*
 * Finds the epipoles of a 3x3 fundamental matrix, e1 with F e1 = 0 and e2 with F^T e2 = 0, from
 * singular vectors or from cross products. Both routes skip an epipole passed as null and allocate
 * a vector that has no values yet.
 */
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projTwoView.h"

namespace zp {
inline namespace geometry {

static bool ensureThree(mthVect* v) {
  if (v->values) return true;
  *v = mthVectorAllocZero(3);
  return v->values != nullptr;
}

int projEpipoles(mthMat f, mthVect* e1, mthVect* e2) {
  mthVect s = MTH_VECT_NIL;
  mthMat u = MTH_MAT_NIL, v = MTH_MAT_NIL;
  int status = mthSVD(e2 ? MTH_SVD_ALL : MTH_SVD_NONE, e1 ? MTH_SVD_ALL : MTH_SVD_NONE, f, &s, &u, &v);
  if (status == 0) {
    if (e1 && ensureThree(e1))
      for (int i = 0; i < 3; ++i)
        e1->values[i] = mthMatAt(v, i, 2);
    if (e2 && ensureThree(e2))
      for (int i = 0; i < 3; ++i)
        e2->values[i] = mthMatAt(u, i, 2);
  }
  mthVectorFree(&s);
  mthMatFree(&u);
  mthMatFree(&v);
  return status;
}

// At rank 2 the cross product of two independent rows is orthogonal to all rows, hence the right
// null vector; columns give the left one. The result is not normalised, and parallel vectors give
// zero.
void projEpipolesCross(mthMat f, mthVect* e1, mthVect* e2) {
  auto cross = [](const double a[3], const double b[3], double* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  if (e1 && ensureThree(e1)) {
    const double r0[3] = {mthMatAt(f, 0, 0), mthMatAt(f, 0, 1), mthMatAt(f, 0, 2)};
    const double r1[3] = {mthMatAt(f, 1, 0), mthMatAt(f, 1, 1), mthMatAt(f, 1, 2)};
    cross(r0, r1, e1->values);
  }
  if (e2 && ensureThree(e2)) {
    const double c0[3] = {mthMatAt(f, 0, 0), mthMatAt(f, 1, 0), mthMatAt(f, 2, 0)};
    const double c1[3] = {mthMatAt(f, 0, 1), mthMatAt(f, 1, 1), mthMatAt(f, 2, 1)};
    cross(c0, c1, e2->values);
  }
}

}  // namespace geometry
}  // namespace zp
