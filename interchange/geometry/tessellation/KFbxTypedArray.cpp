/*
 * Keeps a growable C-heap block of elements that are handled through the traits record: sizes,
 * copies, destruction and distances all go through it. Inserting and pushing single elements meet
 * in OpenGap, which grows the block, moves the tail up and raises the count; the caller then fills
 * the gap. Since growth goes through realloc, elements must survive being moved as plain bytes,
 * and element addresses taken before a growing call may be stale after it. Clear and Resize keep
 * the block, while Destroy frees it and leaves an empty array that can be filled again.
 */
#include "interchange/geometry/tessellation/KFbxTypedArray.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace KFbxTess {

namespace {
template <int Size> void TaCopyOne(void* d, const void* s) {
  if (d) std::memcpy(d, s, Size);
}
template <int Size> void TaCopyMany(void* d, const void* s, int n) { std::memcpy(d, s, size_t(n) * Size); }
// Takes the end first and counts whole elements: with Size 24, pointers 72 bytes apart give 3.
template <int Size> int TaDistance(const void* e, const void* b) {
  return int((static_cast<const char*>(e) - static_cast<const char*>(b)) / Size);
}
void TaNoDestroyOne(void*) {}
void TaNoDestroyMany(void*, int) {}
}  // namespace

const KFbxTypedArrayTraits kTypedArrayInt32 = {TaCopyOne<4>, TaCopyMany<4>, nullptr, nullptr, TaDistance<4>, 4};
const KFbxTypedArrayTraits kTypedArrayPointer = {TaCopyOne<sizeof(void*)>,  TaCopyMany<sizeof(void*)>, nullptr, nullptr,
                                                 TaDistance<sizeof(void*)>, int32_t(sizeof(void*))};
const KFbxTypedArrayTraits kTypedArrayVec2 = {TaCopyOne<16>, TaCopyMany<16>, nullptr, nullptr, TaDistance<16>, 16};
// These destroy functions do nothing, which has the same effect as the null entries above, because
// each destroy call in this class is skipped on null.
const KFbxTypedArrayTraits kTypedArrayVec3 = {TaCopyOne<24>,   TaCopyMany<24>, TaNoDestroyOne,
                                              TaNoDestroyMany, TaDistance<24>, 24};

int KFbxTypedArray::IndexOf(const void* p) const {
  return int((static_cast<const char*>(p) - Bytes()) / traits->elementSize);
}

void KFbxTypedArray::SetCapacity(int n) {
  // The result goes into a local first, so when realloc fails the old block is still held by data
  // and the throw leaves the array as it was.
  void* grown = std::realloc(data, size_t(n) * traits->elementSize);
  if (!grown && n > 0) throw std::bad_alloc();
  data = grown;
  capacity = n;
}

void KFbxTypedArray::GrowByOne() {
  if (count < capacity) return;
  // Starting from an empty array, the capacity runs 8, 16, 24, 32, 64, 128.
  SetCapacity(capacity < 32 ? capacity + 8 : capacity * 2);
}

// Needs 0 <= index <= count. With growByOne the caller must pass n = 1, as GrowByOne promises room
// for just one more element; otherwise the block grows to the exact size. The gap's bytes are not
// initialised.
void* KFbxTypedArray::OpenGap(int index, int n, bool growByOne) {
  if (count + n > capacity) {
    if (growByOne)
      GrowByOne();
    else
      SetCapacity(count + n);
  }
  const int es = traits->elementSize;
  // Computed after the growth above, since realloc may have moved the block. At index == count the
  // memmove below moves nothing.
  char* at = Bytes() + int64_t(index) * es;
  std::memmove(at + int64_t(n) * es, at, size_t(count - index) * es);
  count += n;
  return at;
}

// Sets every member without freeing, so the array must not own a block on entry. Without
// constructMany the n elements are counted but hold indeterminate bytes.
void KFbxTypedArray::InitWithCount(int n, ConstructMany constructMany, const KFbxTypedArrayTraits* t) {
  traits = t;
  data = nullptr;
  count = capacity = 0;
  if (n < 1) return;
  SetCapacity(n);
  count = n;
  if (constructMany) constructMany(data, n);
}

void KFbxTypedArray::Assign(int n, const void* value) {
  // Frees the old block first, so value must not point into this array.
  Destroy();
  if (n < 1) return;
  SetCapacity(n);
  for (int i = 0; i < n; ++i)
    if (traits->copyOne) traits->copyOne(At(i), value);
  count = n;
}

void KFbxTypedArray::Clear() {
  if (traits->destroyMany && count > 0) traits->destroyMany(data, count);
  count = 0;
}

void KFbxTypedArray::Destroy() {
  Clear();
  std::free(data);
  data = nullptr;
  capacity = 0;
}

void KFbxTypedArray::Reserve(int n) {
  if (capacity < n) SetCapacity(n);
}

void KFbxTypedArray::Resize(int n, ConstructMany constructMany) {
  if (n > count) {
    Reserve(n);
    // Runs while count still holds the old size, so just the new tail is constructed; growing from
    // 3 to 5 constructs elements 3 and 4.
    if (constructMany) constructMany(At(count), n - count);
  } else if (n < count && traits->destroyMany) {
    traits->destroyMany(At(n), count - n);
  }
  count = n;
}

void KFbxTypedArray::ResizeWith(int n, const void* value) {
  if (n > count) {
    Reserve(n);
    if (traits->copyOne)
      for (int i = count; i < n; ++i)
        traits->copyOne(At(i), value);
    count = n;
  } else {
    Resize(n);
  }
}

void* KFbxTypedArray::PushBackRaw() { return OpenGap(count, 1, true); }

// value is read after a possible realloc, so it must lie outside this array's block.
void* KFbxTypedArray::PushBack(const void* value) {
  void* e = PushBackRaw();
  if (traits->copyOne) traits->copyOne(e, value);
  return e;
}

void* KFbxTypedArray::PushBackWith(Construct construct) {
  void* e = PushBackRaw();
  if (construct) construct(e);
  return e;
}

void* KFbxTypedArray::PushBackWith(ConstructWith construct, const void* argument) {
  void* e = PushBackRaw();
  if (construct) construct(e, argument);
  return e;
}

void* KFbxTypedArray::PushBackWord(uint32_t value) {
  void* e = PushBackRaw();
  // Writes four bytes whatever the element size, which fills a kTypedArrayInt32 element
  // completely; the traits' copy function is not used.
  std::memcpy(e, &value, 4);
  return e;
}

void KFbxTypedArray::Append(const KFbxTypedArray& other) {
  if (other.count == 0) return;
  const int n = other.count;  // other may be this array
  Reserve(count + n);
  // Reads other.data after Reserve, so appending an array to itself copies from the block's new
  // address.
  if (traits->copyMany) traits->copyMany(At(count), other.data, n);
  count += n;
}

// The position becomes an index before OpenGap can move the block, so callers must go on with the
// returned address, not with position.
void* KFbxTypedArray::InsertRaw(void* position) { return OpenGap(IndexOf(position), 1, true); }

void* KFbxTypedArray::Insert(void* position, const void* value) {
  void* e = InsertRaw(position);
  if (traits->copyOne) traits->copyOne(e, value);
  return e;
}

void* KFbxTypedArray::InsertWith(void* position, Construct construct) {
  void* e = InsertRaw(position);
  if (construct) construct(e);
  return e;
}

void* KFbxTypedArray::InsertWith(void* position, ConstructWith construct, const void* argument) {
  void* e = InsertRaw(position);
  if (construct) construct(e, argument);
  return e;
}

void* KFbxTypedArray::InsertWord(void* position, uint32_t value) {
  void* e = InsertRaw(position);
  std::memcpy(e, &value, 4);
  return e;
}

void KFbxTypedArray::InsertCopies(void* position, int n, const void* value) {
  if (n < 1) return;
  char* at = static_cast<char*>(OpenGap(IndexOf(position), n, false));
  if (traits->copyOne)
    for (int i = 0; i < n; ++i)
      traits->copyOne(at + int64_t(i) * traits->elementSize, value);
}

// The optional functions replace the traits' own for measuring and copying the source range, yet
// the gap is still sized with this array's elementSize. The range must lie outside this array,
// because the gap is opened before the copy.
void KFbxTypedArray::InsertRange(void* position, const void* begin, const void* end,
                                 int (*distance)(const void*, const void*), void (*copyMany)(void*, const void*, int)) {
  auto dist = distance ? distance : traits->distance;
  auto copy = copyMany ? copyMany : traits->copyMany;
  const int n = dist(end, begin);
  if (n < 1) return;
  void* at = OpenGap(IndexOf(position), n, false);
  if (copy) copy(at, begin, n);
}

void KFbxTypedArray::AssignRange(const void* begin, const void* end) {
  Clear();
  const int n = traits->distance(end, begin);
  if (n < 1) return;
  Reserve(n);
  if (traits->copyMany) traits->copyMany(data, begin, n);
  count = n;
}

void KFbxTypedArray::PopBack() {
  if (count == 0) return;
  if (traits->destroyOne) traits->destroyOne(At(count - 1));
  --count;
}

void KFbxTypedArray::Erase(void* position) { EraseRange(position, static_cast<char*>(position) + traits->elementSize); }

void KFbxTypedArray::EraseRange(void* begin, void* end) {
  const int first = IndexOf(begin);
  const int n = traits->distance(end, begin);
  if (n < 1) return;
  if (n == 1 && traits->destroyOne)
    traits->destroyOne(begin);
  else if (traits->destroyMany)
    traits->destroyMany(begin, n);
  const int es = traits->elementSize;
  // Closes the hole by moving the tail down: with 5 elements, erasing 1 and 2 moves the last 5 - 1
  // - 2 = 2 and leaves a count of 3.
  std::memmove(begin, static_cast<char*>(begin) + int64_t(n) * es, size_t(count - first - n) * es);
  count -= n;
}

// Keeps this array's traits and reuses its block when large enough; both arrays must therefore
// hold the same kind of element.
void KFbxTypedArray::CopyFrom(const KFbxTypedArray& other) {
  if (&other == this) return;
  Clear();
  Append(other);
}

void KFbxTypedArray::CopyConstruct(const KFbxTypedArray& other) {
  traits = other.traits;
  data = nullptr;
  count = capacity = 0;
  Append(other);
}

// The traits stay where they are, so swapping is meant for arrays of one element kind.
void KFbxTypedArray::Swap(KFbxTypedArray& other) {
  std::swap(data, other.data);
  std::swap(count, other.count);
  std::swap(capacity, other.capacity);
}

void DestroyTypedArray(KFbxTypedArray& array) { array.Destroy(); }

}  // namespace KFbxTess
