/*
 * Supplies memory either straight from the kit's allocation functions or through a pool that keeps
 * freed blocks in per-class lists. The pool enlarges a request to hold a header and alignment
 * padding, rounds it up to a class, and takes a cached block before asking the heap. Free and
 * Reallocate recover the block's start and class from that header, so they accept only addresses
 * this kind of pool handed out. One mutex guards the lists and the heap counters.
 */
#include "interchange/base/memory/KFbxAllocator.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>
#include <cstring>

KFbxAllocator::~KFbxAllocator() = default;

void KFbxAllocator::Purge() {}

void* KFbxAllocator::Allocate(size_t size) { return KFbxAllocate(size); }

void* KFbxAllocator::AllocateZeroed(size_t count, size_t size) { return KFbxAllocateZeroed(count, size); }

void* KFbxAllocator::Reallocate(void* block, size_t size) { return KFbxReallocate(block, size); }

void KFbxAllocator::Free(void* block) { KFbxFree(block); }

KFbxAllocator& KFbxGetDefaultAllocator() {
  static KFbxAllocator allocator;
  return allocator;
}

namespace {
constexpr size_t kHeaderSize = 8;

struct PoolHeader {
  uint32_t rounded;
  uint8_t padding;
  uint8_t reserved[3];
};
static_assert(sizeof(PoolHeader) == kHeaderSize);

// Copies the bytes out, so the header's address needs no particular alignment.
PoolHeader ReadHeader(const void* address) {
  PoolHeader header;
  std::memcpy(&header, static_cast<const char*>(address) - kHeaderSize, kHeaderSize);
  return header;
}
}  // namespace

// mClassCount and mClassMask are computed from the clamped mClassShift, which works because
// mClassShift is declared before them in the class.
KFbxSizeClassPool::KFbxSizeClassPool(size_t largestPooledSize, int classShift, int headerShift, size_t cacheLimit)
    : mLargest(largestPooledSize),
      mClassShift(std::clamp(classShift, 0, 24)),
      mClassCount(largestPooledSize >> mClassShift),
      mClassMask((size_t(1) << mClassShift) - 1),
      mHeaderShift(std::clamp(headerShift, 0, 12)),
      mCacheLimit(cacheLimit) {
  // While mClasses is null, IsPoolable answers false and every block goes directly to and from the
  // heap.
  if (mClassCount > 0) mClasses = static_cast<FreeBlock**>(KFbxAllocateZeroed(mClassCount, sizeof(FreeBlock*)));
}

KFbxSizeClassPool::~KFbxSizeClassPool() {
  Purge();
  KFbxFree(mClasses);
}

// A cached block stores its list link in its own first bytes, so blocks under 8 bytes are not
// pooled.
bool KFbxSizeClassPool::IsPoolable(uint32_t rounded) const { return mClasses && rounded > 7 && rounded < mLargest; }

void KFbxSizeClassPool::Purge() {
  std::lock_guard<std::mutex> guard(mLock);
  if (mClasses) {
    for (size_t c = 0; c < mClassCount; ++c) {
      FreeBlock* block = mClasses[c];
      while (block) {
        // The link lies inside the block, so it must be read before the block is freed.
        FreeBlock* next = block->next;
        KFbxFree(block);
        // Only the cached blocks leave the heap; blocks still handed out
        // stay counted so that their later release keeps the counts exact.
        mHeapBytes -= c << mClassShift;
        mHeapBlocks -= 1;
        block = next;
      }
      mClasses[c] = nullptr;
    }
  }
}

void* KFbxSizeClassPool::Allocate(size_t size) {
  // Room for the 8-byte header plus at most 2^h - 1 bytes of padding. With both shifts 4, a
  // request of 100 becomes 100 + 23 = 123, which rounds up to class 8, or 128 bytes.
  const size_t headerRoom = (size_t(1) << mHeaderShift) + 7;
  // Sizes whose rounded class would not fit the 32-bit header are refused.
  if (size > UINT32_MAX - headerRoom - mClassMask) return nullptr;
  size_t n = size + headerRoom;
  size_t c = (n >> mClassShift) + ((n & mClassMask) ? 1 : 0);
  auto rounded = static_cast<uint32_t>(c << mClassShift);

  char* block = nullptr;
  {
    std::lock_guard<std::mutex> guard(mLock);
    if (IsPoolable(rounded) && mClasses[c]) {
      FreeBlock* first = mClasses[c];
      mClasses[c] = first->next;
      block = reinterpret_cast<char*>(first);
    }
  }
  // The heap is called without the lock held. Only fresh blocks raise the counters; a cached block
  // was never subtracted from them.
  if (!block) {
    block = static_cast<char*>(KFbxAllocate(rounded));
    if (!block) return nullptr;
    std::lock_guard<std::mutex> guard(mLock);
    mHeapBytes += rounded;
    mHeapBlocks += 1;
  }
  const uintptr_t alignment = uintptr_t(1) << mHeaderShift;
  uintptr_t base = reinterpret_cast<uintptr_t>(block) + kHeaderSize;
  // Moves the caller's address up to the next multiple of the alignment. With alignment 16 and a
  // block at 4096, base is 4104, the padding is 8 and the caller gets 4112.
  auto padding = static_cast<uint8_t>(((base + alignment - 1) & ~(alignment - 1)) - base);
  PoolHeader header{rounded, padding, {0, 0, 0}};
  std::memcpy(block + padding, &header, kHeaderSize);
  return block + padding + kHeaderSize;
}

void* KFbxSizeClassPool::AllocateZeroed(size_t count, size_t size) {
  // The division detects overflow before the product is formed; a size of 0 is excluded first
  // because it would be the divisor.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  size_t bytes = count * size;
  void* block = Allocate(bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void* KFbxSizeClassPool::Reallocate(void* block, size_t size) {
  if (!block) return Allocate(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  PoolHeader header = ReadHeader(block);
  // A 128-byte block with padding 8 has 112 usable bytes, so growing from 100 to 112 keeps the
  // same address.
  size_t usable = header.rounded - header.padding - kHeaderSize;
  if (size <= usable) return block;
  void* grown = Allocate(size);
  // On failure the old block is neither freed nor changed, and the caller still owns it.
  if (!grown) return nullptr;
  std::memcpy(grown, block, usable);
  Free(block);
  return grown;
}

void KFbxSizeClassPool::Free(void* address) {
  if (!address) return;
  PoolHeader header = ReadHeader(address);
  char* block = static_cast<char*>(address) - kHeaderSize - header.padding;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The limit is compared with all bytes held from the heap, handed out or cached, not with the
    // cached bytes alone.
    if (IsPoolable(header.rounded) && (mCacheLimit == 0 || mHeapBytes <= mCacheLimit)) {
      auto* entry = reinterpret_cast<FreeBlock*>(block);
      size_t c = header.rounded >> mClassShift;
      entry->next = mClasses[c];
      mClasses[c] = entry;
      return;
    }
    mHeapBytes -= header.rounded;
    mHeapBlocks -= 1;
  }
  KFbxFree(block);
}

size_t KFbxSizeClassPool::GetHeapBytes() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mHeapBytes;
}

size_t KFbxSizeClassPool::GetHeapBlocks() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mHeapBlocks;
}

uint32_t KFbxSizeClassPool::GetRoundedSize(const void* block) { return ReadHeader(block).rounded; }
