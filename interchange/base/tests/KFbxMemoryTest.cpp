/*
 * Checks the allocation hooks, aligned blocks, text and vector copies and the two pools by
 * counting what reaches the heap. The hooks are process-wide, so a test installs its own, acts,
 * and compares live blocks or call counts. Blocks must go back the way they came, since a count of
 * zero at the end is what shows that nothing leaked. Forced allocation failures check that old
 * blocks and partly filled pools stay usable.
 */
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/memory/KFbxAllocator.h"
#include "interchange/base/memory/KFbxBlockPool.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace {
// Hooks are plain function pointers and carry no state, so they report through these globals. A
// test zeroes a count before relying on it.
int gFreeCalls = 0;
int gDebugAllocations = 0;
int gLastBlockType = 0;
void CountingFree(void* block) {
  ++gFreeCalls;
  std::free(block);
}
void* DebugAllocate(size_t size, int blockType, const char*, int) {
  ++gDebugAllocations;
  gLastBlockType = blockType;
  return std::malloc(size);
}

TEST(KFbxMemoryTest, FreeOfNullNeverReachesTheHook) {
  gFreeCalls = 0;
  KFbxSetFreeHook(&CountingFree);
  KFbxFree(nullptr);
  EXPECT_EQ(gFreeCalls, 0);
  KFbxFree(KFbxAllocate(8));
  EXPECT_EQ(gFreeCalls, 1);
  // The hook would otherwise stay installed for the tests that follow.
  KFbxResetMemoryHooks();
}

TEST(KFbxMemoryTest, DebugEntriesFallBackToReleaseHooksAndPassBookkeepingOn) {
  KitCountingHooks hooks;
  // No debug hook is installed yet, so the request lands in the counting release hooks and shows
  // up as a live block.
  void* plain = KFbxAllocateDebug(32, 1, __FILE__, __LINE__);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 1);
  KFbxFree(plain);

  gDebugAllocations = 0;
  KFbxSetAllocateDebugHook(&DebugAllocate);
  void* debug = KFbxAllocateDebug(16, 7, __FILE__, __LINE__);
  EXPECT_EQ(gDebugAllocations, 1);
  EXPECT_EQ(gLastBlockType, 7);
  char* text = KFbxDuplicateTextDebug("abc", 2, __FILE__, __LINE__);
  EXPECT_EQ(gDebugAllocations, 2);
  EXPECT_STREQ(text, "abc");
  // DebugAllocate took these from malloc, past the counting hooks. Freeing them through the kit
  // would hand those hooks blocks they never counted.
  std::free(debug);
  std::free(text);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxMemoryTest, InstallerTakesOnlyCompleteHookSets) {
  // The zeroed-allocation and block-size entries are missing, and one gap is enough to refuse the
  // whole set.
  KFbxMemoryHooks partial{&std::malloc, nullptr, &std::realloc, &std::free, nullptr};
  EXPECT_FALSE(KFbxSetMemoryHooks(&partial, nullptr));
  KFbxMemoryDebugHooks partialDebug{&DebugAllocate, nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(KFbxSetMemoryHooks(nullptr, &partialDebug));
  gDebugAllocations = 0;
  // The refused debug set left nothing behind, so the block comes from malloc and can be freed
  // directly.
  std::free(KFbxAllocateDebug(4, 0, nullptr, 0));
  EXPECT_EQ(gDebugAllocations, 0);
}

// The host's record: true only with the five standard handlers; an
// incomplete debug set leaves the debug entries on the standard handlers.
TEST(KFbxMemoryTest, HandlerRecordInstallsCompleteSetsOnly) {
  EXPECT_FALSE(KFbxSetMemoryHandlers(nullptr));
  KFbxMemoryHandlers record;
  record.debug.allocate = &DebugAllocate;
  EXPECT_FALSE(KFbxSetMemoryHandlers(&record)) << "no standard handlers";
  gFreeCalls = 0;
  gDebugAllocations = 0;
  // Only the block-size handler is missing. The refusal must be all or nothing, so the next free
  // may not reach CountingFree.
  record.release = KFbxMemoryHooks{&std::malloc, &std::calloc, &std::realloc, &CountingFree, nullptr};
  EXPECT_FALSE(KFbxSetMemoryHandlers(&record)) << "one standard handler missing";
  KFbxFree(KFbxAllocate(8));
  EXPECT_EQ(gFreeCalls, 0);
  // The size returned is irrelevant; a non-null entry completes the set.
  record.release.blockSize = [](void*) -> size_t { return 0; };
  EXPECT_TRUE(KFbxSetMemoryHandlers(&record));
  KFbxFree(KFbxAllocateDebug(8, 3, __FILE__, __LINE__));
  EXPECT_EQ(gFreeCalls, 1);
  EXPECT_EQ(gDebugAllocations, 0) << "the debug set was incomplete";
  KFbxResetMemoryHooks();
}

TEST(KFbxMemoryTest, ZeroedAllocationRefusesOverflowingProducts) {
  KitCountingHooks hooks;
  EXPECT_EQ(KFbxAllocateZeroed(SIZE_MAX / 2, 4), nullptr);
  // This product is a multiple of 2 to the word size and wraps to exactly 0, so an unchecked
  // multiplication would succeed with a far too small block. The zero total below shows the
  // refusal comes before any hook is called.
  EXPECT_EQ(KFbxAllocateZeroedDebug(SIZE_MAX / 8 + 1, 16, 0, nullptr, 0), nullptr);
  EXPECT_EQ(KitCountingHooks::TotalAllocations(), 0);
  auto* zeroed = static_cast<unsigned char*>(KFbxAllocateZeroed(10, 10));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(zeroed[i], 0);
  EXPECT_GE(KFbxGetBlockSize(zeroed), 100u);  // usable size, not the request
  KFbxFree(zeroed);
}

TEST(KFbxMemoryTest, TextDuplication) {
  KitCountingHooks hooks;
  EXPECT_EQ(KFbxDuplicateText(nullptr), nullptr);
  // Empty text gets a block of its own for the terminator, so callers can tell it from the null
  // returned for null input.
  char* empty = KFbxDuplicateText("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_GE(KFbxGetBlockSize(empty), 1u);
  char16_t* wide = KFbxDuplicateWideText(u"h\u00e9llo");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"h\u00e9llo");
  EXPECT_EQ(KFbxDuplicateWideText(nullptr), nullptr);
  KFbxFree(empty);
  KFbxFree(wide);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxMemoryTest, AlignedBlocksKeepTheirRawAddressAndContent) {
  KitCountingHooks hooks;
  for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(4096)}) {
    auto* block = static_cast<unsigned char*>(KFbxAllocateAligned(100, alignment));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    void* raw = nullptr;
    // The address of the underlying allocation is kept in the pointer-sized slot just before the
    // aligned block. The check below makes sure that this slot lies inside the allocation.
    std::memcpy(&raw, block - sizeof(void*), sizeof(void*));
    EXPECT_LE(static_cast<unsigned char*>(raw) + sizeof(void*), block);
    for (int i = 0; i < 100; ++i)
      block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(KFbxReallocateAligned(block, 5000, alignment));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(block[i], i);
    // Size 0 frees the block and returns null; the live count at the end confirms the release.
    EXPECT_EQ(KFbxReallocateAligned(block, 0, alignment), nullptr);
  }
  EXPECT_EQ(KFbxAllocateAligned(10, 24), nullptr);  // not a power of two
  KFbxFreeAligned(nullptr);
  void* fresh = KFbxReallocateAligned(nullptr, 10, 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 32, 0u);
  KFbxFreeAligned(fresh);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxMemoryTest, FailedAlignedReallocationKeepsTheOldBlock) {
  KitCountingHooks hooks;
  auto* block = static_cast<char*>(KFbxAllocateAligned(16, 16));
  std::strcpy(block, "still here");
  // The argument is the number of allocations that still succeed, so 0 fails the next one, and -1
  // turns failures off.
  KitCountingHooks::FailAfter(0);
  EXPECT_EQ(KFbxReallocateAligned(block, 1000, 16), nullptr);
  KitCountingHooks::FailAfter(-1);
  // As with realloc, a failed call leaves the old block with the caller, who must still free it.
  EXPECT_STREQ(block, "still here");
  KFbxFreeAligned(block);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxMemoryTest, VectorCopyComesFromTheKitAllocatorAndIsNullWhenItFails) {
  KitCountingHooks hooks;
  const KFbxVector4 source(1.5, -2.0, 3.25, 1.0);
  KFbxVector4* copy = source.NewCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &source);
  EXPECT_TRUE(KFbxVector4::Equal(*copy, source));
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 1);
  // The copy belongs to the caller and goes back through the kit, where the live count drops to 0.
  KFbxDelete(copy);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  KitCountingHooks::FailAfter(0);
  EXPECT_EQ(source.NewCopy(), nullptr);
  KitCountingHooks::FailAfter(-1);
}

TEST(KFbxBlockPoolTest, FixedPoolHandsOutItsBlocksThenNull) {
  KitCountingHooks hooks;
  for (bool shared : {false, true}) {
    KFbxBlockPool pool(64, 4, 0, false, shared);
    std::set<void*> blocks;
    for (int i = 0; i < 4; ++i)
      blocks.insert(pool.Allocate());
    // Four entries in the set, none of them null, prove that the pool handed out four different
    // blocks.
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks.count(nullptr), 0u);
    EXPECT_EQ(pool.Allocate(), nullptr);
    void* first = *blocks.begin();
    pool.Release(first);
    // The store was empty, so the block just released is the only one it can return.
    EXPECT_EQ(pool.Allocate(), first);
    for (void* block : blocks)
      pool.Release(block);
    EXPECT_EQ(pool.GetFreeCount(), 4);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxBlockPoolTest, GrowingAlignedPoolAndFailedPreallocation) {
  KitCountingHooks hooks;
  {
    KFbxBlockPool pool(48, 1, 32, true, true);
    void* a = pool.Allocate();
    void* b = pool.Allocate();  // grown, uncounted
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    pool.Release(a);
    pool.Release(b);
    // Both blocks return to the store, so a block added by growth is kept for reuse just like the
    // preallocated one.
    EXPECT_EQ(pool.GetFreeCount(), 2);
  }
  {
    // Two of the five preallocations succeed. Init reports failure but keeps those two in the
    // store.
    KitCountingHooks::FailAfter(2);
    KFbxBlockPool pool(0, 0, 0, false, false);
    EXPECT_FALSE(pool.Init(32, 5, 0, false));
    KitCountingHooks::FailAfter(-1);
    EXPECT_EQ(pool.GetFreeCount(), 2);  // no null block entered the store
    void* taken = pool.Allocate();
    EXPECT_NE(taken, nullptr);
    // Clear frees the one block still in the store and resets the block size, but does not touch
    // the block already handed out.
    pool.Clear();
    EXPECT_EQ(pool.GetBlockSize(), 0u);
    EXPECT_EQ(KitCountingHooks::LiveBlocks(), 1);  // the block taken is the caller's
    KFbxFree(taken);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxSizeClassPoolTest, SmallRequestUsesTheFirstClassAndIsReused) {
  KitCountingHooks hooks;
  {
    // The third argument is the alignment as a power of two: 3 gives the 8 bytes checked here, and
    // 4 in the next test gives 16.
    KFbxSizeClassPool pool(1024, 4, 3, 0);
    void* block = pool.Allocate(1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(KFbxSizeClassPool::GetRoundedSize(block), 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    pool.Free(block);
    EXPECT_EQ(pool.Allocate(1), block);
    EXPECT_EQ(pool.GetHeapBlocks(), 1u);
    pool.Free(block);
    void* large = pool.Allocate(5000);  // beyond the largest pooled size
    // Blocks above the 1024-byte limit are not cached, so freeing this one returns it to the heap
    // and the count stays at the single cached block.
    pool.Free(large);
    EXPECT_EQ(pool.GetHeapBlocks(), 1u);
    pool.Purge();
    EXPECT_EQ(pool.GetHeapBlocks(), 0u);
    EXPECT_EQ(pool.GetHeapBytes(), 0u);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxSizeClassPoolTest, ZeroedAllocationClearsAndRefusesOverflow) {
  KitCountingHooks hooks;
  KFbxSizeClassPool pool(1024, 4, 4, 0);
  auto* dirty = static_cast<unsigned char*>(pool.Allocate(100));
  // The free list returns this block with its old bytes, and 10 * 10 falls in the same size class.
  // Zeros can therefore appear only if the pool clears the block itself.
  std::memset(dirty, 0xAB, 100);
  pool.Free(dirty);
  auto* clean = static_cast<unsigned char*>(pool.AllocateZeroed(10, 10));
  ASSERT_EQ(clean, dirty);  // the same block comes back from the free list...
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(clean[i], 0);  // ...cleared
  EXPECT_EQ(reinterpret_cast<uintptr_t>(clean) % 16, 0u);
  EXPECT_EQ(pool.AllocateZeroed(SIZE_MAX / 4, 8), nullptr);
  // The request itself fits in size_t, but adding the header or rounding up would wrap to a tiny
  // size, so it must be refused.
  EXPECT_EQ(pool.Allocate(SIZE_MAX - 4), nullptr);
  pool.Free(clean);
}

TEST(KFbxSizeClassPoolTest, ReallocationKeepsContentAndThePoolHeader) {
  KitCountingHooks hooks;
  {
    KFbxSizeClassPool pool(256, 4, 3, 64);
    auto* block = static_cast<char*>(pool.Reallocate(nullptr, 10));
    std::strcpy(block, "pooled");
    block = static_cast<char*>(pool.Reallocate(block, 200));
    EXPECT_STREQ(block, "pooled");
    // The rounded size belongs to the size class, not the request: 200 bytes read as 224.
    EXPECT_EQ(KFbxSizeClassPool::GetRoundedSize(block), 224u);
    // 4000 bytes is beyond the 256-byte limit, so the content must survive the move out of the
    // pooled classes.
    block = static_cast<char*>(pool.Reallocate(block, 4000));
    EXPECT_STREQ(block, "pooled");
    EXPECT_EQ(pool.Reallocate(block, 0), nullptr);
    // With a cache limit of 64 bytes the freed blocks beyond it went back to the heap.
    EXPECT_LE(pool.GetHeapBytes(), 64u + 224u);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
