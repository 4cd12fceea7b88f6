// Linear estimation of the fundamental matrix of two views (the proj
// library). Image points are mthVect records whose first three values are
// homogeneous coordinates; a correspondence (x, x') satisfies x'^T F x = 0.
// Results are new records owned by the caller.
#pragma once

#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace geometry {

// Rank-2 least-squares F of n correspondences (optional per-row weights).
// Returns the nil matrix when the homogeneous solve fails.
mthMat projFUsingSVD(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose);

// Seven-point solution over all n correspondences through the 9 x 9 normal
// matrix (optional weights per coefficient). Returns 0-3 candidates of unit
// norm in a new array *candidates (caller frees each matrix and the array),
// or -1 when the array cannot be allocated. `unused` is not read.
int projFFrom7PtsNormal(const mthVect* x1, const mthVect* x2, int n, const double* coefficientWeights, int unused,
                        mthMat** candidates);

// Seven-point solution from the first seven correspondences; 0-3 candidates.
int projFFrom7Pts(const mthVect* x1, const mthVect* x2, mthMat** candidates);

// Scales F in place to unit Frobenius norm (unchanged below 1e-20).
void projFNormalize(mthMat* f);
// New unit-norm 3 x 3 matrix of nine row-order values, nil for a zero vector.
mthMat projFFromVector(const double* values);
// Squared symmetric epipolar distance of (x, x') to F.
double projSymEpipolarDist2(mthMat f, const mthVect* x1, const mthVect* x2);

// Coefficients (a3, a2, a1, a0) of det(alpha F1 + (1 - alpha) F2).
void fundPencilCubic(const double* f1, const double* f2, double* coefficients);
// Real roots of a x^3 + b x^2 + c x + d (a != 0); returns 1, 2 or 3.
int fundSolveCubic(double a, double b, double c, double d, double* roots);
// Real roots of a x^2 + b x + c (a != 0); returns 0, 1 or 2.
int fundSolveQuadratic(double a, double b, double c, double* roots);

// Design row of a correspondence: the coefficients of F's entries (row order)
// in x'^T F x.
void fundDesignRow(const mthVect& x1, const mthVect& x2, double* row);
// Rank-2 truncation of the 3 x 3 matrix of the nine values f (row order):
// U diag(s0, s1, 0) V^T, not rescaled; verbose prints the singular values.
// Nil on failure.
mthMat fundRank2FromVector(const double* f, int verbose);

}  // namespace geometry
}  // namespace zp
