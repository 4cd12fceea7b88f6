#pragma once
// KFbxGeometryArray: the growable array of plain records behind the mesh's
// polygons, polygon vertices and edges and the line's indices. One block from
// the kit's allocation hooks holds the capacity (int32, in groups of four
// items) ahead of the items; an append into a full block doubles it (one group
// when empty). Sizes are computed in 64 bits; a failed allocation leaves the
// array unchanged.

#include "interchange/base/memory/KFbxMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T> class KFbxGeometryArray {
  static_assert(std::is_trivially_copyable_v<T>, "plain records only");

public:
  KFbxGeometryArray() = default;
  KFbxGeometryArray(const KFbxGeometryArray&) = delete;
  KFbxGeometryArray& operator=(const KFbxGeometryArray&) = delete;
  ~KFbxGeometryArray() { Clear(); }

  int GetCount() const { return mCount; }
  int GetCapacityGroups() const { return mBlock ? *reinterpret_cast<const int32_t*>(mBlock) : 0; }
  T* GetArray() const { return mBlock ? Items() : nullptr; }
  // The index must lie within the count.
  T& operator[](int index) const { return Items()[index]; }

  // Answers the new item's index, -1 when the block cannot grow.
  int Add(const T& item) {
    if (int64_t(mCount) >= int64_t(GetCapacityGroups()) * 4) {
      const int64_t groups = GetCapacityGroups() == 0 ? 1 : int64_t(GetCapacityGroups()) * 2;
      if (!Reblock(groups)) return -1;
    }
    Items()[mCount] = item;
    return mCount++;
  }
  // Count n: new items zeroed; a lower count keeps the storage.
  bool SetCount(int n) {
    if (n < 0) return false;
    if (n > mCount) {
      if (int64_t(n) > int64_t(GetCapacityGroups()) * 4 && !Reblock((int64_t(n) + 3) / 4)) return false;
      std::memset(static_cast<void*>(Items() + mCount), 0, sizeof(T) * size_t(n - mCount));
    }
    mCount = n;
    return true;
  }
  // Capacity for at least n items; the count and the items stay.
  bool Reserve(int n) {
    if (n < 0) return false;
    return int64_t(n) <= int64_t(GetCapacityGroups()) * 4 || Reblock((int64_t(n) + 3) / 4);
  }
  // Removes count items from index on (the range must lie within the count).
  void RemoveRange(int index, int count) {
    if (count <= 0) return;
    std::memmove(static_cast<void*>(Items() + index), Items() + index + count,
                 sizeof(T) * size_t(mCount - index - count));
    mCount -= count;
  }
  void RemoveAt(int index) { RemoveRange(index, 1); }
  // Frees the block, then copies every item of other (nothing for itself).
  bool Assign(const KFbxGeometryArray& other) {
    if (&other == this) return true;
    Clear();
    if (!SetCount(other.mCount)) return false;
    if (mCount) std::memcpy(static_cast<void*>(Items()), other.Items(), sizeof(T) * size_t(mCount));
    return true;
  }
  void Clear() {
    KFbxFree(mBlock);
    mBlock = nullptr;
    mCount = 0;
  }

private:
  // The capacity word sits in an 8-byte header so that the items stay aligned.
  static constexpr size_t kHeader = 8;
  T* Items() const { return reinterpret_cast<T*>(mBlock + kHeader); }
  bool Reblock(int64_t groups) {
    if (groups > INT32_MAX / 4) return false;
    auto* block = static_cast<uint8_t*>(KFbxReallocate(mBlock, kHeader + size_t(groups) * 4 * sizeof(T)));
    if (!block) return false;
    *reinterpret_cast<int32_t*>(block) = int32_t(groups);
    mBlock = block;
    return true;
  }

  int32_t mCount = 0;
  uint8_t* mBlock = nullptr;
};
