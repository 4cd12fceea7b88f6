#pragma once
// KFbxObjPodArray: the OBJ reader's growable array of plain values. Its
// block grows by realloc, so that a large one is moved by the system
// instead of copied and its pages are touched once; running out of memory
// throws std::bad_alloc, as a vector does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class KFbxObjPodArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain values only");

public:
  KFbxObjPodArray() = default;
  KFbxObjPodArray(KFbxObjPodArray&& other) noexcept
      : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)),
        mCapacity(std::exchange(other.mCapacity, 0)) {}
  KFbxObjPodArray& operator=(KFbxObjPodArray&& other) noexcept {
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    return *this;
  }
  KFbxObjPodArray(const KFbxObjPodArray&) = delete;
  KFbxObjPodArray& operator=(const KFbxObjPodArray&) = delete;
  ~KFbxObjPodArray() { std::free(mData); }

  size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  const T* data() const { return mData; }
  const T* begin() const { return mData; }
  const T* end() const { return mData + mSize; }
  const T& operator[](size_t index) const { return mData[index]; }
  T& back() { return mData[mSize - 1]; }
  void push_back(const T& value) {
    *Room(1) = value;
    ++mSize;
  }
  template <class... Args> void emplace_back(Args&&... args) {
    ::new (static_cast<void*>(Room(1))) T(std::forward<Args>(args)...);
    ++mSize;
  }
  // Room for count more values past the size: the first of them. Values
  // written there join the array with Commit.
  T* Room(size_t count) {
    if (mCapacity - mSize < count) Grow(mSize + count);
    return mData + mSize;
  }
  void Commit(size_t count) { mSize += count; }
  // Drops the values from size on (size at most the current one).
  void Shrink(size_t size) { mSize = size; }
  // Frees the block.
  void clear() {
    std::free(mData);
    mData = nullptr;
    mSize = mCapacity = 0;
  }

private:
  void Grow(size_t needed) {
    const size_t capacity = std::max({needed, mCapacity * 2, size_t(64)});
    if (capacity > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = std::realloc(mData, capacity * sizeof(T));
    if (!block) throw std::bad_alloc();
    mData = static_cast<T*>(block);
    mCapacity = capacity;
  }

  T* mData = nullptr;
  size_t mSize = 0, mCapacity = 0;
};
