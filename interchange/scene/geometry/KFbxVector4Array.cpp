/*
 * Keeps vectors in one allocated block that starts with a group count, so no block means zero
 * capacity, while the item count lives in the object. InsertAt and AddZeroed make room through
 * Grow before they write, and Assign rebuilds through Clear and InsertAt. A pointer into the items
 * may be stale after a growth and is stale after Clear.
 */
#include "interchange/scene/geometry/KFbxVector4Array.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/scene/geometry/KFbxVectorFunctions.h"

#include <cstring>

int32_t KFbxVector4Array::GetCapacityGroups() const {
  int32_t groups = 0;
  if (mBlock) std::memcpy(&groups, mBlock, sizeof(groups));
  return groups;
}

bool KFbxVector4Array::Grow(int32_t groups) {
  const size_t bytes = kHeader + size_t(groups) * 4 * sizeof(KFbxVector4);
  // The result is tested before mBlock changes, so a failed growth keeps the old block and its
  // items.
  void* block = KFbxReallocate(mBlock, bytes);
  if (!block) return false;
  mBlock = static_cast<uint8_t*>(block);
  std::memcpy(mBlock, &groups, sizeof(groups));
  return true;
}

bool KFbxVector4Array::GetAt(int index, KFbxVector4& item) const {
  if (index < 0 || index >= mCount) return false;
  item = Items()[index];
  return true;
}

bool KFbxVector4Array::SetAt(int index, double x, double y, double z, double w) {
  if (index < 0 || index >= mCount) return false;
  Items()[index] = KFbxVector4(x, y, z, w);
  return true;
}

int KFbxVector4Array::InsertAt(int index, const KFbxVector4& vector) {
  if (index < 0) return -1;
  const int32_t groups = GetCapacityGroups();
  // A full array goes from 0 to 1 group and then doubles: the fifth item finds 4 >= 4 * 1 and
  // grows to 2 groups.
  if (mCount >= 4 * groups) {
    if (groups > (1 << 24) || !Grow(groups == 0 ? 1 : 2 * groups)) return -1;
  }
  if (index > mCount) index = mCount;
  KFbxVector4* items = Items();
  std::memmove(items + index + 1, items + index, size_t(mCount - index) * sizeof(KFbxVector4));
  items[index] = vector;
  ++mCount;
  return index;
}

int KFbxVector4Array::AddZeroed(int n) {
  if (n <= 0 || n > (1 << 28) - mCount) return 0;
  // Rounds up to whole groups: 3 items plus 2 need (3 + 2 + 3) / 4 = 2 groups.
  int32_t needed = (mCount + n + 3) / 4;
  if (needed < 1) needed = 1;
  if (GetCapacityGroups() < needed && !Grow(needed)) return 0;
  std::memset(static_cast<void*>(Items() + mCount), 0, size_t(n) * sizeof(KFbxVector4));
  mCount += n;
  return mCount;
}

bool KFbxVector4Array::RemoveAt(int index, KFbxVector4* removed) {
  if (index < 0 || index >= mCount) return false;
  KFbxVector4* items = Items();
  if (removed) *removed = items[index];
  std::memmove(items + index, items + index + 1, size_t(mCount - index - 1) * sizeof(KFbxVector4));
  --mCount;
  return true;
}

int KFbxVector4Array::Find(int start, const KFbxVector4& vector) const {
  // The search begins after start, so passing the last hit finds the next one.
  for (int i = start < -1 ? 0 : start + 1; i < mCount; ++i)
    if (KFbxVector4Equal(Items()[i], vector)) return i;
  return -1;
}

void KFbxVector4Array::Assign(const KFbxVector4Array& other) {
  // Clear would free the source in a self-assignment.
  if (&other == this) return;
  Clear();
  for (int i = 0; i < other.mCount; ++i)
    InsertAt(mCount, other.Items()[i]);
}

void KFbxVector4Array::Clear() {
  KFbxFree(mBlock);
  mBlock = nullptr;
  mCount = 0;
}
