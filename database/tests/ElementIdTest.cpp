/*
 * Checks how element ids are built and handed out, and how the id-keyed containers and their
 * iterators find entries. An id holds the kind in its top byte and a serial in the low 24 bits;
 * the map carries the serial counter, which AddWithNewId advances and AddWithGivenId raises when a
 * larger serial comes in. The map also remembers the entry found last, and lookups, erasing and
 * the map iterator share that state, so the order of calls before Remembered() and
 * GetSearchCount() matters.
 */
#include "database/elements/CdnCachedMap.h"
#include "database/elements/CdnMapIterator.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zp;

namespace {

// Owns the elements for the length of a test, because the maps are handed plain pointers. It is
// declared before the maps, so it is destroyed after them.
struct Owned {
  std::vector<std::unique_ptr<CdnElementNamed>> elements;
  template <class E> E* Make() {
    auto* e = new E();
    elements.emplace_back(e);
    return e;
  }
};

TEST(ElementId, FirstIdsOfAKindStartAtOneWithTheKindInTheTopByte) {
  Owned own;
  CdnCachedMap<CdnShot*> shots;
  CdnCachedMap<CdnMaterial*> materials;
  CdnShot* s = own.Make<CdnShot>();
  CdnMaterial* m = own.Make<CdnMaterial>();
  EXPECT_EQ(s->GetId(), kUnsetElementId);
  ASSERT_EQ(AddWithNewId(shots, KindShot, s), CdnIdResult::Ok);
  ASSERT_EQ(AddWithNewId(materials, KindMaterial, m), CdnIdResult::Ok);
  // Each map has its own counter, so both serials are 1 and only the kind byte differs: 0x01 for
  // shots, 0x0D (13) for materials.
  EXPECT_EQ(s->GetId(), 0x01000001);
  EXPECT_EQ(m->GetId(), 0x0D000001);
  EXPECT_EQ(ElementKindOf(m->GetId()), KindMaterial);
  EXPECT_EQ(ElementKindOf(kUnsetElementId), -1);
}

TEST(ElementId, GivenIdsMoveTheCounterPastTheLargestSerial) {
  Owned own;
  CdnCachedMap<CdnShot*> shots;
  ASSERT_EQ(AddWithGivenId(shots, 0x01000005, own.Make<CdnShot>()), CdnIdResult::Ok);
  ASSERT_EQ(AddWithGivenId(shots, 0x01000002, own.Make<CdnShot>()), CdnIdResult::Ok);
  // Serial 5 set the counter to 5 and serial 2 left it there, so the next serial is 6.
  CdnShot* next = own.Make<CdnShot>();
  ASSERT_EQ(AddWithNewId(shots, KindShot, next), CdnIdResult::Ok);
  EXPECT_EQ(next->GetId(), 0x01000006);

  // A smaller serial leaves the counter alone; a taken id changes nothing.
  shots.SetCounter(7);
  ASSERT_EQ(AddWithGivenId(shots, 0x01000003, own.Make<CdnShot>()), CdnIdResult::Ok);
  EXPECT_EQ(shots.GetCounter(), 7);
  CdnShot* clash = own.Make<CdnShot>();
  EXPECT_EQ(AddWithGivenId(shots, 0x01000005, clash), CdnIdResult::Taken);
  EXPECT_EQ(clash->GetId(), kUnsetElementId);
  // The four are serials 5, 2, 6 and 3.
  EXPECT_EQ(shots.Count(), 4);
}

TEST(ElementId, RemovedElementGoesBackUnderItsOldId) {
  Owned own;
  CdnCachedMap<CdnShot*> shots;
  CdnShot* a = own.Make<CdnShot>();
  AddWithNewId(shots, KindShot, a);
  AddWithNewId(shots, KindShot, own.Make<CdnShot>());
  const std::int32_t id = a->GetId();
  shots.Erase(id);
  // Erase leaves the element's own id in place, which is what lets the same element be added again
  // under it.
  EXPECT_EQ(a->GetId(), id);
  ASSERT_EQ(AddWithGivenId(shots, a->GetId(), a), CdnIdResult::Ok);
  ASSERT_TRUE(shots.Find(id));
  EXPECT_EQ(shots.Remembered(), a);
  EXPECT_EQ(shots.GetCounter(), 2);
}

TEST(ElementId, SerialCounterRefusesToWrapInsteadOfReusingIds) {
  Owned own;
  CdnCachedMap<CdnShot*> shots;
  // One below the mask leaves room for a single serial, 0xFFFFFF. Another step would carry into
  // the kind byte and give 0x02000000, an id of kind 2.
  shots.SetCounter(kElementSerialMask - 1);
  CdnShot* last = own.Make<CdnShot>();
  ASSERT_EQ(AddWithNewId(shots, KindShot, last), CdnIdResult::Ok);
  EXPECT_EQ(last->GetId(), 0x01FFFFFF);
  CdnShot* more = own.Make<CdnShot>();
  EXPECT_EQ(AddWithNewId(shots, KindShot, more), CdnIdResult::Exhausted);
  EXPECT_EQ(more->GetId(), kUnsetElementId);
  EXPECT_EQ(shots.Count(), 1);
  EXPECT_EQ(shots.GetCounter(), kElementSerialMask);

  // After a reset a survivor keeps its serial: a new id never replaces it.
  CdnCachedMap<CdnShot*> reset;
  CdnShot* survivor = own.Make<CdnShot>();
  AddWithGivenId(reset, 0x01000001, survivor);
  reset.SetCounter(0);
  CdnShot* fresh = own.Make<CdnShot>();
  EXPECT_EQ(AddWithNewId(reset, KindShot, fresh), CdnIdResult::Taken);
  ASSERT_TRUE(reset.Find(0x01000001));
  EXPECT_EQ(reset.Remembered(), survivor);
}

TEST(CachedMap, FindRemembersAndMinusOneMeansFirst) {
  int a = 1, b = 2;
  CdnCachedMap<int*> map;
  EXPECT_FALSE(map.Find(-1));
  map.Insert(0x04000009, &a);
  map.Insert(0x04000002, &b);
  ASSERT_TRUE(map.Find(-1));
  EXPECT_EQ(map.Remembered(), &b);

  // The map remembers id 2 here, so the first Find of 9 has to search and the second is answered
  // from memory: one search for two calls.
  const long before = map.GetSearchCount();
  ASSERT_TRUE(map.Find(0x04000009));
  ASSERT_TRUE(map.Find(0x04000009));
  EXPECT_EQ(map.GetSearchCount(), before + 1);

  EXPECT_FALSE(map.Find(0x04000001));
  EXPECT_EQ(map.Remembered(), &a);  // a miss keeps the remembered entry
  map.Erase(0x04000009);
  // Erasing must also forget the remembered entry, or the next Find of that id would still hit it.
  EXPECT_FALSE(map.HasRemembered());
  EXPECT_FALSE(map.Find(0x04000009));
  map.Erase(12345);  // absent: nothing
  EXPECT_EQ(map.Count(), 1);
}

TEST(MapIterator, WalksInIdOrderAndKeepsTheRememberedEntry) {
  int v[3] = {0, 1, 2};
  CdnCachedMap<int*> map;
  map.Insert(30, &v[2]);
  map.Insert(10, &v[0]);
  map.Insert(20, &v[1]);
  std::vector<std::int32_t> ids;
  for (CdnMapIterator<int*> it(&map); !it.IsDone(); it.Next()) {
    ids.push_back(it.CurrentId());
    // The count is read after the iterator has moved, so it shows that a Find of the current id
    // costs no search.
    const long before = map.GetSearchCount();
    ASSERT_TRUE(map.Find(it.CurrentId()));
    EXPECT_EQ(map.GetSearchCount(), before);
    EXPECT_EQ(map.Remembered(), it.Current());
  }
  EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20, 30}));

  CdnMapIterator<int*> it(&map);
  // Stepping back from the first entry ends the walk. A failed Seek leaves it ended, a successful
  // one starts it again.
  it.Previous();
  EXPECT_TRUE(it.IsDone());
  EXPECT_FALSE(it.Seek(25));
  EXPECT_TRUE(it.IsDone());
  ASSERT_TRUE(it.Seek(20));
  it.Previous();
  EXPECT_EQ(it.CurrentId(), 10);
  EXPECT_EQ(it.Count(), 3);

  // A null map counts as empty. The cast names the pointer type, as the iterator accepts a
  // std::map pointer too.
  CdnMapIterator<int*> none(static_cast<CdnCachedMap<int*>*>(nullptr));
  EXPECT_TRUE(none.IsDone());
  EXPECT_EQ(none.Count(), 0);
  std::map<std::int32_t, int*> plain{{5, &v[0]}};
  CdnMapIterator<int*> overPlain(&plain);
  ASSERT_FALSE(overPlain.IsDone());
  EXPECT_EQ(overPlain.CurrentId(), 5);
}

TEST(DequeIterator, SeekOfAnAbsentIdKeepsThePosition) {
  std::deque<int> ids{4, 8, 15};
  CdnDequeIterator<int> it(&ids);
  it.Next();
  // Seek goes by value here: after one Next the iterator stands on 8, and the miss on 16 leaves it
  // there.
  EXPECT_FALSE(it.Seek(16));
  EXPECT_EQ(it.Current(), 8);
  EXPECT_TRUE(it.Seek(15));
  EXPECT_EQ(it.Current(), 15);
  it.Next();
  EXPECT_TRUE(it.IsDone());
  EXPECT_EQ(it.Count(), 3);
}

}  // namespace
