// Bind and rest poses: adding entries against conflicting bind poses, the
// accessors outside the list, name lookups, the bind-pose check with and
// without lists (clusters through a test hook), and the node back-reference.

#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <map>

namespace {

// Clusters for each node as the tests want the bind-pose check to see them. The hook is a plain
// function without a context argument, so the data has to be reachable from file scope.
std::map<KFbxNode*, std::vector<KFbxPoseCluster>> gTestClusters;

// Appends to the list it is given and leaves existing entries alone. A node without an entry adds
// nothing, and find is used because indexing the map would create an empty entry for each node
// asked about.
void TestClusters(KFbxNode* node, std::vector<KFbxPoseCluster>& clusters) {
  const auto found = gTestClusters.find(node);
  if (found != gTestClusters.end()) clusters.insert(clusters.end(), found->second.begin(), found->second.end());
}

// The translation is in row 3, columns 0 to 2. The other cells keep what the default constructor
// gives them.
KFbxMat44 PoseTestTranslation(double x, double y, double z) {
  KFbxMat44 m;
  m.Set(3, 0, x);
  m.Set(3, 1, y);
  m.Set(3, 2, z);
  return m;
}

// Gives each test a scene of its own and installs the cluster hook for as long as the test runs.
class KitPoseTest : public KitSceneTest {
protected:
  void SetUp() override {
    // The base class has to come first, as the scene is created with its manager.
    KitSceneTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxSetPoseClusterHook(&TestClusters);
  }
  void TearDown() override {
    // The hook is removed and the map emptied before the base class cleans up. Otherwise the hook
    // would remain set for later tests, and the map would keep node pointers from this one.
    KFbxSetPoseClusterHook(nullptr);
    gTestClusters.clear();
    KitSceneTest::TearDown();
  }
  // A node without a given parent goes under the scene's root, so a bind-pose check that starts at
  // the root can reach it.
  KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }
  KFbxPose* AddPose(const char* name, bool bind) {
    KFbxPose* pose = KFbxPose::Create(mScene, name);
    // The kind is set before the pose has entries, because Add compares matrices with other poses
    // for bind poses but not for rest poses.
    pose->SetIsBindPose(bind);
    return pose;
  }
  KFbxScene* mScene = nullptr;
};

TEST_F(KitPoseTest, AddingAgainstThisAndOtherBindPoses) {
  KFbxNode* node = AddNode("N");
  KFbxPose* first = AddPose("first", true);
  const KFbxMat44 m1 = PoseTestTranslation(1, 0, 0), m2 = PoseTestTranslation(2, 0, 0);
  // Add returns the index of the entry, or -1 if it refuses. The third argument marks the matrix
  // as local, and the fourth allows a matrix that conflicts with an existing one.
  EXPECT_EQ(first->Add(node, m1, false, false), 0);
  EXPECT_EQ(first->Add(node, m1, false, false), 0);   // same node: same entry
  EXPECT_EQ(first->Add(node, m2, false, false), -1);  // conflicting matrix
  EXPECT_EQ(first->Add(node, m2, false, true), 0);    // allowed, entry unchanged
  EXPECT_TRUE(first->GetMatrix(0) == m1);
  EXPECT_EQ(first->Add(nullptr, m1), -1);

  KFbxPose* second = AddPose("second", true);
  // The second pose is still empty, so the refusal comes from the first one: two bind poses of a
  // scene may not give different matrices for the same node. The matching matrix is accepted on
  // the next line.
  EXPECT_EQ(second->Add(node, m2, false, false), -1);
  EXPECT_EQ(second->Add(node, m1, true, false), 0);
  EXPECT_TRUE(second->IsLocalMatrix(0));
  KFbxPose* rest = AddPose("rest", false);
  EXPECT_EQ(rest->Add(node, m2, false, false), 0);  // never compared with others
  EXPECT_EQ(mScene->GetBindPoseCount(), 2);
  EXPECT_EQ(mScene->GetPoseCount(), 3);
}

TEST_F(KitPoseTest, AccessorsNamesAndCopies) {
  KFbxPose* pose = AddPose("pose", false);
  EXPECT_STREQ(pose->GetTypeName(), "RestPose");
  // Indices outside the list, negative ones included, give neutral values: a default matrix, a
  // null node, false and empty names.
  EXPECT_TRUE(pose->GetMatrix(-1) == KFbxMat44());
  EXPECT_EQ(pose->GetNode(0), nullptr);
  EXPECT_FALSE(pose->IsLocalMatrix(3));
  EXPECT_EQ(pose->GetNodeName(0).currentName, KString(""));
  EXPECT_EQ(pose->Find(static_cast<KFbxNode*>(nullptr)), -1);
  KFbxNode* node = AddNode("Model::Arm");
  node->SetName("Arm renamed");
  pose->Add(node, KFbxMat44());
  // The first field is the initial name and the second the current one. Each search mode looks at
  // its own field, so "other" does no harm in the first search and makes the second one fail.
  KFbxPoseNodeName byInitial{KString("Arm"), KString("other")};
  EXPECT_EQ(pose->Find(byInitial, KFbxPose::eFindInitialName), 0);
  EXPECT_EQ(pose->Find(byInitial, KFbxPose::eFindCurrentName), -1);
  KFbxPoseNodeName byCurrent{KString("x"), KString("Arm renamed")};
  EXPECT_EQ(pose->Find(byCurrent, KFbxPose::eFindCurrentName), 0);
  // The stored initial name keeps its "Model::" prefix, yet the search for "Arm" above found it,
  // so the prefix plays no part in the comparison.
  EXPECT_EQ(pose->GetNodeName(0).initialName, KString("Model::Arm"));

  KFbxPose* bind = AddPose("bind", true);
  EXPECT_STREQ(bind->GetTypeName(), "BindPose");
  pose->Copy(*bind);
  EXPECT_TRUE(pose->IsBindPose());
  EXPECT_EQ(pose->GetCount(), 1);  // entries are not copied
  // Removing an index past the end does nothing, so the one entry is still there for the next
  // call.
  pose->Remove(5);
  pose->Remove(0);
  EXPECT_EQ(pose->GetCount(), 0);
}

TEST_F(KitPoseTest, BindPoseCheckErrors) {
  KFbxPose* rest = AddPose("rest", false);
  EXPECT_FALSE(rest->IsValidBindPose(mScene->GetRootNode()));
  EXPECT_EQ(rest->GetLastErrorID(), KFbxPose::eNotABindPose);
  EXPECT_STREQ(rest->GetLastErrorString(), "This object is not a BindPose.");
  KFbxPose::Details details;
  // When a list is passed, each problem becomes a pair of category and name. A pose of the wrong
  // kind is category 0 under its own name.
  EXPECT_FALSE(rest->IsValidBindPose(mScene->GetRootNode(), &details));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].first, 0);
  EXPECT_EQ(details[0].second, KString("rest"));

  KFbxPose* bind = AddPose("bind", true);
  EXPECT_FALSE(bind->IsValidBindPose(nullptr));
  EXPECT_EQ(bind->GetLastErrorID(), KFbxPose::eNullRoot);

  // A skinned node whose two clusters use a link the pose lacks.
  KFbxNode* skeleton = AddNode("skeleton");
  KFbxNode* bone = AddNode("bone", skeleton);
  KFbxNode* mesh = AddNode("mesh");
  KFbxPoseCluster cluster;
  cluster.link = bone;
  // Both clusters use the same link, so the check must report the bone once and not once for each
  // cluster.
  gTestClusters[mesh] = {cluster, cluster};
  bind->Add(mesh, KFbxMat44());
  EXPECT_FALSE(bind->IsValidBindPose(mScene->GetRootNode()));
  EXPECT_EQ(bind->GetLastErrorID(), KFbxPose::eMissingDeformers);
  KFbxPoseNodeList ancestors, deformers, deformerAncestors, wrong;
  EXPECT_FALSE(bind->IsValidBindPoseVerbose(mScene->GetRootNode(), ancestors, deformers, deformerAncestors, wrong));
  EXPECT_EQ(deformers, KFbxPoseNodeList{bone});
  // The bone's parent is reported in a separate list, because adding the bone alone would leave
  // the pose without the skeleton above it.
  EXPECT_EQ(deformerAncestors, KFbxPoseNodeList{skeleton});
  // Emptied so that the two entries expected next, one for the bone and one for its parent, come
  // from this call and not from the earlier one.
  details.clear();
  bind->IsValidBindPose(mScene->GetRootNode(), &details);
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].first, 3);
  EXPECT_EQ(details[0].second, KString("bone (bind)"));

  // With the link and its parent in the pose, the relative matrices decide.
  bind->Add(skeleton, KFbxMat44());
  bind->Add(bone, PoseTestTranslation(0, 1, 0));
  gTestClusters[mesh][0].transform = KFbxMat44();
  // The cluster places its link at a height of 1, just as the pose does with the bone, and the
  // mesh matches as well, so the check passes. Moving the second cluster's link to 2 breaks the
  // match, and one bad cluster is enough to fail.
  gTestClusters[mesh][0].transformLink = PoseTestTranslation(0, 1, 0);
  gTestClusters[mesh][1] = gTestClusters[mesh][0];
  EXPECT_TRUE(bind->IsValidBindPose(mScene->GetRootNode()));
  gTestClusters[mesh][1].transformLink = PoseTestTranslation(0, 2, 0);
  EXPECT_FALSE(bind->IsValidBindPose(mScene->GetRootNode()));
  EXPECT_EQ(bind->GetLastErrorID(), KFbxPose::eRelativeMatrices);
}

TEST_F(KitPoseTest, MissingAncestorsAndTheExemptRootChild) {
  KFbxNode* top = AddNode("top");
  KFbxNode* middle = AddNode("middle", top);
  KFbxNode* leaf = AddNode("leaf", middle);
  KFbxPose* bind = AddPose("bind", true);
  bind->Add(leaf, KFbxMat44());
  // middle is missing; top hangs under a root without geometry: exempt.
  KFbxPoseNodeList ancestors, deformers, deformerAncestors, wrong;
  EXPECT_FALSE(bind->IsValidBindPoseVerbose(mScene->GetRootNode(), ancestors, deformers, deformerAncestors, wrong));
  EXPECT_EQ(ancestors, KFbxPoseNodeList{middle});
  EXPECT_EQ(bind->GetLastErrorID(), KFbxPose::eMissingAncestors);
  bind->Add(middle, KFbxMat44());
  // The pose now holds leaf and middle. It is valid without top, which confirms that the exemption
  // applies to the check as a whole.
  EXPECT_TRUE(bind->IsValidBindPose(mScene->GetRootNode()));
}

TEST_F(KitPoseTest, DestroyedNodeLeavesEveryPose) {
  KFbxNode* node = AddNode("N");
  KFbxNode* kept = AddNode("K");
  KFbxPose* a = AddPose("a", true);
  KFbxPose* b = AddPose("b", false);
  a->Add(node, KFbxMat44());
  a->Add(kept, KFbxMat44());
  b->Add(node, KFbxMat44());
  std::vector<KFbxPose*> poses;
  std::vector<int> indices;
  EXPECT_TRUE(KFbxPose::FindPosesWithNode(mScene, node, poses, indices));
  EXPECT_EQ(poses.size(), 2u);
  // Emptied so that the exact comparison below sees the results of the second search alone.
  poses.clear();
  indices.clear();
  EXPECT_TRUE(KFbxPose::FindRestPosesWithNode(mManager, node, poses, indices));
  EXPECT_EQ(poses, std::vector<KFbxPose*>{b});
  node->Delete();
  // Deleting the node removes its entries from both kinds of pose. In the first one the remaining
  // entry moves from index 1 to 0, so entry indices kept from before are no longer valid.
  EXPECT_EQ(a->GetCount(), 1);
  EXPECT_EQ(a->GetNode(0), kept);
  EXPECT_EQ(b->GetCount(), 0);
  // The cast selects the overload that takes a scene, and a null scene gives false.
  EXPECT_FALSE(KFbxPose::FindBindPosesWithNode(static_cast<const KFbxScene*>(nullptr), kept, poses, indices));
}

}  // namespace
