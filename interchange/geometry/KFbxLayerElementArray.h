#pragma once
// KFbxLayerElementArray: the typed, growable value array of layer elements
// (direct values and index arrays). It stores raw values of one kit type code,
// hands out the whole buffer under read locks or a write lock (converted into
// another value type on request) and reports the outcome of every operation
// through GetStatus(). The locks are access bookkeeping for one thread, not
// synchronisation.
//
// Storage: one block holding the count (int32), the capacity in groups of four
// elements (int32) and the elements end to end. Sizes are computed in 64 bits;
// a count above INT32_MAX or an allocation that fails leaves the array as it was.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/memory/KPtrArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KFbxLayerContainer;
class KFbxObject;

// Byte size of one element of a value type code (a pointer for references).
int KFbxLayerElementSizeOf(int typeCode);

class KFbxLayerElementArrayStorage {
public:
  explicit KFbxLayerElementArrayStorage(int elementSize) : mElementSize(elementSize) {}
  virtual ~KFbxLayerElementArrayStorage();
  KFbxLayerElementArrayStorage(const KFbxLayerElementArrayStorage&) = delete;
  KFbxLayerElementArrayStorage& operator=(const KFbxLayerElementArrayStorage&) = delete;

  // Called after a change under the write lock, and before every access.
  virtual void Commit() {}
  virtual void Prepare() {}

  int GetElementSize() const { return mElementSize; }
  bool HasBlock() const { return mBlock != nullptr; }
  int GetCount() const { return mBlock ? mBlock->count : 0; }
  int GetCapacityGroups() const { return mBlock ? mBlock->capacity : 0; }
  // The elements, null without block.
  uint8_t* Data() const { return mBlock ? reinterpret_cast<uint8_t*>(mBlock + 1) : nullptr; }
  uint8_t* At(int index) const { return Data() + size_t(index) * size_t(mElementSize); }

  // Exact resize to max(n, 0) (at least one group stays allocated).
  bool ResizeExact(int n);
  // Appends n zeroed elements; the capacity at least doubles when it must grow.
  bool GrowBy(int n);
  // Lowers the count without giving storage back (n within [0, count]).
  void Truncate(int n);
  // Inserts before index (clipped to the count); doubles the capacity when full.
  int Insert(int index, const void* value);
  // Index within [0, count).
  void Remove(int index);
  void Free();

private:
  struct Header {
    int32_t count;
    int32_t capacity;  // groups of four elements
  };
  bool Reblock(int64_t groups);
  void Zero(int64_t from, int64_t to);

  Header* mBlock = nullptr;
  int32_t mElementSize;
};

// Storage of a material element's direct array: mirrors the materials of the
// owner's node at the node index (filled from the node when empty, written
// back to the node's connections after a change).
class KFbxReferenceArrayStorage : public KFbxLayerElementArrayStorage {
public:
  KFbxReferenceArrayStorage() : KFbxLayerElementArrayStorage(int(sizeof(void*))) {}
  void Commit() override;
  void Prepare() override;
  void SetOwner(KFbxLayerContainer* owner, int nodeIndex) {
    mOwner = owner;
    mNodeIndex = nodeIndex;
  }
  KFbxLayerContainer* GetOwner() const { return mOwner; }

private:
  KFbxObject* Node() const;

  KFbxLayerContainer* mOwner = nullptr;
  int32_t mNodeIndex = 0;
};

class KFbxLayerElementArray {
public:
  enum EStatus {
    eSuccess = 0,
    eTypeMismatch = 1,
    eConversionFailed = 2,
    eNoStorage = 3,  // also a null value or an index out of range
    eLockConflict = 4,
    eReadLocked = 5,
    eWriteLocked = 6,
    eForeignBuffer = 7,
    eBufferOut = 8
  };
  enum ELockMode { eNoLock = 0, eReadLock = 1, eWriteLock = 2, eReadWriteLock = 3 };

  explicit KFbxLayerElementArray(int typeCode);
  // The material element's array: reference storage bound by SetOwner.
  static KFbxLayerElementArray* CreateReferenceArray();
  virtual ~KFbxLayerElementArray();
  KFbxLayerElementArray(const KFbxLayerElementArray&) = delete;
  KFbxLayerElementArray& operator=(const KFbxLayerElementArray&) = delete;

  int GetType() const { return mType; }
  int GetStatus() const { return mStatus; }
  void ClearStatus() { mStatus = eSuccess; }
  int GetReadLockCount() const { return mReadLocks; }
  bool IsWriteLocked() const { return mWriteLocked; }
  int GetOutstandingAccess() const { return mOutstanding; }
  KFbxLayerElementArrayStorage* GetStorage() const { return mStorage; }
  // Binds a reference array's storage (nothing for other storages).
  void SetOwner(KFbxLayerContainer* owner, int nodeIndex);

  // Access discipline.
  int BeginRead();
  int EndRead();
  bool BeginWrite();
  void EndWrite();
  bool IsBusy() const;

  // Elements (type 0 skips the type check).
  int GetCount();
  bool GetAt(int index, void* out);
  bool GetFirst(void* out) { return GetAt(0, out); }
  bool GetLast(void* out);
  bool SetAt(int index, const void* value, int type);
  bool SetLast(const void* value, int type);
  int InsertAt(int index, const void* value, int type);
  int Add(const void* value, int type);
  bool RemoveAt(int index, void* out, int type);
  bool RemoveLast(void* out, int type);
  bool RemoveValue(void* value, int type);
  int Find(const void* value) { return FindAfter(-1, value); }
  int FindAfter(int after, const void* value);
  int FindBefore(int before, const void* value);
  bool Clear();
  bool Resize(int n);
  bool SetCount(int n);
  bool AppendZeroed(int n);
  void* GetElementPointer(int index, int type);
  // The element data for good: the array counts as busy from now on.
  void* ExposeData();
  bool Equals(const KFbxLayerElementArray& other) const;
  bool Assign(KFbxLayerElementArray& other);
  // Takes ownership of storage (null leaves the array without storage).
  void ReplaceStorage(KFbxLayerElementArrayStorage* storage);

  // Whole-buffer access in value type `type` (0 on a reference array: its own
  // type). Null when refused (see the status) or empty.
  virtual void* AcquireBuffer(int mode, int type);
  // Gives a buffer back and sets the caller's pointer to null; a converted
  // buffer handed out for writing is converted back into the array.
  virtual void ReturnBuffer(void*& buffer, int type);
  virtual int GetBufferElementSize() const { return mStride; }
  virtual bool MakeConvertedBuffer(int type, void*& buffer, int& stride);

  // Typed conveniences.
  int GetIntAt(int index);
  float GetFloatAt(int index);
  KFbxObject* GetReferenceAt(int index);
  bool SetBoolAt(int index, bool value) { return SetAt(index, &value, 9); }
  bool SetFloatAt(int index, float value) { return SetAt(index, &value, 11); }
  bool SetNumberAt(int index, double value) { return SetAt(index, &value, 12); }
  KFbxVector4* LockVector4(int mode) { return static_cast<KFbxVector4*>(AcquireBuffer(mode, 15)); }
  KFbxVector2* LockVector2(int mode) { return static_cast<KFbxVector2*>(AcquireBuffer(mode, 13)); }
  // One element copied out in that type; zero outside the array.
  KFbxVector2 GetVector2Copy(int index);
  KFbxVector4 GetVector4Copy(int index);
  // Every element into out (emptied first) when the array holds that type
  // (four doubles: normals and colours; two: UVs); else out stays empty,
  // the status is eTypeMismatch and the answer false.
  bool CopyTo(std::vector<KFbxVector4>& out);
  bool CopyTo(std::vector<KFbxVector2>& out);

private:
  bool CheckIndex(int index, bool inclusiveEnd, const void* value);
  int Search(int from, int step, const void* value);
  bool CheckType(int type);
  bool BeginWriteOperation();
  bool BeginAssign();
  void ReleaseConverted();

  int32_t mType;
  int32_t mStatus = eSuccess;
  int32_t mReadLocks = 0;
  bool mWriteLocked = false;
  KFbxLayerElementArrayStorage* mStorage = nullptr;
  int32_t mStride;
  int32_t mOutstanding = 0;
  bool mExposed = false;
  KPtrArray<uint8_t*> mConverted;
};
