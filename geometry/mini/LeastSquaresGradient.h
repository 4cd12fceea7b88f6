// Stand-in for two numeric helpers that live with the preferences code of the
// calibration; replace with theirs once that folder provides them.
#pragma once

// Sum of a[i] * b[i] for i < n.
double DotProductN(const double *a, const double *b, int n);
// g[j] = 2 sum_i fvec[i] fjac[i + j ldfjac]: the gradient of the sum of
// squares for a column-major Jacobian.
void LeastSquaresGradient(int m, int n, const double *fvec, const double *fjac, int ldfjac, double *g);
