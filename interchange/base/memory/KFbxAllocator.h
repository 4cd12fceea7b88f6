#pragma once
// Allocator interface of the kit and its size-class pool.

#include <cstddef>
#include <cstdint>
#include <mutex>

// Base allocator: forwards to the kit's allocation hooks. One process-wide
// instance (KFbxGetDefaultAllocator) lives from program start to exit; the kit's
// growable arrays resize and free their blocks through it.
class KFbxAllocator {
public:
  virtual ~KFbxAllocator();
  // Returns cached memory to the heap; nothing in the base.
  virtual void Purge();
  virtual void* Allocate(size_t size);
  // Null when count x size does not fit a size_t.
  virtual void* AllocateZeroed(size_t count, size_t size);
  virtual void* Reallocate(void* block, size_t size);
  // A null block is ignored.
  virtual void Free(void* block);
};

KFbxAllocator& KFbxGetDefaultAllocator();

// Pool of blocks rounded up to size classes of 2^s bytes. Each handed-out block
// carries an 8-byte header just before the caller's address (rounded size,
// padding count); the caller's address is a multiple of 2^h. Freed blocks of a
// class below the largest pooled size go to that class's free list, unless the
// bytes obtained from the heap exceed the cache limit (0 = no limit). Thread-safe.
class KFbxSizeClassPool : public KFbxAllocator {
public:
  KFbxSizeClassPool(size_t largestPooledSize, int classShift, int headerShift, size_t cacheLimit);
  ~KFbxSizeClassPool() override;

  void Purge() override;
  void* Allocate(size_t size) override;
  // Allocates count x size bytes and clears them; null on overflow.
  void* AllocateZeroed(size_t count, size_t size) override;
  // The answered block carries this pool's header; the old one goes back to the pool.
  void* Reallocate(void* block, size_t size) override;
  void Free(void* block) override;

  // Bytes and blocks currently obtained from the heap.
  size_t GetHeapBytes() const;
  size_t GetHeapBlocks() const;
  // Rounded size of the class a handed-out block belongs to.
  static uint32_t GetRoundedSize(const void* block);

private:
  struct FreeBlock {
    FreeBlock* next;
  };
  bool IsPoolable(uint32_t rounded) const;

  mutable std::mutex mLock;
  size_t mLargest;
  int mClassShift;
  size_t mClassCount;
  size_t mClassMask;
  int mHeaderShift;
  size_t mCacheLimit;
  size_t mHeapBytes = 0;
  size_t mHeapBlocks = 0;
  FreeBlock** mClasses = nullptr;
};
