// The magnifier's view of an equirectangular panorama: every pixel shows the
// panorama where its viewing ray's longitude and latitude fall, through the
// panorama's own orientation; unsupported images and degenerate axes give
// nothing.
#include "tools/CfcPanoramaView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {

using PV3 = CdnVect3<double>;

constexpr double kViewPi = 3.14159265358979323846;

// 1000 x 500: red = u / 4, green = v / 2, blue 7.
std::unique_ptr<CdnImageT<CdnColor>> PanoramaViewGradient() {
  auto image = std::make_unique<CdnImageT<CdnColor>>(1000, 500, 0);
  for (int v = 0; v < 500; ++v)
    for (int u = 0; u < 1000; ++u)
      image->At(u, v) = CdnColor{7, std::uint8_t(v / 2), std::uint8_t(u / 4)};
  return image;
}

CdnCamParam PanoramaViewOriented(double yaw) {
  CdnCamParam camera;
  const double c = std::cos(yaw), s = std::sin(yaw);
  // Camera to world: a turn about the vertical (y) axis.
  const double m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      camera.rotation(i, j) = m[3 * i + j];
  return camera;
}

}  // namespace

TEST(PanoramaView, PixelsShowThePanoramaAtTheirRaysLongitudeAndLatitude) {
  const auto panorama = PanoramaViewGradient();
  struct Case {
    double yaw;
    PV3 forward, right;
  } cases[] = {
      {0.0, {0, 0, 1}, {1, 0, 0}},
      {0.7, {0.6, -0.3, 0.74}, {1, 0.2, -0.5}},
      {-1.2, {-0.2, 0.4, 1}, {1, 0, 0.3}},
  };
  const int side = 40;
  const double angle = 0.004;
  for (const Case& k : cases) {
    const CdnCamParam camera = PanoramaViewOriented(k.yaw);
    const auto view = RenderPanoramaView(*panorama, camera, k.forward, k.right, angle, side);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetWidth(), side);
    // The axes built independently: forward, right made perpendicular, down.
    const PV3 f = k.forward * (1.0 / k.forward.Length());
    PV3 r = k.right - f * f.Dot(k.right);
    r = r * (1.0 / r.Length());
    const PV3 d = f.Cross(r);
    const double t = std::tan(angle);
    for (int j = 0; j < side; j += 7)
      for (int i = 0; i < side; i += 5) {
        const PV3 w = f + r * ((i + 0.5 - side / 2.0) * t) + d * ((j + 0.5 - side / 2.0) * t);
        const PV3 local = camera.rotation.Transposed() * w;
        const double u = 500 + 1000 * std::atan2(local.x, local.z) / (2 * kViewPi);
        const double v = 250 + 500 * std::asin(local.y / local.Length()) / kViewPi;
        const CdnColor c = view->At(i, j);
        EXPECT_NEAR(c.red, u / 4, 1.5) << k.yaw << " " << i << "," << j;
        EXPECT_NEAR(c.green, v / 2, 1.5) << k.yaw << " " << i << "," << j;
        EXPECT_EQ(c.blue, 7);
      }
    // Right of the centre lies east (larger u) when the row axis points east.
    if (k.yaw == 0.0) { EXPECT_GT(view->At(side - 1, side / 2).red, view->At(0, side / 2).red); }
  }

  EXPECT_EQ(RenderPanoramaView(*panorama, PanoramaViewOriented(0), {0, 0, 1}, {0, 0, 2}, angle, side), nullptr)
      << "row axis along the view";
  EXPECT_EQ(RenderPanoramaView(*panorama, PanoramaViewOriented(0), {0, 0, 1}, {1, 0, 0}, angle, 0), nullptr);
  const CdnImageT<CdnColor16> deep(10, 5, 0);
  EXPECT_EQ(RenderPanoramaView(deep, PanoramaViewOriented(0), {0, 0, 1}, {1, 0, 0}, angle, side), nullptr);
}
