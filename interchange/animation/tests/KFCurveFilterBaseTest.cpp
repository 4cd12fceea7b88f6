// The curve filter base and the animation defaults.
#include "KFCurveTestSupport.h"
#include "interchange/animation/KFCurveFilter.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <limits>

namespace {

// Tests what the filter base does for a filter derived from it, and the default settings kept for
// animation. The probe filter leaves the walk over several curves to the base and counts the calls
// that come back for single curves. The defaults are read and changed through free functions, so
// that test works on state shared by the whole process.
const char* const kProbeErrors[] = {"first", "second"};

// A filter that counts the curves it is applied to.
class ProbeFilter : public KFCurveFilter {
public:
  // The 2 is the number of entries in kProbeErrors and has to change with them.
  ProbeFilter() : KFCurveFilter("Probe Filter", kProbeErrors, 2) { Reset(); }
  bool Apply(KFCurve&) override { return ++mApplied > 0; }
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  bool Apply(KFCurveNode& node, bool recursive) override { return ApplyToNode(node, recursive); }
  // Overriding one NeedApply hides the base's other overloads; the using declaration below brings
  // them back for the call that takes an array of curves.
  bool NeedApply(KFCurve& curve) override {
    ++mAsked;
    return KFCurveFilter::NeedApply(curve);
  }
  using KFCurveFilter::NeedApply;
  int mApplied = 0;
  int mAsked = 0;
};

class KFCurveFilterBaseTest : public KFCurvePoolsTest {};

TEST_F(KFCurveFilterBaseTest, NewFilterSpansTheWholeTimeLine) {
  ProbeFilter filter;
  EXPECT_STREQ(filter.GetName(), "Probe Filter");
  EXPECT_EQ(filter.GetStartTime().Get(), std::numeric_limits<int64_t>::min() + 1);
  EXPECT_EQ(filter.GetStopTime().Get(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(filter.GetLastErrorCode(), -1);
  KFCurve a, b;
  // The null in the middle must be skipped without ending the walk, so three entries give two
  // applied curves.
  KFCurve* curves[] = {&a, nullptr, &b};
  EXPECT_TRUE(filter.Apply(curves, 3));
  EXPECT_EQ(filter.mApplied, 2);
  EXPECT_TRUE(filter.NeedApply(curves, 3));
}

TEST_F(KFCurveFilterBaseTest, FirstKeyIndex) {
  ProbeFilter filter;
  KFCurve curve;
  EXPECT_EQ(filter.GetFirstKeyIndex(curve), -1);
  AddKeys(curve, {{1, 0.0f}, {2, 1.0f}, {3, 2.0f}, {4, 3.0f}});
  // The expected index is that of the last key at or before the start time: 2.5 lies between keys
  // 1 and 2 and gives 1. A start before the first key gives 0, while a curve without keys gives
  // -1.
  struct {
    double start;
    int index;
  } cases[] = {{0.0, 0}, {1.0, 0}, {1.5, 0}, {2.0, 1}, {2.5, 1}, {3.0, 2}, {9.0, 3}};
  for (const auto& c : cases) {
    filter.SetStartTime(Sec(c.start));
    EXPECT_EQ(filter.GetFirstKeyIndex(curve), c.index) << c.start;
  }
}

TEST(KFCurveAnimationDefaultsTest, InitialValuesAndTimeWarps) {
  EXPECT_EQ(KFCurveGetRotationFilterMode(), 2);
  EXPECT_EQ(KFCurveGetUnrollFilterTolerance(), 0.25);
  EXPECT_FALSE(KFCurveGetUnrollFilterPathTest());
  EXPECT_TRUE(KFCurveGetReduceConstantKeys());
  EXPECT_TRUE(KFCurveGetKeepOneKey());
  EXPECT_EQ(KFCurveGetTranslationPrecision(), 5e-13);
  EXPECT_EQ(KFCurveGetRotationPrecision(), 0.0005);
  EXPECT_EQ(KFCurveGetScalingPrecision(), 5e-13);
  EXPECT_EQ(KFCurveGetOtherPrecision(), 5e-13);
  // The multiplication is exact in integers, so the period must be 46186158000 / 30 = 1539538600.
  EXPECT_EQ(KFCurveGetLayerMergePeriod().Get() * 30, 46186158000);
  EXPECT_EQ(KFCurveFindTimeWarp(3), nullptr);
  KFCurveTimeWarpSet set;
  auto* node = reinterpret_cast<KFCurveNode*>(&set);  // an address only; never dereferenced
  set.Add(3, node);
  KFCurveSetTimeWarpSet(&set);
  EXPECT_EQ(KFCurveFindTimeWarp(3), node);
  EXPECT_EQ(KFCurveFindTimeWarp(4), nullptr);
  int id = 0;
  EXPECT_TRUE(KFCurveGetTimeWarpId(node, &id));
  EXPECT_EQ(id, 3);
  // The set is a local object, so it has to be unregistered before the test ends, or the global
  // pointer would outlive it.
  KFCurveSetTimeWarpSet(nullptr);
  EXPECT_FALSE(KFCurveGetTimeWarpId(node, &id));
}

}  // namespace
