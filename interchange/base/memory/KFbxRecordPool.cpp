#include "interchange/base/memory/KFbxRecordPool.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

KFbxRecordPool::KFbxRecordPool(size_t recordSize, int recordsPerChunk, int, int, bool locked)
    : mRecordSize((recordSize < sizeof(FreeLink) ? sizeof(FreeLink) : recordSize + sizeof(void*) - 1) / sizeof(void*) *
                  sizeof(void*)),
      mPerChunk(recordsPerChunk < 1 ? 1 : recordsPerChunk) {
  if (locked) mMutex = std::make_unique<std::mutex>();
}

KFbxRecordPool::~KFbxRecordPool() {
  for (int i = 0; i < mChunks.GetCount(); ++i)
    KFbxFree(mChunks.GetAt(i));
  mChunks.Clear();
}

void* KFbxRecordPool::Take() {
  if (!mMutex) return TakeUnlocked();
  std::lock_guard<std::mutex> lock(*mMutex);
  return TakeUnlocked();
}

void* KFbxRecordPool::TakeUnlocked() {
  if (!mFree) {
    char* chunk = static_cast<char*>(KFbxAllocate(mRecordSize * size_t(mPerChunk)));
    if (!chunk) return nullptr;
    if (mChunks.Add(chunk) < 0) {
      KFbxFree(chunk);
      return nullptr;
    }
    // Thread the new records onto the free list, first record first out.
    for (int i = mPerChunk - 1; i >= 0; --i) {
      auto* link = reinterpret_cast<FreeLink*>(chunk + size_t(i) * mRecordSize);
      link->next = mFree;
      mFree = link;
    }
  }
  FreeLink* record = mFree;
  mFree = record->next;
  std::memset(record, 0, mRecordSize);
  return record;
}

void KFbxRecordPool::Give(void* record) {
  if (!record) return;
  std::unique_lock<std::mutex> lock;
  if (mMutex) lock = std::unique_lock<std::mutex>(*mMutex);
  auto* link = static_cast<FreeLink*>(record);
  link->next = mFree;
  mFree = link;
}
