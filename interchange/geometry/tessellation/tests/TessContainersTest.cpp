// Typed array, block pool and ordered map of the tessellation library.
#include "interchange/geometry/tessellation/KFbxTessBlockPool.h"
#include "interchange/geometry/tessellation/KFbxTreeMap.h"
#include "interchange/geometry/tessellation/KFbxTypedArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace KFbxTess;

namespace {

// Counts destroy calls so that removals can be checked element by element.
int gDestroyed = 0;
// Both destroy callbacks add to one counter, so a test need not know whether the array removes
// elements singly or in bulk.
void CountingDestroyOne(void*) { ++gDestroyed; }
void CountingDestroyMany(void*, int n) { gDestroyed += n; }
// The distance is counted in elements, not bytes: addresses 12 bytes apart give 3.
int Distance4(const void* e, const void* b) {
  return int((static_cast<const char*>(e) - static_cast<const char*>(b)) / 4);
}
void Copy4(void* d, const void* s) {
  // A null destination is skipped, as memcpy needs valid pointers.
  if (d) std::memcpy(d, s, 4);
}
void CopyMany4(void* d, const void* s, int n) { std::memcpy(d, s, size_t(n) * 4); }
// The initialiser is positional, so the callbacks must stay in this order; the final 4 is the
// element size in bytes that the callbacks also assume.
const KFbxTypedArrayTraits kCounting = {Copy4, CopyMany4, CountingDestroyOne, CountingDestroyMany, Distance4, 4};

std::vector<int> Ints(const KFbxTypedArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.Count(); ++i)
    v.push_back(a.Get<int32_t>(i));
  return v;
}

}  // namespace

// Capacity grows by 8 up to 32 and doubles from there. The 65th element no longer fits 64 and
// brings the step to 128.
TEST(TessTypedArray, GrowthByOneFollowsEightsThenDoubling) {
  KFbxTypedArray a(&kTypedArrayInt32);
  std::vector<int> capacities;
  for (int i = 0; i < 65; ++i) {
    const int before = a.Capacity();
    a.PushBackWord(uint32_t(i));
    if (a.Capacity() != before) capacities.push_back(a.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{8, 16, 24, 32, 64, 128}));
  EXPECT_EQ(a.Count(), 65);
  EXPECT_EQ(a.Get<int32_t>(64), 64);
}

TEST(TessTypedArray, ClearKeepsCapacityDestroyFreesAndInitWithZeroIsEmpty) {
  KFbxTypedArray a(&kTypedArrayInt32);
  for (int i = 0; i < 10; ++i)
    a.PushBackWord(uint32_t(i));
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  // Ten elements needed two steps of 8, and Clear keeps that storage for reuse, unlike Destroy.
  EXPECT_EQ(a.Capacity(), 16);
  a.Destroy();
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Capacity(), 0);
  a.InitWithCount(0, nullptr, &kTypedArrayInt32);
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Count(), 0);
}

TEST(TessTypedArray, RemovalsDestroyExactlyTheRemovedElements) {
  KFbxTypedArray a(&kCounting);
  for (int i = 0; i < 10; ++i)
    a.PushBackWord(uint32_t(i));
  // The reset comes after filling, so destroy calls made while the storage grew do not count.
  gDestroyed = 0;
  a.Resize(6);
  EXPECT_EQ(gDestroyed, 4);
  // Elements behind the gap move down without being counted as destroyed. From 0..5 this takes out
  // 1, and the range below then takes out 0 and 2, leaving 3, 4, 5.
  a.Erase(a.At(1));
  EXPECT_EQ(gDestroyed, 5);
  a.EraseRange(a.At(0), a.At(2));
  EXPECT_EQ(gDestroyed, 7);
  EXPECT_EQ(Ints(a), (std::vector<int>{3, 4, 5}));
  a.PopBack();
  EXPECT_EQ(gDestroyed, 8);
}

TEST(TessTypedArray, InsertVariantsAndRangesKeepOrder) {
  KFbxTypedArray a(&kTypedArrayInt32);
  for (int i = 0; i < 8; ++i)  // full: the next insertion reallocates
    a.PushBackWord(uint32_t(i * 10));
  int32_t v = 5;
  // The position passed in points into the old storage, which this insertion replaces. Addresses
  // must be fetched again with At after any call that may grow the array.
  void* at = a.Insert(a.At(1), &v);
  EXPECT_EQ(at, a.At(1));  // the returned address is in the new storage
  EXPECT_EQ(a.Capacity(), 16);
  a.InsertCopies(a.At(0), 2, &v);
  int32_t range[3] = {7, 8, 9};
  a.InsertRange(a.At(a.Count()), range, range + 3);
  EXPECT_EQ(Ints(a), (std::vector<int>{5, 5, 0, 5, 10, 20, 30, 40, 50, 60, 70, 7, 8, 9}));
  KFbxTypedArray b(&kTypedArrayInt32);
  b.AssignRange(range, range + 3);
  // Assigning a range reserves exactly its length, not a multiple of 8.
  EXPECT_EQ(b.Capacity(), 3);
  // The source lies in the array that has to grow from 3 to 6 elements, so its contents must
  // survive the reallocation.
  b.Append(b);  // from itself
  EXPECT_EQ(Ints(b), (std::vector<int>{7, 8, 9, 7, 8, 9}));
  b.CopyFrom(b);
  EXPECT_EQ(b.Count(), 6);
  b.Swap(a);
  EXPECT_EQ(a.Count(), 6);
  EXPECT_EQ(b.Count(), 14);
  KFbxTypedArray c(b);
  EXPECT_EQ(Ints(c), Ints(b));
  c.Assign(3, &v);
  EXPECT_EQ(Ints(c), (std::vector<int>{5, 5, 5}));
}

TEST(TessBlockPool, SmallElementsAreRaisedToFourBytes) {
  for (uint32_t size : {1u, 2u, 3u}) {
    KFbxBlockPool pool(size, 16);
    EXPECT_EQ(pool.ElementSize(), 4u) << size;
    char* a = static_cast<char*>(pool.Allocate());
    char* b = static_cast<char*>(pool.Allocate());
    // Neighbouring elements follow at the raised size of 4, so a 16 byte block holds four of them.
    EXPECT_EQ(b - a, 4) << size;
  }
}

TEST(TessBlockPool, BlockSixteenElementEightSequence) {
  // Each block holds 16 / 8 = 2 elements, so the third allocation has to open a second one. A
  // current block of -1 means that no block has a free element.
  KFbxBlockPool pool(8, 16);
  char* a = static_cast<char*>(pool.Allocate());
  EXPECT_EQ(pool.BlockCount(), 1);
  EXPECT_EQ(pool.FreeCount(), 1);
  char* b = static_cast<char*>(pool.Allocate());
  EXPECT_EQ(b, a + 8);
  EXPECT_EQ(pool.FreeCount(), 0);
  EXPECT_EQ(pool.CurrentBlock(), -1);
  char* c = static_cast<char*>(pool.Allocate());
  EXPECT_EQ(pool.BlockCount(), 2);
  EXPECT_EQ(pool.FreeCount(), 1);
  // Last freed, first reused.
  pool.Free(c);
  EXPECT_EQ(pool.Allocate(), c);
  pool.Allocate();  // second block exhausted, current = end
  EXPECT_EQ(pool.CurrentBlock(), -1);
  // An element of the earlier block is reused without opening a block.
  pool.Free(a);
  // Freeing makes the earlier block usable again although no block was current, so the element
  // comes back before a third block is opened.
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_EQ(pool.BlockCount(), 2);
  // Blocks stay sorted by address.
  EXPECT_TRUE(std::less<char*>()(pool.Block(0).memory, pool.Block(1).memory));
}

TEST(TessBlockPool, ReleaseAllAndRewind) {
  KFbxBlockPool pool(8, 64);
  pool.ReleaseAll();  // harmless when empty
  // A block holds 64 / 8 = 8 elements, so 20 of them take three blocks.
  for (int i = 0; i < 20; ++i)
    pool.Allocate();
  EXPECT_EQ(pool.BlockCount(), 3);
  // Rewind frees all elements but keeps the blocks, so the 24 allocations below fit without a
  // fourth. Elements handed out earlier must not be used after it.
  pool.Rewind();
  EXPECT_EQ(pool.FreeCount(), 24);
  for (int i = 0; i < 24; ++i)
    pool.Allocate();
  EXPECT_EQ(pool.BlockCount(), 3);
  pool.ReleaseAll();
  EXPECT_EQ(pool.BlockCount(), 0);
  EXPECT_EQ(pool.FreeCount(), 0);
  pool.Allocate();
  EXPECT_EQ(pool.BlockCount(), 1);
  KFbxBlockPoolHandle handle(8, 64);
  handle.Allocate();
  handle.Destroy();
  EXPECT_EQ(handle.Get(), nullptr);
}

TEST(TessBlockPool, RandomAllocateFreeNeverHandsOutALiveElementTwice) {
  KFbxBlockPool pool(24, 24 * 7);
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  std::vector<void*> live;
  std::map<void*, int> owners;
  for (int step = 0; step < 20000; ++step) {
    // An empty list forces an allocation, which also keeps the modulo below from dividing by zero.
    // Otherwise about two steps in three allocate, so the live set keeps growing over many
    // 7-element blocks.
    if (live.empty() || rng() % 3 != 0) {
      void* p = pool.Allocate();
      // An address still in the map belongs to a live element, so meeting it again means it was
      // handed out twice.
      ASSERT_EQ(owners.count(p), 0u);
      owners[p] = step;
      live.push_back(p);
    } else {
      const size_t k = rng() % live.size();
      pool.Free(live[k]);
      owners.erase(live[k]);
      // The last entry fills the gap, which avoids shifting the list; the order of live elements
      // does not matter here.
      live[k] = live.back();
      live.pop_back();
    }
  }
}

namespace {
// Copies 8 bytes out of the node, so it fits just maps with 64-bit values.
int64_t MapValue(KFbxTreeMap& m, KFbxTreeMapNode* n) {
  int64_t v;
  std::memcpy(&v, m.Value(n), 8);
  return v;
}

// Red-black rules: red nodes have black children, equal black heights, parents consistent.
int CheckSubtree(const KFbxTreeMapNode* n, const KFbxTreeMapNode* parent) {
  // The function returns the black height, and an empty subtree counts as 1. A black leaf thus
  // returns 2 and a red leaf 1, and siblings with different results break the balance rule.
  if (!n) return 1;
  EXPECT_EQ(n->parent, parent);
  if (n->colour == 1) {
    EXPECT_TRUE(!n->left || n->left->colour == 0);
    EXPECT_TRUE(!n->right || n->right->colour == 0);
  }
  const int l = CheckSubtree(n->left, n), r = CheckSubtree(n->right, n);
  EXPECT_EQ(l, r);
  return l + (n->colour == 0 ? 1 : 0);
}
}  // namespace

TEST(TessTreeMap, EmptyMapEdgesAndAt) {
  KFbxTreeMap m(&kTreeMapPointerToInt32);
  void* key = reinterpret_cast<void*>(0x1000);
  EXPECT_EQ(m.Find(&key), m.End());
  // At inserts a missing key with a zero value and returns the address of the value, so a lookup
  // that must not change the map has to use Find.
  int32_t* value = static_cast<int32_t*>(m.At(&key));
  EXPECT_EQ(*value, 0);
  *value = 42;
  EXPECT_EQ(m.At(&key), value);
  EXPECT_EQ(m.Size(), 1);
  void* other = reinterpret_cast<void*>(0x2000);
  m.At(&other);
  EXPECT_EQ(m.Previous(m.End()), m.Find(&other));
  bool inserted = true;
  int32_t seven = 7;
  // The key exists, so the map returns its node, clears the flag and keeps 42 instead of storing
  // 7.
  EXPECT_EQ(m.InsertUnique(&key, &seven, &inserted), m.Find(&key));
  EXPECT_FALSE(inserted);
  EXPECT_EQ(*static_cast<int32_t*>(m.At(&key)), 42);
  EXPECT_EQ(m.Size(), 2);
  // Erasing the only entry of a one-entry map restores the empty header.
  KFbxTreeMap one(&kTreeMapPointerToInt32);
  one.At(&key);
  one.Erase(one.Begin());
  EXPECT_EQ(one.Root(), nullptr);
  EXPECT_EQ(one.Begin(), one.End());
}

TEST(TessTreeMap, ClearReusesNodesAndAssignFromItselfChangesNothing) {
  KFbxTreeMap m(&kTreeMapInt64ToInt64);
  for (int64_t k = 0; k < 10; ++k)
    m.InsertUnique(&k, &k);
  m.Clear();
  // Clear moves the nodes to a free list, and the next insertion takes one from there, which
  // leaves 9.
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.FreeNodeCount(), 10);
  const int64_t k = 5;
  m.InsertUnique(&k, &k);
  EXPECT_EQ(m.FreeNodeCount(), 9);
  m.Assign(m);
  EXPECT_EQ(m.Size(), 1);
  KFbxTreeMap copy(m);
  EXPECT_EQ(MapValue(copy, copy.Begin()), 5);
  // Key 5 is already present, so six insertions add five entries.
  for (int64_t j = 0; j < 6; ++j)
    m.InsertUnique(&j, &j);
  m.Erase(m.Begin(), m.End());  // whole range at once
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Begin(), m.End());
}

TEST(TessTreeMap, RandomOperationsMatchStdMultimap) {
  KFbxTreeMap m(&kTreeMapInt64ToInt64);
  std::multimap<int64_t, int64_t> ref;
  std::mt19937 rng(11);
  for (int step = 0; step < 20000; ++step) {
    const int64_t key = int64_t(rng() % 500);
    const int op = int(rng() % 4);
    if (op == 0) {
      // A multimap accepts duplicates, so the check imitates InsertUnique: nothing is added when
      // the key is present.
      if (ref.count(key) == 0) ref.emplace(key, step);
      const int64_t v = step;
      m.InsertUnique(&key, &v);
    } else if (op == 1) {
      ref.emplace(key, step);
      const int64_t v = step;
      m.InsertEqual(&key, &v);
    } else if (op == 2) {
      // Erasing by key removes all entries with that key, and both sides return how many there
      // were.
      EXPECT_EQ(m.EraseKey(&key), int(ref.erase(key)));
    } else {
      EXPECT_EQ(m.Count(&key), int(ref.count(key)));
    }
    if (step % 997 == 0) {
      // Equal sizes are asserted before the walk, so the reference iterator cannot run past its
      // end.
      ASSERT_EQ(m.Size(), int(ref.size()));
      // The root's parent is the End node, so that is the parent expected at the top.
      CheckSubtree(m.Root(), m.End());
      auto it = ref.begin();
      for (KFbxTreeMapNode* n = m.Begin(); n != m.End(); n = m.Next(n), ++it) {
        int64_t k;
        std::memcpy(&k, m.Key(n), 8);
        ASSERT_EQ(k, it->first);
      }
    }
  }
  // Hinted insertion at the end and walking backwards.
  m.Clear();
  // The keys ascend, so the End hint is the right place for every one of them.
  for (int64_t k = 0; k < 100; ++k)
    m.InsertUnique(m.End(), &k, &k);
  int64_t expect = 99;
  for (KFbxTreeMapNode* n = m.Previous(m.End());; n = m.Previous(n), --expect) {
    EXPECT_EQ(MapValue(m, n), expect);
    // Leaving at Begin avoids asking for the node before the first one.
    if (n == m.Begin()) break;
  }
  CheckSubtree(m.Root(), m.End());
}
