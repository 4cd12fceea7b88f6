/*
 * Checks how per-axis limits clamp a vector, what copying does to the stored vectors, and how a
 * node keeps separate limits for translation, rotation and scaling. A bound takes part in Apply
 * once its axis switch is on, whatever the record's own active bit says. That bit shares one flag
 * word with the switches, so the tests compare whole flag words to show that changing one leaves
 * the others alone.
 */
#include "interchange/scene/nodes/KFbxNodeLimits.h"

#include <gtest/gtest.h>

namespace {

TEST(KitLimitsTest, ClampingAppliesTheActiveBoundsMaximumLast) {
  KFbxLimits fresh;
  EXPECT_EQ(fresh.GetFlags(), 0u);
  EXPECT_FALSE(fresh.IsAnyBoundActive());
  const KFbxVector4 value(-5, 15, 4, 9);
  // Starting w at 7 while the value carries 9 tells an untouched component from a copied one.
  KFbxVector4 result(0, 0, 0, 7);
  fresh.Apply(result, value);
  EXPECT_EQ(result[0], -5.0);
  EXPECT_EQ(result[1], 15.0);
  EXPECT_EQ(result[3], 7.0);  // the fourth component is not touched

  KFbxLimits x;
  x.SetMinActive(true, false, false);
  x.SetMaxActive(true, false, false);
  // Were the inactive bounds applied, y = -50 would rise to 100 and then drop to -100.
  x.SetMin(KFbxVector4(0, 100, 100));
  x.SetMax(KFbxVector4(10, -100, -100));
  EXPECT_TRUE(x.IsAnyBoundActive());
  EXPECT_FALSE(x.GetActive());  // Apply does not consult it
  const struct { double in, out; } cases[] = {{-5, 0}, {15, 10}, {4, 4}, {0, 0}, {10, 10}};
  for (const auto& c : cases) {
    const KFbxVector4 clamped = x.Apply(KFbxVector4(c.in, -50, 50));
    EXPECT_EQ(clamped[0], c.out) << c.in;
    EXPECT_EQ(clamped[1], -50.0);  // y and z untouched
    EXPECT_EQ(clamped[2], 50.0);
  }

  KFbxLimits crossed;
  crossed.SetMinActive(true, false, false);
  crossed.SetMaxActive(true, false, false);
  // With the minimum above the maximum, -100 rises to 5 and then drops to 3; clamping in the other
  // order would give 5.
  crossed.SetMin(KFbxVector4(5, 0, 0));
  crossed.SetMax(KFbxVector4(3, 0, 0));
  for (double in : {-100.0, 4.0, 100.0})
    EXPECT_EQ(crossed.Apply(KFbxVector4(in, 0, 0))[0], 3.0) << in;
}

TEST(KitLimitsTest, CopiesKeepOrResetTheFourthComponents) {
  KFbxLimits source;
  source.SetMin(KFbxVector4(1, 2, 3, 8));
  source.SetMax(KFbxVector4(4, 5, 6, 8));
  source.SetMinActive(false, true, false);
  EXPECT_EQ(source.GetMin()[3], 0.0);  // the getters answer w 0
  EXPECT_EQ(source.GetMin()[1], 2.0);

  const KFbxLimits constructed(source);
  EXPECT_EQ(constructed.GetFlags(), source.GetFlags());
  EXPECT_EQ(constructed.GetMax()[2], 6.0);
  EXPECT_EQ(constructed.GetExtra()[3], 1.0);
  EXPECT_TRUE(constructed == source);

  KFbxLimits assigned;
  // The nonzero extra vector shows that assignment replaces the target's own value instead of
  // leaving it.
  assigned.SetExtra(KFbxVector4(7, 7, 7));
  assigned = source;
  EXPECT_EQ(assigned.GetMin()[0], 1.0);
  EXPECT_EQ(assigned.GetExtra()[0], 0.0);
  EXPECT_EQ(assigned.GetExtra()[3], 1.0);
}

TEST(KitLimitsTest, NodeLimitsSwitchOnlyTheActiveBit) {
  KFbxNodeLimits limits(nullptr);
  EXPECT_EQ(limits.GetNode(), nullptr);
  limits.GetRotationLimits().SetMaxActive(false, false, true);
  // Taken after a z switch is on, so switching the active bit on and off again has to give back
  // this exact nonzero value.
  const uint32_t bounds = limits.GetRotationLimits().GetFlags();
  limits.SetRotationActive(true);
  EXPECT_EQ(limits.GetRotationLimits().GetFlags(), bounds | KFbxLimits::eActive);
  EXPECT_TRUE(limits.GetRotationActive());
  EXPECT_FALSE(limits.GetTranslationActive());
  EXPECT_FALSE(limits.GetScalingActive());
  limits.SetRotationActive(false);
  EXPECT_EQ(limits.GetRotationLimits().GetFlags(), bounds);

  KFbxNodeLimits other(nullptr);
  other = limits;
  EXPECT_TRUE(other.GetRotationLimits() == limits.GetRotationLimits());
  {
    const auto& same = other;  // self-assignment, past the compiler's check
    other = same;
  }
  EXPECT_EQ(other.GetRotationLimits().GetFlags(), bounds);

  KFbxLimitsUtility utility(&limits);
  EXPECT_EQ(utility.GetLimits(), &limits);
  EXPECT_EQ(utility.GetScaleFactor(), 1.0);
}

}  // namespace
