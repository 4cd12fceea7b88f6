// The nadir image resampled into a fish-eye photo's geometry: the pixels
// inside the photo's image circle take the ground image seen straight
// down, the others keep their value.
#include "database/elements/CdnDatabase.h"
#include "framework/CdnNumbers.h"
#include "geometry/camera/CdnCamParam.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

TEST(NadirRender, FillsTheFishEyeCircleThroughTheGroundCamera) {
  CdnImageRGBA ground(64, 64, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ground.At(x, y) = {std::uint8_t(x), std::uint8_t(y), 200, 255};
  CdnImageRGBA photo(64, 64, 1);  // cleared: what is not written stays 0
  CdnCamParam record;
  record.Init(kCameraTypeFishEyeP234Inverse, 64, 64);
  record.k[0] = record.k[1] = record.k[2] = 0.0;
  record.SetFishEyeFov(20.0, kCdnPi / 2.0);
  CdnDatabase::RenderNadirImage(ground, photo, record);
  // Focal 64 / 64 + 500 (the photo is not smaller than the ground image):
  // the axis lands on the ground image's centre, a pixel off the axis at
  // the focal times the tangent of its angle from it.
  EXPECT_EQ(photo.At(32, 32).blue, 32);
  EXPECT_EQ(photo.At(32, 32).green, 32);
  EXPECT_EQ(photo.At(32, 32).alpha, 255);
  const double theta = 1.0 * (kCdnPi / 2.0) / (2.0 * 20.0);  // one pixel off the axis
  EXPECT_EQ(photo.At(33, 32).blue, std::uint8_t(32 + 501.0 * std::tan(theta)));
  EXPECT_EQ(photo.At(33, 32).green, 32);
  // Outside the circle of radius 20 nothing is written.
  EXPECT_EQ(photo.At(32 + 21, 32).alpha, 0);
  EXPECT_EQ(photo.At(0, 0).alpha, 0);
}
