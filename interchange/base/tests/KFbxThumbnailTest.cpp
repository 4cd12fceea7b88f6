#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KFbxThumbnailTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxThumbnailTest, FormatAndSizeFixTheBuffer) {
  KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "t");
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_STREQ(thumbnail->GetClassId().GetName(), "KFbxThumbnail");
  EXPECT_STREQ(thumbnail->GetNamePrefix(), "Thumbnail::");
  EXPECT_EQ(thumbnail->GetDataFormat(), KFbxThumbnail::eRGB_24);
  EXPECT_EQ(thumbnail->GetSize(), KFbxThumbnail::eNotSet);
  EXPECT_EQ(thumbnail->GetThumbnailImage(), nullptr);
  EXPECT_EQ(thumbnail->GetSizeInBytes(), 0);
  EXPECT_EQ(thumbnail->CustomHeight.GetInt(), 100);
  EXPECT_EQ(thumbnail->CustomWidth.GetInt(), 100);
  uint8_t bytes[4] = {};
  EXPECT_FALSE(thumbnail->SetThumbnailImage(bytes));

  struct Case {
    int format, size, width, height, bytes;
  } cases[] = {
      {1, 64, 0, 0, 16384}, {0, 64, 0, 0, 12288}, {0, 128, 0, 0, 49152}, {1, 128, 0, 0, 65536},
      {0, -1, 10, 20, 600}, {7, -1, 3, 3, 36},    {0, -1, 0, 20, 0},     {0, 32, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << "/" << c.size);
    thumbnail->SetDataFormat(c.format);
    thumbnail->CustomWidth.SetValue(&c.width, eKFbxInteger);
    thumbnail->CustomHeight.SetValue(&c.height, eKFbxInteger);
    thumbnail->SetSize(c.size);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), c.bytes);
    EXPECT_EQ(thumbnail->GetThumbnailImage() != nullptr, c.bytes > 0);
  }
  // Properties written after the size do not resize the buffer.
  int width = 10, height = 20, larger = 50;
  thumbnail->SetDataFormat(0);
  thumbnail->CustomWidth.SetValue(&width, eKFbxInteger);
  thumbnail->CustomHeight.SetValue(&height, eKFbxInteger);
  thumbnail->SetSize(KFbxThumbnail::eCustomSize);
  thumbnail->CustomWidth.SetValue(&larger, eKFbxInteger);
  EXPECT_EQ(thumbnail->GetSizeInBytes(), 600);
  // A format changed after sizing would overrun the buffer: refused.
  std::vector<uint8_t> picture(800, 5);
  thumbnail->SetDataFormat(1);
  EXPECT_FALSE(thumbnail->SetThumbnailImage(picture.data()));
  thumbnail->SetDataFormat(0);
  EXPECT_TRUE(thumbnail->SetThumbnailImage(picture.data()));
}

TEST_F(KFbxThumbnailTest, CopyHasItsOwnEqualPixels) {
  KFbxThumbnail* source = KFbxThumbnail::Create(manager, "s");
  source->SetDataFormat(KFbxThumbnail::eRGBA_32);
  source->SetSize(KFbxThumbnail::e64x64);
  std::vector<uint8_t> picture(16384);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = uint8_t(i * 7);
  ASSERT_TRUE(source->SetThumbnailImage(picture.data()));
  auto* copy = static_cast<KFbxThumbnail*>(source->Clone(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDataFormat(), KFbxThumbnail::eRGBA_32);
  EXPECT_EQ(copy->GetSize(), KFbxThumbnail::e64x64);
  ASSERT_NE(copy->GetThumbnailImage(), nullptr);
  EXPECT_NE(copy->GetThumbnailImage(), source->GetThumbnailImage());
  EXPECT_EQ(std::vector<uint8_t>(copy->GetThumbnailImage(), copy->GetThumbnailImage() + 16384), picture);
}

}  // namespace
