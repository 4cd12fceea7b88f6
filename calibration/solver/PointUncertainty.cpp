/*
 * Carries covariances through camera projection to first order, in both directions: a 3x3 point
 * covariance forward into the image, and 2x2 image covariances back onto a triangulated point.
 * Both build small Jacobians in local arrays and sandwich the input covariance between a Jacobian
 * and its transpose, partly through the two multiply helpers. The eigen routine stands apart and
 * splits a symmetric 2x2 matrix into axes and their variances. No state survives a call; results
 * go to arrays the caller owns.
 */
#include "calibration/solver/PointUncertainty.h"

#include "geometry/CdnMatrix.h"

#include <cmath>

namespace zp {
inline namespace calibration {

// Entries of out are written while a and b are still being read, so out must not overlap either
// input.
void Multiply2x3By3x3(const double* a, const double* b, double* out) {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

void Multiply3x2By2x3(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] = a[i * 2] * b[j] + a[i * 2 + 1] * b[3 + j];
}

bool ProjectPointCovariance(const CdnCamParam& camera, const CdnVect3<double>& X, const double* S3, double* S2) {
  double P[12];
  camera.GetProjectionMatrix(P);
  const double h[4] = {X.x, X.y, X.z, 1.0};
  double q[3];
  for (int r = 0; r < 3; ++r)
    q[r] = P[4 * r] * h[0] + P[4 * r + 1] * h[1] + P[4 * r + 2] * h[2] + P[4 * r + 3];
  const double w2 = q[2] * q[2];
  // Quotient rule on u = q0 / q2 and v = q1 / q2: row 0 is du/dX, row 1 is dv/dX. With P = [I | 0]
  // and X = (0, 0, 2), q2 = 2 and w2 = 4, so du/dx = 2 / 4 = 0.5.
  double J[6];
  for (int k = 0; k < 3; ++k) {
    J[k] = (P[k] * q[2] - P[8 + k] * q[0]) / w2;
    J[3 + k] = (P[4 + k] * q[2] - P[8 + k] * q[1]) / w2;
  }
  double JS[6];
  Multiply2x3By3x3(J, S3, JS);
  // Column j of J^T is row j of J, so the product reads J directly and needs no transposed copy.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      S2[2 * i + j] = JS[3 * i] * J[3 * j] + JS[3 * i + 1] * J[3 * j + 1] + JS[3 * i + 2] * J[3 * j + 2];
  return true;
}

bool TriangulatedPointCovariance(const std::vector<CdnCamParam>& cameras,
                                 const std::vector<CdnVect2<double>>& observations,
                                 const std::vector<std::array<double, 4>>& imageCovariances, const CdnVect3<double>& X,
                                 double* V) {
  if (cameras.size() != observations.size()) return false;
  const size_t count = cameras.size();
  std::vector<std::array<double, 12>> P(count);
  CdnMatrix33 A(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (size_t c = 0; c < count; ++c) {
    cameras[c].GetProjectionMatrix(P[c].data());
    const double* p = P[c].data();
    const double u = observations[c].x, v = observations[c].y;
    for (int pass = 0; pass < 2; ++pass) {
      // Each image coordinate gives one linear equation in X with coefficients g, and A sums g
      // g^T. A camera adds two such terms, so one camera alone leaves the 3x3 matrix singular.
      const double o = pass == 0 ? u : v;
      const double* row = p + 4 * pass;
      double g[3];
      for (int k = 0; k < 3; ++k)
        g[k] = row[k] - o * p[8 + k];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          A(i, j) += g[i] * g[j];
    }
  }
  CdnMatrix33 inverse;
  if (!A.Invert(inverse, 1e-10)) return false;
  double Ainv[9];
  inverse.ToArray(Ainv);
  // V is cleared only after the inversion has succeeded, which keeps the caller's values on
  // failure.
  for (int i = 0; i < 9; ++i)
    V[i] = 0.0;
  for (size_t c = 0; c < count; ++c) {
    const double* p = P[c].data();
    const double obs[2] = {observations[c].x, observations[c].y};
    // D: derivative of the normal equations' right-hand side with respect to
    // the observation, so that W = D A^-1 holds dX/du and dX/dv. With the row
    // residual e = (a - o a2).X + (tr - o t2) and the depth w = a2.X + t2 it
    // is w (a - o a2) + e a2 (e vanishes for exact observations).
    double D[6];
    const double x[3] = {X.x, X.y, X.z};
    const double* a2 = p + 8;
    const double w = a2[0] * x[0] + a2[1] * x[1] + a2[2] * x[2] + a2[3];
    for (int r = 0; r < 2; ++r) {
      const double* a = p + 4 * r;
      const double o = obs[r];
      const double e = a[0] * x[0] + a[1] * x[1] + a[2] * x[2] + a[3] - o * w;
      for (int k = 0; k < 3; ++k)
        D[3 * r + k] = w * (a[k] - o * a2[k]) + e * a2[k];
    }
    double W[6];
    // A^-1 is symmetric, so applying it from the right yields the transpose of A^-1 D^T.
    Multiply2x3By3x3(D, Ainv, W);
    // W^T S W, with S the next image covariance or the identity.
    double S[4] = {1, 0, 0, 1};
    if (c < imageCovariances.size())
      for (int i = 0; i < 4; ++i)
        S[i] = imageCovariances[c][i];
    double SW[6];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        SW[3 * i + j] = S[2 * i] * W[j] + S[2 * i + 1] * W[3 + j];
    double Wt[6];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j)
        Wt[2 * i + j] = W[3 * j + i];
    double term[9];
    Multiply3x2By2x3(Wt, SW, term);
    // Terms are summed without cross terms, which treats the observations of different cameras as
    // uncorrelated.
    for (int i = 0; i < 9; ++i)
      V[i] += term[i];
  }
  return true;
}

void SymmetricEigen2x2(const double* M, double& lambda1, double& lambda2, double* e1, double* e2) {
  // The eigenvalues come from trace and determinant. For M = (2, 1, 1, 2), s = 4 and d = sqrt(16 -
  // 12) = 2 give 3 and 1, with directions (1, 1) and (-1, 1) before scaling.
  const double s = M[0] + M[3];
  const double d = std::sqrt(s * s - 4.0 * (M[0] * M[3] - M[1] * M[2]));
  lambda1 = (s + d) / 2.0;
  lambda2 = (s - d) / 2.0;
  e1[0] = lambda1 - M[3];
  e1[1] = M[2];
  e2[0] = -M[1];
  e2[1] = M[0] - lambda2;
  const double n1 = std::hypot(e1[0], e1[1]), n2 = std::hypot(e2[0], e2[1]);
  e1[0] /= n1;
  e1[1] /= n1;
  e2[0] /= n2;
  e2[1] /= n2;
}

}  // namespace calibration
}  // namespace zp
