/*
 * Sends points and rays through the pinhole and fish-eye cameras and checks that each mapping
 * undoes the other within a tolerance. The pinhole tests start from exact values at the defaults,
 * then add a pose, lens terms and the projection matrix. The fish-eye tests first pin the edge and
 * centre of the image circle, then go from ray to pixel and back. The last test builds a fish-eye
 * camera from a lens record and uses the record's own unprojection as the reference.
 */
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/LensModels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {

using V2 = CdnVect2<double>;
using V3 = CdnVect3<double>;
constexpr double kLensPi = 3.14159265358979323846;

TEST(LensModels, DefaultPinholeCamera) {
  CdnDistoCamera3 cam;
  // The default camera divides by depth and adds nothing: (2, 4, 2) gives (2/2, 4/2). The way back
  // puts z at 1, so this ray is not of unit length.
  const V2 pixel = cam.CameraPointToPixel({2, 4, 2});
  EXPECT_EQ(pixel.x, 1.0);
  EXPECT_EQ(pixel.y, 2.0);
  const V3 ray = cam.PixelToCameraRay(pixel);
  EXPECT_EQ(ray, V3(1, 2, 1));
  V2 out;
  // A point at depth zero or behind the camera has no visible pixel, so the call must report
  // failure for both.
  EXPECT_FALSE(cam.CameraPointToVisiblePixel({1, 1, 0}, &out));
  EXPECT_FALSE(cam.CameraPointToVisiblePixel({1, 1, -2}, &out));
  EXPECT_FALSE(cam.IsPixelInImage({-0.5, 3}));
  EXPECT_TRUE(cam.IsPixelInImage({1e9, 1e9}));
}

TEST(LensModels, PinholeRoundTripsAndPose) {
  const CdnMatrix33 a = RotationVectorToQuaternion({0.1, -0.2, 0.05}).GetMatrix();
  const V3 centre(1, 2, -3);
  // The zero vector gives a lens without distortion, the second one a lens with it. Both must
  // survive the same round trips.
  for (const V3& k : {V3(0, 0, 0), V3(-0.08, 0.02, 0.01)}) {
    SCOPED_TRACE(k.x);
    CdnDistoCamera234 cam(centre, a, 800, 1.05, 320, 240, k);
    EXPECT_LT((cam.GetCentre() - centre).Length(), 1e-12);
    for (const V2& p : {V2(320, 240), V2(10, 30), V2(600, 420)}) {
      // Scaling the ray by 3 moves the point away along the same line, so the pixel must not
      // change.
      const V2 back = cam.CameraPointToPixel(cam.PixelToCameraRay(p) * 3.0);
      EXPECT_NEAR(back.x, p.x, 1e-6);
      EXPECT_NEAR(back.y, p.y, 1e-6);
      const V2 world = cam.WorldDirectionToPixel(cam.PixelToWorldRay(p));
      EXPECT_NEAR(world.x, p.x, 1e-6);
    }
    // The projection matrix agrees with the distortion-free projection.
    if (k.x == 0) {
      // The twelve values are three rows of four, taking a homogeneous world point to h. This map
      // is linear, so it can match the camera only where k is zero, and only after h[0] and h[1]
      // are divided by h[2].
      double p[12];
      cam.GetProjectionMatrix(p);
      const V3 x(0.5, -0.2, 4.0);
      const double h[3] = {p[0] * x.x + p[1] * x.y + p[2] * x.z + p[3], p[4] * x.x + p[5] * x.y + p[6] * x.z + p[7],
                           p[8] * x.x + p[9] * x.y + p[10] * x.z + p[11]};
      const V2 direct = cam.CameraPointToPixel(a * (x - centre));
      EXPECT_NEAR(h[0] / h[2], direct.x, 1e-9);
      EXPECT_NEAR(h[1] / h[2], direct.y, 1e-9);
    }
  }
}

TEST(LensModels, FishEyeMappings) {
  CdnFishEye3Camera fe;
  fe.cx = 500;
  fe.cy = 400;
  fe.radius = 380;
  fe.fov = kLensPi;  // 180 degrees
  fe.limitStale = true;
  // Zero coefficients, angular mapping: the half field lands on the circle.
  const double half = fe.fov / 2;
  // A unit vector tilted from the axis by half the field, since 0.6 and 0.8 squared sum to 1. With
  // a field of 180 degrees it lies across the axis, and its pixel must be 380 from the centre.
  const V3 edge(std::sin(half) * 0.6, std::sin(half) * 0.8, std::cos(half));
  const V2 p = fe.CameraPointToPixel(edge);
  EXPECT_NEAR(std::hypot(p.x - fe.cx, p.y - fe.cy), fe.radius, 1e-9);
  // The pixel is pulled towards the centre by one part in 1e9, so that rounding cannot put it just
  // outside the circle.
  EXPECT_TRUE(fe.IsPixelInImage({p.x - 1e-9 * (p.x - fe.cx), p.y - 1e-9 * (p.y - fe.cy)}));
  // A point on the axis has no sideways direction to scale, yet it must give the exact centre.
  const V2 axis = fe.CameraPointToPixel({0, 0, 5});
  EXPECT_EQ(axis.x, fe.cx);
  EXPECT_EQ(axis.y, fe.cy);
  V2 vis;
  // Half the field is about 1.571 radians, so a tilt of 1.7 is refused and a tilt of 1.0 is
  // accepted.
  EXPECT_FALSE(fe.CameraPointToVisiblePixel({0, std::sin(1.7), std::cos(1.7)}, &vis));
  EXPECT_TRUE(fe.CameraPointToVisiblePixel({0, std::sin(1.0), std::cos(1.0)}, &vis));

  // Equisolid angle (s = 1/2): pixel -> ray -> pixel, with and without terms.
  fe.sineFactor = 0.5;
  for (const double k1 : {0.0, 0.03}) {
    fe.k[0] = k1;
    fe.k[1] = k1 / 3;
    fe.k[2] = -k1 / 5;
    // Set again after the coefficients are written directly, before the next mapping uses them.
    fe.limitStale = true;
    for (const V3& d : {V3(0.3, -0.2, 0.9), V3(-0.6, 0.1, 0.4), V3(0.01, 0.02, 1)}) {
      // The returned ray has unit length, so the direction is normalised before the two are
      // compared.
      const V3 u = d / d.Length();
      const V3 back = fe.PixelToCameraRay(fe.CameraPointToPixel(u));
      EXPECT_LT((back - u).Length(), 1e-9) << k1;
    }
  }
}

}  // namespace

// The fish-eye camera of a photo's record maps pixels as the record does
// when the lens has no distortion, and its circle is the record's.
TEST(LensModels, FishEyeCameraOfARecordAgreesWithTheRecord) {
  CdnCamParam record;
  record.Init(kCameraTypeFishEyeP234Inverse, 640, 480);
  record.k[0] = record.k[1] = record.k[2] = 0.0;
  record.SetFishEyeFov(200.0, 170.0 * kCdnPi / 180.0);
  const CdnFishEye3Camera camera = MakeFishEyeCamera(record);
  EXPECT_DOUBLE_EQ(camera.cx, record.principalX);
  EXPECT_DOUBLE_EQ(camera.radius, 200.0);
  EXPECT_NEAR(camera.fov, 170.0 * kCdnPi / 180.0, 1e-9);
  for (const auto& [u, v] : {std::pair{320.0, 240.0}, {400.0, 300.0}, {150.0, 250.0}, {500.0, 240.0}}) {
    SCOPED_TRACE(testing::Message() << u << "," << v);
    const double pixel[2] = {u, v};
    CdnVect3<double> expected = record.Unproject(pixel);
    // The record's vector is brought to unit length because the camera's ray has unit length.
    expected = expected / std::sqrt(expected.Dot(expected));
    const CdnVect3<double> ray = camera.PixelToCameraRay({u, v});
    EXPECT_NEAR(ray.x, expected.x, 1e-9);
    EXPECT_NEAR(ray.y, expected.y, 1e-9);
    EXPECT_NEAR(ray.z, expected.z, 1e-9);
  }
  // One pixel inside and one pixel outside the radius of 200 pin down the edge of the circle.
  EXPECT_TRUE(camera.IsPixelInImage({320.0 + 199.0, 240.0}));
  EXPECT_FALSE(camera.IsPixelInImage({320.0 + 201.0, 240.0}));
}
