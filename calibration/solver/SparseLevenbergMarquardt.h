// Damped Gauss-Newton (Levenberg-Marquardt) iteration over a sparse
// analytic Jacobian: the damped normal equations are solved by the block
// solver of a bundle problem, steps leaving the bounds are projected and
// shortened by a backtracking line search.
#pragma once

#include "calibration/solver/CdnCsrMatrix.h"
#include "calibration/solver/CdnDVector.h"
#include "calibration/solver/CdnSparseSolver.h"

#include <functional>

namespace zp {
inline namespace calibration {

// The callbacks are function objects: a run's owner passes them bound to
// its own state, so that runs on several threads stay apart.
//
// Residuals f(x) (m values).
using CdnEResidualFunction = std::function<void(int m, int n, const double* x, double* fvec)>;
// Sparse Jacobian. With countOnly (J null): answers the number of stored
// entries. Otherwise writes J's values row by row in a fixed entry order;
// with `first` also the zero-based column indices and row pointers. Later
// calls must give the same entries in the same order.
using CdnESparseJacobianFunction =
    std::function<int(int m, int n, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly)>;
// Changes the step delta at x (trial point x + delta) to keep it within
// bounds; answers whether anything changed.
using CdnEStepProjection = std::function<bool(int n, const double* x, double* delta)>;
// Progress report after every accepted step, with the new parameters and
// their residuals; answering false stops the run there.
using CdnEIterationReport = std::function<bool(int n, const double* x, int m, const double* fvec)>;

// The run ends at the first of: the gradient's largest entry at most eps1;
// a step no longer than (|p| + eps2) * eps2; an accepted step lowering the
// cost by at most functionTolerance of the cost before it; the mean, over
// the last `window` accepted steps, of the mean residual's relative
// decrease below stagnationThreshold; iterationLimit outer iterations.
struct CdnSparseLMSettings {
  double eps1 = 1e-10;              // gradient threshold (max |g_i|)
  double eps2 = 1e-8;               // step threshold, relative to |p| + eps2
  double functionTolerance = 1e-6;  // relative decrease of the cost of an accepted step (0: none)
  double tau = 0.001;               // initial damping factor
  int iterationLimit = 200;
  int verbosity = 0;
  int window = 10;                    // accepted steps averaged by the stagnation test
  double stagnationThreshold = 1e-8;  // of the mean relative decrease
};

// Where the time of a run went (seconds), and how it ended.
struct CdnSparseLMStatistics {
  int iterations = 0;
  int solves = 0;
  int evaluations = 0;           // residual evaluations
  double evaluation = 0.0;       // residuals and Jacobian
  double normalEquations = 0.0;  // J^T J, J^T e
  double schur = 0.0;
  double factorisation = 0.0;
  double backSubstitution = 0.0;
  double solverPlan = 0.0;        // the solver's plan and its untimed rest
  double spectralEstimate = 0.0;  // squared norm of J and the damping floor's estimate
  double vectorWork = 0.0;        // the iteration's vector operations and the rest
  double progressReport = 0.0;
  // The run ended because the damped system could not be solved or the
  // gradient was not finite.
  bool solveFailed = false;
  // The run ended because the progress report refused to go on.
  bool stopped = false;
};

// Minimises |y - f(p)|^2 from p (updated in place with the last accepted
// parameters); an empty y stands for m zeros. Returns the number of outer iterations; `statistics`
// (optional) receives the timings and whether the run ended on a failed
// solve or a refused report.
int SparseLevenbergMarquardt(int m, int n, CdnDVector& p, const CdnDVector& y, const CdnSparseLMSettings& settings,
                             const CdnSBAStructure& structure, const CdnEStepProjection& projection,
                             const CdnEResidualFunction& residual, const CdnESparseJacobianFunction& jacobian,
                             CdnSparseLMStatistics* statistics = nullptr, const CdnEIterationReport& report = nullptr);

// Mean length of the 2D residuals (v[2i], v[2i+1]) over m residuals.
double MeanResidual(const CdnDVector& v, int m);

}  // namespace calibration
}  // namespace zp
