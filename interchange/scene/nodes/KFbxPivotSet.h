#pragma once
// The private form of a node's transform: a pivot set (nine optional vectors
// and three per-set values) and the transform cache of the set the scene
// evaluator works with.

#include "interchange/base/math/KFbxPivotCache.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxPivotSet {
public:
  // Vector slots in record order.
  enum EVector {
    eRotationOffset,
    eRotationPivot,
    ePreRotation,
    ePostRotation,
    eScalingOffset,
    eScalingPivot,
    eGeometricTranslation,
    eGeometricRotation,
    eGeometricScaling,
    eVectorCount
  };

  KFbxPivotSet() = default;
  KFbxPivotSet(const KFbxPivotSet&) = delete;
  KFbxPivotSet& operator=(const KFbxPivotSet&) = delete;
  ~KFbxPivotSet() { Reset(); }

  // Frees the vectors; order 0, flag 0, mode 0, state 1.
  void Reset();
  // The stored vector, else the slot's default: (0, 0, 0, 1), or (1, 1, 1, 1)
  // for geometric scaling.
  const KFbxVector4& GetVector(int slot) const;
  bool HasVector(int slot) const { return mVectors[slot] != nullptr; }
  // Copies x, y, z (w 1) into the slot, allocating it when missing; false
  // when that allocation fails.
  bool StoreVector(int slot, const KFbxVector4& value);
  static const KFbxVector4& DefaultVector(int slot);
  // The shared record read for a set that has none (always in reset state).
  static const KFbxPivotSet& Default();

  int32_t rotationOrder = 0;
  uint8_t rotationSpaceForLimitOnly = 0;
  int32_t quaternionInterpolation = 0;
  int32_t state = 1;

private:
  KFbxVector4* mVectors[eVectorCount] = {};
};

// The pre- and post-rotation matrices of the cached set (3x3 rotation rebuilt
// from the Euler angles; identity otherwise) and its rotation order.
struct KFbxRotationMatrixPair {
  enum EFlag { ePreRotation = 0x1, ePostRotation = 0x2 };
  KFbxRotationMatrixPair();
  // Rebuilds one matrix from Euler angles and its flag (set for a non-zero angle).
  void Set(bool post, const KFbxVector4& angles);
  // The node rotation with pre- and post-rotation: Post^T . R(angles) . Pre
  // (R in the order code, the rotation part of out only), and its inverse
  // (KFbxRotationFunctions.cpp).
  void ComposeRotation(KFbxDouble44 out, const double angles[3]) const;
  void ExtractRotation(double angles[3], const KFbxDouble44 matrix) const;

  int32_t flags = 0;
  double preRotation[4][4];
  double postRotation[4][4];
  // Euler code: the public order doubled.
  KFbxRotationOrder rotationOrder;
};

struct KFbxNodeTransformCache {
  KFbxPivotCache pivots;  // offsets and pivots with their non-zero bits
  int32_t inheritType = 0;
  uint8_t rotationSpaceForLimitOnly = 0;
  KFbxRotationMatrixPair rotations;
};
