#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class KFbxThumbnailGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxThumbnailGeneratorTest, PreviewIsAnEmpty100By100RgbaRawImageReleasedByTheGenerator) {
  KFbxObjectThumbnailGenerator* generator = KFbxObjectThumbnailGenerator::Create(manager, "generator");
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->GeneratePreview(), nullptr);  // no target yet

  KFbxObject* target = KFbxObject::Create(manager, "target");
  generator->SetSource(target);
  const int objects = manager->GetObjectCount();
  KFbxImage* preview = generator->GeneratePreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetClassId(), KFbxRawImage::ClassId());
  EXPECT_STREQ(preview->GetName(), "ThumbnailPreview");
  EXPECT_EQ(preview->GetManager(), manager);
  EXPECT_EQ(preview->GetWidth(), 100);
  EXPECT_EQ(preview->GetHeight(), 100);
  EXPECT_EQ(preview->GetPixelFormat(), (KFbxPixelFormat{eKFbx8Bit, eKFbxRGBA}));
  auto* raw = static_cast<KFbxRawImage*>(preview);
  uint8_t* pixels = raw->LockRead();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(raw->GetBufferSize(), 100u * 100u * 4u);
  EXPECT_TRUE(std::all_of(pixels, pixels + raw->GetBufferSize(), [](uint8_t b) { return b == 0; }));
  raw->UnlockRead();
  EXPECT_EQ(manager->GetObjectCount(), objects + 1);
  EXPECT_TRUE(generator->ReleasePreview(preview));
  EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(KFbxThumbnailGeneratorTest, GeneratorsAnswerForTheThumbnailKindAndObjectsWithAThumbnailProperty) {
  const KFbxNamePair& kind = KFbxThumbnailPreviewKind();
  EXPECT_STREQ(kind.GetName(), "ThumbnailPreview");
  EXPECT_STREQ(kind.GetClassName(), "KFbxImage");

  KFbxObject* plain = KFbxObject::Create(manager, "plain");
  KFbxObject* pictured = KFbxObject::Create(manager, "pictured");
  KFbxProperty::CreateOnObject(pictured, KFbxGetBuiltInDataType(eDTObject), "thumbnail");
  KFbxObject* otherCase = KFbxObject::Create(manager, "otherCase");
  KFbxProperty::CreateOnObject(otherCase, KFbxGetBuiltInDataType(eDTObject), "Thumbnail");
  const KFbxNamePair otherKind("ThumbnailPreview", "KFbxRawImage");
  EXPECT_TRUE(KFbxObjectThumbnailGenerator::CanGenerate(pictured, kind));
  EXPECT_TRUE(KFbxObjectThumbnailGenerator::CanGenerate(pictured, KFbxNamePair("ThumbnailPreview", "KFbxImage")));
  EXPECT_FALSE(KFbxObjectThumbnailGenerator::CanGenerate(pictured, otherKind));
  EXPECT_FALSE(KFbxObjectThumbnailGenerator::CanGenerate(plain, kind));
  EXPECT_FALSE(KFbxObjectThumbnailGenerator::CanGenerate(otherCase, kind));
  EXPECT_FALSE(KFbxObjectThumbnailGenerator::CanGenerate(nullptr, kind));

  KFbxObjectThumbnailGenerator* generator = KFbxObjectThumbnailGenerator::CreateForObject(pictured, kind);
  ASSERT_NE(generator, nullptr);
  EXPECT_STREQ(generator->GetName(), "");
  EXPECT_EQ(generator->GetSource(), pictured);
  EXPECT_EQ(KFbxObjectThumbnailGenerator::CreateForObject(nullptr, kind), nullptr);
  EXPECT_TRUE(generator->IsCompatible(generator));
  EXPECT_TRUE(generator->IsCompatible(KFbxObjectThumbnailGenerator::Create(pictured, "sibling")));
  EXPECT_FALSE(generator->IsCompatible(plain));
  EXPECT_FALSE(generator->IsCompatible(nullptr));
}

}  // namespace
