// Key-framed curves: key look-ups, the automatic tangent rules, Hermite
// evaluation with its end continuations, fixed tangents, the time warp's
// linear evaluation and the rotation instance.
#include "framework/CdnSpline.h"
#include "geometry/CdnSplineQuaternionDelta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zp;

namespace {

using Rotations = CdnSpline<CdnQuaternion, CdnVect3<double>, CdnSplineQuaternionDelta>;

CdnQuaternion AboutZ(double angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }

}  // namespace

TEST(CdnSpline, EmptyAndSingleKeyCurves) {
  CdnSplineLinear<double> curve;
  EXPECT_EQ(curve.Evaluate(1.0), 0.0);
  for (double t : {curve.FirstKeyTime(), curve.LastKeyTime(), curve.PrevKeyTime(0.0), curve.NextKeyTime(0.0)})
    EXPECT_EQ(t, 1.7976931348623157e308);
  const CdnQuaternion identity = Rotations().Evaluate(0.5);
  EXPECT_EQ(identity.w, 1.0);
  EXPECT_EQ(identity.x * identity.x + identity.y * identity.y + identity.z * identity.z, 0.0);

  curve.SetKey(2.0, 7.0);
  for (double t : {-5.0, 2.0, 9.0})
    EXPECT_EQ(curve.Evaluate(t), 7.0) << t;
  CdnSplineLinear<double>::Key key;
  EXPECT_TRUE(curve.GetKey(2.0, key));
  EXPECT_EQ(key.inTangent, 0.0);
  EXPECT_FALSE(curve.GetKey(2.5, key));
}

TEST(CdnSpline, KeyTimeQueriesAreStrict) {
  CdnSplineLinear<float> curve;
  for (double t : {1.0, 2.0, 4.0})
    curve.SetKey(t, static_cast<float>(t));
  const double none = 1.7976931348623157e308;
  const double cases[][3] = {{1, none, 2}, {2, 1, 4}, {3, 2, 4}, {4, 2, none}, {0, none, 1}, {5, 4, none}};
  // The queries answer alike under both names, through the base class too.
  const auto& base = static_cast<const CdnSpline<float, float, CdnSplineLinearDelta<float>>&>(curve);
  for (const auto& c : cases) {
    EXPECT_EQ(curve.PrevKeyTime(c[0]), c[1]) << c[0];
    EXPECT_EQ(curve.NextKeyTime(c[0]), c[2]) << c[0];
    EXPECT_EQ(base.GetPreviousKeyTime(c[0]), c[1]) << c[0];
    EXPECT_EQ(base.GetNextKeyTime(c[0]), c[2]) << c[0];
  }
  EXPECT_EQ(curve.FirstKeyTime(), 1.0);
  EXPECT_EQ(curve.LastKeyTime(), 4.0);
  EXPECT_EQ(base.GetFirstKeyTime(), 1.0);
  EXPECT_EQ(base.GetLastKeyTime(), 4.0);
}

TEST(CdnSpline, TwoAutomaticKeysMoveLinearlyAndHoldTheEnds) {
  CdnSplineLinear<CdnVect3<double>> curve;
  curve.SetKey(1.0, CdnVect3<double>(0, 0, 0));
  curve.SetKey(5.0, CdnVect3<double>(4, -8, 12));
  const CdnVect3<double> quarter = curve.Evaluate(2.0);
  EXPECT_DOUBLE_EQ(quarter.x, 1.0);
  EXPECT_DOUBLE_EQ(quarter.y, -2.0);
  EXPECT_DOUBLE_EQ(quarter.z, 3.0);
  EXPECT_EQ(curve.Evaluate(0.0).x, 0.0);
  EXPECT_EQ(curve.Evaluate(9.0).z, 12.0);

  Rotations turn;
  turn.SetKey(0.0, AboutZ(0.0));
  turn.SetKey(1.0, AboutZ(1.2));
  const CdnQuaternion q = turn.Evaluate(0.25);
  EXPECT_NEAR(q.z, std::sin(0.15), 1e-15);
  EXPECT_NEAR(q.w, std::cos(0.15), 1e-15);
  EXPECT_NEAR(turn.Evaluate(3.0).z, std::sin(0.6), 1e-15);
}

TEST(CdnSpline, ThreeKeysGetInteriorAndNaturalEndTangents) {
  struct Case {
    double times[3], values[3];
    double firstOut, middleIn, middleOut, lastIn;
  };
  const Case cases[] = {
      {{0, 1, 2}, {0, 10, 0}, 15, 0, 0, -15},
      // Uneven: each side's slope weighted by the opposite interval:
      // (2 * 10 + 1 * 5) / 3 in the middle.
      {{0, 1, 3}, {0, 10, 20}, 1.5 * 10 - 0.5 * 25.0 / 3, 25.0 / 3, 25.0 / 3, 1.5 * 5 - 0.5 * 25.0 / 3},
  };
  for (const Case& c : cases) {
    CdnSplineLinear<double> curve;
    for (int i = 0; i < 3; ++i)
      curve.SetKey(c.times[i], c.values[i]);
    const auto& keys = curve.Keys();
    EXPECT_DOUBLE_EQ(keys.at(c.times[0]).outTangent, c.firstOut);
    EXPECT_DOUBLE_EQ(keys.at(c.times[1]).inTangent, c.middleIn);
    EXPECT_DOUBLE_EQ(keys.at(c.times[1]).outTangent, c.middleOut);
    EXPECT_DOUBLE_EQ(keys.at(c.times[2]).inTangent, c.lastIn);
    EXPECT_EQ(keys.at(c.times[0]).inTangent, 0.0);
    EXPECT_EQ(keys.at(c.times[2]).outTangent, 0.0);
  }
  // Tension, continuity and bias: K = (1 - 0.5) / 2 with back 10, fwd -10.
  CdnSplineLinear<double> curve;
  curve.SetKey(0, 0.0);
  curve.SetKey(2, 0.0);
  CdnSplineLinear<double>::Key key;
  key.value = 10.0;
  key.tension = 0.5;
  key.continuity = 0.5;
  key.bias = -0.5;
  curve.SetKey(1, key);
  EXPECT_DOUBLE_EQ(curve.Keys().at(1).inTangent, 0.25 * (0.5 * 1.5 * 10 - 1.5 * 0.5 * 10));
  EXPECT_DOUBLE_EQ(curve.Keys().at(1).outTangent, 0.25 * (0.5 * 0.5 * 10 - 1.5 * 1.5 * 10));
}

TEST(CdnSpline, ReplacingAKeyTouchesOnlyItsNeighbours) {
  CdnSplineLinear<double> curve;
  const double values[] = {0, 3, 1, 4, 1, 5, 9};
  for (int i = 0; i < 7; ++i)
    curve.SetKey(i, values[i]);
  const auto before = curve.Keys();
  curve.SetKey(3, 40.0);
  const auto after = curve.Keys();
  for (int i : {0, 1, 5, 6}) {
    EXPECT_EQ(after.at(i).inTangent, before.at(i).inTangent) << i;
    EXPECT_EQ(after.at(i).outTangent, before.at(i).outTangent) << i;
  }
  // Evenly spaced, a key's own tangent depends on its neighbours only.
  for (int i : {2, 4})
    EXPECT_NE(after.at(i).outTangent, before.at(i).outTangent) << i;
  // Within two places of an end the end key follows too.
  curve.SetKey(1, -20.0);
  EXPECT_NE(curve.Keys().at(0).outTangent, after.at(0).outTangent);
}

TEST(CdnSpline, FixedTangentsSurviveEveryUpdate) {
  CdnSplineLinear<double> curve;
  curve.SetKey(0, 0.0);
  CdnSplineLinear<double>::Key key;
  key.value = 4.0;
  key.inFixed = 1;
  key.inTangent = 1.0;
  curve.SetKey(2, key);
  // The free end takes the natural condition: 1.5 x slope 2 less half of 1.
  EXPECT_DOUBLE_EQ(curve.Keys().at(0).outTangent, 2.5);
  EXPECT_EQ(curve.Keys().at(2).inTangent, 1.0);
  curve.SetKey(1, 9.0);
  curve.SetKey(3, -2.0);
  EXPECT_EQ(curve.Keys().at(2).inTangent, 1.0);
  // At a key its value, whatever its tangents; beyond an end key its value
  // moved along a fixed outer tangent.
  EXPECT_EQ(curve.Evaluate(2.0), 4.0);
  key.value = 1.0;
  key.inFixed = 0;
  key.outFixed = 1;
  key.outTangent = 0.5;
  curve.SetKey(3, key);
  EXPECT_DOUBLE_EQ(curve.Evaluate(7.0), 3.0);
}

TEST(CdnSpline, IntTangentsAndLinearData) {
  CdnSplineLinear<int> steps;
  steps.SetKey(0, 0);
  steps.SetKey(1, 10);
  steps.SetKey(2, 40);
  const auto& keys = steps.Keys();
  EXPECT_EQ(keys.at(1).inTangent, 20);
  EXPECT_EQ(keys.at(0).outTangent, 5);
  EXPECT_EQ(keys.at(2).inTangent, 35);

  CdnSplineLinear<double> line;
  for (int k : {0, 1, 3, 4})
    line.SetKey(k, 3.0 * k);
  for (double t : {0.25, 1.5, 2.75})
    EXPECT_NEAR(line.Evaluate(t), 3.0 * t, 1e-12) << t;
}

TEST(CdnSpline, EvaluateLinearBlendsBetweenKeysAndHoldsTheEnds) {
  CdnSplineLinear<double> warp;
  EXPECT_EQ(warp.EvaluateLinear(5.0), 0.0);
  warp.SetKey(0, 0.0);
  warp.SetKey(2000, 1.0);
  warp.SetKey(5000, 2.0);
  const double cases[][2] = {{1000, 0.5}, {3500, 1.5}, {2000, 1.0}, {-10, 0.0}, {9000, 2.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(warp.EvaluateLinear(c[0]), c[1]) << c[0];
}

TEST(CdnSpline, RotationsTakeTheShortWayAndFollowAConstantTurn) {
  const double deg = std::numbers::pi / 180;
  Rotations across;
  across.SetKey(0.0, AboutZ(170 * deg));
  across.SetKey(1.0, AboutZ(190 * deg));
  const CdnQuaternion half = across.Evaluate(0.5);
  // 180 degrees about z, either sign.
  EXPECT_NEAR(std::fabs(half.z), 1.0, 1e-12);
  EXPECT_NEAR(half.w, 0.0, 1e-12);

  // A fixed turn after a constant-speed one about another axis: the
  // differences b conj(a) share one axis, so the curve reproduces it.
  const CdnQuaternion fixed = RotationVectorToQuaternion({0.2, 1.0, 0.1});
  auto at = [&](double t) { return fixed * RotationVectorToQuaternion(CdnVect3<double>(1, -0.5, 0.3) * (0.15 * t)); };
  Rotations path;
  for (double t : {0.0, 2.0, 3.0, 5.0})
    path.SetKey(t, at(t));
  for (double t : {1.0, 2.5, 4.0}) {
    const CdnQuaternion q = path.Evaluate(t), e = at(t);
    EXPECT_NEAR(std::fabs(q.Dot(e)), 1.0, 1e-12) << t;
  }
}
