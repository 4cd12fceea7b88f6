/*
 * Builds small scenes and checks which objects belong to them, what Clear, Copy and Delete do to
 * that membership, and how two node walks of a writer read the tree. Two counts are compared
 * throughout: the scene's own node count covers its members, while the manager's count also
 * includes the seven producer camera nodes that come with a scene. A node becomes a member by
 * being hung below the root, by being created with the scene as its container, or through AddNode.
 * Copying separates time settings but shares time-warp sets, which are kept alive by a reference
 * count.
 */
#include "interchange/base/tests/KitTestObjects.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

namespace {

using KitSceneContentTest = KitSceneTest;

TEST_F(KitSceneContentTest, NewSceneHoldsItsRootNode) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  ASSERT_NE(scene, nullptr);
  EXPECT_STREQ(scene->GetNamePrefix(), "Scene::");
  EXPECT_TRUE(scene->Is(KFbxDocument::ClassId()));
  EXPECT_EQ(KFbxKitManager::GetSceneCount(mManager), 1);
  KFbxNode* root = scene->GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "RootNode");
  EXPECT_EQ(root->GetScene(), scene);
  // The root is the first and only member; the producer camera nodes are not counted here.
  EXPECT_EQ(scene->GetNodeCount(), 1);
  EXPECT_EQ(scene->GetNode(0), root);
  EXPECT_EQ(scene->FindNode(KString("RootNode")), root);
  EXPECT_EQ(scene->FindNode(KString("none")), nullptr);
  EXPECT_NE(scene->GetDocumentInfo(), nullptr);
}

TEST_F(KitSceneContentTest, NodesBelowTheRootBecomeSceneNodes) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* camera = KFbxNode::Create(mManager, "camera");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  ASSERT_TRUE(scene->GetRootNode()->AddChild(camera));
  // The parent is already in the scene, so the child joins with it: root, camera and child make 3.
  ASSERT_TRUE(camera->AddChild(child));
  EXPECT_EQ(scene->GetNodeCount(), 3);
  EXPECT_EQ(child->GetScene(), scene);
  // The recursive count leaves out the node it starts from, hence 2 where the scene counts 3.
  EXPECT_EQ(scene->GetRootNode()->CountChildren(true), 2);

  // Created with the scene as container, the node is a member without having a parent. Membership
  // and the parent link are separate relations.
  KFbxNode* loose = KFbxNode::Create(scene, "loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(scene->GetNodeCount(), 4);
  EXPECT_EQ(loose->GetParent(), nullptr);
  EXPECT_TRUE(scene->RemoveNode(loose));
  // The node is no longer a member, so the second removal fails. The object itself still exists
  // and can be added again below.
  EXPECT_FALSE(scene->RemoveNode(loose));
  EXPECT_EQ(scene->GetNodeCount(), 3);
  EXPECT_TRUE(scene->AddNode(loose));
  EXPECT_FALSE(scene->AddNode(nullptr));

  KPtrArray<KFbxNode*> nodes;
  // A leftover entry shows that FillNodeArray replaces the contents; if it appended, the count
  // would be 5 instead of 4.
  nodes.Add(nullptr);
  scene->FillNodeArray(nodes);
  ASSERT_EQ(nodes.GetCount(), 4);
  EXPECT_EQ(nodes.GetAt(0), scene->GetRootNode());
  EXPECT_EQ(nodes.GetAt(3), loose);
}

TEST_F(KitSceneContentTest, RecursiveDestructionTakesEveryMember) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* camera = KFbxNode::Create(mManager, "camera");
  scene->GetRootNode()->AddChild(camera);
  camera->SetNodeAttribute(KFbxNodeAttribute::Create(scene, "attribute"));
  // Never connected to the scene, so it is the one node that has to survive the deletion.
  KFbxNode* outside = KFbxNode::Create(mManager, "outside");
  // The seven producer camera nodes of the scene's camera settings count too.
  ASSERT_EQ(KFbxKitManager::GetNodeCount(mManager), 3 + 7);
  // Takes the root, the camera and the seven producer nodes: of the 10 nodes in the manager, 1 is
  // left.
  scene->Delete(true, false);
  EXPECT_EQ(KFbxKitManager::GetSceneCount(mManager), 0);
  ASSERT_EQ(KFbxKitManager::GetNodeCount(mManager), 1);
  EXPECT_EQ(KFbxKitManager::GetNode(mManager, 0), outside);
}

TEST_F(KitSceneContentTest, ClearKeepsTheRootNodeAlone) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* root = scene->GetRootNode();
  root->AddChild(KFbxNode::Create(mManager, "a"));
  root->AddChild(KFbxNode::Create(mManager, "b"));
  EXPECT_TRUE(scene->Clear());
  EXPECT_EQ(scene->GetRootNode(), root);
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(scene->GetNodeCount(), 1);
  // Counting in the manager shows that "a" and "b" were destroyed, not merely detached from the
  // root.
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 1 + 7);  // the producer nodes stay
  // A new scene has document information, but a cleared one has none, so callers must expect null
  // after Clear.
  EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
  EXPECT_STREQ(scene->ActiveAnimStackName.GetString().Text(), "");
}

TEST_F(KitSceneContentTest, TimeSettingsAreResetByClearAndCopiedBetweenScenes) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSceneTimeSettings* time = scene->GetTimeSettings();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->GetTimeMode(), 6);
  EXPECT_EQ(time->GetTimeFormat(), 1);
  EXPECT_EQ(time->GetSnapMode(), 0);
  EXPECT_EQ(time->GetCurrentTimeMarker(), -1);
  time->SetTimeMode(11);
  KFbxTimeMarker marker;
  marker.mName = "start";
  time->AddTimeMarker(marker);
  marker.mName = "end";
  marker.mTime = KTime(KTime::kOneSecond);
  time->AddTimeMarker(marker);
  // Marker indices start at 0, so this selects "end", the second one added.
  EXPECT_TRUE(time->SetCurrentTimeMarker(1));

  KFbxScene* other = KFbxScene::Create(mManager, "other");
  other->Copy(*scene);
  KFbxSceneTimeSettings* copied = other->GetTimeSettings();
  EXPECT_EQ(copied->GetTimeMode(), 11);
  ASSERT_EQ(copied->GetTimeMarkerCount(), 2);
  EXPECT_STREQ(copied->GetTimeMarker(1)->mName.Text(), "end");
  EXPECT_EQ(copied->GetCurrentTimeMarker(), 1);
  EXPECT_EQ(copied->GetTimeMarker(2), nullptr);
  EXPECT_STREQ(other->GetName(), "other");  // names are not copied

  EXPECT_TRUE(scene->Clear());
  // The pointer taken before Clear is still used: the time settings are reset in place, not
  // replaced.
  EXPECT_EQ(time->GetTimeMode(), 6);
  EXPECT_EQ(time->GetTimeMarkerCount(), 0);
  // The copy has its own marker list, so clearing the source leaves both of its markers.
  EXPECT_EQ(copied->GetTimeMarkerCount(), 2);
}

TEST_F(KitSceneContentTest, CopiedScenesShareTheirTimeWarpSets) {
  KFbxScene* source = KFbxScene::Create(mManager, "source");
  KFbxTimeWarpSet* set = source->CreateTimeWarpSet("Take 001");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->refCount, 1);
  KFbxObject* curve = KFbxObject::Create(mManager, "curve");
  EXPECT_TRUE(set->Add(7, curve));
  // An id may be entered with a null curve. The entry still takes a place in the order, as the
  // walk below finds id 3 first.
  EXPECT_TRUE(set->Add(3, nullptr));
  EXPECT_EQ(set->Find(7), curve);
  EXPECT_EQ(set->Find(5), nullptr);
  EXPECT_TRUE(set->Add(-2, curve));
  // Ids in the dictionary's unsigned order: a negative id after the positive ones.
  const int32_t order[] = {3, 7, -2};
  // Read as unsigned 32-bit, -2 is 4294967294 and therefore sorts after 3 and 7.
  for (int i = 0; i < 3; ++i) {
    int32_t id = 0;
    set->GetAt(i, &id);
    EXPECT_EQ(id, order[i]) << i;
  }
  EXPECT_EQ(set->Find(-2), curve);
  int32_t untouched = 99;
  // With three entries, index 3 is past the end: the answer is null and the id argument is not
  // written.
  EXPECT_EQ(set->GetAt(3, &untouched), nullptr);
  EXPECT_EQ(untouched, 99);
  EXPECT_EQ(source->GetTimeWarpSet("Take 001"), set);
  EXPECT_EQ(source->GetTimeWarpSet("Take 002"), nullptr);

  KFbxScene* copy = KFbxScene::Create(mManager, "copy");
  // Gives the target a set of its own, to show that Copy drops what was there instead of merging.
  copy->CreateTimeWarpSet("own");
  copy->Copy(*source);
  EXPECT_EQ(copy->GetTimeWarpSet("own"), nullptr);
  EXPECT_EQ(copy->GetTimeWarpSet("Take 001"), set);
  // Both scenes now hold the same object, so a change made through one is seen by the other. Each
  // holder counts once.
  EXPECT_EQ(set->refCount, 2);
  // The source goes: the copy keeps the set, now counted once.
  source->Delete();
  EXPECT_EQ(set->refCount, 1);
  // The curve was created in the manager, not in the source scene, so it is still there to be
  // found.
  EXPECT_EQ(copy->GetTimeWarpSet("Take 001")->Find(7), curve);
}

TEST_F(KitSceneContentTest, ContentListsFilterTheMembersByClass) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  // The attribute is a member of the scene, but it is neither a node nor a material, so it must
  // not appear in those lists, even when searched for by name.
  KFbxNodeAttribute::Create(scene, "attribute");
  EXPECT_EQ(scene->GetNodeCount(), 1);
  EXPECT_EQ(scene->GetMaterialCount(), 0);
  EXPECT_EQ(scene->GetPoseCount(), 0);
  EXPECT_FALSE(scene->RemovePoseAt(0));
  EXPECT_EQ(scene->FindMaterial("attribute"), nullptr);
  EXPECT_FALSE(scene->AddMaterial(nullptr));
  KPtrArray<KFbxObject*> textures;
  // The scene stands in as a leftover entry; filling from a scene without textures must still
  // empty the array.
  textures.Add(scene);
  scene->FillTextureArray(textures);
  EXPECT_EQ(textures.GetCount(), 0);
}

TEST_F(KitSceneContentTest, AttributeClassTable) {
  // Pairs attribute type codes with the class expected for them. Codes 2 and 12 share the marker
  // class, while 22 and -1 fall back to the base attribute class instead of failing.
  const struct {
    int code;
    EKFbxKernelClass row;
  } cases[] = {{0, eKFbxClass_KFbxNodeAttribute}, {2, eKFbxClass_KFbxMarker}, {12, eKFbxClass_KFbxMarker},
               {7, eKFbxClass_KFbxCamera},        {21, eKFbxClass_KFbxLine},  {22, eKFbxClass_KFbxNodeAttribute},
               {-1, eKFbxClass_KFbxNodeAttribute}};
  for (const auto& c : cases)
    EXPECT_EQ(KFbxGetAttributeClassId(c.code), KFbxKernelClassId(c.row)) << c.code;
}

// ---- the writer base's node walks ----

TEST_F(KitSceneContentTest, CheckNodeNamesReportsEveryBadNameParentFirst) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* blank = KFbxNode::Create(mManager, "left arm");
  KFbxNode* clean = KFbxNode::Create(mManager, "hand");
  KFbxNode* tab = KFbxNode::Create(mManager, "finger\t1");
  KFbxNode* sibling = KFbxNode::Create(mManager, "leg");
  root->AddChild(blank);
  blank->AddChild(clean);
  clean->AddChild(tab);
  root->AddChild(sibling);

  KitNullWriter writer(mManager, 0);
  KString report("Names:");
  // The walk goes on below a good name: "hand" is not reported, but its child with the tab is.
  // Each bad name is appended on its own indented line, and one is enough for the answer false.
  EXPECT_FALSE(writer.CheckNodeNames(root, report));
  EXPECT_STREQ(report.Text(), "Names:\n    left arm\n    finger\t1");

  blank->SetName("left_arm");
  tab->SetName("finger_1");
  KString unchanged("Names:");
  // Without a bad name, nothing is appended to the caller's text.
  EXPECT_TRUE(writer.CheckNodeNames(root, unchanged));
  EXPECT_STREQ(unchanged.Text(), "Names:");

  sibling->SetName("new\nline");
  EXPECT_FALSE(writer.CheckNodeNames(root, unchanged));
  EXPECT_STREQ(unchanged.Text(), "Names:\n    new\nline");
  // A null node has no names to object to, so the answer is true.
  EXPECT_TRUE(writer.CheckNodeNames(nullptr, unchanged));
}

TEST_F(KitSceneContentTest, FindMarkedChainNodeFollowsOnlyASingleChain) {
  KitNullWriter writer(mManager, 0);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* root = scene->GetRootNode();
  EXPECT_EQ(writer.FindMarkedChainNode(scene), nullptr);
  EXPECT_EQ(writer.FindMarkedChainNode(nullptr), nullptr);

  KFbxNode* chain[3];
  KFbxNode* parent = root;
  // The loop variable is a reference to the array slot, so each new link is stored in chain as
  // well as hung below the previous one.
  for (KFbxNode*& node : chain) {
    node = KFbxNode::Create(mManager, "link");
    parent->AddChild(node);
    parent = node;
  }
  EXPECT_EQ(writer.FindMarkedChainNode(scene), nullptr);
  chain[2]->SetMarked(true);
  EXPECT_EQ(writer.FindMarkedChainNode(scene), chain[2]);
  chain[1]->SetMarked(true);
  // With two marked links the one nearer the root wins, so the walk stops at the first mark it
  // meets.
  EXPECT_EQ(writer.FindMarkedChainNode(scene), chain[1]);
  root->SetMarked(true);  // the root itself is never the answer
  chain[1]->SetMarked(false);
  chain[2]->SetMarked(false);
  EXPECT_EQ(writer.FindMarkedChainNode(scene), nullptr);

  // A second child of the root ends the search, even with a marked child.
  chain[0]->SetMarked(true);
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  root->AddChild(other);
  other->SetMarked(true);
  // chain[0] is marked and would be the answer in a single chain; the root's second child alone
  // turns it into null.
  EXPECT_EQ(writer.FindMarkedChainNode(scene), nullptr);

  // A plain document has no root node.
  KFbxDocument* document = KFbxDocument::Create(mManager, "document");
  EXPECT_EQ(writer.FindMarkedChainNode(document), nullptr);
}

}  // namespace
