// Pivot baking: a rotation offset moves only the static translation, equal
// pivot sets change nothing, an animated hierarchy keeps its global
// transforms at every frame, and folding pivots into offsets keeps the
// children where they were.

#include "KitAnimatedSceneFixture.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class KitPivotBakingTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    mScene = KFbxScene::Create(mManager, "scene");
  }
  void TearDown() override { mManager->Destroy(); }
  KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }
  static void Keys(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, double v0, double v1) {
    const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
    KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), channel, true);
    ASSERT_NE(curve, nullptr);
    for (int k = 0; k < 2; ++k) {
      const KTime t = KitAnimSeconds(k);
      const int index = curve->KeyAdd(t);
      curve->KeySet(index, t, k ? v1 : v0, KFCURVE_INTERPOLATION_LINEAR);
    }
  }
  // One node under the root of a new scene with a stack "Take 001"; layer
  // receives the stack's layer.
  KFbxNode* NodeInNewScene(KFbxAnimLayer*& layer) {
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    if (!KFbxCreateAnimStack(scene, "Take 001")) return nullptr;
    layer = static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(scene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
    KFbxNode* node = KFbxNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    return node;
  }
  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
};

TEST_F(KitPivotBakingTest, RotationOffsetMovesOnlyTheStaticTranslation) {
  KFbxNode* node = AddNode("node");
  KitAnimSetXyz(node->LclTranslation, 1, 2, 3);
  KitAnimSetXyz(node->LclRotation, 0, 30, 0);
  node->SetRotationOffset(0, KFbxVector4(5, 0, 0));
  node->BakePivotsIntoAnimation(30.0);
  const KFbxVector4 t = KitAnimGetXyz(node->LclTranslation), r = KitAnimGetXyz(node->LclRotation);
  EXPECT_NEAR(t[0], 6.0, 1e-12);
  EXPECT_NEAR(t[1], 2.0, 1e-12);
  EXPECT_NEAR(r[1], 30.0, 1e-12);
  EXPECT_NEAR(KitAnimGetXyz(node->LclScaling)[2], 1.0, 1e-12);
  EXPECT_EQ(node->GetPivotVector(0, 0)[0], 0.0);
}

TEST_F(KitPivotBakingTest, EqualSetsChangeNothing) {
  KFbxNode* node = AddNode("node");
  KitAnimSetXyz(node->LclTranslation, 1, 2, 3);
  KitAnimSetXyz(node->LclRotation, 10, 20, 30);
  KitAnimSetXyz(node->LclScaling, 2, 3, 4);
  node->BakePivotsIntoAnimation(30.0);
  const KFbxVector4 t = KitAnimGetXyz(node->LclTranslation), r = KitAnimGetXyz(node->LclRotation);
  const KFbxVector4 s = KitAnimGetXyz(node->LclScaling);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(t[c], 1.0 + c, 1e-12);
    EXPECT_NEAR(r[c], 10.0 + 10 * c, 1e-9);
    EXPECT_NEAR(s[c], 2.0 + c, 1e-12);
  }
}

TEST_F(KitPivotBakingTest, AnimatedHierarchyKeepsItsGlobalTransformsAtEveryFrame) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
  KFbxAnimStack* stack = KFbxFindAnimStack(mScene, "Take 001");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxNode* parent = AddNode("parent");
  KFbxNode* child = AddNode("child", parent);
  KFbxNode* leaf = AddNode("leaf", child);
  KitAnimSetXyz(parent->LclTranslation, 1, 0, 0);
  KitAnimSetXyz(child->LclTranslation, 0, 2, 0);
  KitAnimSetXyz(leaf->LclTranslation, 0, 0, 1);
  parent->SetRotationActive(true);
  parent->SetRotationOrder(0, 4);
  parent->SetPreRotation(0, KFbxVector4(0, 0, 20));
  parent->SetRotationPivot(0, KFbxVector4(0.5, 1, 0));
  parent->SetScalingPivot(0, KFbxVector4(1, 0, 0));
  KitAnimSetXyz(parent->LclScaling, 2, 2, 2);
  child->SetRotationActive(true);
  child->SetPostRotation(0, KFbxVector4(10, 0, 0));
  child->SetRotationOffset(0, KFbxVector4(0, 0, 3));
  child->SetScalingOffset(0, KFbxVector4(0.25, 0, 0));
  Keys(parent->LclRotation, layer, "Y", 0.0, 90.0);
  Keys(parent->LclRotation, layer, "X", 10.0, -30.0);
  Keys(child->LclTranslation, layer, "X", 0.0, 4.0);
  Keys(child->LclRotation, layer, "Z", -45.0, 45.0);

  std::vector<KFbxAffineMat44> before;
  for (int frame = 0; frame <= 30; ++frame)
    for (KFbxNode* node : {parent, child, leaf})
      before.push_back(node->EvaluateGlobalTransform(KitAnimSeconds(frame / 30.0)));
  parent->BakePivotsIntoAnimation(30.0);
  mScene->GetEvaluator()->ClearState();
  size_t i = 0;
  for (int frame = 0; frame <= 30; ++frame)
    for (KFbxNode* node : {parent, child, leaf}) {
      SCOPED_TRACE(frame);
      const KFbxAffineMat44& after = node->EvaluateGlobalTransform(KitAnimSeconds(frame / 30.0));
      const KFbxAffineMat44& expected = before[i++];
      // Keys hold floats.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(after.Get(r, c), expected.Get(r, c), 1e-5 * std::max(1.0, std::fabs(expected.Get(r, c))))
              << node->GetName() << " " << r << "," << c;
    }
  EXPECT_EQ(parent->GetPivotVector(0, 1)[0], 0.0);  // the rotation pivot is gone
}

TEST_F(KitPivotBakingTest, FoldingKeepsTheChildrenInPlace) {
  KFbxNode* node = AddNode("node");
  KFbxNode* child = AddNode("child", node);
  KitAnimSetXyz(node->LclRotation, 0, 0, 90);
  KitAnimSetXyz(node->LclScaling, 2, 1, 1);
  node->SetRotationPivot(0, KFbxVector4(1, 2, 0));
  node->SetScalingOffset(0, KFbxVector4(0, 1, 0));
  KitAnimSetXyz(child->LclTranslation, 3, 0, 0);
  const KFbxAffineMat44 before = child->EvaluateGlobalTransform();
  node->FoldPivotsIntoOffsets();
  const KFbxVector4 ro = node->GetPivotVector(0, 0);
  EXPECT_EQ(ro[0], 1.0);
  EXPECT_EQ(ro[1], 2.0);
  EXPECT_EQ(node->GetPivotVector(0, 1)[0], 0.0);    // rotation pivot
  EXPECT_EQ(node->GetPivotVector(0, 6)[1], -1.0);   // geometric translation - (1, 1, 0)
  EXPECT_EQ(child->GetPivotVector(0, 0)[0], -1.0);  // the child's offset
  const KFbxAffineMat44& after = child->EvaluateGlobalTransform();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(after.Get(r, c), before.Get(r, c), 1e-12) << r << "," << c;
}

}  // namespace

namespace {

// Keys of a channel of the property's curve in the layer (-1 without curve).
int BakeTestKeyCount(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel) {
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
  KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), channel, false);
  return curve ? curve->GetKeyCount() : -1;
}

TEST_F(KitPivotBakingTest, ConstantKeyOptionReducesTheBakedCurves) {
  struct Case {
    bool option;
    bool reduced;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.option);
    KFbxAnimLayer* layer = nullptr;
    KFbxNode* node = NodeInNewScene(layer);
    ASSERT_NE(layer, nullptr);
    // A rotation pivot, which takes a resampling (an offset alone does not).
    node->SetRotationPivot(0, KFbxVector4(0, 1, 0));
    Keys(node->LclTranslation, layer, "X", 0, 10);  // moving
    Keys(node->LclTranslation, layer, "Y", 2, 2);   // constant
    int flag = 1;
    node->BakePivotsIntoAnimation(30.0, c.option ? &flag : nullptr);
    // One key per frame over one second; the constant channel collapses
    // under the reducer, the moving one keeps its keys.
    EXPECT_EQ(BakeTestKeyCount(node->LclTranslation, layer, "X"), 31);
    const int constant = BakeTestKeyCount(node->LclTranslation, layer, "Y");
    if (c.reduced)
      EXPECT_LE(constant, 2);
    else
      EXPECT_EQ(constant, 31);
  }
}

TEST_F(KitPivotBakingTest, BakedRotationTakesTheSourceSetsQuaternionMode) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
  auto* layer =
      static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxNode* node = AddNode("node");
  Keys(node->LclRotation, layer, "Z", 0, 90);
  node->SetQuaternionInterpolation(0, 2);
  node->BakePivotsIntoAnimation(30.0);
  KFbxAnimCurveNode* rotation = node->LclRotation.GetCurveNode(layer, false);
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->GetQuaternionInterpolation(), 2);
}

}  // namespace

namespace {

// A node whose two pivot sets compose alike keeps its curves: no key per
// frame, the keys and their interpolation as they were.
TEST_F(KitPivotBakingTest, EqualSetsKeepTheCurves) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
  auto* layer =
      static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxNode* node = AddNode("node");
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(node->LclRotation.GetName().Text());
  KFbxAnimCurve* curve = node->LclRotation.GetAnimCurve(layer, nodeName.Text(), "Z", true);
  ASSERT_NE(curve, nullptr);
  for (int k = 0; k < 2; ++k) {
    const KTime t = KitAnimSeconds(k);
    curve->KeySet(curve->KeyAdd(t), t, k ? 90.0f : 0.0f, KFCURVE_INTERPOLATION_CUBIC);
  }
  node->BakePivotsIntoAnimation(30.0);
  ASSERT_EQ(BakeTestKeyCount(node->LclRotation, layer, "Z"), 2);
  EXPECT_EQ(curve->GetKeyValue(1), 90.0f);
  EXPECT_EQ(curve->GetKeyInterpolation(1), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
}

// Sets that differ only in their rotation offsets move the translation keys
// by the difference; the keys stay where they are in time.
TEST_F(KitPivotBakingTest, RotationOffsetMovesTheTranslationKeys) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
  auto* layer =
      static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxNode* node = AddNode("node");
  Keys(node->LclTranslation, layer, "X", 0, 10);
  Keys(node->LclRotation, layer, "Z", 0, 90);
  KitAnimSetXyz(node->LclTranslation, 1, 2, 3);
  node->SetRotationOffset(0, KFbxVector4(5, 0, 2));
  node->BakePivotsIntoAnimation(30.0);
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(node->LclTranslation.GetName().Text());
  KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(layer, nodeName.Text(), "X", false);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->GetKeyCount(), 2);
  EXPECT_EQ(x->GetKeyValue(0), 5.0f);
  EXPECT_EQ(x->GetKeyValue(1), 15.0f);
  EXPECT_EQ(BakeTestKeyCount(node->LclRotation, layer, "Z"), 2);
  // The channel without a curve and the static value move too.
  KFbxAnimCurveNode* translation = node->LclTranslation.GetCurveNode(layer, false);
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->GetChannelValue(2, 0.0), 2.0);
  const KFbxVector4 t = KitAnimGetXyz(node->LclTranslation);
  EXPECT_EQ(t[0], 6.0);
  EXPECT_EQ(t[2], 5.0);
  EXPECT_EQ(node->GetPivotVector(0, KFbxPivotSet::eRotationOffset)[0], 0.0);
}

// Both sets interpolating by quaternions alike: the rotation curves keep
// their keys, take the mode and are unrolled (350 degrees after 0 becomes
// -10).
TEST_F(KitPivotBakingTest, SharedQuaternionModeUnrollsTheRotationCurves) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
  auto* layer =
      static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxNode* node = AddNode("node");
  Keys(node->LclRotation, layer, "X", 0, 350);
  Keys(node->LclRotation, layer, "Y", 0, 0);
  Keys(node->LclRotation, layer, "Z", 0, 20);
  node->SetQuaternionInterpolation(0, 2);
  node->SetQuaternionInterpolation(1, 2);
  node->ConvertPivotAnimation("Take 001", true, 30.0);
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(node->LclRotation.GetName().Text());
  KFbxAnimCurve* x = node->LclRotation.GetAnimCurve(layer, nodeName.Text(), "X", false);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->GetKeyCount(), 2);
  EXPECT_NEAR(x->GetKeyValue(1), -10.0f, 1e-4);
  EXPECT_EQ(BakeTestKeyCount(node->LclRotation, layer, "Z"), 2);
  EXPECT_EQ(node->LclRotation.GetCurveNode(layer, false)->GetQuaternionInterpolation(), 2);
  // Without a quaternion mode the curves stay as they are.
  node->SetQuaternionInterpolation(0, 0);
  node->SetQuaternionInterpolation(1, 0);
  x->SetKeyValue(1, 350.0f);
  node->ConvertPivotAnimation("Take 001", true, 30.0);
  EXPECT_EQ(x->GetKeyValue(1), 350.0f);
}

// A "QuaternionInterpolate" read into a node of a scene reaches the rotation
// curve node of every stack.
TEST_F(KitPivotBakingTest, QuaternionModeFromThePropertiesReachesEveryStack) {
  std::vector<KFbxAnimLayer*> layers;
  for (const char* take : {"One", "Two"}) {
    ASSERT_TRUE(KFbxCreateAnimStack(mScene, take));
    layers.push_back(
        static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, take)->GetMember(KFbxAnimLayer::ClassId(), 0)));
  }
  KFbxNode* node = AddNode("node");
  for (KFbxAnimLayer* layer : layers)
    Keys(node->LclRotation, layer, "Z", 0, 45);
  const int32_t mode = 2;
  node->QuaternionInterpolate.SetValue(&mode, eKFbxEnum);
  node->UpdatePivotsAndLimitsFromProperties();
  for (KFbxAnimLayer* layer : layers) {
    KFbxAnimCurveNode* rotation = node->LclRotation.GetCurveNode(layer, false);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->GetQuaternionInterpolation(), 2);
  }
}

}  // namespace

namespace {

// A pivot set takes part in a conversion only while its state is enabled
// (sets start disabled): a rotation pivot in a disabled source set leaves
// the curves as they are, an enabled one (source or target) has them
// resampled once a frame, and the converted motion evaluated with the
// destination set is the motion the scene showed. Limit-only sets give no
// pre-rotation.
TEST_F(KitPivotBakingTest, OnlyEnabledPivotSetsTakePartInTheConversion) {
  struct Case {
    const char* name;
    bool sourceEnabled;
    bool targetEnabled;
    bool targetPivot;  // set 1 holds the same rotation pivot
    bool limitOnly;    // both sets limit-only, with different pre-rotations
    int keys;
  };
  const Case cases[] = {
      {"both disabled", false, false, false, false, 2},
      {"source enabled", true, false, false, false, 31},
      {"target enabled, source disabled", false, true, true, false, 31},
      {"both enabled, same terms", true, true, true, false, 2},
      {"source enabled, target disabled with the same terms", true, false, true, false, 31},
      {"both enabled, limit-only", true, true, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxAnimLayer* layer = nullptr;
    KFbxNode* node = NodeInNewScene(layer);
    ASSERT_NE(layer, nullptr);
    KFbxScene* scene = static_cast<KFbxScene*>(node->GetScene());
    KitAnimSetXyz(node->LclTranslation, 1, 2, 3);
    node->SetRotationActive(true);
    node->SetRotationPivot(0, KFbxVector4(0, 4, 0));
    if (c.targetPivot) node->SetRotationPivot(1, KFbxVector4(0, 4, 0));
    if (c.limitOnly) {
      node->SetRotationSpaceForLimitOnly(0, true);
      node->SetRotationSpaceForLimitOnly(1, true);
      node->SetPreRotation(0, KFbxVector4(0, 0, 30));
    }
    if (c.sourceEnabled) node->SetPivotState(0, KFbxNode::ePivotActive);
    if (c.targetEnabled) node->SetPivotState(1, KFbxNode::ePivotActive);
    Keys(node->LclRotation, layer, "Z", 0, 90);
    // The motion the scene shows (it evaluates with set 0).
    std::vector<KFbxAffineMat44> before;
    for (int frame = 0; frame <= 30; ++frame)
      before.push_back(node->EvaluateGlobalTransform(KitAnimSeconds(frame / 30.0)));

    node->ConvertPivotAnimation("Take 001", true, 30.0);
    EXPECT_EQ(BakeTestKeyCount(node->LclRotation, layer, "Z"), c.keys);
    EXPECT_EQ(BakeTestKeyCount(node->LclTranslation, layer, "X"), c.keys == 2 ? -1 : c.keys);
    if (!c.sourceEnabled || c.targetEnabled) continue;
    // Set 1 holds what the conversion counted for it (nothing while
    // disabled), so it evaluates the converted motion where set 0 did.
    node->ResetPivotSet(1);
    KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
    evaluator->ClearState();
    for (int frame = 0; frame <= 30; ++frame) {
      SCOPED_TRACE(frame);
      const KFbxAffineMat44& after = evaluator->GetNodeGlobalTransform(node, KitAnimSeconds(frame / 30.0), 1);
      for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 3; ++col)
          ASSERT_NEAR(after.Get(r, col), before[size_t(frame)].Get(r, col), 1e-5) << r << "," << col;
    }
  }
}

}  // namespace
