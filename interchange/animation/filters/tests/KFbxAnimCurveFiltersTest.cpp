// The filters on animation curves, their base's key positions and the
// gathering of curves from curve nodes, objects and stacks.
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/animation/tests/KitAnimationFixture.h"
#include "interchange/io/KFbxIOSettings.h"

#include <vector>

namespace {

// Runs the curve filters on small curves built in the fixture's scene and checks the key times,
// values, return flags and error texts they leave. MakeCurve and MakeCurveAt build the curves, and
// Seconds and Values read them back as vectors, so one expectation covers a whole curve. The
// filters edit curves in place, so order matters within a test: a later check starts from the keys
// an earlier apply left. CountingFilter takes the place of a real filter where the key positions
// or the gathering of curves are under test.
class KitAnimFiltersTest : public KitAnimationTest {
protected:
  // A curve in the scene with keys at 0, 1, ... seconds.
  KFbxAnimCurve* MakeCurve(std::initializer_list<float> values, uint32_t interpolation = KFCURVE_INTERPOLATION_LINEAR,
                           KFbxObject* container = nullptr) {
    // With no container given the curve goes into the scene; the key reducer refuses a curve that
    // was created on the manager alone.
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(container ? container : mScene, "curve");
    EXPECT_NE(curve, nullptr);
    double t = 0;
    for (float v : values) {
      KFbxAnimCurveKey key;
      key.GetRecord().Set(KitSeconds(t), v, interpolation, KFCURVE_TANGEANT_AUTO);
      curve->AddKey(KitSeconds(t), &key);
      t += 1;
    }
    return curve;
  }
  // The curve at (seconds, value) keys.
  KFbxAnimCurve* MakeCurveAt(std::initializer_list<std::pair<double, float>> keys) {
    // Keys are added in list order, so callers write their lists with rising times.
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "curve");
    for (const auto& [t, v] : keys) {
      KFbxAnimCurveKey key;
      key.GetRecord().Set(KitSeconds(t), v, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO);
      curve->AddKey(KitSeconds(t), &key);
    }
    return curve;
  }
  // Callers compare the result exactly, so test times must survive the trip through KTime
  // unchanged; they keep to whole seconds and quarters.
  static std::vector<double> Seconds(KFbxAnimCurve& curve) {
    std::vector<double> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
      out.push_back(curve.GetKeyTime(i).GetSeconds());
    return out;
  }
  static std::vector<float> Values(KFbxAnimCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
      out.push_back(curve.GetKeyValue(i));
    return out;
  }
};

// Counts the curves it is applied to; every single apply fails.
class CountingFilter : public KFbxAnimCurveFilter {
public:
  // Null and 0 are enough here, as the tests read the count and the key positions of this filter
  // but no error from it.
  CountingFilter() : KFbxAnimCurveFilter("Counting", nullptr, 0) { Reset(); }
  // Returning false shows that the node, object and stack forms, which are expected to return
  // true, do not pass on the result of a single curve. This override hides the base's other
  // overloads, so the using declaration below has to bring them back.
  bool Apply(KFbxAnimCurve&) override {
    ++mApplied;
    return false;
  }
  using KFbxAnimCurveFilter::Apply;
  // Adds up over applies, so a test sets it to 0 before each new count.
  int mApplied = 0;
};

TEST_F(KitAnimFiltersTest, KeyPositionsOfTheSpan) {
  KFbxAnimCurve* curve = MakeCurve({0, 1, 2, 3});
  CountingFilter filter;
  KFbxAnimCurve* empty = KFbxAnimCurve::Create(mScene, "empty");
  // With no key to point at, the answer is -1, since 0 would be a valid position.
  EXPECT_EQ(filter.GetStartKey(*empty), -1);
  EXPECT_EQ(filter.GetStopKeyIndex(*empty), -1);
  // For the span 0.5 to 2.5 over keys at 0, 1, 2 and 3, the start and stop keys reach outwards to
  // 0 and 3, so they enclose the span. The stop index reaches inwards to 2, while the start index
  // is still 0. When the bounds fall on keys, as with 1 and 2, both pairs agree.
  struct {
    double start, stop;
    int startKey, stopKey, startIndex, stopIndex;
  } cases[] = {
      {-10, 10, 0, 3, 0, 3},
      {0.5, 2.5, 0, 3, 0, 2},
      {1, 2, 1, 2, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    filter.SetStartTime(KitSeconds(c.start));
    filter.SetStopTime(KitSeconds(c.stop));
    EXPECT_EQ(filter.GetStartKey(*curve), c.startKey);
    EXPECT_EQ(filter.GetStopKey(*curve), c.stopKey);
    EXPECT_EQ(filter.GetStartKeyIndex(*curve), c.startIndex);
    EXPECT_EQ(filter.GetStopKeyIndex(*curve), c.stopIndex);
  }
}

TEST_F(KitAnimFiltersTest, CompositeTargetsGatherTheirCurves) {
  KFbxAnimCurveNode* translation = mLayer->CreateCurveNode(mNode->LclTranslation);
  KFbxAnimCurveNode* rotation = mLayer->CreateCurveNode(mNode->LclRotation);
  ASSERT_TRUE(translation && rotation);
  // Channels 0 and 2 get a curve and channel 1 stays empty, so the gathering has to pass over a
  // gap and not stop at it.
  ASSERT_TRUE(translation->ConnectToChannel(MakeCurve({1, 2}), 0));
  ASSERT_TRUE(translation->ConnectToChannel(MakeCurve({1, 2}), 2));
  ASSERT_TRUE(rotation->ConnectToChannel(MakeCurve({1, 2}), 1));

  CountingFilter filter;
  EXPECT_TRUE(filter.Apply(*translation));
  EXPECT_EQ(filter.mApplied, 2);
  filter.mApplied = 0;
  // Two translation curves and one rotation curve make 3; the stack form below must arrive at the
  // same count.
  EXPECT_TRUE(filter.Apply(mNode, mStack));
  EXPECT_EQ(filter.mApplied, 3);
  filter.mApplied = 0;
  EXPECT_TRUE(filter.Apply(mStack));
  EXPECT_EQ(filter.mApplied, 3);
  EXPECT_FALSE(filter.Apply(mNode, nullptr));
  EXPECT_FALSE(filter.Apply(nullptr, mStack));
  // The cast selects the stack overload explicitly.
  EXPECT_FALSE(filter.Apply(static_cast<KFbxAnimStack*>(nullptr)));

  // A node whose curves have no key: false, the status untouched.
  KFbxAnimCurveNode* scaling = mLayer->CreateCurveNode(mNode->LclScaling);
  ASSERT_TRUE(scaling->ConnectToChannel(KFbxAnimCurve::Create(mScene, "bare"), 0));
  KFbxAnimCurveFilterKeySync sync;
  EXPECT_FALSE(sync.Apply(*scaling));
  // A code of -1 with an empty text is the state of a filter that has recorded no failure; the
  // failures checked in these tests have codes from 0 up.
  EXPECT_EQ(sync.GetLastErrorCode(), -1);
  EXPECT_STREQ(sync.GetLastErrorText(), "");
}

TEST_F(KitAnimFiltersTest, KeyReducerOnAnimationCurves) {
  // The keys lie on one straight line, so the two ends are enough to describe it. This must stay
  // the one curve in the scene until the member count below, which expects exactly 1.
  KFbxAnimCurve* line = MakeCurve({0, 1, 2, 3, 4});
  KFbxAnimCurveFilterKeyReducer reducer;
  EXPECT_STREQ(reducer.GetName(), "Bezier Fit/Key Reducer");
  ASSERT_TRUE(reducer.Apply(*line));
  EXPECT_EQ(Seconds(*line), (std::vector<double>{0, 4}));
  // The temporaries are gone from the scene.
  EXPECT_EQ(mScene->GetMemberCount(KFbxAnimCurve::ClassId()), 1);

  // This curve is made on the manager and so lies in no scene. Its keys are in line too, so the
  // count of 3 would drop if the reducer did not refuse it.
  KFbxAnimCurve* loose = KFbxAnimCurve::Create(mManager, "loose");
  KFbxAnimCurveKey key;
  for (double t : {0.0, 1.0, 2.0}) {
    key.GetRecord().Set(KitSeconds(t), float(t), KFCURVE_INTERPOLATION_LINEAR);
    loose->AddKey(KitSeconds(t), &key);
  }
  EXPECT_FALSE(reducer.Apply(*loose));
  EXPECT_EQ(loose->GetKeyCount(), 3);

  // On its own, a needs just its ends, while b has a peak at 2 seconds that needs more keys. With
  // key sync on, both must end up with the same key times.
  KFbxAnimCurve* a = MakeCurve({0, 1, 2, 3, 4});
  KFbxAnimCurve* b = MakeCurve({0, 0, 5, 0, 0});
  KFbxAnimCurve* pair[] = {a, b};
  reducer.SetKeySync(true);
  reducer.SetPrecision(0.1);
  EXPECT_TRUE(reducer.Apply(pair, 2));
  EXPECT_EQ(Seconds(*a), Seconds(*b));
  EXPECT_TRUE(reducer.GetKeySync());
  // An array of no curves is a failure, not an empty success.
  EXPECT_FALSE(reducer.Apply(pair, 0));
}

TEST_F(KitAnimFiltersTest, ConstantKeyReducerOnAnimationCurves) {
  // In the step case the run of ones shrinks to its last two keys, at 3 and 4, followed by the 2
  // at 5. The key at 3 stays although both its neighbours have the same value. A flat curve loses
  // all its keys, unless one is to be kept, and then the first stays.
  struct {
    const char* name;
    std::initializer_list<float> values;
    bool keepOne;
    std::vector<double> seconds;
  } cases[] = {
      {"step", {1, 1, 1, 1, 1, 2}, false, {3, 4, 5}},
      {"flat", {1, 1, 1, 1}, false, {}},
      {"flat, keep one", {1, 1, 1, 1}, true, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxAnimCurve* curve = MakeCurve(c.values);
    KFbxAnimCurveFilterConstantKeyReducer reducer;
    reducer.SetKeepOneKey(c.keepOne);
    EXPECT_TRUE(reducer.Apply(*curve));
    EXPECT_EQ(Seconds(*curve), c.seconds);
    // The constant 1 of an emptied flat curve is not carried over into the curve's default, which
    // stays 0.
    EXPECT_FLOAT_EQ(static_cast<KFbxAnimCurveKFCurve*>(curve)->GetDefaultValue(), 0.0f);
  }
  KFbxAnimCurveFilterConstantKeyReducer reducer;
  // The tolerance holds a float widened to double, which differs from the double literal 0.009 by
  // more than this comparison allows, so the expected value goes through float as well.
  EXPECT_DOUBLE_EQ(reducer.GetValueTolerance(), double(0.009f));
  KFbxAnimCurve* empty = KFbxAnimCurve::Create(mScene, "empty");
  EXPECT_FALSE(reducer.Apply(*empty));
  EXPECT_EQ(reducer.GetLastErrorCode(), 0);
  EXPECT_STREQ(reducer.GetLastErrorText(), "Constant Key Reducer, No key to be filtered.");
}

TEST_F(KitAnimFiltersTest, ConstantKeyReducerPrecisionOfACurveNode) {
  // Keys 0.005 apart: within the rotation precision, not the translation one.
  for (bool rotation : {true, false}) {
    SCOPED_TRACE(rotation);
    KFbxAnimCurveNode* node = mLayer->CreateCurveNode(rotation ? mNode->LclRotation : mNode->LclTranslation);
    // The same values are used for both kinds of node, so the precision chosen for the node
    // decides the outcome: all five keys go on rotation and none on translation.
    KFbxAnimCurve* curve = MakeCurve({1, 1.005f, 1, 1.005f, 1});
    ASSERT_TRUE(node->ConnectToChannel(curve, 0));
    KFbxAnimCurveFilterConstantKeyReducer reducer;
    EXPECT_TRUE(reducer.Apply(*node));
    EXPECT_EQ(curve->GetKeyCount(), rotation ? 0 : 5);
    // The node's precision applies to that one call and must not stay behind as the filter's own
    // tolerance.
    EXPECT_DOUBLE_EQ(reducer.GetValueTolerance(), double(0.009f));
  }
  KFbxAnimCurveNode* quaternion = mLayer->CreateCurveNode(mNode->LclScaling);
  // A flat curve would lose its keys if the node were filtered, so the 3 keys left at the end show
  // that the quaternion node was refused beforehand.
  KFbxAnimCurve* curve = MakeCurve({1, 1, 1});
  ASSERT_TRUE(quaternion->ConnectToChannel(curve, 0));
  ASSERT_TRUE(quaternion->SetQuaternionInterpolation(1));
  KFbxAnimCurveFilterConstantKeyReducer reducer;
  EXPECT_FALSE(reducer.Apply(*quaternion));
  EXPECT_EQ(curve->GetKeyCount(), 3);
}

TEST_F(KitAnimFiltersTest, ConstantKeyReducerReadsItsOptions) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_NE(settings, nullptr);
  const char* exportR = "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec";
  // The settings may not hold this path; the set then returns false and the reader is expected to
  // fall back to 0.009.
  const bool present = settings->SetDoubleOption(exportR, 0.25);
  KFbxAnimCurveFilterConstantKeyReducer reducer;
  // True reads the export options, where 0.25 was just set. The later read with false replaces all
  // of these values, so the rotation precision is 0.009 again, and keeping one key turns from
  // false to true.
  reducer.ReadOptions(true, settings);
  EXPECT_DOUBLE_EQ(reducer.GetRotationPrecision(), present ? 0.25 : 0.009);
  EXPECT_DOUBLE_EQ(reducer.GetTranslationPrecision(), 0.00009);
  EXPECT_FALSE(reducer.GetKeepOneKey());
  reducer.ReadOptions(false, settings);
  EXPECT_DOUBLE_EQ(reducer.GetRotationPrecision(), 0.009);
  EXPECT_DOUBLE_EQ(reducer.GetScalingPrecision(), 0.004);
  EXPECT_DOUBLE_EQ(reducer.GetOtherPrecision(), 0.009);
  EXPECT_TRUE(reducer.GetKeepOneKey());
}

TEST_F(KitAnimFiltersTest, ScaleTimeShiftAndKeySync) {
  KFbxAnimCurve* curve = MakeCurve({1, 2, 3});
  KFbxAnimCurveFilterScale scale;
  // The default factor changes no value, and the filter reports that as a failure.
  EXPECT_FALSE(scale.Apply(*curve));
  EXPECT_STREQ(scale.GetLastErrorText(), "FilterScale, No key were changed by filter.");
  scale.SetFactor(-2);
  EXPECT_TRUE(scale.Apply(*curve));
  EXPECT_EQ(Values(*curve), (std::vector<float>{-2, -4, -6}));
  KFbxAnimCurve* empty = KFbxAnimCurve::Create(mScene, "empty");
  // An empty curve counts as success although nothing changes, unlike the default factor on a
  // curve with keys.
  EXPECT_TRUE(scale.Apply(*empty));

  // The node form scales channels without a curve too.
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_TRUE(node->ConnectToChannel(MakeCurve({5}), 1));
  // Channels 0 and 2 have no curve, so their channel values 1 and 3 are multiplied by -2 directly;
  // on channel 1 the key value 5 becomes -10.
  EXPECT_TRUE(scale.Apply(*node));
  EXPECT_DOUBLE_EQ(node->GetChannelValue(0, 0.0), -2.0);
  EXPECT_DOUBLE_EQ(node->GetChannelValue(2, 0.0), -6.0);
  EXPECT_FLOAT_EQ(node->GetCurve(1)->GetKeyValue(0), -10.0f);

  KFbxAnimCurveFilterTSS tss;
  EXPECT_FALSE(tss.Apply(*curve));
  EXPECT_EQ(tss.GetLastErrorCode(), 1);
  // The start time neither limits the keys that move nor acts as a pivot: the keys at 0, 1 and 2
  // all move although they lie before 10.
  tss.SetStartTime(KitSeconds(10));
  tss.SetShift(KitSeconds(1));
  tss.SetScale(2);
  EXPECT_TRUE(tss.Apply(*curve));
  // The shift comes before the scale: (0 + 1) * 2 = 2, then 4 and 6. The other order would give 1,
  // 3 and 5.
  EXPECT_EQ(Seconds(*curve), (std::vector<double>{2, 4, 6}));
  tss.Reset();
  // Reset puts the scale back to 1 but leaves the start time alone.
  EXPECT_EQ(tss.GetStartTime(), KitSeconds(10));
  EXPECT_DOUBLE_EQ(tss.GetScale(), 1.0);

  KFbxAnimCurve* a = MakeCurveAt({{0, 0.0f}, {10, 10.0f}});
  KFbxAnimCurve* b = MakeCurveAt({{0, 1.0f}, {5, 2.0f}, {10, 3.0f}});
  KFbxAnimCurve* pair[] = {a, b};
  KFbxAnimCurveFilterKeySync sync;
  EXPECT_FALSE(sync.NeedApply(*a));
  EXPECT_TRUE(sync.Apply(*a));
  EXPECT_TRUE(sync.NeedApply(pair, 2));
  EXPECT_EQ(sync.GetLastErrorCode(), 2);
  // Curves from earlier steps are still in the scene, so the count is compared with its value
  // before the sync and not with a fixed number.
  const int before = mScene->GetMemberCount(KFbxAnimCurve::ClassId());
  EXPECT_TRUE(sync.Apply(pair, 2));
  EXPECT_EQ(mScene->GetMemberCount(KFbxAnimCurve::ClassId()), before);
  // Curve a takes over the key at 5 that just b had, with the value 5 its own line from 0 to 10
  // has there.
  EXPECT_EQ(Seconds(*a), (std::vector<double>{0, 5, 10}));
  EXPECT_FLOAT_EQ(a->GetKeyValue(1), 5.0f);
  EXPECT_FALSE(sync.NeedApply(pair, 2));
  // An array of one curve fails, while the single curve form above succeeds.
  EXPECT_FALSE(sync.Apply(pair, 1));
  EXPECT_STREQ(sync.GetLastErrorText(), "KeySyncFilter, No key were changed by filter.");
}

TEST_F(KitAnimFiltersTest, ResampleOnAnimationCurves) {
  KFbxAnimCurve* curve = MakeCurve({0, 10});
  KFbxAnimCurveFilterResample resample;
  resample.SetPeriod(KTime(0));
  EXPECT_FALSE(resample.Apply(*curve));
  EXPECT_STREQ(resample.GetLastErrorText(), "Bad Period");
  resample.SetPeriod(KitSeconds(0.25));
  EXPECT_TRUE(resample.Apply(*curve));
  // Both ends of the span get a key, so one second at 0.25 gives five; the middle one lies halfway
  // from 0 to 10.
  EXPECT_EQ(Seconds(*curve), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_FLOAT_EQ(curve->GetKeyValue(2), 5.0f);
}

TEST_F(KitAnimFiltersTest, ScaleCompensation) {
  KFbxAnimCurveFilterScaleCompensate compensate;
  EXPECT_STREQ(compensate.GetName(), "ScaleCompensate");
  KFbxAnimCurve* q = MakeCurve({2, 2, 2});
  EXPECT_FALSE(compensate.Apply(*q));
  EXPECT_EQ(compensate.GetLastErrorCode(), 0);
  EXPECT_STREQ(compensate.GetLastErrorText(), "Scale Compensate, This filter only works on 2 curves.");

  // A missing parent curve is refused with the table's text.
  KFbxAnimCurve* missing[] = {q, nullptr};
  // A new filter is used because compensate already holds code 0, which would hide a call that
  // recorded nothing.
  KFbxAnimCurveFilterScaleCompensate refuse;
  EXPECT_FALSE(refuse.Apply(missing, 2, nullptr));
  EXPECT_EQ(refuse.GetLastErrorCode(), 0);
  EXPECT_STREQ(refuse.GetLastErrorText(), "No 2 curves");
  EXPECT_EQ(Values(*q), (std::vector<float>{2, 2, 2}));

  // The target value 2 is divided by the parent, so 4 gives 0.5. A parent closer to zero than 1e-6
  // is replaced by 1e-6 with its sign kept: 1e-7 gives 2000000, where a plain division would give
  // ten times that.
  struct {
    const char* name;
    float parent;
    float expected;
  } cases[] = {
      {"parent 4", 4.0f, 0.5f},
      {"parent near 1", 1.0000001f, 2.0f},
      {"parent near 0", 1e-7f, 2.0f / 1e-6f},
      {"parent near -0", -1e-7f, -2.0f / 1e-6f},
  };
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is overwritten by the filter, so each case needs new curves. The order in the
    // array matters: target first, parent second.
    KFbxAnimCurve* target = MakeCurve({2, 2});
    KFbxAnimCurve* parent = MakeCurve({c.parent, c.parent});
    KFbxAnimCurve* curves[] = {target, parent};
    ASSERT_TRUE(compensate.Apply(curves, 2, settings));
    // Resampled at 30 per second over 0..1 s, the stop not forced.
    ASSERT_EQ(target->GetKeyCount(), 31);
    for (int k = 0; k < target->GetKeyCount(); k += 10)
      EXPECT_FLOAT_EQ(target->GetKeyValue(k), c.expected);
  }
}

}  // namespace
