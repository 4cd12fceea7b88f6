/*
 * Stores pivot vectors that are allocated on first use, answers shared defaults for empty slots,
 * and rebuilds the pre- and post-rotation matrices from angles.
 */
#include "interchange/scene/nodes/KFbxPivotSet.h"

#include "interchange/base/memory/KFbxMemory.h"

void KFbxPivotSet::Reset() {
  for (KFbxVector4*& vector : mVectors) {
    KFbxDelete(vector);
    // The destructor calls Reset too, so a pointer left here would be freed a second time.
    vector = nullptr;
  }
  rotationOrder = 0;
  rotationSpaceForLimitOnly = 0;
  quaternionInterpolation = 0;
  state = 1;
}

const KFbxVector4& KFbxPivotSet::DefaultVector(int slot) {
  static const KFbxVector4 kZero(0.0, 0.0, 0.0, 1.0);
  static const KFbxVector4 kOne(1.0, 1.0, 1.0, 1.0);
  return slot == eGeometricScaling ? kOne : kZero;
}

const KFbxPivotSet& KFbxPivotSet::Default() {
  static const KFbxPivotSet kDefault;
  return kDefault;
}

// A reference to a stored vector ends with Reset; one to a default stays valid.
const KFbxVector4& KFbxPivotSet::GetVector(int slot) const {
  return mVectors[slot] ? *mVectors[slot] : DefaultVector(slot);
}

bool KFbxPivotSet::StoreVector(int slot, const KFbxVector4& value) {
  if (!mVectors[slot]) mVectors[slot] = KFbxNew<KFbxVector4>();
  if (!mVectors[slot]) return false;
  *mVectors[slot] = KFbxVector4(value[0], value[1], value[2], 1.0);
  return true;
}

KFbxRotationMatrixPair::KFbxRotationMatrixPair() {
  KFbxMatrixSetIdentity(preRotation);
  KFbxMatrixSetIdentity(postRotation);
}

void KFbxRotationMatrixPair::Set(bool post, const KFbxVector4& angles) {
  double(&matrix)[4][4] = post ? postRotation : preRotation;
  const int32_t flag = post ? ePostRotation : ePreRotation;
  KFbxMakeRotationMatrix(matrix, angles.mData);
  // The other matrix's bit is kept: with both set (0x3), Set(true, zero angles) leaves 0x1.
  if (angles[0] != 0.0 || angles[1] != 0.0 || angles[2] != 0.0)
    flags |= flag;
  else
    flags &= ~flag;
}
