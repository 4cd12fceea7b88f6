// The equirectangular lens record (type 19, 2000 x 1000) against the plain
// longitude/latitude formula, in camera axes (x right, y down, z forward).
#include "geometry/camera/CdnCamParam.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace geometry_lens_record_test {
namespace {

constexpr double kLensPi = 3.14159265358979323846;

CdnCamParam EquirectangularRecord() {
  CdnCamParam record;
  InitLensRecord(record, 19, 2000);
  record.height = 1000;
  record.principalY = 500;
  return record;
}

struct DirectionCase {
  double x, y, z;
  double u, v;
};

}  // namespace

TEST(LensRecord, EquirectangularRecordMapsLongitudeAndLatitudeOntoTheImage) {
  CdnCamParam fresh;
  InitLensRecord(fresh, 19, 2000);
  EXPECT_EQ(fresh.type, 19);
  EXPECT_EQ(fresh.width, 2000);
  EXPECT_EQ(fresh.height, 1000) << "the type's own default height";
  EXPECT_EQ(fresh.principalX, 1000);
  EXPECT_EQ(fresh.principalY, 500);
  const CdnCamParam record = EquirectangularRecord();
  const DirectionCase cases[] = {
      {0, 0, 1, 1000, 500},   // ahead: the centre
      {1, 0, 0, 1500, 500},   // right: a quarter turn
      {-3, 0, 0, 500, 500},   // left, any length
      {0, -1, 0, 1000, 0},    // straight up: the top row
      {0, 1, 1, 1000, 750},   // 45 degrees down
      {0, 0, -1, 2000, 500},  // behind: the seam
      {1, -1, 1, 1250, 500 - 1000 * std::asin(1 / std::sqrt(3.0)) / kLensPi},
  };
  for (const DirectionCase& c : cases) {
    const double direction[3] = {c.x, c.y, c.z};
    double pixel[2] = {-1, -1};
    ASSERT_TRUE(ProjectDirectionToPixel(record, pixel, direction)) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(pixel[0], c.u, 1e-9) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(pixel[1], c.v, 1e-9) << c.x << " " << c.y << " " << c.z;
  }
  // Arbitrary directions against the formula.
  for (int i = 0; i < 50; ++i) {
    const double direction[3] = {std::sin(i * 1.3) * 2, std::cos(i * 0.7), std::sin(i * 0.4 + 1)};
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    double pixel[2];
    ASSERT_TRUE(ProjectDirectionToPixel(record, pixel, direction));
    EXPECT_NEAR(pixel[0], 1000 + 1000 * std::atan2(direction[0], direction[2]) / kLensPi, 1e-9);
    EXPECT_NEAR(pixel[1], 500 + 1000 * std::asin(direction[1] / length) / kLensPi, 1e-9);
  }
  const double none[3] = {0, 0, 0};
  double pixel[2];
  EXPECT_FALSE(ProjectDirectionToPixel(record, pixel, none));
}
}  // namespace geometry_lens_record_test
