// Large function curves under AddressSanitizer: growth across many blocks and
// table steps, random edits against a model, evaluation everywhere including
// extreme times and extrapolation, then compaction and release.
#include "interchange/animation/KFCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace {

class KFCurveLargeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(KFCurveInitializePools()); }
  void TearDown() override { KFCurveReleasePools(); }
};

TEST_F(KFCurveLargeTest, GrowthEditsEvaluationAndCompaction) {
  // The fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(11);
  KFCurve curve;
  const int appended = 20000;  // several table steps of 4096 keys
  for (int i = 0; i < appended; ++i)
    ASSERT_EQ(curve.AppendKey(KTime(int64_t(i) * 1000), float(i % 97)), i);
  EXPECT_TRUE(curve.IsStorageConsistent());

  // The map is sorted by ticks, so its n-th entry must match key n, and writing to a time already
  // present replaces the value, as AddKey is expected to do.
  std::map<int64_t, float> model;
  for (int i = 0; i < appended; ++i)
    model[int64_t(i) * 1000] = float(i % 97);
  for (int step = 0; step < 3000; ++step) {
    // Removal needs at least 500 keys and takes at most 200, so 300 or more remain and the index
    // arithmetic below has a range to work on.
    if (random() % 2 || model.size() < 500) {
      int64_t ticks = int64_t(random() % (appended * 1000));
      KFCurveKey key;
      key.Set(KTime(ticks), float(step), KFCURVE_INTERPOLATION_CUBIC,
              (random() % 2) ? KFCURVE_TANGEANT_USER : KFCURVE_TANGEANT_AUTO);
      curve.AddKey(KTime(ticks), key);
      model[ticks] = float(step);
    } else {
      int first = int(random() % model.size());
      int last = first + int(random() % 200);
      if (last >= int(model.size())) last = int(model.size()) - 1;
      ASSERT_TRUE(curve.RemoveKeys(first, last));
      // RemoveKeys includes its last index while erase stops before its end iterator, hence last +
      // 1: 10 to 12 removes three keys from both.
      model.erase(std::next(model.begin(), first), std::next(model.begin(), last + 1));
    }
  }
  ASSERT_EQ(curve.GetKeyCount(), int(model.size()));
  int i = 0;
  for (const auto& [ticks, value] : model) {
    ASSERT_EQ(curve.GetKeyTime(i).Get(), ticks);
    ASSERT_EQ(curve.GetKeyValue(i), value);
    ++i;
  }

  for (int mode = 1; mode <= 4; ++mode) {
    curve.SetPreExtrapolation(mode);
    curve.SetPostExtrapolation(mode);
    curve.SetPreExtrapolationCount(-1);
    curve.SetPostExtrapolationCount(3);
    for (int64_t ticks : {KTime::kMinusInfinite, int64_t(-5), int64_t(0), int64_t(7777777), KTime::kInfinite})
      EXPECT_FALSE(std::isnan(curve.Evaluate(KTime(ticks))));
    // Times run from -20,000,000 to 39,999,999 while keys lie between 0 and 19,999,999, so both
    // extrapolated sides are sampled as well as the keyed range.
    for (int s = 0; s < 2000; ++s)
      EXPECT_FALSE(std::isnan(curve.Evaluate(KTime(int64_t(random() % (appended * 3000)) - appended * 1000))));
    // The walk starts at -2, so an index before the first extrapolated key must also map to a real
    // key.
    for (int n = -2; n < curve.GetExtrapolatedKeyCount() + 2; n += 997) {
      int region;
      int key = curve.MapExtrapolatedIndex(n, &region);
      ASSERT_TRUE(key >= 0 && key < curve.GetKeyCount());
    }
  }

  // Ten keys are left, few enough for Compact to bring storage down to block 0.
  ASSERT_TRUE(curve.RemoveKeys(10, curve.GetKeyCount() - 1));
  curve.Compact();
  EXPECT_EQ(curve.GetStorage().GetLastAllocatedBlock(), 0);
  EXPECT_TRUE(curve.IsStorageConsistent());
  curve.ClearKeys();
  EXPECT_TRUE(curve.IsStorageConsistent());
}

TEST_F(KFCurveLargeTest, CopiesShareRecordsAndReleaseThem) {
  // Taken before the inner scope, whose end destroys the curve, so the final comparison catches
  // attribute records that were not given back.
  int live = KFCurveKeyAttrPool::GetLiveCount();
  {
    KFCurve curve;
    for (int i = 0; i < 5000; ++i) {
      KFCurveKey key;
      key.Set(KTime(int64_t(i) * 10), float(i), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, float(i % 3));
      curve.AddKey(key.mTime, key);
    }
    KFCurve* copy = curve.Duplicate();
    ASSERT_NE(copy, nullptr);
    curve.SelectAllKeys();
    // The copy is edited at key 100 and the original then drops that key, so neither curve may
    // disturb records the other still uses. The selection made after duplicating must not appear
    // in the copy.
    copy->SetKeyRightWeight(100, 0.4f);
    curve.RemoveKeys(0, 2500);
    EXPECT_EQ(copy->GetKeyCount(), 5000);
    EXPECT_EQ(copy->GetSelectedKeyCount(), 0);
    // The duplicate is a raw pointer that the caller has to release, or its records would still
    // count as live below.
    KFCurveDestroy(copy);
  }
  EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), live);
}

}  // namespace
