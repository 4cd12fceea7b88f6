/*
 * Recovers the pose of a second view from paired rays. Candidate matrices are estimated or taken
 * from the caller, the one with the smallest summed epipolar distance is split into two rotations
 * and a translation, and the four sign combinations are tested by triangulating ray pairs. The
 * first pair that all four combinations can triangulate settles the choice. The matrix library
 * works on views of local arrays here, so those arrays must outlive the vectors that point into
 * them.
 */
#include "calibration/solver/RelativeOrientation.h"

#include "framework/CdnNumbers.h"
#include "geometry/matrix/mthSolvers.h"
#include "geometry/projective/projFMinDists.h"
#include "geometry/projective/projFund.h"
#include "geometry/projective/projTwoView.h"

#include <cmath>
#include <cstdlib>

namespace zp {
inline namespace calibration {

bool TriangulateTwoViews(const double* P1, const double* P2, double x1, double y1, double x2, double y2, double* X) {
  double a[16];
  // Each view contributes two rows of the form y * P_row2 - P_row1 and P_row0 - x * P_row2, which
  // vanish on the homogeneous point that projects to (x, y).
  for (int j = 0; j < 4; ++j) {
    a[0 + j] = y1 * P1[8 + j] - P1[4 + j];
    a[4 + j] = P1[0 + j] - x1 * P1[8 + j];
    a[8 + j] = y2 * P2[8 + j] - P2[4 + j];
    a[12 + j] = P2[0 + j] - x2 * P2[8 + j];
  }
  mthMat m;
  mthMatFromCArrayNoCopy(&m, a, 4, 4);
  // The solution vector wraps X itself, so the solver writes straight into the caller's array.
  mthVect x = mthVectFromArrayNoCopy(X, 4);
  return mthSolveAxEqualsZero(m, &x, 0) >= 0.0;
}

bool CheiralityTest(const CdnMatrix33& R, const CdnVect3<double>& t, const CdnVect3<double>& ray1,
                    const CdnVect3<double>& ray2, double& sign) {
  // The rays are divided by z below to get image points, so a z near zero has to be turned away
  // first.
  if (std::fabs(ray1.z) < 1e-10 || std::fabs(ray2.z) < 1e-10) return false;
  const double P1[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const double P2[12] = {R.m00, R.m01, R.m02, t.x, R.m10, R.m11, R.m12, t.y, R.m20, R.m21, R.m22, t.z};
  double X[4];
  if (!TriangulateTwoViews(P1, P2, ray1.x / ray1.z, ray1.y / ray1.z, ray2.x / ray2.z, ray2.y / ray2.z, X)) return false;
  // A point at infinity has no side.
  if (X[3] == 0.0 || !std::isfinite(X[0] / X[3])) return false;
  const CdnVect3<double> p(X[0] / X[3], X[1] / X[3], X[2] / X[3]);
  const CdnVect3<double> p2 = R * p + t;
  // Dividing by z loses a ray's direction, so the side is judged against the original rays. With p
  // = (0, 0, 2), ray (0, 0, 1) gives 2 and passes, while (0, 0, -1) gives -2 and makes the sign
  // -1.
  sign = (p.Dot(ray1) < 0.0 || p2.Dot(ray2) < 0.0) ? -1.0 : 1.0;
  return true;
}

namespace {

CdnMatrix33 toMatrix33(const mthMat& m) {
  CdnMatrix33 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r(i, j) = mthMatAt(m, i, j);
  return r;
}

CdnVect3<double> unit(const CdnVect3<double>& v) { return v / v.Length(); }

// The candidate matrices: estimated and refined, or the given one.
std::vector<mthMat> candidateMatrices(std::vector<mthVect>& x1, std::vector<mthVect>& x2, bool estimate,
                                      const double* given) {
  std::vector<mthMat> out;
  const int n = static_cast<int>(x1.size());
  // The matrices returned here belong to the caller, which must release each with mthMatFree.
  if (!estimate) {
    mthMat f = projFFromVector(given);
    if (f.values) out.push_back(f);
    return out;
  }
  mthMat* candidates = nullptr;
  const int count = projFFrom7PtsNormal(x1.data(), x2.data(), n, nullptr, 0, &candidates);
  // The cost function is a library-wide setting, so the previous value is kept and put back after
  // the refinement.
  const int cost = fundGetCostFunction();
  fundSetCostFunction(1);
  for (int i = 0; i < count; ++i) {
    projFMinDists(x1.data(), x2.data(), n, nullptr, 0, &candidates[i], nullptr, nullptr);
    out.push_back(candidates[i]);
  }
  fundSetCostFunction(cost);
  // Only the array is freed; the matrix storage lives on through the copies in out.
  std::free(candidates);
  return out;
}

}  // namespace

bool RelativeOrientation(const std::vector<CdnVect3<double>>& rays1, const std::vector<CdnVect3<double>>& rays2,
                         CdnMatrix33& R, CdnVect3<double>& t, bool& ambiguous, bool estimate, const double* given) {
  const int n = static_cast<int>(std::min(rays1.size(), rays2.size()));
  if (n < 7) return false;
  // These copies back x1 and x2, which hold pointers into them, so neither may be resized while
  // the vectors are in use.
  std::vector<CdnVect3<double>> r1(rays1.begin(), rays1.begin() + n), r2(rays2.begin(), rays2.begin() + n);
  std::vector<mthVect> x1(n), x2(n);
  for (int i = 0; i < n; ++i) {
    x1[i] = mthVectFromArrayNoCopy(&r1[i].x, 3);
    x2[i] = mthVectFromArrayNoCopy(&r2[i].x, 3);
  }
  std::vector<mthMat> candidates = candidateMatrices(x1, x2, estimate, given);
  if (candidates.empty()) return false;
  int chosen = 0;
  if (candidates.size() > 1) {
    double best = 1e+20;
    // Stays -1 if no candidate has a sum below the limit, NaN sums included; the decomposition is
    // then skipped and the call fails.
    chosen = -1;
    for (size_t c = 0; c < candidates.size(); ++c) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i)
        sum += projSymEpipolarDist2(candidates[c], &x1[i], &x2[i]);
      if (sum < best) {
        best = sum;
        chosen = static_cast<int>(c);
      }
    }
  }
  bool decomposed = false;
  mthMat ra = mthMatAllocZero(3, 3), rb = mthMatAllocZero(3, 3);
  double tv[3] = {0, 0, 0};
  mthVect tvec = mthVectFromArrayNoCopy(tv, 3);
  if (chosen >= 0 && ra.values && rb.values) decomposed = projEToRT(&candidates[chosen], &ra, &rb, &tvec) == 0;
  // All candidates are released here, before the failure return, so both outcomes free them.
  for (mthMat& m : candidates)
    mthMatFree(&m);
  const CdnMatrix33 Ra = toMatrix33(ra), Rb = toMatrix33(rb);
  mthMatFree(&ra);
  mthMatFree(&rb);
  if (!decomposed) return false;

  ambiguous = false;
  const CdnVect3<double> tt(tv[0], tv[1], tv[2]);
  const CdnMatrix33 rotations[4] = {Ra, Ra, Rb, Rb};
  // The order pairs with rotations: indices 0 and 1 use Ra, 2 and 3 use Rb, and odd indices negate
  // t. The final selection relies on this layout.
  const CdnVect3<double> translations[4] = {tt, -tt, tt, -tt};
  int counts[4] = {0, 0, 0, 0};
  double angles[4] = {0, 0, 0, 0};
  bool decided = false;
  for (int i = 0; i < n && !decided; ++i) {
    double signs[4];
    bool all = true;
    for (int c = 0; c < 4 && all; ++c)
      all = CheiralityTest(rotations[c], translations[c], r1[i], r2[i], signs[c]);
    if (!all) continue;
    decided = true;
    int positive = 0;
    for (int c = 0; c < 4; ++c)
      if (signs[c] > 0.0) {
        ++positive;
        counts[c] = 1;
        // The second ray is turned back into the first view's frame, so the angle is the parallax
        // between the rays. Clamping keeps rounding such as 1.0000000000000002 from making acos
        // return NaN.
        const double d = unit(r1[i]).Dot(unit(rotations[c].Transposed() * r2[i]));
        angles[c] = std::acos(std::max(-1.0, std::min(1.0, d))) * 180.0 / kCdnPi;
      }
    if (positive != 1) ambiguous = true;
  }
  int best = -1;
  for (int c = 0; c < 4; ++c) {
    if (counts[c] == 0) continue;
    const double a = angles[c] / counts[c];
    if (best < 0) {
      best = c;
      continue;
    }
    // One pair decides, so counts are 0 or 1 and the ratio between two accepted combinations is 1;
    // the larger parallax angle wins.
    const double ratio = static_cast<double>(std::min(counts[c], counts[best])) / std::max(counts[c], counts[best]);
    const double bestAngle = angles[best] / counts[best];
    if (ratio > 0.7 ? a > bestAngle : counts[c] > counts[best]) best = c;
  }
  // With best still -1, whether no pair decided or none of the four signs was positive, this falls
  // back to Ra and tt.
  R = (best == 2 || best == 3) ? Rb : Ra;
  t = (best == 1 || best == 3) ? -tt : tt;
  return decided;
}

}  // namespace calibration
}  // namespace zp
