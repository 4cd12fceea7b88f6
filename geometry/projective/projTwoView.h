// Epipoles, camera matrices, relative pose and triangulation of the proj
// library. A projection matrix P is 3 x 4, [M | t]. Conventions of
// geometry/matrix/mthMatrix.h; diagnostics of the cameras-from-F routine go to stdout.
#pragma once

#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace geometry {

// e (F e = 0) and e' (e'^T F = 0) as unit vectors; each output may be null,
// is allocated when it has no values and otherwise gets its first three
// values overwritten. Returns 0, or -1 when the decomposition failed.
int projEpipoles(mthMat f, mthVect* e1, mthVect* e2);
// The same from cross products of rows / columns (exact rank 2, unnormalised).
void projEpipolesCross(mthMat f, mthVect* e1, mthVect* e2);

// F of a camera pair into the allocated 3 x 3 *f; returns 0.
int projFFromProjectionsRef(mthMat* f, mthMat p1, mthMat p2);
mthMat projFFromProjections(mthMat p1, mthMat p2);
// Canonical pair P1 = [I | 0], P2 for F (allocated when without values);
// prints its diagnostics. Returns 0, or -1 when the epipole failed.
int projCamerasFromF(mthMat f, mthMat* p1, mthMat* p2);
// Rigid 4 x 4 transform [R | -R q] of P (q the camera centre) into *t.
int projPToRT(mthMat p, mthMat* t);
// [K | 0] (K upper triangular, K(2,2) = 1) and T of P; negates P's values in
// place when det M < 0.
int projPToKRT(mthMat p, mthMat* k, mthMat* t);

// Essential matrix to the two rotation candidates (3 x 3, allocated by the
// caller) and the translation direction (first three values of *t).
// Returns 0, or the non-zero status of the decomposition (nothing written).
int projEToRT(mthMat* e, mthMat* r1, mthMat* r2, mthVect* t);

// Iterative linear triangulation of (x1, x2); X receives the homogeneous
// unit four-vector (allocated when it has no values). Returns the sum of the
// four squared reprojection residuals, stored in residuals when not null;
// +infinity when iterations <= 0 or the decomposition fails.
double projReconsIterative(mthMat p1, mthMat p2, const mthVect* x1, const mthVect* x2, int iterations, mthVect* x,
                           double* residuals);
double projReconsIterativeNoResiduals(mthMat p1, mthMat p2, const mthVect* x1, const mthVect* x2, int iterations,
                                      mthVect* x);

}  // namespace geometry
}  // namespace zp
