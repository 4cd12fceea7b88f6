#pragma once
// A node's cached pivot terms: a flags word and four vectors. A flag is set
// exactly when its vector has a non-zero x, y or z.

#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxPivotCache {
public:
  enum EFlag { eRotationOffset = 0x1, eRotationPivot = 0x2, eScalingOffset = 0x4, eScalingPivot = 0x8 };

  void SetRotationOffset(const KFbxVector4& v) { Store(0, v); }
  void SetRotationPivot(const KFbxVector4& v) { Store(1, v); }
  void SetScalingOffset(const KFbxVector4& v) { Store(2, v); }
  void SetScalingPivot(const KFbxVector4& v) { Store(3, v); }

  uint32_t GetFlags() const { return mFlags; }
  const KFbxVector4& GetRotationOffset() const { return mVectors[0]; }
  const KFbxVector4& GetRotationPivot() const { return mVectors[1]; }
  const KFbxVector4& GetScalingOffset() const { return mVectors[2]; }
  const KFbxVector4& GetScalingPivot() const { return mVectors[3]; }

private:
  void Store(int index, const KFbxVector4& v);

  uint32_t mFlags = 0;
  KFbxVector4 mVectors[4];
};
