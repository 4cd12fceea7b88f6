/*
 * Pins the starting state of the two deformer base classes and the type names they and their skin
 * and cluster subclasses report. The first test creates the sub-deformer with the deformer as its
 * container and then finds it among the deformer's source objects, so the order of creation
 * matters. The second looks only at class handles and creates no objects.
 */
#include "interchange/scene/deformers/KFbxDeformer.h"

#include "KFbxSceneTestFixture.h"

using KitDeformerTest = KitSceneTest;

TEST_F(KitDeformerTest, NewBasesHaveTypeZeroAndNoError) {
  KFbxObject* plain = KFbxObject::Create(mManager, "plain");
  KFbxDeformer* deformer = KFbxDeformer::Create(mManager, "d");
  ASSERT_NE(deformer, nullptr);
  EXPECT_FALSE(deformer->GetMultiLayer());
  EXPECT_EQ(deformer->GetDeformerType(), 0);
  EXPECT_EQ(deformer->GetLastErrorID(), -1);
  EXPECT_STREQ(deformer->GetLastErrorString(), "");
  // Compared with a plain object instead of a fixed number, which shows that the base adds no
  // properties of its own.
  EXPECT_EQ(deformer->GetPropertyCount(), plain->GetPropertyCount());
  EXPECT_EQ(deformer->GetTypeFlags().GetCount(), 0);
  deformer->SetMultiLayer(true);
  EXPECT_TRUE(deformer->GetMultiLayer());
  deformer->GetError().SetLastError(0);
  EXPECT_STREQ(deformer->GetLastErrorString(), "Error");

  KFbxSubDeformer* sub = KFbxSubDeformer::Create(deformer, "s");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(deformer->GetSrcObject(), sub);
  EXPECT_EQ(sub->GetSubDeformerType(), 0);
  EXPECT_EQ(sub->GetLastErrorID(), -1);
  EXPECT_FALSE(sub->GetMultiLayer());
  EXPECT_FALSE(sub->Is(KFbxDeformer::ClassId()));
  EXPECT_STREQ(KFbxDeformer::ClassId().GetFbxTypeName(), "Deformer");
  EXPECT_STREQ(KFbxSubDeformer::ClassId().GetFbxTypeName(), "SubDeformer");
  EXPECT_STREQ(deformer->GetNamePrefix(), "Deformer::");
  EXPECT_STREQ(sub->GetNamePrefix(), "SubDeformer::");
}

// Skins and clusters are registered on the bases with the type "Deformer".
TEST_F(KitDeformerTest, SkinAndClusterTypeNames) {
  const KFbxClassHandle skin = KFbxKernelClassId(eKFbxClass_KFbxSkin);
  const KFbxClassHandle cluster = KFbxKernelClassId(eKFbxClass_KFbxCluster);
  EXPECT_TRUE(skin.Is(KFbxDeformer::ClassId()));
  EXPECT_TRUE(cluster.Is(KFbxSubDeformer::ClassId()));
  EXPECT_STREQ(skin.GetFbxTypeName(), "Deformer");
  EXPECT_STREQ(skin.GetFbxSubTypeName(), "Skin");
  // A cluster descends from the sub-deformer class yet reports "Deformer", not the "SubDeformer"
  // of its base, so the type name cannot be taken from the parent class.
  EXPECT_STREQ(cluster.GetFbxTypeName(), "Deformer");
  EXPECT_STREQ(cluster.GetFbxSubTypeName(), "Cluster");
}
