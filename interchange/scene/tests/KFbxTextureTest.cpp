// Textures and video clips: defaults, the mapping-type index pairing, the
// comparison, and file names kept equal between a file texture and its clip.

#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>

using KitTextureTest = KitSceneTest;

TEST_F(KitTextureTest, NewFileTextureHasTheDefaults) {
  KFbxFileTexture* texture = KFbxFileTexture::Create(mManager, "wood");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetMappingType(), KFbxTexture::eUV);
  EXPECT_EQ(texture->CurrentMappingType.GetInt(), 0);
  EXPECT_EQ(texture->GetAlphaSource(), KFbxTexture::eNone);
  EXPECT_EQ(texture->GetCropping1() | texture->GetCropping2() | texture->GetCropping3() | texture->GetCropping4(), 0);
  EXPECT_EQ(texture->GetUVScaling()[0], 1.0);
  EXPECT_EQ(texture->GetUVScaling()[1], 1.0);
  EXPECT_EQ(texture->GetUVTranslation()[0], 0.0);
  EXPECT_TRUE(texture->GetPremultipliedAlpha());
  EXPECT_EQ(texture->GetBlendMode(), KFbxTexture::eAdditive);
  EXPECT_STREQ(texture->UVSet.GetString().Text(), "default");
  EXPECT_STREQ(texture->GetFileName(), "");
  EXPECT_STREQ(texture->GetRelativeFileName(), "");
  EXPECT_STREQ(texture->GetMediaName().Text(), "");
  EXPECT_EQ(texture->GetDefaultAlpha(), 1.0);
  EXPECT_EQ(texture->GetScaling()[2], 1.0);
  EXPECT_EQ(texture->GetMaterialMode(), KFbxFileTexture::eDefaultMaterial);
  EXPECT_STREQ(texture->GetTextureType().Text(), "TextureVideoClip");
  EXPECT_STREQ(texture->CurrentMappingType.GetEnumValue(1), "UV");
  EXPECT_EQ(texture->TextureTypeUse.GetEnumCount(), 6);
  EXPECT_TRUE(texture->Alpha.HasFlag(0x01));
  EXPECT_FALSE(texture->WrapModeU.HasFlag(0x01));
}

TEST_F(KitTextureTest, MappingTypeAndIndexStayInStep) {
  KFbxFileTexture* texture = KFbxFileTexture::Create(mManager, "t");
  texture->SetPlanarMappingNormal(KFbxTexture::ePlanarNormalZ);
  texture->SetMappingType(KFbxTexture::ePlanar);
  EXPECT_EQ(texture->CurrentMappingType.GetInt(), 1);
  texture->SetPlanarMappingNormal(KFbxTexture::ePlanarNormalY);
  EXPECT_EQ(texture->CurrentMappingType.GetInt(), 3);

  struct Row {
    int index, mapping, normal;
  };
  const Row rows[] = {{0, 6, 1}, {1, 1, 2}, {2, 1, 0}, {3, 1, 1}, {4, 2, 1}, {7, 0, 1}, {9, 5, 1}, {10, 0, 1}};
  for (const Row& row : rows) {
    texture->SetPlanarMappingNormal(KFbxTexture::ePlanarNormalY);
    texture->SetMappingType(KFbxTexture::eUV);
    const int32_t index = row.index;
    texture->CurrentMappingType.SetValue(&index, eKFbxEnum);  // false when unchanged
    EXPECT_EQ(texture->GetMappingType(), row.mapping) << row.index;
    EXPECT_EQ(texture->GetPlanarMappingNormal(), row.normal) << row.index;
  }

  // A planar normal while the mapping is spherical changes only the member.
  texture->SetMappingType(KFbxTexture::eSpherical);
  texture->SetPlanarMappingNormal(KFbxTexture::ePlanarNormalX);
  EXPECT_EQ(texture->CurrentMappingType.GetInt(), 4);
  EXPECT_EQ(texture->GetPlanarMappingNormal(), KFbxTexture::ePlanarNormalX);
  texture->SetMappingType(42);
  EXPECT_EQ(texture->CurrentMappingType.GetInt(), 10);

  texture->SetTextureUse(9);
  EXPECT_EQ(texture->TextureTypeUse.GetInt(), 0);
  EXPECT_EQ(texture->GetTextureUse(), KFbxTexture::eStandard);
  texture->SetTextureUse(KFbxTexture::eSphericalReflectionMap);
  EXPECT_EQ(texture->TextureTypeUse.GetInt(), 1);
  EXPECT_EQ(texture->GetTextureUse(), KFbxTexture::eSphericalReflectionMap);

  texture->SetCropping(1, 2, 3, 4);
  EXPECT_EQ(texture->GetCropping1(), 1);
  EXPECT_EQ(texture->GetCropping2(), 3);
  EXPECT_EQ(texture->GetCropping3(), 2);
  EXPECT_EQ(texture->GetCropping4(), 4);
}

TEST_F(KitTextureTest, ComparisonIgnoresNumberedNamesAndWrapModes) {
  KFbxFileTexture* a = KFbxFileTexture::Create(mManager, "brick");
  KFbxFileTexture* b = KFbxFileTexture::Create(mManager, "brick 12");
  EXPECT_TRUE(a->IsEqual(*b));
  b->SetWrapMode(KFbxTexture::eClamp, KFbxTexture::eClamp);
  EXPECT_TRUE(a->IsEqual(*b));
  b->SetTranslation(0.5, 0);
  EXPECT_FALSE(a->IsEqual(*b));
  b->SetTranslation(0, 0);
  b->SetFileName("brick.png");
  EXPECT_FALSE(a->IsEqual(*b));
  a->SetFileName("brick.png");
  a->SetRelativeFileName("textures/brick.png");
  EXPECT_TRUE(a->IsEqual(*b));

  KFbxFileTexture* copy = KFbxFileTexture::Create(mManager, "brick");
  copy->SetUVScaling(KFbxVector2(3, 3));
  copy->Copy(*a);
  EXPECT_STREQ(copy->GetRelativeFileName(), "textures/brick.png");
  EXPECT_EQ(copy->GetUVScaling()[0], 1.0);
  EXPECT_TRUE(copy->IsEqual(*a));
}

TEST_F(KitTextureTest, NewVideoClipDefaults) {
  KFbxVideo* video = KFbxVideo::Create(mManager, "clip");
  ASSERT_NE(video, nullptr);
  EXPECT_STREQ(video->GetFileName().Text(), "");
  EXPECT_EQ(video->GetAccessMode(), KFbxVideo::eDisk);
  EXPECT_EQ(video->GetInterlaceMode(), KFbxVideo::eNone);
  EXPECT_TRUE(video->GetOriginalFormat());
  EXPECT_FALSE(video->GetUseMipMap());
  KStringList flags = video->GetTypeFlags();
  ASSERT_EQ(flags.GetCount(), 1);
  EXPECT_STREQ(flags.GetStringAt(0), "Clip");
  EXPECT_STREQ(video->Path.GetDataType().GetName(), "XRefUrl");
  EXPECT_FALSE(video->SetRelativeFileName(""));
  EXPECT_TRUE(video->SetRelativeFileName("a.avi"));
  EXPECT_FALSE(video->SetRelativeFileName(nullptr));
  EXPECT_STREQ(video->GetRelativeFileName(), "a.avi");
  video->SetOffset(KTime(46186158000));
  EXPECT_EQ(video->GetOffset().Get(), 46186158000);
  EXPECT_STREQ(KFbxVideo::GetError().GetErrorText(0), "Error");
}

TEST_F(KitTextureTest, TextureAndVideoKeepTheirNamesEqual) {
  KFbxVideo* video = KFbxVideo::Create(mManager, "clip");
  video->SetFileName("/images/wood.png");
  video->SetRelativeFileName("wood.png");
  KFbxFileTexture* texture = KFbxFileTexture::Create(mManager, "wood");
  // Connecting the clip hands its names and its name as media name over.
  ASSERT_TRUE(texture->ConnectSrcObject(video));
  EXPECT_STREQ(texture->GetFileName(), "/images/wood.png");
  EXPECT_STREQ(texture->GetRelativeFileName(), "wood.png");
  EXPECT_STREQ(texture->GetMediaName().Text(), "clip");

  // Whichever side changes, both end equal.
  EXPECT_TRUE(texture->SetFileName("/images/oak.png"));
  EXPECT_STREQ(video->GetFileName().Text(), "/images/oak.png");
  EXPECT_TRUE(video->SetFileName("/images/ash.png"));
  EXPECT_STREQ(texture->GetFileName(), "/images/ash.png");
  EXPECT_TRUE(texture->SetRelativeFileName("oak.png"));
  EXPECT_STREQ(video->GetRelativeFileName(), "oak.png");
  EXPECT_TRUE(video->SetRelativeFileName("ash.png"));
  EXPECT_STREQ(texture->GetRelativeFileName(), "ash.png");

  // Setting the same name again writes nothing on either side.
  const int videoRevision = video->GetRevision();
  const int textureRevision = texture->GetRevision();
  EXPECT_TRUE(texture->SetFileName("/images/ash.png"));
  EXPECT_TRUE(video->SetFileName("/images/ash.png"));
  EXPECT_EQ(video->GetRevision(), videoRevision);
  EXPECT_EQ(texture->GetRevision(), textureRevision);
  EXPECT_STREQ(video->GetFileName().Text(), "/images/ash.png");

  // Empty names are refused and change nothing.
  EXPECT_FALSE(texture->SetFileName(""));
  EXPECT_FALSE(video->SetFileName(nullptr));
  EXPECT_STREQ(texture->GetFileName(), "/images/ash.png");
}
