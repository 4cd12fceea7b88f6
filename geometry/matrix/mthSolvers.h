// Decompositions and solvers of the mth library: symmetric and generalised
// eigenproblems, SVD, pseudo-inverse, least squares A x = b and the
// homogeneous problem A x = 0. Conventions of geometry/matrix/mthMatrix.h. Every
// failure is reported on stderr and returned to the caller.
#pragma once

#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace geometry {

// Job codes of mthSVD for each side.
enum { MTH_SVD_NONE = 0, MTH_SVD_SINGULAR = 1, MTH_SVD_ALL = 2 };

// Eigenvalues of the symmetric matrix A (upper triangle read) into w, in
// ascending order, and when V is not null the unit eigenvectors as the stored
// rows of V. w and V are allocated when their values pointer is null,
// otherwise they must hold n and n x n values. Returns 0, or -1 on failure
// (non-square A, too small output, allocation, LAPACK status).
int mthEigenSymmetric(mthMat a, mthVect* w, mthMat* v);

// Generalised eigenproblem A x = lambda B x; eigenvalues (alphaR + i alphaI) /
// beta. Each output may be null; VL and VR receive the eigenvectors as the
// columns of records that come in with their flag clear. Returns 0, or -1 on
// failure.
int mthEigenGeneralized(mthMat a, mthMat b, mthVect* alphaR, mthVect* alphaI, mthVect* beta, mthMat* vl, mthMat* vr);

// A = U diag(S) V^T for either storage order of A; singular values
// descending. Returns 0, or -1 on a refused argument or a LAPACK failure.
int mthSVD(int jobU, int jobV, mthMat a, mthVect* s, mthMat* u, mthMat* v);

// Moore-Penrose pseudo-inverse into a new n x m matrix *p; returns the
// numerical rank, or -1 when the decomposition failed (*p is then nil).
// U, V and S are handed over through the pointers that are not null.
int mthPseudoInverse(mthMat a, mthMat* p, mthMat* u, mthMat* v, mthVect* s);

// Minimum-norm least-squares solution of A x = b; returns the ratio of the
// largest to the smallest singular value of A, or -1.0.
double mthSolveAxEqualsB(mthMat a, mthVect* x, mthVect b);

// Unit x minimising |A x| (A itself symmetric when the flag is set, taken
// as A^T A otherwise); returns the separation ratio |lambda2 / lambda1| of the
// solution (large = well determined), or -1.0.
double mthSolveAxEqualsZero(mthMat a, mthVect* x, unsigned char symmetric);

// Minimises |A x| with the sub-vector on the coordinates marked by the
// non-zero entries of x on entry having unit length; returns 0, or -1.
int mthSolveAxEqualsZeroNormalized(mthMat a, mthVect* x);

}  // namespace geometry
}  // namespace zp
