/*
 * Computes a least-squares gradient as twice the dot product of the residuals with each Jacobian
 * column, ldfjac elements apart.
 */
#include "geometry/mini/LeastSquaresGradient.h"

double DotProductN(const double *a, const double *b, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    sum += a[i] * b[i];
  return sum;
}

void LeastSquaresGradient(int m, int n, const double *fvec, const double *fjac, int ldfjac, double *g) {
  for (int j = 0; j < n; ++j)
    g[j] = 2.0 * DotProductN(fvec, fjac + static_cast<long>(j) * ldfjac, m);
}
