/*
 * Tests a store of markers addressed by four keys, the third being the shot and the fourth the
 * locator, first with hand-worked cases and then against a std::map model. Append may leave the
 * store unsorted until Sort runs, while Add, Set and the removals work by key. Walks fix three
 * keys and run upward along the shot or the locator. The random test applies each change to the
 * store and the model alike and skips Sort after about half of its append batches, so lookups and
 * walks must also be right without an explicit Sort.
 */
#include "database/elements/CdnMarkerDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

using namespace zp;

namespace {

using Keys = std::array<std::int32_t, 4>;
using Reference = std::map<Keys, CdnMarker>;

// Keys shaped like real element ids, with kind byte 1 for shots and 5 for locators. A start key of
// 0 therefore lies below all of them and means a walk from the beginning.
constexpr std::int32_t Shot(int i) { return 0x01000000 + i; }
constexpr std::int32_t Loc(int i) { return 0x05000000 + i; }

// The position is derived from re, so one number identifies a marker and a record with mixed-up
// fields shows in a comparison.
CdnMarker MarkerWithRe(double re) {
  CdnMarker m;
  m.SetPosition2D(re, -re);
  m.re = re;
  return m;
}

// Markers of one shot, by ascending locator id.
std::vector<std::pair<std::int32_t, double>> WalkShot(CdnMarkerDatabase& db, Keys k) {
  std::vector<std::pair<std::int32_t, double>> out;
  CdnMarkerIterator it;
  // The fourth key is where the walk starts; the other three must match.
  db.IterateDimension4(it, k[0], k[1], k[2], k[3]);
  for (; it.IsValid(); it.Next())
    out.emplace_back(it.Key(DimLocator), it.Current().re);
  return out;
}

// Markers of one locator, by ascending shot id.
std::vector<std::pair<std::int32_t, double>> WalkLocator(CdnMarkerDatabase& db, Keys k) {
  std::vector<std::pair<std::int32_t, double>> out;
  CdnMarkerIterator it;
  // Here the third key is the start and the fourth is fixed, the reverse of WalkShot.
  db.IterateShots(it, k[0], k[1], k[2], k[3]);
  for (; it.IsValid(); it.Next())
    out.emplace_back(it.Key(DimShot), it.Current().re);
  return out;
}

// The same walks over the reference: free dimension d from k[d] on.
std::vector<std::pair<std::int32_t, double>> ReferenceWalk(const Reference& ref, Keys k, int d) {
  std::vector<std::pair<std::int32_t, double>> out;
  for (const auto& [key, m] : ref) {
    // The free dimension needs only to reach its start key; the loop then demands equality in the
    // other three.
    bool same = key[d] >= k[d];
    for (int e = 0; e < 4; ++e)
      same = same && (e == d || key[e] == k[e]);
    if (same) out.emplace_back(key[d], m.re);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MarkerDatabase, FreshDatabaseWalksNothing) {
  CdnMarkerDatabase db;
  CdnMarkerIterator it;
  db.IterateDimension4(it, 4, 0, Shot(1), 0);
  EXPECT_FALSE(it.IsValid());
  db.IterateShots(it, 4, 0, 0, Loc(1));
  EXPECT_FALSE(it.IsValid());
  // The average over no markers is 0.0, so an empty shot must not lead to a division by zero.
  EXPECT_EQ(db.AverageReOfShot(4, 0, Shot(1)), 0.0);
  EXPECT_EQ(db.GetCapacity(), 300);
}

TEST(MarkerDatabase, AppendedMarkersWalkInKeyOrderAfterSort) {
  CdnMarkerDatabase db;
  const Keys keys[] = {{4, 0, Shot(3), Loc(2)}, {4, 0, Shot(1), Loc(9)}, {4, 0, Shot(3), Loc(1)},
                       {4, 0, Shot(2), Loc(2)}, {4, 0, Shot(1), Loc(2)}, {0, 0, Shot(1), Loc(2)}};
  Reference ref;
  double re = 1;
  for (const Keys& k : keys) {
    // Markers get re 1 to 6 in list order, which makes the expected walks readable: the first key
    // set is re 1, the third is re 3.
    CdnMarker m = MarkerWithRe(re++);
    m.kind = CdnMarker::KindS;
    m.extra = 7;
    m.extra2 = 9;
    ASSERT_TRUE(db.Append(m, k.data()));
    ref[k] = m;
  }
  EXPECT_FALSE(db.IsSorted());
  ASSERT_TRUE(db.Sort());
  for (const Keys& k : keys) {
    const CdnMarker* m = db.Get(k[0], k[1], k[2], k[3]);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(*m == ref[k]);  // a record survives the sort unchanged
  }
  // Shot 3 received locator 2 first (re 1) and locator 1 later (re 3); the walk returns them by
  // locator, so 3 comes before 1.
  EXPECT_EQ(WalkShot(db, {4, 0, Shot(3), 0}), (std::vector<std::pair<std::int32_t, double>>{{Loc(1), 3}, {Loc(2), 1}}));
  EXPECT_EQ(WalkLocator(db, {4, 0, 0, Loc(2)}),
            (std::vector<std::pair<std::int32_t, double>>{{Shot(1), 5}, {Shot(2), 4}, {Shot(3), 1}}));
  // The sixth marker has the same shot and locator as the fifth but 0 as first key, so its re of 6
  // enters neither the walks nor the averages.
  EXPECT_DOUBLE_EQ(db.AverageReOfShot(4, 0, Shot(1)), (2 + 5) / 2.0);
  EXPECT_DOUBLE_EQ(db.AverageReOfLocator(4, 0, Loc(2)), (5 + 4 + 1) / 3.0);
}

TEST(MarkerDatabase, AddSetRemoveAndRemoveAlong) {
  CdnMarkerDatabase db;
  ASSERT_TRUE(db.Add(MarkerWithRe(1), 4, 0, Shot(1), Loc(1)));
  // Add refuses a key that is present and leaves the stored marker as it was, whereas Set
  // overwrites it without changing the size.
  EXPECT_FALSE(db.Add(MarkerWithRe(2), 4, 0, Shot(1), Loc(1)));
  EXPECT_EQ(db.Get(4, 0, Shot(1), Loc(1))->re, 1);
  ASSERT_TRUE(db.Set(MarkerWithRe(3), 4, 0, Shot(1), Loc(1)));
  EXPECT_EQ(db.Get(4, 0, Shot(1), Loc(1))->re, 3);
  EXPECT_EQ(db.GetSize(), 1);

  EXPECT_TRUE(db.Remove(4, 0, Shot(1), Loc(1)));
  EXPECT_FALSE(db.Remove(4, 0, Shot(1), Loc(1)));
  EXPECT_TRUE(WalkShot(db, {4, 0, Shot(1), 0}).empty());

  for (int l = 1; l <= 5; ++l) {
    db.Add(MarkerWithRe(l), 4, 0, Shot(2), Loc(l));
    db.Add(MarkerWithRe(l), 4, 0, Shot(3), Loc(l));
  }
  // The entry at the removal dimension is the start of the run, so 0 takes all five locators of
  // shot 2 and leaves shot 3 alone.
  const Keys all{4, 0, Shot(2), 0};
  EXPECT_EQ(db.RemoveAlong(DimLocator, all.data()), 5);
  EXPECT_EQ(db.GetSize(), 5);
  // The last key of RemoveRange is inclusive: from locator 2 to 3 makes two removals.
  const Keys some{4, 0, Shot(3), Loc(2)};
  EXPECT_EQ(db.RemoveRange(DimLocator, some.data(), Loc(3)), 2);
  EXPECT_EQ(WalkShot(db, {4, 0, Shot(3), 0}),
            (std::vector<std::pair<std::int32_t, double>>{{Loc(1), 1}, {Loc(4), 4}, {Loc(5), 5}}));
}

TEST(MarkerDatabase, ShrinksInWholeStepsOnceLessThanHalfFull) {
  CdnMarkerDatabase db;
  for (int i = 0; i < 290; ++i)
    ASSERT_TRUE(db.Add(MarkerWithRe(i), 4, 0, Shot(1), Loc(i + 1)));
  EXPECT_EQ(db.GetCapacity(), 300);
  for (int i = 0; i < 280; ++i)
    ASSERT_TRUE(db.Remove(4, 0, Shot(1), Loc(i + 1)));
  // Ten markers remain but the capacity stops at 100, not at the size.
  EXPECT_EQ(db.GetSize(), 10);
  EXPECT_EQ(db.GetCapacity(), 100);
}

TEST(MarkerDatabase, GrowsGeometrically) {
  CdnMarkerDatabase db;
  std::vector<std::int32_t> capacities{db.GetCapacity()};
  for (int i = 0; i < 20000; ++i) {
    // The locator id is new on each pass, so the keys stay unique while the shots repeat every
    // seven.
    ASSERT_TRUE(db.Append(CdnMarker(), 4, 0, Shot(1 + i % 7), Loc(1 + i)));
    if (db.GetCapacity() != capacities.back()) capacities.push_back(db.GetCapacity());
  }
  // A fixed step of 200 would need about 100 reallocations.
  EXPECT_LT(capacities.size(), 15u);
  // Starts at the second growth, because the first one from the initial capacity is not held to
  // doubling. Doubling 300 seven times gives 38400, well past 20000, so the limit of 15 leaves
  // room.
  for (std::size_t i = 2; i < capacities.size(); ++i)
    EXPECT_GE(capacities[i], 2 * capacities[i - 1]);
}

TEST(MarkerDatabase, ClearEmptiesMarkersAndRanges) {
  CdnMarkerDatabase db;
  db.Add(MarkerWithRe(1), 4, 0, Shot(1), Loc(1));
  db.RangesOf(Shot(1)).range[CdnLocatorRanges::F] = {Loc(1), Loc(4)};
  CdnLocatorRanges got;
  db.GetLocatorRanges(Shot(1), got);
  EXPECT_FALSE(got.IsEmpty(CdnLocatorRanges::F));
  EXPECT_TRUE(got.IsEmpty(CdnLocatorRanges::S));
  db.Clear();
  EXPECT_EQ(db.GetSize(), 0);
  CdnLocatorRanges untouched;
  // Clear dropped the shot's entry, and a lookup without an entry must leave the caller's value
  // alone. The pair {5, 6} makes an unwanted write visible.
  untouched.range[0] = {5, 6};
  db.GetLocatorRanges(Shot(1), untouched);
  EXPECT_EQ(untouched.range[0], (std::pair<std::int32_t, std::int32_t>{5, 6}));
}

// Random operations against a std::map keyed by the same four keys, through a
// phase that grows the array well past its first capacity and one that
// shrinks it again.
TEST(MarkerDatabase, MatchesAReferenceMapUnderRandomOperations) {
  // The fixed seed repeats the same operations on each run with the same standard library, so a
  // reported step number can be reached again.
  std::mt19937 rng(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // There are only 2 * 3 * 12 * 60 = 4320 possible keys, so random operations often meet keys that
  // already exist.
  auto randomKeys = [&] { return Keys{pick(0, 1) ? 4 : 0, pick(0, 2), Shot(pick(1, 12)), Loc(pick(1, 60))}; };
  CdnMarkerDatabase db;
  Reference ref;
  double nextRe = 1;
  std::int32_t largest = 0, smallestAfterPeak = 1 << 30;

  for (int step = 0; step < 6000; ++step) {
    const bool growing = step < 3000;
    const int op = pick(0, 9);
    Keys k = randomKeys();
    if (op <= 1 && growing) {  // a batch of appends, keys kept unique
      for (int i = pick(1, 40); i > 0; --i) {
        k = randomKeys();
        // The model holds one marker per key, so a repeated append would make the two sizes drift
        // apart.
        if (ref.count(k)) continue;
        const CdnMarker m = MarkerWithRe(nextRe++);
        ASSERT_TRUE(db.Append(m, k.data()));
        ref[k] = m;
      }
      if (pick(0, 1)) {
        ASSERT_TRUE(db.Sort());
      }
    } else if (op <= 3) {
      const CdnMarker m = MarkerWithRe(nextRe++);
      const bool existed = ref.count(k) != 0;
      // In the second half, operations 0 and 1 arrive here too and act as Set. Only keys already
      // present are used then, so the store cannot grow while it should shrink.
      if (op == 2 && (growing || existed)) {
        EXPECT_EQ(db.Add(m, k.data()), !existed);
        // Keeps the old marker if the key exists, just as Add does.
        ref.try_emplace(k, m);
      } else if (growing || existed) {
        EXPECT_TRUE(db.Set(m, k.data()));
        ref[k] = m;
      }
    } else if (op <= 5 || !growing) {
      // Removals come from operations 4 and 5 while growing and from 4 to 9 afterwards. About one
      // in three takes a single key, the others a run along one dimension.
      if (pick(0, 2) == 0) {
        EXPECT_EQ(db.Remove(k.data()), ref.erase(k) == 1);
      } else {
        const int d = pick(0, 1) ? DimLocator : DimShot;
        const bool ranged = pick(0, 1);
        // The last key is drawn independently and may lie below the start; the run is then empty
        // and zero removals are expected.
        const std::int32_t last = d == DimLocator ? Loc(pick(1, 60)) : Shot(pick(1, 12));
        int expected = 0;
        for (auto it = ref.begin(); it != ref.end();) {
          bool hit = it->first[d] >= k[d] && (!ranged || it->first[d] <= last);
          for (int e = 0; e < 4; ++e)
            hit = hit && (e == d || it->first[e] == k[e]);
          if (hit) {
            it = ref.erase(it);
            ++expected;
          } else {
            ++it;
          }
        }
        EXPECT_EQ(ranged ? db.RemoveRange(d, k.data(), last) : db.RemoveAlong(d, k.data()), expected);
      }
    }
    // Compared after each step, so the first operation that goes wrong ends the test.
    ASSERT_EQ(db.GetSize(), static_cast<std::int32_t>(ref.size())) << "step " << step;
    ASSERT_GE(db.GetCapacity(), db.GetSize());
    if (growing)
      largest = std::max(largest, db.GetCapacity());
    else
      smallestAfterPeak = std::min(smallestAfterPeak, db.GetCapacity());

    if (step % 25 == 0) {
      const Keys probe = randomKeys();
      Keys shotWalk = probe, locWalk = probe;
      shotWalk[3] = pick(0, 1) ? 0 : Loc(pick(1, 60));
      locWalk[2] = pick(0, 1) ? 0 : Shot(pick(1, 12));
      ASSERT_EQ(WalkShot(db, shotWalk), ReferenceWalk(ref, shotWalk, DimLocator)) << "step " << step;
      ASSERT_EQ(WalkLocator(db, locWalk), ReferenceWalk(ref, locWalk, DimShot)) << "step " << step;
      EXPECT_EQ(db.HasEntry(probe.data()), ref.count(probe) != 0);
      const CdnMarker* got = db.Get(probe[0], probe[1], probe[2], probe[3]);
      if (ref.count(probe)) {
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(*got == ref[probe]);
      }
    }
  }
  // The sizes already agree, so finding each model key with an equal marker proves that both hold
  // the same set.
  for (const auto& [k, m] : ref) {
    const CdnMarker* got = db.Get(k[0], k[1], k[2], k[3]);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(*got == m);
  }
  // Guards the test itself: the run must have outgrown the first capacity of 300 and given some
  // back later.
  EXPECT_GT(largest, 300);
  EXPECT_LT(smallestAfterPeak, largest);
}

}  // namespace
