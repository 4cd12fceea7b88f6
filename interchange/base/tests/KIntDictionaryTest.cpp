/*
 * Checks a table that maps unsigned 32-bit keys to pointer values and keeps its pairs sorted by
 * key. The values are mostly small integers cast to pointers, so they are compared as addresses
 * and not followed. One helper reads the keys back by index, which lets a single comparison check
 * both content and order. The last test sets up the counting hooks before the tables and lets an
 * inner scope destroy them before it asks for the number of live blocks.
 */
#include "interchange/base/strings/KIntDictionary.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
void* V(intptr_t value) { return reinterpret_cast<void*>(value); }

std::vector<uint32_t> Keys(KIntDictionary& dictionary) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < dictionary.GetCount(); ++i) {
    uint32_t key = 0;
    dictionary.GetAt(i, &key);
    keys.push_back(key);
  }
  return keys;
}

TEST(KIntDictionaryTest, KeysAreOrderedAsUnsignedValues) {
  // With blocks of two pairs, the third and fifth adds need more room, so the order is also
  // checked across growth. uint32_t(-7) is 4294967289 and belongs after 5; a signed comparison
  // would put it before 1.
  KIntDictionary dictionary(2);
  struct Step {
    uint32_t key;
    std::vector<uint32_t> order;
  } steps[] = {
      {5, {5}},
      {4294967295u, {5, 4294967295u}},
      {1, {1, 5, 4294967295u}},
      {uint32_t(-7), {1, 5, uint32_t(-7), 4294967295u}},
      {5, {1, 5, 5, uint32_t(-7), 4294967295u}},  // an equal key is kept beside the first
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    // Widening before the addition gives key 4294967295 the value 4294967296 where pointers have
    // 64 bits. Adding in 32 bits would wrap it to null.
    EXPECT_TRUE(dictionary.Add(step.key, V(intptr_t(step.key) + 1)));
    EXPECT_EQ(Keys(dictionary), step.order);
  }
}

TEST(KIntDictionaryTest, FindSetAndRemove) {
  KIntDictionary dictionary;
  // Starts at a value no lookup here returns, so the -1 below proves that a miss writes the index.
  int index = 7;
  EXPECT_EQ(dictionary.Find(3, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(dictionary.FindEntry(3), nullptr);
  EXPECT_FALSE(dictionary.SetValue(3, V(1)));
  EXPECT_FALSE(dictionary.Remove(3));
  EXPECT_FALSE(dictionary.RemoveAt(0));

  for (uint32_t key : {30u, 10u, 20u})
    dictionary.Add(key, V(key));
  dictionary.Add(40, nullptr);
  EXPECT_EQ(dictionary.Find(20, &index), V(20));
  EXPECT_EQ(index, 1);
  ASSERT_NE(dictionary.FindEntry(30), nullptr);
  EXPECT_EQ(dictionary.FindEntry(30)->value, V(30));
  EXPECT_TRUE(dictionary.SetValue(20, V(99)));
  EXPECT_EQ(dictionary.Find(20), V(99));
  // Index 4 equals the count and -1 lies below the range; both must leave the caller's key as it
  // was.
  uint32_t key = 123;
  EXPECT_EQ(dictionary.GetAt(4, &key), nullptr);
  EXPECT_EQ(dictionary.GetAt(-1, &key), nullptr);
  EXPECT_EQ(key, 123u);

  // A pair whose value is null is still found and removed by its key.
  EXPECT_EQ(dictionary.Find(40, &index), nullptr);
  // The null result looks just like a miss, so the index has to tell them apart: 3 for this pair,
  // -1 for an absent key.
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(dictionary.Remove(40));
  EXPECT_TRUE(dictionary.Remove(10));
  EXPECT_FALSE(dictionary.Remove(10));
  EXPECT_EQ(Keys(dictionary), (std::vector<uint32_t>{20, 30}));
  EXPECT_TRUE(dictionary.RemoveAt(1));
  EXPECT_FALSE(dictionary.RemoveAt(1));
  EXPECT_EQ(Keys(dictionary), (std::vector<uint32_t>{20}));
}

TEST(KIntDictionaryTest, RemoveValueTakesEveryPairOfTheValue) {
  KIntDictionary dictionary;
  // Keys 2 and 3 are neighbours with the same value. Removing the first moves the second into its
  // slot, so a scan that steps on after a removal would miss it.
  for (uint32_t key : {1u, 2u, 3u, 4u})
    dictionary.Add(key, key == 2 || key == 3 ? V(8) : V(key));
  EXPECT_TRUE(dictionary.RemoveValue(V(8)));
  EXPECT_EQ(Keys(dictionary), (std::vector<uint32_t>{1, 4}));
  EXPECT_FALSE(dictionary.RemoveValue(V(8)));
}

TEST(KIntDictionaryTest, InvertSwapsKeysAndValues) {
  KIntDictionary dictionary;
  dictionary.Add(1, V(300));
  dictionary.Add(2, V(100));
  dictionary.Add(3, V(200));
  // The pairs become 300 to 1, 100 to 2 and 200 to 3, which is out of order until they are sorted
  // again by the new keys.
  EXPECT_TRUE(dictionary.Invert());
  EXPECT_EQ(Keys(dictionary), (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(dictionary.Find(300), V(1));

  // A value wider than a key cannot become one: nothing changes.
  KIntDictionary pointers;
  int object = 0;
  pointers.Add(1, &object);
  // Where the object's address fits in 32 bits the inversion has no reason to fail, so nothing is
  // checked.
  if (reinterpret_cast<uintptr_t>(&object) > UINT32_MAX) {
    EXPECT_FALSE(pointers.Invert());
    EXPECT_EQ(pointers.Find(1), &object);
  }
}

TEST(KIntDictionaryTest, GrowsByWholeBlocksAndCopiesInOrder) {
  KitCountingHooks hooks;
  {
    KIntDictionary dictionary(3);
    for (uint32_t key = 10; key > 0; --key) {
      ASSERT_TRUE(dictionary.Add(key, V(key)));
      // The expected capacity is the count rounded up to a multiple of 3: 3 pairs need 3 slots, 4
      // need 6 and 10 need 12. Descending keys also make each new pair go in front of those
      // already stored.
      EXPECT_EQ(dictionary.GetCapacity(), (dictionary.GetCount() + 2) / 3 * 3);
    }
    KIntDictionary copy(dictionary);
    EXPECT_EQ(copy.GetBlockSize(), 3);
    EXPECT_EQ(Keys(copy), Keys(dictionary));
    // The target starts with another block size and a key the source lacks, so a leftover pair
    // would show up in the lookup of 77.
    KIntDictionary assigned(50);
    assigned.Add(77, V(77));
    assigned = copy;
    {
      const auto& same = assigned;  // self-assignment, past the compiler's check
      assigned = same;
    }
    EXPECT_EQ(Keys(assigned), Keys(dictionary));
    EXPECT_EQ(assigned.Find(77), nullptr);

    // A failed growth leaves the table as it was.
    KitCountingHooks::FailAfter(0);
    EXPECT_TRUE(copy.Add(100, V(1)));  // 10 pairs leave 2 free slots in 4 blocks of 3
    EXPECT_TRUE(copy.Add(101, V(1)));
    // The thirteenth pair needs a fifth block, which the hooks refuse; the twelve pairs already
    // stored must stay.
    EXPECT_FALSE(copy.Add(102, V(1)));
    KitCountingHooks::FailAfter(-1);
    EXPECT_EQ(copy.GetCount(), 12);
    EXPECT_EQ(copy.Find(102), nullptr);
    copy.Clear();
    EXPECT_EQ(copy.GetCapacity(), 0);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

}  // namespace
