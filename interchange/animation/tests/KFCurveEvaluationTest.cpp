// Tangents, evaluation, extrapolation and the evaluation hint of the function curve.
#include "KFCurveTestSupport.h"
#include "interchange/animation/KFCurveTangentMath.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using KFCurveEvaluationTest = KFCurvePoolsTest;

// One hand-computed evaluation: a curve builder and expected values.
struct EvalCase {
  // Streamed into each expectation, so that a failure names its row.
  std::string name;
  // Receives an empty curve and adds the keys and tangents of the case.
  std::function<void(KFCurve&)> build;
  // The value and both slopes of a row are measured at this one time.
  double seconds;
  float value;
  float leftSlope;   // EvaluateLeftSlope at the time (NAN: not checked)
  float rightSlope;  // EvaluateRightSlope at the time (NAN: not checked)
};

// The segment rises by 10 in one second, so its secant slope is 10, which is also what the neutral
// automatic tangents give.
void TwoKeys(KFCurve& c, uint32_t interpolation, uint32_t mode = KFCURVE_TANGEANT_AUTO) {
  AddKeys(c, {{0, 0}, {1, 10}}, interpolation, mode);
}

// Only the right slope of key 0 and the left slope of key 1 shape the segment. With unweighted
// handles the Bezier points are 0, right / 3, 10 - left / 3 and 10, so slopes 10 and 0 give 0,
// 10/3, 10 and 10.
void UserSegment(KFCurve& c, float right, float left) {
  TwoKeys(c, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  c.SetKeyRightSlope(0, right);
  c.SetKeyLeftSlope(1, left);
}

TEST_F(KFCurveEvaluationTest, InterpolationAndTangentModesAgainstHandValues) {
  // NaN marks a slope that a row leaves out. It compares unequal even to itself, so the loop has
  // to test it with isnan.
  const float n = NAN;
  const EvalCase cases[] = {
      {"linear", [](KFCurve& c) { TwoKeys(c, KFCURVE_INTERPOLATION_LINEAR); }, 0.5, 5.0f, 10.0f, 10.0f},
      {"constant", [](KFCurve& c) { TwoKeys(c, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD); }, 0.5, 0.0f,
       0.0f, 0.0f},
      {"constant next",
       [](KFCurve& c) {
         TwoKeys(c, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD);
         // Set on key 0, which governs the segment that follows it, so the whole segment takes the
         // value of the next key, 10.
         c.SetKeyConstantMode(0, KFCURVE_CONSTANT_NEXT);
       },
       0.5, 10.0f, n, n},
      {"cubic auto neutral", [](KFCurve& c) { TwoKeys(c, KFCURVE_INTERPOLATION_CUBIC); }, 0.5, 5.0f, 10.0f, 10.0f},
      // P1 = 5/3, P2 = 10 + 5/3: (0 + 5 + 35 + 10) / 8; slope 3 (P1-P0, P2-P1, P3-P2 at 1/2).
      {"cubic user", [](KFCurve& c) { UserSegment(c, 5.0f, -5.0f); }, 0.5, 6.25f, 15.0f, 15.0f},
      // At a quarter: Bezier (0, 5/3, 35/3, 10) at 0.25.
      {"cubic user quarter", [](KFCurve& c) { UserSegment(c, 5.0f, -5.0f); }, 0.25,
       float(3 * 0.5625 * 0.25 * 5.0 / 3 + 3 * 0.75 * 0.0625 * 35.0 / 3 + 0.015625 * 10), n, n},
      // Break: the left side of key 1 independent of its right side.
      {"cubic break",
       [](KFCurve& c) {
         AddKeys(c, {{0, 0}, {1, 10}, {2, 10}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_BREAK);
         c.SetKeyRightSlope(0, 0.0f);
         c.SetKeyLeftSlope(1, 0.0f);
         c.SetKeyRightSlope(1, 30.0f);
         c.SetKeyLeftSlope(2, 0.0f);
       },
       1.0, 10.0f, 0.0f, 30.0f},
      // Weighted: w = 0.5 on both sides keeps s = u at u = 1/2; P1 = 10 x 0.5, P2 = 10.
      {"weighted",
       [](KFCurve& c) {
         // The Bezier values are 0, 5, 10 and 10, so the middle is (0 + 15 + 30 + 10) / 8 = 6.875.
         // With unweighted handles the second value would be 10/3 and the result 6.25.
         UserSegment(c, 10.0f, 0.0f);
         c.SetKeyRightWeight(0, 0.5f);
         c.SetKeyLeftWeight(1, 0.5f);
       },
       0.5, 6.875f, n, n},
      {"weighted one third like unweighted",
       [](KFCurve& c) {
         // At one third the handles stand at equal distances in time, so the parameter equals the
         // elapsed fraction and the expected value can use 0.3 directly.
         UserSegment(c, 10.0f, 0.0f);
         c.SetKeyRightWeight(0, 1.0f / 3.0f);
         c.SetKeyLeftWeight(1, 1.0f / 3.0f);
       },
       0.3, float(3 * 0.49 * 0.3 * 10.0 / 3 + 3 * 0.7 * 0.09 * 10 + 0.027 * 10), n, n},
      // Velocities are stored, not evaluated.
      {"velocity",
       [](KFCurve& c) {
         // The slopes are those of the plain user case, so the same 6.25 and 15 must come back
         // whatever velocities are stored.
         UserSegment(c, 5.0f, -5.0f);
         c.SetKeyRightVelocity(0, 0.75f);
         c.SetKeyLeftVelocity(1, -0.5f);
       },
       0.5, 6.25f, 15.0f, 15.0f},
      // TCB, T = C = B = 0, equal spacing: both sides average the secants (10, 20).
      {"tcb",
       [](KFCurve& c) {
         // The outer keys go in first and the TCB key is then added between them. Its secants are
         // (10 - 0) / 1 = 10 and (30 - 10) / 1 = 20, with 15 as their average.
         AddKeys(c, {{0, 0}, {2, 30}}, KFCURVE_INTERPOLATION_CUBIC);
         KFCurveKey key;
         key.SetTCB(Sec(1), 10.0f);
         c.AddKey(Sec(1), key);
       },
       1.0, 10.0f, 15.0f, 15.0f},
      // Automatic with parameter -100 on key 1's right: the left secant.
      {"auto parameter",
       [](KFCurve& c) {
         AddKeys(c, {{0, 0}, {1, 10}, {2, 0}});
         // The secants at key 1 are 10 and -10, so its neutral slope is 0. The parameter moves
         // only the right side, to 10, while the left side stays at 0.
         c.SetKeyDataFloat(1, 0, -100.0f);
       },
       1.0, 10.0f, 0.0f, 10.0f},
      // Clamped: value equal to the previous key's flattens both sides.
      {"clamp",
       [](KFCurve& c) {
         // Without the clamp the slope at key 1 would be the central one, (10 - 5) / 2 = 2.5.
         AddKeys(c, {{0, 5}, {1, 5}, {2, 10}}, KFCURVE_INTERPOLATION_CUBIC,
                 KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP);
       },
       1.0, 5.0f, 0.0f, 0.0f},
      // Clamped and broken: only the left side is flat; right is the central
      // slope (10 - 5) / 2 s.
      {"clamp broken",
       [](KFCurve& c) {
         AddKeys(c, {{0, 5}, {1, 5}, {2, 10}}, KFCURVE_INTERPOLATION_CUBIC,
                 KFCURVE_TANGEANT_AUTO_BREAK | KFCURVE_GENERIC_CLAMP);
       },
       1.0, 5.0f, 0.0f, 2.5f},
      // Progressive clamp: the smallest of s = 5, a = 3 x 1, b = 3 x 9.
      {"progressive",
       [](KFCurve& c) {
         // Here s is the central slope (10 - 0) / 2 = 5, and a and b are three times the secants 1
         // and 9. The smallest of 5, 3 and 27 is 3.
         AddKeys(c, {{0, 0}, {1, 1}, {2, 10}}, KFCURVE_INTERPOLATION_CUBIC,
                 KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
       },
       1.0, 1.0f, 3.0f, 3.0f},
  };
  for (const EvalCase& c : cases) {
    // Every row gets a fresh curve, so no tangent or extrapolation setting carries over.
    KFCurve curve;
    c.build(curve);
    EXPECT_NEAR(curve.Evaluate(Sec(c.seconds)), c.value, 2e-3) << c.name;
    if (!std::isnan(c.leftSlope)) {
      EXPECT_NEAR(curve.EvaluateLeftSlope(Sec(c.seconds)), c.leftSlope, 2e-3) << c.name;
    }
    if (!std::isnan(c.rightSlope)) {
      EXPECT_NEAR(curve.EvaluateRightSlope(Sec(c.seconds)), c.rightSlope, 2e-3) << c.name;
    }
  }
}

TEST_F(KFCurveEvaluationTest, AutomaticSlopesFollowTheirParameter) {
  KFCurve two;
  TwoKeys(two, KFCURVE_INTERPOLATION_CUBIC);
  // An end key has a single neighbour, so its automatic slope is the secant to it.
  EXPECT_FLOAT_EQ(two.GetKeyRightSlope(0), 10.0f);
  EXPECT_FLOAT_EQ(two.GetKeyLeftSlope(1), 10.0f);
  two.SetKeyDataFloat(0, 0, 100.0f);  // first key: L = R
  EXPECT_FLOAT_EQ(two.GetKeyRightSlope(0), 10.0f);

  KFCurve three;
  AddKeys(three, {{0, 0}, {1, 10}, {2, 0}});
  // The neighbours have equal values, so the central slope is 0 although the secants are 10 and
  // -10.
  EXPECT_FLOAT_EQ(three.GetKeyRightSlope(1), 0.0f);
  // Round trip through the mapping, inside and beyond the linear range.
  for (float a : {-800.0f, -300.0f, -100.0f, 40.0f, 100.0f, 450.0f, 800.0f}) {
    // The slope is derived from the parameter and then mapped back. Key 1 suits this because its
    // two secants differ; where they are equal, as on the first key above, different parameters
    // give one slope and could not be recovered from it.
    float right = KFCurveRightDerivativeFromBias(three, 1, a);
    EXPECT_NEAR(KFCurveBiasFromRightDerivative(three, 1, right), a, 0.05f) << a;
    float left = KFCurveLeftDerivativeFromBias(three, 1, a);
    EXPECT_NEAR(KFCurveBiasFromLeftDerivative(three, 1, left), a, 0.05f) << a;
  }
  // Storing a slope on an automatic key stores the parameter that gives it.
  three.SetKeyRightSlope(1, 4.0f);
  EXPECT_NEAR(three.GetKeyRightSlope(1), 4.0f, 1e-4);
  three.SetKeyLeftSlope(1, -2.0f);
  EXPECT_NEAR(three.GetKeyLeftSlope(1), -2.0f, 1e-4);
}

TEST_F(KFCurveEvaluationTest, HandlesAndWeightsRoundTrip) {
  KFCurve curve;
  UserSegment(curve, 6.0f, -3.0f);
  // An unweighted handle lies a third of the segment away: 0 + 6 / 3 = 2 on the right of key 0,
  // and 10 - (-3) / 3 = 11 on the left of key 1.
  EXPECT_FLOAT_EQ(curve.GetKeyRightHandleValue(0), 2.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyLeftHandleValue(1), 11.0f);
  // The reverse direction: a handle 1 above the key, a third of a second away, means a slope of 3.
  curve.SetKeyRightHandleValue(0, 1.0f);
  EXPECT_FLOAT_EQ(curve.GetKeyRightSlope(0), 3.0f);
  EXPECT_FALSE(curve.IsKeyRightWeighted(1));  // the last key has no right side
  EXPECT_FLOAT_EQ(curve.GetKeyRightWeight(1), 1.0f / 3.0f);
  curve.SetKeyRightWeight(0, 0.005f, true);  // keepHandle on a tiny weight
  EXPECT_TRUE(curve.IsKeyRightWeighted(0));
  EXPECT_NEAR(curve.GetKeyRightWeight(0) * curve.GetKeyRightSlope(0), 0.005f * 3.0f, 1e-5);
  curve.SetKeyRightWeight(0, -2.0f, true);  // out of range: the smallest weight, slope keeps its sign
  EXPECT_GT(curve.GetKeyRightSlope(0), 0.0f);
  // The tolerance is a hundredth of the expected 0.0001, so a weight of zero would fail.
  EXPECT_NEAR(curve.GetKeyRightWeight(0), 1.0f / 9999.0f, 1e-6);
}

TEST_F(KFCurveEvaluationTest, ExtrapolationModes) {
  // The curve is 10 times the time between 0 and 1 s. Mode 1 holds the end value. Mode 2 repeats,
  // so -0.25 reads as 0.75 and gives 7.5. Mode 3 mirrors, so -0.25 reads as 0.25 and gives 2.5.
  // Mode 4 continues the slope, so -0.5 gives -5.
  struct Case {
    // A count limits how many curve lengths are extrapolated, and -1 sets no limit. Mode 4 with
    // count 1 stops at -10 even at -3 s, while with -1 it reaches 1000 at 100 s. Mode 2 with count
    // 0 does not repeat at all and holds the end value.
    int preMode, preCount, postMode, postCount;
    double seconds;
    float value;
  } cases[] = {
      {1, 0, 1, 0, -3.0, 0.0f},      {1, 0, 1, 0, 4.0, 10.0f},       {2, 2, 1, 0, -0.25, 7.5f},
      {2, 2, 1, 0, -1.25, 7.5f},     {2, 2, 1, 0, -2.5, 0.0f},       {2, 0, 1, 0, -0.25, 0.0f},
      {3, 2, 1, 0, -0.25, 2.5f},     {3, 2, 1, 0, -1.25, 7.5f},      {1, 0, 2, 3, 1.25, 2.5f},
      {1, 0, 3, 3, 1.25, 7.5f},      {1, 0, 3, 3, 2.25, 2.5f},       {1, 0, 2, 1, 2.5, 10.0f},
      {1, 0, 4, -1, 100.0, 1000.0f}, {4, 1, 1, 0, -0.5, -5.0f},      {4, 1, 1, 0, -3.0, -10.0f},
      {4, -1, 1, 0, -30.0, -300.0f}, {2, -1, 2, -1, -1000.25, 7.5f}, {2, -1, 2, -1, 1000.25, 2.5f},
  };
  for (const Case& c : cases) {
    KFCurve curve;
    TwoKeys(curve, KFCURVE_INTERPOLATION_LINEAR);
    curve.SetPreExtrapolation(c.preMode);
    curve.SetPreExtrapolationCount(c.preCount);
    curve.SetPostExtrapolation(c.postMode);
    curve.SetPostExtrapolationCount(c.postCount);
    EXPECT_NEAR(curve.Evaluate(Sec(c.seconds)), c.value, 1e-3)
        << "pre " << c.preMode << "/" << c.preCount << " post " << c.postMode << "/" << c.postCount << " at "
        << c.seconds;
  }
}

TEST_F(KFCurveEvaluationTest, ExtremeTimesAndOneKeyCurvesStayInRange) {
  // Runs one step past the modes 1 to 4 of the table above on either side, so that 0 and 5 must
  // give usable results too.
  for (int mode = 0; mode <= 5; ++mode) {
    for (int keys : {1, 3}) {
      KFCurve curve;
      for (int k = 0; k < keys; ++k)
        curve.AppendKey(Sec(k), float(k));
      curve.SetPreExtrapolation(mode);
      curve.SetPreExtrapolationCount(-1);
      curve.SetPostExtrapolation(mode);
      curve.SetPostExtrapolationCount(-1);
      // Unlimited extrapolation has to map these extreme tick counts to a place on a curve a few
      // seconds long.
      for (int64_t ticks : {KTime::kMinusInfinite, KTime::kMinusInfinite + 1, int64_t(-1), KTime::kInfinite}) {
        float value = curve.Evaluate(KTime(ticks));
        EXPECT_TRUE(std::isfinite(value)) << mode << " " << ticks;
        // Continuing the slope of a three-key curve rightly leaves the range of its keys. A
        // one-key curve has no slope to continue, so it is still held to the range.
        if (mode != KFCURVE_EXTRAPOLATION_KEEP_SLOPE || keys == 1) {
          EXPECT_TRUE(value >= 0.0f && value <= float(keys - 1)) << mode << " " << ticks;
        }
      }
      EXPECT_GE(curve.GetExtrapolatedKeyCount(), keys);
      // Indices before the start and far beyond the end must still map to an existing key.
      for (int n : {-1, 0, 1, 5, 1 << 30}) {
        int region = -1;
        int key = curve.MapExtrapolatedIndex(n, &region);
        EXPECT_TRUE(key >= 0 && key < keys) << mode << " " << n;
      }
    }
  }
}

TEST_F(KFCurveEvaluationTest, UnrolledKeyListMirrorsOnBothSides) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 1}, {2, 2}});
  curve.SetPreExtrapolation(KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
  curve.SetPreExtrapolationCount(1);
  curve.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
  curve.SetPostExtrapolationCount(2);
  // Each mirrored pass adds two keys and not three, because it shares the key at the joint: 2
  // before, the 3 real ones and 2 x 2 after make 9.
  EXPECT_EQ(curve.GetExtrapolatedKeyCount(), 9);
  // Entry n + 1 belongs to unrolled index n. The first and last entries are for -1 and 9, just
  // outside the list, which give the nearest end key: 0 before and 2 after.
  const int keys[] = {0, 2, 1, 0, 1, 2, 1, 0, 1, 2, 2};
  // Region 0 is before the unrolled list, 1 the repetitions ahead of the curve, 2 its own keys, 3
  // the repetitions after it and 4 beyond the end.
  const int regions[] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4};
  for (int n = -1; n <= 9; ++n) {
    int region = -1;
    EXPECT_EQ(curve.MapExtrapolatedIndex(n, &region), keys[n + 1]) << n;
    EXPECT_EQ(region, regions[n + 1]) << n;
  }
}

TEST_F(KFCurveEvaluationTest, TCBLeftEqualsRightAtTheLastKey) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 10}});
  KFCurveKey key;
  key.SetTCB(Sec(2), 30.0f);
  curve.AddKey(Sec(2), key);
  // The switch is set through a free function and not on the curve, so it outlives this test's
  // objects. It is turned off again before the expectations, which also lets the second reading be
  // taken with it off.
  KFCurveSetTCBLeftEqualsRight(true);
  float last = curve.GetKeyLeftSlope(2);  // the right slope of the last key is its left one
  KFCurveSetTCBLeftEqualsRight(false);
  EXPECT_FLOAT_EQ(last, curve.GetKeyLeftSlope(2));
  EXPECT_FLOAT_EQ(last, 20.0f);  // (1 - T)(1 - C)(1 + B) x the left secant
}

TEST_F(KFCurveEvaluationTest, KeysAtOneTimeGiveNoNaN) {
  KFCurve curve;
  // Keys 0 and 1 share a time, so the secant between them has a zero divisor. The slopes on both
  // sides of that empty segment must be finite all the same.
  curve.AppendKey(Sec(1), 1.0f);
  curve.AppendKey(Sec(1), 5.0f);  // AppendKey accepts an equal time
  curve.AppendKey(Sec(2), 7.0f);
  // The times cover the part before the keys, the shared time itself, the ordinary segment and the
  // part after the last key.
  for (double t : {0.5, 1.0, 1.5, 3.0}) {
    EXPECT_TRUE(std::isfinite(curve.Evaluate(Sec(t)))) << t;
    EXPECT_TRUE(std::isfinite(curve.EvaluateLeftSlope(Sec(t)))) << t;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(curve.GetKeyLeftSlope(i))) << i;
    EXPECT_TRUE(std::isfinite(curve.GetKeyRightSlope(i))) << i;
  }
}

TEST_F(KFCurveEvaluationTest, HintAndCacheFollowTimesGoingBackward) {
  KFCurve curve;
  // A fixed seed repeats the same values and times on every run.
  std::mt19937 random(3);
  for (int k = 0; k < 300; ++k)
    curve.AppendKey(Sec(k * 0.1), float(random() % 100));
  curve.SetKeyTangentMode(5, KFCURVE_TANGEANT_USER);
  // Copied once the curve is finished, then evaluated with a new hint each time, so its answers do
  // not depend on the order of the times.
  KFCurve reference;
  reference.CopyFrom(curve);
  // The times run forward, then backward, then jump at random between -2 and about 33 s. The keys
  // cover 0 to 29.9 s, so times outside both ends are included.
  std::vector<double> times;
  for (int k = 0; k < 400; ++k)
    times.push_back(k * 0.075 - 0.5);
  for (int k = 399; k >= 0; --k)
    times.push_back(k * 0.075 - 0.5);
  for (int k = 0; k < 400; ++k)
    times.push_back((random() % 3500) / 100.0 - 2.0);
  // Declared outside the loop so that each evaluation starts from the position left by the
  // previous time, often a wrong one after a jump.
  int hint = 0;
  for (double t : times) {
    int fresh = 0;
    float expected = reference.Evaluate(Sec(t), &fresh);
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(t)), expected) << t;
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(t), &hint), expected) << t;
    EXPECT_FLOAT_EQ(curve.EvaluateCached(Sec(t)), expected) << t;
  }
  // A key change empties the cache.
  curve.EvaluateCached(Sec(1.0));
  // Key 10 stands at 1.0 s, the time just cached, so a leftover cache would return its old value
  // below instead of 1000.
  curve.SetKeyValue(10, 1000.0f);
  EXPECT_FALSE(curve.HasEvaluationCache());
  EXPECT_FLOAT_EQ(curve.EvaluateCached(Sec(1.0)), 1000.0f);
}

TEST_F(KFCurveEvaluationTest, SegmentExtremaAndStatistics) {
  KFCurve curve;
  AddKeys(curve, {{0, 0}, {1, 0}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  // The Bezier values are 0, 10/3, 5/3 and 0, whose derivative is 15u² - 30u + 10. Its roots are
  // about 0.4226 and 1.5774, and only the first lies within the segment, hence one extremum.
  curve.SetKeyRightSlope(0, 10.0f);
  curve.SetKeyLeftSlope(1, -5.0f);
  KTime first, second;
  ASSERT_EQ(curve.CountSegmentExtrema(0, &first, &second), 1);
  EXPECT_NEAR(first.GetSeconds(), 0.4226, 1e-4);
  float value = 0;
  // The second output may be null when only the first value is wanted.
  EXPECT_EQ(curve.GetSegmentExtremaValues(0, &value, nullptr), 1);
  EXPECT_NEAR(value, curve.Evaluate(first), 1e-6);
  EXPECT_EQ(curve.CountSegmentExtrema(1, &first, &second), 0);  // no segment after the last key

  KFCurve flat;  // linear derivative (A = 0) and a straight line (A = B = 0)
  AddKeys(flat, {{0, 0}, {1, 10}}, KFCURVE_INTERPOLATION_LINEAR);
  EXPECT_EQ(flat.CountSegmentExtrema(0, &first, &second), 0);

  KTime shortest, longest;
  AddKeys(flat, {{3, 0}});
  // The keys now stand at 0, 1 and 3 s. The intervals are 1 and 2 s, and the return value is their
  // mean, 1.5 s.
  EXPECT_EQ(flat.GetKeyIntervalStats(&shortest, &longest), Sec(1.5));
  EXPECT_EQ(shortest, Sec(1));
  EXPECT_EQ(longest, Sec(2));
  KTime start, step;
  EXPECT_EQ(flat.GetSamplingInfo(&start, &step), 0);  // linear then cubic
}

}  // namespace
