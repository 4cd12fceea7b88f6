// The unroll filter on animation curves and on a rotation curve node.
#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"
#include "interchange/animation/tests/KitAnimationFixture.h"

#include <vector>

namespace {

// Checks that the unroll filter shifts rotation keys by full turns so that neighbouring values
// stay close, and that it refuses input it cannot use. MakeUnrollCurve builds curves with one key
// per second and UnrollValues reads them back after the filter has changed them in place. The
// filter takes the curves for x, y and z together, either as an array of exactly three or through
// a rotation curve node.
class KitAnimUnrollTest : public KitAnimationTest {
protected:
  KFbxAnimCurve* MakeUnrollCurve(std::initializer_list<float> values) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "curve");
    double t = 0;
    for (float v : values) {
      KFbxAnimCurveKey key;
      key.GetRecord().Set(KitSeconds(t), v, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO);
      curve->AddKey(KitSeconds(t), &key);
      t += 1;
    }
    return curve;
  }
  static std::vector<float> UnrollValues(KFbxAnimCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
      out.push_back(curve.GetKeyValue(i));
    return out;
  }
};

TEST_F(KitAnimUnrollTest, UnrollsCurvesForContinuity) {
  // After 170 the key at -170 becomes -170 + 360 = 190, and -150 becomes 210. The first key is
  // compared with zero, so 350 becomes -10, and 340 follows it to -20. With order 12 the values
  // come out as they went in, yet both calls still return true.
  struct {
    const char* name;
    int order;
    std::vector<float> in, expected;
  } const cases[] = {
      {"jumps across 180", 0, {170, -170, -150}, {170, 190, 210}},
      {"first key reference is zero", 0, {350, 340}, {-10, -20}},
      {"spherical order writes values back", 12, {170, -170, -150}, {170, -170, -150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxAnimCurve* x =
        c.in.size() == 3 ? MakeUnrollCurve({c.in[0], c.in[1], c.in[2]}) : MakeUnrollCurve({c.in[0], c.in[1]});
    // The other two axes get as many keys as x, all zero, and must stay zero.
    KFbxAnimCurve* y = c.in.size() == 3 ? MakeUnrollCurve({0, 0, 0}) : MakeUnrollCurve({0, 0});
    KFbxAnimCurve* z = c.in.size() == 3 ? MakeUnrollCurve({0, 0, 0}) : MakeUnrollCurve({0, 0});
    KFbxAnimCurve* curves[3] = {x, y, z};
    KFbxAnimFilterUnroll unroll;
    unroll.SetRotationOrder(c.order);
    EXPECT_TRUE(unroll.NeedApply(curves, 3));
    EXPECT_TRUE(unroll.Apply(curves, 3));
    EXPECT_EQ(UnrollValues(*x), c.expected);
    EXPECT_EQ(UnrollValues(*y), std::vector<float>(c.in.size(), 0.0f));
  }
}

TEST_F(KitAnimUnrollTest, UnrollsARotationNode) {
  KFbxAnimCurveNode* rotation = mLayer->CreateCurveNode(mNode->LclRotation);
  ASSERT_NE(rotation, nullptr);
  // These are the values of the first case above, so the node form must give the same result as
  // the array form.
  KFbxAnimCurve* x = MakeUnrollCurve({170, -170, -150});
  ASSERT_TRUE(rotation->ConnectToChannel(x, 0));
  ASSERT_TRUE(rotation->ConnectToChannel(MakeUnrollCurve({0, 0, 0}), 1));
  ASSERT_TRUE(rotation->ConnectToChannel(MakeUnrollCurve({0, 0, 0}), 2));
  KFbxAnimFilterUnroll unroll;
  EXPECT_TRUE(unroll.NeedApply(*rotation));
  EXPECT_TRUE(unroll.Apply(*rotation));
  // The filter reports kind 2 once it has been applied to a rotation node.
  EXPECT_EQ(unroll.GetNodeKind(), 2);
  EXPECT_EQ(UnrollValues(*x), (std::vector<float>{170, 190, 210}));
}

TEST_F(KitAnimUnrollTest, OneKeyInTheSpanWritesNothing) {
  // As the first of two keys, 350 would turn into -10; alone in the span it stays as it is, and
  // the apply still succeeds.
  KFbxAnimCurve* x = MakeUnrollCurve({350});
  KFbxAnimCurve* y = MakeUnrollCurve({0});
  KFbxAnimCurve* z = MakeUnrollCurve({0});
  KFbxAnimCurve* curves[3] = {x, y, z};
  KFbxAnimFilterUnroll unroll;
  EXPECT_TRUE(unroll.Apply(curves, 3));
  EXPECT_EQ(UnrollValues(*x), std::vector<float>{350});
}

TEST_F(KitAnimUnrollTest, RefusalsAndDefaults) {
  KFbxAnimFilterUnroll unroll;
  EXPECT_STREQ(unroll.GetName(), "Unroll Filter");
  EXPECT_DOUBLE_EQ(unroll.GetQualityThreshold(), 0.25);
  EXPECT_FALSE(unroll.GetQualityTest());
  KFbxAnimCurve* x = MakeUnrollCurve({1, 2});
  // The same curve twice is enough here, because the number of curves is what gets refused.
  KFbxAnimCurve* two[2] = {x, x};
  EXPECT_FALSE(unroll.Apply(two, 2));
  EXPECT_EQ(unroll.GetLastErrorCode(), 3);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter. Number of animation curves is not 3.");
  // The count is right this time, so the null entry is what leads to the second text.
  KFbxAnimCurve* withNull[3] = {x, nullptr, x};
  EXPECT_FALSE(unroll.Apply(withNull, 3));
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter. Not enough animation curves found.");
  // Three curves that exist but hold no keys pass the count and null checks and fail with a text
  // of their own.
  KFbxAnimCurve* e0 = MakeUnrollCurve({});
  KFbxAnimCurve* e1 = MakeUnrollCurve({});
  KFbxAnimCurve* e2 = MakeUnrollCurve({});
  KFbxAnimCurve* empty[3] = {e0, e1, e2};
  EXPECT_FALSE(unroll.Apply(empty, 3));
  EXPECT_EQ(unroll.GetLastErrorCode(), 0);
  EXPECT_STREQ(unroll.GetLastErrorText(), "No key");
  // A single curve is refused by both calls, even though it has keys.
  EXPECT_FALSE(unroll.Apply(*x));
  EXPECT_FALSE(unroll.NeedApply(*x));

  KFbxAnimCurveNode* translation = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(translation, nullptr);
  // The test for keys comes before the test for the kind of node, so a translation node without
  // keys reports code 0 and not 2.
  EXPECT_FALSE(unroll.Apply(*translation));
  EXPECT_EQ(unroll.GetLastErrorCode(), 0);
  EXPECT_STREQ(unroll.GetLastErrorText(),
               "Unroll Filter. At least one of the 3 channels should have one or more animation keys!");
  // One channel with keys is enough to pass the first test, so the refusal is now about the kind
  // of node.
  translation->ConnectToChannel(MakeUnrollCurve({1, 2}), 0);
  EXPECT_FALSE(unroll.Apply(*translation));
  EXPECT_EQ(unroll.GetLastErrorCode(), 2);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter. Not an Euler rotation node!");

  // The default is shared by all unroll filters, and this existing one takes it up on Reset.
  KFbxSetUnrollDefaultQualityTest(true);
  unroll.Reset();
  EXPECT_TRUE(unroll.GetQualityTest());
  // Put back to false, since the shared default would otherwise carry over into later tests in the
  // same process.
  KFbxSetUnrollDefaultQualityTest(false);
}

}  // namespace
