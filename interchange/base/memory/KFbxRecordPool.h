#pragma once
// Pool of fixed-size records carved from chunks of the kit's allocator. Taking
// answers a zero-filled record; a record stays valid until it is given back or
// the pool is destroyed. Without locking the pool belongs to one thread at a
// time; a locked pool serialises Take and Give under a mutex.

#include "interchange/base/memory/KPtrArray.h"

#include <cstddef>
#include <memory>
#include <mutex>

class KFbxRecordPool {
public:
  // recordSize is rounded up to a pointer; recordsPerChunk of at least 1.
  // chunkOption and option are accepted for the callers' signature and unused.
  KFbxRecordPool(size_t recordSize, int recordsPerChunk, int chunkOption, int option, bool locked);
  ~KFbxRecordPool();
  KFbxRecordPool(const KFbxRecordPool&) = delete;
  KFbxRecordPool& operator=(const KFbxRecordPool&) = delete;

  // A zero-filled record; null only when memory runs out.
  void* Take();
  // Returns a record of this pool (null is ignored).
  void Give(void* record);

  size_t GetRecordSize() const { return mRecordSize; }
  int GetChunkCount() const { return mChunks.GetCount(); }

private:
  struct FreeLink {
    FreeLink* next;
  };
  void* TakeUnlocked();

  size_t mRecordSize;
  int mPerChunk;
  KPtrArray<void*> mChunks;
  FreeLink* mFree = nullptr;
  std::unique_ptr<std::mutex> mMutex;
};
