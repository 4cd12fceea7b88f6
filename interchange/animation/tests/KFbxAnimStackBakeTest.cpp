// Baking a stack's layers into its first layer through the scene's
// evaluator: sample times, merged values, what is kept and destroyed, the
// local span, and the refusals that leave the stack as it was.

#include "interchange/animation/tests/KitAnimationFixture.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"

namespace {

class KitAnimStackBakeTest : public KitAnimationTest {
protected:
  void SetUp() override {
    KitAnimationTest::SetUp();
    mScene->GetRootNode()->AddChild(mNode);
    mUpper = KFbxAnimLayer::Create(mScene, "Layer1");
    ASSERT_NE(mUpper, nullptr);
    ASSERT_TRUE(mStack->AddMember(mUpper));
    mEvaluator = mScene->GetEvaluator();
    ASSERT_NE(mEvaluator, nullptr);
  }

  // Linear keys (time in seconds, value) on one channel of the property's
  // curve node in the layer.
  KFbxAnimCurveNode* Animate(KFbxProperty& property, KFbxAnimLayer* layer, int channel,
                             std::initializer_list<std::pair<double, float>> keys) {
    KFbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    EXPECT_NE(node, nullptr);
    if (!node) return nullptr;
    KFbxAnimCurve* curve =
        node->GetCurve(channel) ? node->GetCurve(channel) : node->CreateCurve(node->GetName(), channel);
    EXPECT_NE(curve, nullptr);
    if (!curve) return node;
    for (const auto& [seconds, value] : keys) {
      const int index = curve->AddKeyAt(KitSeconds(seconds));
      curve->SetKey(index, KitSeconds(seconds), value, KFCURVE_INTERPOLATION_LINEAR);
    }
    return node;
  }

  int LayerCount() const { return mStack->GetMemberCount(KFbxAnimLayer::ClassId()); }

  KFbxAnimLayer* mUpper = nullptr;
  KFbxAnimEvaluator* mEvaluator = nullptr;
};

TEST_F(KitAnimStackBakeTest, RefusalsLeaveTheStackAsItWas) {
  KFbxAnimCurveNode* base = Animate(mNode->LclTranslation, mLayer, 0, {{0, 0}, {10, 10}});
  KFbxAnimCurveNode* upper = Animate(mNode->LclTranslation, mUpper, 0, {{0, 1}, {10, 1}});
  ASSERT_TRUE(base && upper);

  // Zero and negative periods would never reach stop; no evaluator, nothing to sample with.
  EXPECT_FALSE(mStack->BakeLayers(mEvaluator, KitSeconds(0), KitSeconds(10), KTime(0)));
  EXPECT_FALSE(mStack->BakeLayers(mEvaluator, KitSeconds(0), KitSeconds(10), KitSeconds(-1)));
  EXPECT_FALSE(mStack->BakeLayers(nullptr, KitSeconds(0), KitSeconds(10), KitSeconds(1)));
  EXPECT_EQ(LayerCount(), 2);

  // A property the base layer cannot animate: nothing is baked, not even
  // the translation, and no animation is lost.
  KFbxProperty plain = KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTNumber), "Plain");
  KFbxAnimCurveNode* loose = KFbxAnimCurveNode::CreateTypedCurveNode(plain, mScene);
  ASSERT_NE(loose, nullptr);
  ASSERT_TRUE(mUpper->ConnectSrcObject(loose));
  ASSERT_TRUE(plain.ConnectSourceObject(loose));
  const int baseMembers = mLayer->GetMemberCount();
  EXPECT_FALSE(mStack->BakeLayers(mEvaluator, KitSeconds(0), KitSeconds(10), KitSeconds(1)));
  EXPECT_EQ(LayerCount(), 2);
  EXPECT_EQ(mLayer->GetMemberCount(), baseMembers);
  EXPECT_EQ(mNode->LclTranslation.GetCurveNode(mLayer), base);
  EXPECT_EQ(mNode->LclTranslation.GetCurveNode(mUpper), upper);
  EXPECT_TRUE(mUpper->IsMember(loose));

  // One layer: nothing to merge.
  mUpper->Delete();
  ASSERT_EQ(LayerCount(), 1);
  EXPECT_FALSE(mStack->BakeLayers(mEvaluator, KitSeconds(0), KitSeconds(10), KitSeconds(1)));
  EXPECT_EQ(mNode->LclTranslation.GetCurveNode(mLayer), base);
}

TEST_F(KitAnimStackBakeTest, SamplesFromStartByPeriodUntilStopIsReached) {
  struct Case {
    double stop;
    std::vector<double> times;
  };
  for (const Case& c : {Case{10, {0, 5, 10}}, Case{11, {0, 5, 10, 15}}}) {
    SCOPED_TRACE(c.stop);
    TearDown();
    SetUp();
    Animate(mNode->LclTranslation, mUpper, 1, {{0, 2}, {20, 4}});
    ASSERT_TRUE(mStack->BakeLayers(mEvaluator, KitSeconds(0), KitSeconds(c.stop), KitSeconds(5)));
    KFbxAnimCurveNode* baked = mNode->LclTranslation.GetCurveNode(mLayer);
    ASSERT_NE(baked, nullptr);
    ASSERT_EQ(baked->GetChannelsCount(), 3u);
    for (int channel = 0; channel < 3; ++channel) {
      KFbxAnimCurve* curve = baked->GetCurve(channel);
      ASSERT_NE(curve, nullptr);
      ASSERT_EQ(curve->GetKeyCount(), int(c.times.size()));
      for (size_t k = 0; k < c.times.size(); ++k)
        EXPECT_EQ(curve->GetKeyTime(int(k)), KitSeconds(c.times[k]));
    }
    // Y: the node's value 2 plus the additive layer's 2..4 over 20 s.
    KFbxAnimCurve* y = baked->GetCurve(1);
    for (size_t k = 0; k < c.times.size(); ++k)
      EXPECT_NEAR(y->GetKeyValue(int(k)), 2.0 + 2.0 + 2.0 * c.times[k] / 20.0, 1e-5) << c.times[k];
    // Where the additive layer has no curve it adds its curve node's
    // channel values (the node's 1 and 3, taken when it was made).
    EXPECT_NEAR(baked->GetCurve(0)->GetKeyValue(0), 2.0, 1e-6);
    EXPECT_NEAR(baked->GetCurve(2)->GetKeyValue(0), 6.0, 1e-6);
  }
}

TEST_F(KitAnimStackBakeTest, TwoLayersMergeIntoOneNewCurveNodeAndTheBaseOnlyPropertyIsKept) {
  KFbxAnimCurveNode* oldBase = Animate(mNode->LclTranslation, mLayer, 0, {{0, 0}, {10, 10}});
  KFbxAnimCurveNode* oldUpper = Animate(mNode->LclTranslation, mUpper, 0, {{0, 1}, {10, 3}});
  KFbxAnimCurveNode* scaling = Animate(mNode->LclScaling, mLayer, 2, {{0, 1}, {10, 2}});
  ASSERT_TRUE(oldBase && oldUpper && scaling);
  mStack->SetLocalTimeSpan(KTimeInterval(KitSeconds(0), KitSeconds(10)));
  const KTime localStart = mStack->LocalStart.Get<KTime>(eKFbxTime);
  const KTime localStop = mStack->LocalStop.Get<KTime>(eKFbxTime);

  ASSERT_TRUE(mStack->BakeLayers(mEvaluator, localStart, localStop, KitSeconds(1)));
  EXPECT_EQ(LayerCount(), 1);
  EXPECT_EQ(mNode->LclScaling.GetCurveNode(mLayer), scaling);  // untouched
  KFbxAnimCurveNode* baked = mNode->LclTranslation.GetCurveNode(mLayer);
  ASSERT_NE(baked, nullptr);
  EXPECT_NE(baked, oldBase);
  EXPECT_EQ(mLayer->GetMemberCount(KFbxAnimCurveNode::ClassId()), 2);  // the baked one and the scaling
  // Over the stack's own span the span is not recomputed.
  EXPECT_EQ(mStack->LocalStart.Get<KTime>(eKFbxTime), localStart);
  EXPECT_EQ(mStack->LocalStop.Get<KTime>(eKFbxTime), localStop);

  // The evaluator now reads the baked keys: x = t + 1 + t / 5.
  ASSERT_EQ(baked->GetCurve(0)->GetKeyCount(), 11);
  for (double t : {0.0, 2.5, 7.0}) {
    const KFbxVector4& v = mEvaluator->GetNodeLocalTranslation(mNode, KitSeconds(t));
    EXPECT_NEAR(v[0], t + 1.0 + t / 5.0, 1e-5) << t;
  }
}

TEST_F(KitAnimStackBakeTest, AnotherSpanBecomesTheKeyRangeOfTheBaseLayer) {
  Animate(mNode->LclRotation, mUpper, 2, {{0, 0}, {4, 90}});
  Animate(mNode->LclScaling, mLayer, 0, {{-2, 1}, {1, 2}});
  ASSERT_TRUE(mStack->BakeLayers(mEvaluator, KitSeconds(1), KitSeconds(6), KitSeconds(2)));
  // Rotation baked at 1, 3, 5, 7; the scaling keys reach back to -2.
  EXPECT_EQ(mStack->LocalStart.Get<KTime>(eKFbxTime), KitSeconds(-2));
  EXPECT_EQ(mStack->LocalStop.Get<KTime>(eKFbxTime), KitSeconds(7));
  KFbxAnimCurve* z = mNode->LclRotation.GetCurveNode(mLayer)->GetCurve(2);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->GetKeyCount(), 4);
  EXPECT_NEAR(z->GetKeyValue(1), 67.5, 1e-4);
}

}  // namespace
