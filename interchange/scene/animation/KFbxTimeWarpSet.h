#pragma once
// KFbxTimeWarpSet: the time-warp curves of one take, by integer id, with a
// count of the scene tables that refer to the set (scenes share sets when one
// is copied into another). Curves are not owned.

#include "interchange/base/strings/KIntDictionary.h"

#include <cstdint>

class KFbxObject;

class KFbxTimeWarpSet {
public:
  KFbxTimeWarpSet() = default;
  KFbxTimeWarpSet(const KFbxTimeWarpSet&) = delete;
  KFbxTimeWarpSet& operator=(const KFbxTimeWarpSet&) = delete;

  // Ids are kept in unsigned order (a negative id after the positive ones);
  // false when memory runs out.
  bool Add(int32_t id, KFbxObject* curve) { return mCurves.Add(uint32_t(id), curve); }
  // The curve of an id, null when absent.
  KFbxObject* Find(int32_t id) const { return static_cast<KFbxObject*>(mCurves.Find(uint32_t(id))); }
  int GetCount() const { return mCurves.GetCount(); }
  // Null outside [0, count); the id is written when asked for.
  KFbxObject* GetAt(int index, int32_t* id = nullptr) const;
  void Clear() { mCurves.Clear(); }

  int32_t refCount = 0;

private:
  // Lookups sort lazily, so even the const ones may reorder the pairs.
  mutable KIntDictionary mCurves{20};
};
