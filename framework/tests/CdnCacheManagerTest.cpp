#include "framework/CdnCacheManager.h"
#include "framework/CdnSimpleMemManager.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class Sized : public CdnCachedObject {
public:
  Sized(std::int32_t size, std::set<const Sized*>* deleted) : m_size(size), m_deleted(deleted) {}
  ~Sized() override {
    if (m_deleted) m_deleted->insert(this);
  }
  std::int32_t GetSize() const override { return m_size; }

private:
  std::int32_t m_size;
  std::set<const Sized*>* m_deleted;
};

// A cache with a budget of exactly 100 bytes (1 % of 10000).
struct SmallCache {
  SmallCache() { cache.SetMemoryPercentage(1, 10000); }
  Sized* Make(std::int32_t size) { return new Sized(size, &deleted); }
  bool Gone(const Sized* s) const { return deleted.count(s) != 0; }
  std::set<const Sized*> deleted;
  CdnCacheManager cache{0};
};

}  // namespace

TEST(CdnCacheManager, BudgetIsAPercentageOfMemoryCappedAt2GiB) {
  const std::uint64_t GiB = 1ull << 30;
  EXPECT_EQ(CdnCacheManager::ComputeBudget(40, 8 * GiB), 858993459u);
  EXPECT_EQ(CdnCacheManager::ComputeBudget(40, 1 * GiB), 429496729u);
  EXPECT_EQ(CdnCacheManager::ComputeBudget(100, 2 * GiB), 2147483648u);
  EXPECT_EQ(CdnCacheManager::ComputeBudget(0, 8 * GiB), 0u);
  // Out-of-range percentages clamp instead of wrapping.
  EXPECT_EQ(CdnCacheManager::ComputeBudget(300, 8 * GiB), 4294967295u);
  EXPECT_EQ(CdnCacheManager::ComputeBudget(-1, 8 * GiB), 4294967295u);
  CdnCacheManager cache(40);
  EXPECT_GT(cache.GetBudget(), 0u);
}

TEST(CdnCacheManager, AddingOverBudgetEvictsLeastRecentlyUsedOnly) {
  SmallCache c;
  Sized* a = c.Make(40);
  Sized* b = c.Make(40);
  Sized* third = c.Make(40);
  EXPECT_EQ(c.cache.Add(a), 0);
  EXPECT_EQ(c.cache.Add(b), 1);
  EXPECT_EQ(c.cache.Add(third), 2);
  EXPECT_TRUE(c.Gone(a));
  EXPECT_FALSE(c.Gone(b));
  EXPECT_FALSE(c.Gone(third));
  EXPECT_EQ(c.cache.GetCountedSize(), 80.0);
  // An object bigger than the whole budget is never evicted by its own arrival.
  Sized* big = c.Make(500);
  EXPECT_EQ(c.cache.Add(big), 3);
  EXPECT_FALSE(c.Gone(big));
  EXPECT_TRUE(c.Gone(b));
  EXPECT_TRUE(c.Gone(third));
  EXPECT_EQ(c.cache.GetCountedSize(), 500.0);
}

TEST(CdnCacheManager, AddingTwiceKeepsIdCountsOnceAndRefreshesRecency) {
  SmallCache c;
  Sized* a = c.Make(40);
  Sized* b = c.Make(40);
  EXPECT_EQ(c.cache.Add(nullptr), -1);
  const int idA = c.cache.Add(a);
  c.cache.Add(b);
  EXPECT_EQ(c.cache.Add(a), idA);  // a becomes most recent
  EXPECT_EQ(c.cache.GetCountedSize(), 80.0);
  c.cache.Add(c.Make(40));
  EXPECT_TRUE(c.Gone(b));
  EXPECT_FALSE(c.Gone(a));
}

TEST(CdnCacheManager, LockedObjectsSurviveEvictionRemoveAndFlush) {
  std::set<const Sized*> deleted;
  {
    CdnCacheManager cache(0);
    cache.SetMemoryPercentage(1, 10000);
    auto* kept = new Sized(60, &deleted);
    const int id = cache.Add(kept);
    EXPECT_TRUE(cache.Lock(kept));
    EXPECT_TRUE(cache.LockId(id));  // counts nest
    cache.Add(new Sized(60, &deleted));
    cache.Add(new Sized(60, &deleted));
    EXPECT_FALSE(deleted.count(kept));
    EXPECT_TRUE(cache.Remove(id));
    EXPECT_TRUE(cache.Flush());
    EXPECT_FALSE(deleted.count(kept));
    EXPECT_TRUE(cache.UnlockId(id));
    EXPECT_TRUE(cache.Flush());
    EXPECT_FALSE(deleted.count(kept));  // still one lock
    EXPECT_TRUE(cache.Unlock(kept));
    EXPECT_EQ(cache.GetObjectCount(), 1);
    // The destructor deletes locked objects too.
    EXPECT_TRUE(cache.LockId(id));
  }
  EXPECT_EQ(deleted.size(), 3u);
}

TEST(CdnCacheManager, UnknownIdsAndObjectsAreRefused) {
  SmallCache c;
  Sized* a = c.Make(10);
  EXPECT_FALSE(c.cache.Lock(a));
  EXPECT_FALSE(c.cache.Unlock(nullptr));
  EXPECT_FALSE(c.cache.LockId(7));
  EXPECT_FALSE(c.cache.UnlockId(7));
  EXPECT_FALSE(c.cache.Remove(7));
  const int id = c.cache.Add(a);
  EXPECT_TRUE(c.cache.Remove(id));
  EXPECT_TRUE(c.Gone(a));
  EXPECT_FALSE(c.cache.Remove(id));
  EXPECT_EQ(c.cache.Add(c.Make(10)), id + 1);  // ids are never reused
}

TEST(CdnCacheManager, MakeRoomReservesTheLargestSizeSeen) {
  SmallCache c;
  Sized* a = c.Make(60);
  Sized* b = c.Make(30);
  c.cache.Add(a);
  c.cache.Remove(c.cache.Add(c.Make(20)));
  c.cache.Add(b);
  EXPECT_EQ(c.cache.GetCountedSize(), 90.0);
  // -1 reserves 60 bytes: 150 counted, so the oldest (a) goes and b stays.
  c.cache.MakeRoom(-1);
  EXPECT_TRUE(c.Gone(a));
  EXPECT_FALSE(c.Gone(b));
  EXPECT_EQ(c.cache.GetCountedSize(), 30.0);
  c.cache.MakeRoom(1000);  // evicts everything unlocked, never goes negative
  EXPECT_TRUE(c.Gone(b));
  EXPECT_EQ(c.cache.GetCountedSize(), 0.0);
}

TEST(CdnCacheManager, LoweringThePercentageEvicts) {
  SmallCache c;
  Sized* a = c.Make(40);
  c.cache.Add(a);
  EXPECT_TRUE(c.cache.SetMemoryPercentage(0, 10000));
  EXPECT_TRUE(c.Gone(a));
}

TEST(CdnSimpleMemManager, PiecesFollowEachOtherAndOversizedGetTheirOwnBlock) {
  CdnSimpleMemManager mem(64);
  auto* a = static_cast<char*>(mem.Allocate(40));
  auto* b = static_cast<char*>(mem.Allocate(24));
  EXPECT_EQ(b, a + 40);
  auto* c = static_cast<char*>(mem.Allocate(1));  // does not fit: new block
  EXPECT_NE(c, b + 24);
  auto* big = static_cast<char*>(mem.Allocate(1000));
  ASSERT_NE(big, nullptr);
  big[999] = 1;
  auto* d = static_cast<char*>(mem.Allocate(1));  // the current block stays current
  EXPECT_EQ(d, c + 1);
  mem.FreeAll();
  EXPECT_NE(mem.Allocate(8), nullptr);
}
