#pragma once
// Geometries besides the mesh: the parametric patch, the older NURBS surface
// ("Nurb"), the subdivision surface holding one mesh per level, and the
// procedural geometry with no data of its own. The control points are the
// surface's points, U count x V count of them, row after row.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/geometry/KFbxGeometry.h"

class KFbxMesh;

class KFbxPatch : public KFbxGeometry {
public:
  // The file's "PatchType" texts; readers map any other to eLinear.
  enum EPatchType { eBezier = 0, eBezierQuadric = 1, eCardinal = 2, eBSpline = 3, eLinear = 4 };

  static KFbxClassHandle ClassId();
  static KFbxPatch* Create(KFbxKitManager* manager, const char* name);
  static KFbxPatch* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxPatch; }

  KFbxPatch(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // Back to the defaults, then the geometry's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Same class only: every field, control points sized, the geometry's copy.
  void Copy(const KFbxObject& other) override;
  // Content stream: U type, V type, U count, V count, U step, V step (int32
  // each), the six flags (one byte each: U closed, V closed, U capped first
  // and second, V capped first and second), the surface mode (int32), then
  // the geometry's content.
  bool WriteContent(KFbxStream& stream) const override;
  bool ReadContent(KFbxStream& stream) override;

  // Stores the counts and types and sizes the control points to U x V.
  void InitControlPoints(int uCount, int uType, int vCount, int vType);
  void SetStep(int uStep, int vStep) {
    mUStep = uStep;
    mVStep = vStep;
  }
  void SetClosed(bool u, bool v) {
    mUClosed = u;
    mVClosed = v;
  }
  void SetUCapped(bool first, bool second) {
    mUCappedFirst = first;
    mUCappedSecond = second;
  }
  void SetVCapped(bool first, bool second) {
    mVCappedFirst = first;
    mVCappedSecond = second;
  }
  void SetSurfaceMode(int mode) { mSurfaceMode = mode; }

  int GetPatchUType() const { return mUType; }
  int GetPatchVType() const { return mVType; }
  int GetUCount() const { return mUCount; }
  int GetVCount() const { return mVCount; }
  int GetUStep() const { return mUStep; }
  int GetVStep() const { return mVStep; }
  bool GetUClosed() const { return mUClosed; }
  bool GetVClosed() const { return mVClosed; }
  bool GetUCappedFirst() const { return mUCappedFirst; }
  bool GetUCappedSecond() const { return mUCappedSecond; }
  bool GetVCappedFirst() const { return mVCappedFirst; }
  bool GetVCappedSecond() const { return mVCappedSecond; }
  int GetSurfaceMode() const { return mSurfaceMode; }

private:
  void ResetPatch();

  int32_t mUType = eLinear, mVType = eLinear;
  int32_t mUCount = 0, mVCount = 0;
  int32_t mUStep = 0, mVStep = 0;
  bool mUClosed = false, mVClosed = false;
  bool mUCappedFirst = false, mUCappedSecond = false;
  bool mVCappedFirst = false, mVCappedSecond = false;
  int32_t mSurfaceMode = 4;
};

class KFbxNurb : public KFbxGeometry {
public:
  // The file's "Form" texts: "Periodic", "Closed", "Open".
  enum ENurbType { ePeriodic = 0, eClosed = 1, eOpen = 2 };

  static KFbxClassHandle ClassId();
  static KFbxNurb* Create(KFbxKitManager* manager, const char* name);
  static KFbxNurb* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxNurb; }

  KFbxNurb(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}
  ~KFbxNurb() override;

  void Destroy(bool recursive, bool dependents) override;
  // Same class only: settings, counts and types, knots and multiplicities,
  // then the geometry's copy.
  void Copy(const KFbxObject& other) override;

  // Sizes the control points, stores counts and types, allocates both knot
  // vectors at their lengths for the current orders (contents unset) and
  // both multiplicity arrays (all 1).
  void InitControlPoints(int uCount, int uType, int vCount, int vType);
  void SetOrder(int u, int v) {
    mUOrder = u;
    mVOrder = v;
  }
  void SetStep(int u, int v) {
    mUStep = u;
    mVStep = v;
  }
  void SetSurfaceMode(int mode) { mSurfaceMode = mode; }
  void SetTransposeUV(bool on) { mTransposeUV = on; }
  void SetTransposeLinks(bool on) { mTransposeLinks = on; }

  int GetUOrder() const { return mUOrder; }
  int GetVOrder() const { return mVOrder; }
  int GetUCount() const { return mUCount; }
  int GetVCount() const { return mVCount; }
  int GetUStep() const { return mUStep; }
  int GetVStep() const { return mVStep; }
  int GetNurbUType() const { return mUType; }
  int GetNurbVType() const { return mVType; }
  int GetSurfaceMode() const { return mSurfaceMode; }
  bool GetTransposeUV() const { return mTransposeUV; }
  bool GetTransposeLinks() const { return mTransposeLinks; }

  double* GetUKnotVector() const { return mUKnots; }
  double* GetVKnotVector() const { return mVKnots; }
  int* GetUMultiplicity() const { return mUMultiplicity; }
  int* GetVMultiplicity() const { return mVMultiplicity; }
  // Lengths the knot vectors were allocated with.
  int GetUKnotVectorLength() const { return mUKnotsAllocated; }
  int GetVKnotVectorLength() const { return mVKnotsAllocated; }
  // n + 2k - 1 periodic, n + k + 1 closed, n + k open.
  int GetUKnotCount() const { return KnotCount(mUCount, mUOrder, mUType); }
  int GetVKnotCount() const { return KnotCount(mVCount, mVOrder, mVType); }
  // n periodic, n - k + 2 closed, n - k + 1 open; -1 without control points.
  int GetUSpanCount() const { return SpanCount(mUCount, mUOrder, mUType); }
  int GetVSpanCount() const { return SpanCount(mVCount, mVOrder, mVType); }

  static int KnotCount(int count, int order, int type);

private:
  int SpanCount(int count, int order, int type) const;
  void ResetNurb();

  int32_t mUOrder = 0, mVOrder = 0;
  int32_t mUCount = 0, mVCount = 0;
  int32_t mUStep = 0, mVStep = 0;
  int32_t mUType = eOpen, mVType = eOpen;
  double* mUKnots = nullptr;
  double* mVKnots = nullptr;
  int32_t* mUMultiplicity = nullptr;
  int32_t* mVMultiplicity = nullptr;
  // Lengths the knot vectors were allocated with (orders may change later).
  int32_t mUKnotsAllocated = 0, mVKnotsAllocated = 0;
  int32_t mSurfaceMode = 4;
  bool mTransposeUV = false, mTransposeLinks = false;
};

class KFbxSubdiv : public KFbxGeometry {
public:
  static KFbxClassHandle ClassId();
  static KFbxSubdiv* Create(KFbxKitManager* manager, const char* name);
  static KFbxSubdiv* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxSubdiv; }

  KFbxSubdiv(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // Level count 0 (or less) holds no level.
  void InitLevels(int levelCount, int scheme, int pattern);
  // Ignored outside the levels; makes the level the current one.
  void SetLevelMesh(int level, KFbxMesh* mesh);
  bool SetBaseMesh(KFbxMesh* mesh);
  bool SetFinestMesh(KFbxMesh* mesh);
  KFbxMesh* GetBaseMesh() const;
  KFbxMesh* GetFinestMesh() const;
  // Levels 1 to count - 1 (level 0: GetBaseMesh); null otherwise.
  KFbxMesh* GetLevelMesh(int level) const;
  KFbxMesh* GetMostRefinedMesh() const;
  int GetLevelCount() const { return mLevelCount; }
  int GetCurrentLevel() const { return mCurrentLevel; }
  void SetCurrentLevel(int level) { mCurrentLevel = level; }
  int GetScheme() const { return mScheme; }
  void SetScheme(int scheme) { mScheme = scheme; }
  int GetPattern() const { return mPattern; }
  void SetPattern(int pattern) { mPattern = pattern; }
  int GetSmoothness() const { return mSmoothness; }
  void SetSmoothness(int smoothness) { mSmoothness = smoothness; }

private:
  // Not owned.
  KPtrArray<KFbxMesh*> mLevels;
  KFbxMesh* mBase = nullptr;
  KFbxMesh* mFinest = nullptr;
  int32_t mCurrentLevel = 0, mLevelCount = 0, mScheme = 0, mPattern = 0, mSmoothness = 0;
};

class KFbxProceduralGeometry : public KFbxGeometry {
public:
  static KFbxClassHandle ClassId();
  static KFbxProceduralGeometry* Create(KFbxKitManager* manager, const char* name);
  static KFbxProceduralGeometry* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxProceduralGeometry(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}
};
