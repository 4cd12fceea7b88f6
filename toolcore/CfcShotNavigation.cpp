/*
 * Ranks shot cameras by cosines between unit vectors, so that larger means better aligned. The
 * caller gathers the candidates once with CollectCalibratedShotCameras and hands them to the
 * searches, which return one of these pointers or null and own nothing. FindNeighbourShot filters
 * by direction and then takes the shortest distance, while FindNearestShotCamera ignores distance.
 */
#include "toolcore/CfcShotNavigation.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace toolcore {

namespace {

using NavVec = CdnVect3<double>;

double NavDot(const NavVec& a, const NavVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

NavVec NavUnit(const NavVec& v) {
  const double n = std::sqrt(NavDot(v, v));
  // A zero vector comes back unchanged, which avoids a division by zero; its dot products are then
  // 0.
  return n > 0 ? NavVec{v.x / n, v.y / n, v.z / n} : v;
}

NavVec NavPosition(const CsgCamera& c) { return c.PointToWorld({0, 0, 0}); }
NavVec NavViewDirection(const CsgCamera& c) { return NavUnit(c.DirectionToWorld({0, 0, -1})); }
// Aims at the target point, unlike NavViewDirection, which takes the camera's own negative z axis.
NavVec NavSightLine(const CsgCamera& c) {
  const NavVec t = c.GetTargetPoint(), p = NavPosition(c);
  return NavUnit({t.x - p.x, t.y - p.y, t.z - p.z});
}

}  // namespace

bool IsPointVisibleInShot(const CsgCamera& camera, const CdnShot* shot, const CdnVect3<double>& point, double factor) {
  if (!camera.IsCalibrated() || !shot) return false;
  const NavVec pos = NavPosition(camera);
  const NavVec rel{point.x - pos.x, point.y - pos.y, point.z - pos.z};
  // Tested before projecting, since the pixel alone does not tell front from behind.
  if (NavDot(rel, NavViewDirection(camera)) < 0) return false;
  if (shot->GetKind() != 1) return false;
  const CdnVect2<double> px = camera.WorldToImagePoint(point);
  const double k = factor - 1.0;
  const double w = camera.GetImageWidth(), h = camera.GetImageHeight();
  // For a photo 4000 wide and a factor of 1.5, k is 0.5 and x may run from -2000 to 6000. A factor
  // of 1 leaves just the photo, borders included.
  return px.x >= -w * k && px.x <= w * (1 + k) && px.y >= -h * k && px.y <= h * (1 + k);
}

void CollectCalibratedShotCameras(CdnDatabase& database, std::vector<CsgCamera*>& out, const CsgCamera& camera,
                                  int& index) {
  for (auto it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* c = dynamic_cast<CsgCamera*>(it.Current());
    if (!c || !c->IsCalibrated() || c->GetShotId() == 0) continue;
    // Taken before the push, so it is the position the entry is about to get. `out` is appended
    // to, not cleared, and the last match wins if several cameras share the shot.
    if (c->GetShotId() == camera.GetShotId()) index = static_cast<int>(out.size());
    out.push_back(c);
  }
}

CsgCamera* FindNearestShotCamera(const CsgCamera& camera, const std::vector<CsgCamera*>& candidates) {
  if (!camera.IsCalibrated()) return nullptr;
  const NavVec target = camera.GetTargetPoint();
  const NavVec d = NavSightLine(camera);
  CsgCamera* best = nullptr;
  double bestScore = -2.0, bestFacing = -2.0;
  for (CsgCamera* b : candidates) {
    const double facing = NavDot(NavViewDirection(*b), d);
    if (facing < 0) continue;
    const NavVec p = NavPosition(*b);
    // Cosine between the candidate's line to the target and the sight line. With the target at (0,
    // 0, -10) and d = (0, 0, -1), a candidate at the origin scores 1 and one at (10, 0, 0) about
    // 0.707.
    const double score = NavDot(NavUnit({target.x - p.x, target.y - p.y, target.z - p.z}), d);
    if (!best || score > bestScore + 1e-10 || (std::fabs(score - bestScore) <= 1e-10 && facing > bestFacing)) {
      best = b;
      // A tie may be won with a slightly lower score; keeping the maximum stops a chain of ties
      // from lowering the bar.
      bestScore = std::max(score, bestScore);
      bestFacing = facing;
    }
  }
  // The camera's own shot takes part in the ranking, and when it wins there is no fall back to the
  // second best.
  if (!best || best->GetShotId() == camera.GetShotId()) return nullptr;
  return best;
}

CsgCamera* FindNeighbourShot(const CsgCamera& camera, int direction, const std::vector<CsgCamera*>& candidates) {
  if (!camera.IsCalibrated()) return nullptr;
  NavVec local{1, 0, 0};
  bool world = false;
  switch (direction) {
    case kNeighbourRight: local = {1, 0, 0}; break;
    case kNeighbourLeft: local = {-1, 0, 0}; break;
    case kNeighbourForward: local = {0, 0, -1}; break;
    case kNeighbourBackward: local = {0, 0, 1}; break;
    case kNeighbourUp: local = {0, 1, 0}; break;
    case kNeighbourDown: local = {0, -1, 0}; break;
    case kNeighbourNearest: return FindNearestShotCamera(camera, candidates);
    default: world = true; break;
  }
  const NavVec search = world ? NavVec{1, 0, 0} : NavUnit(camera.DirectionToWorld(local));
  const NavVec pos = NavPosition(camera);
  const NavVec d = NavSightLine(camera);
  CsgCamera* best = nullptr;
  double bestDistance = 0.0, bestAlignment = 0.0;
  for (CsgCamera* m : candidates) {
    if (m->GetShotId() == camera.GetShotId()) continue;
    const double alignment = NavDot(NavViewDirection(*m), d);
    if (alignment < 0.707) continue;
    const NavVec p = NavPosition(*m);
    const NavVec rel{p.x - pos.x, p.y - pos.y, p.z - pos.z};
    // 0.707 is about the cosine of 45 degrees. Searching along (1, 0, 0), an offset of (3, 0, -1)
    // gives 0.95 and passes, while (1, 0, -2) gives 0.45 and is dropped. A candidate at the
    // camera's own position gives 0 and is dropped too.
    if (NavDot(NavUnit(rel), search) < 0.707) continue;
    const double distance = std::sqrt(NavDot(rel, rel));
    if (!best || distance < bestDistance - 1e-10 ||
        (std::fabs(distance - bestDistance) <= 1e-10 && alignment < bestAlignment)) {
      best = m;
      bestDistance = distance;
      bestAlignment = alignment;
    }
  }
  return best;
}

}  // namespace toolcore
}  // namespace zp
