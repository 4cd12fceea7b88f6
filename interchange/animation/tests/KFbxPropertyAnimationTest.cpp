// The property handle's animation operations, served by the animation classes.
#include "interchange/animation/tests/KitAnimationFixture.h"

namespace {

using KitPropertyAnimationTest = KitAnimationTest;

TEST_F(KitPropertyAnimationTest, GetCurveNodeCreatesOnlyWhenAskedAndPerLayer) {
  KFbxProperty& translation = mNode->LclTranslation;
  // All three calls must give null, each for a different cause: no create flag on a property
  // without a curve node, no layer to hold one, and a default-constructed property.
  EXPECT_EQ(translation.GetCurveNode(mLayer, false), nullptr);
  EXPECT_EQ(translation.GetCurveNode(nullptr, true), nullptr);
  EXPECT_EQ(KFbxProperty().GetCurveNode(mLayer, true), nullptr);
  KFbxAnimCurveNode* node = translation.GetCurveNode(mLayer, true);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(translation.GetCurveNode(mLayer, false), node);
  EXPECT_EQ(translation.GetCurveNode(mLayer, true), node);
  // A count of one shows that the refused calls left nothing connected and that the repeated
  // create call reused the first curve node.
  EXPECT_EQ(translation.CountSourceObjects(), 1);

  KFbxAnimLayer* second = KFbxAnimLayer::Create(mScene, "Layer1");
  ASSERT_TRUE(mStack->AddMember(second));
  EXPECT_EQ(translation.GetCurveNode(second, false), nullptr);
  KFbxAnimCurveNode* other = translation.CreateCurveNode(second);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, node);
  EXPECT_EQ(translation.GetCurveNode(second), other);
  // The property now has two curve nodes, so the lookup has to choose by layer rather than take
  // the first it meets.
  EXPECT_EQ(translation.GetCurveNode(mLayer), node);
  EXPECT_EQ(translation.CreateCurveNode(nullptr), nullptr);
}

TEST_F(KitPropertyAnimationTest, GetCurveNodeOfStackByNameAndByFirstStack) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 002"));
  KFbxAnimStack* take2 = KFbxFindAnimStack(mScene, "Take 002");
  auto* take2Layer = static_cast<KFbxAnimLayer*>(take2->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxProperty& rotation = mNode->LclRotation;

  EXPECT_EQ(rotation.GetCurveNodeOfStack("Take 002", false), nullptr);
  KFbxAnimCurveNode* named = rotation.GetCurveNodeOfStack("Take 002", true);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(take2Layer->IsMember(named));
  EXPECT_EQ(rotation.GetCurveNodeOfStack("Take 002"), named);

  EXPECT_EQ(rotation.GetCurveNodeOfStack(nullptr, false), nullptr);  // the first stack has none yet
  // Creation must land in the layer of "Take 001", the stack the fixture made before "Take 002"
  // was added, and the null name below finds the same node.
  KFbxAnimCurveNode* first = rotation.GetCurveNodeOfStack("", true);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(mLayer->IsMember(first));
  EXPECT_EQ(rotation.GetCurveNodeOfStack(nullptr), first);
  // The create flag covers the curve node only: an unknown stack name still gives null.
  EXPECT_EQ(rotation.GetCurveNodeOfStack("Take 404", true), nullptr);

  // A layer's own property is looked up in that layer.
  KFbxAnimCurveNode* weight = take2Layer->Weight.GetCurveNodeOfStack(nullptr, true);
  ASSERT_NE(weight, nullptr);
  EXPECT_TRUE(take2Layer->IsMember(weight));

  // This node is created on the manager instead of in mScene, so no stack is found for it and even
  // a create call gives null.
  KFbxNode* outside = KFbxNode::Create(mManager, "outside");
  EXPECT_EQ(outside->LclRotation.GetCurveNodeOfStack(nullptr, true), nullptr);
}

TEST_F(KitPropertyAnimationTest, GetAnimCurveRefusalsAndCreation) {
  KFbxProperty& translation = mNode->LclTranslation;
  KFbxProperty plain = KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTNumber), "Plain");
  // Each row spoils one input and is run with create set to true, so a null result means a refusal
  // and not merely that no curve exists yet.
  struct Refusal {
    const char* what;
    KFbxProperty property;
    KFbxAnimLayer* layer;
    const char* nodeName;
    const char* channel;
  } refusals[] = {
      {"no flag 0x01", plain, mLayer, "Plain", "Plain"},
      {"no layer", translation, nullptr, "T", "X"},
      {"null curve-node name", translation, mLayer, nullptr, "X"},
      {"empty curve-node name", translation, mLayer, "", "X"},
      {"missing channel", translation, mLayer, "T", "W"},
  };
  for (Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.property.GetAnimCurve(r.layer, r.nodeName, r.channel, true), nullptr);
  }
  EXPECT_EQ(plain.CountSourceObjects(), 0);

  // The missing-channel refusal made the curve node (create), but no curve.
  KFbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetCurveCount(0), 0);

  EXPECT_EQ(translation.GetAnimCurve(mLayer, "T", "Y", false), nullptr);
  KFbxAnimCurve* y = translation.GetAnimCurve(mLayer, "T", "Y", true);
  ASSERT_NE(y, nullptr);
  // Channels count from X as 0, so the curve made for Y sits at index 1.
  EXPECT_EQ(node->GetCurve(1), y);
  EXPECT_TRUE(mScene->IsMember(y));
  EXPECT_FLOAT_EQ(y->GetKFCurve()->GetValue(), 2.0f);  // the channel's value
  EXPECT_EQ(translation.GetAnimCurve(mLayer, "T", "Y", false), y);
  // The property's full name picks the same curve node as "T", and create set to true returns the
  // existing curve, so the channel still counts one curve.
  EXPECT_EQ(translation.GetAnimCurve(mLayer, "Lcl Translation", "Y", true), y);
  EXPECT_EQ(node->GetCurveCount(1), 1);

  // A fresh property: curve node and curve in one call.
  KFbxAnimCurve* sx = mNode->LclScaling.GetAnimCurve(mLayer, "S", "X", true);
  ASSERT_NE(sx, nullptr);
  EXPECT_EQ(mNode->LclScaling.GetAnimCurve(mLayer, "S", "X"), sx);
  EXPECT_EQ(mNode->LclScaling.GetCurveNode(mLayer)->GetCurve(0), sx);
}

TEST_F(KitPropertyAnimationTest, GetAnimCurveFindsAChildCurveNodeByName) {
  KFbxAnimCurveNode* node = mNode->LclTranslation.GetCurveNode(mLayer, true);
  ASSERT_NE(node, nullptr);
  KFbxAnimCurveNode* child = KFbxAnimCurveNode::Create(mScene, "Reach");
  ASSERT_NE(child, nullptr);
  // The temporary handle is discarded at once; what matters is that its constructor adds a channel
  // U under the child's "d" property, where GetAnimCurve can find it.
  KFbxProperty(KFbxProperty(child->RootProperty().FindChild("d")), "U", KFbxGetBuiltInDataType(eDTNumber), "");
  ASSERT_TRUE(node->ConnectSrcObject(child));

  EXPECT_EQ(mNode->LclTranslation.GetAnimCurve(mLayer, "Reach", "U", false), nullptr);
  KFbxAnimCurve* u = mNode->LclTranslation.GetAnimCurve(mLayer, "Reach", "U", true);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(child->GetCurve(0), u);
  // The curve belongs to the child: the parent reaches it when given the child's name, while its
  // own channel 0 stays empty.
  EXPECT_EQ(node->GetCurve(0, 0, "Reach"), u);
  EXPECT_EQ(node->GetCurve(0), nullptr);
  EXPECT_EQ(mNode->LclTranslation.GetAnimCurve(mLayer, "Reach", "U"), u);
}

}  // namespace

namespace {

TEST_F(KitPropertyAnimationTest, ConnectedPropertyOfACurveNodeIsTheDrivenProperty) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclRotation);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->GetConnectedProperty(0) == mNode->LclRotation);
  // One property is connected, so 0 is the only good index; the values on either side must give an
  // invalid handle.
  for (int index : {-1, 1})
    EXPECT_FALSE(node->GetConnectedProperty(index).IsValid());
}

}  // namespace
