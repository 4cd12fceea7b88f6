// Panorama reprojection: where face pixels look, and a round trip through the
// cube.
#include "imaging/model/CdnPanorama.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace zp;

namespace {

// Red = column, green = row, so a sample tells where it was taken.
std::unique_ptr<CdnImageRGBA16> CoordinatePanorama(int w, int h) {
  auto pano = std::make_unique<CdnImageRGBA16>(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pano->At(x, y) = {0, static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(x), 65535};
  return pano;
}

TEST(Panorama, SphereFacesLookWhereTheyShould) {
  auto pano = CoordinatePanorama(4096, 2048);
  CdnImageRGBA16* face = nullptr;
  struct Case {
    int face;
    double column, row;
  } cases[] = {{0, 2048, 1024}, {1, 3072, 1024}, {3, 1024, 1024}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SphereToCubeFace(*pano, &face, c.face, 4096 / 4, Bilinear));
    ASSERT_EQ(face->GetWidth(), 1024);
    const CdnRGBA16 p = face->At(512, 512);
    EXPECT_NEAR(p.red, c.column, 2) << c.face;
    EXPECT_NEAR(p.green, c.row, 2) << c.face;
  }
  ASSERT_TRUE(SphereToCubeFace(*pano, &face, 4, 1024, Bilinear));
  EXPECT_LT(face->At(512, 512).green, 2);
  delete face;
}

TEST(Panorama, CylinderFacesAndTheirBlackBands) {
  auto pano = CoordinatePanorama(2000, 300);
  CdnImageRGBA16* face = nullptr;
  CylinderToCubeFace(*pano, &face, 0, Bilinear);
  ASSERT_EQ(face->GetWidth(), 636);             // R = 318.31, h = 318
  EXPECT_NEAR(face->At(318, 318).red, 250, 1);  // front covers columns 0..500
  EXPECT_NEAR(face->At(318, 318).green, 150, 1);
  EXPECT_EQ(face->At(318, 0).alpha, 0);  // above the cylinder: not written
  EXPECT_EQ(face->At(318, 635).alpha, 0);

  // The same holder for the up face: cleared, and its centre never written.
  CdnImageRGBA16* kept = face;
  CylinderToCubeFace(*pano, &face, 4, Bilinear);
  EXPECT_EQ(face, kept);
  EXPECT_EQ(face->At(318, 318).alpha, 0);
  EXPECT_EQ(face->At(317, 317).alpha, 0);
  delete face;
}

double RoundTripPsnr(const CdnImageColor& pano, bool swapFrontBack) {
  const int N = pano.GetHeight(), S = 2 * N / 4;
  std::unique_ptr<CdnImageColor> faces[6];
  CdnImageColor* raw[6];
  for (int f = 0; f < 6; ++f) {
    CdnImageColor* face = nullptr;
    EXPECT_TRUE(SphereToCubeFace(pano, &face, f, S, Bilinear));
    faces[f].reset(face);
    raw[f] = face;
  }
  if (swapFrontBack) std::swap(raw[0], raw[2]);
  CdnImageColor* sphere = nullptr;
  EXPECT_TRUE(CubeToSphere(&sphere, N, raw, Bilinear));
  std::unique_ptr<CdnImageColor> owned(sphere);
  EXPECT_EQ(sphere->GetWidth(), 2 * N);
  EXPECT_EQ(sphere->GetHeight(), N);
  double squared = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < 2 * N; ++x) {
      const double d = double(sphere->At(x, y).blue) - pano.At(x, y).blue;
      squared += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (squared / (2.0 * N * N)));
}

// Six faces of an equirectangular panorama, joined back into a sphere at the
// same resolution. A checkerboard of 40-pixel squares keeps more than 17 dB
// (bilinear twice over hard edges: 19.9 dB here), a smooth pattern more than
// 30 dB; faces in the wrong place fall far below.
TEST(Panorama, RoundTripThroughTheCube) {
  const int N = 256;
  CdnImageColor checker(2 * N, N, 1), smooth(2 * N, N, 1);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < 2 * N; ++x) {
      const std::uint8_t v = ((x / 40) + (y / 40)) % 2 == 0 ? 230 : 25;
      checker.At(x, y) = {v, static_cast<std::uint8_t>(255 - v), v};
      const double s = 128 + 90 * std::sin(x * 6.283185307 * 3 / (2 * N)) * std::cos(y * 3.141592654 * 2 / N);
      const auto sv = static_cast<std::uint8_t>(s);
      smooth.At(x, y) = {sv, sv, sv};
    }
  const double checkerPsnr = RoundTripPsnr(checker, false);
  const double smoothPsnr = RoundTripPsnr(smooth, false);
  std::printf("round trip: checkerboard %.2f dB, smooth %.2f dB\n", checkerPsnr, smoothPsnr);
  EXPECT_GT(checkerPsnr, 17.0);
  EXPECT_GT(smoothPsnr, 30.0);
  EXPECT_LT(RoundTripPsnr(checker, true), checkerPsnr - 5);
}

}  // namespace
