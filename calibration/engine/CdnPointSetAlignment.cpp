/*
 * Fits a similarity (rotation, uniform scale, translation) between paired point sets.
 * SimilarityFromPointSets subtracts the centroids, passes the unit directions to
 * RotationFromDirectionPairs, derives scale and translation from the result and packs them with
 * SimilarityMatrix. BasisFromDirection stands apart and builds a frame around one direction.
 */
#include "calibration/engine/CdnPointSetAlignment.h"

#include "geometry/CdnQuaternion.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"

#include <cmath>

namespace zp {
inline namespace calibration {

bool Centroid(const std::vector<CdnVect3<double>>& points, CdnVect3<double>& mean, int& count) {
  if (points.empty()) return false;
  CdnVect3<double> sum{0, 0, 0};
  for (const CdnVect3<double>& p : points)
    sum += p;
  count = static_cast<int>(points.size());
  mean = sum / static_cast<double>(count);
  return true;
}

bool RotationFromDirectionPairs(const std::vector<CdnVect3<double>>& a, const std::vector<CdnVect3<double>>& b,
                                CdnMatrix33& rotation) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return false;
  // N sums the squared misfit as a quadratic form in the quaternion, scalar part first. N[0][0] is
  // the sum of |b - a|^2, the misfit of the identity. The best rotation is the unit q with the
  // smallest q^T N q.
  double N[4][4] = {};
  for (size_t i = 0; i < n; ++i) {
    const CdnVect3<double> d = b[i] - a[i], e = b[i] + a[i];
    N[0][0] += d.x * d.x + d.y * d.y + d.z * d.z;
    N[0][1] += e.y * d.z - e.z * d.y;
    N[0][2] += e.z * d.x - e.x * d.z;
    N[0][3] += e.x * d.y - e.y * d.x;
    N[1][1] += d.x * d.x + e.y * e.y + e.z * e.z;
    N[2][2] += d.y * d.y + e.x * e.x + e.z * e.z;
    N[3][3] += d.z * d.z + e.x * e.x + e.y * e.y;
    N[1][2] += d.x * d.y - e.x * e.y;
    N[1][3] += d.x * d.z - e.x * e.z;
    N[2][3] += d.y * d.z - e.y * e.z;
  }
  for (int r = 1; r < 4; ++r)
    for (int c = 0; c < r; ++c)
      N[r][c] = N[c][r];
  // Parallel directions leave the turn about their common line undetermined. For unit vectors the
  // limit means a sine above 1e-10 between a[0] and some other direction.
  bool spread = false;
  for (size_t i = 1; i < n && !spread; ++i) {
    const CdnVect3<double> cross = a[0].Cross(a[i]);
    spread = cross.Dot(cross) > 1e-20;
  }
  if (!spread) return false;
  double values[16], q[4] = {0, 0, 0, 0};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      values[r * 4 + c] = N[r][c];
  mthVect x{4, q};
  if (mthSolveAxEqualsZero(mthMat{4, 4, 0, values}, &x, 1) < 0.0) return false;
  // With these signs of N the eigenvector is the conjugate of the rotation
  // taking a onto b under this quaternion convention.
  rotation = CdnQuaternion(-q[1], -q[2], -q[3], q[0]).GetMatrix();
  return true;
}

bool SimilarityFromPointSets(const std::vector<CdnVect3<double>>& source, const std::vector<CdnVect3<double>>& target,
                             double* m) {
  CdnVect3<double> cs, ct;
  int count = 0;
  if (!Centroid(source, cs, count) || target.size() < source.size()) return false;
  // count still holds the source size here, so surplus targets do not shift the target centroid.
  const std::vector<CdnVect3<double>> firstTargets(target.begin(), target.begin() + count);
  Centroid(firstTargets, ct, count);
  std::vector<CdnVect3<double>> from, to;
  double ss = 0.0, st = 0.0;
  for (size_t i = 0; i < source.size(); ++i) {
    const CdnVect3<double> ds = source[i] - cs, dt = target[i] - ct;
    const double ns = ds.Dot(ds), nt = dt.Dot(dt);
    // A point on its centroid has no direction; the pair is dropped from both lists and both sums
    // to keep them matched.
    if (ns == 0.0 || nt == 0.0) continue;
    from.push_back(ds / std::sqrt(ns));
    to.push_back(dt / std::sqrt(nt));
    ss += ns;
    st += nt;
  }
  CdnMatrix33 r;
  if (!RotationFromDirectionPairs(from, to, r)) return false;
  // Ratio of the root sums of squares: targets twice as far from their centroid give st = 4 ss and
  // s = 2. ss is above zero because the rotation needed at least two pairs.
  const double s = std::sqrt(st / ss);
  // This translation carries the source centroid exactly onto the target centroid.
  SimilarityMatrix(r, s, ct - (r * cs) * s, m);
  return true;
}

void SimilarityMatrix(const CdnMatrix33& r, double s, const CdnVect3<double>& t, double* m) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      m[i * 4 + j] = s * r(i, j);
    m[i * 4 + 3] = t[i];
  }
  m[12] = m[13] = m[14] = 0.0;
  m[15] = 1.0;
}

CdnMatrix33 BasisFromDirection(const CdnVect3<double>& d) {
  const double c = std::sqrt(d.x * d.x + d.z * d.z);
  // Near the y axis, h would be divided by almost zero.
  if (c <= 1e-6) return CdnMatrix33{};
  const CdnVect3<double> h{-d.z / c, 0.0, d.x / c};
  const CdnVect3<double> k = h.Cross(d);
  return {h.x, d.x, k.x, h.y, d.y, k.y, h.z, d.z, k.z};
}

}  // namespace calibration
}  // namespace zp
