/*
 * Checks a set of pointers ordered by a comparison function that the caller supplies. The stored
 * pointers lead to local character arrays, so a test can tell by address which of two equal texts
 * the set kept. After a change of shape, KitCheckRedBlack examines the tree and its result is
 * compared with the expected number of nodes.
 */
#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/tests/KitCountingHooks.h"
#include "interchange/base/tests/KitRedBlackCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
int CompareNames(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

TEST(KOrderedSetTest, InsertFindAndDuplicateKeys) {
  KitCountingHooks hooks;
  {
    KOrderedSet set(&CompareNames, 64);
    char names[][8] = {"m", "c", "x", "a", "e"};
    for (auto& name : names)
      EXPECT_TRUE(set.Insert(name).second);
    // The same text at another address. The set must return the node that still holds names[1],
    // not put the new pointer in its place.
    char again[] = "c";
    auto [node, inserted] = set.Insert(again);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(node->value, names[1]);
    EXPECT_EQ(set.GetCount(), 5);
    EXPECT_EQ(set.Find("e")->value, names[4]);
    EXPECT_EQ(set.Find("q"), nullptr);
    EXPECT_EQ(KitCheckRedBlack(set, &CompareNames), 5);
    const char* order[] = {"a", "c", "e", "m", "x"};
    int i = 0;
    for (auto* n = set.First(); n; n = KOrderedSet::Next(n))
      EXPECT_STREQ(static_cast<const char*>(n->value), order[i++]);
    EXPECT_FALSE(set.Erase("q"));
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KOrderedSetTest, ErasingTheRootOfThreeKeepsAValidTree) {
  KitCountingHooks hooks;
  KOrderedSet set(&CompareNames);
  char a[] = "a", b[] = "b", c[] = "c";
  set.Insert(a);
  set.Insert(b);
  set.Insert(c);
  // Ascending inserts would form a chain without rebalancing. With b at the root, the erase below
  // has to remove a node with two children.
  ASSERT_EQ(set.GetRoot()->value, b);
  EXPECT_TRUE(set.Erase("b"));
  EXPECT_EQ(KitCheckRedBlack(set, &CompareNames), 2);
  EXPECT_STREQ(static_cast<const char*>(set.First()->value), "a");
  EXPECT_STREQ(static_cast<const char*>(KOrderedSet::Next(set.First())->value), "c");
  // The set is still alive when the blocks are counted, so Clear has to give the nodes back, not
  // the destructor.
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KOrderedSetTest, FailedNodeAllocationChangesNothing) {
  KitCountingHooks hooks;
  KOrderedSet set(&CompareNames);
  char a[] = "a";
  KitCountingHooks::FailAfter(0);
  auto result = set.Insert(a);
  KitCountingHooks::FailAfter(-1);
  // A null node marks the failed allocation; a duplicate also returns false, but with the existing
  // node.
  EXPECT_EQ(result.first, nullptr);
  EXPECT_FALSE(result.second);
  EXPECT_EQ(set.GetCount(), 0);
}
}  // namespace
