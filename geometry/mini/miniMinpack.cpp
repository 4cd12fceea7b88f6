// Weighted least-squares driver over MINPACK's lmdif and lmder. MINPACK calls
// back through a plain function, so the caller's callbacks are kept in a
// process-wide stack of states, pushed on entry and popped on return.
#include "framework/CdnReport.h"
#include "geometry/mini/mini.h"

#include <minpack.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <vector>

namespace zp {
inline namespace geometry {

namespace {

// Holds borrowed pointers: weights belong to the caller and transposeBuffer to the running drive
// call, so an entry is meaningful only until that call pops it.
struct DriverState {
  miniResidualFunction residual;
  miniJacobianFunction jacobian;
  miniProgressFunction progress;
  const double* weights;
  double* transposeBuffer;  // row-major variant with a Jacobian function only
  bool rowMajor;
};

// The drivers running on this thread, innermost last: MINPACK's callbacks
// carry no user data, and a residual function may itself call a driver.
constexpr int kMaxDepth = 10;
thread_local DriverState stack[kMaxDepth];
thread_local int depth = 0;

// Needs depth >= 1. A nested driver writes to the next slot, so a reference obtained here stays
// valid while a callback runs another fit.
DriverState& current() { return stack[depth - 1]; }

void weightResiduals(int m, double* fvec) {
  const DriverState& s = current();
  if (s.weights)
    for (int i = 0; i < m; ++i)
      fvec[i] *= s.weights[i];
}

void reportProgress(int m, int n, const double* x, const double* fvec, const double* fjac) {
  const DriverState& s = current();
  // miniPrintSolution is excluded because it reads the Jacobian column by column. The buffer can
  // be reused here since the user's Jacobian function fills it afresh before it is next
  // transposed.
  if (fjac && s.rowMajor && s.progress != miniPrintSolution && s.transposeBuffer) {
    // A user progress function of the row-major variant sees a row-major Jacobian.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j)
        s.transposeBuffer[i * n + j] = fjac[i + j * m];
    s.progress(m, n, x, fvec, s.transposeBuffer);
    return;
  }
  s.progress(m, n, x, fvec, fjac);
}

void lmdifAdapter(int* m, int* n, double* x, double* fvec, int* iflag) {
  // MINPACK passes iflag 0 for a progress report. Other values ask for residuals, including those
  // at the shifted points used for differencing, so weighting them here also weights the
  // approximated Jacobian rows.
  if (*iflag == 0) {
    reportProgress(*m, *n, x, fvec, nullptr);
    return;
  }
  current().residual(*m, *n, x, fvec);
  weightResiduals(*m, fvec);
}

void lmderAdapter(int* m, int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag) {
  // The iflag value selects the work: 0 reports, 1 computes residuals, otherwise the Jacobian. It
  // is never modified, so user callbacks have no way to stop the iteration through it.
  const DriverState& s = current();
  if (*iflag == 0) {
    reportProgress(*m, *n, x, fvec, fjac);
  } else if (*iflag == 1) {
    s.residual(*m, *n, x, fvec);
    weightResiduals(*m, fvec);
  } else {
    const int rows = *m, cols = *n, ld = *ldfjac;
    if (s.rowMajor) {
      s.jacobian(rows, cols, x, s.transposeBuffer);
      // Writes columns of exactly rows elements, which fits because drive sets ldfjac to m.
      miniTranspose(s.transposeBuffer, fjac, rows, cols);
    } else {
      s.jacobian(rows, cols, x, fjac);
    }
    // Row i gets the same factor as residual i; otherwise the Jacobian would not be the derivative
    // of the weighted residuals.
    if (s.weights)
      for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
          fjac[i + j * ld] *= s.weights[i];
  }
}

int drive(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
          miniResidualFunction residual, miniJacobianFunction jacobian, miniProgressFunction progress, double tol,
          int nprint, bool rowMajor) {
  // MINPACK needs at least as many residuals as parameters, and the buffer sizes below rely on
  // positive m and n.
  if (!residual || m < n || n <= 0) return 0;
  if (depth >= kMaxDepth) {
    CdnReport("miniLeastSquares: more than %d nested calls\n", kMaxDepth);
    return 0;
  }
  // Vectors own all the workspace, so every return releases it. wa4 has m elements, the other work
  // arrays n.
  std::vector<double> ownFvec, fjac, transposeBuffer, diag, qtf, wa1, wa2, wa3, wa4;
  std::vector<int> ipvt;
  try {
    if (!fvec) {
      ownFvec.resize(static_cast<size_t>(m));
      fvec = ownFvec.data();
    }
    fjac.resize(static_cast<size_t>(m) * n);
    if (rowMajor && jacobian) transposeBuffer.resize(static_cast<size_t>(m) * n);
    ipvt.resize(static_cast<size_t>(n));
    for (auto* v : {&diag, &qtf, &wa1, &wa2, &wa3})
      v->resize(static_cast<size_t>(n));
    wa4.resize(static_cast<size_t>(m));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Pushed after the last allocation, so the early returns above have nothing to pop. MINPACK must
  // not run before this, as the adapters read the top entry.
  stack[depth++] = DriverState{residual,
                               jacobian,
                               progress ? progress : miniPrintSolution,
                               weights,
                               transposeBuffer.empty() ? nullptr : transposeBuffer.data(),
                               rowMajor};

  int one = 1;
  // dpmpar_(1) is the machine epsilon, so ftol is about 1.5e-8 for doubles. The caller's tol
  // replaces xtol alone.
  double ftol = std::sqrt(dpmpar_(&one));
  double xtol = tol > 0.0 ? tol : ftol;
  // With epsfcn 0 MINPACK bases the differencing step on machine precision, and mode 1 lets it
  // scale the variables itself.
  double gtol = 0.0, epsfcn = 0.0, factor = 100.0;
  int mode = 1, info = 0, nfev = 0, njev = 0, ldfjac = m;
  // lmdif counts the n evaluations of each differenced Jacobian, hence the larger limit: for n = 3
  // it is 800, against 400 with a Jacobian function.
  int maxfev = jacobian ? 100 * (n + 1) : 200 * (n + 1);
  if (jacobian)
    lmder_(lmderAdapter, &m, &n, x, fvec, fjac.data(), &ldfjac, &ftol, &xtol, &gtol, &maxfev, diag.data(), &mode,
           &factor, &nprint, &info, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
           wa4.data());
  else
    lmdif_(lmdifAdapter, &m, &n, x, fvec, &ftol, &xtol, &gtol, &maxfev, &epsfcn, diag.data(), &mode, &factor, &nprint,
           &info, &nfev, fjac.data(), &ldfjac, ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  // No callback runs after this point, so the enclosing driver's state becomes current again.
  --depth;

  // Info 0 means improper input. Other codes count as success, including the one for reaching the
  // evaluation limit.
  if (info == 0) return 0;
  if (covariance) {
    double s = 0.0;
    for (int i = 0; i < m; ++i)
      s += fvec[i] * fvec[i];
    // On return from MINPACK the upper triangle of fjac holds R of the pivoted factorisation, not
    // the Jacobian, and ipvt its column order.
    return miniCovariance(fjac.data(), ipvt.data(), m, s, covariance, n);
  }
  return 1;
}

// Inverse of an upper-triangular n x n matrix held row by row in r, into inv
// (row by row); no test for zero pivots.
void invertUpper(const double* r, double* inv, int n) {
  std::memset(inv, 0, static_cast<size_t>(n) * n * sizeof(double));
  // Works from the last row up, because row i needs the finished inverse rows below it. For R = [2
  // 1; 0 4] the diagonal gives 0.25 and 0.5, then the corner is -(1 * 0.25) / 2 = -0.125.
  for (int i = n - 1; i >= 0; --i) {
    inv[i * n + i] = 1.0 / r[i * n + i];
    for (int j = i + 1; j < n; ++j) {
      double sum = 0.0;
      for (int k = i + 1; k <= j; ++k)
        sum += r[i * n + k] * inv[k * n + j];
      inv[i * n + j] = -sum / r[i * n + i];
    }
  }
}

// Q = Rinv Rinv^T scaled by s / (m - n), written through the permutation.
void scaledInverseProduct(const double* inv, const int* perm, int n, int m, double s, double* covariance) {
  // With m equal to n there are no degrees of freedom left to divide by.
  const double scale = m > n ? s / (m - n) : s;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double q = 0.0;
      // Starts at the larger index because inv is zero below its diagonal.
      for (int k = (i > j ? i : j); k < n; ++k)
        q += inv[i * n + k] * inv[j * n + k];
      // perm[i] is the 1-based original column at pivot position i. With perm = {2, 1}, entry (0,
      // 0) of the product lands in covariance[3], the variance of the second parameter.
      const int pi = perm ? perm[i] - 1 : i, pj = perm ? perm[j] - 1 : j;
      covariance[pi * n + pj] = scale * q;
    }
}

}  // namespace

int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     miniResidualFunction residual, miniJacobianFunction jacobian, miniProgressFunction progress,
                     double tol, int nprint) {
  return drive(m, n, x, weights, fvec, covariance, residual, jacobian, progress, tol, nprint, false);
}

int miniLeastSquaresRowMajor(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                             miniResidualFunction residual, miniJacobianFunction jacobian,
                             miniProgressFunction progress, double tol, int nprint) {
  return drive(m, n, x, weights, fvec, covariance, residual, jacobian, progress, tol, nprint, true);
}

void miniTranspose(const double* source, double* destination, int rows, int columns) {
  const size_t count = static_cast<size_t>(rows) * columns;
  std::vector<double> temporary;
  // Only identical pointers are detected; partly overlapping ranges must not be passed.
  if (source == destination) {
    temporary.assign(source, source + count);
    source = temporary.data();
  }
  // For 2 rows and 3 columns, source[3] (row 1, column 0) goes to destination[1].
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      destination[c * rows + r] = source[r * columns + c];
}

int miniCovariance(const double* fjac, const int* ipvt, int m, double sumSquares, double* covariance, int n) {
  double* r = static_cast<double*>(std::calloc(static_cast<size_t>(n) * n, sizeof(double)));
  double* inv = static_cast<double*>(std::malloc(static_cast<size_t>(n) * n * sizeof(double)));
  // Either pointer may be null here, and std::free accepts that.
  if (!r || !inv) {
    std::free(r);
    std::free(inv);
    return 0;
  }
  // Copies just the upper triangle, changing column order to row order; below the diagonal MINPACK
  // leaves data that is not part of R.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j)
      r[i * n + j] = fjac[i + static_cast<size_t>(j) * m];
  invertUpper(r, inv, n);
  scaledInverseProduct(inv, ipvt, n, m, sumSquares, covariance);
  std::free(r);
  std::free(inv);
  return 1;
}

// Reads r on and above the diagonal only. Its diagonal must be non-zero, as it is divided by.
int miniCovarianceFromTriangular(const double* r, int n, int m, double sumSquares, double* covariance) {
  double* inv = static_cast<double*>(std::malloc(static_cast<size_t>(n) * n * sizeof(double)));
  if (!inv) return 0;
  invertUpper(r, inv, n);
  scaledInverseProduct(inv, nullptr, n, m, sumSquares, covariance);
  std::free(inv);
  return 1;
}

}  // namespace geometry
}  // namespace zp
