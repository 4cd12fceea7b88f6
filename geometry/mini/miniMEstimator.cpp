/*
 * Fits parameters robustly by alternating a scale estimate with a weighted least-squares fit. Each
 * pass evaluates the residuals at the current x, derives a robust deviation from their median
 * magnitude, turns the scaled residuals into weights and lets miniLeastSquares update x. The loop
 * ends when the deviation settles or the passes run out. A user weight function has to be set on
 * the same thread before weight id 10 is used.
 */
#include "framework/CdnReport.h"
#include "geometry/mini/mini.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace zp {
inline namespace geometry {

namespace {

// Chosen with miniSetWeightFunction for the estimations of the calling thread.
thread_local miniWeightFunction userWeight = nullptr;

// Each returns the square root of the classic weight: the driver multiplies
// residuals and Jacobian rows by it, so the fit minimises sum W(u) r^2.
double tukey(double u) {
  const double c = 4.6851;
  // At u = c / 2 this returns 0.75, a weight of 0.5625 on the squared residual; from c on the
  // datum has no influence.
  return std::fabs(u) < c ? 1.0 - (u / c) * (u / c) : 0.0;
}
double huber(double u) {
  const double k = 1.345;
  // For example u = 5.38 gives sqrt(0.25) = 0.5.
  return std::fabs(u) < k ? 1.0 : std::sqrt(k / std::fabs(u));
}
double cauchy(double u) {
  const double c = 2.3849;
  return 1.0 / std::sqrt(1.0 + (u / c) * (u / c));
}
double fair(double u) {
  const double c = 1.3998;
  return 1.0 / std::sqrt(1.0 + std::fabs(u) / c);
}
double l1l2(double u) { return 1.0 / std::sqrt(std::sqrt(1.0 + u * u / 2.0)); }

}  // namespace

void miniSetWeightFunction(miniWeightFunction function) { userWeight = function; }

int miniMEstimator(int m, int n, double* x, const double* prior, double* fvec, double* covariance,
                   miniResidualFunction residual, miniJacobianFunction jacobian, miniProgressFunction progress,
                   double tol, int verbose, int iterations, int weightId, double* sigma) {
  // Also keeps m - n positive for the division in the deviation below.
  if (m <= n) {
    std::printf("Error: Two few data (%d < Nbr of Param %d)!\n", m, n);
    return 0;
  }
  miniWeightFunction weight = nullptr;
  switch (weightId) {
    case 1: weight = tukey; break;
    case 2: weight = huber; break;
    case 3: weight = cauchy; break;
    case 4: weight = fair; break;
    case 5: weight = l1l2; break;
    case 10:
      if (!userWeight) {
        CdnReport(
            "Error: User-defined weight function is not supplied.\n"
            "     Please first call \"miniSetWeightFunction\".\n");
        return 0;
      }
      weight = userWeight;
      break;
    default: CdnReport("Error: Weight function %d does not exist.\n", weightId); return 0;
  }
  std::vector<double> w, a, ownFvec;
  try {
    w.resize(static_cast<size_t>(m));
    a.resize(static_cast<size_t>(m));
    if (!fvec) {
      ownFvec.resize(static_cast<size_t>(m));
      fvec = ownFvec.data();
    }
  } catch (const std::bad_alloc&) {
    CdnReport("Error: Not enough memory in `miniMEstimator'!\n");
    return 0;
  }

  double sigmaPrev = std::numeric_limits<double>::infinity();
  for (int pass = 0; pass < iterations; ++pass) {
    if (verbose >= 0) std::printf("\nM-estimator, iteration %d ...\n", pass);
    residual(m, n, x, fvec);
    if (prior)
      for (int i = 0; i < m; ++i)
        fvec[i] *= prior[i];
    for (int i = 0; i < m; ++i)
      a[i] = std::fabs(fvec[i]);
    // Sorts the copy of magnitudes, so fvec keeps its order and still matches w and prior.
    std::sort(a.begin(), a.end());
    // Lower median, a small-sample correction and the factor that turns a median absolute
    // deviation into a Gaussian standard deviation. For m = 10, n = 2 it takes a[4] and multiplies
    // by 1 + 5/8 = 1.625.
    const double s = a[(m - 1) / 2] * (1.0 + 5.0 / (m - n)) * 1.482602218;
    if (verbose > 0) std::printf("Robust standard deviation: %g\n", s);
    if (pass >= 1) {
      const double threshold = std::max(1.0, s) * (tol > 0.0 ? tol : 1e-6);
      // Leaving here keeps sigmaPrev at the deviation that weighted the last fit, and fvec at the
      // prior-scaled residuals of the final x.
      if (std::fabs(sigmaPrev - s) < threshold) break;
    }
    for (int i = 0; i < m; ++i) {
      w[i] = weight(fvec[i] / s);
      if (verbose > 0 && w[i] == 0.0) std::printf("Data %d is an outlier.\n", i);
      // Applied after the outlier message, so a zero prior alone is not reported as an outlier.
      if (prior) w[i] *= prior[i];
    }
    miniLeastSquares(m, n, x, w.data(), fvec, covariance, residual, jacobian, progress, tol, verbose);
    sigmaPrev = s;
  }
  if (sigma) *sigma = sigmaPrev;
  return 1;
}

}  // namespace geometry
}  // namespace zp
