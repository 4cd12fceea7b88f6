#pragma once
// KPtrArray: the kit's growable array of plain items of 1, 4 or 8 bytes (object
// pointers, class handles, integers, scratch bytes). One block holds a capacity
// word, counting groups of four items, followed by the items. Blocks come from
// the kit's default allocator; a failed allocation leaves the array unchanged.
// The array holds items by value and owns nothing they point to (see
// DeleteStrings and FreeItems for arrays that do).

#include "interchange/base/memory/KFbxAllocator.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// An array block reallocated (null block: allocated) or freed through the
// kit's default allocator; null when the reallocation fails.
inline void* KArrayBufferRealloc(void* block, size_t size) { return KFbxGetDefaultAllocator().Reallocate(block, size); }
inline void KArrayBufferFree(void* block) { KFbxGetDefaultAllocator().Free(block); }

template <typename T> class KPtrArray {
  static_assert(std::is_trivially_copyable_v<T>, "KPtrArray holds plain items");
  static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "items of 1, 4 or 8 bytes");

public:
  KPtrArray() = default;
  KPtrArray(const KPtrArray& other) { *this = other; }
  ~KPtrArray() { Clear(); }

  int GetCount() const { return mCount; }
  // The index must be below the count.
  T GetAt(int index) const { return Items()[index]; }
  void SetAt(int index, T item) { Items()[index] = item; }
  T operator[](int index) const { return Items()[index]; }
  // Contiguous items, null without block.
  T* GetArray() { return mBlock ? Items() : nullptr; }
  const T* GetArray() const { return mBlock ? Items() : nullptr; }
  // Capacity word: groups of four items (0 without block).
  int32_t GetCapacityWord() const { return mBlock ? mBlock->capacity : 0; }
  int GetCapacity() const { return 4 * GetCapacityWord(); }

  // Inserts before index (clipped to [0, count]); doubles the capacity when full.
  // Answers the position used, -1 when growing failed.
  int InsertAt(int index, T item) {
    if (index < 0) index = 0;
    if (index > mCount) index = mCount;
    if (mCount == GetCapacity()) {
      int32_t word = GetCapacityWord();
      if (word > INT32_MAX / 8) return -1;
      if (!Reblock(word == 0 ? 1 : 2 * word)) return -1;
    }
    T* items = Items();
    std::memmove(items + index + 1, items + index, sizeof(T) * size_t(mCount - index));
    items[index] = item;
    ++mCount;
    return index;
  }
  int Add(T item) { return InsertAt(mCount, item); }

  // Removes the first item bitwise equal to item.
  bool RemoveItem(T item) {
    for (int i = 0; i < mCount; ++i) {
      if (std::memcmp(&Items()[i], &item, sizeof(T)) == 0) {
        RemoveAt(i);
        return true;
      }
    }
    return false;
  }
  // Removes the item at index (which must be below the count).
  void RemoveAt(int index) {
    T* items = Items();
    std::memmove(items + index, items + index + 1, sizeof(T) * size_t(mCount - index - 1));
    --mCount;
  }
  // Removes the last item (the array must not be empty) and answers it.
  T RemoveLast() {
    T item = Items()[mCount - 1];
    --mCount;
    return item;
  }
  int Find(T item) const {
    for (int i = 0; i < mCount; ++i)
      if (std::memcmp(&Items()[i], &item, sizeof(T)) == 0) return i;
    return -1;
  }

  // Count becomes n, capacity word max(1, ceil(n / 4)). New positions read zero,
  // and positions from n to the capacity are zeroed. Answers the item
  // storage, null (nothing changed) when the resize failed or n is negative.
  T* Resize(int n) {
    if (n < 0) return nullptr;
    int oldCount = mCount;
    if (!Reblock(GroupsFor(n))) return nullptr;
    // New items read zero, and nothing stale stays behind the count.
    ZeroRange(n < oldCount ? n : oldCount, GetCapacity());
    mCount = n;
    return Items();
  }

  // n = 0 changes nothing. Answers the capacity in items (the old one when the
  // resize failed).
  int SetCapacity(int n) {
    if (n <= 0) return GetCapacity();
    int32_t oldWord = GetCapacityWord();
    int oldCapacity = GetCapacity();
    if (!Reblock(GroupsFor(n))) return oldCapacity;
    if (GetCapacityWord() > oldWord) ZeroRange(mCount, GetCapacity());
    if (n < mCount) {
      ZeroRange(n, GetCapacity());
      mCount = n;
    }
    return GetCapacity();
  }

  // Adds k zero items; the capacity word becomes the larger of its value and
  // ceil(new count / 4). Answers the new count, 0 (nothing changed) for k <= 0
  // or a failed resize.
  int Grow(int k) {
    if (k <= 0 || k > INT32_MAX - mCount) return 0;
    int newCount = mCount + k;
    int32_t word = GroupsFor(newCount);
    if (word < GetCapacityWord()) word = GetCapacityWord();
    if (!Reblock(word)) return 0;
    // Zero up to the end of the blocks the new count needs.
    ZeroRange(mCount, 4 * GroupsFor(newCount));
    mCount = newCount;
    return newCount;
  }

  // Above the count: Grow; otherwise only the count changes.
  void SetCount(int n) {
    if (n > mCount)
      Grow(n - mCount);
    else if (n >= 0)
      mCount = n;
  }

  // The 8-byte items' name of Grow.
  int GrowWide(int k) { return Grow(k); }

  KPtrArray& operator=(const KPtrArray& other) {
    if (&other == this) return *this;
    Clear();
    for (int i = 0; i < other.mCount; ++i)
      if (InsertAt(mCount, other.Items()[i]) < 0) break;
    return *this;
  }
  KPtrArray& AssignWide(const KPtrArray& other) { return *this = other; }

  // Frees the block; count 0.
  void Clear() {
    if (mBlock) KArrayBufferFree(mBlock);
    mBlock = nullptr;
    mCount = 0;
  }
  void ClearBuffer() { Clear(); }

  // For arrays of owned pointers to objects made with KFbxNew: destroys each
  // (through its destructor, virtual when it is) and frees it, from the last
  // to the first, then clears.
  void DeleteObjects() {
    if constexpr (std::is_pointer_v<T>) {
      for (int i = mCount - 1; i >= 0; --i) {
        KFbxDelete(Items()[i]);
        Items()[i] = nullptr;
      }
    }
    Clear();
  }
  // The same for arrays of KString pointers.
  void DeleteStrings() { DeleteObjects(); }

  // For arrays of blocks from the kit's allocate hook: frees each from the last
  // to the first, then clears.
  void FreeItems() {
    if constexpr (std::is_pointer_v<T>) {
      for (int i = mCount - 1; i >= 0; --i) {
        KFbxFree(const_cast<void*>(static_cast<const void*>(Items()[i])));
        Items()[i] = nullptr;
      }
    }
    Clear();
  }

private:
  struct Block {
    int32_t capacity;
    int32_t reserved;
  };
  static_assert(sizeof(Block) == 8, "items start on an 8-byte boundary");

  static int32_t GroupsFor(int n) { return n <= 4 ? 1 : int32_t((int64_t(n) + 3) / 4); }

  T* Items() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(mBlock) + sizeof(Block)); }

  void ZeroRange(int from, int to) {
    if (to > from) std::memset(Items() + from, 0, sizeof(T) * size_t(to - from));
  }

  bool Reblock(int32_t word) {
    if (mBlock && mBlock->capacity == word) return true;
    size_t bytes = sizeof(Block) + size_t(word) * 4 * sizeof(T);
    auto* block = static_cast<Block*>(KArrayBufferRealloc(mBlock, bytes));
    if (!block) return false;
    block->capacity = word;
    mBlock = block;
    return true;
  }

  int mCount = 0;
  Block* mBlock = nullptr;
};
