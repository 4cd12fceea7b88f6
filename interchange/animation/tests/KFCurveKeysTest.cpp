// Key list, storage, attribute sharing and change events of the function curve.
#include "KFCurveTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using KFCurveKeysTest = KFCurvePoolsTest;

// Times must rise strictly, so two keys at one time fail too. A failed ASSERT returns from this
// helper alone: the storage check is then skipped, but the calling test goes on.
void ExpectOrdered(const KFCurve& curve) {
  for (int i = 1; i < curve.GetKeyCount(); ++i)
    ASSERT_LT(curve.GetKeyTime(i - 1), curve.GetKeyTime(i)) << "key " << i;
  EXPECT_TRUE(curve.IsStorageConsistent());
}

TEST_F(KFCurveKeysTest, EmptyAndSingleKeyCurves) {
  KFCurve curve;
  curve.SetValue(4.5f);
  // FindKey answers with a fractional index: -1 without keys, -0.5 before the first key, i on key
  // i, a value between i and i + 1 between two keys, and count - 0.5 after the last.
  EXPECT_EQ(curve.FindKey(Sec(1)), -1.0);
  EXPECT_FALSE(curve.RemoveKey(0));
  EXPECT_FALSE(curve.RemoveKeys(0, 3));
  // Without keys the curve evaluates to its own value.
  EXPECT_FLOAT_EQ(curve.Evaluate(Sec(1)), 4.5f);
  EXPECT_TRUE(curve.IsStorageConsistent());

  AddKeys(curve, {{1.0, 2.0f}});
  int hint = 0;
  EXPECT_EQ(curve.FindKey(Sec(0.5), &hint), -0.5);
  EXPECT_EQ(hint, 0);
  EXPECT_EQ(curve.FindKey(Sec(1), &hint), 0.0);
  EXPECT_EQ(curve.FindKey(Sec(3), &hint), 0.5);
  // Past the last key the hint becomes the key count, one beyond the last valid index.
  EXPECT_EQ(hint, 1);
  for (double t : {-10.0, 1.0, 10.0})
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(t)), 2.0f);
}

TEST_F(KFCurveKeysTest, FindKeyFromEveryHint) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, KFCURVE_INTERPOLATION_LINEAR);
  struct Case {
    double seconds;
    double index;
  } cases[] = {
      {-1.0, -0.5}, {0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {2.5, 2.5}, {3.0, 3.0}, {7.0, 3.5},
  };
  for (const Case& c : cases) {
    // Hints outside the key range, here -5, 4 and 99, have to be accepted and give the same index
    // as the valid ones.
    for (int start : {-5, 0, 1, 2, 3, 4, 99}) {
      int hint = start;
      EXPECT_NEAR(curve.FindKey(Sec(c.seconds), &hint), c.index, 1e-9) << c.seconds << " s from hint " << start;
      // The hint lands on one of the two keys around the time.
      EXPECT_TRUE(hint == int(std::floor(c.index)) || hint == int(std::ceil(c.index)))
          << c.seconds << " s from hint " << start << " gave hint " << hint;
    }
  }
}

// The step-by-step walk from the hint that the search must agree with: same
// fractional index, same hint left behind.
double KFCurveKeysWalkFrom(const KFCurve& curve, int64_t t, int& hint) {
  const int count = curve.GetKeyCount();
  if (count == 0) return -1.0;
  // A hint may come from an earlier search on a longer curve or lie one past the end, so it is
  // brought into range before a key is read.
  int n = std::clamp(hint, 0, count - 1);
  auto at = [&](int i) { return curve.KeyAddress(i).time; };
  if (t < at(n)) {
    // Walks left until key n - 1 is at or before t. Then at(n - 1) <= t < at(n), so the division
    // below cannot be by zero.
    while (n >= 1 && at(n - 1) > t)
      --n;
    // The comma expression stores the hint and then returns -0.5, the index for a time before the
    // first key.
    if (n == 0) return hint = 0, -0.5;
    hint = n - 1;
    return (n - 1) + (KTime(t) - KTime(at(n - 1))).GetSeconds() / (KTime(at(n)) - KTime(at(n - 1))).GetSeconds();
  }
  if (t == at(n)) return hint = n, n;
  // Where keys share a time, the result depends on the side the walk comes from. With times 5, 10,
  // 10, 20 and t = 10, hint 0 stops at n = 0 and gives index 1, while hint 3 walks left and gives
  // index 2. The search under test has to show the same difference.
  while (n < count - 1 && at(n + 1) < t)
    ++n;
  if (n == count - 1) return hint = count, count - 0.5;
  // Here at(n) < t <= at(n + 1). If t is exactly on key n + 1 the fraction is 1, so index and hint
  // both name that key.
  hint = n + 1;
  return n + (KTime(t) - KTime(at(n))).GetSeconds() / (KTime(at(n + 1)) - KTime(at(n))).GetSeconds();
}

TEST_F(KFCurveKeysTest, FindKeyFromLandsWhereAStepByStepWalkDoes) {
  std::mt19937 random(1234);
  // The sizes include both sides of the 64-key block boundary, and 4100 goes past the 4096 keys of
  // one table step.
  for (int count : {1, 2, 3, 5, 64, 65, 300, 4100}) {
    KFCurve curve;
    int64_t t = 0;
    for (int i = 0; i < count; ++i) {
      // Each step is at least one tick, so the keys arrive in rising order and AddKey has to
      // return i.
      t += 1 + int64_t(random() % 5) * 1000;
      KFCurveKey key;
      key.Set(KTime(t), float(i));
      ASSERT_EQ(curve.AddKey(KTime(t), key), i);
    }
    // Some neighbours at one time, as SetKeyTime may leave them.
    for (int i = 1; i < count; i += 7)
      curve.KeyAddress(i).time = curve.KeyAddress(i - 1).time;
    // One probe before the first key and one after the last; the loop below adds times just
    // before, on and after the keys. With 4100 keys it takes every 37th one to keep the number of
    // searches down.
    std::vector<int64_t> probes = {curve.KeyAddress(0).time - 5, curve.KeyAddress(count - 1).time + 5};
    for (int i = 0; i<count; i += count> 300 ? 37 : 1)
      for (int64_t d : {-1, 0, 1, 500})
        probes.push_back(curve.KeyAddress(i).time + d);
    // The fixed hints cover both ends, the middle and values out of range; six random ones follow.
    std::vector<int> hints = {-3, 0, count / 2, count - 1, count, count + 9};
    for (int h = 0; h < 6; ++h)
      hints.push_back(int(random() % unsigned(count)));
    for (int64_t probe : probes)
      for (int start : hints) {
        // Each search overwrites its hint, so both get their own copy of the same start value.
        int expectedHint = start, hint = start;
        const double expected = KFCurveKeysWalkFrom(curve, probe, expectedHint);
        // The comparison is exact, with no tolerance, so the search has to compute the fraction
        // just as the walk does.
        EXPECT_EQ(curve.FindKeyFrom(KTime(probe), hint), expected) << count << " keys, " << probe << " from " << start;
        EXPECT_EQ(hint, expectedHint) << count << " keys, " << probe << " from " << start;
      }
  }
}

TEST_F(KFCurveKeysTest, InsertionAcrossTheFirstBlockBoundary) {
  KFCurve curve;
  for (int i = 0; i <= 100; ++i)
    curve.AppendKey(Sec(i), float(i));
  // Keys 0 to 100 take 101 slots: 64 in block 0 and 37 in block 1.
  EXPECT_EQ(curve.GetStorage().GetLastAllocatedBlock(), 1);
  EXPECT_EQ(&curve.KeyAddress(64), &curve.GetStorage().Slot(64));
  KFCurveKey key;
  key.Set(Sec(9.5), -1.0f);
  // 9.5 s falls between the keys at 9 s and 10 s, so the new key gets index 10 and the keys from
  // there on move up by one, across the block boundary.
  EXPECT_EQ(curve.AddKey(Sec(9.5), key), 10);
  EXPECT_EQ(curve.GetKeyCount(), 102);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(10), -1.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(64), 63.0f);  // key 63 moved into slot 0 of block 1
  EXPECT_FLOAT_EQ(curve.GetKeyValue(101), 100.0f);
  ExpectOrdered(curve);

  // Removing around the boundary moves block 1's first slot back into block 0.
  EXPECT_TRUE(curve.RemoveKey(10));
  EXPECT_FLOAT_EQ(curve.GetKeyValue(63), 63.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(64), 64.0f);
  // Both ends of the range are removed: 60 to 70 is 11 keys, so 101 - 11 = 90 remain and the key
  // of value 71 moves to index 60.
  EXPECT_TRUE(curve.RemoveKeys(60, 70));
  EXPECT_EQ(curve.GetKeyCount(), 90);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(60), 71.0f);
  ExpectOrdered(curve);
}

TEST_F(KFCurveKeysTest, RandomEditsMatchAnOrderedModel) {
  std::mt19937 random(7);
  KFCurve curve;
  // The map, ordered by time with one value per time, mirrors what the curve should hold.
  std::map<int64_t, float> model;
  for (int step = 0; step < 2000; ++step) {
    int op = random() % 4;
    // An empty model turns a removal into an addition, which also keeps the modulo below from
    // dividing by zero.
    if (op < 3 || model.empty()) {
      // With 500 possible times over 2000 steps, many additions hit an occupied time and so test
      // replacement as well as insertion.
      int64_t ticks = int64_t(random() % 500) * 1000;
      float value = float(random() % 1000);
      KFCurveKey key;
      key.Set(KTime(ticks), value, KFCURVE_INTERPOLATION_LINEAR);
      int index = curve.AddKey(KTime(ticks), key);
      model[ticks] = value;
      // The entry's rank in the map is the index AddKey must return, whether the key was inserted
      // or replaced another.
      ASSERT_EQ(index, int(std::distance(model.begin(), model.find(ticks))));
    } else {
      int index = int(random() % model.size());
      ASSERT_TRUE(curve.RemoveKey(index));
      model.erase(std::next(model.begin(), index));
    }
  }
  ASSERT_EQ(curve.GetKeyCount(), int(model.size()));
  int i = 0;
  for (const auto& [ticks, value] : model) {
    EXPECT_EQ(curve.GetKeyTime(i).Get(), ticks);
    EXPECT_EQ(curve.GetKeyValue(i), value);
    ++i;
  }
  ExpectOrdered(curve);
}

TEST_F(KFCurveKeysTest, AddingAtAnOccupiedTimeReplacesTheKey) {
  KFCurve curve;
  AddKeys(curve, {{0, 1}, {1, 2}, {2, 3}});
  KFCurveKey key;
  key.Set(Sec(1), 9.0f, KFCURVE_INTERPOLATION_LINEAR);
  // AddKey returns the index of the key already at that time; the count stays at 3, and both value
  // and interpolation come from the new key.
  EXPECT_EQ(curve.AddKey(Sec(1), key), 1);
  EXPECT_EQ(curve.GetKeyCount(), 3);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(1), 9.0f);
  EXPECT_EQ(curve.GetKeyInterpolation(1), KFCURVE_INTERPOLATION_LINEAR);
}

TEST_F(KFCurveKeysTest, ReplaceAndAppendKeepTheOrder) {
  KFCurve curve;
  AddKeys(curve, {{0, 1}, {1, 2}, {2, 3}});
  KFCurveKey key;
  key.Set(Sec(2), 5.0f);
  // Replacing a key may move it in time, but not onto or past a neighbour. 1.5 s lies between the
  // keys at 0 s and 2 s, so the second attempt is accepted.
  EXPECT_FALSE(curve.ReplaceKey(1, key));  // onto the next key's time
  key.Set(Sec(1.5), 5.0f);
  EXPECT_TRUE(curve.ReplaceKey(1, key));
  EXPECT_EQ(curve.GetKeyTime(1), Sec(1.5));
  EXPECT_FALSE(curve.ReplaceKey(7, key));  // beyond the end

  // Same attributes, new value: listeners still hear about it.
  int changes = curve.GetChangeCount();
  key.mValue = 6.0f;
  EXPECT_TRUE(curve.ReplaceKey(1, key));
  EXPECT_GT(curve.GetChangeCount(), changes);
  // AppendKey takes a time after the last key, here 2 s, and returns -1 for an earlier one without
  // adding a key.
  EXPECT_EQ(curve.AppendKey(Sec(1), 0.0f), -1);
  EXPECT_EQ(curve.AppendKey(Sec(3), 4.0f), 3);
  EXPECT_EQ(curve.GetKeyFlags(3), KFCurveKeyAttrPool::GetDefault()->flags);
  ExpectOrdered(curve);
}

TEST_F(KFCurveKeysTest, RemovingTheMiddleKeyKeepsTheNextLeftTangent) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 5}, {2, 1}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  curve.SetKeyLeftSlope(2, -3.0f);
  curve.SetKeyLeftWeight(2, 0.5f);
  curve.SetKeyLeftVelocity(2, 0.25f);
  // Read before the removal, since key 2 becomes key 1 once the middle key is gone. Its left
  // slope, weight and velocity must come through that shift.
  KFCurveTangentInfo before = curve.GetKeyLeftTangent(2);
  ASSERT_TRUE(curve.RemoveKey(1));
  KFCurveTangentInfo after = curve.GetKeyLeftTangent(1);
  EXPECT_FLOAT_EQ(after.mDerivative, -3.0f);
  EXPECT_TRUE(after.mWeighted);
  // Weights and velocities are stored as whole steps of 1/9999, so they are compared to within
  // 1e-4; the slope is kept as a float.
  EXPECT_NEAR(after.mWeight, before.mWeight, 1e-4);
  EXPECT_TRUE(after.mHasVelocity);
  EXPECT_NEAR(after.mVelocity, 0.25f, 1e-4);
}

TEST_F(KFCurveKeysTest, RemovingRangesAndTheDefaultValue) {
  KFCurve curve;
  AddKeys(curve, {{0, 7}, {1, 2}, {2, 3}, {3, 4}});
  EXPECT_TRUE(curve.RemoveKeys(1, 3));
  ASSERT_EQ(curve.GetKeyCount(), 1);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(0), 7.0f);
  AddKeys(curve, {{1, 2}, {2, 3}});
  // Removing the last remaining keys leaves the curve with the first key's value, 7, as its own
  // value, so it does not jump when it becomes empty.
  EXPECT_TRUE(curve.RemoveKeys(0, curve.GetKeyCount() - 1));
  EXPECT_EQ(curve.GetKeyCount(), 0);
  EXPECT_FLOAT_EQ(curve.GetValue(), 7.0f);
  EXPECT_TRUE(curve.IsStorageConsistent());

  AddKeys(curve, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(1), Sec(2), false) == false || curve.GetKeyCount() == 4);
  EXPECT_EQ(curve.GetKeyCount(), 4);
  // With true, the keys at both ends of the span, 1 s and 2 s, are removed. The same span with
  // false has just left all four keys in place.
  EXPECT_TRUE(curve.RemoveKeysInSpan(Sec(1), Sec(2), true));
  EXPECT_EQ(curve.GetKeyCount(), 2);
  EXPECT_EQ(curve.GetKeyTime(1), Sec(3));
}

TEST_F(KFCurveKeysTest, BracketMergesEqualAttributesAboveTheThreshold) {
  // The two counts lie on either side of the sharing threshold of 16. At 10 keys the equal
  // attributes stay in separate records; at 20 they end up in one.
  for (int count : {10, 20}) {
    KFCurve curve;
    curve.KeyModifyBegin();
    for (int i = 0; i < count; ++i)
      AddKeys(curve, {{double(i), float(i)}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
    curve.KeyModifyEnd();
    // Counts runs of neighbours with the same record pointer, starting at 1 for the first key.
    int distinct = 1;
    for (int i = 1; i < count; ++i)
      if (curve.KeyAddress(i).attr != curve.KeyAddress(i - 1).attr) ++distinct;
    EXPECT_EQ(distinct, count > 16 ? 1 : count) << count << " keys";
  }
}

// Appending for a merging bracket: an equal key shares the last key's record
// (nothing taken from the pool), another key gets its own; the events, the
// change count and the failures are those of ReplaceKey appending.
TEST_F(KFCurveKeysTest, AppendKeyForMergeSharesAnEqualLastRecord) {
  struct {
    const char* name;
    uint32_t mode;
    double seconds;
    bool appended, shared;
  } cases[] = {
      {"equal attributes", KFCURVE_TANGEANT_USER, 2, true, true},
      {"other attributes", KFCURVE_TANGEANT_AUTO, 2, true, false},
      {"at the last key's time", KFCURVE_TANGEANT_USER, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve appended, replaced;
    // Both curves start in the same state with a bracket open. One then appends with
    // AppendKeyForMerge, the other with ReplaceKey at index count, and the results are compared.
    for (KFCurve* curve : {&appended, &replaced}) {
      AddKeys(*curve, {{0, 1}, {1, 2}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
      curve->KeyModifyBegin();
    }
    KFCurveKey key;
    key.Set(Sec(c.seconds), 3.0f, KFCURVE_INTERPOLATION_CUBIC, c.mode);
    // The live count is checked again before the second curve appends, so the difference belongs
    // to AppendKeyForMerge alone.
    const int live = KFCurveKeyAttrPool::GetLiveCount();
    EXPECT_EQ(appended.AppendKeyForMerge(key), c.appended);
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount() - live, c.appended && !c.shared ? 1 : 0);
    EXPECT_EQ(replaced.ReplaceKey(replaced.GetKeyCount(), key), c.appended);
    ASSERT_EQ(appended.GetKeyCount(), replaced.GetKeyCount());
    // The pending events are read while the brackets are still open, as closing a bracket is what
    // delivers the gathered event.
    const KFCurveEvent &a = appended.GetPendingEvent(), &r = replaced.GetPendingEvent();
    EXPECT_EQ(a.mEventType, r.mEventType);
    EXPECT_EQ(a.mKeyIndexStart, r.mKeyIndexStart);
    EXPECT_EQ(a.mKeyIndexStop, r.mKeyIndexStop);
    EXPECT_EQ(a.mEventCount, r.mEventCount);
    EXPECT_EQ(appended.GetChangeCount(), replaced.GetChangeCount());
    // In the refused case there is no key 2 to look at.
    if (c.appended) {
      EXPECT_EQ(appended.GetKeyTime(2), replaced.GetKeyTime(2));
      EXPECT_EQ(appended.GetKeyValue(2), replaced.GetKeyValue(2));
      EXPECT_EQ(appended.GetKeyFlags(2), replaced.GetKeyFlags(2));
      EXPECT_EQ(appended.KeyAddress(2).attr == appended.KeyAddress(1).attr, c.shared);
    }
    EXPECT_TRUE(appended.IsStorageConsistent());
    appended.KeyModifyEnd();
    replaced.KeyModifyEnd();
  }
}

// Keys added and set inside a merging bracket share their predecessor's (or
// the default) record at once; the curve ends as one built with a record per
// key and merged afterwards: same keys, same sharing between neighbours and
// with the default. Appending only (as the importers do), also the same
// reference counts and records alive; a key inserted or set again later
// between two that share may leave them sharing apart (no more records than
// the merge keeps).
TEST_F(KFCurveKeysTest, KeysAddedInABracketShareAsTheMergeWould) {
  struct Attributes {
    uint32_t interpolation, mode;
    float data0;
  };
  const Attributes kinds[] = {{KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f},
                              {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0.5f},
                              {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 0.0f},
                              {KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_TANGEANT_AUTO, 0.0f}};
  std::mt19937 random(20261216);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const bool appendOnly = round % 2 == 0;
    KFCurve shared, merged;
    shared.SetSharingThreshold(2);        // merging from the third key on
    merged.SetSharingThreshold(1 << 30);  // no merge at the bracket's end: merged by hand below
    const int live = KFCurveKeyAttrPool::GetLiveCount();
    std::vector<int> liveAfter;
    // One seed per round: each curve builds its own generator from it and so goes through the same
    // edits.
    const unsigned seed = random();
    for (KFCurve* curve : {&shared, &merged}) {
      std::mt19937 steps(seed);
      curve->KeyModifyBegin();
      double seconds = 0;
      const int count = 20 + int(steps() % 60);
      for (int k = 0; k < count; ++k) {
        // Mostly appended; now and then inserted between keys or set again.
        const unsigned what = steps() % 10;
        // A modulo by 1 gives 0, so six draws in ten use the first kind and long runs of equal
        // attributes appear. The number is drawn either way, which keeps the two curves' sequences
        // in step.
        const Attributes& a = kinds[steps() % (what < 6 ? 1 : 4)];
        int index = -1;
        if (what == 8 && curve->GetKeyCount() > 2 && !appendOnly) {
          // Sets an existing key again. Both curves have the same number of keys at this point, so
          // they pick the same index.
          index = int(steps() % unsigned(curve->GetKeyCount()));
        } else {
          // An inserted key goes about half a second before the last appended one, shifted by k
          // milliseconds so that no two insertions share a time. For seconds = 5 and k = 7 that is
          // 4.493 s.
          const double at = what == 9 && seconds > 1 && !appendOnly ? seconds - 0.5 - 0.001 * k : (seconds += 1);
          index = curve->AddKeyAt(Sec(at));
        }
        ASSERT_GE(index, 0);
        curve->SetKey(index, curve->GetKeyTime(index), float(k % 3), a.interpolation, a.mode, a.data0);
      }
      const int liveInBracket = KFCurveKeyAttrPool::GetLiveCount();
      curve->KeyModifyEnd();
      // Appending, the sharing curve took no record that the merge gives back
      // but the second key's, added before the merge threshold.
      if (curve == &shared && appendOnly) EXPECT_LE(liveInBracket - KFCurveKeyAttrPool::GetLiveCount(), 1);
      // This curve's threshold is too high for the bracket to merge anything, so the reference
      // result is made here in one pass over all the keys.
      if (curve == &merged) curve->MergeKeyAttributes(0, curve->GetKeyCount());
      // The figures are cumulative, as both curves stay alive: the first entry is the sharing
      // curve alone, the second both. Totals of 12 and 24 would mean 12 records each.
      liveAfter.push_back(KFCurveKeyAttrPool::GetLiveCount() - live);
    }
    ASSERT_EQ(shared.GetKeyCount(), merged.GetKeyCount());
    KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
    for (int i = 0; i < shared.GetKeyCount(); ++i) {
      const KFCurveKeyAttr *s = shared.KeyAddress(i).attr, *m = merged.KeyAddress(i).attr;
      ASSERT_TRUE(s && m) << i;
      EXPECT_EQ(shared.GetKeyTime(i), merged.GetKeyTime(i)) << i;
      EXPECT_EQ(shared.GetKeyValue(i), merged.GetKeyValue(i)) << i;
      EXPECT_TRUE(s->IsEqual(*m)) << i;
      EXPECT_EQ(s == defaultAttr, m == defaultAttr) << i;
      // Record addresses differ between the curves, so what is compared is whether each key shares
      // with its predecessor.
      if (i > 0) EXPECT_EQ(s == shared.KeyAddress(i - 1).attr, m == merged.KeyAddress(i - 1).attr) << i;
      // The default record is left out because both curves refer to the same one, so its count
      // says nothing about either.
      if (s != defaultAttr && appendOnly) EXPECT_EQ(s->references, m->references) << i;
    }
    // Records alive in each curve (the default is not counted).
    if (appendOnly)
      EXPECT_EQ(liveAfter[0], liveAfter[1] - liveAfter[0]);
    else
      EXPECT_LE(liveAfter[0], liveAfter[1] - liveAfter[0]);
    EXPECT_TRUE(shared.IsStorageConsistent());
  }
}

TEST_F(KFCurveKeysTest, CopyOnWriteTouchesOnlyTheWrittenKey) {
  KFCurve curve;
  for (int i = 0; i < 5; ++i)
    curve.AppendKey(Sec(i), float(i));
  KFCurveKeyAttr* shared = curve.KeyAddress(0).attr;
  ASSERT_EQ(shared, KFCurveKeyAttrPool::GetDefault());
  // The five keys share the default record, so the write has to give key 2 a record of its own
  // first. Otherwise the weight would show up on the other keys and in the process-wide default.
  curve.SetKeyRightWeight(2, 0.5f);
  EXPECT_TRUE(curve.IsKeyRightWeighted(2));
  for (int i : {0, 1, 3})
    EXPECT_FALSE(curve.IsKeyRightWeighted(i)) << i;
  EXPECT_EQ(KFCurveKeyAttrPool::GetDefault()->flags, 0x2108u);

  // Selection rewrites shared records without touching other curves or the
  // process-wide default record.
  KFCurve other;
  other.CopyFrom(curve);
  curve.SelectAllKeys();
  EXPECT_EQ(curve.GetSelectedKeyCount(), 5);
  EXPECT_EQ(other.GetSelectedKeyCount(), 0);
  EXPECT_EQ(KFCurveKeyAttrPool::GetDefault()->flags & KFCURVE_SELECT_POINT, 0u);
  curve.UnselectAllKeys();
  EXPECT_EQ(curve.GetSelectedKeyCount(), 0);
}

// Collects events for a later check. The data argument is the pointer handed to AddCallback, and
// events are copied so they can be read after the callback has returned.
struct Recorder {
  std::vector<KFCurveEvent> events;
  static void Record(KFCurve*, KFCurveEvent* event, void* data) {
    static_cast<Recorder*>(data)->events.push_back(*event);
  }
};

TEST_F(KFCurveKeysTest, CallbacksReceiveGatheredEvents) {
  // Declared outside the curve's scope because the curve's destructor still calls back into it; it
  // has to outlive the curve.
  Recorder recorder;
  {
    KFCurve curve;
    AddKeys(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    curve.AddCallback(&Recorder::Record, &recorder);
    curve.KeyModifyBegin();
    curve.SetKeyValue(1, 5.0f);
    curve.SetKeyDataFloat(2, 0, 1.5f);
    EXPECT_TRUE(recorder.events.empty());
    curve.KeyModifyEnd();
    // Two edits in one bracket arrive as a single event whose range, 1 to 2, covers both keys and
    // whose count is 2.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].mEventType, 0xA010);
    EXPECT_EQ(recorder.events[0].mKeyIndexStart, 1);
    EXPECT_EQ(recorder.events[0].mKeyIndexStop, 2);
    EXPECT_EQ(recorder.events[0].mEventCount, 2);

    // Callbacks disabled before a bracket are enabled after it.
    curve.EnableCallbacks(false);
    curve.KeyModifyBegin();
    curve.KeyModifyEnd();
    // The call returns the state before it, so true shows that closing the bracket had already
    // switched the callbacks on again.
    EXPECT_TRUE(curve.EnableCallbacks(true));
    // Drops the earlier events, so that what the outer check finds was sent from here on, up to
    // the curve's destruction.
    recorder.events.clear();
  }
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back().mEventType & KFCURVEEVENT_DESTROY, KFCURVEEVENT_DESTROY);
}

TEST_F(KFCurveKeysTest, CopyDuplicateAndClearReleaseRecords) {
  int live = KFCurveKeyAttrPool::GetLiveCount();
  {
    KFCurve curve;
    AddKeys(curve, {{0, 1}, {1, 2}, {2, 3}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
    curve.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    KFCurve* copy = curve.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyCount(), 3);
    // A duplicate refers to the same records as its source instead of copying them, so the
    // reference counts must keep them alive for both.
    EXPECT_EQ(copy->KeyAddress(1).attr, curve.KeyAddress(1).attr);
    EXPECT_EQ(copy->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
    // Duplicating a time span gives a curve without keys, though the source has keys at 0 s and 1
    // s.
    KFCurve* empty = curve.Duplicate(Sec(0), Sec(1));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetKeyCount(), 0);
    KFCurveDestroy(empty);
    // Clearing the source gives up its own references only; the copy's keys must stay readable.
    curve.ClearKeys();
    EXPECT_EQ(copy->GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(copy->GetKeyValue(2), 3.0f);
    KFCurveDestroy(copy);
  }
  EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), live);
}

TEST_F(KFCurveKeysTest, KeyRecordSettersEncodeWeights) {
  KFCurveKey key;
  // Weights are clamped and then stored in steps of 1/9999, two to a word: 5.0 becomes 0.99, or
  // 9899 steps, in the low half, and 0.0 becomes 1 step in the high half. The velocity -0.5 gives
  // -4999.5, truncated to -4999.
  key.Set(Sec(1), 2.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0, 0, KFCURVE_WEIGHTED_ALL, 5.0f, 0.0f,
          -0.5f, 0.25f);
  EXPECT_EQ(key.mFlags & 0x7F0E, 0x2108u);
  EXPECT_EQ(key.mData[2] & 0xFFFF, uint32_t(int(0.99f * 9999)));  // clamped
  EXPECT_EQ(key.mData[2] >> 16, 1u);                              // 0.00010001 x 9999
  EXPECT_EQ(int16_t(key.mData[3] & 0xFFFF), int16_t(-4999));
  // A velocity of 10 would be 99990 steps, beyond 16 bits. Wrapping would turn it into -31082, a
  // velocity of the opposite sign, so the limits 32767 and -32768 are stored instead.
  key.Set(Sec(1), 2.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0, KFCURVE_WEIGHTED_NONE, 0.5f, 0.5f,
          10.0f, -10.0f);
  EXPECT_EQ(int16_t(key.mData[3] & 0xFFFF), int16_t(32767));  // saturated, not wrapped
  EXPECT_EQ(int16_t(key.mData[3] >> 16), int16_t(-32768));
  key.SetTCB(Sec(1), 2.0f, 0.5f, 0.25f, -1.0f);
  EXPECT_EQ(key.mFlags & 0x7F0E, 0x208u);
  EXPECT_FLOAT_EQ(key.GetDataFloat(2), -1.0f);
}

// A curve's TCB key keeps nothing of the key's earlier weight and velocity
// settings: weight and velocity modes 0, both velocities 0.
TEST_F(KFCurveKeysTest, SetKeyTCBStartsFromTheCubicDefaults) {
  KFCurve curve;
  curve.SetKey(0, Sec(1), 2.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0, KFCURVE_WEIGHTED_RIGHT, 0.5f,
               0.25f, 0.5f, 0.5f);
  ASSERT_EQ(curve.GetKeyCount(), 1);
  // Confirms that the key really has a weighted mode first, as the zero expected after SetKeyTCB
  // would otherwise prove nothing.
  ASSERT_EQ(curve.GetKeyWeightedMode(0), uint32_t(KFCURVE_WEIGHTED_RIGHT));
  curve.SetKeyTCB(0, Sec(1), 3.0f, 0.5f, 0.25f, -0.5f);
  EXPECT_EQ(curve.GetKeyWeightedMode(0), 0u);
  EXPECT_EQ(curve.GetKeyVelocityMode(0), 0u);
  const KFCurveKey key = curve.GetKey(0);
  EXPECT_EQ(key.mFlags & 0x7F0E, 0x208u);
  EXPECT_EQ(key.mValue, 3.0f);
  // Tension, continuity and bias take the first three words; the velocities'
  // word is back to 0.
  EXPECT_FLOAT_EQ(KFCurveWordToFloat(key.mData[0]), 0.5f);
  EXPECT_FLOAT_EQ(KFCurveWordToFloat(key.mData[2]), -0.5f);
  EXPECT_EQ(key.mData[3], 0u);
}

}  // namespace
