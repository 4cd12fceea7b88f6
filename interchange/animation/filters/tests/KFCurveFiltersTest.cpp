// The legacy curve filters: key reducer, constant key reducer, scale, time
// shift and scale, key synchronizer and resample.
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"
#include "interchange/animation/filters/KFCurveFilterScale.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Applies the legacy filters to single curves, arrays of curves and node trees, then checks the
// remaining keys, the default value and the reported error. A filter object is set up through its
// setters and keeps the code and text of its latest Apply or NeedApply, so these are read straight
// after the call. The constant key reducer and the key synchronizer are also compared with plain
// reference versions written here, on pseudo-random curves. Their seeds are fixed, so a failing
// round comes back on the next run. Some tests touch shared state, namely the record pool's live
// count and the keep-one-key default.
class KFCurveFiltersTest : public KFCurvePoolsTest {};

std::vector<double> Seconds(const KFCurve& curve) {
  std::vector<double> out;
  for (int i = 0; i < curve.GetKeyCount(); ++i)
    out.push_back(curve.GetKeyTime(i).GetSeconds());
  return out;
}

// The results are compared with exact float equality, which works because the expected values are
// small whole numbers.
std::vector<float> Values(const KFCurve& curve) {
  std::vector<float> out;
  for (int i = 0; i < curve.GetKeyCount(); ++i)
    out.push_back(curve.GetKeyValue(i));
  return out;
}

// Keys at 0, 1, ... seconds with the given values.
void AddValues(KFCurve& curve, std::initializer_list<float> values,
               uint32_t interpolation = KFCURVE_INTERPOLATION_LINEAR, uint32_t mode = KFCURVE_TANGEANT_AUTO) {
  // Time starts again at 0 on each call, so a second call on the same curve would go back over
  // times already used. Start from an empty curve.
  double t = 0;
  for (float v : values) {
    AddKeys(curve, {{t, v}}, interpolation, mode);
    t += 1;
  }
}

// ---------------------------------------------------------------- key reducer

TEST_F(KFCurveFiltersTest, KeyReducerRefusals) {
  struct {
    const char* name;
    std::vector<double> keys;
    double start, stop;
    const char* text;
  } cases[] = {
      {"one key", {1}, -1, -1, "KeyReducer, No key were changed by filter."},
      {"span before the keys", {1, 2, 3}, -5, 0.5, "KeyReducer, Invalid Time Span. No key were changed by filter."},
      {"span after the keys", {1, 2, 3}, 4, 6, "KeyReducer, Invalid Time Span. No key were changed by filter."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve curve;
    // The values are squares (1, 4, 9), so the keys do not lie on a line.
    for (double t : c.keys)
      AddKeys(curve, {{t, float(t * t)}});
    KFCurveFilterKeyReducer reducer;
    // The single key is refused for its count under the filter's default span. Its -1 entries are
    // fillers that never reach the setters.
    if (c.keys.size() > 1) {
      reducer.SetStartTime(Sec(c.start));
      reducer.SetStopTime(Sec(c.stop));
    }
    EXPECT_FALSE(reducer.Apply(curve));
    EXPECT_EQ(reducer.GetLastErrorCode(), 1);
    EXPECT_STREQ(reducer.GetLastErrorText(), c.text);
    // A refused Apply has to leave the keys as they were.
    EXPECT_EQ(Seconds(curve), c.keys);
  }
}

TEST_F(KFCurveFiltersTest, KeyReducerKeepsTheEndsOfALine) {
  KFCurve curve;
  AddValues(curve, {0, 2, 4, 6, 8, 10});
  // Both slopes have to be read before Apply, because the reducer removes the neighbours and
  // rewrites the first key.
  const float rightSlope = curve.GetKeyRightSlope(0), leftSlope = curve.GetKeyLeftSlope(5);
  KFCurveFilterKeyReducer reducer;
  EXPECT_STREQ(reducer.GetName(), "Bezier Fit/Key Reducer");
  EXPECT_DOUBLE_EQ(reducer.GetPrecision(), 1.0);
  ASSERT_TRUE(reducer.Apply(curve));
  // The values follow 2 t, so a single segment from 0 to 5 s reproduces them and the four inner
  // keys go.
  EXPECT_EQ(Seconds(curve), (std::vector<double>{0, 5}));
  EXPECT_EQ(curve.GetKeyTangentMode(0), uint32_t(KFCURVE_TANGEANT_USER));
  EXPECT_EQ(curve.GetKeyTangentMode(1), uint32_t(KFCURVE_TANGEANT_AUTO));
  EXPECT_FLOAT_EQ(curve.GetKeyData(0, 0), rightSlope);
  // The slope arriving at the last key is stored in slot 1 of the key before it. That is why the
  // first key turns to user tangents while the last one can stay automatic.
  EXPECT_FLOAT_EQ(curve.GetKeyData(0, 1), leftSlope);
  EXPECT_FLOAT_EQ(curve.Evaluate(Sec(2.5)), 5.0f);
}

TEST_F(KFCurveFiltersTest, KeyReducerInsertsDeviatingKeysWithTheirSlopes) {
  // A corner at 2 s (slopes 2 then -2), a step further on.
  KFCurve curve;
  AddValues(curve, {0, 2, 4, 2, 0, 0, 6, 6});
  KFCurveFilterKeyReducer reducer;
  reducer.SetPrecision(0.01);
  ASSERT_TRUE(reducer.Apply(curve));
  int hint = 0;
  for (double t : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}) {
    SCOPED_TRACE(t);
    // The source is built afresh because Apply has already changed the curve under test.
    KFCurve source;
    AddValues(source, {0, 2, 4, 2, 0, 0, 6, 6});
    EXPECT_NEAR(curve.Evaluate(Sec(t), &hint), source.Evaluate(Sec(t)), 0.01);
  }
  // The corner key keeps its two source slopes: user with break.
  const int corner = int(curve.FindKey(Sec(2)));
  ASSERT_EQ(curve.GetKeyTime(corner), Sec(2));
  EXPECT_EQ(curve.GetKeyTangentMode(corner), uint32_t(KFCURVE_TANGEANT_BREAK));
  // The curve falls from 4 to 2 in the second after the corner, giving -2, and rises from 2 to 4
  // in the second before it, giving 2.
  EXPECT_FLOAT_EQ(curve.GetKeyRightSlope(corner), -2.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyLeftSlope(corner), 2.0f);
  EXPECT_EQ(curve.GetKeyTangentMode(curve.GetKeyCount() - 1), uint32_t(KFCURVE_TANGEANT_AUTO));
}

TEST_F(KFCurveFiltersTest, KeyReducerSpanStartingBetweenKeys) {
  KFCurve curve;
  AddValues(curve, {9, 0, 1, 2, 3, 4, 9});
  KFCurveFilterKeyReducer reducer;
  // The start lies between the keys at 1 and 2 s and the stop between those at 4 and 5 s, so the
  // fit covers 1 to 5 s. There the values run 0, 1, 2, 3, 4 on a line, and the three inner keys
  // go.
  reducer.SetStartTime(Sec(1.5));
  reducer.SetStopTime(Sec(4.5));
  ASSERT_TRUE(reducer.Apply(curve));
  // The fit runs from the key before 1.5 s to the key after 4.5 s; keys
  // outside it stay.
  EXPECT_EQ(Seconds(curve), (std::vector<double>{0, 1, 5, 6}));
  EXPECT_EQ(Values(curve), (std::vector<float>{9, 0, 4, 9}));
}

TEST_F(KFCurveFiltersTest, KeyReducerWithKeySyncEndsWithEqualKeyTimes) {
  KFCurve a, b, c;
  // The first curve is a straight line that needs just its ends. Its keys at 1 to 4 s in the
  // result come from the peaks of the other two, at 1 and 4 s.
  AddValues(a, {0, 1, 2, 3, 4, 5});
  AddValues(b, {0, 5, 0, 0, 0, 0});
  AddValues(c, {0, 0, 0, 0, 7, 0});
  KFCurve* curves[] = {&a, &b, &c};
  KFCurveFilterKeyReducer reducer;
  reducer.SetKeySync(true);
  reducer.SetPrecision(0.1);
  EXPECT_TRUE(reducer.Apply(curves, 3));
  EXPECT_TRUE(reducer.GetKeySync());
  EXPECT_EQ(Seconds(a), Seconds(b));
  EXPECT_EQ(Seconds(a), Seconds(c));
  EXPECT_EQ(Seconds(a), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  KFCurveFilterKeySync check;
  // A separate synchronizer confirms the outcome: false from NeedApply means that the key times
  // already agree.
  EXPECT_FALSE(check.NeedApply(curves, 3));

  // One curve: no synchronisation, the flag survives.
  KFCurve single;
  AddValues(single, {0, 1, 2});
  KFCurve* one[] = {&single};
  EXPECT_TRUE(reducer.Apply(one, 1));
  EXPECT_TRUE(reducer.GetKeySync());
}

// ---------------------------------------------------------------- constant key reducer

TEST_F(KFCurveFiltersTest, ConstantKeyReducerRuns) {
  // A row gives the values at 0, 1, 2 ... seconds, two options, the key times expected to remain
  // and the expected default value. When all keys go, their value moves to the default. When one
  // or both ends are kept, the default stays 0.
  struct {
    const char* name;
    std::vector<float> values;
    bool keepOne, keepEnds;
    std::vector<double> seconds;
    float defaultValue;
  } cases[] = {
      {"all equal", {1, 1, 1, 1, 1}, false, false, {}, 1.0f},
      {"all equal, keep one", {1, 1, 1, 1, 1}, true, false, {0}, 0.0f},
      {"all equal, keep ends", {1, 1, 1, 1, 1}, false, true, {0, 4}, 0.0f},
      {"step at the end", {0, 0, 0, 0, 0, 5}, false, false, {3, 4, 5}, 0.0f},
      {"step in the middle", {1, 1, 1, 1, 1, 2}, false, false, {3, 4, 5}, 0.0f},
      {"within the tolerance", {1, 1.005f, 0.995f, 1, 1}, false, false, {}, 1.0f},
      {"nothing constant", {0, 1, 2, 3}, false, false, {0, 1, 2, 3}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve curve;
    double t = 0;
    for (float v : c.values) {
      AddKeys(curve, {{t, v}}, KFCURVE_INTERPOLATION_LINEAR);
      t += 1;
    }
    // The tolerance is left at its default of 0.009 and is measured from the key where a run
    // starts, not between neighbours. In the tolerance row the last key, 1, allows 0.991 to 1.009,
    // so 1.005 and 0.995 both belong to the run although they are 0.01 apart.
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetKeepOneKey(c.keepOne);
    reducer.SetKeepFirstAndLastKeys(c.keepEnds);
    // True does not mean that keys were removed: the row with nothing constant also returns true.
    // The empty curve further down is what returns false.
    EXPECT_TRUE(reducer.Apply(curve));
    EXPECT_EQ(Seconds(curve), c.seconds);
    EXPECT_FLOAT_EQ(curve.GetValue(), c.defaultValue);
  }
  KFCurve empty;
  KFCurveFilterConstantKeyReducer reducer;
  EXPECT_FALSE(reducer.Apply(empty));
  EXPECT_EQ(reducer.GetLastErrorCode(), 0);
  EXPECT_STREQ(reducer.GetLastErrorText(), "ConstantKeyReducer, No key to be filtered.");
}

// The reduction as written, removing each run in place: the reference the
// filter (which keeps far keys above a gap while it works) must match.
void ReferenceConstantReduction(KFCurve& curve, double tolerance) {
  // The scan goes from the last key down to the first. Here e is the last index still in the curve
  // and i the key under test, so removing keys above i never shifts those not yet visited.
  int lo = 0, e = curve.GetKeyCount() - 1, i = e;
  while (i >= lo) {
    const double v = curve.GetKeyValue(i);
    // The bounds are rounded to float, the type of the key values, before the comparison. They
    // stay fixed for the whole run, so a slow drift away from the run's first tested value ends
    // it.
    const double low = float(v - tolerance), high = float(v + tolerance);
    int j = 0, b = i;
    // Here b is the lowest key of the run and j its length. The key that ends a run is stepped
    // over as well: it stays and never starts a run itself. With 0, 0, 0, 0, 0, 5, keys 5, 4 and 3
    // fail in turn, then keys 2 to 0 form one run with b = 0 and j = 3.
    for (;;) {
      if (!kfcurve_filter_rules::IsConstantAround(curve, i, lo, e, low, high, true)) {
        --i;
        break;
      }
      b = i--;
      ++j;
      if (i < lo) break;
    }
    // Nothing was constant at this key, but i has already moved down, so the loop still ends.
    if (j == 0) continue;
    // The count is the current one, so the other branch is reached when the run covers whatever is
    // left in the curve.
    if (j != curve.GetKeyCount()) {
      curve.RemoveKeys(b, b + j - 1);
    } else {
      // The first key's value has to be read before the keys are cleared. It then becomes the
      // default, so the curve still evaluates to it.
      const float first = curve.GetKeyValue(0);
      curve.ClearKeys();
      curve.SetValue(first);
    }
    // The run lay above i, so the last index drops by its length while i stays valid.
    e -= j;
  }
}

TEST_F(KFCurveFiltersTest, ConstantKeyReducerMatchesTheInPlaceReduction) {
  uint32_t state = 12345;
  // The state carries on from one round to the next, so a round's curve depends on those before
  // it. The shift discards the low bits, which repeat quickly in a generator of this kind.
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  // Against a tolerance of 0.01, the first two values count as equal while 0.02 and 1 do not.
  const float values[] = {0.0f, 0.004f, 0.02f, 1.0f};
  const uint32_t kinds[] = {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_CONSTANT};
  int removed = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    KFCurve filtered, reference;
    const int keys = 20 + int(next(60));
    float value = 0.0f;
    for (int k = 0; k < keys; ++k) {
      // A new value is drawn for about one key in four, which gives long runs to remove.
      if (next(4) == 0) value = values[next(4)];
      KFCurveKey key;
      key.Set(Sec(k), value, kinds[next(3)], next(5) == 0 ? KFCURVE_TANGEANT_USER : KFCURVE_TANGEANT_AUTO);
      filtered.AddKey(Sec(k), key);
    }
    // The copy has to be taken before Apply, while the curve still has its keys.
    reference.CopyFrom(filtered, true);
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetValueTolerance(0.01);
    ASSERT_TRUE(reducer.Apply(filtered));
    ReferenceConstantReduction(reference, 0.01);
    removed += keys - filtered.GetKeyCount();
    // The times are asserted first because the flag loop below uses the same index on both curves
    // and needs equal counts.
    ASSERT_EQ(Seconds(filtered), Seconds(reference));
    EXPECT_TRUE(KFCurveFilter::CompareCurves(filtered, reference));
    for (int k = 0; k < filtered.GetKeyCount(); ++k)
      EXPECT_EQ(filtered.GetKeyFlags(k), reference.GetKeyFlags(k));
  }
  // Equal results would prove little if hardly any key were removed, so the total over the 200
  // rounds needs a floor.
  EXPECT_GT(removed, 1000);
}

// Per key: time, value, record words and how the record is shared.
std::vector<std::vector<double>> SharingShape(const KFCurve& curve) {
  std::vector<std::vector<double>> out;
  for (int k = 0; k < curve.GetKeyCount(); ++k) {
    // Record addresses differ from curve to curve, so they are turned into answers that can be
    // compared: how many references the record has, whether the key before uses the same one, and
    // whether it is the pool's default record.
    const KFCurveKeyAttr* attr = curve.KeyAddress(k).attr;
    out.push_back({curve.GetKeyTime(k).GetSeconds(), curve.GetKeyValue(k), double(attr->flags), double(attr->data[0]),
                   double(attr->data[1]), double(attr->data[2]), double(attr->data[3]), double(attr->references),
                   double(k > 0 && attr == curve.KeyAddress(k - 1).attr),
                   double(attr == KFCurveKeyAttrPool::GetDefault())});
  }
  return out;
}

// The keys that wait above the reduction's gap come back sharing their neighbour's record
// when the end of its bracket merges them; the result must be the one of
// giving each its own record and merging at the end of an outer bracket.
TEST_F(KFCurveFiltersTest, ConstantKeyReducerSharesRecordsLikeTheMerge) {
  const float values[] = {0.0f, 0.004f, 1.0f};
  const uint32_t modes[] = {KFCURVE_TANGEANT_AUTO, KFCURVE_TANGEANT_USER, KFCURVE_TANGEANT_BREAK};
  for (uint32_t round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    // The same random curve twice; a quarter keep a record per key, a fifth
    // have a threshold that their end of bracket does not pass.
    auto build = [&](KFCurve& curve) {
      // The seed is set inside the lambda and depends on the round alone, so both calls draw the
      // same numbers and build the same curve. A draw that differed between the two calls would
      // break this.
      uint32_t state = 777 + round;
      auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
      };
      const int keys = 12 + int(next(80));
      const bool merged = next(4) != 0;
      if (next(5) == 0) curve.SetSharingThreshold(keys);
      if (merged) curve.KeyModifyBegin();
      float value = 0.0f;
      for (int k = 0; k < keys; ++k) {
        if (next(3) == 0) value = values[next(3)];
        KFCurveKey key;
        key.Set(Sec(k), value, next(6) == 0 ? KFCURVE_INTERPOLATION_LINEAR : KFCURVE_INTERPOLATION_CUBIC,
                modes[next(8) == 0 ? next(3) : 0]);
        // The two zeros compare equal but differ in their bits, so flat slopes turn up in two
        // forms.
        if ((key.mFlags & KFCURVE_TANGEANT_USER) && next(2) == 0) key.SetDataFloat(0, next(2) ? 0.0f : -0.0f);
        curve.AddKey(Sec(k), key);
      }
      if (merged) curve.KeyModifyEnd();
      // The option is drawn last, from the same sequence. The second call would return the same
      // answer, so its result is dropped.
      return next(2) == 0;
    };
    KFCurve plain, outer;
    const bool requireAuto = build(plain);
    build(outer);
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetValueTolerance(0.01);
    reducer.SetRequireAutoTangents(requireAuto);
    // The pool counts the records of both curves together, so the effect of one Apply is the
    // difference around it. That difference may well be negative, as removed keys give up their
    // records.
    int live = KFCurveKeyAttrPool::GetLiveCount();
    ASSERT_TRUE(reducer.Apply(plain));
    const int plainLive = KFCurveKeyAttrPool::GetLiveCount() - live;
    live = KFCurveKeyAttrPool::GetLiveCount();
    outer.KeyModifyBegin();
    ASSERT_TRUE(reducer.Apply(outer));
    // The outer bracket has to close before the count is read, because its merge is what lets keys
    // share records again.
    outer.KeyModifyEnd();
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount() - live, plainLive);
    EXPECT_EQ(SharingShape(plain), SharingShape(outer));
    EXPECT_TRUE(plain.IsStorageConsistent());
  }
}

// The three keys have the same value, so the tangent mode decides. If automatic tangents are
// required, user keys do not count as constant even when flat, and all three stay; without that
// rule they go.
TEST_F(KFCurveFiltersTest, ConstantKeyReducerFlatTangents) {
  struct {
    const char* name;
    uint32_t mode;
    bool requireAuto;
    int keys;
  } cases[] = {
      {"flat auto", KFCURVE_TANGEANT_AUTO, true, 0},
      {"flat user, auto required", KFCURVE_TANGEANT_USER, true, 3},
      {"flat user, auto not required", KFCURVE_TANGEANT_USER, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve curve;
    AddKeys(curve, {{0, 2.0f}, {1, 2.0f}, {2, 2.0f}}, KFCURVE_INTERPOLATION_CUBIC, c.mode);
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetRequireAutoTangents(c.requireAuto);
    EXPECT_TRUE(reducer.Apply(curve));
    EXPECT_EQ(curve.GetKeyCount(), c.keys);
  }
}

TEST_F(KFCurveFiltersTest, ConstantKeyReducerPrecisionByNodeName) {
  // Keys 0.005 or 0.003 apart against the precisions: rotation 0.009, scaling
  // 0.004, translation 0.00009, other 0.009.
  struct {
    // The curve sits on a child called X, so it is the parent's name that picks the precision. A
    // spread of 0.003 goes under scaling (0.004) but stays under translation (0.00009), and 0.005
    // goes under rotation (0.009) but stays under scaling.
    const char* parent;
    float spread;
    int keys;
  } cases[] = {{"Lcl Rotation", 0.005f, 0},
               {"R", 0.005f, 0},
               {"T", 0.003f, 5},
               {"Lcl Translation", 0.003f, 5},
               {"S", 0.005f, 5},
               {"Lcl Scaling", 0.003f, 0},
               {"Other", 0.005f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parent << " " << c.spread);
    KFCurveNode* parent = KFCurveNode::Create(c.parent, nullptr);
    KFCurveNode* x = KFCurveNode::Create("X", nullptr);
    ASSERT_TRUE(parent && x);
    parent->AddChild(x);
    KFCurve* curve = KFCurve::New();
    const float high = 1.0f + c.spread;
    // The values alternate between 1 and 1 + spread, so each key differs from its neighbours by
    // the full spread: either the whole curve is constant or nothing is.
    AddKeys(*curve, {{0, 1.0f}, {1, high}, {2, 1.0f}, {3, high}, {4, 1.0f}}, KFCURVE_INTERPOLATION_LINEAR);
    x->SetKFCurve(curve);
    KFCurveFilterConstantKeyReducer reducer;
    EXPECT_TRUE(reducer.Apply(*parent));
    EXPECT_EQ(curve->GetKeyCount(), c.keys);
    // The precision chosen for a node must not stick to the filter, whose own tolerance reads the
    // same afterwards.
    EXPECT_DOUBLE_EQ(reducer.GetValueTolerance(), 0.009);
    KFCurveNode::Destroy(parent);
  }
}

TEST_F(KFCurveFiltersTest, ConstantKeyReducerLeavesConstantAndQuaternionNodes) {
  KFCurveNode* node = KFCurveNode::Create("R", nullptr);
  KFCurve* curve = KFCurve::New();
  // The values are equal, so the reducer could remove the keys. It refuses because their
  // interpolation is constant throughout.
  AddKeys(*curve, {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}, KFCURVE_INTERPOLATION_CONSTANT);
  node->SetKFCurve(curve);
  KFCurveFilterConstantKeyReducer reducer;
  EXPECT_FALSE(reducer.Apply(*node));
  EXPECT_EQ(curve->GetKeyCount(), 3);
  // One linear key is enough to lift the first refusal, so the next one is due to the quaternion
  // setting alone. Once that is back to 0, the same curve loses its three keys.
  curve->SetKeyInterpolation(1, KFCURVE_INTERPOLATION_LINEAR);
  node->SetQuaternionInterpolation(1);
  EXPECT_FALSE(reducer.Apply(*node));
  EXPECT_EQ(curve->GetKeyCount(), 3);
  node->SetQuaternionInterpolation(0);
  EXPECT_TRUE(reducer.Apply(*node));
  EXPECT_EQ(curve->GetKeyCount(), 0);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveFiltersTest, ConstantKeyReducerWithTheAnimationDefaults) {
  // The defaults: keep one key, translation precision 5e-13.
  const bool keepOne = KFCurveGetKeepOneKey();
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    KFCurveSetKeepOneKey(keep);
    KFCurveNode* node = KFCurveNode::Create("T", nullptr);
    KFCurveNode* x = KFCurveNode::Create("X", nullptr);
    KFCurveNode* y = KFCurveNode::Create("Y", nullptr);
    node->AddChild(x);
    node->AddChild(y);
    KFCurve* flat = KFCurve::New();
    KFCurve* close = KFCurve::New();
    AddKeys(*flat, {{0, 3.0f}, {1, 3.0f}, {2, 3.0f}}, KFCURVE_INTERPOLATION_LINEAR);
    AddKeys(*close, {{0, 3.0f}, {1, 3.0001f}, {2, 3.0f}}, KFCURVE_INTERPOLATION_LINEAR);
    x->SetKFCurve(flat);
    y->SetKFCurve(close);
    KFCurveApplyConstantKeyReducer(node, KTime(kfcurve_filter_rules::kSpanStart),
                                   KTime(kfcurve_filter_rules::kSpanStop));
    // With one key kept, the default value stays at 0. With none kept, the default takes over the
    // 3.
    EXPECT_EQ(flat->GetKeyCount(), keep ? 1 : 0);
    EXPECT_FLOAT_EQ(flat->GetValue(), keep ? 0.0f : 3.0f);
    // The middle key is about 0.0001 off, far more than the translation precision, so this curve
    // keeps its keys whatever the flag says.
    EXPECT_EQ(close->GetKeyCount(), 3);
    KFCurveNode::Destroy(node);
  }
  KFCurveSetKeepOneKey(keepOne);
  // A null node has to be accepted without effect.
  KFCurveApplyConstantKeyReducer(nullptr, KTime(0), KTime(1));
}

// ---------------------------------------------------------------- scale, time shift and scale

TEST_F(KFCurveFiltersTest, ScaleByMinusTwo) {
  KFCurve curve;
  AddKeys(curve, {{0, 1.0f}, {1, 3.0f}, {2, 2.0f}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  curve.SetKeyDataFloat(0, 0, 0.5f);
  curve.SetKeyDataFloat(1, 0, -1.5f);
  // Slot 1 of key 0 is the slope arriving at key 1. It equals the slope leaving key 1, so that key
  // has the same slope on both sides.
  curve.SetKeyDataFloat(0, 1, -1.5f);
  curve.SetValue(4.0f);
  KFCurveFilterScale scale;
  EXPECT_STREQ(scale.GetName(), "Filter Scale");
  scale.SetFactor(-2.0);
  ASSERT_TRUE(scale.Apply(curve));
  // Values and default are multiplied by the factor: 1, 3, 2 become -2, -6, -4 and the default
  // goes from 4 to -8.
  EXPECT_EQ(Values(curve), (std::vector<float>{-2, -6, -4}));
  EXPECT_FLOAT_EQ(curve.GetValue(), -8.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyRightSlope(0), -0.5f);
  EXPECT_FLOAT_EQ(curve.GetKeyRightSlope(1), 1.5f);
  EXPECT_FLOAT_EQ(curve.GetKeyLeftSlope(1), 1.5f);
}

TEST_F(KFCurveFiltersTest, UnchangingParametersReportTheirCodes) {
  KFCurve curve, empty;
  AddKeys(curve, {{1, 1.0f}});
  // A factor of 0 is refused just like 1, so this filter cannot flatten a curve to zero.
  for (double factor : {0.0, 1.0}) {
    KFCurveFilterScale scale;
    scale.SetFactor(factor);
    EXPECT_FALSE(scale.Apply(curve));
    EXPECT_EQ(scale.GetLastErrorCode(), 1);
    EXPECT_STREQ(scale.GetLastErrorText(), "FilterScale, No key were changed by filter.");
  }
  // Without a shift, the scales 1, -1 and 0 have nothing to do and report code 1. The last row has
  // a real shift but no keys, which gives code 0.
  struct {
    double shift, scale;
    bool keys;
    int code;
    const char* text;
  } tss[] = {
      {0, 1, true, 1, "TimeShiftAndScaleFilter, No key were changed by filter."},
      {0, -1, true, 1, "TimeShiftAndScaleFilter, No key were changed by filter."},
      {0, 0, true, 1, "TimeShiftAndScaleFilter, No key were changed by filter."},
      {1, 1, false, 0, "TimeShiftAndScaleFilter, No key to be filtered."},
  };
  for (const auto& c : tss) {
    KFCurveFilterTSS filter;
    filter.SetShift(Sec(c.shift));
    filter.SetScale(c.scale);
    EXPECT_FALSE(filter.Apply(c.keys ? curve : empty));
    EXPECT_EQ(filter.GetLastErrorCode(), c.code);
    EXPECT_STREQ(filter.GetLastErrorText(), c.text);
  }
  EXPECT_EQ(Seconds(curve), (std::vector<double>{1}));
}

TEST_F(KFCurveFiltersTest, TimeShiftThenScale) {
  KFCurve curve;
  AddKeys(curve, {{-2, 0.0f}, {1, 1.0f}});
  KFCurveFilterTSS filter;
  EXPECT_EQ(filter.GetStartTime().Get(), 0);
  filter.SetShift(Sec(1));
  filter.SetScale(2.0);
  EXPECT_TRUE(filter.Apply(curve));
  // The shift comes first, then the scale about time 0: (-2 + 1) * 2 = -2 and (1 + 1) * 2 = 4.
  EXPECT_EQ(Seconds(curve), (std::vector<double>{-2, 4}));
  // A scale not above 0 is ignored, the shift still applies.
  filter.SetScale(-3.0);
  EXPECT_TRUE(filter.Apply(curve));
  // The second run starts from the result of the first, so one second is added to -2 and 4. The
  // key at -2 s moves although the filter's start time is 0.
  EXPECT_EQ(Seconds(curve), (std::vector<double>{-1, 5}));
}

// ---------------------------------------------------------------- key synchronizer

TEST_F(KFCurveFiltersTest, KeySyncMergesKeyTimes) {
  KFCurve a, b;
  AddKeys(a, {{0, 0.0f}, {10, 10.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  AddKeys(b, {{5, 3.0f}});
  KFCurve* curves[] = {&a, &b};
  KFCurveFilterKeySync sync;
  EXPECT_TRUE(sync.NeedApply(curves, 2));
  // Code 2 is reported when the curves have different numbers of keys, here two and one. Equal
  // numbers with different times give code 3.
  EXPECT_EQ(sync.GetLastErrorCode(), 2);
  ASSERT_TRUE(sync.Apply(curves, 2));
  EXPECT_EQ(Seconds(a), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(Seconds(b), (std::vector<double>{0, 5, 10}));
  // A new key takes the value its curve already had at that time: the line gives 5 at 5 s, and the
  // curve with a single key gives 3 everywhere.
  EXPECT_EQ(Values(a), (std::vector<float>{0, 5, 10}));
  EXPECT_EQ(Values(b), (std::vector<float>{3, 3, 3}));
  EXPECT_FALSE(sync.NeedApply(curves, 2));
}

// The synchronisation as written, inserting into the whole curves: the
// reference the filter (which keeps a window of keys) must match.
void ReferenceKeySync(KFCurve** curves, int count) {
  // Values are read from untouched copies, because inserting keys changes the curves while the
  // loop is still running.
  std::vector<KFCurve*> copies;
  for (int c = 0; c < count; ++c)
    copies.push_back(curves[c]->Duplicate());
  KTime from(kfcurve_filter_rules::kSpanStart);
  for (;;) {
    bool found = false;
    KTime next;
    for (int c = 0; c < count; ++c) {
      const int keys = curves[c]->GetKeyCount();
      if (keys == 0) continue;
      // FindKey answers a position that may lie between two keys, and rounding up gives the first
      // key at or after the search time. The start of the span is a marker, not a real time to
      // look up, and maps to key 0.
      int k = from.Get() == kfcurve_filter_rules::kSpanStart ? 0 : int(std::ceil(curves[c]->FindKey(from)));
      k = k > keys - 1 ? keys - 1 : k < 0 ? 0 : k;
      const KTime t = curves[c]->GetKeyTime(k);
      // The clamp above can hand back a last key that lies before the search time, so it has to be
      // filtered out here. The earliest time among the curves wins: for keys at 0 and 10 s and a
      // key at 5 s, the passes find 0, 5, 10 and then nothing.
      if (t >= from && (!found || t < next)) {
        next = t;
        found = true;
      }
    }
    if (!found) break;
    // The insertion also covers curves without keys, which the search skips. They end up with the
    // same times as the others.
    for (int c = 0; c < count; ++c)
      curves[c]->SetKeyValue(curves[c]->InsertKey(next), copies[size_t(c)]->Evaluate(next));
    // One tick further is the smallest step that leaves the found key behind without missing a key
    // directly after it.
    from = next + KTime(1);
  }
  // The copies were made by Duplicate and belong to this function, so they are destroyed here.
  for (KFCurve* copy : copies)
    KFCurveDestroy(copy);
}

TEST_F(KFCurveFiltersTest, KeySyncMatchesTheWholeCurveInsertion) {
  uint32_t state = 777;
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  const uint32_t kinds[] = {KFCURVE_INTERPOLATION_LINEAR, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_CONSTANT};
  const uint32_t modes[] = {KFCURVE_TANGEANT_AUTO, KFCURVE_TANGEANT_USER, KFCURVE_TANGEANT_BREAK, KFCURVE_TANGEANT_TCB};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    KFCurve filtered[3], reference[3];
    for (int c = 0; c < 3; ++c) {
      // The count can be 0, so empty curves take part as well.
      const int keys = int(next(40));
      for (int k = 0, t = 0; k < keys; ++k) {
        // The step is at least one quarter second, so times rise strictly within a curve. The
        // common grid lets the three curves share some times and differ in others.
        t += 1 + int(next(5));
        KFCurveKey key;
        key.Set(Sec(t * 0.25), float(next(100)) / 10.0f, kinds[next(3)], modes[next(4)], float(next(7)) - 3.0f,
                float(next(7)) - 3.0f);
        filtered[c].AddKey(key.mTime, key);
      }
      reference[c].CopyFrom(filtered[c], true);
    }
    KFCurve* f[] = {&filtered[0], &filtered[1], &filtered[2]};
    KFCurve* r[] = {&reference[0], &reference[1], &reference[2]};
    KFCurveFilterKeySync sync;
    ASSERT_TRUE(sync.Apply(f, 3));
    ReferenceKeySync(r, 3);
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(Seconds(filtered[c]), Seconds(reference[c]));
      EXPECT_TRUE(KFCurveFilter::CompareCurves(filtered[c], reference[c]));
    }
  }
}

TEST_F(KFCurveFiltersTest, KeySyncKeepsKeysOneTickApart) {
  KFCurve a, b;
  AddKeys(a, {{0, 0.0f}});
  KFCurveKey key;
  key.Set(KTime(1), 1.0f);
  // This key is placed by raw ticks, not seconds: one tick is the smallest distance two keys can
  // have. The other curve must receive it as a second key and not merge it with the one at 0.
  a.AddKey(KTime(1), key);
  AddKeys(b, {{0, 2.0f}});
  KFCurve* curves[] = {&a, &b};
  KFCurveFilterKeySync sync;
  ASSERT_TRUE(sync.Apply(curves, 2));
  ASSERT_EQ(b.GetKeyCount(), 2);
  EXPECT_EQ(b.GetKeyTime(1).Get(), 1);
}

TEST_F(KFCurveFiltersTest, KeySyncRefusals) {
  KFCurve a, b;
  AddKeys(a, {{0, 0.0f}, {1, 0.0f}});
  AddKeys(b, {{0, 0.0f}, {2, 0.0f}});
  KFCurveFilterKeySync sync;
  // A single curve has nothing to be matched with, so it is refused, both on its own and as an
  // array of one.
  EXPECT_FALSE(sync.Apply(a));
  EXPECT_EQ(sync.GetLastErrorCode(), 1);
  EXPECT_STREQ(sync.GetLastErrorText(), "KeySyncFilter, No key were changed by filter.");
  KFCurve* one[] = {&a};
  EXPECT_FALSE(sync.Apply(one, 1));
  KFCurve* two[] = {&a, &b};
  EXPECT_TRUE(sync.NeedApply(two, 2));
  EXPECT_EQ(sync.GetLastErrorCode(), 3);
  EXPECT_STREQ(sync.GetLastErrorText(), "KeySyncFilter, keys are not synchronized.");

  // A node of 20 children is refused by both the check and the apply; a
  // child without a curve is skipped.
  for (int children : {20, 3}) {
    SCOPED_TRACE(children);
    KFCurveNode* node = KFCurveNode::Create("node", nullptr);
    for (int i = 0; i < children; ++i) {
      KFCurveNode* child = KFCurveNode::Create(std::to_string(i).c_str(), nullptr);
      // The first child gets no curve, so 20 children carry 19 curves. The limit is checked
      // against the number of children.
      if (i > 0) {
        KFCurve* curve = KFCurve::New();
        AddKeys(*curve, {{double(i), 1.0f}});
        child->SetKFCurve(curve);
      }
      node->AddChild(child);
    }
    KFCurveFilterKeySync nodeSync;
    const bool small = children <= KFCurveFilterKeySync::kMaxCurves;
    EXPECT_EQ(nodeSync.NeedApply(*node), small);
    EXPECT_EQ(nodeSync.Apply(*node), small);
    if (!small) {
      EXPECT_EQ(nodeSync.GetLastErrorCode(), 4);
      EXPECT_STREQ(nodeSync.GetLastErrorText(), "KeySyncFilter, Curve count is too mush. No support above 20 curves..");
      // The refusal comes before any insertion, so the curve still has its one key.
      EXPECT_EQ(node->GetChildAt(1)->GetKFCurve()->GetKeyCount(), 1);
    } else {
      // With three children there are two curves, with keys at 1 and 2 s, and each receives the
      // other's time.
      EXPECT_EQ(node->GetChildAt(1)->GetKFCurve()->GetKeyCount(), 2);
    }
    KFCurveNode::Destroy(node);
  }
}

// ---------------------------------------------------------------- resample

TEST_F(KFCurveFiltersTest, ResampleSpans) {
  // The inside list holds the keys expected within the span. A start of 2.5 s moves up to 3 s when
  // keys are put on frames, and the stop gets a key even when the last step is short, as from 4.5
  // to 5 s.
  struct {
    const char* name;
    double start, stop;
    bool onFrame;
    std::vector<double> inside;
  } cases[] = {
      {"plain", 2.5, 5, false, {2.5, 3.5, 4.5, 5}},
      {"keys on frame", 2.5, 5, true, {3, 4, 5}},
      {"start below one period stays", 0.5, 3, true, {0.5, 1.5, 2.5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve curve;
    for (int t = 0; t <= 10; ++t)
      AddKeys(curve, {{double(t), float(t * 2)}}, KFCURVE_INTERPOLATION_LINEAR);
    KFCurveFilterResample resample;
    resample.SetPeriod(Sec(1));
    resample.SetKeysOnFrame(c.onFrame);
    resample.SetStartTime(Sec(c.start));
    resample.SetStopTime(Sec(c.stop));
    ASSERT_TRUE(resample.Apply(curve));
    std::vector<double> expected;
    // The source's whole-second keys stay outside the span and are replaced inside it. The plain
    // row expects 0, 1, 2, then 2.5, 3.5, 4.5, 5, then 6 to 10.
    for (int t = 0; t < c.inside.front(); ++t)
      expected.push_back(t);
    expected.insert(expected.end(), c.inside.begin(), c.inside.end());
    for (int t = int(c.stop) + 1; t <= 10; ++t)
      expected.push_back(t);
    ASSERT_EQ(curve.GetKeyCount(), int(expected.size()));
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
      EXPECT_NEAR(curve.GetKeyTime(i).GetSeconds(), expected[size_t(i)], 1e-9);
      EXPECT_NEAR(curve.GetKeyValue(i), 2 * expected[size_t(i)], 1e-4);
    }
  }
}

TEST_F(KFCurveFiltersTest, ResampleRefusals) {
  KFCurve empty, curve;
  AddKeys(curve, {{0, 0.0f}, {1, 1.0f}});
  KFCurveFilterResample resample;
  EXPECT_STREQ(resample.GetName(), "FCurve Resample");
  EXPECT_EQ(resample.GetPeriod(), KFCurveFilterOneFrame());
  resample.SetPeriod(KTime(0));
  EXPECT_FALSE(resample.Apply(curve));
  EXPECT_EQ(resample.GetLastErrorCode(), 0);
  EXPECT_STREQ(resample.GetLastErrorText(), "Bad Period");
  // Reset brings back a usable period. Without it, the empty curve would be refused for its period
  // again and the interval error would never show.
  resample.Reset();
  EXPECT_FALSE(resample.Apply(empty));
  EXPECT_EQ(resample.GetLastErrorCode(), 1);
  EXPECT_STREQ(resample.GetLastErrorText(), "Bad Interval");
  EXPECT_EQ(Seconds(curve), (std::vector<double>{0, 1}));
}

}  // namespace
