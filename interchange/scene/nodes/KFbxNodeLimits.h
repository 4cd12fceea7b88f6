#pragma once
// Transform limits of a node: one KFbxLimits record for each of translation,
// rotation and scaling. A record keeps its flags in one word (bit 0 active,
// bits 1-3 minimum active for x, y, z, bits 4-6 maximum active) with a minimum
// and a maximum vector. The properties of the node mirror these records
// (KFbxNode::UpdatePivotsAndLimitsFromProperties and the reverse).

#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxNode;

class KFbxLimits {
public:
  enum EBit : uint32_t {
    eActive = 0x1,
    eMinX = 0x2,
    eMinY = 0x4,
    eMinZ = 0x8,
    eMaxX = 0x10,
    eMaxY = 0x20,
    eMaxZ = 0x40
  };

  KFbxLimits() = default;
  // Flags and the x, y, z of the three vectors; the fourth components become 1.
  KFbxLimits(const KFbxLimits& other);
  // Flags and the x, y, z of the three vectors; the fourth components stay.
  KFbxLimits& operator=(const KFbxLimits& other);

  void SetActive(bool active) { SetBit(eActive, active); }
  bool GetActive() const { return (mFlags & eActive) != 0; }
  void SetMinActive(bool x, bool y, bool z) { SetAxisBits(eMinX, x, y, z); }
  void GetMinActive(bool& x, bool& y, bool& z) const { GetAxisBits(eMinX, x, y, z); }
  void SetMaxActive(bool x, bool y, bool z) { SetAxisBits(eMaxX, x, y, z); }
  void GetMaxActive(bool& x, bool& y, bool& z) const { GetAxisBits(eMaxX, x, y, z); }
  // Any minimum or maximum bit (the active bit aside).
  bool IsAnyBoundActive() const { return (mFlags & 0x7e) != 0; }
  // x, y, z only; GetMin and GetMax answer them with a fourth component 0.
  void SetMin(const KFbxVector4& minimum) { SetXYZ(mMin, minimum); }
  KFbxVector4 GetMin() const { return KFbxVector4(mMin[0], mMin[1], mMin[2]); }
  void SetMax(const KFbxVector4& maximum) { SetXYZ(mMax, maximum); }
  KFbxVector4 GetMax() const { return KFbxVector4(mMax[0], mMax[1], mMax[2]); }
  // The third vector carried with the limits (copied, not used by the clamping).
  const KFbxVector4& GetExtra() const { return mExtra; }
  void SetExtra(const KFbxVector4& extra) { SetXYZ(mExtra, extra); }
  uint32_t GetFlags() const { return mFlags; }
  // result's x, y, z := value's, each clamped by its active bounds (minimum
  // first, then maximum, so the maximum wins when min > max); the active
  // bit is not consulted. result's fourth component is left alone.
  void Apply(KFbxVector4& result, const KFbxVector4& value) const;
  // The same into a copy of the vector.
  KFbxVector4 Apply(const KFbxVector4& vector) const {
    KFbxVector4 result = vector;
    Apply(result, vector);
    return result;
  }
  // Same flags and exactly equal x, y, z of both vectors.
  bool operator==(const KFbxLimits& other) const;

private:
  static void SetXYZ(KFbxVector4& to, const KFbxVector4& from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
  void SetBit(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
  // The x, y, z bits starting at bit `first`.
  void SetAxisBits(uint32_t first, bool x, bool y, bool z);
  void GetAxisBits(uint32_t first, bool& x, bool& y, bool& z) const;

  uint32_t mFlags = 0;
  KFbxVector4 mMin{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 mMax{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 mExtra{0.0, 0.0, 0.0, 1.0};
};

class KFbxNodeLimits {
public:
  explicit KFbxNodeLimits(KFbxNode* owner = nullptr) : mOwner(owner) {}
  // Copies the three records; the owner stays.
  KFbxNodeLimits& operator=(const KFbxNodeLimits& other);
  KFbxNodeLimits(const KFbxNodeLimits&) = delete;

  KFbxNode* GetNode() const { return mOwner; }
  KFbxNode* GetOwner() const { return mOwner; }
  void SetOwner(KFbxNode* owner) { mOwner = owner; }
  KFbxLimits& GetTranslationLimits() { return mTranslation; }
  KFbxLimits& GetRotationLimits() { return mRotation; }
  KFbxLimits& GetScalingLimits() { return mScaling; }
  const KFbxLimits& GetTranslationLimits() const { return mTranslation; }
  const KFbxLimits& GetRotationLimits() const { return mRotation; }
  const KFbxLimits& GetScalingLimits() const { return mScaling; }
  // Bit 0x1 of each record; the bound bits stay as they are.
  void SetTranslationActive(bool active) { mTranslation.SetActive(active); }
  bool GetTranslationActive() const { return mTranslation.GetActive(); }
  void SetRotationActive(bool active) { mRotation.SetActive(active); }
  bool GetRotationActive() const { return mRotation.GetActive(); }
  void SetScalingActive(bool active) { mScaling.SetActive(active); }
  bool GetScalingActive() const { return mScaling.GetActive(); }

private:
  KFbxNode* mOwner;
  KFbxLimits mTranslation;
  KFbxLimits mRotation;
  KFbxLimits mScaling;
};

// A short-lived view over one node's limits in the vocabulary of the legacy
// "Limits" block: per component (0 translation, 1 rotation, 2 scaling) an
// "auto" and an "enable" switch, a default, a minimum and a maximum; the
// rotation type and axis (the owner's rotation order and post-rotation of
// set 0) and an axis length (KFbxLimitsUtility.cpp). Other component codes
// are ignored (getters answer the zero vector, true for auto, false for
// enable).
class KFbxLimitsUtility {
public:
  explicit KFbxLimitsUtility(KFbxNodeLimits* limits) : mLimits(limits) {}
  KFbxNodeLimits* GetLimits() const { return mLimits; }
  double GetScaleFactor() const { return mAxisLength; }

  // The active flag becomes !isAuto; rotation made not auto also sets the
  // owner's rotation-space-for-limits-only flag of set 0.
  void SetAuto(int type, bool isAuto);
  bool GetAuto(int type) const;
  // All six minimum/maximum bits follow enable when they disagree with it.
  void SetEnable(int type, bool enable);
  bool GetEnable(int type) const;
  // Translation and scaling: minimum and maximum; rotation: the pre-rotation.
  void SetDefault(int type, const KFbxVector4& v);
  KFbxVector4 GetDefault(int type) const;
  void SetMin(int type, const KFbxVector4& v);
  KFbxVector4 GetMin(int type) const;
  void SetMax(int type, const KFbxVector4& v);
  KFbxVector4 GetMax(int type) const;
  // Rotation order 0 for true, 6 (spheric) for false; "RType" is 1 unless
  // the order is 6, "RClampType" 1 only then.
  void SetRotationType(bool type);
  int GetRotationType() const;
  int GetClampType() const;
  void SetRotationAxis(const KFbxVector4& v);
  KFbxVector4 GetRotationAxis() const;
  void SetAxisLength(double length) { mAxisLength = length; }
  double GetAxisLength() const { return mAxisLength; }
  // The auto components' limits from the node's pose (static values).
  void UpdateAutoLimits(KFbxNode* node);
  // The direction of the node's main child; the farthest control point as
  // the last resort.
  KFbxVector4 GetBoneAxis(KFbxNode* node) const;
  // The longest control point of the node's geometry (first on ties);
  // (0, 0, 0, 1) without one.
  KFbxVector4 GetFarthestControlPoint(KFbxNode* node) const;

private:
  KFbxLimits* Component(int type) const;
  KFbxNode* Owner() const { return mLimits ? mLimits->GetOwner() : nullptr; }

  KFbxNodeLimits* mLimits;
  double mAxisLength = 1.0;
};
