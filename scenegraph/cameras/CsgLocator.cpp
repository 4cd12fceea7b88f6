// CsgLocator: queries and picking (GL-free).
#include "scenegraph/cameras/CsgLocator.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

// Copied into each locator on construction, so a later change reaches only locators made
// afterwards.
CdnColor CsgLocator::s_defaultColour = {0, 255, 255};
// In pixels. Pick uses it for markers on shots that are not planar; its other tests take the
// tolerance of the draw context.
int CsgLocator::s_snappingTolerance = 10;

namespace {
constexpr std::int32_t kMarkerCategory = 4, kMarkerSub = 0;

double LocatorPixelDistance(const CdnVect2<int>& a, const CdnVect2<int>& b) {
  return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

CdnVect2<int> LocatorPixelOf(const CsgDrawContext* ctx, const CsgTransformed::Vec& world) {
  const double h[4] = {world.x, world.y, world.z, 1.0};
  return ctx->WorldToViewportPixel(h);
}

CsgTransformed::Vec LocatorMarkerVector(const CdnMarker& m) {
  double x = 0, y = 0, z = 0;
  m.GetPosition(x, y, z);
  return {x, y, z};
}

// Scalar triple product m . (a x b). Its sign tells on which side of the plane through the origin,
// a and b the vector m lies: for a = (1, 0, 0), b = (0, 1, 0) and m = (0, 0, 1) it is 1, and
// swapping a and b makes it -1.
double LocatorTriple(const CsgTransformed::Vec& m, const CsgTransformed::Vec& a, const CsgTransformed::Vec& b) {
  const CsgTransformed::Vec c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  return m.x * c.x + m.y * c.y + m.z * c.z;
}
}  // namespace

CsgLocator::CsgLocator(CdnDatabase* database) : database(database), colour(s_defaultColour) {
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(kMsgLocatorName, name)) name = CdnString("Locator");
  SetName(name);
  SetHideable(true);
}

// Null without a database or with id -1. The queries below check for null and then fall back to a
// default answer.
CdnLocator* CsgLocator::GetLocator() const {
  if (!database || locatorId == -1) return nullptr;
  return database->GetLocator(locatorId);
}

bool CsgLocator::IsAutoLocator() const {
  const CdnLocator* l = GetLocator();
  return l && (l->type == 1 || l->type == 3);
}

bool CsgLocator::IsAutoMatched() const {
  const CdnLocator* l = GetLocator();
  return l && l->origin == 1;
}

// The point is the node's own origin, so the real position comes from its transform through
// PointToWorld. False is returned only when the database element exists and has no position; a
// node without an element counts as placed.
bool CsgLocator::GetLocalPoint(Vec& out) const {
  out = {0, 0, 0};
  const CdnLocator* l = GetLocator();
  return !(l && !l->hasPosition);
}

CdnString CsgLocator::GetLabel() const {
  const CdnLocator* l = GetLocator();
  return l ? l->GetName() : GetName();
}

int CsgLocator::CountMarkers() const {
  if (!database || locatorId == -1) return 0;
  CdnMarkerIterator it;
  database->GetMarkerDatabase().IterateShots(it, kMarkerCategory, kMarkerSub, 0, locatorId);
  int count = 0;
  for (; it.IsValid(); it.Next())
    ++count;
  return count;
}

// Stops at the first marker, where CountMarkers walks through them all.
bool CsgLocator::HasMarkers() const {
  if (!database || locatorId == -1) return false;
  CdnMarkerIterator it;
  database->GetMarkerDatabase().IterateShots(it, kMarkerCategory, kMarkerSub, 0, locatorId);
  return it.IsValid();
}

CdnMarker* CsgLocator::GetMarker(std::int32_t shotId) const {
  if (!database || locatorId == -1) return nullptr;
  return database->GetMarkerDatabase().Get(kMarkerCategory, kMarkerSub, shotId, locatorId);
}

CdnMarker* CsgLocator::GetMarkerInCamera(const CsgCamera* camera) const {
  if (!camera || camera->GetShotId() == -1) return nullptr;
  return GetMarker(camera->GetShotId());
}

// The result is in the locator's local space, so callers apply PointToWorld to it. A 3D marker
// gives its stored vector as it is; an image marker is first placed in the world by the camera and
// then brought back into local space.
bool CsgLocator::GetMarkerPoint(Vec& out, const CsgCamera* camera) const {
  const CdnMarker* m = GetMarkerInCamera(camera);
  if (!m) return false;
  if (m->is3D) {
    out = LocatorMarkerVector(*m);
    return true;
  }
  double x = 0, y = 0;
  m->GetImagePoint(x, y);
  out = PointFromWorld(camera->ImagePointToWorld({x, y}));
  return true;
}

// Unlike GetMarkerPoint, this answers in the camera's space and uses the image point for 3D
// markers too.
bool CsgLocator::GetMarkerPointInCamera(Vec& out, const CsgCamera* camera) const {
  const CdnMarker* m = GetMarkerInCamera(camera);
  if (!m) return false;
  double x = 0, y = 0;
  m->GetImagePoint(x, y);
  out = camera->PointFromWorld(camera->ImagePointToWorld({x, y}));
  return true;
}

// Settles the origin once: a value other than 0 is left alone. It starts at 1, which IsAutoMatched
// reports, and becomes 2 at the first marker of kind 0 or 6, so a locator without markers stays at
// 1.
void CsgLocator::Classify() {
  CdnLocator* l = GetLocator();
  if (!l || l->origin != 0) return;
  l->origin = 1;
  CdnMarkerIterator it;
  database->GetMarkerDatabase().IterateShots(it, kMarkerCategory, kMarkerSub, 0, locatorId);
  for (; it.IsValid(); it.Next())
    if (it.Current().kind == 0 || it.Current().kind == 6) {
      l->origin = 2;
      break;
    }
}

// Compares the viewing direction with the vector from eye to point. The test is needed because a
// point behind the camera can project to a pixel in view as well; a point level with the eye
// counts as in front.
bool CsgLocator::IsInFrontOfCamera(const CsgDrawContext* ctx, const Vec& local) const {
  const CsgCamera* camera = ctx->GetCamera();
  const Vec w = PointToWorld(local), o = camera->PointToWorld({0, 0, 0});
  const Vec d = camera->DirectionToWorld({0, 0, -1});
  const Vec v = w - o;
  return d.x * v.x + d.y * v.y + d.z * v.z >= 0;
}

bool CsgLocator::IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind, std::vector<std::int32_t>*) {
  if (!ctx || !ctx->GetCamera()) return false;
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 11 && !HasMarkers()) return false;
  const CsgCamera* camera = ctx->GetCamera();
  // Borders count as inside, and top and bottom may come in either order.
  auto contains = [&](const CdnVect2<int>& p) {
    return p.x >= rect.left && p.x <= rect.right && p.y >= std::min(rect.top, rect.bottom) &&
           p.y <= std::max(rect.top, rect.bottom);
  };
  Vec local;
  bool result = false;
  // The locator's own position is tried first. A miss is not final, as the marker in a locked view
  // may still lie in the rectangle.
  if (camera->IsCalibratedOrFree() && GetLocalPoint(local)) {
    if (IsInFrontOfCamera(ctx, local) && contains(LocatorPixelOf(ctx, PointToWorld(local)))) return true;
    result = false;
  }
  Vec p;
  if (ctx->GetViewLocked() && GetMarkerPoint(p, camera)) {
    CdnShot* shot = database ? database->GetShot(camera->GetShotId()) : nullptr;
    if (!shot || shot->GetKind() == ShotPlane) return contains(LocatorPixelOf(ctx, PointToWorld(p)));
    // GetMarkerPoint has just succeeded for this same shot, so the marker exists.
    const CdnMarker* marker = GetMarker(camera->GetShotId());
    const double H = ctx->GetViewportHeight();
    // Viewport points count y from the bottom, hence the flip: with a height of 600, a top of 100
    // becomes 500.
    const CdnVect2<double> corners[4] = {{double(rect.left), H - rect.top},
                                         {double(rect.right), H - rect.top},
                                         {double(rect.left), H - rect.bottom},
                                         {double(rect.right), H - rect.bottom}};
    Vec q[4];
    for (int i = 0; i < 4; ++i)
      q[i] = LocatorMarkerVector(ctx->ViewportPointToShotMarker(corners[i], *shot));
    const Vec m = LocatorMarkerVector(*marker);
    // On a shot that is not planar the rectangle becomes a four-sided cone of directions from the
    // origin. The edges are taken in the order top, right, bottom, left, and the marker is inside
    // when all four products are negative; one exactly on an edge gives 0 and is outside.
    const Vec w1 = q[0] - m, w2 = q[1] - m, w3 = q[2] - m, w4 = q[3] - m;
    return LocatorTriple(m, w1, w2) < 0 && LocatorTriple(m, w2, w4) < 0 && LocatorTriple(m, w4, w3) < 0 &&
           LocatorTriple(m, w3, w1) < 0;
  }
  return result;
}

// Tries the locator's position, then its marker in the current shot, then for kind 12 a last
// point. The output pointers are optional.
bool CsgLocator::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                      std::int32_t* subId) {
  if (!ctx || !ctx->GetCamera()) return false;
  const int kind = pickKind ? *pickKind : 0;
  if ((kind == 11 && !HasMarkers()) || !ctx->GetDrawLocators() || kind == 4 || kind == 5 || kind == 6 || kind == 8)
    return false;
  const CsgCamera* camera = ctx->GetCamera();
  const double T = ctx->GetSnappingTolerance();
  // Local point for the kind 12 test at the end: the node's origin, unless a marker point replaces
  // it.
  Vec current(0, 0, 0);
  Vec local;
  if (camera->IsCalibratedOrFree() && GetLocalPoint(local) && IsInFrontOfCamera(ctx, local) &&
      LocatorPixelDistance(point, LocatorPixelOf(ctx, PointToWorld(local))) < T) {
    if (hitPoint) *hitPoint = PointToWorld(local);
    if (subId) *subId = GetId();
    return true;
  }
  Vec p;
  // Kind 10 skips markers, so it can hit only the locator's own position.
  if (kind != 10 && GetMarkerPoint(p, camera)) {
    current = p;
    CdnShot* shot = database ? database->GetShot(camera->GetShotId()) : nullptr;
    if (shot && shot->GetKind() != ShotPlane) {
      const CdnMarker* marker = GetMarker(camera->GetShotId());
      if (!marker) return false;
      const double H = ctx->GetViewportHeight();
      const double t = s_snappingTolerance;
      const Vec m = LocatorMarkerVector(*marker);
      const Vec c0 = LocatorMarkerVector(ctx->ViewportPointToShotMarker({double(point.x), H - point.y}, *shot));
      // The tolerance is turned into marker space by shifting the pixel by t in both directions,
      // so the reach is the diagonal: t = 10 accepts about 14 pixels around the pointer.
      const Vec c1 = LocatorMarkerVector(ctx->ViewportPointToShotMarker({double(point.x) + t, H - point.y + t}, *shot));
      const Vec a = c0 - m, b = c1 - c0;
      return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) < std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    }
    if (LocatorPixelDistance(point, LocatorPixelOf(ctx, PointToWorld(p))) < T) {
      if (hitPoint) *hitPoint = PointToWorld(p);
      if (subId) *subId = GetId();
      return true;
    }
  }
  // Needs neither a calibrated camera nor a stored position, unlike the first test, so kind 12 can
  // also hit a locator that has no position yet.
  if (kind == 12 && IsInFrontOfCamera(ctx, current) &&
      LocatorPixelDistance(point, LocatorPixelOf(ctx, PointToWorld(current))) < T) {
    if (hitPoint) *hitPoint = PointToWorld(current);
    if (subId) *subId = GetId();
    return true;
  }
  return false;
}

}  // namespace scenegraph
}  // namespace zp
