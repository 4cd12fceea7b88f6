// The scene hooks this library installs: control points for the camera
// manipulator, skin clusters for the bind-pose check, and the manager's
// missing bind poses (made from the first skin, corrected when the geometry
// has moved since it was bound).

#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"
#include "interchange/scene/nodes/KFbxCameraManipulator.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

KFbxAffineMat44 HooksTestTranslation(double x, double y, double z) {
  return KFbxAffineMat44(KFbxVector4(x, y, z, 1), KFbxVector4(0, 0, 0, 0), KFbxVector4(1, 1, 1, 0));
}

void HooksTestPlace(KFbxNode* node, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  node->LclTranslation.SetValue(xyz, eKFbxVector);
}

class KitGeometrySceneHooksTest : public KitGeometryTest {
protected:
  // A mesh node at (1, 0, 0) bound to a joint at (0, 2, 0): the cluster's
  // matrices are the two globals at binding time.
  void SetUp() override {
    KitGeometryTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    mMesh = KFbxMesh::Create(mScene, "mesh");
    mMeshNode = AddNode("meshNode", 1, 0, 0);
    mMeshNode->SetNodeAttribute(mMesh);
    mJoint = AddNode("joint", 0, 2, 0);
    KFbxSkin* skin = KFbxSkin::Create(mScene, "skin");
    KFbxCluster* cluster = KFbxCluster::Create(mScene, "cluster");
    cluster->SetLink(mJoint);
    cluster->SetTransformMatrix(HooksTestTranslation(1, 0, 0));
    cluster->SetTransformLinkMatrix(HooksTestTranslation(0, 2, 0));
    skin->AddCluster(cluster);
    mMesh->AttachDeformer(skin);
  }
  KFbxNode* AddNode(const char* name, double x, double y, double z) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    mScene->GetRootNode()->AddChild(node);
    HooksTestPlace(node, x, y, z);
    return node;
  }
  KFbxPose* OnlyPose() const {
    return mScene->GetPoseCount() == 1 ? static_cast<KFbxPose*>(mScene->GetPose(0)) : nullptr;
  }
  // The translation of the node's entry in the pose.
  static KFbxVector4 EntryTranslation(const KFbxPose* pose, const KFbxNode* node) {
    const KFbxMat44& m = pose->GetMatrix(pose->Find(node));
    return KFbxVector4(m.Get(3, 0), m.Get(3, 1), m.Get(3, 2));
  }
  KFbxScene* mScene = nullptr;
  KFbxMesh* mMesh = nullptr;
  KFbxNode* mMeshNode = nullptr;
  KFbxNode* mJoint = nullptr;
};

TEST_F(KitGeometrySceneHooksTest, ControlPointsComeFromGeometriesOnly) {
  const KFbxVector4* points = nullptr;
  mMesh->InitControlPoints(3);
  mMesh->SetControlPointAt(KFbxVector4(4, 5, 6), 2);
  ASSERT_EQ(KFbxGetControlPoints(mMesh, &points), 3);
  EXPECT_EQ(points[2][1], 5.0);
  EXPECT_EQ(KFbxGetControlPoints(KFbxNull::Create(mScene, "null"), &points), 0);
  EXPECT_EQ(KFbxGetControlPoints(KFbxMesh::Create(mScene, "empty"), &points), 0);
}

TEST_F(KitGeometrySceneHooksTest, MissingBindPoseIsMadeOnceFromTheFirstSkin) {
  EXPECT_FALSE(mManager->CreateMissingBindPoses(nullptr));
  EXPECT_FALSE(mManager->CreateMissingBindPoses(mMeshNode)) << "not a scene";
  // A second node sharing the mesh is covered by the same pose.
  AddNode("instance", 3, 0, 0)->SetNodeAttribute(mMesh);

  ASSERT_TRUE(mManager->CreateMissingBindPoses(mScene));
  KFbxPose* pose = OnlyPose();
  ASSERT_NE(pose, nullptr);
  EXPECT_STREQ(pose->GetName(), "VornickBindPose");
  EXPECT_TRUE(pose->IsBindPose());
  ASSERT_EQ(pose->GetCount(), 2);
  EXPECT_EQ(EntryTranslation(pose, mMeshNode)[0], 1.0);
  EXPECT_EQ(EntryTranslation(pose, mJoint)[1], 2.0);
  // The pose check reads the real clusters: the complete pose passes.
  EXPECT_TRUE(pose->IsValidBindPose(mScene->GetRootNode()));

  // Covered now: a second call adds nothing.
  ASSERT_TRUE(mManager->CreateMissingBindPoses(mScene));
  EXPECT_EQ(mScene->GetPoseCount(), 1);
  EXPECT_EQ(pose->GetCount(), 2);
}

TEST_F(KitGeometrySceneHooksTest, MovedGeometryCarriesItsLinksAlong) {
  HooksTestPlace(mMeshNode, 5, 0, 0);  // 4 away from where it was bound
  ASSERT_TRUE(mManager->CreateMissingBindPoses(mScene));
  KFbxPose* pose = OnlyPose();
  ASSERT_NE(pose, nullptr);
  const KFbxVector4 node = EntryTranslation(pose, mMeshNode);
  const KFbxVector4 link = EntryTranslation(pose, mJoint);
  EXPECT_EQ(node[0], 5.0);
  EXPECT_NEAR(link[0], 4.0, 1e-12);
  EXPECT_NEAR(link[1], 2.0, 1e-12);
}

TEST_F(KitGeometrySceneHooksTest, PoseCheckListsALinkMissingFromThePose) {
  KFbxPose* pose = KFbxPose::Create(mScene, "partial");
  pose->SetIsBindPose(true);
  pose->Add(mMeshNode, KFbxMat44(HooksTestTranslation(1, 0, 0)));
  KFbxPoseNodeList ancestors, deformers, deformerAncestors, matrices;
  EXPECT_FALSE(pose->IsValidBindPoseVerbose(mScene->GetRootNode(), ancestors, deformers, deformerAncestors, matrices));
  EXPECT_EQ(deformers, KFbxPoseNodeList{mJoint});
}

TEST_F(KitGeometrySceneHooksTest, FoldingMovesClustersAndTheSkinnedNodesBindPose) {
  ASSERT_TRUE(mManager->CreateMissingBindPoses(mScene));
  KFbxPose* pose = OnlyPose();
  ASSERT_NE(pose, nullptr);
  mMeshNode->SetRotationPivot(0, KFbxVector4(1, 0, 0));
  mJoint->SetRotationPivot(0, KFbxVector4(0, 1, 0));
  mScene->GetRootNode()->FoldPivotsIntoOffsets(KFbxVector4());
  const KFbxSkin* skin = static_cast<KFbxSkin*>(mMesh->GetDeformer(0, KFbxDeformer::eSkin));
  const KFbxCluster* cluster = skin->GetCluster(0);
  // The joint's frame moved by (0, 1, 0), the mesh node's by (1, 0, 0).
  EXPECT_EQ(cluster->GetTransformLinkMatrix().GetTranslation()[1], 3.0);
  EXPECT_EQ(cluster->GetTransformMatrix().GetTranslation()[0], 2.0);
  EXPECT_EQ(EntryTranslation(pose, mMeshNode)[0], 2.0);
  EXPECT_EQ(EntryTranslation(pose, mJoint)[1], 2.0) << "the joint has no skinned geometry";
  EXPECT_EQ(pose->GetCount(), 2);
}

TEST_F(KitGeometrySceneHooksTest, BakingKeepsTheGeometryWhereItWas) {
  mMesh->InitControlPoints(1);
  mMesh->SetControlPointAt(KFbxVector4(1, 1, 1), 0);
  mMeshNode->SetGeometricTranslation(0, KFbxVector4(0, 0, 3));
  mMeshNode->SetGeometricScaling(0, KFbxVector4(2, 2, 2));
  mScene->GetRootNode()->BakePivotsIntoAnimation(30.0, nullptr, true, false);
  const KFbxVector4& gt = mMeshNode->GetPivotVector(0, KFbxPivotSet::eGeometricTranslation);
  const KFbxVector4& gs = mMeshNode->GetPivotVector(0, KFbxPivotSet::eGeometricScaling);
  EXPECT_EQ(gt[2], 0.0);
  EXPECT_EQ(gs[0], 1.0);
  const KFbxVector4 point = mMesh->GetControlPoints()[0];
  EXPECT_NEAR(point[0], 2.0, 1e-12);
  EXPECT_NEAR(point[1], 2.0, 1e-12);
  EXPECT_NEAR(point[2], 5.0, 1e-12);
}

}  // namespace

namespace {

// Resetting a pivot set gives the node's geometry the identity pivot and
// leaves its control points alone.
TEST_F(KitGeometrySceneHooksTest, ResettingAPivotSetResetsTheGeometryPivot) {
  mMesh->InitControlPoints(1);
  mMesh->SetControlPointAt(KFbxVector4(1, 1, 1), 0);
  mMesh->SetPivotMatrix(KFbxAffineMat44(KFbxVector4(0, 0, 3), KFbxVector4(), KFbxVector4(1, 1, 1)));
  mMeshNode->ResetPivotSet(0);
  EXPECT_EQ(KFbxAffineMat44::Compare(mMesh->GetPivotMatrix(), KFbxAffineMat44(), 0.0), 0);
  EXPECT_EQ(mMesh->GetControlPoints()[0][2], 1.0);
}

}  // namespace
