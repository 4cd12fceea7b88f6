// Shape-keeping insertion, key moves, offsets, mode changes and curve appends.
#include "KFCurveTestSupport.h"

#include <vector>

namespace {

using KFCurveEditingTest = KFCurvePoolsTest;

// Both ends are included, so the result has steps + 1 values: from 0 to 2 in 40 steps gives 41
// samples, 0.05 s apart. Two results taken with the same arguments can be compared index by index.
std::vector<float> Sample(KFCurve& curve, double from, double to, int steps) {
  std::vector<float> values;
  for (int s = 0; s <= steps; ++s)
    values.push_back(curve.Evaluate(Sec(from + (to - from) * s / steps)));
  return values;
}

TEST_F(KFCurveEditingTest, InsertKeyKeepsTheShape) {
  KFCurve linear;
  AddKeys(linear, {{0, 0}, {1, 10}}, KFCURVE_INTERPOLATION_LINEAR);
  // The new key falls on the line at value 5, so the quarter points keep 2.5 and 7.5.
  EXPECT_EQ(linear.InsertKey(Sec(0.5)), 1);
  EXPECT_EQ(linear.GetKeyCount(), 3);
  EXPECT_NEAR(linear.Evaluate(Sec(0.25)), 2.5f, 1e-5);
  EXPECT_NEAR(linear.Evaluate(Sec(0.75)), 7.5f, 1e-5);
  // A time that already has a key returns that key's index and adds nothing.
  EXPECT_EQ(linear.InsertKey(Sec(0.5)), 1);
  EXPECT_EQ(linear.GetKeyCount(), 3);

  KFCurve user;
  AddKeys(user, {{0, 0}, {1, 4}, {2, -1}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  user.SetKeyRightSlope(0, 12.0f);
  user.SetKeyLeftSlope(1, -3.0f);
  user.SetKeyLeftSlope(2, 2.0f);
  // The shape is sampled before the insertions, over both segments, and compared with the same
  // samples afterwards.
  std::vector<float> before = Sample(user, 0.0, 2.0, 40);
  EXPECT_EQ(user.InsertKey(Sec(0.3)), 1);
  // The first insertion has already shifted the later keys by one. The times are now 0, 0.3, 1,
  // 1.7 and 2, which puts this key at index 3.
  EXPECT_EQ(user.InsertKey(Sec(1.7)), 3);
  std::vector<float> after = Sample(user, 0.0, 2.0, 40);
  for (size_t s = 0; s < before.size(); ++s)
    EXPECT_NEAR(after[s], before[s], 1e-3) << s;

  KFCurve empty;
  EXPECT_EQ(empty.InsertKey(Sec(1)), 0);
  EXPECT_EQ(empty.GetKeyCount(), 1);
  EXPECT_EQ(empty.InsertKey(Sec(2)), 1);  // after the last key
}

TEST_F(KFCurveEditingTest, ShapePlacementSplitsAWeightedSegment) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 4}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  curve.SetKeyRightSlope(0, 10.0f);
  curve.SetKeyLeftSlope(1, -2.0f);
  // Unequal weights that differ from one third make time run unevenly along the segment, so
  // splitting it at 0.4 s is not the same as splitting it at parameter 0.4.
  curve.SetKeyRightWeight(0, 0.6f);
  curve.SetKeyLeftWeight(1, 0.15f);
  std::vector<float> before = Sample(curve, 0.0, 1.0, 40);
  // The PlaceKey call that follows is given no time of its own; this cached evaluation at 0.4 s
  // tells it where the key goes, so it has to come first.
  curve.EvaluateCached(Sec(0.4));
  int index = -1;
  ASSERT_TRUE(curve.PlaceKey(&index, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0x400000, true));
  EXPECT_EQ(index, 1);
  // Both halves of the split segment need handles of their own length to keep the shape, so the
  // new key must be weighted on either side.
  EXPECT_TRUE(curve.IsKeyLeftWeighted(1));
  EXPECT_TRUE(curve.IsKeyRightWeighted(1));
  std::vector<float> after = Sample(curve, 0.0, 1.0, 40);
  for (size_t s = 0; s < before.size(); ++s)
    EXPECT_NEAR(after[s], before[s], 2e-3) << s;
  // A key already within the tolerance: the shape variant refuses.
  EXPECT_FALSE(curve.PlaceKey(&index, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0x400000, true, Sec(0.4)));
}

TEST_F(KFCurveEditingTest, MoveKeyKeepsOrderAndSteps) {
  // Key 1 moves to each time in turn. At 3.0 it passes key 2 and becomes index 2. At 2.0 the time
  // is taken, so it lands 1e-5 s later, still after key 2. At 1.5 it keeps index 1, and at -1.0 it
  // becomes the first key.
  struct Case {
    double to;
    int index;
    double landed;
  } cases[] = {{3.0, 2, 3.0}, {2.0, 2, 2.0 + 1e-5}, {1.5, 1, 1.5}, {-1.0, 0, -1.0}};
  for (const Case& c : cases) {
    KFCurve curve;
    // The value 7 occurs only once, so it identifies the moved key at whatever index it ends up.
    AddKeys(curve, {{0, 0}, {1, 7}, {2, 2}}, KFCURVE_INTERPOLATION_LINEAR);
    int index = curve.MoveKey(1, Sec(c.to));
    EXPECT_EQ(index, c.index) << c.to;
    EXPECT_FLOAT_EQ(curve.GetKeyValue(index), 7.0f) << c.to;
    // The tolerance is far below the 1e-5 s step, so landing exactly on the occupied time would
    // fail.
    EXPECT_NEAR(curve.GetKeyTime(index).GetSeconds(), c.landed, 1e-9) << c.to;
    EXPECT_EQ(curve.GetKeyCount(), 3);
    for (int i = 1; i < 3; ++i)
      EXPECT_LT(curve.GetKeyTime(i - 1), curve.GetKeyTime(i)) << c.to;
  }
}

// Plain globals, because the callback is a free function registered with a null context. They
// count up and are not reset.
int gTimeEvents = 0;
int gValueEvents = 0;
void CountEvents(KFCurve*, KFCurveEvent* event, void*) {
  // The event type is a bit mask, so one event can raise both counters.
  gTimeEvents += (event->mEventType & KFCURVEEVENT_EDITTIME) ? 1 : 0;
  gValueEvents += (event->mEventType & KFCURVEEVENT_EDITVALUE) ? 1 : 0;
}

TEST_F(KFCurveEditingTest, OffsetKeys) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 1}, {2, 2}});
  int changes = curve.GetChangeCount();
  // With false as first argument all keys move, selected or not; the call with true further down
  // moves only the selected one.
  EXPECT_TRUE(curve.OffsetKeys(false, Sec(1), 0.5f));
  EXPECT_EQ(curve.GetChangeCount() - changes, 6);  // one time and one value event per key
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(curve.GetKeyTime(i), Sec(i) + Sec(1));
    EXPECT_FLOAT_EQ(curve.GetKeyValue(i), i + 0.5f);
  }
  // Registered after the first offset, so the counters see only what happens from here on.
  curve.AddCallback(&CountEvents, nullptr);
  // Selected key 0 jumps past key 1.
  curve.SetKeyTangentVisibility(0, 0);
  // Keys can share one attribute record, as the append test below shows. The flag must reach key 0
  // alone, or the other keys would be offset with it.
  KFCurveKeyAttr* attr = curve.GetKeyAttrForWrite(0);
  attr->flags |= KFCURVE_SELECT_POINT;
  // Key 0 moves from 1 s to 2.5 s, between the keys at 2 s and 3 s, and so becomes index 1 with
  // its value of 0.5.
  EXPECT_TRUE(curve.OffsetKeys(true, Sec(1.5), 0.0f));
  EXPECT_EQ(curve.GetKeyCount(), 3);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(1), 0.5f);
  EXPECT_EQ(curve.GetKeyTime(1), Sec(2.5));
  EXPECT_GT(gTimeEvents, 0);
}

TEST_F(KFCurveEditingTest, AllTangentModeKeepsTheSlopes) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 10}, {2, 0}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  // The neighbours of key 1 are both 0, so a neutral automatic slope there would be 0. Finding 5
  // after the mode change shows that the slope was carried over.
  curve.SetKeyRightSlope(1, 5.0f);
  curve.SetAllTangentMode(false, KFCURVE_TANGEANT_AUTO);
  EXPECT_EQ(curve.GetKeyTangentMode(1), uint32_t(KFCURVE_TANGEANT_AUTO));
  EXPECT_NEAR(curve.GetKeyRightSlope(1), 5.0f, 1e-4);

  curve.SetAllInterpolation(false, KFCURVE_INTERPOLATION_LINEAR);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(curve.GetKeyInterpolation(i), uint32_t(KFCURVE_INTERPOLATION_LINEAR));
  EXPECT_NEAR(curve.Evaluate(Sec(0.5)), 5.0f, 1e-5);
}

TEST_F(KFCurveEditingTest, ReplaceSpanVariants) {
  KFCurve source;
  AddKeys(source, {{0, 100}, {1, 200}}, KFCURVE_INTERPOLATION_LINEAR);
  // The source keys 100 and 200 replace the keys at 1 s and 2 s. Offset adds 10 to them and 360 to
  // the key after the span: 110, 210, 363. Reflect subtracts instead: 10 - 100 = -90, 10 - 200 =
  // -190, 360 - 3 = 357. Scaled goes from factor 1 at the start to 2 at the end: 100 and 400.
  struct Case {
    const char* name;
    int kind;  // 0 plain, 1 offset, 2 reflect and after offset, 3 scaled
    float values[4];
  } cases[] = {
      {"plain", 0, {0, 100, 200, 3}},
      {"offset", 1, {0, 110, 210, 363}},
      {"reflect", 2, {0, -90, -190, 357}},
      {"scaled", 3, {0, 100, 400, 3}},
  };
  for (const Case& c : cases) {
    KFCurve curve;
    AddKeys(curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, KFCURVE_INTERPOLATION_LINEAR);
    int added = 0;
    switch (c.kind) {
      case 0: added = curve.ReplaceSpan(source, Sec(0), Sec(1), false, false, Sec(1)); break;
      case 1:
        added = curve.ReplaceSpanOffset(source, Sec(0), Sec(1), 10.0f, 360.0f, false, false, false, false, Sec(1));
        break;
      case 2:
        added = curve.ReplaceSpanOffset(source, Sec(0), Sec(1), 10.0f, 360.0f, true, true, false, false, Sec(1));
        break;
      default: added = curve.ReplaceSpanScaled(source, Sec(0), Sec(1), 1.0f, 2.0f, false, false, Sec(1)); break;
    }
    EXPECT_EQ(added, 2) << c.name;
    // Two keys are removed and two added, so the count stays at four; the check is fatal because
    // the loop indexes all four.
    ASSERT_EQ(curve.GetKeyCount(), 4) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(curve.GetKeyTime(i), Sec(i)) << c.name << " key " << i;
      EXPECT_FLOAT_EQ(curve.GetKeyValue(i), c.values[i]) << c.name << " key " << i;
    }
  }

  KFCurve empty;
  KFCurve none;
  EXPECT_EQ(none.ReplaceSpan(empty, Sec(0), Sec(1), false, true), 0);

  // An empty source with kept edges leaves a flat plateau at its default value.
  KFCurve curve;
  // On this line the value equals the time in seconds, so the edges at 1 s and 2 s should read 1
  // and 2 just outside the plateau.
  AddKeys(curve, {{0, 0}, {4, 4}}, KFCURVE_INTERPOLATION_LINEAR);
  empty.SetValue(9.0f);
  curve.ReplaceSpan(empty, Sec(1), Sec(2), true, true);
  EXPECT_NEAR(curve.Evaluate(Sec(1.5)), 9.0f, 1e-4);
  EXPECT_NEAR(curve.Evaluate(Sec(1) - KTime(1)), 1.0f, 1e-4);  // the edges keep their values
  EXPECT_NEAR(curve.Evaluate(Sec(2) + KTime(1)), 2.0f, 1e-4);
  // The two original keys plus two at each edge, one for the old value and one for the plateau.
  EXPECT_EQ(curve.GetKeyCount(), 6);
}

TEST_F(KFCurveEditingTest, AppendCurveSharesRecords) {
  KFCurve source;
  AddKeys(source, {{0, 1}, {1, 2}, {2, 3}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  KFCurve curve;
  AddKeys(curve, {{0, 5}});
  // The source is shifted so that its first key lands at 10 s: 0, 1 and 2 become 10, 11 and 12.
  // The return value is the number of keys added.
  EXPECT_EQ(curve.AppendCurve(source, Sec(10), KFCurveTangentInfo()), 3);
  ASSERT_EQ(curve.GetKeyCount(), 4);
  EXPECT_EQ(curve.GetKeyTime(1), Sec(10));
  EXPECT_EQ(curve.GetKeyTime(3), Sec(12));
  // Equal addresses show that the attribute record is shared and not duplicated.
  EXPECT_EQ(curve.KeyAddress(3).attr, source.KeyAddress(2).attr);
  EXPECT_FLOAT_EQ(curve.GetKeyValue(2), 2.0f);

  // Into the middle: keys are inserted in order.
  EXPECT_EQ(curve.AppendCurveAt(source, Sec(10.5), 0.0f, false, 1.0f / 3.0f), 3);
  // The second copy lands at 10.5, 11.5 and 12.5 s, interleaved with the keys at 10, 11 and 12 s.
  EXPECT_EQ(curve.GetKeyCount(), 7);
  for (int i = 1; i < curve.GetKeyCount(); ++i)
    EXPECT_LT(curve.GetKeyTime(i - 1), curve.GetKeyTime(i));

  KPtrArray<int> found;
  // The first pair of bounds takes in the whole curve, so the values decide. They are 5, then 1, 2
  // and 3 twice each, and only the two 2s lie between 1.5 and 2.5.
  curve.FindKeysInValueRange(found, -5, 100, 1.5, 2.5);
  EXPECT_EQ(found.GetCount(), 2);
}

}  // namespace
