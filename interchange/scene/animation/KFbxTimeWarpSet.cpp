/*
 * Returns the curve at a position and casts its unsigned dictionary key back to the signed id.
 */
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

KFbxObject* KFbxTimeWarpSet::GetAt(int index, int32_t* id) const {
  if (index < 0 || index >= mCurves.GetCount()) return nullptr;
  uint32_t key = 0;
  void* curve = mCurves.GetAt(index, &key);
  if (id) *id = int32_t(key);
  return static_cast<KFbxObject*>(curve);
}
