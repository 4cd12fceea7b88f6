/*
 * Runs a fixed series of allocation calls and compares the hook counters with the totals that
 * series must give, then tries refusals and an incomplete hook set. The counters are static, so
 * each test first builds its own rmCountingHooks, which zeroes them and routes requests through
 * the counting functions until the test ends.
 */
#include "interchange/components/rmUtil/rmMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "interchange/components/rmUtil/tests/rmCountingHooks.h"

namespace {
struct rmMemoryTestRecord : rmHookAllocated {
  int64_t value = 7;
};
}  // namespace

TEST(rmMemoryTest, EveryEntryGoesThroughTheInstalledHooks) {
  rmCountingHooks hooks;
  void* block = rmAllocate(24);
  ASSERT_NE(block, nullptr);
  auto* zeroed = static_cast<uint8_t*>(rmAllocateZeroed(4, 8));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(zeroed[31], 0);
  block = rmReallocate(block, 48);
  char* copy = rmDuplicateString("cache");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "cache");
  EXPECT_EQ(rmDuplicateString(nullptr), nullptr);
  auto* record = new rmMemoryTestRecord;
  EXPECT_EQ(record->value, 7);
  {
    rmHookBytes bytes(1000);
    rmHookString text(100, 'x');
  }
  // The six are the plain block, the zeroed block, the string copy, the record, the byte buffer
  // and the 100-character text. Reallocating a non-null block is not counted as a new one, and
  // duplicating null asks for nothing.
  EXPECT_EQ(rmCountingHooks::taken, 6);
  EXPECT_EQ(rmCountingHooks::largest, 1000);
  delete record;
  rmFree(copy);
  rmFree(zeroed);
  rmFree(block);
  rmFree(nullptr);  // ignored
  EXPECT_EQ(rmCountingHooks::outstanding(), 0);
}

TEST(rmMemoryTest, RefusalsAndIncompleteSets) {
  rmCountingHooks hooks;
  // count x size past size_t never reaches the hook.
  EXPECT_EQ(rmAllocateZeroed(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(rmCountingHooks::taken, 0);
  rmCountingHooks::refuse = true;
  EXPECT_EQ(rmAllocate(8), nullptr);
  EXPECT_THROW(rmHookBytes(16), std::bad_alloc);
  EXPECT_THROW(new rmMemoryTestRecord, std::bad_alloc);
  rmCountingHooks::refuse = false;

  // A set missing one hook is refused and the C library's serve again.
  rmAllocationHooks partial = rmGetAllocationHooks();
  partial.release = nullptr;
  EXPECT_FALSE(rmSetAllocationHooks(&partial));
  EXPECT_NE(rmGetAllocationHooks().allocate, partial.allocate);
  // This pair bypasses the counting functions, so taken is still 0 at the end.
  void* block = rmAllocate(8);
  rmFree(block);
  EXPECT_EQ(rmCountingHooks::taken, 0);
}
