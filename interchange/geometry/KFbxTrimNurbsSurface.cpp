/*
 * Groups and checks the closed loops that trim a NURBS surface in its parameter plane. The
 * orientation and inside tests treat the curves' control points as a polygon and don't evaluate
 * the curves. Boundaries are connected in one flat order, which the region list cuts into groups:
 * AddBoundary and RebuildTrimRegions build that list, and the counting, lookup and validity
 * methods read it. Connection order therefore matters, and BeginTrimRegion or EndTrimRegion must
 * come before an AddBoundary that is meant to open another region.
 */
#include "interchange/geometry/KFbxTrimNurbsSurface.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <algorithm>
#include <cmath>

namespace {

KFbxVector4 KtrimDirection(const KFbxVector4& from, const KFbxVector4& to) {
  KFbxVector4 d(to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0);
  d.Normalize();
  return d;
}

void KtrimSetOuter(KFbxProperty& property, bool outer) {
  bool value = outer;
  property.SetValue(&value, eKFbxBool);
}

}  // namespace

bool KFbxConnectSource(KFbxObject* destination, KFbxObject* source) {
  return destination && source && destination->ConnectSrcObject(source);
}

bool KFbxSegmentsIntersect2D(const KFbxVector4& p0, const KFbxVector4& p1, const KFbxVector4& q0,
                             const KFbxVector4& q1) {
  const KFbxVector4 d1 = KtrimDirection(p0, p1);
  KFbxVector4 d2 = KtrimDirection(q0, q1);
  // d2 is flipped when it differs from d1, so the next test catches parallel segments whether they
  // run the same or opposite ways. They have to be sorted out here because s1 - s2, a divisor
  // below, is 0 for parallel lines.
  if (!d2.Equal(d1)) d2 = KFbxVector4(-d2[0], -d2[1], -d2[2], 0.0);
  if (d2.Equal(d1)) return false;
  double x, y;
  // A vertical segment has no finite slope, so x is taken from it and y from the other segment's
  // line.
  if (std::fabs(p1[0] - p0[0]) <= 1e-10) {
    const double slope = (q1[1] - q0[1]) / (q1[0] - q0[0]);
    x = p1[0];
    y = slope * x + (q0[1] - slope * q0[0]);
  } else if (std::fabs(q1[0] - q0[0]) <= 1e-10) {
    const double slope = (p1[1] - p0[1]) / (p1[0] - p0[0]);
    x = q1[0];
    y = slope * x + (p0[1] - slope * p0[0]);
  } else {
    const double s1 = (p1[1] - p0[1]) / (p1[0] - p0[0]);
    const double s2 = (q1[1] - q0[1]) / (q1[0] - q0[0]);
    const double b1 = p0[1] - s1 * p0[0];
    const double b2 = q0[1] - s2 * q0[0];
    // Solves s1 * x + b1 = s2 * x + b2. For (0,0)-(2,2) and (0,2)-(2,0) the slopes are 1 and -1
    // and the offsets 0 and 2, giving x = 2 / 2 = 1 and y = 2 - 1 = 1.
    x = (b2 - b1) / (s1 - s2);
    y = b2 + s2 * x;
  }
  const auto within = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  // The lines' meeting point must lie within both segments. The limits are inclusive, so touching
  // at an end point counts.
  return within(x, p0[0], p1[0]) && within(x, q0[0], q1[0]) && within(y, p0[1], p1[1]) && within(y, q0[1], q1[1]);
}

// ---- KFbxBoundary ----

KFbxClassHandle KFbxBoundary::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBoundary); }

KFbxBoundary* KFbxBoundary::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBoundary>(ClassId(), manager, name);
}

KFbxBoundary* KFbxBoundary::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxBoundary>(ClassId(), container, name);
}

bool KFbxBoundary::ConstructProperties(bool firstOfClass) {
  KFbxGeometry::ConstructProperties(firstOfClass);
  const bool off = false;
  KFbxPropertyBool::Init(OuterBoundary, this, "OuterBoundary", KFbxGetBuiltInDataType(eDTBool), &off, true, 0);
  return true;
}

bool KFbxBoundary::AddCurve(KFbxNurbsCurve* curve) { return curve && ConnectSrcObject(curve); }

int KFbxBoundary::GetCurveCount() const {
  const KFbxClassHandle curveClass = KFbxNurbsCurve::ClassId();
  return GetSrcObjectCount(&curveClass);
}

KFbxNurbsCurve* KFbxBoundary::GetCurve(int index) const {
  const KFbxClassHandle curveClass = KFbxNurbsCurve::ClassId();
  if (index < 0 || index >= GetCurveCount()) return nullptr;
  return static_cast<KFbxNurbsCurve*>(GetSrcObject(&curveClass, index));
}

void KFbxBoundary::ClearCurves() {
  for (int i = GetCurveCount() - 1; i >= 0; --i)
    if (KFbxNurbsCurve* curve = GetCurve(i)) curve->Delete();
}

void KFbxBoundary::CopyCurves(const KFbxBoundary& other) {
  for (int i = 0; i < other.GetCurveCount(); ++i)
    if (KFbxObject* clone = other.GetCurve(i)->Clone()) ConnectSrcObject(clone);
}

void KFbxBoundary::Copy(const KFbxObject& other) {
  // Copying onto itself must stop here, because ClearCurves would destroy the very curves that are
  // to be cloned.
  if (&other == this || !IsSameClass(other)) return;
  ClearCurves();
  KFbxGeometry::Copy(other);
  CopyCurves(static_cast<const KFbxBoundary&>(other));
}

void KFbxBoundary::ClearOuterFlag() { KtrimSetOuter(OuterBoundary, false); }

bool KFbxBoundary::IsOuter() const { return KFbxPropertyBool::Get(OuterBoundary); }

bool KFbxBoundary::IsValid(bool checkJoints) const {
  const int count = GetCurveCount();
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) {
    const KFbxNurbsCurve* curve = GetCurve(i);
    if (curve->GetDimension() != 2) return false;
    const bool open = curve->GetType() != KFbxNurbsCurve::eClosed && curve->GetType() != KFbxNurbsCurve::ePeriodic;
    // A single curve has to close on itself and needs no joint test; with several, each must be
    // open, since a closed one would already be a loop.
    if (count == 1) return !open;
    if (!open) return false;
  }
  if (!checkJoints) return true;
  for (int i = 0; i < count; ++i) {
    const KFbxNurbsCurve* curve = GetCurve(i);
    const KFbxNurbsCurve* next = GetCurve((i + 1) % count);
    // Clamped curves start and end at their outer control points, which is what the comparison
    // below relies on; other pairs are passed over untested.
    if (!curve->HasClampedEnds() || !next->HasClampedEnds()) continue;
    const int last = curve->GetControlPointsCount() - 1;
    if (last < 0 || next->GetControlPointsCount() < 1) return false;
    const KFbxVector4& end = curve->GetControlPoints()[last];
    const KFbxVector4& start = next->GetControlPoints()[0];
    for (int c = 0; c < 3; ++c)
      if (std::fabs(end[c] - start[c]) > 1e-6) return false;
  }
  return true;
}

// Joins the control points of all curves into one polygon and looks at the corner with the
// greatest x. In a loop that doesn't cross itself that corner is convex, so the turn there gives
// the direction of the whole loop.
bool KFbxBoundary::IsCounterClockwise() const {
  KFbxVector4Array points;
  for (int i = 0; i < GetCurveCount(); ++i) {
    const KFbxNurbsCurve* curve = GetCurve(i);
    const KFbxVector4* cps = curve->GetControlPoints();
    for (int j = 0; j < curve->GetControlPointsCount(); ++j)
      points.Add(cps[j][0], cps[j][1], cps[j][2], cps[j][3]);
  }
  const int n = points.GetCount();
  if (n == 0) return false;
  const KFbxVector4* p = points.GetArray();
  int top = 0;
  for (int i = 1; i < n; ++i)
    if (p[i][0] > p[top][0]) top = i;
  int c = (top - 1 + n) % n;
  int b = (top + 1) % n;
  // Neighbours with the same x, such as the doubled point where two curves join or the rest of a
  // vertical edge, are stepped over. The limit n ends the walk if all points share that x.
  for (int step = 0; step < n && p[c][0] == p[top][0]; ++step)
    c = (c - 1 + n) % n;
  for (int step = 0; step < n && p[b][0] == p[top][0]; ++step)
    b = (b + 1) % n;
  if (p[c][0] == p[top][0] && p[b][0] == p[top][0]) return false;
  const KFbxVector4 toC(p[c][0] - p[top][0], p[c][1] - p[top][1], p[c][2] - p[top][2], 0.0);
  const KFbxVector4 toB(p[b][0] - p[top][0], p[b][1] - p[top][1], p[b][2] - p[top][2], 0.0);
  // For the square (0,0), (1,0), (1,1), (0,1) the corner is (1,0), with (0,0) before it and, past
  // (1,1), (0,1) after it. The vectors (-1,0) and (-1,1) have a z product of -1, hence
  // counterclockwise.
  return toC.CrossProduct(toB)[2] <= 0.0;
}

bool KFbxBoundary::IsPointInside(const KFbxVector4& point) const {
  int hits = 0;
  for (int i = 0; i < GetCurveCount(); ++i) {
    const KFbxNurbsCurve* curve = GetCurve(i);
    const KFbxVector4* cps = curve->GetControlPoints();
    for (int j = 1; j < curve->GetControlPointsCount(); ++j) {
      const KFbxVector4& a = cps[j - 1];
      const KFbxVector4& b = cps[j];
      // The ray ends 1 above the highest of the edge and the point, so it reaches past the edge.
      // For point (1,1) and edge (0,2)-(4,2) it ends at (1,3) and meets the edge at (1,2).
      const KFbxVector4 top(point[0], std::max({a[1], b[1], point[1]}) + 1.0, point[2], point[3]);
      if (KFbxSegmentsIntersect2D(point, top, a, b)) {
        ++hits;
      } else if (std::fabs(a[0] - b[0]) <= 1e-10 && std::fabs(b[0] - point[0]) <= 1e-10) {
        // A vertical edge is parallel to the ray, so it is counted here instead, and only when the
        // point lies within its height.
        if (point[1] >= std::min(a[1], b[1]) && point[1] <= std::max(a[1], b[1])) ++hits;
      }
    }
  }
  return hits % 2 == 1;
}

KFbxVector4 KFbxBoundary::ComputePointInside() const {
  const int count = GetCurveCount();
  if (count == 0) return KFbxVector4();
  const KFbxNurbsCurve* first = GetCurve(0);
  const KFbxNurbsCurve* last = GetCurve(count - 1);
  const int firstCount = first->GetControlPointsCount();
  const int lastCount = last->GetControlPointsCount();
  if (firstCount < 1) return KFbxVector4();
  const KFbxVector4 origin = first->GetControlPoints()[0];
  if (firstCount < 2 || lastCount < 2) return origin;
  const KFbxVector4* f = first->GetControlPoints();
  const KFbxVector4* l = last->GetControlPoints();
  const KFbxVector4 e1 = KtrimDirection(f[0], f[1]);
  KFbxVector4 e2 = KtrimDirection(l[lastCount - 1], l[lastCount - 2]);
  KFbxVector4 v((e1[0] + e2[0]) / 2, (e1[1] + e2[1]) / 2, (e1[2] + e2[2]) / 2, 0.0);
  v.Normalize();
  if (!e2.Equal(e1)) e2 = KFbxVector4(-e2[0], -e2[1], -e2[2], 0.0);
  // Edges in one line give no usable bisector, since opposite directions cancel to zero; a
  // perpendicular to the first edge replaces it.
  if (e2.Equal(e1)) v = std::fabs(e1[0]) <= 1e-6 ? KFbxVector4(1, 0, 0, 0) : KFbxVector4(-e1[1], e1[0], 0, 0);
  const KFbxVector4 candidate(origin[0] + 0.01 * v[0], origin[1] + 0.01 * v[1], origin[2] + 0.01 * v[2], origin[3]);
  // At a corner (0,0) with edges along +x and +y, v is about (0.707, 0.707) and the candidate
  // (0.007, 0.007). If the candidate fails the test, the point on the opposite side is returned
  // untested.
  if (IsPointInside(candidate)) return candidate;
  return KFbxVector4(origin[0] - 0.01 * v[0], origin[1] - 0.01 * v[1], origin[2] - 0.01 * v[2], origin[3]);
}

// ---- KFbxTrimNurbsSurface ----

KFbxClassHandle KFbxTrimNurbsSurface::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxTrimNurbsSurface); }

KFbxTrimNurbsSurface* KFbxTrimNurbsSurface::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxTrimNurbsSurface>(ClassId(), manager, name);
}

KFbxTrimNurbsSurface* KFbxTrimNurbsSurface::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxTrimNurbsSurface>(ClassId(), container, name);
}

KFbxNurbsSurface* KFbxTrimNurbsSurface::GetNurbsSurface() const {
  const KFbxClassHandle surfaceClass = KFbxNurbsSurface::ClassId();
  return static_cast<KFbxNurbsSurface*>(GetSrcObject(&surfaceClass, 0));
}

void KFbxTrimNurbsSurface::SetNurbsSurface(KFbxNurbsSurface* surface) {
  const KFbxClassHandle surfaceClass = KFbxNurbsSurface::ClassId();
  // All connected surfaces are removed, as GetNurbsSurface returns the first match. They are only
  // disconnected, not destroyed.
  for (int i = GetSrcObjectCount(&surfaceClass) - 1; i >= 0; --i)
    DisconnectSrcObject(GetSrcObject(&surfaceClass, i));
  if (surface) ConnectSrcObject(surface);
}

int KFbxTrimNurbsSurface::ControlPointCount() const {
  const KFbxNurbsSurface* surface = GetNurbsSurface();
  return surface ? surface->GetControlPointsCount() : 0;
}

KFbxVector4* KFbxTrimNurbsSurface::ControlPointData() const {
  const KFbxNurbsSurface* surface = GetNurbsSurface();
  if (surface) return surface->GetControlPoints();
  const_cast<KFbxTrimNurbsSurface*>(this)->GetError().SetLastError(KFbxGeometry::eUnknownError);
  return nullptr;
}

void KFbxTrimNurbsSurface::SetControlPointAt(const KFbxVector4& position, const KFbxVector4& normal, int index) {
  if (KFbxNurbsSurface* surface = GetNurbsSurface()) surface->PutControlPointWithNormal(position, normal, index);
}

int KFbxTrimNurbsSurface::BoundarySourceCount() const {
  const KFbxClassHandle boundaryClass = KFbxBoundary::ClassId();
  return GetSrcObjectCount(&boundaryClass);
}

KFbxBoundary* KFbxTrimNurbsSurface::BoundarySource(int index) const {
  const KFbxClassHandle boundaryClass = KFbxBoundary::ClassId();
  if (index < 0 || index >= BoundarySourceCount()) return nullptr;
  return static_cast<KFbxBoundary*>(GetSrcObject(&boundaryClass, index));
}

bool KFbxTrimNurbsSurface::AddBoundary(KFbxBoundary* boundary) {
  if (!boundary || !boundary->OuterBoundary.IsValid() || !ConnectSrcObject(boundary)) return false;
  KtrimSetOuter(boundary->OuterBoundary, mNewRegion != 0);
  const int count = mRegions.GetCount();
  if (mNewRegion) {
    // A new region starts from the last index of the one before, or -1 for the first, and the
    // increment below moves it onto this boundary. Adding outer, hole, new outer gives [0], [1],
    // [1, 2].
    if (mRegions.Add(count > 0 ? mRegions[count - 1] : -1) < 0) return false;
    mNewRegion = 0;
  }
  const int last = mRegions.GetCount() - 1;
  mRegions.SetAt(last, mRegions[last] + 1);
  return true;
}

int KFbxTrimNurbsSurface::GetBoundaryCount(int region) const {
  if (region < 0 || region >= mRegions.GetCount()) return -1;
  // With the list [1, 2], region 0 has 1 + 1 = 2 boundaries and region 1 has 2 - 1 = 1.
  return region == 0 ? mRegions[0] + 1 : mRegions[region] - mRegions[region - 1];
}

KFbxBoundary* KFbxTrimNurbsSurface::GetBoundary(int index, int region) const {
  const int count = GetBoundaryCount(region);
  // For an unknown region count is -1, so each index fails here before the region list is read.
  if (index < 0 || index >= count) return nullptr;
  return BoundarySource(region == 0 ? index : mRegions[region - 1] + 1 + index);
}

void KFbxTrimNurbsSurface::ClearBoundaries() {
  // Lookups depend on the region list, so it is emptied only after the last boundary has been
  // handled; going backwards keeps the remaining indices valid.
  for (int region = mRegions.GetCount() - 1; region >= 0; --region)
    for (int i = GetBoundaryCount(region) - 1; i >= 0; --i)
      if (KFbxBoundary* boundary = GetBoundary(i, region)) boundary->Delete();
  mRegions.Clear();
}

void KFbxTrimNurbsSurface::CopyBoundaries(const KFbxTrimNurbsSurface& other) {
  for (int region = 0; region < other.GetTrimRegionCount(); ++region) {
    // Set before each region so that the first clone added opens it and the rest join as holes.
    mNewRegion = 1;
    for (int i = 0; i < other.GetBoundaryCount(region); ++i) {
      KFbxBoundary* boundary = other.GetBoundary(i, region);
      if (!boundary) continue;
      KFbxObject* clone = boundary->Clone();
      if (clone && !AddBoundary(static_cast<KFbxBoundary*>(clone))) clone->Delete();
    }
    mNewRegion = 1;
  }
}

void KFbxTrimNurbsSurface::RebuildTrimRegions() {
  mRegions.Clear();
  for (int i = 0; i < BoundarySourceCount(); ++i) {
    KFbxBoundary* boundary = BoundarySource(i);
    const bool outer = boundary->IsOuter();
    // A region list can't start with a hole, so the first boundary is made outer whatever its
    // flag. Flags outer, inner, outer build [0], [1], [1, 2], the same list AddBoundary makes.
    if (i == 0) {
      if (!outer) KtrimSetOuter(boundary->OuterBoundary, true);
      mRegions.Add(0);
    } else if (outer) {
      mRegions.Add(mRegions[mRegions.GetCount() - 1] + 1);
    } else {
      const int last = mRegions.GetCount() - 1;
      mRegions.SetAt(last, mRegions[last] + 1);
    }
  }
}

bool KFbxTrimNurbsSurface::IsValidRegion(int region, bool checkJoints) const {
  const int count = GetBoundaryCount(region);
  if (count < 1) return false;
  const KFbxBoundary* first = GetBoundary(0, region);
  // Only the first boundary, the outer one, has its direction tested; holes may run either way.
  if (!first || !first->IsCounterClockwise()) return false;
  for (int i = 0; i < count; ++i) {
    const KFbxBoundary* boundary = GetBoundary(i, region);
    if (!boundary || !boundary->IsValid(checkJoints)) return false;
  }
  return GetNurbsSurface() != nullptr;
}

bool KFbxTrimNurbsSurface::IsValid(bool checkJoints) const {
  for (int region = 0; region < GetTrimRegionCount(); ++region)
    if (!IsValidRegion(region, checkJoints)) return false;
  return true;
}

void KFbxTrimNurbsSurface::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxTrimNurbsSurface&>(other);
  ClearBoundaries();
  KFbxGeometry::Copy(other);
  CopyBoundaries(source);
  SetNurbsSurface(source.GetNurbsSurface());
  mFlipNormals = source.mFlipNormals;
  mRegions = source.mRegions;
  // The next boundary added after a copy opens a region of its own instead of joining the last
  // copied one.
  mNewRegion = 1;
}
