// Key-framed splines: key look-ups, the time warp's linear evaluation, the
// automatic tangents of the int instance and the Hermite evaluation of the
// double and quaternion instances.
#include "framework/CdnSpline.h"
#include "kernel/animation/CdnSplineQuaternionDelta.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

// DBL_MAX means "no such key". The neighbour look-ups are strict: asked at 1.0, the time of the
// first key, the previous look-up does not answer that key itself.
TEST(Spline, KeyLookupsAnswerLargestDoubleWithoutSuchKey) {
  CdnSplineLinear<double> spline;
  EXPECT_EQ(spline.GetFirstKeyTime(), DBL_MAX);
  EXPECT_EQ(spline.GetLastKeyTime(), DBL_MAX);
  spline.SetKey(1.0, 4.0);
  spline.SetKey(3.0, 8.0);
  EXPECT_EQ(spline.GetPreviousKeyTime(1.0), DBL_MAX);
  EXPECT_EQ(spline.GetPreviousKeyTime(3.0), 1.0);
  EXPECT_EQ(spline.GetNextKeyTime(1.0), 3.0);
  EXPECT_EQ(spline.GetNextKeyTime(3.0), DBL_MAX);
  EXPECT_EQ(spline.GetFirstKeyTime(), 1.0);
  EXPECT_EQ(spline.GetLastKeyTime(), 3.0);
}

TEST(Spline, EvaluateLinearBlendsBetweenKeysAndHoldsTheEnds) {
  CdnSplineLinear<double> warp;
  // Without keys the result is the value type's zero.
  EXPECT_EQ(warp.EvaluateLinear(5.0), 0.0);
  warp.SetKey(0, 0.0);
  warp.SetKey(2000, 1.0);
  warp.SetKey(5000, 2.0);
  // 3500 lies 1500 into the 3000-long span from 2000 to 5000, so the result is 1 + 0.5 = 1.5.
  // Times before the first key or after the last take that key's value.
  const double cases[][2] = {{1000, 0.5}, {3500, 1.5}, {2000, 1.0}, {-10, 0.0}, {9000, 2.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(warp.EvaluateLinear(c[0]), c[1]) << c[0];
}

TEST(Spline, IntTangentsAreTruncatedWeightedSlopesAndEndRules) {
  CdnSplineLinear<int> spline;
  spline.SetKey(0, 0);
  spline.SetKey(1, 10);
  spline.SetKey(2, 40);
  const auto& keys = spline.Keys();
  // The slopes on either side of key 1 are 10 and 30. The spans are equally long, so both count
  // the same and the tangent is 20.
  EXPECT_EQ(keys.at(1).inTangent, 20);
  EXPECT_EQ(keys.at(1).outTangent, 20);
  // An end takes 1.5 times its slope less half the neighbour's tangent: 1.5 x 10 - 20 / 2 = 5
  // here, and 1.5 x 30 - 20 / 2 = 35 at the last key. The sides facing away from the curve stay 0.
  EXPECT_EQ(keys.at(0).outTangent, 5);
  EXPECT_EQ(keys.at(0).inTangent, 0);
  EXPECT_EQ(keys.at(2).inTangent, 35);
  EXPECT_EQ(keys.at(2).outTangent, 0);
}

TEST(Spline, TwoKeysShareTheSlopeUnlessOneEndIsLocked) {
  CdnSplineLinear<double> free;
  free.SetKey(0, 0.0);
  free.SetKey(2, 4.0);
  // With two unlocked keys both inner tangents are simply the slope, 4 / 2 = 2.
  EXPECT_DOUBLE_EQ(free.Keys().at(0).outTangent, 2.0);
  EXPECT_DOUBLE_EQ(free.Keys().at(2).inTangent, 2.0);

  CdnSplineLinear<double> locked;
  locked.SetKey(0, 0.0);
  CdnSplineLinear<double>::Key key;
  key.value = 4.0;
  // The lock makes the spline keep the tangent given below; without it, SetKey would end up with
  // 2, as in the spline above.
  key.inLocked = 1;
  key.inTangent = 1.0;
  locked.SetKey(2, key);
  // 1.5 x slope 2 less half the locked tangent.
  EXPECT_DOUBLE_EQ(locked.Keys().at(0).outTangent, 2.5);
  EXPECT_DOUBLE_EQ(locked.Keys().at(2).inTangent, 1.0);
}

TEST(Spline, HermitePassesThroughKeysAndFollowsALine) {
  CdnSplineLinear<double> spline;
  EXPECT_EQ(spline.Evaluate(1.0), 0.0);
  // On a straight line the inner and the end rules both give a tangent of 3 (1.5 x 3 - 3 / 2 at
  // the ends), so the cubic collapses to the line itself.
  for (int k = 0; k < 4; ++k)
    spline.SetKey(k, 3.0 * k);
  for (double t : {0.0, 0.25, 1.0, 1.5, 2.75, 3.0})
    EXPECT_NEAR(spline.Evaluate(t), 3.0 * t, 1e-12) << t;
  EXPECT_EQ(spline.Evaluate(-1.0), 0.0);
  EXPECT_EQ(spline.Evaluate(7.0), 9.0);
}

TEST(Spline, QuaternionInstanceBlendsTheRotation) {
  using Q = CdnVect4<double>;
  CdnSpline<Q, CdnVect3<double>, CdnSplineQuaternionDelta> spline;
  const Q identity = spline.Evaluate(0.5);
  // An empty quaternion spline answers the identity rotation, with w last, and not four zeros.
  EXPECT_EQ(identity, Q(0, 0, 0, 1));
  const double h = std::numbers::pi / 4;  // half of a quarter turn about z
  spline.SetKey(0, Q(0, 0, 0, 1));
  spline.SetKey(1, Q(0, 0, std::sin(h), std::cos(h)));
  // Halfway through a 90 degree turn is a 45 degree turn, whose half angle is h / 2, or 22.5
  // degrees: z is about 0.383 and w about 0.924.
  const Q mid = spline.Evaluate(0.5);
  EXPECT_NEAR(mid.z, std::sin(h / 2), 1e-12);
  EXPECT_NEAR(mid.w, std::cos(h / 2), 1e-12);
  EXPECT_NEAR(mid.x, 0.0, 1e-15);
  EXPECT_EQ(spline.Evaluate(1.0), Q(0, 0, std::sin(h), std::cos(h)));
}
