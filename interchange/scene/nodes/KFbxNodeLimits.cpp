/*
 * Limits keep their switches in one flag word, with adjacent x, y and z bits per group, and clamp
 * vectors by them; a node's limits copy three such sets together.
 */
#include "interchange/scene/nodes/KFbxNodeLimits.h"

void KFbxLimits::SetAxisBits(uint32_t first, bool x, bool y, bool z) {
  // first is the mask of the x bit: 8 stands for 8, 16 and 32.
  SetBit(first, x);
  SetBit(first << 1, y);
  SetBit(first << 2, z);
}

void KFbxLimits::GetAxisBits(uint32_t first, bool& x, bool& y, bool& z) const {
  x = (mFlags & first) != 0;
  y = (mFlags & (first << 1)) != 0;
  z = (mFlags & (first << 2)) != 0;
}

KFbxLimits::KFbxLimits(const KFbxLimits& other) : mFlags(other.mFlags) {
  SetXYZ(mMin, other.mMin);
  SetXYZ(mMax, other.mMax);
  SetXYZ(mExtra, other.mExtra);
}

KFbxLimits& KFbxLimits::operator=(const KFbxLimits& other) {
  if (&other != this) {
    mFlags = other.mFlags;
    SetXYZ(mMin, other.mMin);
    SetXYZ(mMax, other.mMax);
    SetXYZ(mExtra, other.mExtra);
  }
  return *this;
}

void KFbxLimits::Apply(KFbxVector4& result, const KFbxVector4& value) const {
  SetXYZ(result, value);
  if (!IsAnyBoundActive()) return;
  for (int i = 0; i < 3; ++i) {
    if ((mFlags & (eMinX << i)) && result[i] < mMin[i]) result[i] = mMin[i];
    // Tested after the minimum, so the maximum wins when bounds cross: with min 5 and max 3, 4
    // rises to 5, then drops to 3.
    if ((mFlags & (eMaxX << i)) && result[i] > mMax[i]) result[i] = mMax[i];
  }
}

bool KFbxLimits::operator==(const KFbxLimits& other) const {
  // mExtra is not compared, so limits differing only there are equal.
  if (mFlags != other.mFlags) return false;
  for (int i = 0; i < 3; ++i)
    if (mMin[i] != other.mMin[i] || mMax[i] != other.mMax[i]) return false;
  return true;
}

KFbxNodeLimits& KFbxNodeLimits::operator=(const KFbxNodeLimits& other) {
  if (&other == this) return *this;
  mTranslation = other.mTranslation;
  mRotation = other.mRotation;
  mScaling = other.mScaling;
  return *this;
}
