// Skins and clusters: defaults, index/weight pairs, matrices without shear,
// copying and the geometry link.

#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

using KitSkinTest = KitGeometryTest;

TEST_F(KitSkinTest, DefaultsAndWeights) {
  KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
  KFbxCluster* cluster = KFbxCluster::Create(mManager, "cluster");
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(skin->GetDeformAccuracy(), 50.0);
  EXPECT_EQ(skin->GetSkinningType(), KFbxSkin::eRigid);
  EXPECT_EQ(skin->GetClusterCount(), 0);
  EXPECT_EQ(skin->GetCluster(0), nullptr);
  EXPECT_EQ(skin->GetDeformerType(), 1);
  EXPECT_EQ(skin->GetControlPointIndices(), nullptr);
  EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eAdditive);
  EXPECT_EQ(cluster->GetLink(), nullptr);
  EXPECT_EQ(cluster->GetAssociateModel(), nullptr);
  EXPECT_EQ(cluster->GetSubDeformerType(), 1);
  EXPECT_TRUE(cluster->SrcModelReference.IsValid());
  EXPECT_TRUE(cluster->GetTransformMatrix() == KFbxAffineMat44());
  EXPECT_TRUE(cluster->GetTransformLinkMatrix() == KFbxAffineMat44());
  EXPECT_FALSE(cluster->IsTransformParentSet());
  EXPECT_STREQ(skin->GetTypeFlags().GetStringAt(0), "Deformer");
  EXPECT_STREQ(cluster->GetTypeFlags().GetStringAt(0), "SubDeformer");

  // The skin clamps weights to [0, 1]; the cluster keeps them; index -1 is ignored by both.
  skin->AddControlPointIndex(4, 1.7);
  skin->AddControlPointIndex(5, -0.2);
  skin->AddControlPointIndex(-1, 0.5);
  cluster->AddControlPointIndex(4, 1.7);
  cluster->AddControlPointIndex(-1, 0.5);
  ASSERT_EQ(skin->GetControlPointIndexCount(), 2);
  EXPECT_EQ(skin->GetControlPointIndices()[0], 4);
  EXPECT_EQ(skin->GetBlendWeights()[0], 1.0);
  EXPECT_EQ(skin->GetBlendWeights()[1], 0.0);
  ASSERT_EQ(cluster->GetControlPointIndexCount(), 1);
  EXPECT_EQ(cluster->GetControlPointWeights()[0], 1.7);
  cluster->SetControlPointIndexCount(3);
  EXPECT_EQ(cluster->GetControlPointIndexCount(), 3);
  EXPECT_EQ(cluster->GetControlPointIndices()[2], 0);
  EXPECT_EQ(cluster->GetControlPointWeights()[2], 0.0);
  cluster->SetControlPointIndexCount(1);
  EXPECT_EQ(cluster->GetControlPointIndexCount(), 1);

  cluster->SetUserData("id", "data");
  EXPECT_STREQ(cluster->GetUserDataFor("id").Text(), "data");
  EXPECT_STREQ(cluster->GetUserDataFor("other").Text(), "");
}

TEST_F(KitSkinTest, MatrixGettersDropShear) {
  KFbxCluster* cluster = KFbxCluster::Create(mManager, "cluster");
  const KFbxAffineMat44 clean(KFbxVector4(1, 2, 3, 1), KFbxVector4(10, 20, 30, 0), KFbxVector4(2, 2, 2, 0));
  KFbxAffineMat44 sheared = clean;
  sheared.SetElement(1, 0, sheared.Get(1, 0) + 0.5);
  cluster->SetTransformMatrix(sheared);
  const KFbxAffineMat44 answered = cluster->GetTransformMatrix();
  EXPECT_FALSE(answered == sheared);
  // Rebuilt from translation, rotation and scaling alone.
  EXPECT_TRUE(answered == KFbxAffineMat44(sheared.GetTranslation(), sheared.GetRotation(), sheared.GetScaling()));
  cluster->SetTransformParentMatrix(clean);
  EXPECT_TRUE(cluster->IsTransformParentSet());
  EXPECT_TRUE(cluster->GetTransformParentMatrix() == clean);
}

TEST_F(KitSkinTest, CopyWithTwoClustersAndGeometryLink) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
  ASSERT_TRUE(skin->SetGeometry(mesh));
  EXPECT_EQ(skin->GetGeometry(), mesh);
  EXPECT_EQ(mesh->GetDeformerCount(1), 1);
  // Already attached: true, no new connection.
  EXPECT_TRUE(skin->SetGeometry(mesh));
  EXPECT_EQ(skin->GetDstObjectCount(), 1);
  skin->SetDeformAccuracy(25.0);
  skin->SetSkinningType(KFbxSkin::eBlend);
  skin->AddControlPointIndex(1, 0.5);

  KFbxNode* bones[2] = {KFbxNode::Create(mManager, "bone0"), KFbxNode::Create(mManager, "bone1")};
  KFbxNode* model = KFbxNode::Create(mManager, "model");
  for (int i = 0; i < 2; ++i) {
    KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
    cluster->SetLink(bones[i]);
    cluster->SetAssociateModel(model);
    cluster->SetLinkMode(KFbxCluster::eTotal1);
    cluster->SetTransformLinkMatrix(KFbxAffineMat44(KFbxVector4(i, 0, 0, 1), KFbxVector4(), KFbxVector4(1, 1, 1, 0)));
    cluster->AddControlPointIndex(i, 0.25 * (i + 1));
    cluster->AddControlPointIndex(i + 2, 0.75);
    ASSERT_TRUE(skin->AddCluster(cluster));
  }
  EXPECT_STREQ(skin->GetCluster(1)->GetLinkName(), "bone1");

  KFbxSkin* copy = KFbxSkin::Create(mManager, "copy");
  copy->Copy(*skin);
  EXPECT_EQ(copy->GetDeformAccuracy(), 25.0);
  EXPECT_EQ(copy->GetSkinningType(), KFbxSkin::eBlend);
  EXPECT_EQ(copy->GetControlPointIndexCount(), 0);
  EXPECT_EQ(copy->GetGeometry(), nullptr);
  ASSERT_EQ(copy->GetClusterCount(), 2);
  for (int i = 0; i < 2; ++i) {
    KFbxCluster* from = skin->GetCluster(i);
    KFbxCluster* to = copy->GetCluster(i);
    EXPECT_NE(from, to);
    EXPECT_EQ(to->GetLink(), bones[i]);
    EXPECT_EQ(to->GetAssociateModel(), model);
    EXPECT_EQ(to->GetLinkMode(), KFbxCluster::eTotal1);
    EXPECT_TRUE(to->GetTransformLinkMatrix() == from->GetTransformLinkMatrix());
    ASSERT_EQ(to->GetControlPointIndexCount(), 2);
    EXPECT_EQ(to->GetControlPointIndices()[1], i + 2);
    EXPECT_EQ(to->GetControlPointWeights()[0], 0.25 * (i + 1));
  }
  // The source keeps its own clusters.
  EXPECT_EQ(skin->GetClusterCount(), 2);
  KFbxCluster* first = skin->GetCluster(0);
  EXPECT_EQ(skin->RemoveCluster(first), first);
  EXPECT_EQ(skin->RemoveCluster(first), nullptr);
  EXPECT_EQ(skin->GetClusterCount(), 1);

  // Reset drops link and associate model; a null geometry only detaches.
  copy->GetCluster(0)->Reset();
  EXPECT_EQ(copy->GetCluster(0)->GetLink(), nullptr);
  EXPECT_EQ(copy->GetCluster(0)->GetAssociateModel(), nullptr);
  EXPECT_TRUE(skin->SetGeometry(nullptr));
  EXPECT_EQ(skin->GetGeometry(), nullptr);
}
