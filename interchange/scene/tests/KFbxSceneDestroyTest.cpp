// KFbxScene::DestroyWithContents: a large scene goes with everything that
// belongs to it (the AddressSanitizer twin of this test checks that nothing
// is touched after it is freed and LeakSanitizer that nothing leaks), while
// objects that something outside the scene still uses survive, cut from it.

#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>

namespace {

using KitSceneDestroyTest = KitSceneTest;

TEST_F(KitSceneDestroyTest, TenThousandNodesGoWithTheScene) {
  const int objectsBefore = mManager->GetObjectCount();
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  ASSERT_NE(scene, nullptr);
  KFbxSurfaceMaterial* material = KFbxSurfaceLambert::Create(scene, "shared");
  KFbxNode* parent = scene->GetRootNode();
  KFbxNode* previous = nullptr;
  constexpr int kNodes = 10000, kChain = 2000;
  for (int i = 0; i < kNodes; ++i) {
    const std::string name = "node" + std::to_string(i);
    KFbxNode* node = KFbxNode::Create(scene, name.c_str());
    ASSERT_NE(node, nullptr);
    // A chain as deep as kChain, then flat children of the root.
    (i < kChain ? parent : scene->GetRootNode())->AddChild(node);
    if (i < kChain) parent = node;
    if (i % 2)
      node->SetNodeAttribute(KFbxCamera::Create(scene, name.c_str()));
    else
      node->SetNodeAttribute(KFbxMarker::Create(mManager, name.c_str()));  // reached through its node only
    if (i % 100 == 0) node->AddMaterial(material);
    if (previous) node->SetLookAtTarget(previous);  // a connection between two plain properties' owners
    previous = node;
  }
  ASSERT_EQ(scene->GetNodeCount(), kNodes + 1);
  ASSERT_GT(mManager->GetObjectCount(), objectsBefore + 2 * kNodes);

  scene->DestroyWithContents();
  EXPECT_EQ(KFbxKitManager::GetSceneCount(mManager), 0);
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 0);
  EXPECT_EQ(mManager->GetObjectCount(), objectsBefore);
  EXPECT_FALSE(KFbxIsSceneTeardown());
  EXPECT_FALSE(KFbxIsBulkTeardown());
}

TEST_F(KitSceneDestroyTest, ObjectsUsedOutsideSurviveCutFromTheScene) {
  const int baseline = mManager->GetObjectCount();
  KFbxDocument* container = KFbxDocument::Create(mManager, "container");
  KFbxScene* scene = KFbxScene::Create(container, "scene");
  ASSERT_NE(scene, nullptr);
  KFbxNode* inside = KFbxNode::Create(scene, "inside");
  scene->GetRootNode()->AddChild(inside);

  // Not a member of the scene, used by an inside and an outside node: stays.
  // (Using it inside made it a member; it leaves the scene's list again.)
  KFbxNode* outside = KFbxNode::Create(mManager, "outside");
  KFbxSurfaceMaterial* shared = KFbxSurfacePhong::Create(mManager, "shared");
  inside->AddMaterial(shared);
  outside->AddMaterial(shared);
  ASSERT_TRUE(scene->RemoveMaterial(shared));
  ASSERT_EQ(shared->GetDstObjectCount(), 2);
  // A member of the scene used outside too: goes, and the outside node loses it.
  KFbxMarker* member = KFbxMarker::Create(scene, "member");
  KFbxNode* user = KFbxNode::Create(mManager, "user");
  user->SetNodeAttribute(member);
  // Reached only through the inside node: goes.
  KFbxCamera* owned = KFbxCamera::Create(mManager, "owned");
  inside->AddNodeAttribute(owned);
  // The scene's own producer cameras go with its settings.
  const int objectsBefore = mManager->GetObjectCount();

  scene->DestroyWithContents();
  // Left: the container with its document information, the two outside
  // nodes and the shared material.
  EXPECT_EQ(mManager->GetObjectCount(), baseline + 5);
  EXPECT_LT(mManager->GetObjectCount(), objectsBefore);
  EXPECT_EQ(container->GetSrcObjectCount(), 0);
  EXPECT_EQ(outside->GetMaterialCount(), 1);
  EXPECT_EQ(outside->GetMaterial(0), shared);
  EXPECT_EQ(shared->GetDstObjectCount(), 1);
  EXPECT_EQ(user->GetNodeAttributeCount(), 0);
  EXPECT_EQ(user->GetNodeAttribute(), nullptr);

  // What is left still works as usual.
  outside->RemoveAllMaterials();
  EXPECT_EQ(shared->GetDstObjectCount(), 0);
  container->Delete(true, true);
}

}  // namespace
