// Layered textures: layer records follow the connections of source
// textures, the accessors refuse out-of-range values, and the comparison
// ignores alphas. The scene's layer conversions without their installer.

#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cmath>
#include <vector>

using KitLayeredTextureTest = KitSceneTest;

namespace {

// Names run from layer0 upwards and the vector keeps that order, so connecting the textures in
// sequence makes the vector index equal to the layer index. Nothing is connected here.
std::vector<KFbxFileTexture*> MakeLayerTextures(KFbxKitManager* manager, int count) {
  std::vector<KFbxFileTexture*> textures;
  for (int i = 0; i < count; ++i)
    textures.push_back(KFbxFileTexture::Create(manager, ("layer" + std::to_string(i)).c_str()));
  return textures;
}

}  // namespace

TEST_F(KitLayeredTextureTest, RecordsFollowConnectsAndDisconnects) {
  KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(mManager, "stack");
  ASSERT_NE(layered, nullptr);
  EXPECT_STREQ(layered->GetClassId().GetName(), "KFbxLayeredTexture");
  const std::vector<KFbxFileTexture*> textures = MakeLayerTextures(mManager, 3);
  for (KFbxFileTexture* texture : textures)
    ASSERT_TRUE(layered->ConnectSrcObject(texture));
  ASSERT_EQ(layered->GetLayerInfoCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The -1 start values are not expected results, so a getter that returns true without writing
    // its output fails the checks below. A new record has blend mode 5 and alpha 1.
    int mode = -1;
    double alpha = -1;
    EXPECT_TRUE(layered->GetLayerBlendMode(i, mode));
    EXPECT_TRUE(layered->GetLayerAlpha(i, alpha));
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(alpha, 1.0);
  }
  // The second texture leaves with its record; the others keep theirs.
  ASSERT_TRUE(layered->SetLayerBlendMode(0, 1));
  ASSERT_TRUE(layered->SetLayerBlendMode(2, 3));
  ASSERT_TRUE(layered->DisconnectSrcObject(textures[1]));
  ASSERT_EQ(layered->GetLayerInfoCount(), 2);
  int mode = -1;
  EXPECT_TRUE(layered->GetLayerBlendMode(0, mode));
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(layered->GetLayerBlendMode(1, mode));
  EXPECT_EQ(mode, 3);
  // A layered texture is not a layer of itself, and a non-texture adds none.
  layered->ConnectSrcObject(KFbxObject::Create(mManager, "plain"));
  EXPECT_EQ(layered->GetLayerInfoCount(), 2);
  // Two records remain, so index 1 is valid once; after the removal just index 0 is left and the
  // same call is refused.
  EXPECT_TRUE(layered->RemoveLayerInfo(1));
  EXPECT_FALSE(layered->RemoveLayerInfo(1));
  EXPECT_EQ(layered->GetLayerInfoCount(), 1);
}

TEST_F(KitLayeredTextureTest, AccessorsRefuseValuesOutOfRange) {
  KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(mManager, "stack");
  layered->ConnectSrcObject(KFbxFileTexture::Create(mManager, "only"));
  struct AlphaCase {
    double alpha;
    bool accepted;
  };
  // The accepted range includes both ends, 0 and 1, and NaN is refused as well. The order matters:
  // 0.25 is the last accepted value, and it is the one read back after the loop.
  for (const AlphaCase& c : {AlphaCase{1.5, false}, AlphaCase{-0.1, false}, AlphaCase{std::nan(""), false},
                             AlphaCase{0.0, true}, AlphaCase{1.0, true}, AlphaCase{0.25, true}})
    EXPECT_EQ(layered->SetLayerAlpha(0, c.alpha), c.accepted) << c.alpha;
  double alpha = 0;
  EXPECT_TRUE(layered->GetLayerAlpha(0, alpha));
  EXPECT_EQ(alpha, 0.25);
  // With one connected texture the valid index is 0, so 1 and -1 are refused by setters and
  // getters alike.
  EXPECT_FALSE(layered->SetLayerAlpha(1, 0.5));
  EXPECT_FALSE(layered->SetLayerBlendMode(0, -1));
  EXPECT_FALSE(layered->SetLayerBlendMode(-1, 2));
  int mode = 0;
  EXPECT_FALSE(layered->GetLayerBlendMode(1, mode));
  EXPECT_FALSE(layered->GetLayerAlpha(-1, alpha));
}

TEST_F(KitLayeredTextureTest, ComparisonIgnoresAlphasButNotBlendModes) {
  const std::vector<KFbxFileTexture*> textures = MakeLayerTextures(mManager, 2);
  // Both stacks have the same name and the same textures in the same order, which leaves alpha and
  // blend mode as the differences under test.
  KFbxLayeredTexture* a = KFbxLayeredTexture::Create(mManager, "stack");
  KFbxLayeredTexture* b = KFbxLayeredTexture::Create(mManager, "stack");
  for (KFbxFileTexture* texture : textures) {
    a->ConnectSrcObject(texture);
    b->ConnectSrcObject(texture);
  }
  // Alpha 0.5 against the default 1 must not count, but blend mode 2 against the default 5 must.
  // The alpha still differs during the second comparison.
  ASSERT_TRUE(b->SetLayerAlpha(1, 0.5));
  EXPECT_TRUE(a->IsEqual(*b));
  ASSERT_TRUE(b->SetLayerBlendMode(1, 2));
  EXPECT_FALSE(a->IsEqual(*b));
}

TEST_F(KitLayeredTextureTest, LayerConversionsWithoutTheirInstallerReportFalse) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  EXPECT_FALSE(scene->ConnectMaterialsToNodes());
  EXPECT_FALSE(scene->ConnectTexturesToNodes());
}

TEST_F(KitLayeredTextureTest, ProceduralTextureKeepsItsBlob) {
  KFbxProceduralTexture* a = KFbxProceduralTexture::Create(mManager, "noise");
  KFbxProceduralTexture* b = KFbxProceduralTexture::Create(mManager, "noise");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->BlobProp.IsValid());
  EXPECT_EQ(a->FetchBlob().GetSize(), 0);
  KFbxByteBlock bytes;
  // The length is passed explicitly, so the block has three bytes and leaves out the literal's
  // closing zero.
  ASSERT_TRUE(bytes.SetBytes("\x01\x02\x03", 3));
  ASSERT_TRUE(a->StoreBlob(bytes));
  const KFbxByteBlock back = a->FetchBlob();
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back.GetBytes()[2], 3);
  // The names are equal, so the difference comes from the blob: three bytes on one side, none on
  // the other.
  EXPECT_FALSE(a->IsEqual(*b));
  ASSERT_TRUE(b->StoreBlob(bytes));
  EXPECT_TRUE(a->IsEqual(*b));
  // Same size, different last byte: equality has to look at the contents and not just at the
  // length.
  KFbxByteBlock other;
  ASSERT_TRUE(other.SetBytes("\x01\x02\x04", 3));
  ASSERT_TRUE(b->StoreBlob(other));
  EXPECT_FALSE(a->IsEqual(*b));
  a->Reset();
  EXPECT_EQ(a->FetchBlob().GetSize(), 0);
}
