// Small robust least-squares library: a weighted Levenberg-Marquardt driver
// over MINPACK (miniMinpack), an iteratively reweighted M-estimator
// (miniMEstimator), progress printing and random numbers (mini).
//
// The driver keeps the caller's callbacks in process-wide state with a stack
// of up to 10 saved sets, so a residual function may itself call the driver
// (nested fits); it is not safe for concurrent use from several threads.
// Failures are reported on stdout/stderr and returned; nothing ends the
// process.
#pragma once

namespace zp {
inline namespace geometry {

// Writes the m residuals at the n parameters x.
typedef void (*miniResidualFunction)(int m, int n, const double* x, double* fvec);
// Writes the m x n Jacobian d fvec[i] / d x[j]: column-major (i + j m) for
// miniLeastSquares, row-major (i n + j) for miniLeastSquaresRowMajor.
typedef void (*miniJacobianFunction)(int m, int n, const double* x, double* fjac);
// Progress report; fjac is null when no Jacobian function is used.
typedef void (*miniProgressFunction)(int m, int n, const double* x, const double* fvec, const double* fjac);
// Square root of an M-estimator weight of u = residual / robust deviation.
typedef double (*miniWeightFunction)(double u);

// Weighted nonlinear least squares from x (n values, updated in place).
// weights (m, optional) multiply the residuals and Jacobian rows; fvec (m,
// optional) receives the final weighted residuals; covariance (n x n row-major,
// optional) receives (s / (m - n)) (J^T J)^-1 from the final Jacobian. A null
// Jacobian function selects forward differences, a null progress function
// miniPrintSolution; nprint > 0 reports every nprint iterations. tol <= 0
// selects sqrt(machine epsilon). Returns 1 on success, 0 on failure (missing
// residual function, m < n, allocation, improper input, nesting deeper than 10).
int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     miniResidualFunction residual, miniJacobianFunction jacobian, miniProgressFunction progress,
                     double tol, int nprint);
int miniLeastSquaresRowMajor(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                             miniResidualFunction residual, miniJacobianFunction jacobian,
                             miniProgressFunction progress, double tol, int nprint);

// Robust fit by iteratively reweighted least squares (weight ids 1 Tukey,
// 2 Huber, 3 Cauchy, 4 Fair, 5 L1-L2, 10 user-defined). prior (m, optional)
// is a per-residual factor; verbose < 0 silent, 0 iteration headers, > 0 also
// the deviation, outliers and MINPACK progress every verbose iterations.
// sigma (optional) receives the final robust standard deviation. Returns 1,
// or 0 after its message when m <= n, an allocation fails or the weight
// function does not exist (x is then unchanged).
int miniMEstimator(int m, int n, double* x, const double* prior, double* fvec, double* covariance,
                   miniResidualFunction residual, miniJacobianFunction jacobian, miniProgressFunction progress,
                   double tol, int verbose, int iterations, int weightId, double* sigma);
void miniSetWeightFunction(miniWeightFunction function);

void miniPrintSolution(int m, int n, const double* x, const double* fvec, const double* fjac);
// Row-major rows x columns into column-major; source may equal destination.
void miniTranspose(const double* source, double* destination, int rows, int columns);
// Covariance (s / (m - n)) P R^-1 R^-T P^T from MINPACK's pivoted factor in
// fjac (column-major, leading dimension m) and ipvt (1-based). Returns 1, or 0
// when a buffer cannot be allocated. For m = n the factor s is used as is.
int miniCovariance(const double* fjac, const int* ipvt, int m, double sumSquares, double* covariance, int n);
// The same for an unpivoted n x n upper-triangular R given row by row.
int miniCovarianceFromTriangular(const double* r, int n, int m, double sumSquares, double* covariance);

// Random numbers over the C library generator (integers 0..32767 used).
void miniSetSeedMode(int mode);
// Seeds with 42 in seed mode 1, otherwise once with the process id.
void miniInitRandom();
double miniGaussianRandom(double mean, double standardDeviation);
double miniUniformRandom(double a, double b);

}  // namespace geometry
}  // namespace zp
