// Arithmetic of the mth library: vector sums, scalings, norms, dot and cross
// products, matrix sums and products, determinant and inverse. Conventions of
// geometry/matrix/mthMatrix.h; every routine accepts either storage order of its
// matrix operands without copying them.
#pragma once

#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace geometry {

int mthVectAddRef(mthVect a, mthVect b, mthVect* result);
mthVect mthVectAdd(mthVect a, mthVect b);
int mthVectSubRef(mthVect a, mthVect b, mthVect* result);
mthVect mthVectSub(mthVect a, mthVect b);
int mthVectScalMultRef(mthVect* v, double x);
mthVect mthVectScalMult(mthVect v, double x);
mthVect mthVectScalDiv(mthVect v, double x);
double mthVectNorm(mthVect v);
// Leaves v unchanged and returns 0 (silently) when its norm is below 1e-20.
int mthVectNormalizeRef(mthVect* v);
mthVect mthVectNormalize(mthVect v);
double mthVectDist(mthVect a, mthVect b);
double mthDotProd(mthVect a, mthVect b);
// Generalised cross product: n(n-1)/2 components; for n = 3 it is a x b.
int mthCrossProdRef(mthVect a, mthVect b, mthVect* result);
mthVect mthCrossProd(mthVect a, mthVect b);
// Writes the off-diagonal elements of [v]x into a 3 x 3 matrix.
int mthCrossProdMatRef(mthVect v, mthMat* a);
mthMat mthCrossProdMat(mthVect v);

int mthMatScalMultRef(mthMat* m, double x);
mthMat mthMatScalMult(mthMat m, double x);
int mthMatScalDivRef(mthMat* m, double x);
mthMat mthMatScalDiv(mthMat m, double x);
int mthMatAddRef(mthMat a, mthMat b, mthMat* s);
int mthMatSubRef(mthMat a, mthMat b, mthMat* s);
mthMat mthMatAdd(mthMat a, mthMat b);
mthMat mthMatSub(mthMat a, mthMat b);
mthMat mthMatComb(double alpha, mthMat a, double beta, mthMat b);
// P = A B. P may be in either storage order.
int mthMatMultRef(mthMat a, mthMat b, mthMat* p);
mthMat mthMatMult(mthMat a, mthMat b);
int mthMatVectMultRef(mthMat m, mthVect v, mthVect* r);
mthVect mthMatVectMult(mthMat m, mthVect v);
int mthVectMatMultRef(mthVect v, mthMat m, mthVect* r);
mthVect mthVectMatMult(mthVect v, mthMat m);
// S = alpha M^T M, both halves filled.
int mthAlphaMtMRef(mthMat m, double alpha, mthMat* s);
mthMat mthAlphaMtM(mthMat m, double alpha);
double mthMatDeterminant(mthMat m);
int mthMatInverseRef(mthMat m, mthMat* r);
mthMat mthMatInverse(mthMat m);
mthMat mthMatAdjoint(mthMat m);

}  // namespace geometry
}  // namespace zp
