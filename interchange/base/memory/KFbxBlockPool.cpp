/*
 * Hands out equal-size blocks and stores released ones for reuse, last in, first out. Init,
 * Allocate, Release and Clear work through Take and Put, which choose between a locked linked list
 * and an unlocked queue by the mode fixed at construction. Take and Put leave the free count to
 * their callers.
 */
#include "interchange/base/memory/KFbxBlockPool.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>

KFbxBlockPool::KFbxBlockPool(size_t blockSize, int initialCount, size_t alignment, bool mayGrow, bool shared)
    : mShared(shared) {
  if (shared)
    mMutex = std::make_unique<std::mutex>();
  else
    mQueue = std::make_unique<std::deque<void*>>();
  if (blockSize != 0) Init(blockSize, initialCount, alignment, mayGrow);
}

KFbxBlockPool::~KFbxBlockPool() { Clear(); }

void* KFbxBlockPool::NewBlock() const {
  // A shared pool links free blocks through their first word.
  size_t size = mShared ? std::max(mBlockSize, sizeof(Link)) : mBlockSize;
  return mAlignment ? KFbxAllocateAligned(size, mAlignment) : KFbxAllocate(size);
}

// Must match the choice made in NewBlock, so mAlignment may not change while blocks are stored.
void KFbxBlockPool::FreeBlock(void* block) const {
  if (mAlignment)
    KFbxFreeAligned(block);
  else
    KFbxFree(block);
}

bool KFbxBlockPool::Init(size_t blockSize, int initialCount, size_t alignment, bool mayGrow) {
  // Stored blocks have the old size and alignment, so they are freed before the settings change.
  if (GetFreeCount() > 0) Clear();
  mBlockSize = blockSize;
  mAlignment = alignment;
  mMayGrow = mayGrow;
  bool complete = true;
  for (int i = 0; i < initialCount; ++i) {
    void* block = NewBlock();
    if (!block) {
      complete = false;
      break;
    }
    Release(block);
  }
  return complete;
}

void* KFbxBlockPool::Take() {
  if (mShared) {
    std::lock_guard<std::mutex> guard(*mMutex);
    Link* first = mList;
    if (first) mList = first->next;
    return first;
  }
  if (mQueue->empty()) return nullptr;
  void* block = mQueue->back();
  mQueue->pop_back();
  return block;
}

void KFbxBlockPool::Put(void* block) {
  if (mShared) {
    std::lock_guard<std::mutex> guard(*mMutex);
    // The link overwrites the first bytes of the released block, so its contents do not survive in
    // a shared pool.
    auto* link = static_cast<Link*>(block);
    link->next = mList;
    mList = link;
    return;
  }
  mQueue->push_back(block);
}

void* KFbxBlockPool::Allocate() {
  void* block = Take();
  if (block) {
    // Only a stored block lowers the count; a fresh one is first counted when it is released.
    mFreeCount.fetch_sub(1);
    return block;
  }
  return mMayGrow ? NewBlock() : nullptr;
}

void KFbxBlockPool::Release(void* block) {
  if (!block) return;
  Put(block);
  mFreeCount.fetch_add(1);
}

void KFbxBlockPool::Clear() {
  // Null ends the loop, which is reliable because Release never stores a null block.
  while (void* block = Take())
    FreeBlock(block);
  mFreeCount.store(0);
  mBlockSize = 0;
  mMayGrow = false;
}
