/*
 * Builds small lists from heap nodes and blocks, changes them one step at a time, and compares the
 * order after each stage. The first test works on plain nodes whose names spell out the list as a
 * short string; the second works on blocks, whose key follows their capacity. Each step starts
 * from the order left by the one before, so inserting or reordering a step changes the strings
 * expected further down.
 */
#include "interchange/components/iff/Kessin/KessinList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "interchange/components/iff/IffEngine.h"

namespace {

// The names of the list from the head, and checked against the walk back
// from the tail.
std::string Names(const KessinList& list) {
  std::string forward, backward;
  for (const KessinListNode* node = list.head; node; node = node->next)
    forward += node->name.c_str();
  // Prepending undoes the reversed walk, so both strings read head to tail and differ if a
  // previous link or the tail is wrong.
  for (const KessinListNode* node = list.tail; node; node = node->previous)
    backward.insert(0, node->name.c_str());
  EXPECT_EQ(forward, backward);
  return forward;
}

KessinListNode* Node(const char* name, int32_t key) {
  auto* node = new KessinListNode;
  node->name = name;
  node->key = key;
  return node;
}

}  // namespace

// Nodes move between the ends and lists, are found by test and key, and
// leave their list when freed.
TEST(KessinListTest, NodesLinkMoveAndFind) {
  std::unique_ptr<KessinList> list(kessinListNew());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(kessinListFirst(list.get()), nullptr);
  KessinListNode* a = Node("a", 1);
  KessinListNode* b = Node("b", 2);
  KessinListNode* c = Node("c", 1);
  kessinListAddTail(list.get(), a);
  kessinListAddTail(list.get(), b);
  kessinListAddHead(list.get(), c);
  EXPECT_EQ(Names(*list), "cab");
  kessinListAddHead(list.get(), c);  // first already
  EXPECT_EQ(Names(*list), "cab");
  kessinListAddHead(list.get(), b);  // moved
  EXPECT_EQ(Names(*list), "bca");
  // The first argument is the anchor and the second the node that moves: a goes behind b, turning
  // "bca" into "bac".
  kessinListInsertAfter(b, a);
  EXPECT_EQ(Names(*list), "bac");
  // Both a and c have key 1; in "bac" the search from the head meets a first, the one from the
  // tail c.
  EXPECT_EQ(kessinListFindKey(list.get(), 1), a);
  auto keyOne = [](const KessinListNode& node) { return node.key == 1; };
  EXPECT_EQ(kessinListFind(list.get(), keyOne), a);
  EXPECT_EQ(kessinListFindFromTail(list.get(), keyOne), c);
  EXPECT_EQ(kessinListFindLast(list.get(), keyOne), c);
  EXPECT_EQ(kessinListFindKey(list.get(), 9), nullptr);

  KessinList other;
  kessinListAddTail(&other, Node("d", 4));
  kessinListJoin(list.get(), &other);
  EXPECT_EQ(Names(*list), "bacd");
  EXPECT_EQ(other.head, nullptr);
  EXPECT_EQ(list->tail->list, list.get());
  // Unlinking leaves the node alive and owned by the caller, hence the delete below.
  kessinListUnlink(a);
  EXPECT_EQ(Names(*list), "bcd");
  EXPECT_EQ(a->list, nullptr);
  delete a;
  kessinListRemove(c);
  EXPECT_EQ(Names(*list), "bd");
  kessinListFreeAll(list.get());
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
}

// Blocks: zeroed, keyed by their capacity, resized keeping their content and
// moved to the front, replaced when too small (content kept on request).
TEST(KessinListTest, BlocksGrowAndMove) {
  KessinList list;
  KessinBlock* first = kessinBlockAllocZeroed(&list, 8);
  KessinBlock* named = kessinBlockAllocNamed(&list, 4, "n");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(named, nullptr);
  // A new block goes to the front, so the later allocation is the head.
  EXPECT_EQ(list.head, named);
  EXPECT_EQ(first->key, 8);
  EXPECT_EQ(std::string(named->name.c_str()), "n");
  for (size_t i = 0; i < first->Capacity(); ++i)
    EXPECT_EQ(first->Data()[i], 0);
  std::memcpy(first->Data(), "abcdefgh", 8);
  ASSERT_TRUE(kessinBlockResize(first, 16));
  EXPECT_EQ(list.head, first);
  EXPECT_EQ(first->key, 16);
  EXPECT_EQ(std::memcmp(first->Data(), "abcdefgh", 8), 0);
  // Capacity 16 already covers 10, so the same block comes back.
  EXPECT_EQ(kessinBlockEnsure(first, 10), first);
  // Asking for 32 exceeds 16, so use only the returned pointer from here on.
  KessinBlock* kept = kessinBlockEnsure(first, 32, true);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Capacity(), 32u);
  EXPECT_EQ(kept->list, &list);
  EXPECT_EQ(std::memcmp(kept->Data(), "abcdefgh", 8), 0);
  KessinList other;
  kessinBlockMove(named, &other);
  EXPECT_EQ(other.head, named);
  EXPECT_EQ(list.head, kept);
  // Head and tail both being kept shows that first has left the list.
  EXPECT_EQ(list.tail, kept);
  kessinBlockFree(named);
  EXPECT_EQ(other.head, nullptr);
}
