/*
 * Minimises a sum of squares over x with a trust-region loop built on MINPACK routines. Both entry
 * points wrap their callback in a UserFunction and run the same loop, which need not know whether
 * the Jacobian comes from differences or from the callback. An outer pass factors the Jacobian in
 * place and tests the gradient; inner passes retry steps from that one factorisation until a step
 * is accepted or a stop test fires. The caller's work arrays change meaning between stages, so the
 * order of steps matters.
 */
#include "calibration/solver/BoundedLevenbergMarquardt.h"

#include <minpack.h>

#include <algorithm>
#include <cmath>

// MINPACK helpers that its header does not declare (Fortran calling
// convention; LOGICAL is a 4-byte integer).
extern "C" {
void qrfac_(int* m, int* n, double* a, int* lda, int* pivot, int* ipvt, int* lipvt, double* rdiag, double* acnorm,
            double* wa);
void lmpar_(int* n, double* r, int* ldr, int* ipvt, double* diag, double* qtb, double* delta, double* par, double* x,
            double* sdiag, double* wa1, double* wa2);
void fdjac2_(CdnLmdifFunction fcn, int* m, int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag,
             double* epsfcn, double* wa);
}

namespace zp {
inline namespace calibration {

namespace {

// Calls of the user function, whatever its form.
struct UserFunction {
  // The entry points set either dif or der and leave the other null; a non-null dif selects the
  // difference form.
  CdnLmdifFunction dif = nullptr;
  CdnLmderFunction der = nullptr;
  // Column-major: entry (i, j) is at fjac[i + j * ldfjac].
  double* fjac = nullptr;
  int ldfjac = 0;
  double epsfcn = 0.0;

  void call(int m, int n, double* x, double* v, int* iflag) const {
    if (dif) {
      dif(&m, &n, x, v, iflag);
    } else {
      // The callback takes a non-const pointer, so it gets a copy and cannot change the stored
      // leading dimension.
      int ld = ldfjac;
      der(&m, &n, x, v, fjac, &ld, iflag);
    }
  }
  // The Jacobian at x; counts the evaluations as MINPACK does.
  void jacobian(int m, int n, double* x, double* fvec, int* iflag, double* wa, int* nfev, int* njev) const {
    *iflag = 2;
    int ld = ldfjac;
    double eps = epsfcn;
    if (dif) {
      // Forward differences cost one evaluation per parameter, which counts towards maxfev: with n
      // = 6 the first pass ends at nfev = 1 + 6 + 1 = 8.
      fdjac2_(dif, &m, &n, x, fvec, fjac, &ld, iflag, &eps, wa);
      *nfev += n;
    } else {
      der(&m, &n, x, fvec, fjac, &ld, iflag);
      ++*njev;
    }
  }
};

// wa4 must hold m values; qtf, diag, ipvt and wa1 to wa3 hold n. A negative flag from an
// evaluation or report ends the run and becomes info.
void levenbergMarquardt(const UserFunction& user, int m, int n, double* x, double* fvec, double ftol, double xtol,
                        double gtol, int maxfev, double* diag, int mode, double factor, int nprint, int* info,
                        int* nfev, int* njev, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3,
                        double* wa4) {
  double* fjac = user.fjac;
  int ldfjac = user.ldfjac;
  int one = 1;
  const double epsmch = dpmpar_(&one);
  *info = 0;
  int iflag = 0;
  *nfev = 0;
  *njev = 0;
  double par = 0.0, delta = 0.0, xnorm = 0.0, fnorm = 0.0, gnorm = 0.0;
  int iter = 1;
  bool stop = false;

  // Rejected arguments leave info at 0 and skip the first evaluation.
  if (n <= 0 || m < n || ldfjac < m || ftol < 0.0 || xtol < 0.0 || gtol < 0.0 || maxfev <= 0 || factor <= 0.0)
    stop = true;
  if (!stop && mode == 2)
    for (int j = 0; j < n; ++j)
      if (diag[j] <= 0.0) stop = true;
  if (!stop) {
    iflag = 1;
    user.call(m, n, x, fvec, &iflag);
    *nfev = 1;
    if (iflag < 0)
      stop = true;
    else
      fnorm = enorm_(&m, fvec);
  }
  while (!stop) {
    // Outer iteration: Jacobian, QR factorisation, scaling, gradient test.
    user.jacobian(m, n, x, fvec, &iflag, wa4, nfev, njev);
    if (iflag < 0) break;
    if (nprint > 0) {
      iflag = 0;
      if ((iter - 1) % nprint == 0) user.call(m, n, x, fvec, &iflag);
      if (iflag < 0) break;
    }
    int pivot = 1;
    // Leaves R above the diagonal of fjac, Householder vectors on and below it, R's diagonal in
    // wa1 and the original column norms in wa2. ipvt is one-based.
    qrfac_(&m, &n, fjac, &ldfjac, &pivot, ipvt, &n, wa1, wa2, wa3);
    if (iter == 1) {
      if (mode != 2)
        for (int j = 0; j < n; ++j)
          diag[j] = wa2[j] == 0.0 ? 1.0 : wa2[j];
      for (int j = 0; j < n; ++j)
        wa3[j] = diag[j] * x[j];
      xnorm = enorm_(&n, wa3);
      delta = factor * xnorm;
      // A start at x = 0 would give a zero radius, so factor itself is used.
      if (delta == 0.0) delta = factor;
    }
    // Q^T fvec into qtf.
    std::copy(fvec, fvec + m, wa4);
    // Applies the stored reflections to a copy, keeping fvec for the next pass. Each diagonal slot
    // gets R's value only after its reflection has been used.
    for (int j = 0; j < n; ++j) {
      double* col = fjac + static_cast<long>(j) * ldfjac;
      if (col[j] != 0.0) {
        double sum = 0.0;
        for (int i = j; i < m; ++i)
          sum += col[i] * wa4[i];
        const double temp = -sum / col[j];
        for (int i = j; i < m; ++i)
          wa4[i] += col[i] * temp;
      }
      col[j] = wa1[j];
      qtf[j] = wa4[j];
    }
    // Largest cosine between the residual vector and a Jacobian column. A zero residual leaves 0,
    // which passes the gtol test, so the divisions by fnorm below are not reached.
    gnorm = 0.0;
    if (fnorm != 0.0)
      for (int j = 0; j < n; ++j) {
        const int l = ipvt[j] - 1;
        if (wa2[l] != 0.0) {
          double sum = 0.0;
          const double* col = fjac + static_cast<long>(j) * ldfjac;
          for (int i = 0; i <= j; ++i)
            sum += col[i] * (qtf[i] / fnorm);
          gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
        }
      }
    if (gnorm <= gtol) *info = 4;
    if (*info != 0) break;
    // Scales never shrink from one pass to the next.
    if (mode != 2)
      for (int j = 0; j < n; ++j)
        diag[j] = std::max(diag[j], wa2[j]);

    // Inner iteration until a step is accepted.
    for (;;) {
      lmpar_(&n, fjac, &ldfjac, ipvt, diag, qtf, &delta, &par, wa1, wa2, wa3, wa4);
      // The added call: the trial point is x - wa1.
      int projectFlag = 3;
      // In the derivative form the callback also receives fjac, which now holds R and must stay
      // intact for the prediction and for retries. The returned flag is not read, so this call
      // cannot stop the run.
      user.call(m, n, x, wa1, &projectFlag);
      for (int j = 0; j < n; ++j) {
        wa1[j] = -wa1[j];
        wa2[j] = x[j] + wa1[j];
        wa3[j] = diag[j] * wa1[j];
      }
      // Measured after the callback's change, so radius and prediction follow the step really
      // taken. If it is cut to zero and the residuals repeat, actred, prered and delta are all 0
      // and the run ends with info 3.
      const double pnorm = enorm_(&n, wa3);
      if (iter == 1) delta = std::min(delta, pnorm);
      iflag = 1;
      // The trial goes to wa2 and wa4, so a rejected step leaves x and fvec untouched.
      user.call(m, n, wa2, wa4, &iflag);
      ++*nfev;
      if (iflag < 0) {
        stop = true;
        break;
      }
      const double fnorm1 = enorm_(&m, wa4);
      double actred = -1.0;
      // A norm at least ten times larger keeps actred at -1, without squaring a huge ratio.
      if (0.1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
      // wa3 = R times the step in pivoted order; its norm equals that of J times the step.
      for (int j = 0; j < n; ++j) {
        wa3[j] = 0.0;
        const double temp = wa1[ipvt[j] - 1];
        const double* col = fjac + static_cast<long>(j) * ldfjac;
        for (int i = 0; i <= j; ++i)
          wa3[i] += col[i] * temp;
      }
      const double temp1 = enorm_(&n, wa3) / fnorm;
      const double temp2 = (std::sqrt(par) * pnorm) / fnorm;
      const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
      const double dirder = -(temp1 * temp1 + temp2 * temp2);
      const double ratio = prered != 0.0 ? actred / prered : 0.0;
      if (ratio <= 0.25) {
        // With dirder = -0.5 and actred = -1 the factor is 0.5 * -0.5 / (-0.5 - 0.5) = 0.25; it is
        // held to at least 0.1.
        double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
        delta = temp * std::min(delta, pnorm / 0.1);
        par = par / temp;
      } else if (par == 0.0 || ratio >= 0.75) {
        delta = pnorm / 0.5;
        par = 0.5 * par;
      }
      // On acceptance wa2 is reused for the scaled x, so x must be copied from it first.
      if (ratio >= 1e-4) {
        for (int j = 0; j < n; ++j) {
          x[j] = wa2[j];
          wa2[j] = diag[j] * x[j];
        }
        std::copy(wa4, wa4 + m, fvec);
        xnorm = enorm_(&n, wa2);
        fnorm = fnorm1;
        ++iter;
      }
      if (std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0) *info = 1;
      if (delta <= xtol * xnorm) *info = 2;
      if (std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0 && *info == 2) *info = 3;
      if (*info != 0) {
        stop = true;
        break;
      }
      // Later tests overwrite earlier ones: if several hold, the highest code is reported.
      if (*nfev >= maxfev) *info = 5;
      if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0) *info = 6;
      if (delta <= epsmch * xnorm) *info = 7;
      if (gnorm <= epsmch) *info = 8;
      if (*info != 0) {
        stop = true;
        break;
      }
      // A rejected step has ratio below 1e-4, so the radius was already cut above and lmpar
      // retries with the same R.
      if (ratio >= 1e-4) break;
    }
  }
  if (iflag < 0) *info = iflag;
  // info is already settled, so the final report cannot alter it.
  iflag = 0;
  if (nprint > 0) user.call(m, n, x, fvec, &iflag);
}

}  // namespace

void BoundedLmdif(CdnLmdifFunction fcn, int m, int n, double* x, double* fvec, double ftol, double xtol, double gtol,
                  int maxfev, double epsfcn, double* diag, int mode, double factor, int nprint, int* info, int* nfev,
                  double* fjac, int ldfjac, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3,
                  double* wa4) {
  UserFunction user;
  user.dif = fcn;
  user.fjac = fjac;
  user.ldfjac = ldfjac;
  user.epsfcn = epsfcn;
  // Stays 0 in the difference form and is dropped; the cost shows in nfev.
  int njev = 0;
  levenbergMarquardt(user, m, n, x, fvec, ftol, xtol, gtol, maxfev, diag, mode, factor, nprint, info, nfev, &njev, ipvt,
                     qtf, wa1, wa2, wa3, wa4);
}

void BoundedLmder(CdnLmderFunction fcn, int m, int n, double* x, double* fvec, double* fjac, int ldfjac, double ftol,
                  double xtol, double gtol, int maxfev, double* diag, int mode, double factor, int nprint, int* info,
                  int* nfev, int* njev, int* ipvt, double* qtf, double* wa1, double* wa2, double* wa3, double* wa4) {
  UserFunction user;
  user.der = fcn;
  user.fjac = fjac;
  user.ldfjac = ldfjac;
  levenbergMarquardt(user, m, n, x, fvec, ftol, xtol, gtol, maxfev, diag, mode, factor, nprint, info, nfev, njev, ipvt,
                     qtf, wa1, wa2, wa3, wa4);
}

}  // namespace calibration
}  // namespace zp
