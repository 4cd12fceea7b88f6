#pragma once
// Pool of equal-size blocks (the animation curves' key blocks). Allocation takes
// the most recently released block. A shared pool keeps its free blocks in a
// linked list under a mutex with an atomic free count and may be used from
// several threads; an unshared pool uses a queue without a lock and belongs to
// one thread at a time.

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

class KFbxBlockPool {
public:
  // A non-zero block size runs Init with the other arguments.
  KFbxBlockPool(size_t blockSize, int initialCount, size_t alignment, bool mayGrow, bool shared);
  ~KFbxBlockPool();
  KFbxBlockPool(const KFbxBlockPool&) = delete;
  KFbxBlockPool& operator=(const KFbxBlockPool&) = delete;

  // Clears the pool, stores the settings and pre-allocates initialCount blocks
  // (aligned when alignment is not 0). A block that cannot be allocated is not
  // stored; answers false when fewer than initialCount blocks could be made.
  bool Init(size_t blockSize, int initialCount, size_t alignment, bool mayGrow);
  // The most recently released block; when none is free and the pool may grow,
  // a fresh (uncounted) block; otherwise null.
  void* Allocate();
  // Puts a block of this pool into the store (null is ignored).
  void Release(void* block);
  // Frees every stored block; free count, block size and may-grow become 0.
  void Clear();

  int GetFreeCount() const { return mFreeCount.load(); }
  size_t GetBlockSize() const { return mBlockSize; }

private:
  struct Link {
    Link* next;
  };
  void* NewBlock() const;
  void FreeBlock(void* block) const;
  void* Take();
  void Put(void* block);

  std::atomic<int> mFreeCount{0};
  size_t mBlockSize = 0;
  size_t mAlignment = 0;
  bool mMayGrow = false;
  bool mShared;
  std::unique_ptr<std::mutex> mMutex;         // shared pools
  Link* mList = nullptr;                      // shared pools
  std::unique_ptr<std::deque<void*>> mQueue;  // unshared pools
};
