/*
 * Checks image objects from class registration through pixel storage to format conversion, region
 * copies and resampling. An image's width, height and encodings are properties, and the pixel
 * buffer of raw and tiled images follows from them, so a test sets the format first and then locks
 * the buffer to reach its bytes. The base image class carries the same properties but has no
 * pixels, which makes it the failing case for copying and resizing. The conversion test works on
 * plain byte arrays and needs no manager.
 */
#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class KFbxImageTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }

  // A w x h raw image whose pixels are filled from bytes.
  KFbxRawImage* MakeRaw(int componentEncoding, int pixelEncoding, int w, int h, const std::vector<uint8_t>& bytes) {
    KFbxRawImage* image = KFbxRawImage::Create(manager, "image");
    // The format must be set before locking, because it determines the size of the buffer that
    // LockWrite hands out.
    image->SetFormat(componentEncoding, pixelEncoding, w, h);
    uint8_t* pixels = image->LockWrite();
    // The copy is cut to the shorter of the two sizes. With fewer bytes, or none, the rest of the
    // new buffer keeps its zeros.
    if (pixels && !bytes.empty()) std::memcpy(pixels, bytes.data(), std::min(bytes.size(), image->GetBufferSize()));
    image->UnlockWrite();
    return image;
  }
  // Returns a copy, so the result can still be compared after the image changes. An image without
  // pixels gives an empty vector, since the range then starts and ends at null.
  static std::vector<uint8_t> Pixels(KFbxRawImage* image) {
    uint8_t* pixels = image->LockRead();
    std::vector<uint8_t> bytes(pixels, pixels + (pixels ? image->GetBufferSize() : 0));
    image->UnlockRead();
    return bytes;
  }

  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxImageTest, ImageAndPreviewClassesTakeTheirRowsAndCreateThroughTheManager) {
  struct Row {
    // Kept as a function pointer so that the class handle is requested inside the loop, under the
    // trace for its row.
    KFbxClassHandle (*classId)();
    const char* name;
    const char* parent;
    // Checked separately from the class name because the two can differ, as KFbxRawImage and
    // KFbxRaweImage do.
    const char* fbxType;
    bool creatable;
  } rows[] = {
      {&KFbxImage::ClassId, "KFbxImage", "KFbxObject", "KFbxImage", true},
      {&KFbxRawImage::ClassId, "KFbxRawImage", "KFbxImage", "KFbxRaweImage", true},
      {&KFbxTiledImage::ClassId, "KFbxTiledImage", "KFbxImage", "KFbxTiledImage", true},
      {&KFbxImageProcess::ClassId, "KFbxImageProcess", "KFbxObject", "KFbxImageProcess", false},
      {&KFbxPreviewGenerator::ClassId, "KFbxPreviewGenerator", "KFbxObject", "KFbxPreviewGenerator", false},
      {&KFbxThumbnailGenerator::ClassId, "KFbxThumbnailGenerator", "KFbxPreviewGenerator", "", false},
      {&KFbxObjectThumbnailGenerator::ClassId, "KFbxObjectThumbnailGenerator", "KFbxThumbnailGenerator", "", true},
  };
  const int objectsBefore = manager->GetObjectCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KFbxClassHandle classId = row.classId();
    ASSERT_TRUE(classId.IsValid());
    EXPECT_EQ(KFbxKitManager::FindClass(row.name), classId);
    EXPECT_STREQ(classId.GetParent().GetName(), row.parent);
    EXPECT_STREQ(classId.GetFbxTypeName(), row.fbxType);
    // Classes without a type name cannot be found by one, so their rows skip this lookup.
    if (*row.fbxType) {
      EXPECT_EQ(manager->FindClassByFbxType(row.fbxType, ""), classId);
    }
    KFbxObject* object = manager->CreateObject(classId, "made");
    // Classes marked as not creatable must give null here instead of an object of some parent
    // class.
    ASSERT_EQ(object != nullptr, row.creatable);
    if (!object) continue;
    EXPECT_EQ(object->GetClassId(), classId);
    EXPECT_STREQ(object->GetClassId().GetName(), row.name);
    EXPECT_STREQ(object->GetName(), "made");
    // Creation records exactly one object with the manager and Delete takes it out again, so no
    // row affects the counts of the next.
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore + 1);
    object->Delete();
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore);
  }
  // The typed Create functions must refuse these classes just as CreateObject does.
  EXPECT_EQ(KFbxImageProcess::Create(manager, "p"), nullptr);
  EXPECT_EQ(KFbxThumbnailGenerator::Create(manager, "g"), nullptr);
}

TEST_F(KFbxImageTest, NewImagesAreEmpty8BitRgbaWithoutPixels) {
  KFbxImage* base = KFbxImage::Create(manager, "base");
  KFbxRawImage* raw = KFbxRawImage::Create(manager, "raw");
  KFbxTiledImage* tiled = KFbxTiledImage::Create(manager, "tiled");
  for (KFbxImage* image : std::initializer_list<KFbxImage*>{base, raw, tiled}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 0);
    EXPECT_EQ(image->GetHeight(), 0);
    EXPECT_EQ(image->GetPixelFormat(), (KFbxPixelFormat{eKFbx8Bit, eKFbxRGBA}));
    EXPECT_STREQ(image->PixelEncoding.GetEnumValue(3), "BGRA");
    EXPECT_STREQ(image->ComponentEncoding.GetEnumValue(2), "32bitfloat");
    EXPECT_TRUE(image->Url.IsValid());
    // Zero width and height mean zero bytes, and then no buffer exists to lock for reading or
    // writing.
    EXPECT_EQ(image->LockRead(), nullptr);
    EXPECT_EQ(image->LockWrite(), nullptr);
  }
  // The class defaults are not rewritten by later objects of the class.
  KFbxRawImage* second = KFbxRawImage::Create(manager, "second");
  EXPECT_EQ(second->PixelEncoding.GetInt(), eKFbxRGBA);
  // Four names even after several images exist; adding them again for each new object would raise
  // this number.
  EXPECT_EQ(second->PixelEncoding.GetEnumCount(), 4);
  // Writing the format of the base image gives it no pixels.
  base->SetFormat(eKFbx8Bit, eKFbxRGB, 4, 4);
  EXPECT_EQ(base->LockWrite(), nullptr);
  EXPECT_FALSE(base->ResizeWidth(2, KFbxImage::eBox));
}

TEST_F(KFbxImageTest, BufferIsReallocatedOnlyWhenTheByteSizeChanges) {
  for (bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "tiled" : "raw");
    KFbxImage* image = tiled ? static_cast<KFbxImage*>(KFbxTiledImage::Create(manager, "t"))
                             : static_cast<KFbxImage*>(KFbxRawImage::Create(manager, "r"));
    // 2 * 3 pixels with 3 components of 2 bytes make 36 bytes.
    image->SetFormat(eKFbx16Bit, eKFbxRGB, 2, 3);
    uint8_t* pixels = image->LockWrite();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::count(pixels, pixels + 36, 0), 36);
    // A mark in the last byte shows later whether the buffer was kept (7) or replaced by a zeroed
    // one (0).
    pixels[35] = 7;
    image->UnlockWrite();
    image->SetFormat(eKFbx16Bit, eKFbxRGB, 2, 3);  // same values: pixels stay
    EXPECT_EQ(image->LockRead()[35], 7);
    // 3 * 3 pixels with 4 components of 1 byte are again 36 bytes. The bytes are kept as they are
    // and not converted to the new format.
    image->SetFormat(eKFbx8Bit, eKFbxRGBA, 3, 3);  // same byte count (36): pixels stay
    EXPECT_EQ(image->LockRead()[35], 7);
    int width = 4;
    // Writes the property directly instead of calling SetFormat, and the buffer must follow all
    // the same: 4 * 3 * 4 = 48 bytes.
    image->Width.SetValue(&width, eKFbxInteger);  // 48 bytes: a new zeroed buffer
    pixels = image->LockRead();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::count(pixels, pixels + 48, 0), 48);
    // An impossible size gives no buffer instead of a huge allocation.
    image->SetFormat(eKFbx32BitFloat, eKFbxRGBA, 1 << 20, 1 << 20);
    // 2^20 * 2^20 pixels of 16 bytes would be 2^44 bytes, a product that does not fit in 32 bits.
    EXPECT_EQ(image->LockRead(), nullptr);
    // A negative dimension must also end in a null buffer.
    image->SetFormat(eKFbx8Bit, eKFbxRGB, -2, 5);
    EXPECT_EQ(image->LockRead(), nullptr);
    image->Delete();
  }
}

TEST_F(KFbxImageTest, ImageProcessMatchesFrameBufferFilterBits) {
  // KFbxImageProcess cannot be created itself, so the test derives a minimal class that supplies
  // Process.
  struct KitInvert : KFbxImageProcess {
    KitInvert(KFbxKitManager* manager, const char* name) : KFbxImageProcess(manager, name) {}
    bool Process(KFbxImage*) override { return true; }
  };
  auto* process = static_cast<KitInvert*>(KFbxCreateObjectOf<KitInvert>(manager, "p", nullptr, nullptr, nullptr));
  ASSERT_NE(process, nullptr);
  // -1 has all bits set, so the default matches any nonzero filter, such as 4.
  EXPECT_EQ(process->FrameBufferFilter.GetInt(), -1);
  EXPECT_TRUE(process->HasFrameBufferFilter(4));
  int filter = 2;
  process->FrameBufferFilter.SetValue(&filter, eKFbxInteger);
  // The property now holds 2, binary 10. Filter 1 shares no bit with it; filter 3, binary 11,
  // shares one, and a single common bit is enough.
  EXPECT_FALSE(process->HasFrameBufferFilter(1));
  EXPECT_TRUE(process->HasFrameBufferFilter(3));
  process->Delete();
}

TEST(KFbxConvertPixelsTest, ComponentsKeepTheirMeaningAcrossFormats) {
  auto f32 = [](float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // Writes the low byte first, the way a little-endian machine stores 16-bit components in a
  // buffer.
  auto u16 = [](std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> b;
    for (uint16_t v : values) {
      b.push_back(uint8_t(v & 0xff));
      b.push_back(uint8_t(v >> 8));
    }
    return b;
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> b;
    for (const auto& p : parts)
      b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  // Each case converts one pixel. From 16 to 8 bits the value is divided by 257, not shifted: 256
  // gives 0 and 257 gives 1. The way back multiplies, so 255 becomes 65535. Floats are clamped to
  // 0..1, scaled and rounded: 0.5 * 255 = 127.5 gives 128, and 0.5 * 65535 = 32767.5 gives 32768.
  struct Case {
    const char* what;
    KFbxPixelFormat from;
    std::vector<uint8_t> in;
    KFbxPixelFormat to;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"RGB to RGBA: alpha 0", {eKFbx8Bit, eKFbxRGB}, {1, 2, 3}, {eKFbx8Bit, eKFbxRGBA}, {1, 2, 3, 0}},
      {"RGBA to BGR: alpha dropped, red and blue swapped",
       {eKFbx8Bit, eKFbxRGBA},
       {1, 2, 3, 4},
       {eKFbx8Bit, eKFbxBGR},
       {3, 2, 1}},
      {"BGRA to RGBA keeps alpha", {eKFbx8Bit, eKFbxBGRA}, {1, 2, 3, 4}, {eKFbx8Bit, eKFbxRGBA}, {3, 2, 1, 4}},
      {"16-bit to 8-bit", {eKFbx16Bit, eKFbxRGB}, u16({65535, 256, 257}), {eKFbx8Bit, eKFbxRGB}, {255, 0, 1}},
      {"8-bit to 16-bit", {eKFbx8Bit, eKFbxRGB}, {255, 1, 0}, {eKFbx16Bit, eKFbxRGB}, u16({65535, 257, 0})},
      {"float to 8-bit",
       {eKFbx32BitFloat, eKFbxRGB},
       cat({f32(0.5f), f32(-1.0f), f32(2.0f)}),
       {eKFbx8Bit, eKFbxRGB},
       {128, 0, 255}},
      {"float to 16-bit",
       {eKFbx32BitFloat, eKFbxRGB},
       cat({f32(0.5f), f32(0.0f), f32(1.0f)}),
       {eKFbx16Bit, eKFbxRGB},
       u16({32768, 0, 65535})},
      {"8-bit to float",
       {eKFbx8Bit, eKFbxRGB},
       {255, 0, 51},
       {eKFbx32BitFloat, eKFbxRGB},
       cat({f32(255 * (1.0f / 255.0f)), f32(0.0f), f32(51 * (1.0f / 255.0f))})},
      {"unknown destination encoding converts nothing", {eKFbx8Bit, eKFbxRGB}, {1, 2, 3}, {eKFbx8Bit, 4}, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with 9 so that bytes the conversion leaves alone stay visible. The case with the
    // unknown encoding passes only if all three are still 9.
    std::vector<uint8_t> out(c.expected.size(), 9);
    KFbxConvertPixels(c.to, c.in.data(), c.from, 1, 1, out.data());
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(KFbxImageTest, RegionCopiesClipConvertAndRefuseOutsideStarts) {
  // 3 x 2 RGB source, pixel value = 10 * index.
  std::vector<uint8_t> bytes;
  // Pixel p holds 10p, 10p + 1 and 10p + 2, so any byte found in a target tells both its source
  // pixel and its component.
  for (int p = 0; p < 6; ++p)
    bytes.insert(bytes.end(), {uint8_t(10 * p), uint8_t(10 * p + 1), uint8_t(10 * p + 2)});
  KFbxRawImage* source = MakeRaw(eKFbx8Bit, eKFbxRGB, 3, 2, bytes);
  KFbxRawImage* target = MakeRaw(eKFbx8Bit, eKFbxBGRA, 2, 2, {});
  // Overhanging copy from (1, 0): clipped to 2 x 2, converted to BGRA.
  ASSERT_TRUE(KFbxImage::CopyRegion(*target, 0, 0, *source, 1, 0, 5, 5));
  // Starting at column 1, the copy takes source pixels 1 and 2 from the first row, 4 and 5 from
  // the second. Pixel 1 is 10, 11, 12 and arrives as 12, 11, 10 with alpha 0, because the source
  // has none.
  EXPECT_EQ(Pixels(target), (std::vector<uint8_t>{12, 11, 10, 0, 22, 21, 20, 0, 42, 41, 40, 0, 52, 51, 50, 0}));
  // A size that overhangs is clipped, but a start outside either image is refused: each row is one
  // step past an edge of the 2 x 2 target or the 3 x 2 source, or one step before it.
  const struct {
    int dx, dy, sx, sy;
  } outside[] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 2}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& o : outside)
    EXPECT_FALSE(KFbxImage::CopyRegion(*target, o.dx, o.dy, *source, o.sx, o.sy, 1, 1));
  // A base image has no pixels to give.
  KFbxImage* empty = KFbxImage::Create(manager, "empty");
  empty->SetFormat(eKFbx8Bit, eKFbxRGB, 3, 2);
  EXPECT_FALSE(KFbxImage::CopyRegion(*target, 0, 0, *empty, 0, 0, 1, 1));
  // Region forms: same format copies bytes as they are.
  uint8_t outside_pixels[3 * 2 * 3] = {};
  // Describes memory owned by the test as a 3 x 2 picture, so the copies run between an image and
  // a plain array.
  KFbxImageRegion region{outside_pixels, eKFbx8Bit, eKFbxRGB, 0, 0, 3, 2};
  ASSERT_TRUE(KFbxImage::CopyRegion(region, 0, 0, *source, 0, 0, 3, 2));
  EXPECT_EQ(std::vector<uint8_t>(outside_pixels, outside_pixels + 18), bytes);
  ASSERT_TRUE(KFbxImage::CopyRegion(*source, 2, 1, region, 0, 0, 1, 1));
  // The pixel at (2, 1) has index 1 * 3 + 2 = 5 and starts at byte 15. It held 50 and now holds
  // the first byte of the region, 0.
  EXPECT_EQ(Pixels(source)[15], 0);
}

TEST_F(KFbxImageTest, CopyAndCloneTakeFormatAndPixels) {
  KFbxRawImage* source = MakeRaw(eKFbx8Bit, eKFbxRGB, 2, 1, {1, 2, 3, 4, 5, 6});
  auto* clone = static_cast<KFbxRawImage*>(source->Clone(0));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetPixelFormat(), (KFbxPixelFormat{eKFbx8Bit, eKFbxRGB}));
  EXPECT_EQ(Pixels(clone), Pixels(source));
  // Equal pixels at different addresses: the clone has a buffer of its own.
  EXPECT_NE(clone->LockRead(), source->LockRead());
}

TEST_F(KFbxImageTest, ResizingResamplesEightBitPicturesAlongOneAxis) {
  // 4 x 1 RGBA: red 0, 100, 200, 40; alpha 7.
  KFbxRawImage* image = MakeRaw(eKFbx8Bit, eKFbxRGBA, 4, 1, {0, 1, 2, 7, 100, 1, 2, 7, 200, 1, 2, 7, 40, 1, 2, 7});
  // Asking for the present width or for zero is refused and leaves the image unchanged.
  EXPECT_FALSE(image->ResizeWidth(4, KFbxImage::eBox));
  EXPECT_FALSE(image->ResizeWidth(0, KFbxImage::eBox));
  EXPECT_EQ(image->GetWidth(), 4);
  // Halving with a box filter: window of width 1 around 0 and 2, i.e. taps
  // 0..1 and 1..3 (the right tap dropped), equal weights.
  ASSERT_TRUE(image->ResizeWidth(2, KFbxImage::eBox));
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetHeight(), 1);
  std::vector<uint8_t> pixels = Pixels(image);
  ASSERT_EQ(pixels.size(), 8u);
  EXPECT_EQ(pixels[0], 50);   // (0 + 100) / 2
  // The truncation happens per tap: 33 + 66 + 13 = 112. Summing first would give 340 / 3 = 113.
  EXPECT_EQ(pixels[4], 112);  // 100/3 + 200/3 + 40/3, each truncated
  // In a picture with four components the fourth is written as 255; the 7 from the source is not
  // filtered.
  EXPECT_EQ(pixels[3], 255);
  EXPECT_EQ(pixels[7], 255);

  // Along columns, RGB: no fourth component is written.
  KFbxRawImage* column = MakeRaw(eKFbx8Bit, eKFbxRGB, 1, 2, {10, 20, 30, 50, 60, 70});
  // Going from 2 rows to 4 puts the centres half a row apart, at 0, 0.5, 1 and 1.5. Output row r
  // starts at byte 3 * r.
  ASSERT_TRUE(column->ResizeHeight(4, KFbxImage::eTriangle));
  EXPECT_EQ(column->GetWidth(), 1);
  EXPECT_EQ(column->GetHeight(), 4);
  pixels = Pixels(column);
  ASSERT_EQ(pixels.size(), 12u);
  EXPECT_EQ(pixels[0], 10);  // centre 0: the first row alone
  EXPECT_EQ(pixels[3], 30);  // centre 0.5: both rows, half each
  EXPECT_EQ(pixels[9], 50);  // centre 1.5 clipped to the last row

  // Other component encodings are not resampled.
  KFbxRawImage* wide = MakeRaw(eKFbx16Bit, eKFbxRGB, 2, 2, {});
  // The refusal must come before anything is modified, so the width is still 2 afterwards.
  EXPECT_FALSE(wide->ResizeWidth(1, KFbxImage::eGaussian));
  EXPECT_EQ(wide->GetWidth(), 2);
}

}  // namespace
