// The matrix converter on a node's translation, rotation and scaling curve nodes.
#include "interchange/animation/filters/KFbxAnimFilterMatrixConverter.h"
#include "interchange/animation/tests/KitAnimationFixture.h"

namespace {

// Converts the translation, rotation and scaling curves of one node onto themselves and checks
// which keys and channel defaults result. SetUp fills mNodes in that fixed order, which both the
// filter and the node index of Ramp rely on. Ramp connects a two-key line to one channel, and
// channels without one are converted from their defaults. Force decides whether a conversion
// between identical sets is carried out at all.
class KitAnimMatrixConverterTest : public KitAnimationTest {
protected:
  void SetUp() override {
    KitAnimationTest::SetUp();
    mNodes[0] = mLayer->CreateCurveNode(mNode->LclTranslation);
    mNodes[1] = mLayer->CreateCurveNode(mNode->LclRotation);
    mNodes[2] = mLayer->CreateCurveNode(mNode->LclScaling);
    // A fatal failure during SetUp keeps the test body from running, so the tests can use the
    // nodes without checking them.
    for (KFbxAnimCurveNode* node : mNodes)
      ASSERT_NE(node, nullptr);
  }
  // A linear curve from a at 0 to b at 10 frames on channel j of node n.
  KFbxAnimCurve* Ramp(int n, int j, float a, float b) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "ramp");
    for (int f : {0, 10}) {
      KFbxAnimCurveKey key;
      key.GetRecord().Set(KitSeconds(f / 30.0), f == 0 ? a : b, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO);
      curve->AddKey(KitSeconds(f / 30.0), &key);
    }
    EXPECT_TRUE(mNodes[n]->ConnectToChannel(curve, j));
    return curve;
  }
  KFbxAnimCurveNode* mNodes[3] = {};
};

TEST_F(KitAnimMatrixConverterTest, KeylessCurvesConvertTheDefaultsAndAreRemoved) {
  mNodes[2]->SetChannelValue(1, 0.0);  // a scaling default of 0 converts as 1
  KFbxAnimFilterMatrixConverter filter;
  EXPECT_STREQ(filter.GetName(), "FCurve Matrix Converter");
  // Source and destination are the same nodes, so without force the conversion would be skipped.
  filter.SetForce(true);
  filter.SetPeriod(KitSeconds(1.0 / 30));
  EXPECT_TRUE(filter.NeedApply(mNodes));
  EXPECT_TRUE(filter.Apply(mNodes));
  // The fallback of -1 tells a missing channel value from a converted 1.
  EXPECT_DOUBLE_EQ(mNodes[2]->GetChannelValue(1, -1.0), 1.0);
  for (KFbxAnimCurveNode* node : mNodes)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(node->GetCurve(j, 0), nullptr);
  // One null among the three nodes is enough for both calls to refuse.
  KFbxAnimCurveNode* withNull[3] = {mNodes[0], nullptr, mNodes[2]};
  EXPECT_FALSE(filter.NeedApply(withNull));
  EXPECT_FALSE(filter.Apply(withNull));
}

TEST_F(KitAnimMatrixConverterTest, IdenticalSetsAreLeftButTheFollowUpsRun) {
  // A flat translation curve: the constant key reducer removes its keys and
  // the clean-up takes it off its channel.
  KFbxAnimCurve* flat = Ramp(0, 0, 2.0f, 2.0f);
  (void)flat;
  KFbxAnimFilterMatrixConverter filter;
  filter.SetPeriod(KitSeconds(1.0 / 30));
  // Force is off, so the result is false with code 1, even though the follow-up steps still change
  // the flat curve.
  EXPECT_FALSE(filter.Apply(mNodes));
  EXPECT_EQ(filter.GetLastErrorCode(), 1);
  EXPECT_STREQ(filter.GetLastErrorText(), "MatrixConverter, No key were changed by filter.");
  // The curve may be gone from its channel or be left with at most one key; the null test has to
  // come first.
  KFbxAnimCurve* left = mNodes[0]->GetCurve(0, 0);
  EXPECT_TRUE(left == nullptr || left->GetKeyCount() <= 1);
}

TEST_F(KitAnimMatrixConverterTest, ForcedIdentityKeysEveryFrame) {
  // Three rows each for translation, rotation and scaling, as start and end values. The scalings
  // stay positive and the angles moderate, so that they come back from a matrix as they went in.
  const float ends[9][2] = {{0, 3},   {1, -2}, {0.5f, 0.5f}, {-80, 60}, {10, 30},
                            {0, -45}, {1, 2},  {0.5f, 1.5f}, {1, 1.25f}};
  KFbxAnimCurve* curves[9];
  for (int c = 0; c < 9; ++c)
    curves[c] = Ramp(c / 3, c % 3, ends[c][0], ends[c][1]);
  KFbxAnimFilterMatrixConverter filter;
  filter.SetForce(true);
  // Both follow-ups are off: the reducer would drop keys along these straight lines, and unrolling
  // could alter the angles.
  filter.SetUnrollRotation(false);
  filter.SetReduceKeys(false);
  filter.SetPeriod(KitSeconds(1.0 / 30));
  EXPECT_TRUE(filter.Apply(mNodes));
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(c);
    // Ten frames with both ends included make 11 keys.
    ASSERT_EQ(curves[c]->GetKeyCount(), 11);
    for (int f = 0; f <= 10; ++f) {
      // At frame 5 the curve from -80 to 60 is expected at -80 + 140 * 0.5 = -10. The tolerance
      // grows with the value, but not below that for 1.
      const float expected = ends[c][0] + (ends[c][1] - ends[c][0]) * float(f) / 10.0f;
      EXPECT_NEAR(curves[c]->GetKeyValue(f), expected, 4e-6 * std::max(1.0f, std::abs(expected)));
    }
    // The node's default is the last key's value.
    EXPECT_NEAR(mNodes[c / 3]->GetChannelValue(c % 3, -1.0), ends[c][1], 4e-6 * std::max(1.0f, std::abs(ends[c][1])));
  }
}

TEST_F(KitAnimMatrixConverterTest, RefusalsLeaveTheCurves) {
  KFbxAnimCurve* curve = Ramp(1, 0, 10.0f, 20.0f);
  KFbxAnimFilterMatrixConverter filter;
  filter.SetForce(true);
  KFbxAnimCurve* eight[8] = {curve, curve, curve, curve, curve, curve, curve, curve};
  EXPECT_FALSE(filter.Apply(eight, 8));
  EXPECT_EQ(filter.GetLastErrorCode(), 3);
  EXPECT_STREQ(filter.GetLastErrorText(), "Matrix Converter, You need 9 curves.");
  EXPECT_FALSE(filter.Apply(mStack));
  EXPECT_FALSE(filter.Apply(*curve));
  // A period of zero or less cannot step towards the end of the span, so it is refused before any
  // key is written.
  for (int64_t ticks : {int64_t(0), int64_t(-5)}) {
    filter.SetPeriod(KTime(ticks));
    EXPECT_FALSE(filter.Apply(mNodes));
    EXPECT_EQ(filter.GetLastErrorCode(), 1);
    // Fatal on purpose, as the next line reads the second key.
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(curve->GetKeyValue(1), 20.0f);
  }
}

}  // namespace
