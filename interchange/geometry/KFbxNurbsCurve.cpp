/*
 * Sets up, copies, queries and samples a NURBS curve whose knots live in one block owned by the
 * object. The order must be set before InitControlPoints, which stores the form, creates the
 * points and sizes the knot block from all three. Changing the order afterwards can make the
 * block's length disagree with GetKnotCount; ReadableKnots then answers 0, and the knot tests and
 * Tessellate treat the curve as having no knots. TessellateToLine turns the samples of Tessellate
 * into a separate line object.
 */
#include "interchange/geometry/KFbxNurbsCurve.h"

#include "interchange/base/animation/KFbxBSpline.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLine.h"

#include <cmath>
#include <cstring>

KFbxClassHandle KFbxNurbsCurve::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxNurbsCurve); }

KFbxNurbsCurve* KFbxNurbsCurve::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNurbsCurve>(ClassId(), manager, name);
}

KFbxNurbsCurve* KFbxNurbsCurve::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNurbsCurve>(ClassId(), container, name);
}

const char* KFbxNurbsCurveFormName(int form) {
  switch (form) {
    case KFbxNurbsCurve::eOpen: return "Open";
    case KFbxNurbsCurve::eClosed: return "Closed";
    case KFbxNurbsCurve::ePeriodic: return "Periodic";
    default: return nullptr;
  }
}

KFbxNurbsCurve::~KFbxNurbsCurve() { FreeKnots(); }

// Pointer and length are cleared together, so the destructor does not free the block again after
// Destroy.
void KFbxNurbsCurve::FreeKnots() {
  KFbxFree(mKnots);
  mKnots = nullptr;
  mKnotLength = 0;
}

// Form, dimension and rational flag keep their values.
void KFbxNurbsCurve::Reset() {
  FreeKnots();
  mOrder = -1;
  mStep = 16;
}

void KFbxNurbsCurve::Destroy(bool recursive, bool dependents) {
  Reset();
  KFbxGeometry::Destroy(recursive, dependents);
}

void KFbxNurbsCurve::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxNurbsCurve&>(other);
  FreeKnots();
  // The order has to be in place before InitControlPoints, which derives the knot length from it.
  mOrder = source.mOrder;
  mStep = source.mStep;
  mDimension = source.mDimension;
  InitControlPoints(source.GetControlPointsCount(), EForm(source.mForm));
  const int knots = source.ReadableKnots();
  // Knots are taken over when the source's block is readable and of equal length; otherwise the
  // new ones stay zero.
  if (mKnots && knots == mKnotLength && knots > 0) std::memcpy(mKnots, source.mKnots, sizeof(double) * size_t(knots));
  // Runs last because InitControlPoints has just zeroed the control points.
  KFbxGeometry::Copy(other);
}

void KFbxNurbsCurve::InitControlPoints(int count, EForm form) {
  // Form and count are set before GetKnotCount reads them below.
  mForm = form;
  KFbxGeometryBase::InitControlPoints(count);
  FreeKnots();
  if (mOrder < 1 || count < mOrder) return;
  const int knots = GetKnotCount();
  if (knots <= 0) return;
  mKnots = static_cast<double*>(KFbxAllocateZeroed(size_t(knots), sizeof(double)));
  if (mKnots) mKnotLength = knots;
}

// Equals EffectiveCount plus the order in each form. Five points of order 4 need 9 knots open, 10
// closed and 12 periodic.
int KFbxNurbsCurve::GetKnotCount() const {
  const int p = GetControlPointsCount();
  const int k = mOrder;
  switch (mForm) {
    case eClosed: return p + k + 1;
    case ePeriodic: return p + 2 * k - 1;
    default: return p + k;
  }
}

// Five points of order 4 give 2 spans open, 3 closed and 5 periodic.
int KFbxNurbsCurve::GetSpanCount() const {
  const int p = GetControlPointsCount();
  if (p == 0) return -1;
  switch (mForm) {
    case eClosed: return p - mOrder + 2;
    case ePeriodic: return p;
    default: return p - mOrder + 1;
  }
}

int KFbxNurbsCurve::EffectiveCount() const {
  const int p = GetControlPointsCount();
  switch (mForm) {
    case eClosed: return p + 1;
    case ePeriodic: return p + mOrder - 1;
    default: return p;
  }
}

bool KFbxNurbsCurve::IsRational() const {
  const KFbxVector4* points = GetControlPoints();
  for (int i = 0; i < GetControlPointsCount(); ++i)
    if (std::fabs(points[i][3] - 1.0) > 1e-6) return true;
  return false;
}

// Compares exactly, without a tolerance. At order 4 the knots 0, 0, 0, 0, 1, 1, 1, 1 pass. At
// order 1 there is nothing to compare, so one readable knot is enough.
bool KFbxNurbsCurve::HasClampedEnds() const {
  const int count = ReadableKnots();
  const int k = mOrder;
  if (count < 1 || k < 1 || count < k) return false;
  for (int i = 1; i < k; ++i)
    if (mKnots[i] != mKnots[0] || mKnots[count - 1 - i] != mKnots[count - 1]) return false;
  return true;
}

bool KFbxNurbsCurve::HasBezierKnots() const {
  const int count = ReadableKnots();
  const int d = mOrder - 1;
  // The first and last knot are left out, and the rest must divide into runs of d. At order 4, the
  // knots 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2 leave nine inner ones in three runs of three.
  if (d < 1 || count < 2 || (count - 2) % d != 0) return false;
  for (int h = 1; h < count - 1; h += d)
    for (int i = h + 1; i < h + d && i < count; ++i)
      if (mKnots[i] != mKnots[h]) return false;
  return true;
}

// Walks the distinct knots and samples from each one towards the next, leaving out the far end,
// which the next knot supplies. An open curve of order 4 with five points and the knots 0, 0, 0,
// 0, 1, 2, 2, 2, 2 has m = 6, so 16 steps give 16 + 16 + 1 = 33 points.
int KFbxNurbsCurve::Tessellate(KFbxVector4Array& points, int steps) const {
  const int knotCount = ReadableKnots();
  const int effective = EffectiveCount();
  const int p = mOrder - 1;
  if (p < 0 || knotCount < 1 || GetControlPointsCount() < 1) return 0;
  const int last = effective - 1;
  const int m = knotCount < effective + 1 ? knotCount : effective + 1;
  int added = 0;
  int index = 0;
  while (index < m) {
    const double u0 = mKnots[index];
    const bool lastIndex = index == m - 1;
    int next = index + 1;
    if (!lastIndex) {
      // Repeated knots are stepped over as one, so a span of zero length yields no duplicate
      // samples.
      while (next < m && mKnots[next] == u0)
        ++next;
    }
    const double u1 = next < knotCount ? mKnots[next] : u0;
    const int samples = lastIndex ? 1 : steps;
    if (steps >= 1) {
      for (int i = 0; i < samples; ++i) {
        const double u = lastIndex ? u0 : u0 + i * (u1 - u0) / samples;
        if (u < 0.0) continue;
        const KFbxVector4 point = KFbxNurbsCurvePoint(last, GetControlPointsCount(), EvaluationForm(), p, u, mKnots,
                                                      knotCount, GetControlPoints());
        // A sample with a negative fourth component is dropped, and one that the array fails to
        // store is not counted.
        if (point[3] >= 0.0 && points.Add(point[0], point[1], point[2], 1.0) >= 0) ++added;
      }
    }
    index = next;
  }
  return added;
}

KFbxLine* KFbxNurbsCurve::TessellateToLine(int steps) const {
  KFbxVector4Array points;
  const int count = Tessellate(points, steps);
  if (count <= 0) return nullptr;
  KFbxLine* line = KFbxLine::Create(GetManager(), GetName());
  if (!line) return nullptr;
  line->InitControlPoints(count);
  line->SetIndexArraySize(count);
  for (int i = 0; i < count; ++i) {
    KFbxVector4 point;
    points.GetAt(i, point);
    line->SetControlPointAt(point, i);
    line->SetPointIndexAt(i, i);
  }
  // The last index closes the single run that holds the samples in order.
  line->AddEndPoint(count - 1);
  return line;
}
