#pragma once
// KFbxLine: a geometry made of polylines: an ordered list of control-point
// indices cut into polylines by a strictly increasing list of end points (each
// the position of a polyline's last index). Every stored index lies within the
// control points and every end point within the index list.

#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryArray.h"

class KFbxLine : public KFbxGeometry {
public:
  static KFbxClassHandle ClassId();
  static KFbxLine* Create(KFbxKitManager* manager, const char* name);
  static KFbxLine* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxLine; }

  KFbxLine(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // "Renderable" (Bool, false) after the geometry's properties.
  bool ConstructProperties(bool firstOfClass) override;
  // Reset, then the geometry's content clean-up.
  void ContentClear() override;
  // Same class only: the geometry copy, then both arrays.
  void Copy(const KFbxObject& other) override;

  // No control points, indices, end points or layers.
  void Reset();
  // New indices are 0.
  void SetIndexArraySize(int count);
  int GetIndexArraySize() const { return mPointIndices.GetCount(); }
  bool SetPointIndexAt(int pointIndex, int position, bool asEndPoint = false);
  bool AddPointIndex(int pointIndex, bool asEndPoint = false);
  // -1 outside the array.
  int GetPointIndexAt(int position) const;
  // False unless 0 <= position < index count and above the last end point.
  bool AddEndPoint(int position);
  int GetEndPointCount() const { return mEndPoints.GetCount(); }
  int GetEndPointAt(int index) const;

  KFbxProperty Renderable;

private:
  KFbxGeometryArray<int32_t> mPointIndices;
  KFbxGeometryArray<int32_t> mEndPoints;
};
