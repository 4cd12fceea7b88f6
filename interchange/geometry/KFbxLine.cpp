/*
 * Stores polylines as one list of control-point indices plus a list of positions where each
 * polyline ends. With five indices and end points 2 and 4, positions 0 to 2 form the first
 * polyline and 3 to 4 the second. Control points have to be set before indices are added, because
 * an index is checked against their current number.
 */
#include "interchange/geometry/KFbxLine.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxLine::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLine); }

KFbxLine* KFbxLine::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLine>(ClassId(), manager, name);
}

KFbxLine* KFbxLine::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLine>(ClassId(), container, name);
}

bool KFbxLine::ConstructProperties(bool firstOfClass) {
  KFbxGeometry::ConstructProperties(firstOfClass);
  const bool off = false;
  KFbxPropertyBool::Init(Renderable, this, "Renderable", KFbxGetBuiltInDataType(eDTBool), &off, firstOfClass, 0);
  return true;
}

void KFbxLine::Reset() {
  ControlPointArray().Clear();
  mPointIndices.Clear();
  mEndPoints.Clear();
  RemoveAllLayers();
}

void KFbxLine::ContentClear() {
  Reset();
  KFbxGeometry::ContentClear();
}

void KFbxLine::Copy(const KFbxObject& other) {
  // The class test has to come before the static_cast below, which checks nothing itself.
  if (&other == this || !IsSameClass(other)) return;
  KFbxGeometry::Copy(other);
  const auto& source = static_cast<const KFbxLine&>(other);
  mPointIndices.Assign(source.mPointIndices);
  mEndPoints.Assign(source.mEndPoints);
}

void KFbxLine::SetIndexArraySize(int count) {
  if (count >= 0) mPointIndices.SetCount(count);
}

// The index is written before the end point is tried, so with asEndPoint a false answer can also
// mean that the index was stored but its position was not above the last end point.
bool KFbxLine::SetPointIndexAt(int pointIndex, int position, bool asEndPoint) {
  if (position < 0 || position >= GetIndexArraySize() || pointIndex < 0 || pointIndex >= ControlPointCount())
    return false;
  mPointIndices[position] = pointIndex;
  return asEndPoint ? AddEndPoint(position) : true;
}

bool KFbxLine::AddPointIndex(int pointIndex, bool asEndPoint) {
  if (pointIndex < 0 || pointIndex >= ControlPointCount()) return false;
  const int position = mPointIndices.Add(pointIndex);
  if (position < 0) return false;
  return asEndPoint ? AddEndPoint(position) : true;
}

int KFbxLine::GetPointIndexAt(int position) const {
  return position >= 0 && position < GetIndexArraySize() ? mPointIndices[position] : -1;
}

// Comparing with the last entry alone is enough to keep the list strictly increasing. After end
// point 4, both 4 and 3 are refused, so end points must be added from front to back.
bool KFbxLine::AddEndPoint(int position) {
  if (position < 0 || position >= GetIndexArraySize()) return false;
  const int count = mEndPoints.GetCount();
  if (count > 0 && position <= mEndPoints[count - 1]) return false;
  return mEndPoints.Add(position) >= 0;
}

int KFbxLine::GetEndPointAt(int index) const {
  return index >= 0 && index < mEndPoints.GetCount() ? mEndPoints[index] : -1;
}
