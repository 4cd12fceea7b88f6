/*
 * Manages a grid of NURBS control points with separate order, form and knot block for U and V. The
 * orders must be set before InitControlPoints, which creates the points and then sizes both knot
 * blocks through NewKnots and KnotCount. Copy follows the same order: it resets, takes over the
 * orders, initialises, and then fills in the knots. The object owns both blocks and releases them
 * together in FreeKnots.
 */
#include "interchange/geometry/KFbxNurbsSurface.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <cmath>
#include <cstring>

KFbxClassHandle KFbxNurbsSurface::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxNurbsSurface); }

KFbxNurbsSurface* KFbxNurbsSurface::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNurbsSurface>(ClassId(), manager, name);
}

KFbxNurbsSurface* KFbxNurbsSurface::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNurbsSurface>(ClassId(), container, name);
}

// An unknown form yields null, so the result must be tested before it is used as text.
const char* KFbxNurbsSurfaceFormName(int form) {
  switch (form) {
    case KFbxNurbsSurface::ePeriodic: return "Periodic";
    case KFbxNurbsSurface::eClosed: return "Closed";
    case KFbxNurbsSurface::eOpen: return "Open";
    default: return nullptr;
  }
}

KFbxNurbsSurface::~KFbxNurbsSurface() { FreeKnots(); }

void KFbxNurbsSurface::FreeKnots() {
  KFbxFree(mUKnots);
  KFbxFree(mVKnots);
  mUKnots = mVKnots = nullptr;
  mUKnotLength = mVKnotLength = 0;
}

void KFbxNurbsSurface::Reset() {
  FreeKnots();
  // With the orders at 0, NewKnots creates no block, so they have to be set again before the next
  // InitControlPoints.
  mUOrder = mVOrder = 0;
  mUCount = mVCount = 0;
  mUStep = mVStep = 0;
  mUForm = mVForm = eOpen;
  mSurfaceMode = 4;
  mFlipUV = mFlipClusters = mFlipNormals = 0;
}

void KFbxNurbsSurface::Destroy(bool recursive, bool dependents) {
  Reset();
  KFbxGeometry::Destroy(recursive, dependents);
}

// Four points of order 3 need 7 knots open, 8 closed and 9 periodic.
int KFbxNurbsSurface::KnotCount(int count, int order, int form) {
  switch (form) {
    case ePeriodic: return count + 2 * order - 1;
    case eClosed: return count + order + 1;
    default: return count + order;
  }
}

int KFbxNurbsSurface::SpanCount(int count, int order, int form) const {
  // The grid as a whole decides: without control points both directions answer -1, whatever count
  // is passed in.
  return GetControlPointsCount() == 0 ? -1 : SpanCountOf(count, order, form);
}

// Four points of order 3 give 2 spans open, 3 closed and 4 periodic.
int KFbxNurbsSurface::SpanCountOf(int count, int order, int form) {
  switch (form) {
    case ePeriodic: return count;
    case eClosed: return count - order + 2;
    default: return count - order + 1;
  }
}

double* KFbxNurbsSurface::NewKnots(int count, int order, int form, int32_t& length) {
  // Zeroed first, so the length stays 0 when the order is unset, the points are too few or the
  // allocation fails.
  length = 0;
  if (order < 1 || count < order) return nullptr;
  const int knots = KnotCount(count, order, form);
  auto* block = static_cast<double*>(KFbxAllocateZeroed(size_t(knots), sizeof(double)));
  if (block) length = knots;
  return block;
}

void KFbxNurbsSurface::InitControlPoints(int uCount, EForm uForm, int vCount, EForm vForm) {
  // The product is formed in 64 bits, because a grid of 50000 by 50000 would overflow an int. Such
  // a grid, or one with a count below 1, is set up as empty: both counts become 0 and no knots are
  // made, while the forms are still stored.
  const bool usable = uCount > 0 && vCount > 0 && int64_t(uCount) * vCount <= INT32_MAX;
  KFbxGeometryBase::InitControlPoints(usable ? uCount * vCount : 0);
  mUCount = usable ? uCount : 0;
  mVCount = usable ? vCount : 0;
  mUForm = uForm;
  mVForm = vForm;
  FreeKnots();
  mUKnots = NewKnots(mUCount, mUOrder, mUForm, mUKnotLength);
  mVKnots = NewKnots(mVCount, mVOrder, mVForm, mVKnotLength);
}

bool KFbxNurbsSurface::IsRational() const {
  const KFbxVector4* points = GetControlPoints();
  // Looks at the weights themselves; a single one off by more than 1e-6 is enough.
  for (int i = 0; i < GetControlPointsCount(); ++i)
    if (std::fabs(points[i][3] - 1.0) > 1e-6) return true;
  return false;
}

// Compares each starting knot with up to order knots after it. One lower than the start fails, and
// so does a run of more than order knots equal within 1e-6. At order 3, a start of 0, 0, 0, 1
// passes and 0, 0, 0, 0 fails. With a knot count of 0 the loop does not run and the direction
// passes.
bool KFbxNurbsSurface::IsValidDirection(const double* knots, int knotCount, int order) {
  for (int i = 0; i <= knotCount - order - 1; ++i) {
    int equal = 1;
    for (int j = i + 1; j <= i + order && j < knotCount; ++j) {
      if (knots[j] < knots[i]) return false;
      if (std::fabs(knots[j] - knots[i]) <= 1e-6) ++equal;
    }
    if (equal > order) return false;
  }
  return true;
}

bool KFbxNurbsSurface::IsValidKnots() const {
  // A block that no longer fits its order, form and count is passed with the length its Readable
  // method reports, not with its allocated one.
  return IsValidDirection(mUKnots, ReadableUKnots(), mUOrder) && IsValidDirection(mVKnots, ReadableVKnots(), mVOrder);
}

bool KFbxNurbsSurface::ConnectObject(KFbxObject* object) {
  if (!object) return false;
  // An object that is already connected counts as success and is not connected a second time.
  for (int i = 0; i < GetSrcObjectCount(); ++i)
    if (GetSrcObject(nullptr, i) == object) return true;
  return ConnectSrcObject(object);
}

void KFbxNurbsSurface::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxNurbsSurface&>(other);
  // Clears the old knots and settings first; the orders must then be set before InitControlPoints
  // sizes the new blocks.
  Reset();
  mFlipUV = source.mFlipUV;
  mFlipClusters = source.mFlipClusters;
  mSurfaceMode = source.mSurfaceMode;
  mUOrder = source.mUOrder;
  mVOrder = source.mVOrder;
  mUStep = source.mUStep;
  mVStep = source.mVStep;
  InitControlPoints(source.mUCount, EForm(source.mUForm), source.mVCount, EForm(source.mVForm));
  // Copies a direction when the source's readable length matches the new block, so memcpy stays
  // within both; otherwise the new knots remain zero.
  if (mUKnots && source.ReadableUKnots() == mUKnotLength)
    std::memcpy(mUKnots, source.mUKnots, sizeof(double) * size_t(mUKnotLength));
  if (mVKnots && source.ReadableVKnots() == mVKnotLength)
    std::memcpy(mVKnots, source.mVKnots, sizeof(double) * size_t(mVKnotLength));
  mFlipNormals = source.mFlipNormals;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  // Goes backwards, so disconnecting one node does not shift the indices still to be visited.
  for (int i = GetSrcObjectCount(&nodeClass) - 1; i >= 0; --i)
    DisconnectSrcObject(GetSrcObject(&nodeClass, i));
  // The source's nodes are cloned, so the two surfaces do not share them. A clone that comes back
  // null is skipped.
  for (int i = 0; i < source.GetSrcObjectCount(&nodeClass); ++i)
    if (KFbxObject* clone = source.GetSrcObject(&nodeClass, i)->Clone()) ConnectObject(clone);
  KFbxGeometry::Copy(other);
}
