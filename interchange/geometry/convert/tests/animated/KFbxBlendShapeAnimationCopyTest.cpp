// Blend-shape animation carried to the geometry that replaces a node's
// geometry, in every layer of every stack.

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

namespace {

// Each test owns a fresh manager and scene, and destroying the manager is the only clean-up.
// Source and target meshes come from the same builder, so a channel index means the same channel
// on both, and curves are looked up by blend shape index, channel index and layer.
class KitBlendShapeAnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    KFbxAnimationInitialize();
    mManager = KFbxKitManager::Create();
    mScene = KFbxScene::Create(mManager, "scene");
  }
  void TearDown() override { mManager->Destroy(); }

  // The cast result is used unchecked, so the geometry must already have a blend shape as its
  // first deformer of type 2. MakeMesh provides one as soon as channels is above zero.
  static KFbxBlendShapeChannel* Channel(KFbxGeometry* geometry, int channel) {
    return dynamic_cast<KFbxBlendShape*>(geometry->GetDeformer(0, 2))->GetChannel(channel);
  }

  // A mesh with one blend shape of `channels` channels.
  KFbxMesh* MakeMesh(const char* name, int channels) {
    KFbxMesh* mesh = KFbxMesh::Create(mScene, name);
    mesh->InitControlPoints(3);
    for (int c = 0; c < channels; ++c) {
      KFbxShape* shape = KFbxShape::Create(mScene, ("shape" + std::to_string(c)).c_str());
      shape->InitControlPoints(3);
      EXPECT_GE(mesh->AttachShape(shape, shape->GetName()), 0);
      // AttachShape gives the shape its owner channel, so the channel can be connected to the
      // scene only after that call. The blend shape is shared by the channels and is therefore
      // connected once, with the first of them.
      mScene->ConnectSrcObject(shape->GetOwnerChannel());
      if (c == 0) mScene->ConnectSrcObject(shape->GetOwnerChannel()->GetOwnerBlendShape());
    }
    return mesh;
  }

  // Creates the stack, finds it again by name and takes its first layer, so it relies on a new
  // stack already having one. The callers check the result for null.
  KFbxAnimLayer* LayerOf(const char* stackName) {
    EXPECT_TRUE(KFbxCreateAnimStack(mScene, stackName));
    KFbxAnimStack* stack = KFbxFindAnimStack(mScene, stackName);
    return static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
};

TEST_F(KitBlendShapeAnimationTest, SwapCopiesCurvesAndValues) {
  KFbxAnimLayer* first = LayerOf("Take 001");
  KFbxAnimLayer* second = LayerOf("Take 002");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  KFbxMesh* from = MakeMesh("from", 2);
  KFbxNode* node = KFbxNode::Create(mScene, "node");
  mScene->GetRootNode()->AddChild(node);
  // The swap below is given only the node and the new mesh, so the source has to be the node's
  // attribute beforehand.
  node->SetNodeAttribute(from);
  // Channel 0 keyed in the first stack only; channel 1 a plain value.
  KFbxAnimCurve* keyed = from->ChannelCurve(0, 0, first, true);
  ASSERT_NE(keyed, nullptr);
  // The keys are 10, 20 and 30 at times 0, 1000 and 2000. Three different values make a lost,
  // shifted or repeated key show up in the comparison after the swap.
  for (int k = 0; k < 3; ++k) {
    const int index = keyed->KeyAdd(KTime(k * 1000));
    keyed->KeySet(index, KTime(k * 1000), 10.0 * (k + 1));
  }
  const double percent = 40.0;
  Channel(from, 1)->DeformPercent.SetValue(&percent, eKFbxNumber);

  KFbxMesh* to = MakeMesh("to", 2);
  KFbxGeometryConversion converter(mManager);
  ASSERT_TRUE(converter.SwapNodeGeometry(node, to));
  EXPECT_EQ(node->GetNodeAttribute(), to);
  // The last argument is false so that the look-up cannot create the curve it is meant to find.
  KFbxAnimCurve* copied = to->ChannelCurve(0, 0, first, false);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetKeyCount(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(copied->KeyGet(k).GetTime(), KTime(k * 1000));
    EXPECT_DOUBLE_EQ(copied->KeyGet(k).GetValue(), 10.0 * (k + 1));
  }
  // Where the source has no curve, the value travels instead.
  EXPECT_EQ(to->ChannelCurve(0, 0, second, false), nullptr);
  EXPECT_EQ(to->ChannelCurve(0, 1, first, false), nullptr);
  EXPECT_DOUBLE_EQ(Channel(to, 1)->DeformPercent.GetDouble(), 40.0);
}

TEST_F(KitBlendShapeAnimationTest, MissingCounterpartsAreStandIns) {
  KFbxAnimLayer* layer = LayerOf("Take 001");
  KFbxMesh* from = MakeMesh("from", 1);
  // The source gets a curve, so there is something to copy, while the target has no blend shape to
  // receive it. The copy must not add a deformer to make room.
  ASSERT_NE(from->ChannelCurve(0, 0, layer, true), nullptr);
  KFbxMesh* bare = KFbxMesh::Create(mScene, "bare");
  KFbxGeometryConversion converter(mManager);
  converter.CopyBlendShapeAnimation(mScene, from, bare);
  EXPECT_EQ(bare->GetDeformerCount(2), 0);
  // With a null scene or a null source the calls only have to return, and no expectation follows
  // them.
  converter.CopyBlendShapeAnimation(nullptr, from, bare);
  converter.CopyBlendShapeAnimation(mScene, nullptr, bare);
}

}  // namespace
