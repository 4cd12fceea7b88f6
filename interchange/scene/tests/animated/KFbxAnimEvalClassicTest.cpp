// The classic evaluator over stacks, layers and curves: blend modes and
// weights, scaling and rotation accumulation, muted layers, the infinite
// time, property evaluation, time changes through the cache, and the node's
// animation interval over attributes, descendants and layers.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

namespace {

// Builds small scenes and compares evaluated values with numbers worked out by hand. The fixture
// makes one node and one stack with its base layer; the tests give properties static values
// through Set, curves through Key and further layers through AddLayer, then read the result from
// the node or straight from the scene's evaluator. Where a test changes layers or their settings
// between two reads at the same time, it calls ClearState first, so that the second read is worked
// out anew. The last test stands outside the fixture because it starts from a scene without a
// stack.
KTime EvalSeconds(double seconds) {
  KTime time;
  time.SetSeconds(seconds);
  return time;
}

// Holds plain pointers into objects that all hang off the manager, so a test may use them until
// TearDown and deletes only what it wants gone earlier.
class KitAnimEvalTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
    mScene = KFbxScene::Create(mManager, "scene");
    mNode = KFbxNode::Create(mScene, "node");
    mScene->GetRootNode()->AddChild(mNode);
    ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
    mStack = KFbxFindAnimStack(mScene, "Take 001");
    ASSERT_NE(mStack, nullptr);
    // Creating the stack also gives it a layer, and member 0 of the layer class is that base
    // layer. The class id filter is what makes the static_cast valid.
    mBase = static_cast<KFbxAnimLayer*>(mStack->GetMember(KFbxAnimLayer::ClassId(), 0));
    ASSERT_NE(mBase, nullptr);
  }
  void TearDown() override { mManager->Destroy(); }

  // The layer is created under the stack, so it comes after the base layer and blends over it. The
  // weight is in percent: 50.0 counts the layer's value half.
  KFbxAnimLayer* AddLayer(const char* name, int mode, double weight) {
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(mStack, name);
    // SetValue takes an address and a type tag, so the mode is passed as a 32-bit integer to go
    // with eKFbxEnum.
    const int32_t blend = mode;
    layer->BlendMode.SetValue(&blend, eKFbxEnum);
    layer->Weight.SetValue(&weight, eKFbxNumber);
    return layer;
  }
  static void Set(KFbxProperty& property, double x, double y, double z) {
    const double xyz[3] = {x, y, z};
    property.SetValue(xyz, eKFbxVector);
  }
  // One linear key per (time, value) on a channel of a vector property.
  static void Key(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel,
                  std::initializer_list<std::pair<double, double>> keys) {
    const KString name = property.GetName();
    const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
    // The last argument asks for the curve to be created when the layer has none for this channel
    // yet. The curve node goes by the name derived from the property, not by the property's own
    // name.
    KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), channel, true);
    // A failed ASSERT returns from this helper only; the calling test carries on without the keys.
    ASSERT_NE(curve, nullptr);
    for (const auto& key : keys) {
      const KTime time = EvalSeconds(key.first);
      // KeyAdd gives the position of the key in the curve, and KeySet needs that index to fill in
      // the value.
      const int index = curve->KeyAdd(time);
      curve->KeySet(index, time, key.second, KFCURVE_INTERPOLATION_LINEAR);
    }
  }
  KFbxAnimEvaluator* Evaluator() { return mScene->GetEvaluator(); }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxNode* mNode = nullptr;
  KFbxAnimStack* mStack = nullptr;
  KFbxAnimLayer* mBase = nullptr;
};

TEST_F(KitAnimEvalTest, OverrideAtHalfWeightByBlendMode) {
  // With 10 below, a key of 2 and half weight, mode 1 drops what is below and gives 2 * 0.5 = 1,
  // mode 2 mixes both as 10 * 0.5 + 2 * 0.5 = 6, and mode 0 adds the weighted key, 10 + 2 * 0.5 =
  // 11.
  const struct {
    int mode;
    double x;
  } cases[] = {{1, 1.0}, {2, 6.0}, {0, 11.0}};
  Set(mNode->LclTranslation, 10, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    KFbxAnimLayer* layer = AddLayer("over", c.mode, 50.0);
    Key(mNode->LclTranslation, layer, "X", {{0.0, 2.0}});
    // Every case reads time 0 again with a different layer, so the values kept from the case
    // before must go.
    Evaluator()->ClearState();
    EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(KTime(0))[0], c.x);
    const KFbxPropertyEvalState* value = Evaluator()->PropertyRecordAt(mNode->LclTranslation, KTime(0), true);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->channelCount, 3);
    // The base layer does not animate it: the static value stays under the blend.
    EXPECT_DOUBLE_EQ(value->values[0], c.x);
    // Without this the layers would pile up and the next case would blend over two layers instead
    // of one.
    layer->Delete();
  }
}

TEST_F(KitAnimEvalTest, RecordsKeepTheirIndexAndTheStateFollowsTheTime) {
  // A straight line from 0 to 10 over one second, so the expected X is ten times the seconds: 5 at
  // 0.5 and 10 at 1.0.
  Key(mNode->LclTranslation, mBase, "X", {{0.0, 0.0}, {1.0, 10.0}});
  Evaluator()->SetCurrentStack(nullptr);
  EXPECT_EQ(Evaluator()->GetCurrentStack(), mStack);  // the scene's first stack
  // The index is passed by reference. It starts at -1 for "not known yet" and the lookup writes
  // the record's position into it.
  int index = -1;
  KFbxNodeEvalState* record = Evaluator()->NodeRecordAt(mNode, index, EvalSeconds(0.5));
  ASSERT_NE(record, nullptr);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(record->localTranslation[0], 5.0);
  int wrong = index + 100;  // a stale index is looked up again and corrected
  EXPECT_DOUBLE_EQ(Evaluator()->GetNodeLocalTranslation(mNode, wrong, EvalSeconds(0.5))[0], 5.0);
  EXPECT_EQ(wrong, index);
  // Times compare exactly here because both sides come from the same conversion of the same
  // seconds.
  EXPECT_EQ(Evaluator()->StateAtTime(EvalSeconds(0.5)).GetTime(), EvalSeconds(0.5));
  EXPECT_EQ(Evaluator()->StateAtTime(EvalSeconds(1.0)).GetTime(), EvalSeconds(1.0));
  EXPECT_DOUBLE_EQ(Evaluator()->GetNodeLocalTranslation(mNode, EvalSeconds(1.0))[0], 10.0);
  int property = -1;
  const KFbxPropertyEvalState* value = Evaluator()->PropertyRecordAt(mNode->LclTranslation, property, EvalSeconds(0.5));
  ASSERT_NE(value, nullptr);
  ASSERT_GE(property, 0);
  EXPECT_DOUBLE_EQ(value->values[0], 5.0);
  int again = property;
  // The same pointer must come back, not merely equal values: a second request for the same
  // property and time reuses the record.
  EXPECT_EQ(Evaluator()->PropertyRecordAt(mNode->LclTranslation, again, EvalSeconds(0.5)), value);
  EXPECT_EQ(again, property);
}

TEST_F(KitAnimEvalTest, MultiplyScalingIgnoresSigns) {
  // A negative static scale tells the two accumulation modes apart. Multiplying works on
  // magnitudes, |-2| * 1 = 2, while adding keeps the sign, -2 + 1 = -1.
  Set(mNode->LclScaling, -2, -2, -2);
  KFbxAnimLayer* layer = AddLayer("scale", 0, 100.0);
  for (const char* channel : {"X", "Y", "Z"})
    Key(mNode->LclScaling, layer, channel, {{0.0, 1.0}});
  const KFbxVector4& scaling = mNode->EvaluateLocalScaling(KTime(0));
  for (int c = 0; c < 3; ++c)
    EXPECT_DOUBLE_EQ(scaling[c], 2.0);
  const int32_t additive = 1;
  layer->ScaleAccumulationMode.SetValue(&additive, eKFbxEnum);
  Evaluator()->ClearState();
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalScaling(KTime(0))[0], -1.0);
}

TEST_F(KitAnimEvalTest, RotationLayersAccumulateByLayerAndByChannel) {
  Set(mNode->LclRotation, 0, 0, 30);
  // Half of the 60 degree key is 30, which on top of the static 30 gives 60. At full weight the
  // sum is 30 + 60 = 90.
  KFbxAnimLayer* layer = AddLayer("turn", 0, 50.0);
  Key(mNode->LclRotation, layer, "Z", {{0.0, 60.0}});
  EXPECT_NEAR(mNode->EvaluateLocalRotation(KTime(0))[2], 60.0, 1e-9);
  // All the rotation is about Z, so adding up channel by channel must agree with combining whole
  // rotations, and the expected 60 stays the same.
  const int32_t byChannel = 1;
  layer->RotationAccumulationMode.SetValue(&byChannel, eKFbxEnum);
  Evaluator()->ClearState();
  EXPECT_NEAR(mNode->EvaluateLocalRotation(KTime(0))[2], 60.0, 1e-9);
  const double full = 100.0;
  layer->Weight.SetValue(&full, eKFbxNumber);
  Evaluator()->ClearState();
  EXPECT_NEAR(mNode->EvaluateLocalRotation(KTime(0))[2], 90.0, 1e-9);
}

TEST_F(KitAnimEvalTest, MutedBaseLayerLeavesTheStaticValues) {
  Set(mNode->LclTranslation, 10, 0, 0);
  Key(mNode->LclTranslation, mBase, "X", {{0.0, 5.0}});
  // A keyed base layer replaces the static value, so 5 shows and not 10.
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(KTime(0))[0], 5.0);
  KFbxAnimLayer* layer = AddLayer("add", 0, 100.0);
  Key(mNode->LclTranslation, layer, "X", {{0.0, 3.0}});
  Evaluator()->ClearState();
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(KTime(0))[0], 8.0);
  const bool mute = true;
  // With the base muted its key no longer hides the static value: the layer's 3 now lands on 10
  // and gives 13, where it gave 5 + 3 = 8 before.
  mBase->Mute.SetValue(&mute, eKFbxBool);
  Evaluator()->ClearState();
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(KTime(0))[0], 13.0);
}

TEST_F(KitAnimEvalTest, InfiniteTimeReadsStaticValues) {
  // The static 10 lies outside the curve's range of 0 to 4, so each result shows which source it
  // was read from.
  Set(mNode->LclTranslation, 10, 0, 0);
  Key(mNode->LclTranslation, mBase, "X", {{0.0, 0.0}, {1.0, 4.0}});
  // Called without a time, the evaluation takes the static value, as it does for the infinite time
  // below.
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation()[0], 10.0);
  EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(EvalSeconds(0.5))[0], 2.0);
  const KTime infinite(KTime::kInfinite);
  EXPECT_DOUBLE_EQ(Evaluator()->PropertyRecordAt(mNode->LclTranslation, infinite)->values[0], 10.0);
  // A finite time right after the infinite one must read the curve again: a quarter of the way
  // from 0 to 4 is 1.
  EXPECT_DOUBLE_EQ(Evaluator()->PropertyRecordAt(mNode->LclTranslation, EvalSeconds(0.25))->values[0], 1.0);
}

TEST_F(KitAnimEvalTest, ChildFollowsItsAnimatedParentAcrossTimes) {
  KFbxNode* child = KFbxNode::Create(mScene, "child");
  mNode->AddChild(child);
  Set(child->LclTranslation, 0, 1, 0);
  Key(mNode->LclTranslation, mBase, "X", {{0.0, 0.0}, {1.0, 10.0}});
  // The list goes back to 0.5 after 1.0. If the child kept its parent's later position, X would
  // read 10 there instead of 5.
  for (double t : {0.0, 0.5, 1.0, 0.5}) {
    SCOPED_TRACE(t);
    const KFbxAffineMat44& global = child->EvaluateGlobalTransform(EvalSeconds(t));
    // Row 3 of the matrix holds the translation: X comes from the parent's curve, Y from the
    // child's own static offset.
    EXPECT_NEAR(global.Get(3, 0), 10.0 * t, 1e-9);
    EXPECT_NEAR(global.Get(3, 1), 1.0, 1e-12);
  }
}

TEST_F(KitAnimEvalTest, IntervalCoversAttributesAndDescendantsOfTheLayer) {
  KFbxNode* child = KFbxNode::Create(mScene, "child");
  mNode->AddChild(child);
  KFbxLight* light = KFbxLight::Create(mScene, "light");
  child->SetNodeAttribute(light);
  // The curve belongs to the light, two steps away from mNode: the search has to go down to the
  // child and on to its attribute.
  KFbxAnimCurve* intensity = light->Intensity.GetAnimCurve(mBase, "Intensity", "Intensity", true);
  ASSERT_NE(intensity, nullptr);
  for (double t : {2.0, 3.0}) {
    const int index = intensity->KeyAdd(EvalSeconds(t));
    intensity->KeySet(index, EvalSeconds(t), 1.0);
  }
  // Keys in another layer are connected to the node's property but not to
  // the base layer: they do not count.
  KFbxAnimLayer* other = AddLayer("other", 0, 100.0);
  Key(mNode->LclTranslation, other, "X", {{0.0, 1.0}, {9.0, 1.0}});

  // The span starts inside out, with its start at the far end of time and its stop near the other,
  // so the first key found can set both ends.
  KTimeInterval span(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
  ASSERT_TRUE(mNode->GetAnimationInterval(span));
  EXPECT_EQ(span.GetStart().Get(), EvalSeconds(2.0).Get());
  EXPECT_EQ(span.GetStop().Get(), EvalSeconds(3.0).Get());
  KTimeInterval second(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
  // Index 1 picks the second layer of the stack, whose keys run from 0 to 9 seconds; the call
  // above used the base layer.
  ASSERT_TRUE(mNode->GetAnimationInterval(second, mStack, 1));
  EXPECT_EQ(second.GetStop().Get(), EvalSeconds(9.0).Get());
  KTimeInterval none(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
  // A node with no curves reports false.
  EXPECT_FALSE(KFbxNode::Create(mScene, "still")->GetAnimationInterval(none));
}

}  // namespace

// No stack is chosen by hand after it is created; the evaluator falls back on the scene's first
// one.
TEST(KitAnimEvalClampTest, ClampsToTheCurrentStacksLocalSpan) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
  // No stack: 0 whatever the time.
  EXPECT_EQ(evaluator->ClampToStackSpan(EvalSeconds(3)), KTime(0));
  EXPECT_EQ(evaluator->ClampToStackSpan(EvalSeconds(-3)), KTime(0));

  ASSERT_TRUE(KFbxCreateAnimStack(scene, "Take 001"));
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take 001");
  stack->SetLocalTimeSpan(KTimeInterval(EvalSeconds(1), EvalSeconds(2)));
  // The span is 1 to 2 seconds and both ends belong to it: 0.5 and -4 rise to 1, 7 drops to 2, and
  // 1.5 passes unchanged.
  const struct {
    double seconds;
    double expected;
  } cases[] = {{0.5, 1}, {1, 1}, {1.5, 1.5}, {2, 2}, {7, 2}, {-4, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(evaluator->ClampToStackSpan(EvalSeconds(c.seconds)), EvalSeconds(c.expected)) << c.seconds;
  manager->Destroy();
}
