/*
 * Checks a growable array whose capacity is counted in groups of four items, so a capacity word of
 * 2 means 8 slots. The tests cover growth, failed growth, resizing, copying and the calls that
 * release what the items point to. Several of them read the raw array behind the count, because
 * the contents of those spare slots are part of the checked behaviour.
 */
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct KitDestroyedBase {
  virtual ~KitDestroyedBase() = default;
};
struct KitDestroyed : KitDestroyedBase {
  explicit KitDestroyed(int id) : mId(id) {}
  ~KitDestroyed() override { order.push_back(mId); }
  // Shared by all instances, since a destroyed object can no longer be asked for its id. It must
  // be emptied before the deletion under test.
  static inline std::vector<int> order;
  int mId;
};
void* P(intptr_t value) { return reinterpret_cast<void*>(value); }

TEST(KPtrArrayTest, InsertDoublesTheCapacityWord) {
  KitCountingHooks hooks;
  {
    KPtrArray<int32_t> array;
    EXPECT_EQ(array.GetCapacityWord(), 0);
    // The insertion numbers are running totals. The 5th, 9th and 17th items each find the array
    // full and double it, from 4 slots to 8, 16 and 32.
    const struct {
      int insertions;
      int word;
    } growth[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 4}, {16, 4}, {17, 8}};
    int inserted = 0;
    for (const auto& step : growth) {
      while (inserted < step.insertions)
        array.Add(inserted++);
      EXPECT_EQ(array.GetCapacityWord(), step.word) << step.insertions << " insertions";
    }
    EXPECT_EQ(array.InsertAt(100, -1), 17);  // clipped to the count
    // A negative index is clipped to 0. The insert moves the rest up by one, so the earlier first
    // item 0 is now at index 1 and the -1 stored at 17 is at 18.
    EXPECT_EQ(array.InsertAt(-3, -2), 0);
    EXPECT_EQ(array.GetAt(0), -2);
    EXPECT_EQ(array.GetAt(1), 0);
    EXPECT_EQ(array.GetAt(18), -1);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KPtrArrayTest, FailedGrowthChangesNothing) {
  KitCountingHooks hooks;
  KPtrArray<void*> array;
  for (int i = 1; i <= 4; ++i)
    array.Add(P(i));
  KitCountingHooks::FailAfter(0);
  // Each call reports failure in its own way: Add with -1, Resize with null, Grow with 0 and
  // SetCapacity with the capacity still in force.
  EXPECT_EQ(array.Add(P(5)), -1);
  EXPECT_EQ(array.Resize(100), nullptr);
  EXPECT_EQ(array.Grow(10), 0);
  EXPECT_EQ(array.SetCapacity(64), 4);
  KitCountingHooks::FailAfter(-1);
  EXPECT_EQ(array.GetCount(), 4);
  EXPECT_EQ(array.GetCapacityWord(), 1);
  EXPECT_EQ(array.GetAt(3), P(4));
}

TEST(KPtrArrayTest, ResizeZeroesAndShrinks) {
  KitCountingHooks hooks;
  KPtrArray<void*> array;
  ASSERT_NE(array.Resize(5), nullptr);
  EXPECT_EQ(array.GetCapacityWord(), 2);
  EXPECT_EQ(array.GetCount(), 5);
  // Reads all 8 slots, not just the 5 counted items: Resize has to zero the whole of the last
  // group too.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(array.GetArray()[i], nullptr);
  for (int i = 0; i < 5; ++i)
    array.SetAt(i, P(i + 1));
  // Two items need one group. Slots 2 and 3 stay allocated but held items before, so they must be
  // cleared.
  array.Resize(2);
  EXPECT_EQ(array.GetCapacityWord(), 1);
  EXPECT_EQ(array.GetArray()[2], nullptr);
  EXPECT_EQ(array.GetArray()[3], nullptr);
  array.Resize(0);
  EXPECT_EQ(array.GetCapacityWord(), 1);  // Resize (0) keeps one group

  KPtrArray<uint8_t> bytes;
  bytes.Resize(260);
  // 260 items fill exactly 65 groups of four. Resize takes what is needed and does not double as
  // Add does.
  EXPECT_EQ(bytes.GetCapacityWord(), 65);
  for (int i = 0; i < 260; ++i)
    ASSERT_EQ(bytes.GetAt(i), 0);
  // Slot 3 lies in the group that is kept but behind the new count of 3, so a stale 9 would be
  // seen there.
  bytes.SetAt(3, 9);
  bytes.Resize(3);
  EXPECT_EQ(bytes.GetCapacityWord(), 1);
  EXPECT_EQ(bytes.GetArray()[3], 0);
}

TEST(KPtrArrayTest, CountGrowAndCapacity) {
  KitCountingHooks hooks;
  KPtrArray<int64_t> array;
  for (int i = 0; i < 7; ++i)
    array.Add(i + 10);
  // Lowering the count this way neither clears nor frees anything, unlike Resize, so raising it to
  // 7 again brings the old items back into range.
  array.SetCount(2);
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.GetCapacity(), 8);
  for (int i = 2; i < 7; ++i)
    EXPECT_EQ(array.GetArray()[i], i + 10);  // kept behind the count
  array.SetCount(7);
  // Nine items need three groups. Slot 7 was spare in the old capacity and slot 8 lies in the new
  // group; both must read as zero.
  array.SetCount(9);
  EXPECT_EQ(array.GetCapacityWord(), 3);
  EXPECT_EQ(array.GetAt(7), 0);
  EXPECT_EQ(array.GetAt(8), 0);
  EXPECT_EQ(array.Grow(0), 0);
  // Returns the new count, 9 + 3 = 12, which just fits the three groups already there.
  EXPECT_EQ(array.Grow(3), 12);
  EXPECT_EQ(array.GetCapacityWord(), 3);
  EXPECT_EQ(array.SetCapacity(0), 12);
  EXPECT_EQ(array.SetCapacity(40), 40);
  EXPECT_EQ(array.GetCount(), 12);
  EXPECT_EQ(array.GetArray()[39], 0);
  // Five slots round up to 8, while the count is cut from 12 to exactly 5 and the slots behind it
  // are cleared.
  EXPECT_EQ(array.SetCapacity(5), 8);
  EXPECT_EQ(array.GetCount(), 5);
  EXPECT_EQ(array.GetArray()[5], 0);
}

TEST(KPtrArrayTest, RemoveCopyAndOwnedItems) {
  KitCountingHooks hooks;
  KPtrArray<void*> array;
  array.Add(P(1));
  array.Add(P(2));
  array.Add(P(1));
  // The first match goes and the later one stays: 1, 2, 1 becomes 2, 1.
  EXPECT_TRUE(array.RemoveItem(P(1)));
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.GetAt(0), P(2));
  EXPECT_EQ(array.GetAt(1), P(1));
  EXPECT_FALSE(array.RemoveItem(P(7)));
  KPtrArray<void*> copy;
  copy = array;
  {
    const auto& same = copy;  // self-assignment, past the compiler's check
    copy = same;
  }
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetAt(1), P(1));

  KPtrArray<void*> blocks;
  blocks.Add(KFbxAllocate(10));
  // The null between two real blocks must be passed over without ending the release early.
  blocks.Add(nullptr);
  blocks.Add(KFbxAllocate(20));
  blocks.FreeItems();
  EXPECT_EQ(blocks.GetCount(), 0);
  EXPECT_EQ(blocks.GetArray(), nullptr);

  KPtrArray<KString*> strings;
  strings.Add(KStringDuplicate(KString("one")));
  strings.Add(nullptr);
  strings.Add(KStringDuplicate(KString("three")));
  strings.DeleteStrings();
  EXPECT_EQ(strings.GetCount(), 0);

  // Objects go through their virtual destructor, the last first.
  KPtrArray<KitDestroyedBase*> objects;
  for (int id : {1, 2, 3})
    objects.Add(KFbxNew<KitDestroyed>(id));
  KitDestroyed::order.clear();
  objects.DeleteObjects();
  EXPECT_EQ(objects.GetCount(), 0);
  EXPECT_EQ(objects.GetArray(), nullptr);
  EXPECT_EQ(KitDestroyed::order, (std::vector<int>{3, 2, 1}));
  // These two arrays are still in scope at the block count, so their storage has to be given back
  // here.
  array.Clear();
  copy.Clear();
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
