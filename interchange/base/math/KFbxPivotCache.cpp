/*
 * Copies x, y and z, leaving w alone, and updates the matching flag bit.
 */
#include "interchange/base/math/KFbxPivotCache.h"

void KFbxPivotCache::Store(int index, const KFbxVector4& v) {
  for (int i = 0; i < 3; ++i)
    mVectors[index][i] = v[i];
  const uint32_t flag = 1u << index;
  if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0)
    mFlags |= flag;
  else
    mFlags &= ~flag;
}
