/*
 * Refines a fundamental matrix by non-linear least squares over seven parameters that cannot leave
 * rank 2. A start matrix, given or estimated linearly, is turned into a parameter code and p; the
 * minimiser moves p through callbacks that rebuild F and measure each correspondence, and the
 * result is turned back into a matrix, optionally with its covariance. The callbacks take points,
 * code and cost from thread-local variables, so these must be set before the minimiser runs. A
 * chosen cost stays in force on the thread after the entry point returns.
 */
#include "geometry/projective/projFMinDists.h"

#include "framework/CdnReport.h"
#include "geometry/mini/mini.h"
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/projective/projFund.h"
#include "geometry/projective/projTwoView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zp {
inline namespace geometry {

namespace {

// State of the refinement running on this thread: mini's residual and
// Jacobian callbacks carry no user data. The cost chosen with
// fundSetCostFunction applies to the refinements of the calling thread.
thread_local const mthVect* gX1 = nullptr;
thread_local const mthVect* gX2 = nullptr;
thread_local int gN = 0;
// Must be the code under which the current p was derived; the same seven numbers mean a different
// F under another code.
thread_local int gCode = 0;
thread_local int gCost = 1;
// Used by cost 2 alone and set together with gWeightFunction in selectRobust;
// fundSetCostFunction(2) leaves both as they are.
thread_local int gMaxIterations = 0;
thread_local int gWeightFunction = 0;
thread_local double gRobustSigma = 0.0;

// A value with its derivatives with respect to p0..p6.
struct Dual {
  double v = 0.0;
  double d[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Unpacks a code, two bits per field, and lists in ascending order the rows a other than i* and
// the columns b other than j*. Code 74 = 2 + 4*2 + 16*0 + 64*1 gives i* = 2, j* = 2, r = 0, c = 1,
// hence a = {0, 1} and b = {0, 1}.
struct Layout {
  int iStar, jStar, r, c, a[2], b[2];
  explicit Layout(int code) : iStar(code & 3), jStar((code >> 2) & 3), r((code >> 4) & 3), c((code >> 6) & 3) {
    for (int k = 0, i = 0; i < 3; ++i)
      if (i != iStar && k < 2) a[k++] = i;
    for (int k = 0, j = 0; j < 3; ++j)
      if (j != jStar && k < 2) b[k++] = j;
  }
};

// Steps 1-3 of fundParamsToF, with exact derivatives: the unscaled matrix.
void buildUnscaled(int code, const double* p, Dual fu[9]) {
  // Expects r among the rows a and c among the columns b. Otherwise no block entry would be the
  // fixed 1, and the fourth free one would index past p[6].
  const Layout L(code);
  for (int e = 0; e < 9; ++e)
    fu[e] = Dual();
  int free = 4;
  for (int ia = 0; ia < 2; ++ia)
    for (int ib = 0; ib < 2; ++ib) {
      Dual& x = fu[3 * L.a[ia] + L.b[ib]];
      if (L.a[ia] == L.r && L.b[ib] == L.c) {
        x.v = 1.0;
      } else {
        x.v = p[free];
        x.d[free] = 1.0;
        ++free;
      }
    }
  // Column j* makes F e1 = 0 for the epipole with 1 at j*. With p0 = 2, p1 = 3 and block entries 1
  // and 4 it gets -(2 + 12) = -14, and 1*2 + 4*3 - 14 = 0.
  for (int ia = 0; ia < 2; ++ia) {
    const Dual &f0 = fu[3 * L.a[ia] + L.b[0]], &f1 = fu[3 * L.a[ia] + L.b[1]];
    Dual& x = fu[3 * L.a[ia] + L.jStar];
    x.v = -(p[0] * f0.v + p[1] * f1.v);
    for (int k = 0; k < 7; ++k)
      x.d[k] = -(p[0] * f0.d[k] + p[1] * f1.d[k]);
    x.d[0] -= f0.v;
    x.d[1] -= f1.v;
  }
  // Row i* comes last because its j* entry combines the two j* entries just computed. Being a
  // combination of the other two rows, it keeps the determinant at zero.
  const int cols[3] = {L.b[0], L.b[1], L.jStar};
  for (int col : cols) {
    const Dual &g0 = fu[3 * L.a[0] + col], &g1 = fu[3 * L.a[1] + col];
    Dual& x = fu[3 * L.iStar + col];
    x.v = -(p[2] * g0.v + p[3] * g1.v);
    for (int k = 0; k < 7; ++k)
      x.d[k] = -(p[2] * g0.d[k] + p[3] * g1.d[k]);
    x.d[2] -= g0.v;
    x.d[3] -= g1.v;
  }
}

double norm9(const Dual fu[9]) {
  double s = 0.0;
  for (int e = 0; e < 9; ++e)
    s += fu[e].v * fu[e].v;
  return std::sqrt(s);
}

// Unit-norm F (row order) of the parameters; false for a zero matrix.
void unitF(int code, const double* p, Dual fu[9], double f[9], double& nu) {
  buildUnscaled(code, p, fu);
  nu = norm9(fu);
  const double scale = nu < 1e-20 ? 1.0 : 1.0 / nu;
  for (int e = 0; e < 9; ++e)
    f[e] = fu[e].v * scale;
}

// e = x'^T F x, lambda = F x, mu = F^T x'.
struct EpipolarTerms {
  // h and g are the squared lengths of the normals of the epipolar lines lambda (second image) and
  // mu (first image). For points whose third coordinate is 1, |e| / sqrt(h) is the distance of x2
  // from its line and |e| / sqrt(g) that of x1.
  double e, lambda[3], mu[3], h, g;
  EpipolarTerms(const double* f, const mthVect& x1, const mthVect& x2) {
    const double *x = x1.values, *y = x2.values;
    for (int i = 0; i < 3; ++i) {
      lambda[i] = f[3 * i] * x[0] + f[3 * i + 1] * x[1] + f[3 * i + 2] * x[2];
      mu[i] = f[i] * y[0] + f[3 + i] * y[1] + f[6 + i] * y[2];
    }
    e = y[0] * lambda[0] + y[1] * lambda[1] + y[2] * lambda[2];
    h = lambda[0] * lambda[0] + lambda[1] * lambda[1];
    g = mu[0] * mu[0] + mu[1] * mu[1];
  }
};

void residualsCost3(int m, const double* p, double* fvec) {
  double f[9], nu;
  Dual fu[9];
  unitF(gCode, p, fu, f, nu);
  mthMat fm = mthMatFromCArray(f, 3, 3);
  mthMat p1 = MTH_MAT_NIL, p2 = MTH_MAT_NIL;
  const bool ok = fm.values && projCamerasFromF(fm, &p1, &p2) == 0;
  mthVect x = MTH_VECT_NIL;
  for (int i = 0; i < gN && 4 * i + 3 < m; ++i) {
    // If the cameras or the reconstruction fail, the four slots get a huge finite value, so the
    // minimiser sees a bad step instead of leftover or non-finite numbers.
    if (!ok || !std::isfinite(projReconsIterative(p1, p2, &gX1[i], &gX2[i], 2, &x, fvec + 4 * i)))
      for (int k = 0; k < 4; ++k)
        fvec[4 * i + k] = 1e10;
  }
  mthVectorFree(&x);
  mthMatFree(&fm);
  mthMatFree(&p1);
  mthMatFree(&p2);
}

void residualCallback(int m, int, const double* p, double* fvec) {
  if (gCost == 3) {
    residualsCost3(m, p, fvec);
    return;
  }
  double f[9], nu;
  Dual fu[9];
  unitF(gCode, p, fu, f, nu);
  for (int i = 0; i < m; ++i)
    fvec[i] = gCost == 4 ? fundSampsonResidual(f, gX1[i], gX2[i]) : fundSymmetricResidual(f, gX1[i], gX2[i]);
}

// Derivatives of one residual with respect to the entries of the unit-norm F.
void entryDerivatives(const double* f, const mthVect& x1, const mthVect& x2, bool sampson, double d[9]) {
  // With s = h + g, the Sampson residual e / sqrt(s) differentiates to de / sqrt(s) - e ds / (2
  // s^1.5), and the symmetric one, e o, to o de + e do. The derivative of e by F(k, j) is y[k]
  // x[j]; the factor 2 from the squares in h and g cancels the 1/2.
  const EpipolarTerms t(f, x1, x2);
  const double *x = x1.values, *y = x2.values;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      // g depends only on columns 0 and 1 of F and h only on rows 0 and 1, so the third column or
      // row adds nothing to that term.
      const double muTerm = j < 2 ? t.mu[j] * y[k] : 0.0;
      const double lambdaTerm = k < 2 ? t.lambda[k] * x[j] : 0.0;
      if (sampson) {
        const double s = t.h + t.g;
        d[3 * k + j] = y[k] * x[j] / std::sqrt(s) - t.e * (lambdaTerm + muTerm) / std::pow(s, 1.5);
      } else {
        const double o = std::sqrt(1.0 / t.g + 1.0 / t.h);
        d[3 * k + j] = o * y[k] * x[j] - (t.e / o) * (muTerm / (t.g * t.g) + lambdaTerm / (t.h * t.h));
      }
    }
}

// Chain rule: the residual's derivatives by entry of F times the entries' derivatives by parameter
// from buildUnscaled. It serves costs 1, 2 and 4; cost 3 runs without it.
void jacobianCallback(int m, int n, const double* p, double* fjac) {
  double f[9], nu;
  Dual fu[9];
  unitF(gCode, p, fu, f, nu);
  // The residuals are invariant to the scale of F, so their derivatives with
  // respect to the unscaled entries are those at the unit-norm F divided by nu.
  const double scale = nu < 1e-20 ? 1.0 : 1.0 / nu;
  double d[9];
  for (int i = 0; i < m; ++i) {
    entryDerivatives(f, gX1[i], gX2[i], gCost == 4, d);
    for (int k = 0; k < n; ++k) {
      double sum = 0.0;
      for (int e = 0; e < 9; ++e)
        sum += d[e] * fu[e].d[k];
      // Column-major, so the m derivatives by one parameter are contiguous: with m = 10, residual
      // 3 by p2 lands at index 23.
      fjac[i + static_cast<size_t>(k) * m] = sum * scale;
    }
  }
}

int residualCount(int n) { return gCost == 3 ? 4 * n : n; }

void printParameters(int code, const double* p) {
  std::printf("Initial estimate of the fundamental parameters (%d):\n", code);
  for (int k = 0; k < 7; ++k)
    std::printf("%g ", p[k]);
  std::printf("\n");
}

void reportOutOfMemory() { CdnReport("Error: Not enough memory in `projFMinDists'!\n"); }

}  // namespace

int fundGetCostFunction() { return gCost; }
void fundSetCostFunction(int cost) { gCost = cost; }

double fundSymmetricResidual(const double* f, const mthVect& x1, const mthVect& x2) {
  const EpipolarTerms t(f, x1, x2);
  return t.e * std::sqrt(1.0 / t.h + 1.0 / t.g);
}

// The epipolar error divided by the length of its gradient with respect to the four image
// coordinates, which estimates to first order the distance to an exact match.
double fundSampsonResidual(const double* f, const mthVect& x1, const mthVect& x2) {
  const EpipolarTerms t(f, x1, x2);
  return t.e / std::sqrt(t.h + t.g);
}

double fundLineResidual(const double* f, const mthVect& x1, const mthVect& x2) {
  const EpipolarTerms t(f, x1, x2);
  return t.e / std::sqrt(t.h);
}

// Keeps the two pointers without copying the arrays, so the points must outlive later calls of
// fundResiduals and fundJacobian. The cost is left as it is.
void fundSetProblem(const mthVect* x1, const mthVect* x2, int n, int code) {
  gX1 = x1;
  gX2 = x2;
  gN = n;
  gCode = code;
}

void fundResiduals(int m, int n, const double* p, double* fvec) { residualCallback(m, n, p, fvec); }
void fundJacobian(int m, int n, const double* p, double* fjac) { jacobianCallback(m, n, p, fjac); }

// Inverse of buildUnscaled up to the scale of F. The free block entries are taken row by row
// exactly as there, since p4..p6 carry no index of their own; changing the order in one place
// breaks the other.
void fundCalculateParameters(mthMat f, const double* e1, const double* e2, int iStar, int jStar, int r, int c,
                             double* p) {
  const Layout L(iStar + 4 * jStar + 16 * r + 64 * c);
  p[0] = e1[L.b[0]] / e1[jStar];
  p[1] = e1[L.b[1]] / e1[jStar];
  p[2] = e2[L.a[0]] / e2[iStar];
  p[3] = e2[L.a[1]] / e2[iStar];
  const double unit = mthMatAt(f, r, c);
  int k = 4;
  for (int ia = 0; ia < 2; ++ia)
    for (int ib = 0; ib < 2; ++ib)
      if (!(L.a[ia] == r && L.b[ib] == c)) p[k++] = mthMatAt(f, L.a[ia], L.b[ib]) / unit;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(p[3]))
    CdnReport("fundCalculateParameters(): infinite number 1 / %g 1 / %g\n", e1[jStar], e2[iStar]);
  if (!std::isfinite(p[4]) || !std::isfinite(p[5]) || !std::isfinite(p[6]))
    CdnReport("fundCalculateParameters(): not a number max %g\n", unit);
}

int fundChooseParameters(mthMat f, double* p) {
  mthVect e1 = MTH_VECT_NIL, e2 = MTH_VECT_NIL;
  if (projEpipoles(f, &e1, &e2) != 0) {
    mthVectorFree(&e1);
    mthVectorFree(&e2);
    return -1;
  }
  // For a rank-2 F the 2x2 minors are proportional to e2[i] e1[j], so the largest one selects the
  // largest component of each epipole as divisor and keeps p0..p3 within [-1, 1]. With e1 = (4, 2,
  // 1), j* is 0, p0 = 0.5 and p1 = 0.25. The largest block entry, chosen below, does the same for
  // p4..p6.
  int iStar = 2, jStar = 2;
  double best = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const Layout L(i + 4 * j);
      const double minor = std::fabs(mthMatAt(f, L.a[0], L.b[0]) * mthMatAt(f, L.a[1], L.b[1]) -
                                     mthMatAt(f, L.a[0], L.b[1]) * mthMatAt(f, L.a[1], L.b[0]));
      if (minor > best) {
        best = minor;
        iStar = i;
        jStar = j;
      }
    }
  const Layout L(iStar + 4 * jStar);
  int r = 0, c = 0;
  best = -std::numeric_limits<double>::infinity();
  for (int ia = 0; ia < 2; ++ia)
    for (int ib = 0; ib < 2; ++ib) {
      const double v = std::fabs(mthMatAt(f, L.a[ia], L.b[ib]));
      if (v > best) {
        best = v;
        r = L.a[ia];
        c = L.b[ib];
      }
    }
  fundCalculateParameters(f, e1.values, e2.values, iStar, jStar, r, c, p);
  mthVectorFree(&e1);
  mthVectorFree(&e2);
  // The largest code is 2 + 8 + 32 + 128 = 170 and none is negative, which leaves -1 free to mean
  // failure.
  return iStar + 4 * jStar + 16 * r + 64 * c;
}

mthMat fundParamsToF(int code, const double* p) {
  Dual fu[9];
  buildUnscaled(code, p, fu);
  mthMat f = mthMatAllocZero(3, 3);
  if (!f.values) return MTH_MAT_NIL;
  for (int e = 0; e < 9; ++e)
    f.values[e] = fu[e].v;
  projFNormalize(&f);
  return f;
}

// Carries the parameter covariance to the nine entries in two linear steps, first through J to the
// unscaled entries, then through N for the normalisation. It also replaces *f with the rebuilt
// matrix; each failure returns before that, leaving *f as it was.
int fundParamsCovariance(mthMat* f, const double* p, const double* covariance7, mthMat* covariance9, int code) {
  Dual fu[9];
  buildUnscaled(code, p, fu);
  mthMat fm = mthMatAllocZero(3, 3);
  if (!fm.values) return -1;
  if (!covariance9->values) {
    *covariance9 = mthMatAllocZero(9, 9);
    if (!covariance9->values) {
      mthMatFree(&fm);
      return -1;
    }
  } else if (mthMatNRows(*covariance9) != 9 || mthMatNCols(*covariance9) != 9) {
    CdnReport("fundParamsCovariance: covariance is of dimensions %dx%d instead of 9x9\n", mthMatNRows(*covariance9),
              mthMatNCols(*covariance9));
    mthMatFree(&fm);
    return -1;
  }
  // Cu = J Sigma_p J^T with J(e, k) = d Fu(e) / d p_k.
  double js[9][7], cu[9][9];
  for (int e = 0; e < 9; ++e)
    for (int k = 0; k < 7; ++k) {
      double s = 0.0;
      for (int l = 0; l < 7; ++l)
        s += fu[e].d[l] * covariance7[7 * l + k];
      js[e][k] = s;
    }
  for (int e = 0; e < 9; ++e)
    for (int g = 0; g < 9; ++g) {
      double s = 0.0;
      for (int k = 0; k < 7; ++k)
        s += js[e][k] * fu[g].d[k];
      cu[e][g] = s;
    }
  for (int e = 0; e < 9; ++e)
    fm.values[e] = fu[e].v;
  const double nu = norm9(fu);
  if (nu == 0.0) {
    CdnReport("Warning: Something wrong with F-matrix (ZERO).\n");
    for (int e = 0; e < 9; ++e)
      for (int g = 0; g < 9; ++g)
        mthMatAt(*covariance9, e, g) = cu[e][g];
  } else {
    // N = (I - f f^T) / nu, the derivative of the normalisation.
    double fv[9], nmat[9][9], nc[9][9];
    for (int e = 0; e < 9; ++e)
      fv[e] = fm.values[e] = fu[e].v / nu;
    // N removes the component along f, because a unit-norm matrix cannot change its length to
    // first order. If fu had a single non-zero entry 2, that entry's row of N would be 0 and the
    // other diagonal elements 1/2.
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        nmat[i][j] = ((i == j ? 1.0 : 0.0) - fv[i] * fv[j]) / nu;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        double s = 0.0;
        for (int k = 0; k < 9; ++k)
          s += nmat[i][k] * cu[k][j];
        nc[i][j] = s;
      }
    // N is symmetric, so it also stands in for N^T in N Cu N^T.
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        double s = 0.0;
        for (int k = 0; k < 9; ++k)
          s += nc[i][k] * nmat[k][j];
        mthMatAt(*covariance9, i, j) = s;
      }
  }
  mthMatFree(f);
  *f = fm;
  return 0;
}

// The points are stored here but gCode is not: it must already match p, which holds the start
// values and receives the result.
int fundMinParamsRefine(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p,
                        double* covariance7, double* residualFigure) {
  if (gCost < 1 || gCost > 4) {
    CdnReport("fundMinParamsRefine: Function `%d' not recognized. Please check.\n", gCost);
    return -1;
  }
  gX1 = x1;
  gX2 = x2;
  gN = n;
  const int m = residualCount(n);
  std::vector<double> fvec, weights4;
  try {
    fvec.resize(static_cast<size_t>(m));
    if (gCost == 3 && weights) {
      // One weight per correspondence applies to its four residuals.
      weights4.resize(static_cast<size_t>(m));
      // Residuals 4i to 4i + 3 belong to correspondence i: with three weights m is 12, and
      // residual 5 takes weights[1].
      for (int i = 0; i < m; ++i)
        weights4[i] = weights[i / 4];
    }
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    return -1;
  }
  const double* w = gCost == 3 && weights ? weights4.data() : weights;
  const int printLevel = verbose ? 1 : -1;
  int ok = 0;
  switch (gCost) {
    case 1:
    case 4:
      ok = miniLeastSquares(m, 7, p, w, fvec.data(), covariance7, residualCallback, jacobianCallback, nullptr, 0.0,
                            printLevel);
      break;
    // The plain least-squares run moves p first, without a covariance; the M-estimator continues
    // from that p and supplies the covariance and the robust sigma. If the first run fails, &&
    // skips the second.
    case 2:
      ok = miniLeastSquares(m, 7, p, w, fvec.data(), nullptr, residualCallback, jacobianCallback, nullptr, 0.001,
                            printLevel) &&
           miniMEstimator(m, 7, p, w, fvec.data(), covariance7, residualCallback, jacobianCallback, nullptr, 0.0,
                          printLevel, gMaxIterations, gWeightFunction, &gRobustSigma);
      break;
    // No Jacobian callback is passed, as the analytic one covers just the costs computed directly
    // from F.
    case 3:
      ok = miniLeastSquares(m, 7, p, w, fvec.data(), covariance7, residualCallback, nullptr, nullptr, 0.0, printLevel);
      break;
  }
  if (!ok) {
    CdnReport("fundMinParamsRefine: the minimisation failed\n");
    return -1;
  }
  if (residualFigure) {
    double s = 0.0;
    for (double r : fvec)
      s += r * r;
    // Under costs 1 and 2 a squared residual sums two squared distances, so the factor makes the
    // figure one per distance: a single pair with distances 3 and 4 has residual 5 and figure
    // sqrt(25 / 2) = 3.54.
    const double factor = (gCost == 1 || gCost == 2) ? 2.0 : 1.0;
    *residualFigure = std::sqrt(s / (factor * m));
  }
  return 0;
}

int projFMinDists(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                  mthMat* covariance, double* residualFigure) {
  double p[7];
  const int code = fundChooseParameters(*f, p);
  if (code < 0) return -1;
  // The callbacks decode p through gCode, so it has to be set before the refinement starts.
  gCode = code;
  if (verbose) printParameters(code, p);
  double covariance7[49];
  if (fundMinParamsRefine(x1, x2, n, weights, verbose, p, covariance ? covariance7 : nullptr, residualFigure) != 0)
    return -1;
  // Without a covariance F is rebuilt and swapped in here; otherwise fundParamsCovariance does
  // both. Either way the old *f is released only once its replacement exists.
  if (!covariance) {
    mthMat refined = fundParamsToF(code, p);
    if (!refined.values) {
      reportOutOfMemory();
      return -1;
    }
    mthMatFree(f);
    *f = refined;
    if (verbose) {
      std::printf("Final estimate of Fundamental matrix:\n");
      mthMatDisplay(*f);
    }
    return 0;
  }
  if (fundParamsCovariance(f, p, covariance7, covariance, code) != 0) {
    reportOutOfMemory();
    return -1;
  }
  if (verbose) {
    std::printf("Final estimate of Fundamental matrix:\n");
    mthMatDisplay(*f);
    std::printf("Covariance matrix of the F matrix:\n");
    mthMatDisplay(*covariance);
  }
  return 0;
}

// Only p and the code leave this function, as the linear estimate is freed here. It does not set
// gCode; projFMinParams does so before refining.
int fundInitialParameters(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p) {
  mthMat f0 = projFUsingSVD(x1, x2, n, weights, verbose);
  if (!f0.values) return -1;
  const int code = fundChooseParameters(f0, p);
  mthMatFree(&f0);
  if (code >= 0 && verbose) printParameters(code, p);
  return code;
}

int projFMinParams(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, double* p,
                   double* covariance7, double* residualFigure) {
  const int code = fundInitialParameters(x1, x2, n, weights, verbose, p);
  if (code < 0) return -1;
  gCode = code;
  if (fundMinParamsRefine(x1, x2, n, weights, verbose, p, covariance7, residualFigure) != 0) return -1;
  return code;
}

// Cost 0 keeps gCost, since selectRobust has already chosen between 1 and 2; another value
// replaces it. The linear estimate seeds the refinement and is freed if that fails.
static mthMat estimate(int cost, const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                       mthMat* covariance, double* residualFigure) {
  if (cost != 0) gCost = cost;
  mthMat f = projFUsingSVD(x1, x2, n, weights, verbose);
  if (!f.values) return MTH_MAT_NIL;
  if (projFMinDists(x1, x2, n, weights, verbose, &f, covariance, residualFigure) != 0) mthMatFree(&f);
  return f;
}

mthMat projFEstimateSymmetric(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                              mthMat* covariance, double* residualFigure) {
  return estimate(1, x1, x2, n, weights, verbose, covariance, residualFigure);
}

mthMat projFEstimateReprojection(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                                 mthMat* covariance, double* residualFigure) {
  return estimate(3, x1, x2, n, weights, verbose, covariance, residualFigure);
}

mthMat projFEstimateSampson(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                            mthMat* covariance, double* residualFigure) {
  return estimate(4, x1, x2, n, weights, verbose, covariance, residualFigure);
}

// Has to run before estimate or projFMinDists, which work with the cost and iteration settings it
// leaves in the thread's state.
static void selectRobust(int maxIterations, int weightFunction) {
  if (maxIterations > 0) {
    gMaxIterations = maxIterations;
    gWeightFunction = weightFunction;
    gCost = 2;
  } else {
    std::printf("Warning: maxIter <= 0, the standard NLS is used.\n");
    gCost = 1;
  }
}

mthMat projFEstimateRobust(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                           int maxIterations, int weightFunction, mthMat* covariance, double* residualFigure,
                           double* robustSigma) {
  selectRobust(maxIterations, weightFunction);
  mthMat f = estimate(0, x1, x2, n, weights, verbose, covariance, residualFigure);
  if (robustSigma) *robustSigma = gRobustSigma;
  return f;
}

int projFRefineReprojection(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                            mthMat* covariance, double* residualFigure) {
  // No linear estimate is made here, unlike in projFEstimateReprojection: *f is the starting point
  // and is replaced on success.
  gCost = 3;
  return projFMinDists(x1, x2, n, weights, verbose, f, covariance, residualFigure);
}

int projFRefineSampson(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose, mthMat* f,
                       mthMat* covariance, double* residualFigure) {
  gCost = 4;
  return projFMinDists(x1, x2, n, weights, verbose, f, covariance, residualFigure);
}

int projFRefineRobust(const mthVect* x1, const mthVect* x2, int n, const double* weights, int verbose,
                      int maxIterations, int weightFunction, mthMat* f, mthMat* covariance, double* residualFigure,
                      double* robustSigma) {
  selectRobust(maxIterations, weightFunction);
  const int status = projFMinDists(x1, x2, n, weights, verbose, f, covariance, residualFigure);
  if (robustSigma) *robustSigma = gRobustSigma;
  return status;
}

}  // namespace geometry
}  // namespace zp
