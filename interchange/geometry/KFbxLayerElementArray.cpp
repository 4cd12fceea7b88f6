/*
 * Keeps a typed, resizable list of fixed-size values in a single block and guards access to it
 * with read locks, a write lock and buffers lent to callers. The array object checks storage,
 * index, type and lock, then calls a storage object that does the byte work on a block whose
 * capacity grows in groups of four elements. Taking a lock first calls the storage's Prepare, and
 * ending a write calls its Commit; the reference storage uses this pair to load a node's materials
 * and to connect them again in array order. A buffer can be lent in another value type, in which
 * case a converted copy goes out and is converted back when a write buffer is returned. Failures
 * show in the return value, and the status usually tells the reason.
 */
#include "interchange/geometry/KFbxLayerElementArray.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/properties/KFbxValueConversion.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Gives the bytes one element takes, both in storage and in converted buffers. GetAt copies this
// many bytes into the caller's variable, so 10, 11, 13 and 15 have to match int32_t, float,
// KFbxVector2 and KFbxVector4 as the typed getters below use them. Type 20 holds object pointers,
// so its size follows the platform.
int KFbxLayerElementSizeOf(int typeCode) {
  switch (typeCode) {
    case 9: return 1;
    case 10:
    case 11: return 4;
    case 12: return 8;
    case 13: return 16;
    case 14: return 24;
    case 15: return 32;
    case 20: return int(sizeof(void*));
    default: return KFbxTypeSize(typeCode);
  }
}

namespace {

// Value types whose elements are plain bytes, so a converted buffer may hold them.
bool KgeoIsPlainType(int code) { return code > 0 && code < eKFbxTypeCount && code != 18 && code != 21; }

}  // namespace

// ---- storage ----

KFbxLayerElementArrayStorage::~KFbxLayerElementArrayStorage() { Free(); }

// Setting mBlock to null matters: Reblock treats a non-null mBlock as a block to reallocate and
// keeps its count.
void KFbxLayerElementArrayStorage::Free() {
  KFbxFree(mBlock);
  mBlock = nullptr;
}

// Takes element positions, not bytes, with the end excluded. An empty or reversed range does
// nothing, so callers pass computed bounds without testing them. The bounds are 64-bit because
// four times the largest group count is 2^31, one more than an int32 can hold.
void KFbxLayerElementArrayStorage::Zero(int64_t from, int64_t to) {
  if (to > from) std::memset(Data() + from * mElementSize, 0, size_t(to - from) * size_t(mElementSize));
}

// Sets the capacity to exactly this many groups of four elements, growing or shrinking. On failure
// mBlock stays as it was. Added slots are not zeroed and the count is not adjusted; the callers do
// both afterwards.
bool KFbxLayerElementArrayStorage::Reblock(int64_t groups) {
  if (groups < 1 || groups > INT32_MAX / 4 + 1) return false;
  if (mBlock && mBlock->capacity == groups) return true;
  const size_t bytes = sizeof(Header) + size_t(groups) * 4 * size_t(mElementSize);
  auto* block = static_cast<Header*>(KFbxReallocate(mBlock, bytes));
  if (!block) return false;
  if (!mBlock) block->count = 0;
  block->capacity = int32_t(groups);
  mBlock = block;
  return true;
}

// Fits the block to n elements rounded up to a whole group: n = 5 gives (5 + 3) / 4 = 2 groups, or
// 8 slots. A negative n counts as 0, and 0 still keeps one group, so a block exists afterwards,
// unlike after Free.
bool KFbxLayerElementArrayStorage::ResizeExact(int n) {
  if (n < 0) n = 0;
  const int oldCount = GetCount();
  const int64_t oldCapacity = int64_t(GetCapacityGroups()) * 4;
  const int64_t groups = n == 0 ? 1 : (int64_t(n) + 3) / 4;
  if (!Reblock(groups)) return false;
  const int64_t capacity = int64_t(mBlock->capacity) * 4;
  if (capacity > oldCapacity)
    Zero(oldCount, capacity);
  else if (n < oldCount)
    Zero(n, capacity);
  mBlock->count = n;
  return true;
}

// Appends n zeroed elements. For n of 0 or less it succeeds without creating a block.
bool KFbxLayerElementArrayStorage::GrowBy(int n) {
  if (n <= 0) return true;
  const int oldCount = GetCount();
  if (int64_t(oldCount) + n > INT32_MAX) return false;
  // With 8 elements in 2 groups, growing by 1 needs (9 + 3) / 4 = 3 groups; doubling asks for 4,
  // so the block gets 16 slots. Slot 8 is zeroed as the new element and slots 9 to 15 as the new
  // tail.
  const int64_t needed = std::max<int64_t>(1, (int64_t(oldCount) + n + 3) / 4);
  const int64_t oldGroups = GetCapacityGroups();
  int64_t groups = oldGroups;
  // Geometric growth keeps element-by-element building linear.
  if (needed > groups) groups = std::min<int64_t>(std::max<int64_t>(needed, 2 * groups), INT32_MAX / 4 + 1);
  if (!Reblock(groups)) return false;
  // The new elements, and a new block's tail; the rest past the count is zero already.
  Zero(oldCount, int64_t(oldCount) + n);
  Zero(std::max<int64_t>(oldGroups * 4, int64_t(oldCount) + n), int64_t(mBlock->capacity) * 4);
  mBlock->count = oldCount + n;
  return true;
}

// Lowers the count only: the block keeps its capacity and the dropped elements keep their bytes,
// which GrowBy zeroes before it uses those slots again. An n that is negative or above the count
// is ignored.
void KFbxLayerElementArrayStorage::Truncate(int n) {
  if (mBlock && n >= 0 && n <= mBlock->count) mBlock->count = n;
}

// Clamps the index into [0, count] and returns the position used, or -1 when the count is at its
// limit or memory runs out. The value must not point into this block, since the block may move and
// its tail shifts before the value is read.
int KFbxLayerElementArrayStorage::Insert(int index, const void* value) {
  const int count = GetCount();
  if (count == INT32_MAX) return -1;
  if (index < 0) index = 0;
  if (index > count) index = count;
  const int64_t groups = GetCapacityGroups();
  // A full block doubles: 4 elements in 1 group become 2 groups, and slots 4 to 7 are zeroed.
  if (int64_t(count) >= 4 * groups) {
    if (!Reblock(groups == 0 ? 1 : std::min<int64_t>(2 * groups, INT32_MAX / 4 + 1))) return -1;
    Zero(4 * groups, int64_t(mBlock->capacity) * 4);
  }
  uint8_t* at = At(index);
  std::memmove(at + mElementSize, at, size_t(count - index) * size_t(mElementSize));
  std::memcpy(at, value, size_t(mElementSize));
  ++mBlock->count;
  return index;
}

void KFbxLayerElementArrayStorage::Remove(int index) {
  const int count = GetCount();
  if (index < 0 || index >= count) return;
  uint8_t* at = At(index);
  std::memmove(at, at + mElementSize, size_t(count - index - 1) * size_t(mElementSize));
  --mBlock->count;
}

// ---- reference storage ----

KFbxObject* KFbxReferenceArrayStorage::Node() const { return mOwner ? mOwner->GetNode(mNodeIndex) : nullptr; }

// Loads the node's connected materials, but only into an empty array. A filled array is not
// refreshed when the node changes, while one that was cleared fills again at the next lock.
void KFbxReferenceArrayStorage::Prepare() {
  if (KFbxIsSceneTeardown() || !mOwner || GetCount() > 0) return;
  KFbxObject* node = Node();
  if (!node) return;
  const KFbxClassHandle material = KFbxSurfaceMaterial::ClassId();
  const int count = node->GetSrcObjectCount(&material);
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = node->GetSrcObject(&material, i);
    if (Insert(GetCount(), &object) < 0) return;
  }
}

// Makes the node's material connections follow the array order by disconnecting them and
// connecting them anew. Materials missing from the array are not lost: with A, B, C connected and
// an array of C, A, the connect calls run C, A, B. Null entries are skipped, and an object listed
// twice is connected once.
void KFbxReferenceArrayStorage::Commit() {
  if (KFbxIsSceneTeardown() || !mOwner) return;
  KFbxObject* node = Node();
  if (!node) return;
  const KFbxClassHandle material = KFbxSurfaceMaterial::ClassId();
  // The connected objects are collected before the first disconnect, because the list being
  // indexed changes as connections go.
  KPtrArray<KFbxObject*> before;
  const int count = node->GetSrcObjectCount(&material);
  for (int i = 0; i < count; ++i)
    before.Add(node->GetSrcObject(&material, i));
  for (int i = 0; i < before.GetCount(); ++i)
    node->DisconnectSrcObject(before[i]);
  for (int i = 0; i < GetCount(); ++i) {
    KFbxObject* object = nullptr;
    std::memcpy(&object, At(i), sizeof(object));
    if (object && !node->RootProperty().IsConnectedToObject(object)) node->ConnectSrcObject(object);
  }
  for (int i = 0; i < before.GetCount(); ++i)
    if (!node->RootProperty().IsConnectedToObject(before[i])) node->ConnectSrcObject(before[i]);
}

// ---- array ----

KFbxLayerElementArray::KFbxLayerElementArray(int typeCode)
    : mType(typeCode), mStride(KFbxLayerElementSizeOf(typeCode)) {
  // If this allocation gives null the object still exists, and operations such as GetCount and Add
  // report eNoStorage.
  mStorage = KFbxNew<KFbxLayerElementArrayStorage>(mStride);
}

// The constructor installs plain storage, which has no link to a node; it is swapped here for the
// storage that SetOwner can bind.
KFbxLayerElementArray* KFbxLayerElementArray::CreateReferenceArray() {
  KFbxLayerElementArray* array = KFbxNew<KFbxLayerElementArray>(20);
  if (array) array->ReplaceStorage(KFbxNew<KFbxReferenceArrayStorage>());
  return array;
}

// Also frees converted buffers that were never returned, so pointers to them end with the array.
KFbxLayerElementArray::~KFbxLayerElementArray() {
  KFbxDelete(mStorage);
  ReleaseConverted();
}

void KFbxLayerElementArray::ReleaseConverted() {
  for (int i = 0; i < mConverted.GetCount(); ++i)
    KFbxFree(mConverted[i]);
  mConverted.Clear();
}

// Does nothing unless the type is 20 and the storage is the reference kind.
void KFbxLayerElementArray::SetOwner(KFbxLayerContainer* owner, int nodeIndex) {
  if (mType != 20 || !mStorage) return;
  if (auto* references = dynamic_cast<KFbxReferenceArrayStorage*>(mStorage)) references->SetOwner(owner, nodeIndex);
}

// Takes ownership of the new storage and drops the old content. Type and stride are not updated,
// so the new storage must use the same element size.
void KFbxLayerElementArray::ReplaceStorage(KFbxLayerElementArrayStorage* storage) {
  KFbxDelete(mStorage);
  mStorage = storage;
}

// Returns the number of read locks now held, so 0 means refused. A plain write lock refuses
// without touching the status, which is why callers set eWriteLocked beforehand.
int KFbxLayerElementArray::BeginRead() {
  if (mOutstanding & eWriteLock) {
    mStatus = eBufferOut;
    return 0;
  }
  if (mWriteLocked) return 0;
  if (mStorage) mStorage->Prepare();
  return ++mReadLocks;
}

// Returns the read locks still held, or -1 when there was nothing to release or a write buffer is
// out.
int KFbxLayerElementArray::EndRead() {
  if (mOutstanding & eWriteLock) {
    mStatus = eBufferOut;
    return -1;
  }
  if (mWriteLocked || mReadLocks <= 0) return -1;
  return --mReadLocks;
}

// The write lock is a flag, not a count: a nested BeginWrite succeeds, and the first EndWrite that
// goes through releases it.
bool KFbxLayerElementArray::BeginWrite() {
  // A read buffer holds a read lock too; it is reported as the buffer.
  if (mOutstanding & eReadLock) {
    mStatus = eBufferOut;
    return false;
  }
  if (mReadLocks > 0) return false;
  if (mStorage) mStorage->Prepare();
  mWriteLocked = true;
  return true;
}

// While a buffer is out, the lock stays and nothing is committed; ReturnBuffer does both for a
// write buffer.
void KFbxLayerElementArray::EndWrite() {
  if (mOutstanding) {
    mStatus = eBufferOut;
    return;
  }
  if (mStorage) mStorage->Commit();
  mWriteLocked = false;
}

// ExposeData sets mExposed without taking a lock, so the array reports busy although reads and
// writes still pass the lock checks.
bool KFbxLayerElementArray::IsBusy() const { return mExposed || mWriteLocked || mReadLocks > 0 || mOutstanding; }

bool KFbxLayerElementArray::CheckIndex(int index, bool inclusiveEnd, const void* value) {
  mStatus = eNoStorage;
  if (!mStorage || !value || index < 0) return false;
  const int count = mStorage->GetCount();
  return inclusiveEnd ? index <= count : index < count;
}

// Type 0 means the caller does not state a type, and it matches any array.
bool KFbxLayerElementArray::CheckType(int type) {
  if (type != 0 && type != mType) {
    mStatus = eTypeMismatch;
    return false;
  }
  return true;
}

// eReadLocked remains when read locks refuse the write, unless BeginWrite replaces it with
// eBufferOut. Success is set before the actual change, so a later allocation failure shows only in
// the caller's return value.
bool KFbxLayerElementArray::BeginWriteOperation() {
  mStatus = eReadLocked;
  if (!BeginWrite()) return false;
  mStatus = eSuccess;
  return true;
}

// Returns -1 when a write lock refuses the read, so callers must not use the result as a size
// unchecked. The count is taken after BeginRead because that call may load a reference array.
int KFbxLayerElementArray::GetCount() {
  if (!mStorage) {
    mStatus = eNoStorage;
    return 0;
  }
  mStatus = eWriteLocked;
  if (!BeginRead()) return -1;
  const int count = mStorage->GetCount();
  EndRead();
  mStatus = eSuccess;
  return count;
}

// The output must have room for one element. On failure it is zeroed, except when there is no
// storage and the size is therefore unknown.
bool KFbxLayerElementArray::GetAt(int index, void* out) {
  if (!CheckIndex(index, false, out)) {
    if (out && mStorage) std::memset(out, 0, size_t(mStorage->GetElementSize()));
    return false;
  }
  mStatus = eWriteLocked;
  if (!BeginRead()) {
    std::memset(out, 0, size_t(mStorage->GetElementSize()));
    return false;
  }
  std::memcpy(out, mStorage->At(index), size_t(mStorage->GetElementSize()));
  EndRead();
  mStatus = eSuccess;
  return true;
}

// An empty array yields index -1, which CheckIndex rejects.
bool KFbxLayerElementArray::GetLast(void* out) { return GetAt(mStorage ? mStorage->GetCount() - 1 : -1, out); }

bool KFbxLayerElementArray::SetAt(int index, const void* value, int type) {
  // The order matters: the lock is taken last, so a failed check returns with no lock to release.
  if (!CheckIndex(index, false, value) || !CheckType(type) || !BeginWriteOperation()) return false;
  std::memcpy(mStorage->At(index), value, size_t(mStorage->GetElementSize()));
  EndWrite();
  return true;
}

bool KFbxLayerElementArray::SetLast(const void* value, int type) {
  return SetAt(mStorage ? mStorage->GetCount() - 1 : -1, value, type);
}

int KFbxLayerElementArray::InsertAt(int index, const void* value, int type) {
  if (!CheckIndex(index, true, value) || !CheckType(type) || !BeginWriteOperation()) return -1;
  const int result = mStorage->Insert(index, value);
  EndWrite();
  return result;
}

int KFbxLayerElementArray::Add(const void* value, int type) {
  return InsertAt(mStorage ? mStorage->GetCount() : 0, value, type);
}

bool KFbxLayerElementArray::RemoveAt(int index, void* out, int type) {
  if (!CheckIndex(index, false, this) || !CheckType(type) || !BeginWriteOperation()) return false;
  // Copied out first, because Remove shifts the following elements over this slot.
  if (out) std::memcpy(out, mStorage->At(index), size_t(mStorage->GetElementSize()));
  mStorage->Remove(index);
  EndWrite();
  return true;
}

bool KFbxLayerElementArray::RemoveLast(void* out, int type) {
  return RemoveAt(mStorage ? mStorage->GetCount() - 1 : -1, out, type);
}

bool KFbxLayerElementArray::RemoveValue(void* value, int type) {
  if (!mStorage || !value) {
    mStatus = eNoStorage;
    return false;
  }
  const int index = Find(value);
  return index >= 0 && RemoveAt(index, value, type);
}

// First (step 1) or last (step -1) element bytewise equal to value, walking
// from `from` while inside [0, count); status 0 when found, else 6.
int KFbxLayerElementArray::Search(int from, int step, const void* value) {
  if (!mStorage || !value) {
    mStatus = eNoStorage;
    return -1;
  }
  mStatus = eWriteLocked;
  if (!BeginRead()) return -1;
  const int count = mStorage->GetCount();
  const size_t size = size_t(mStorage->GetElementSize());
  int found = -1;
  for (int i = from; i >= 0 && i < count; i += step) {
    // Compares bytes, not values: 0.0 and -0.0 do not match, while NaNs with the same bits do.
    if (std::memcmp(mStorage->At(i), value, size) == 0) {
      found = i;
      break;
    }
  }
  EndRead();
  if (found >= 0) mStatus = eSuccess;
  return found;
}

// The start is exclusive: -1 or anything lower searches from element 0.
int KFbxLayerElementArray::FindAfter(int after, const void* value) {
  return Search(after < -1 ? 0 : after + 1, 1, value);
}

// The start is exclusive and limited to the count: with 3 elements, before = 10 starts at index 2,
// and before = 0 finds nothing.
int KFbxLayerElementArray::FindBefore(int before, const void* value) {
  const int count = mStorage ? mStorage->GetCount() : 0;
  return Search((before > count ? count : before) - 1, -1, value);
}

// Drops the block itself, whereas Resize(0) leaves an empty block behind.
bool KFbxLayerElementArray::Clear() {
  if (!mStorage) {
    mStatus = eNoStorage;
    return false;
  }
  if (!BeginWriteOperation()) return false;
  mStorage->Free();
  EndWrite();
  return true;
}

// Reallocates to fit n, so capacity can shrink. A negative n empties the array.
bool KFbxLayerElementArray::Resize(int n) {
  if (!mStorage) {
    mStatus = eNoStorage;
    return false;
  }
  if (!BeginWriteOperation()) return false;
  const bool done = mStorage->ResizeExact(n);
  EndWrite();
  return done;
}

// Unlike Resize, shrinking keeps the capacity and growing may reserve extra. A negative n changes
// nothing and still returns true.
bool KFbxLayerElementArray::SetCount(int n) {
  if (!mStorage) {
    mStatus = eNoStorage;
    return false;
  }
  if (!BeginWriteOperation()) return false;
  const int count = mStorage->GetCount();
  bool done = true;
  if (n > count)
    done = mStorage->GrowBy(n - count);
  else if (n >= 0)
    mStorage->Truncate(n);
  EndWrite();
  return done;
}

bool KFbxLayerElementArray::AppendZeroed(int n) {
  if (n < 1) return false;
  if (!mStorage) {
    mStatus = eNoStorage;
    return false;
  }
  if (!BeginWriteOperation()) return false;
  const bool done = mStorage->GrowBy(n);
  EndWrite();
  return done;
}

// The write lock is taken and released only to prove that writing is allowed now. The pointer goes
// out unlocked and holds until the block is reallocated or freed; for a reference array, changes
// made through it come after this call's Commit.
void* KFbxLayerElementArray::GetElementPointer(int index, int type) {
  if (!mStorage || !mStorage->HasBlock()) {
    mStatus = eNoStorage;
    return nullptr;
  }
  if (!CheckIndex(index, false, this) || !CheckType(type) || !BeginWriteOperation()) return nullptr;
  void* pointer = mStorage->At(index);
  EndWrite();
  return pointer;
}

void* KFbxLayerElementArray::ExposeData() {
  mExposed = true;
  return mStorage ? mStorage->Data() : nullptr;
}

// Compares element size, count and bytes, not the type code, and takes no locks. An array without
// a block differs from one whose block is empty.
bool KFbxLayerElementArray::Equals(const KFbxLayerElementArray& other) const {
  if (!mStorage || !other.mStorage) return mStorage == other.mStorage;
  if (mStorage->HasBlock() != other.mStorage->HasBlock()) return false;
  if (!mStorage->HasBlock()) return true;
  const int count = mStorage->GetCount();
  if (count != other.mStorage->GetCount() || mStorage->GetElementSize() != other.mStorage->GetElementSize())
    return false;
  return std::memcmp(mStorage->Data(), other.mStorage->Data(), size_t(count) * size_t(mStorage->GetElementSize())) == 0;
}

// Write lock held and the content zeroed, count kept.
bool KFbxLayerElementArray::BeginAssign() {
  if (!mStorage || !BeginWrite()) return false;
  // Read after BeginWrite, whose Prepare may just have filled a reference array.
  const int count = mStorage->GetCount();
  mStorage->Free();
  mStorage->GrowBy(count);
  return true;
}

bool KFbxLayerElementArray::Assign(KFbxLayerElementArray& other) {
  // Needed because BeginAssign would zero the source before it is copied.
  if (&other == this) return true;
  if (!CheckType(other.mType)) return false;
  mStatus = eReadLocked;
  if (!BeginAssign()) return false;
  int count = other.GetCount();
  if (count < 0) count = 0;
  mStorage->Truncate(0);
  if (!mStorage->GrowBy(count)) count = 0;
  for (int i = 0; i < count; ++i)
    other.GetAt(i, mStorage->At(i));
  EndWrite();
  if (mStatus != eBufferOut) mStatus = eSuccess;
  return true;
}

// Lends the content as one buffer under the lock for the mode, and returns null on refusal. With
// the array's own type the caller gets the storage itself, otherwise a converted copy, and mStride
// then follows the requested type. The buffer must go back through ReturnBuffer.
void* KFbxLayerElementArray::AcquireBuffer(int mode, int type) {
  if (!mStorage) {
    mStatus = eNoStorage;
    return nullptr;
  }
  switch (mode) {
    case eReadLock:
      if (mWriteLocked) {
        mStatus = eLockConflict;
        return nullptr;
      }
      if (!BeginRead()) return nullptr;
      break;
    case eWriteLock:
      if (mReadLocks > 0) {
        mStatus = eLockConflict;
        return nullptr;
      }
      // A write buffer starts zeroed with the old count, so the caller has to fill it; read-write
      // mode keeps the content.
      if (!BeginAssign()) return nullptr;
      break;
    case eReadWriteLock:
      if (mOutstanding & eReadLock) {
        mStatus = eBufferOut;
        return nullptr;
      }
      if (mReadLocks > 0) return nullptr;
      mStorage->Prepare();
      mWriteLocked = true;
      break;
    default: break;
  }
  mOutstanding = mode;
  void* buffer = nullptr;
  if (type == mType || (mType == 20 && type == 0)) {
    buffer = mStorage->Data();
  } else {
    int stride = mStride;
    if (MakeConvertedBuffer(type, buffer, stride)) mStride = stride;
  }
  if (!buffer) {
    // Undoes the lock when there is no buffer to lend. mOutstanding is cleared first because
    // EndWrite would otherwise keep the write lock.
    mOutstanding = 0;
    if (mode == eReadLock) {
      if (mReadLocks > 0) --mReadLocks;
    } else if (mode == eWriteLock || mode == eReadWriteLock) {
      EndWrite();
    }
  }
  return buffer;
}

bool KFbxLayerElementArray::MakeConvertedBuffer(int type, void*& buffer, int& stride) {
  buffer = nullptr;
  if (!KgeoIsPlainType(type) || !KgeoIsPlainType(mType)) return false;
  const int size = KFbxLayerElementSizeOf(type);
  if (size <= 0) return false;
  const int count = mStorage->GetCount();
  // An empty array still gets room for one element, so the buffer is not null, which AcquireBuffer
  // would take as failure.
  auto* bytes = static_cast<uint8_t*>(KFbxAllocateZeroed(count > 0 ? size_t(count) : 1, size_t(size)));
  if (!bytes) return false;
  for (int i = 0; i < count; ++i) {
    if (!KFbxConvertValue(bytes + size_t(i) * size_t(size), type, mStorage->At(i), mType)) {
      KFbxFree(bytes);
      return false;
    }
  }
  // mConverted owns the copy until it is returned, and ReturnBuffer recognises lent copies by
  // looking there.
  if (mConverted.Add(bytes) < 0) {
    KFbxFree(bytes);
    return false;
  }
  stride = size;
  buffer = bytes;
  return true;
}

// The type must be the one given to AcquireBuffer, since it sets the element size used to read the
// buffer back. Locks are released before the buffer is looked at, so a null buffer still ends the
// loan.
void KFbxLayerElementArray::ReturnBuffer(void*& buffer, int type) {
  const int handedOut = mOutstanding;
  if (mOutstanding & eWriteLock) {
    mOutstanding = 0;
    if (mStorage) mStorage->Commit();
    mWriteLocked = false;
  }
  if (mOutstanding & eReadLock) {
    if (mReadLocks > 0) --mReadLocks;
    if (mReadLocks == 0) mOutstanding &= ~eReadLock;
  }
  if (!buffer) return;
  if (!mStorage || buffer != mStorage->Data()) {
    const int index = mConverted.Find(static_cast<uint8_t*>(buffer));
    if (index < 0) {
      mStatus = eForeignBuffer;
      return;
    }
    // Taken off the list before it is freed, so the destructor does not free it again.
    mConverted.RemoveAt(index);
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Only write loans are converted back; a read copy is just dropped. BeginAssign zeroes the
    // storage first, so if a conversion fails, the elements after it stay zero.
    if ((handedOut & eWriteLock) && mStorage) {
      const int count = mStorage->GetCount();
      const int size = KFbxLayerElementSizeOf(type);
      if (BeginAssign()) {
        mStorage->ResizeExact(count);
        for (int i = 0; i < count; ++i) {
          if (!KFbxConvertValue(mStorage->At(i), mType, bytes + size_t(i) * size_t(size), type)) {
            mStatus = eConversionFailed;
            break;
          }
        }
        EndWrite();
      }
    }
    KFbxFree(bytes);
  }
  buffer = nullptr;
  mStride = KFbxLayerElementSizeOf(mType);
}

// Returns 0 for another type or a failed read, so 0 alone does not prove a stored value.
int KFbxLayerElementArray::GetIntAt(int index) {
  int32_t value = 0;
  if (mType == 10) GetAt(index, &value);
  return value;
}

float KFbxLayerElementArray::GetFloatAt(int index) {
  float value = 0.0f;
  if (mType == 11) GetAt(index, &value);
  return value;
}

KFbxObject* KFbxLayerElementArray::GetReferenceAt(int index) {
  KFbxObject* value = nullptr;
  if (mType == 20) GetAt(index, &value);
  return value;
}

// Other types are converted straight from storage, without a lock or a status change. A bad index
// leaves the default-constructed value.
KFbxVector2 KFbxLayerElementArray::GetVector2Copy(int index) {
  KFbxVector2 value;
  if (mType == 13)
    GetAt(index, &value);
  else if (mStorage && index >= 0 && index < mStorage->GetCount())
    KFbxConvertValue(&value, 13, mStorage->At(index), mType);
  return value;
}

namespace {

template <class V> bool LayerArrayCopyTo(KFbxLayerElementArray& array, int type, std::vector<V>& out) {
  out.clear();
  if (array.GetType() != type) return false;
  const int count = array.GetCount();
  // GetCount may give -1, which would turn into a huge size_t without the clamp.
  out.resize(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    if (!array.GetAt(i, &out[size_t(i)])) {
      out.clear();
      return false;
    }
  return true;
}

}  // namespace

bool KFbxLayerElementArray::CopyTo(std::vector<KFbxVector4>& out) {
  const bool copied = LayerArrayCopyTo(*this, 15, out);
  // The helper leaves the status alone on a type mismatch, so it is set here; other failures keep
  // the status from GetCount or GetAt.
  if (!copied && mType != 15) mStatus = eTypeMismatch;
  return copied;
}

bool KFbxLayerElementArray::CopyTo(std::vector<KFbxVector2>& out) {
  const bool copied = LayerArrayCopyTo(*this, 13, out);
  if (!copied && mType != 13) mStatus = eTypeMismatch;
  return copied;
}

KFbxVector4 KFbxLayerElementArray::GetVector4Copy(int index) {
  KFbxVector4 value;
  if (mType == 15)
    GetAt(index, &value);
  else if (mStorage && index >= 0 && index < mStorage->GetCount())
    KFbxConvertValue(&value, 15, mStorage->At(index), mType);
  return value;
}
