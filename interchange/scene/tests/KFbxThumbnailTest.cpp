#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>
#include <vector>

namespace {

using KitThumbnailTest = KitSceneTest;

void SetInt(KFbxProperty& property, int32_t value) {
  property.SetValue(&value, eKFbxInteger);
  ASSERT_EQ(KFbxPropertyInteger::Get(property), value);
}

// Byte counts of the fixed sizes, custom sizes (positive, computed in 64 bits,
// capped) and unknown codes.
TEST_F(KitThumbnailTest, ByteCountsOfEverySize) {
  const struct {
    int format;
    int size;
    int32_t height, width;
    int bytes;
  } cases[] = {
      {0, 64, 100, 100, 12288},
      {1, 64, 100, 100, 16384},
      {0, 128, 100, 100, 49152},
      {2, 128, 100, 100, 65536},
      {0, -1, 20, 10, 600},
      {1, -1, 20, 10, 800},
      {0, 32, 100, 100, 0},
      {0, -1, 0, 10, 0},
      {0, -1, -20, -10, 0},
      {1, -1, 46341, 46341, 0},
      {1, -1, 2147483647, 2147483647, 0},
      {1, -1, 1024, 1024, 4 << 20},
      {1, -1, 8193, 8192, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.size << " " << c.height << "x" << c.width);
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(mManager, "t");
    SetInt(thumbnail->CustomHeight, c.height);
    SetInt(thumbnail->CustomWidth, c.width);
    thumbnail->SetDataFormat(c.format);
    thumbnail->SetSize(c.size);
    EXPECT_EQ(thumbnail->GetSize(), c.size);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), c.bytes);
    EXPECT_EQ(thumbnail->GetThumbnailImage() != nullptr, c.bytes > 0);
    thumbnail->Delete();
  }
}

TEST_F(KitThumbnailTest, ImagesAreCopiedWithinWhatTheSourceHolds) {
  KFbxThumbnail* source = KFbxThumbnail::Create(mManager, "source");
  source->SetDataFormat(1);
  source->SetSize(64);
  std::vector<unsigned char> pixels(16384);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(source->SetThumbnailImage(pixels.data()));
  EXPECT_FALSE(source->SetThumbnailImage(nullptr));

  KFbxThumbnail* copy = KFbxThumbnail::Create(mManager, "copy");
  copy->Copy(*source);
  EXPECT_EQ(copy->GetDataFormat(), 1);
  EXPECT_EQ(copy->GetSize(), 64);
  ASSERT_NE(copy->GetThumbnailImage(), nullptr);
  EXPECT_NE(copy->GetThumbnailImage(), source->GetThumbnailImage());
  EXPECT_EQ(std::memcmp(copy->GetThumbnailImage(), pixels.data(), pixels.size()), 0);

  // A custom source whose properties grew after its size was set: the copy
  // reads the larger size but takes only the bytes the source holds (this
  // runs under AddressSanitizer too).
  KFbxThumbnail* custom = KFbxThumbnail::Create(mManager, "custom");
  SetInt(custom->CustomHeight, 2);
  SetInt(custom->CustomWidth, 2);
  custom->SetSize(-1);
  ASSERT_EQ(custom->GetSizeInBytes(), 12);
  const unsigned char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(custom->SetThumbnailImage(twelve));
  SetInt(custom->CustomHeight, 50);
  SetInt(custom->CustomWidth, 50);
  KFbxThumbnail* grown = KFbxThumbnail::Create(mManager, "grown");
  grown->Copy(*custom);
  EXPECT_EQ(grown->GetSizeInBytes(), 7500);
  ASSERT_NE(grown->GetThumbnailImage(), nullptr);
  EXPECT_EQ(std::memcmp(grown->GetThumbnailImage(), twelve, sizeof(twelve)), 0);

  // Copying another class changes nothing.
  KFbxObject* plain = KFbxObject::Create(mManager, "plain");
  grown->Copy(*plain);
  EXPECT_EQ(grown->GetSize(), -1);
  EXPECT_EQ(grown->GetSizeInBytes(), 7500);
}

}  // namespace
