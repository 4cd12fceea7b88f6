// Non-linear refinement of a fundamental matrix over a minimal seven-parameter
// form that keeps it at rank 2 (the proj library's projFMinDists module).
//
// Parameters p0..p6 are paired with a FundParamCode, i* + 4 j* + 16 r + 64 c:
// row i* and column j* of F are expressed through the other two, (r, c) is the
// block entry fixed to 1. p0, p1 and p2, p3 are the two epipoles scaled to 1 at
// j* and i*; p4..p6 the other three block entries divided by F(r, c).
//
// Costs (FundCostFunction, process-wide, initially 1): 1 symmetric epipolar
// distances; 2 the same, then an M-estimator; 3 reprojection distances through
// a canonical projective reconstruction (numerical Jacobian; prints the camera
// diagnostics at every evaluation); 4 first-order (Sampson) distances.
//
// The module keeps process-wide state: one refinement at a time, on one thread.
// Every routine reports failures (allocation, unknown cost, too few data for
// the M-estimator, a failed decomposition) and returns them; nothing ends the
// process. Weights are one double per correspondence or null; the residual
// figure is sqrt(sum r^2 / (f m)), f = 2 for costs 1 and 2, 1 for 3 and 4.
#pragma once

#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace geometry {

// Refines *f in place with the current cost. The covariance (optional) is the
// 9 x 9 covariance of the unit-norm F's entries (row order); it is allocated
// when it has no values, else it must be 9 x 9. Returns 0, or -1 on failure
// with *f unchanged.
int projFMinDists(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                  mthMat* covariance, double* residualFigure);

// Runs the minimiser over p (in-out) with the current code and cost; the 7 x 7
// covariance (49 doubles, row order) is optional. Returns 0, or -1.
int fundMinParamsRefine(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p,
                        double* covariance7, double* residualFigure);

// Linear estimate, parametrisation and refinement; returns the code, or -1.
int projFMinParams(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p,
                   double* covariance7, double* residualFigure);

// Estimate and refine with a given cost; a new F, or the nil matrix on failure.
mthMat projFEstimateSymmetric(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                              mthMat* covariance, double* residualFigure);
mthMat projFEstimateReprojection(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                                 mthMat* covariance, double* residualFigure);
mthMat projFEstimateSampson(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                            mthMat* covariance, double* residualFigure);
// Cost 2 with maxIterations > 0 (else cost 1 with a warning); robustSigma
// receives the module's robust standard deviation.
mthMat projFEstimateRobust(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                           int maxIterations, int weightFunction, mthMat* covariance, double* residualFigure,
                           double* robustSigma);

// Refine a given F in place with a given cost; 0 or -1 as projFMinDists.
int projFRefineReprojection(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                            mthMat* covariance, double* residualFigure);
int projFRefineSampson(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                       mthMat* covariance, double* residualFigure);
int projFRefineRobust(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                      int maxIterations, int weightFunction, mthMat* f, mthMat* covariance, double* residualFigure,
                      double* robustSigma);

// Current cost setting (1-4); set by the entry points above.
int fundGetCostFunction();
void fundSetCostFunction(int cost);

// Internals, exposed for the tests.
int fundChooseParameters(mthMat f, double* p);
void fundCalculateParameters(mthMat f, const double* e1, const double* e2, int iStar, int jStar, int r, int c,
                             double* p);
mthMat fundParamsToF(int code, const double* p);
int fundParamsCovariance(mthMat* f, const double* p, const double* covariance7, mthMat* covariance9, int code);
int fundInitialParameters(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p);
double fundSymmetricResidual(const double* f, const mthVect& x1, const mthVect& x2);
double fundSampsonResidual(const double* f, const mthVect& x1, const mthVect& x2);
double fundLineResidual(const double* f, const mthVect& x1, const mthVect& x2);
// Analytic Jacobian (column-major, m rows) of the current cost's residuals at p
// for the stored correspondences; exposed so tests can compare it with
// finite differences. Uses the module's current code and points.
void fundSetProblem(const mthVect* x1, const mthVect* x2, int n, int code);
void fundResiduals(int m, int n, const double* p, double* fvec);
void fundJacobian(int m, int n, const double* p, double* fjac);

}  // namespace geometry
}  // namespace zp
