/*
 * Checks how a render record gets its output image and mask, how a spline finds neighbouring key
 * times, and how shot records are filled, replaced and freed. A record test sets size,
 * orientation, crop, channels and depth, then calls AllocateImages, which asks the installed
 * factory for rasters. That factory is a global pointer shared by the tests, so whoever installs
 * one takes it out again before the test ends. The fake factory notes the requests, while the
 * image library's own one yields real rasters whose properties are read back.
 */
#include "imaging/model/CdnRenderData.h"
#include "imaging/model/CdnImage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

using namespace zp;

namespace {

// Records what the render record asks of the image layer.
struct FakeFactory : CdnRenderImageFactory {
  struct Made {
    Kind kind;
    int bits, width, height;
  };
  std::vector<Made> made;
  int destroyed = 0;
  CdnImage* Create(Kind kind, int bits, int width, int height) override {
    made.push_back({kind, bits, width, height});
    // A made-up address that must not be dereferenced; it just has to be non-null and different
    // for each call. The request is stored first, so the first address is 0x1000 + 16 = 0x1010.
    return reinterpret_cast<CdnImage*>(static_cast<std::uintptr_t>(0x1000 + made.size() * 16));
  }
  void Destroy(CdnImage*) override { ++destroyed; }
};

class RenderData : public ::testing::Test {
protected:
  void SetUp() override { SetRenderImageFactory(&factory); }
  // TearDown runs before the fixture's members are destroyed, and also after a fatal assertion, so
  // the global pointer does not outlive the factory.
  void TearDown() override { SetRenderImageFactory(nullptr); }
  FakeFactory factory;
};

// Without the image library's factory no image is made; the missing hook is
// reported once and named by the library's start-up check.
TEST(RenderDataHooks, MissingImageFactoryIsReportedOnceAndChecked) {
  // The rest holds only if no earlier test left a factory installed.
  ASSERT_EQ(GetRenderImageFactory(), nullptr);
  CdnMissingHooks missing;
  EXPECT_FALSE(CdnCheckImagingHooks(missing));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("render image factory"), std::string::npos) << missing[0];
  CstRenderingData r;
  // The size must not be empty: with a zero size AllocateImages returns 0 before it asks for a
  // factory.
  r.outputWidth = 8;
  r.outputHeight = 4;
  // The report count lasts as long as the process. When the tests are repeated in one run it
  // starts above zero, and then no message is expected at all.
  const int before = CdnMissingHookReports(kRenderImageFactoryHook);
  testing::internal::CaptureStderr();
  r.AllocateImages(true);
  r.AllocateImages(false);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.image, nullptr);
  EXPECT_EQ(r.mask, nullptr);
  EXPECT_EQ(printed, before == 0 ? "missing hook: " + missing[0] + "\n" : std::string());
  // Each AllocateImages call adds one report, with or without a mask, although the text is printed
  // just the first time.
  EXPECT_EQ(CdnMissingHookReports(kRenderImageFactoryHook), before + 2);
  FakeFactory factory;
  SetRenderImageFactory(&factory);
  missing.clear();
  EXPECT_TRUE(CdnCheckImagingHooks(missing));
  // The factory is a local variable, so the global pointer is cleared before it goes out of scope.
  SetRenderImageFactory(nullptr);
}

// The image library's factory makes rasters of the asked kind and depth: the
// output image and its mask of the output size (crop and turn applied).
TEST(RenderDataImages, TheImageLibrarysFactoryMakesRastersOfEachKindAndDepth) {
  SetRenderImageFactory(&GetImageRenderImageFactory());
  // `image` and `mask` tell which of the two is expected. They are independent: four channels of
  // 32 bits give an image without a mask, two channels of 8 bits a mask without an image.
  struct Case {
    int channels, bits;
    bool image, mask;
  } cases[] = {{1, 8, true, true},   {1, 16, true, true},   {3, 8, true, true},
               {3, 16, true, true},  {4, 8, true, true},    {4, 16, true, true},
               {4, 32, true, false}, {3, 32, false, false}, {2, 8, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
    CstRenderingData r;
    r.outputWidth = 40;
    r.outputHeight = 30;
    // Orientation 1 is a quarter turn, so 40 x 30 comes out as 30 x 40.
    r.orientation = 1;
    r.channels = c.channels;
    r.bitsPerChannel = c.bits;
    // The result is non-zero even for three channels of 32 bits, where neither raster is made, so
    // the pointers are checked separately.
    ASSERT_NE(r.AllocateImages(true), 0);
    ASSERT_EQ(r.image != nullptr, c.image);
    if (r.image) {
      EXPECT_EQ(r.image->GetWidth(), 30);
      EXPECT_EQ(r.image->GetHeight(), 40);
      EXPECT_EQ(r.image->GetChannelCount(), c.channels);
      EXPECT_EQ(r.image->GetBitsPerChannel(), c.bits);
    }
    ASSERT_EQ(r.mask != nullptr, c.mask);
    if (r.mask) {
      EXPECT_EQ(r.mask->GetChannelCount(), 1);
      EXPECT_EQ(r.mask->GetBitsPerChannel(), c.bits);
      EXPECT_EQ(r.mask->GetWidth(), 30);
    }
    r.ReleaseImage();
    r.ReleaseMask();
    EXPECT_EQ(r.image, nullptr);
  }
  SetRenderImageFactory(nullptr);
}

TEST_F(RenderData, NewRecordAndImageSizes) {
  CstRenderingData r;
  EXPECT_EQ(r.outputWidth, 0);
  EXPECT_EQ(r.channels, 3);
  EXPECT_EQ(r.bitsPerChannel, 8);
  EXPECT_EQ(r.interpolationCode, 2);
  EXPECT_EQ(r.sfCode, 1);
  EXPECT_EQ(r.AllocateImages(true), 0);
  EXPECT_TRUE(factory.made.empty());

  r.outputWidth = 400;
  r.outputHeight = 300;
  r.orientation = 1;
  r.channels = 4;
  r.bitsPerChannel = 16;
  EXPECT_NE(r.AllocateImages(true), 0);
  // The image is requested first, then the mask.
  ASSERT_EQ(factory.made.size(), 2u);
  EXPECT_EQ(factory.made[0].kind, CdnRenderImageFactory::ColourAlpha);
  EXPECT_EQ(factory.made[0].width, 300);
  EXPECT_EQ(factory.made[0].height, 400);
  EXPECT_EQ(factory.made[0].bits, 16);
  EXPECT_EQ(factory.made[1].kind, CdnRenderImageFactory::Gray);
  EXPECT_TRUE(r.ownsImage);

  r.orientation = 0;
  // The crop's last two numbers replace the output size: the request is 100 x 50, not 400 x 300.
  r.crop = {true, 5, 5, 100, 50};
  factory.made.clear();
  EXPECT_NE(r.AllocateImages(false), 0);
  EXPECT_EQ(factory.destroyed, 2);  // the previous image and mask
  ASSERT_EQ(factory.made.size(), 1u);
  EXPECT_EQ(factory.made[0].width, 100);
  EXPECT_EQ(factory.made[0].height, 50);

  r.channels = 3;
  r.bitsPerChannel = 32;
  factory.made.clear();
  // An unsupported combination never reaches the factory, but the call still drops the earlier
  // image and leaves both pointers null.
  EXPECT_NE(r.AllocateImages(true), 0);
  EXPECT_TRUE(factory.made.empty());
  EXPECT_EQ(r.image, nullptr);
  EXPECT_EQ(r.mask, nullptr);

  r.Reset();
  EXPECT_FALSE(r.crop.set);
  EXPECT_EQ(r.outputHeight, 0);
}

// DBL_MAX stands for "no such key" in both directions, also when looking backwards. The searches
// are strict: with keys 1, 2 and 4 the key before 2 is 1, not 2 itself.
TEST(RenderDataSpline, KeyTimes) {
  CdnSplineLinear<float> s;
  EXPECT_EQ(s.FirstKeyTime(), DBL_MAX);
  for (double t : {1.0, 2.0, 4.0})
    s.SetKey(t, static_cast<float>(t));
  EXPECT_EQ(s.PrevKeyTime(3), 2.0);
  EXPECT_EQ(s.NextKeyTime(3), 4.0);
  EXPECT_EQ(s.PrevKeyTime(2), 1.0);
  EXPECT_EQ(s.NextKeyTime(1), 2.0);
  EXPECT_EQ(s.PrevKeyTime(1), DBL_MAX);
  EXPECT_EQ(s.NextKeyTime(4), DBL_MAX);
  EXPECT_EQ(s.LastKeyTime(), 4.0);
}

TEST(ShotRenderRecord, ValuesAndReplacement) {
  CdnShotRenderRecord indexed(3, true), zero(3, false);
  EXPECT_EQ(std::vector<std::int32_t>(indexed.values, indexed.values + 3), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(std::vector<std::int32_t>(zero.values, zero.values + 3), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(indexed.scale, -1.0);
  EXPECT_EQ(indexed.first, -1);
  // A count of 2^30 has to end in bad_alloc and not in a record with a wrong size.
  EXPECT_THROW(CdnShotRenderRecord(1 << 30, false), std::bad_alloc);

  CdnShotRenderRecords map;
  // The map takes over the raw pointer: replacing a key deletes the old record, and
  // FreeShotRenderRecords deletes those that remain.
  SetShotRenderRecord(map, 7, new CdnShotRenderRecord(2, false));
  SetShotRenderRecord(map, 7, new CdnShotRenderRecord(5, true));  // the first is deleted
  EXPECT_EQ(map.at(7)->count, 5);
  SetShotRenderRecord(map, 8, new CdnShotRenderRecord(1, false));
  FreeShotRenderRecords(map);
  EXPECT_TRUE(map.empty());
}

}  // namespace
