#include "geometry/mthSolvers.h"
#include "geometry/projFund.h"

#include <cstdlib>

// Candidates of the pencil alpha F1 + (1 - alpha) F2 (F1, F2 = columns 8 and 7
// of V) that are singular.
static int pencilCandidates(const mthMat &v, mthMat **candidates) {
  double f1[9], f2[9];
  for (int i = 0; i < 9; ++i) {
    f1[i] = mthMatAt(v, i, 8);
    f2[i] = mthMatAt(v, i, 7);
  }
  double a[4];
  fundPencilCubic(f1, f2, a);
  double roots[3];
  int count = 0;
  if (a[0] != 0.0)
    count = fundSolveCubic(a[0], a[1], a[2], a[3], roots);
  else if (a[1] != 0.0)
    count = fundSolveQuadratic(a[1], a[2], a[3], roots);
  else if (a[2] != 0.0) {
    roots[0] = -a[3] / a[2];
    count = 1;
  }
  *candidates = static_cast<mthMat *>(std::calloc(3, sizeof(mthMat)));
  if (!*candidates)
    return -1;
  int made = 0;
  for (int j = 0; j < count; ++j) {
    mthMat f = mthMatAllocZero(3, 3);
    if (!f.values)
      continue;
    for (int i = 0; i < 9; ++i)
      f.values[i] = roots[j] * f1[i] + (1.0 - roots[j]) * f2[i];
    projFNormalize(&f);
    (*candidates)[made++] = f;
  }
  return made;
}

int projFFrom7PtsNormal(const mthVect *x1, const mthVect *x2, int n, const double *coefficientWeights, int,
                        mthMat **candidates) {
  *candidates = nullptr;
  mthMat m = mthMatAllocZero(9, 9);
  if (!m.values)
    return -1;
  double row[9];
  for (int i = 0; i < n; ++i) {
    fundDesignRow(x1[i], x2[i], row);
    if (coefficientWeights)
      for (int k = 0; k < 9; ++k)
        row[k] *= coefficientWeights[k];
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 9; ++c)
        m.values[9 * r + c] += row[r] * row[c];
  }
  mthVect s = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  int count = 0;
  if (mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, m, &s, nullptr, &v) == 0 && s.values[6] >= 1e-10) {
    if (s.values[7] >= 1e-10) {
      double f[9];
      for (int i = 0; i < 9; ++i)
        f[i] = mthMatAt(v, i, 8);
      mthMat f0 = fundRank2FromVector(f, 0);
      *candidates = static_cast<mthMat *>(std::calloc(1, sizeof(mthMat)));
      if (!*candidates) {
        mthMatFree(&f0);
        count = -1;
      } else if (f0.values) {
        projFNormalize(&f0);
        (*candidates)[0] = f0;
        count = 1;
      }
    } else {
      count = pencilCandidates(v, candidates);
    }
  }
  mthMatFree(&m);
  mthMatFree(&v);
  mthVectorFree(&s);
  return count;
}

int projFFrom7Pts(const mthVect *x1, const mthVect *x2, mthMat **candidates) {
  *candidates = nullptr;
  mthMat a = mthMatAllocZero(7, 9);
  if (!a.values)
    return 0;
  for (int i = 0; i < 7; ++i)
    fundDesignRow(x1[i], x2[i], a.values + 9 * i);
  mthVect s = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  int count = 0;
  if (mthSVD(MTH_SVD_NONE, MTH_SVD_ALL, a, &s, nullptr, &v) == 0 && s.values[6] >= 1e-10)
    count = pencilCandidates(v, candidates);
  if (count < 0)
    count = 0;
  mthMatFree(&a);
  mthMatFree(&v);
  mthVectorFree(&s);
  return count;
}
