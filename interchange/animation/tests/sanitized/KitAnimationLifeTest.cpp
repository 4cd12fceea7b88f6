// Creating and destroying curve nodes, curves, layers and stacks, run under
// AddressSanitizer and LeakSanitizer: nothing is left behind in the manager,
// in the scene or on the animated property.
#include "interchange/animation/tests/KitAnimationFixture.h"

namespace {

using KitAnimationLifeTest = KitAnimationTest;

TEST_F(KitAnimationLifeTest, DestroyedAnimationObjectsLeaveNothingBehind) {
  const int idle = mManager->GetObjectCount();
  const int sceneMembers = mScene->GetMemberCount();
  KFbxProperty& translation = mNode->LclTranslation;

  for (int round = 0; round < 3; ++round) {
    KFbxAnimCurve* x = translation.GetAnimCurve(mLayer, "T", "X", true);
    KFbxAnimCurve* z = translation.GetAnimCurve(mLayer, "T", "Z", true);
    ASSERT_TRUE(x && z);
    for (int k = 0; k < 200; ++k)
      x->AddKeyAt(KitSeconds(k));
    KFbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    double values[3];
    node->Evaluate(values, KitSeconds(10.5));

    z->Delete();
    EXPECT_EQ(node->GetCurveCount(2), 0);
    x->Delete();
    node->Delete();
    EXPECT_EQ(translation.CountSourceObjects(), 0);
    EXPECT_EQ(mLayer->GetMemberCount(), 0);
    EXPECT_EQ(mScene->GetMemberCount(), sceneMembers);
    EXPECT_EQ(mManager->GetObjectCount(), idle);
  }

  // A layer and a stack with live curve nodes: the nodes stay with the scene.
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 002"));
  KFbxAnimCurve* curve = translation.GetAnimCurve(mLayer, "T", "Y", true);
  ASSERT_NE(curve, nullptr);
  KFbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
  mLayer->Delete();
  mLayer = nullptr;
  EXPECT_EQ(mStack->GetMemberCount(), 0);
  EXPECT_TRUE(KFbxRemoveAnimStack(mScene, "Take 002"));
  EXPECT_TRUE(KFbxRemoveAnimStack(mScene, "Take 001"));
  EXPECT_EQ(node->GetCurve(1), curve);
  curve->Delete();
  node->Delete();
}

TEST(KitAnimationLife, ManagersCanBeMadeAgainAfterAnimationWasUsed) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(scene, "node");
    ASSERT_TRUE(KFbxCreateAnimStack(scene, "Take"));
    ASSERT_NE(node->LclRotation.GetCurveNodeOfStack(nullptr, true), nullptr);
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
    auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
    KFbxAnimCurve* curve = node->LclRotation.GetAnimCurve(layer, "R", "Z", true);
    ASSERT_NE(curve, nullptr);
    curve->AddKeyAt(KitSeconds(1));
    manager->Destroy();  // everything still connected goes with the manager
  }
}

}  // namespace
