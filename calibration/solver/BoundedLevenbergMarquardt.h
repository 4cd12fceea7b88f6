// MINPACK's lmdif and lmder with one added call: after lmpar has produced
// the step p (trial point x - p), the user function is called with flag 3
// and (x, p) in place of (x, fvec), and may change p in place, e.g. to keep
// the trial point within bounds. Everything else, including the arguments,
// tolerances, evaluation counting and info codes, is MINPACK's.
#pragma once

extern "C" {
typedef void (*CdnLmdifFunction)(int* m, int* n, double* x, double* fvec, int* iflag);
typedef void (*CdnLmderFunction)(int* m, int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag);
}

namespace zp {
inline namespace calibration {

void BoundedLmdif(CdnLmdifFunction fcn, int m, int n, double* x, double* fvec, double ftol, double xtol, double gtol,
                  int maxfev, double epsfcn, double* diag, int mode, double factor, int nprint, int* info, int* nfev,
                  double* fjac, int ldfjac, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3, double* wa4);

void BoundedLmder(CdnLmderFunction fcn, int m, int n, double* x, double* fvec, double* fjac, int ldfjac, double ftol,
                  double xtol, double gtol, int maxfev, double* diag, int mode, double factor, int nprint, int* info,
                  int* nfev, int* njev, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3, double* wa4);

}  // namespace calibration
}  // namespace zp
