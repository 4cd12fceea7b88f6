/*
 * Drives CfcMagnifierImage without a window: a subclass supplies the magnifier size and counts
 * repaint requests. The tests pass rasters to ShowRaster and read the pixels back from
 * GetViewImage, while ImageToWidget is checked on its own.
 */
#include "imaging/model/CdnPixelConversion.h"
#include "imaging/view/CfcMagnifierImage.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

class TestMagnifier : public CfcMagnifierImage {
public:
  using CfcMagnifierImage::CfcMagnifierImage;
  int size = 256;
  int repaints = 0;

protected:
  int GetMagnifierSize() const override { return size; }
  void RequestRepaint() override { ++repaints; }
};

TEST(MagnifierImage, ViewSideFollowsPreferenceAndZoom) {
  TestMagnifier m({10.25, 20.5}, 2.0, 200);
  m.ShowRaster(nullptr);
  // The side is the magnifier size divided by the zoom: 256 / 2 = 128 here, and 256 / 3 cut to 85
  // below. The same zoom keeps the same image object.
  EXPECT_EQ(m.GetViewImage()->width(), 128);
  const QImage* kept = m.GetViewImage();
  m.ShowRaster(nullptr);
  EXPECT_EQ(m.GetViewImage(), kept);
  m.SetZoom(3.0);
  m.ShowRaster(nullptr);
  EXPECT_EQ(m.GetViewImage()->width(), 85);
  EXPECT_EQ(m.GetViewImage()->format(), QImage::Format_RGB888);
  // One repaint for each ShowRaster call, even with a null raster; SetZoom adds none.
  EXPECT_EQ(m.repaints, 3);
  EXPECT_EQ(m.GetCenter().x, 10.25);
  EXPECT_EQ(m.GetCenter().y, 20.5);
}

TEST(MagnifierImage, CopiesColourRgbaAndFloatPixels) {
  TestMagnifier m({0, 0}, 64.0, 255);  // S = 4
  CdnImageColor colour(4, 4, 1);
  colour.At(1, 2) = {10, 20, 30};
  m.ShowRaster(&colour);
  EXPECT_EQ(m.GetViewImage()->pixel(1, 2), qRgb(30, 20, 10));

  CdnImageRGBA rgba(4, 4, 1);
  rgba.At(3, 0) = {1, 2, 3, 0};
  m.ShowRaster(&rgba);
  EXPECT_EQ(m.GetViewImage()->pixel(3, 0), qRgb(3, 2, 1));

  CdnImageRGBA32 hdr(4, 4, 1);
  const float values[] = {12.9f, 255.0f, 256.0f, 300.7f, -1.0f};
  // Floats lose their fraction and then wrap to 8 bits instead of being clamped: 300.7 gives 300 -
  // 256 = 44, and -1 gives 255.
  const int expected[] = {12, 255, 0, 44, 255};
  for (int k = 0; k < 5; ++k) {
    hdr.At(0, 0) = {0, 0, values[k], 0};
    m.ShowRaster(&hdr);
    EXPECT_EQ(qRed(m.GetViewImage()->pixel(0, 0)), expected[k]) << values[k];
  }
  // From 8-bit RGBA by conversion (v x 257) the 8-bit values come back.
  CdnImageRGBA source(4, 4, 1);
  // 40 becomes 40 x 257 = 0x2828, whose low byte is 40 again.
  source.At(2, 2) = {40, 50, 60, 70};
  CdnImageRGBA32 converted(source);
  m.ShowRaster(&converted);
  EXPECT_EQ(m.GetViewImage()->pixel(2, 2), qRgb(60, 50, 40));

  // A grey raster copies nothing but still repaints; a small raster is read
  // only where it has pixels.
  const int before = m.repaints;
  CdnImageGray8 grey(4, 4, 1);
  m.ShowRaster(&grey);
  EXPECT_EQ(m.GetViewImage()->pixel(2, 2), qRgb(60, 50, 40));
  CdnImageColor tiny(1, 1, 1);
  m.ShowRaster(&tiny);
  EXPECT_EQ(m.repaints, before + 2);
}

TEST(MagnifierImage, ImageToWidget) {
  TestMagnifier m({100, 50}, 3.0, 255);
  const CdnPoint2 middle = m.ImageToWidget(100, 50);
  EXPECT_EQ(middle.x, 127.5);
  EXPECT_EQ(middle.y, 127.5);
  // One image pixel to the right moves 3 widget pixels at zoom 3: 127.5 + 3.
  EXPECT_EQ(m.ImageToWidget(101, 50).x, 130.5);
}

}  // namespace
