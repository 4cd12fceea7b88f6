/*
 * Finds a world point from several views by linear least squares: every observation demands that
 * its image point be parallel to the projected world point, which gives two equations homogeneous
 * in (X, Y, Z, 1). Pixels become normalised rays, then homogeneous image points, then rows of one
 * matrix; locked coordinates are folded into the constant column before solving. A failure at any
 * stage comes back as false through the callers.
 */
#include "calibration/solver/Triangulation.h"

#include "geometry/matrix/mthSolvers.h"

namespace zp {
inline namespace calibration {

bool BuildTriangulationSystem(const std::vector<CdnCameraMatrix34>& cameras,
                              const std::map<int, CdnVect3<double>>& points,
                              const std::vector<CdnTriangulationObservation>& observations, mthMat* out) {
  const int m = static_cast<int>(observations.size());
  if (m == 0) return false;
  // Checked before allocating, since the fill loop indexes both containers by these values without
  // further tests.
  for (const CdnTriangulationObservation& o : observations)
    if (o.index < 0 || o.index >= static_cast<int>(cameras.size()) || !points.count(o.index)) return false;
  *out = mthMatAllocZero(2 * m, 4);
  if (!out->values) return false;
  // The cross product's third component depends linearly on the other two when x.z is not 0, so
  // two rows per view suffice.
  for (int j = 0; j < m; ++j) {
    const CdnCameraMatrix34& P = cameras[observations[j].index];
    const CdnVect3<double>& x = points.at(observations[j].index);
    for (int i = 0; i < 4; ++i) {
      // x cross column i of P, first two components.
      mthMatAt(*out, 2 * j, i) = x.y * P[8 + i] - x.z * P[4 + i];
      mthMatAt(*out, 2 * j + 1, i) = x.z * P[i] - x.x * P[8 + i];
    }
  }
  return true;
}

bool TriangulateWithLocks(const std::vector<CdnCameraMatrix34>& cameras, const std::map<int, CdnVect3<double>>& points,
                          const std::vector<CdnTriangulationObservation>& observations, double* point,
                          const bool* locks, const double* given) {
  mthMat a = MTH_MAT_NIL;
  if (!BuildTriangulationSystem(cameras, points, observations, &a)) return false;
  const int rows = mthMatNRows(a);
  // From here on the output is written, so a later false can leave the fourth and the locked
  // coordinates changed.
  point[3] = 1.0;
  int freeColumns[3], f = 0;
  for (int k = 0; k < 3; ++k) {
    // A known coordinate moves into the constant column: with X locked at 2, row (a, b, c, d) acts
    // as (b, c, d + 2a) on (Y, Z, 1).
    if (locks && locks[k]) {
      point[k] = given[k];
      for (int r = 0; r < rows; ++r)
        mthMatAt(a, r, 3) += given[k] * mthMatAt(a, r, k);
    } else {
      freeColumns[f++] = k;
    }
  }
  if (f == 0) {
    mthMatFree(&a);
    return true;
  }
  // One view gives 2 rows: too few for three free coordinates, enough once one is locked.
  if (rows < f) {
    mthMatFree(&a);
    return false;
  }
  mthMat reduced = mthMatAllocZero(rows, f + 1);
  bool ok = reduced.values != nullptr;
  double y[4] = {0, 0, 0, 0};
  if (ok) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < f; ++c)
        mthMatAt(reduced, r, c) = mthMatAt(a, r, freeColumns[c]);
      mthMatAt(reduced, r, f) = mthMatAt(a, r, 3);
    }
    mthVect yv = mthVectFromArrayNoCopy(y, f + 1);
    ok = mthSolveAxEqualsZero(reduced, &yv, 0) >= 0.0;
  }
  mthMatFree(&reduced);
  mthMatFree(&a);
  if (!ok) return false;
  // The solution is known only up to scale; dividing by its last entry brings the constant term
  // back to 1.
  for (int c = 0; c < f; ++c)
    point[freeColumns[c]] = y[c] / y[f];
  return true;
}

bool TriangulateFromRays(const std::vector<CdnCameraMatrix34>& cameras, const std::map<int, CdnVect2<double>>& points,
                         const std::vector<CdnTriangulationObservation>& observations, double* point, const bool* locks,
                         const double* given) {
  std::map<int, CdnVect3<double>> homogeneous;
  for (const auto& [index, p] : points)
    homogeneous[index] = CdnVect3<double>(p.x, p.y, 1.0);
  return TriangulateWithLocks(cameras, homogeneous, observations, point, locks, given);
}

bool TriangulateFromCameras(const std::vector<CdnCamParam>& cameras,
                            const std::map<int, CdnVect2<double>>& observations, CdnVect3<double>& point) {
  if (cameras.size() != observations.size()) return false;
  std::vector<CdnCameraMatrix34> matrices;
  std::map<int, CdnVect2<double>> rays;
  std::vector<CdnTriangulationObservation> list;
  int r = 0;
  auto obs = observations.begin();
  // Only the order of the keys counts: observations keyed 4 and 9 go with cameras 0 and 1 and are
  // renumbered so.
  for (const CdnCamParam& camera : cameras) {
    CdnCameraMatrix34 m;
    camera.GetWorldToCamera(m.data());
    matrices.push_back(m);
    const double pixel[2] = {obs->second.x, obs->second.y};
    const CdnVect3<double> ray = camera.Unproject(pixel);
    rays[r] = CdnVect2<double>(ray.x / ray.z, ray.y / ray.z);
    list.push_back({r});
    ++r;
    ++obs;
  }
  const bool locks[3] = {false, false, false};
  const double given[3] = {0, 0, 0};
  double X[4];
  if (!TriangulateFromRays(matrices, rays, list, X, locks, given)) return false;
  point = CdnVect3<double>(X[0] / X[3], X[1] / X[3], X[2] / X[3]);
  return true;
}

}  // namespace calibration
}  // namespace zp
