#pragma once
// Trimmed NURBS surfaces. KFbxBoundary is one closed loop in a surface's
// parameter plane: a chain of planar NURBS curves (its KFbxNurbsCurve
// sources, in connection order) and the "OuterBoundary" flag.
// KFbxTrimNurbsSurface holds its base surface (the first KFbxNurbsSurface
// source) and its boundaries (KFbxBoundary sources) grouped into regions: one
// outer boundary followed by its holes. Region list item r is the index, among
// all boundary sources, of the last boundary of region r.
//
// Boundaries and curves are separate objects: ClearBoundaries and ClearCurves
// destroy them, the destructors do not.

#include "interchange/geometry/KFbxGeometry.h"

class KFbxNurbsCurve;
class KFbxNurbsSurface;

// Connects source to destination's root property; false when either is null.
bool KFbxConnectSource(KFbxObject* destination, KFbxObject* source);
// Whether segments p0-p1 and q0-q1 meet in the x-y plane; parallel or
// collinear segments do not.
bool KFbxSegmentsIntersect2D(const KFbxVector4& p0, const KFbxVector4& p1, const KFbxVector4& q0,
                             const KFbxVector4& q1);

class KFbxBoundary : public KFbxGeometry {
public:
  static KFbxClassHandle ClassId();
  static KFbxBoundary* Create(KFbxKitManager* manager, const char* name);
  static KFbxBoundary* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxBoundary; }

  KFbxBoundary(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // "OuterBoundary" (Bool), set to false on every construction.
  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: ClearCurves, the geometry copy, then clones of the source's curves.
  void Copy(const KFbxObject& other) override;

  bool AddCurve(KFbxNurbsCurve* curve);
  int GetCurveCount() const;
  KFbxNurbsCurve* GetCurve(int index) const;
  // Destroys every curve, last first.
  void ClearCurves();
  void CopyCurves(const KFbxBoundary& other);
  void ClearOuterFlag();
  bool IsOuter() const;

  // Curves of dimension 2: one closed or periodic curve, or several open
  // ones; with checkJoints, consecutive clamped curves (the last paired with
  // the first) must meet within 1e-6.
  bool IsValid(bool checkJoints = true) const;
  bool IsCounterClockwise() const;
  // Odd number of crossings of a vertical ray up from the point.
  bool IsPointInside(const KFbxVector4& point) const;
  // A point 0.01 from the first control point, along the bisector of the
  // first and last edges, on the inner side.
  KFbxVector4 ComputePointInside() const;

  KFbxProperty OuterBoundary;
};

class KFbxTrimNurbsSurface : public KFbxGeometry {
public:
  static KFbxClassHandle ClassId();
  static KFbxTrimNurbsSurface* Create(KFbxKitManager* manager, const char* name);
  static KFbxTrimNurbsSurface* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxTrimNurbsSurface; }

  KFbxTrimNurbsSurface(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // Same class only: the source's boundaries cloned, its base surface shared,
  // flip normals and region list copied.
  void Copy(const KFbxObject& other) override;

  // The base surface's control points; without one 0, and null with error 6.
  int ControlPointCount() const override;
  KFbxVector4* ControlPointData() const override;
  // Forwards the point and its normal to the base surface, if any.
  void SetControlPointAt(const KFbxVector4& position, const KFbxVector4& normal, int index);

  void SetNurbsSurface(KFbxNurbsSurface* surface);
  KFbxNurbsSurface* GetNurbsSurface() const;

  void SetFlipNormals(bool flip) { mFlipNormals = flip; }
  bool GetFlipNormals() const { return mFlipNormals != 0; }

  // Both make the next AddBoundary start a region.
  void BeginTrimRegion() { mNewRegion = 1; }
  void EndTrimRegion() { mNewRegion = 1; }
  // Connects the boundary; it is outer when it starts a region.
  bool AddBoundary(KFbxBoundary* boundary);
  int GetTrimRegionCount() const { return mRegions.GetCount(); }
  // -1 outside the regions.
  int GetBoundaryCount(int region) const;
  // Null outside the region or its boundaries.
  KFbxBoundary* GetBoundary(int index, int region) const;
  // Destroys every boundary, last region first, and empties the region list.
  void ClearBoundaries();
  void CopyBoundaries(const KFbxTrimNurbsSurface& other);
  // The region list from the boundaries' "OuterBoundary" flags (a first
  // boundary flagged inner is made outer).
  void RebuildTrimRegions();
  bool IsValidRegion(int region, bool checkJoints = true) const;
  bool IsValid(bool checkJoints = true) const;

  const KPtrArray<int32_t>& GetRegionList() const { return mRegions; }

private:
  int BoundarySourceCount() const;
  KFbxBoundary* BoundarySource(int index) const;

  uint8_t mFlipNormals = 0;
  KPtrArray<int32_t> mRegions;
  uint8_t mNewRegion = 1;
};
