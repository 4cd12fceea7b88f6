/*
 * Keeps the capacity and the elements in one heap block, so an empty array is a null block with a
 * zero count. Growth reallocates the block in whole groups of four, zeroes the tail and raises the
 * count last, which leaves the old state usable when it returns early. Clearing frees the block
 * and resets both members, so the array can grow again.
 */
#include "interchange/geometry/KFbxVector2Array.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

int KFbxVector2Array::GetCapacityGroups() const { return mBlock ? *reinterpret_cast<const int32_t*>(mBlock) : 0; }

KFbxVector2* KFbxVector2Array::GetArray() const {
  return mBlock ? reinterpret_cast<KFbxVector2*>(mBlock + kHeader) : nullptr;
}

void KFbxVector2Array::SetAt(int index, double x, double y) { GetArray()[index].Set(x, y); }

void KFbxVector2Array::GetAt(KFbxVector2& out, int index) const { out = GetArray()[index]; }

bool KFbxVector2Array::Grow(int n) {
  if (n <= 0) return true;
  const int64_t total = int64_t(mCount) + n;
  if (total > INT32_MAX) return false;
  // Rounds up to groups: a total of 5 gives (5 + 3) / 4 = 2, room for 8 elements.
  int64_t groups = (total + 3) / 4;
  if (groups < 1) groups = 1;
  int32_t capacity = GetCapacityGroups();
  if (groups > capacity) {
    auto* block = static_cast<uint8_t*>(KFbxReallocate(mBlock, kHeader + size_t(groups) * 4 * sizeof(KFbxVector2)));
    if (!block) return false;
    mBlock = block;
    capacity = int32_t(groups);
  }
  *reinterpret_cast<int32_t*>(mBlock) = capacity;
  // Zero from the first new element to the end of the used groups.
  std::memset(static_cast<void*>(GetArray() + mCount), 0, size_t(groups * 4 - mCount) * sizeof(KFbxVector2));
  mCount = int32_t(total);
  return true;
}

void KFbxVector2Array::Clear() {
  KFbxFree(mBlock);
  mBlock = nullptr;
  mCount = 0;
}
