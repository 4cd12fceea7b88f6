// The limits utility: auto and enable switches, defaults, the rotation type
// keys, auto limits on a root-level node, and the bone axis fallback.

#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

namespace {

class KitLimitsUtilityTest : public KitSceneTest {
protected:
  void SetUp() override {
    KitSceneTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    mNode = KFbxNode::Create(mScene, "node");
    mScene->GetRootNode()->AddChild(mNode);
  }
  KFbxScene* mScene = nullptr;
  KFbxNode* mNode = nullptr;
};

TEST_F(KitLimitsUtilityTest, AutoEnableAndDefaults) {
  KFbxLimitsUtility utility(&mNode->GetLimits());
  // Rotation not auto: active, and the rotation space serves the limits only.
  utility.SetAuto(1, false);
  EXPECT_FALSE(utility.GetAuto(1));
  EXPECT_TRUE(mNode->GetRotationSpaceForLimitOnly(0));
  KFbxNode* other = KFbxNode::Create(mScene, "other");
  KFbxLimitsUtility otherUtility(&other->GetLimits());
  otherUtility.SetAuto(1, false);
  otherUtility.SetAuto(1, true);
  EXPECT_TRUE(otherUtility.GetAuto(1));
  EXPECT_TRUE(utility.GetAuto(7));

  utility.SetDefault(0, KFbxVector4(1, 2, 3));
  EXPECT_EQ(utility.GetMin(0)[1], 2.0);
  EXPECT_EQ(utility.GetMax(0)[2], 3.0);
  EXPECT_EQ(utility.GetDefault(0)[0], 1.0);
  utility.SetDefault(1, KFbxVector4(0, 45, 0));
  EXPECT_EQ(mNode->GetPivotVector(0, KFbxPivotSet::ePreRotation)[1], 45.0);

  EXPECT_FALSE(utility.GetEnable(2));
  utility.SetEnable(2, true);
  EXPECT_EQ(mNode->GetLimits().GetScalingLimits().GetFlags() & 0x7e, 0x7eu);
  utility.SetEnable(2, false);
  EXPECT_EQ(mNode->GetLimits().GetScalingLimits().GetFlags() & 0x7e, 0u);
  EXPECT_FALSE(utility.GetEnable(9));
}

TEST_F(KitLimitsUtilityTest, RotationTypeKeysFollowTheOrder) {
  KFbxLimitsUtility utility(&mNode->GetLimits());
  const struct { int order, type, clamp; } cases[] = {{6, 0, 1}, {0, 1, 0}, {3, 1, 0}};
  for (const auto& c : cases) {
    mNode->SetRotationOrder(0, c.order);
    EXPECT_EQ(utility.GetRotationType(), c.type) << c.order;
    EXPECT_EQ(utility.GetClampType(), c.clamp) << c.order;
  }
  utility.SetRotationType(false);
  int order = -1;
  mNode->GetRotationOrder(0, order);
  EXPECT_EQ(order, 6);
  utility.SetRotationAxis(KFbxVector4(0, 0, 30));
  EXPECT_EQ(utility.GetRotationAxis()[2], 30.0);
  utility.SetAxisLength(2.5);
  EXPECT_EQ(utility.GetAxisLength(), 2.5);
}

TEST_F(KitLimitsUtilityTest, AutoLimitsAndTheBoneAxis) {
  // A root-level node (no parent) changes nothing.
  KFbxNode* loose = KFbxNode::Create(mScene, "loose");
  KitSetVector(loose->LclTranslation, 4, 5, 6);
  KFbxLimitsUtility looseUtility(&loose->GetLimits());
  looseUtility.UpdateAutoLimits(loose);
  EXPECT_EQ(looseUtility.GetMin(0)[0], 0.0);

  // Auto translation and scaling take the static values.
  KitSetVector(mNode->LclTranslation, 1, 2, 3);
  KitSetVector(mNode->LclScaling, 2, 2, 2);
  KFbxNode* child = KFbxNode::Create(mScene, "child");
  mNode->AddChild(child);
  KitSetVector(child->LclTranslation, 0, 3, 0);
  KFbxLimitsUtility utility(&mNode->GetLimits());
  utility.UpdateAutoLimits(mNode);
  EXPECT_EQ(utility.GetMin(0)[2], 3.0);
  EXPECT_EQ(utility.GetMax(2)[0], 2.0);
  EXPECT_EQ(utility.GetAxisLength(), 3.0);
  int order = -1;
  mNode->GetRotationOrder(0, order);
  EXPECT_EQ(order, 0);

  // A skeleton whose only child is a node without skeleton: the longest child of all.
  KFbxSkeleton* skeleton = KFbxSkeleton::Create(mScene, "bone");
  skeleton->SetSkeletonType(eKFbxSkeletonLimbNode);
  KFbxNode* bone = KFbxNode::Create(mScene, "boneNode");
  bone->SetNodeAttribute(skeleton);
  KFbxNode* meshNode = KFbxNode::Create(mScene, "meshNode");
  bone->AddChild(meshNode);
  KitSetVector(meshNode->LclTranslation, 0, 0, 7);
  const KFbxVector4 axis = utility.GetBoneAxis(bone);
  EXPECT_EQ(axis[2], 7.0);
  // No child at all: the farthest control point, (0, 0, 0, 1) without geometry.
  EXPECT_EQ(utility.GetBoneAxis(meshNode)[3], 1.0);
}

}  // namespace
