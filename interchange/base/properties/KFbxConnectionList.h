#pragma once
// KFbxConnectionList: the ordered items of a connection point's lists. Free room
// is kept at both ends, so that an insertion or a removal moves the shorter side
// of the list: appending, and removing near either end (objects deleted in the
// order they were made, or in the reverse order), cost O(1). Storage comes from
// the kit's default allocator; only Reserve allocates, so an insertion after a
// successful Reserve cannot fail.

#include "interchange/base/memory/KFbxAllocator.h"

#include <cstring>
#include <type_traits>

template <typename T> class KFbxConnectionList {
  static_assert(std::is_trivially_copyable_v<T>, "plain items");

public:
  KFbxConnectionList() = default;
  KFbxConnectionList(const KFbxConnectionList&) = delete;
  KFbxConnectionList& operator=(const KFbxConnectionList&) = delete;
  ~KFbxConnectionList() { Clear(); }

  int GetCount() const { return mCount; }
  // The index must be below the count.
  T GetAt(int index) const { return mItems[mBegin + index]; }
  void SetAt(int index, T item) { mItems[mBegin + index] = item; }

  // Makes room for one more item; false (nothing changed) when that needs
  // memory that cannot be had.
  bool Reserve() {
    if (mBegin + mCount < mCapacity) return true;
    // Front room of a quarter or more: move the items down instead of growing.
    if (mBegin > 0 && mBegin * 4 >= mCapacity) {
      std::memmove(mItems, mItems + mBegin, sizeof(T) * size_t(mCount));
      mBegin = 0;
      return true;
    }
    const int capacity = mCapacity < 4 ? 4 : 2 * mCapacity;
    if (capacity <= mCapacity) return mBegin > 0;
    auto* items = static_cast<T*>(KFbxGetDefaultAllocator().Allocate(sizeof(T) * size_t(capacity)));
    if (!items) return mBegin > 0;  // the front room still takes one item
    if (mCount > 0) std::memcpy(items, mItems + mBegin, sizeof(T) * size_t(mCount));
    if (mItems) KFbxGetDefaultAllocator().Free(mItems);
    mItems = items;
    mCapacity = capacity;
    mBegin = 0;
    return true;
  }

  // Inserts before index (clipped to [0, count]); answers the position used,
  // -1 when there is no room.
  int InsertAt(int index, T item) {
    if (index < 0) index = 0;
    if (index > mCount) index = mCount;
    if (!Reserve()) return -1;
    const bool backRoom = mBegin + mCount < mCapacity;
    if (mBegin > 0 && (!backRoom || index < mCount - index)) {
      // Move the items before index one place down.
      std::memmove(mItems + mBegin - 1, mItems + mBegin, sizeof(T) * size_t(index));
      --mBegin;
    } else {
      T* at = mItems + mBegin + index;
      std::memmove(at + 1, at, sizeof(T) * size_t(mCount - index));
    }
    mItems[mBegin + index] = item;
    ++mCount;
    return index;
  }

  // Removes the item at index (which must be below the count).
  void RemoveAt(int index) {
    if (index < mCount - 1 - index) {
      std::memmove(mItems + mBegin + 1, mItems + mBegin, sizeof(T) * size_t(index));
      ++mBegin;
    } else {
      T* at = mItems + mBegin + index;
      std::memmove(at, at + 1, sizeof(T) * size_t(mCount - index - 1));
    }
    if (--mCount == 0) mBegin = 0;
  }

  void Clear() {
    if (mItems) KFbxGetDefaultAllocator().Free(mItems);
    mItems = nullptr;
    mBegin = mCount = mCapacity = 0;
  }

private:
  T* mItems = nullptr;
  int mBegin = 0;
  int mCount = 0;
  int mCapacity = 0;
};
