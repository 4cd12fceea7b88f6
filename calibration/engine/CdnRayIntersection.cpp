/*
 * Finds the point closest to a set of rays in the least-squares sense while holding chosen
 * coordinates fixed. It sums 3x3 normal equations over the rays, cuts them down to the free axes,
 * solves by Cramer's rule and merges the solution with the fixed values.
 */
#include "calibration/engine/CdnRayIntersection.h"

#include <cmath>

namespace zp {
inline namespace calibration {

bool IntersectRaysWithFixedAxes(const std::vector<CdnVect3<double>>& origins,
                                const std::vector<CdnVect3<double>>& directions, const bool fixed[3],
                                const double values[3], CdnVect3<double>& out) {
  if (fixed[0] && fixed[1] && fixed[2]) {
    out = {values[0], values[1], values[2]};
    return true;
  }
  const size_t n = origins.size() < directions.size() ? origins.size() : directions.size();
  if (n < 2) return false;
  double a[3][3] = {}, b[3] = {};
  for (size_t r = 0; r < n; ++r) {
    const CdnVect3<double>&d = directions[r], &o = origins[r];
    const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Written as a negation so that a NaN length is skipped along with a zero one.
    if (!(len2 > 0.0)) continue;
    const double w = 2.0 / len2;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // I - d d^T / |d|^2 removes the part along the ray, leaving only the perpendicular offset
        // to count.
        const double p = w * ((i == j ? 1.0 : 0.0) - d[i] * d[j] / len2);
        a[i][j] += p;
        b[i] += p * o[j];
      }
  }
  // Reduce to the free axes: known coordinates move to the right-hand side.
  int free[3], k = 0;
  // free maps reduced indices back to axes: with only y fixed it holds {0, 2} and k = 2. k is at
  // least 1, since three fixed axes returned earlier.
  for (int i = 0; i < 3; ++i)
    if (!fixed[i]) free[k++] = i;
  double m[3][3] = {}, rhs[3] = {};
  for (int r = 0; r < k; ++r) {
    rhs[r] = b[free[r]];
    for (int j = 0; j < 3; ++j)
      if (fixed[j]) rhs[r] -= a[free[r]][j] * values[j];
    for (int c = 0; c < k; ++c)
      m[r][c] = a[free[r]][free[c]];
  }
  double x[3] = {0, 0, 0};
  if (k == 1) {
    if (std::fabs(m[0][0]) < 1e-10) return false;
    x[0] = rhs[0] / m[0][0];
  } else if (k == 2) {
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // Two rays along z give a = diag(4, 4, 0). With z fixed the determinant is 16 and x and y are
    // found; with no axis fixed it is 0 and the call fails.
    if (std::fabs(det) < 1e-10) return false;
    x[0] = (rhs[0] * m[1][1] - m[0][1] * rhs[1]) / det;
    x[1] = (m[0][0] * rhs[1] - m[1][0] * rhs[0]) / det;
  } else {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-10) return false;
    for (int c = 0; c < 3; ++c) {
      double t[3][3];
      for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j)
          t[r][j] = j == c ? rhs[r] : m[r][j];
      x[c] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
              t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
             det;
    }
  }
  double result[3];
  // f advances only on free axes, which keeps x in step with free.
  for (int i = 0, f = 0; i < 3; ++i)
    result[i] = fixed[i] ? values[i] : x[f++];
  out = {result[0], result[1], result[2]};
  return true;
}

}  // namespace calibration
}  // namespace zp
