#pragma once
// KFbxNurbsSurface: a geometry holding one NURBS surface: U count x V count
// weighted control points (U index fastest), and per direction an order, a
// form, a display step and a knot vector of n + k (open), n + k + 1 (closed)
// or n + 2k - 1 (periodic) values. Surface forms differ from the curve's: 0
// periodic, 1 closed, 2 open. Filling order: SetOrder, SetStep,
// SetSurfaceMode, InitControlPoints, control points, knot vectors. A direction
// whose order is unset or above its count gets no knot vector; new knot
// vectors are zeroed.

#include "interchange/geometry/KFbxGeometry.h"

class KFbxNurbsSurface : public KFbxGeometry {
public:
  // The file's "Form" texts: "Periodic", "Closed", "Open". Over int, like the
  // curve's.
  enum EForm : int { ePeriodic = 0, eClosed = 1, eOpen = 2 };

  static KFbxClassHandle ClassId();
  static KFbxNurbsSurface* Create(KFbxKitManager* manager, const char* name);
  static KFbxNurbsSurface* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxNurbsSurface; }

  KFbxNurbsSurface(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}
  ~KFbxNurbsSurface() override;

  // Reset, then the geometry's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Same class only (see the source's comments in the implementation).
  void Copy(const KFbxObject& other) override;

  void SetOrder(int uOrder, int vOrder) {
    mUOrder = uOrder;
    mVOrder = vOrder;
  }
  int GetUOrder() const { return mUOrder; }
  int GetVOrder() const { return mVOrder; }
  void SetStep(int uStep, int vStep) {
    mUStep = uStep;
    mVStep = vStep;
  }
  int GetUStep() const { return mUStep; }
  int GetVStep() const { return mVStep; }
  void SetSurfaceMode(int mode) { mSurfaceMode = mode; }
  int GetSurfaceMode() const { return mSurfaceMode; }
  void SetFlipNormals(bool flip) { mFlipNormals = flip; }
  bool GetFlipNormals() const { return mFlipNormals != 0; }
  void SetFlipUVOnWrite(bool flip) { mFlipUV = flip; }
  bool GetFlipUVOnWrite() const { return mFlipUV != 0; }
  void SetFlipClusterIndicesOnWrite(bool flip) { mFlipClusters = flip; }
  bool GetFlipClusterIndicesOnWrite() const { return mFlipClusters != 0; }

  void InitControlPoints(int uCount, EForm uForm, int vCount, EForm vForm);
  int GetUCount() const { return mUCount; }
  int GetVCount() const { return mVCount; }
  EForm GetUType() const { return EForm(mUForm); }
  EForm GetVType() const { return EForm(mVForm); }
  int GetUKnotCount() const { return KnotCount(mUCount, mUOrder, mUForm); }
  int GetVKnotCount() const { return KnotCount(mVCount, mVOrder, mVForm); }
  // GetUKnotCount / GetVKnotCount values; null while there is none.
  double* GetUKnotVector() const { return mUKnots; }
  double* GetVKnotVector() const { return mVKnots; }
  // Lengths the knot vectors were allocated with.
  int GetUKnotVectorLength() const { return mUKnots ? mUKnotLength : 0; }
  int GetVKnotVectorLength() const { return mVKnots ? mVKnotLength : 0; }
  // -1 without control points.
  int GetUSpanCount() const { return SpanCount(mUCount, mUOrder, mUForm); }
  int GetVSpanCount() const { return SpanCount(mVCount, mVOrder, mVForm); }
  bool IsRational() const;
  // Each knot vector non-decreasing with no value repeated more than order times.
  bool IsValidKnots() const;

  // True when the object already is a source; else connects it as one.
  bool ConnectObject(KFbxObject* object);
  bool DisconnectObject(KFbxObject* object) { return object && DisconnectSrcObject(object); }

  // Frees both knot vectors; every member back to its construction value.
  void Reset();

  // Knot-vector length of a direction: n + 2k - 1 periodic, n + k + 1
  // closed, n + k open; span count: n, n - k + 2, n - k + 1 (the older NURB
  // class shares both).
  static int KnotCount(int count, int order, int form);
  static int SpanCountOf(int count, int order, int form);

private:
  int SpanCount(int count, int order, int form) const;
  static bool IsValidDirection(const double* knots, int knotCount, int order);
  static double* NewKnots(int count, int order, int form, int32_t& length);
  int ReadableUKnots() const { return mUKnots && mUKnotLength == GetUKnotCount() ? mUKnotLength : 0; }
  int ReadableVKnots() const { return mVKnots && mVKnotLength == GetVKnotCount() ? mVKnotLength : 0; }
  void FreeKnots();

  int32_t mUOrder = 0, mVOrder = 0;
  int32_t mUCount = 0, mVCount = 0;
  int32_t mUStep = 0, mVStep = 0;
  int32_t mUForm = eOpen, mVForm = eOpen;
  double* mUKnots = nullptr;
  double* mVKnots = nullptr;
  int32_t mSurfaceMode = 4;
  uint8_t mFlipUV = 0;
  uint8_t mFlipClusters = 0;
  uint8_t mFlipNormals = 0;
  int32_t mUKnotLength = 0, mVKnotLength = 0;
};

// The file texts of the surface forms ("Periodic", "Closed", "Open"); null for others.
const char* KFbxNurbsSurfaceFormName(int form);
