/*
 * Checks time intervals, a scale that converts counts by an integer ratio, and three small record
 * types: take entries, object tallies and name pairs. Intervals have a direction, given by which
 * end is larger. The record types are tested for copies that do not share owned memory, inside an
 * inner scope so that their destructors run before the live blocks are counted.
 */
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/tests/KitCountingHooks.h"
#include "interchange/base/time/KTimeInterval.h"

#include <gtest/gtest.h>

namespace {
KTimeInterval I(int64_t start, int64_t stop) { return KTimeInterval(KTime(start), KTime(stop)); }

TEST(KTimeIntervalTest, IntersectionRespectsDirection) {
  struct Case {
    KTimeInterval a, b, expected;
  } cases[] = {
      {I(0, 10), I(5, 20), I(5, 10)}, {I(0, 5), I(5, 10), I(5, 5)},  {I(0, 4), I(5, 10), I(0, 0)},
      {I(10, 0), I(20, 5), I(10, 5)}, {I(0, 10), I(10, 0), I(0, 0)}, {I(10, 0), I(3, 1), I(3, 1)},
      {I(20, 15), I(10, 0), I(0, 0)},
  };
  // Forward intervals meet from the larger start to the smaller stop, backward ones from the
  // smaller start to the larger stop: 10 to 0 and 20 to 5 give 10 to 5. Touching at a point gives
  // an empty interval at that point, while no overlap or opposite directions give 0 to 0.
  for (const Case& c : cases) {
    KTimeInterval result = c.a.Intersect(c.b);
    EXPECT_EQ(result, c.expected) << c.a.GetStart().Get() << "," << c.a.GetStop().Get() << " with "
                                  << c.b.GetStart().Get() << "," << c.b.GetStop().Get();
  }
}

TEST(KTimeIntervalTest, ContainsAndMerge) {
  KTimeInterval backwards = I(10, 0);
  // Both ends belong to the interval, also when it runs backwards.
  for (int64_t t : {0, 5, 10})
    EXPECT_TRUE(backwards.Contains(KTime(t)));
  EXPECT_FALSE(backwards.Contains(KTime(11)));
  backwards.Merge(I(2, 20));
  // The result is the smaller start, of 10 and 2, with the larger stop, of 0 and 20. The backward
  // interval is not turned round first, so its 0 is lost.
  EXPECT_EQ(backwards, I(2, 20));
  EXPECT_NE(backwards, I(2, 21));
}

TEST(KTimeScaleTest, ExactConversion) {
  KTimeScale scale;
  scale.Set(KTime::kOneSecond, 1);
  // 46,186,158,000 ticks over 1,000,000 reduce by 2000 to 23,093,079 over 500.
  EXPECT_EQ(scale.GetNumerator(), 23093079);
  EXPECT_EQ(scale.GetDenominator(), 500);
  EXPECT_DOUBLE_EQ(scale.GetRatio(), 46186.158);
  EXPECT_EQ(scale.Convert(1000000), 46186158000LL);
  EXPECT_EQ(scale.Convert(1), 46186);
  // Whole steps stay exact for counts far beyond a double's integer range.
  const int64_t large = 500LL * 10000000000LL + 3;
  // The full groups of 500 convert without loss and just the remaining 3 are cut, from 138,558.474
  // to 138,558. The result is near 2.3e17, far above 2^53, where a double no longer holds each
  // integer.
  EXPECT_EQ(scale.Convert(large), 23093079LL * 10000000000LL + 138558);
}

TEST(KFbxTakeEntryTest, CopiesOwnTheirRecords) {
  KitCountingHooks hooks;
  {
    KFbxTakeEntry source;
    source.mName = "Take 001";
    source.mComments = "walk";
    source.mLocalTime = I(0, 100);
    // Never dereferenced by the entry: any address stands for a thumbnail.
    int marker = 0;
    auto* thumbnail = reinterpret_cast<KFbxThumbnail*>(&marker);
    source.SetThumbnail(thumbnail);
    ASSERT_TRUE(source.AddRecord("first", 1));
    ASSERT_TRUE(source.AddRecord("second", 2));
    {
      KFbxTakeEntry copy(source);
      ASSERT_EQ(copy.GetRecordCount(), 2);
      // Records are duplicated, so the addresses differ, while the thumbnail pointer below is
      // shared as it is.
      EXPECT_NE(copy.GetRecord(0), source.GetRecord(0));
      EXPECT_STREQ(copy.GetRecord(1)->text.Text(), "second");
      EXPECT_EQ(copy.GetRecord(1)->value, 2);
      EXPECT_EQ(copy.GetThumbnail(), thumbnail);
      EXPECT_EQ(copy.mLocalTime, I(0, 100));
      {
        const auto& same = copy;  // self-assignment, past the compiler's check
        copy = same;
      }
      EXPECT_EQ(copy.GetRecordCount(), 2);
    }
    // The copy is gone by now; the source's records must have outlived it.
    EXPECT_STREQ(source.GetRecord(0)->text.Text(), "first");
    KFbxTakeEntry assigned;
    // Assignment has to release this record as well as replace it, or the final block count would
    // show it.
    assigned.AddRecord("old", 9);
    assigned = source;
    EXPECT_EQ(assigned.GetRecordCount(), 2);
    EXPECT_TRUE(assigned.mSelect);
    EXPECT_EQ(assigned.mIndex, -1);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxObjectTallyTest, BaseRefusesAndCountingTallyKeeps) {
  KitCountingHooks hooks;
  {
    KFbxObjectTally base;
    EXPECT_FALSE(base.AddItem("Model", 3));
    EXPECT_EQ(base.GetCount(), 0);

    KFbxCountingObjectTally tally;
    EXPECT_TRUE(tally.AddItem("Model", 3));
    EXPECT_TRUE(tally.AddItem("Geometry", 2));
    // These values must survive a failed read, both at -1 and at 2, the count itself.
    KString name("untouched");
    int32_t count = -5;
    EXPECT_FALSE(tally.GetItem(-1, name, count));
    EXPECT_FALSE(tally.GetItem(2, name, count));
    EXPECT_STREQ(name.Text(), "untouched");
    EXPECT_EQ(count, -5);
    EXPECT_TRUE(tally.GetItem(1, name, count));
    EXPECT_STREQ(name.Text(), "Geometry");
    EXPECT_EQ(count, 2);

    KFbxCountingObjectTally copy;
    copy = tally;
    EXPECT_EQ(copy.GetCount(), 2);
    // Clearing the original must leave the copy's items in place.
    tally.Clear();
    EXPECT_EQ(tally.GetCount(), 0);
    EXPECT_TRUE(copy.GetItem(0, name, count));
    EXPECT_STREQ(name.Text(), "Model");
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxNamePairTest, EqualityNeedsAllFourTexts) {
  KitCountingHooks hooks;
  {
    KFbxNamePair a("ThumbnailPreview", "KFbxImage");
    KFbxNamePair b("ThumbnailPreview", "KFbxImage");
    KFbxNamePair partial("ThumbnailPreview", nullptr);
    EXPECT_TRUE(a == b);
    // A pair with a missing text equals nothing, not even itself, so equality here cannot be used
    // to find such a pair again.
    EXPECT_FALSE(partial == partial);
    EXPECT_FALSE(a == partial);
    KFbxNamePair copy(a);
    EXPECT_TRUE(copy == a);
    // Compares addresses: the copy holds its own text, so clearing it leaves the original alone.
    EXPECT_NE(copy.GetName(), a.GetName());
    copy.Clear();
    EXPECT_EQ(copy.GetName(), nullptr);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
