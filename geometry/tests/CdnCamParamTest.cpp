/*
 * Exercises the camera record and its lens helpers through initialisation, projection and
 * back-projection, distortion inverses, fish-eye limits and pose geometry. Most cameras are built
 * by one helper that calls Init, after which a test changes only the fields it studies. Many
 * checks are round trips, so an error in either direction shows up as a mismatch. Others use
 * sentinel outputs to prove that a refused projection writes nothing. Tolerances are tight on
 * purpose and vary with the conditioning of each case.
 */
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/FishEye186.h"
#include "geometry/camera/RadialDistortion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

using namespace zp;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Init derives focal length, aspect and principal point from these arguments, so tests set
// distortion, pose or an altered type after this call.
CdnCamParam initialised(std::int32_t type, int width, int height) {
  CdnCamParam c;
  c.Init(type, width, height);
  return c;
}

// One row of the Init table. expectedHeight is separate from height because a height of -1 asks
// Init to derive one from the width, for instance 2000 for 3000 with type 0x71.
struct InitCase {
  const char* name;
  std::int32_t type;
  int width, height;
  double expectedHeight, focal, aspect;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class CamInit : public testing::TestWithParam<InitCase> {};

}  // namespace

TEST(CdnCamParam, DefaultRecord) {
  const CdnCamParam c;
  EXPECT_FALSE(c.valid);
  EXPECT_EQ(c.type, 0x71);
  EXPECT_EQ(c.focal, 10.0);
  EXPECT_EQ(c.aspect, 1.0);
  EXPECT_EQ(c.rotation.m00, 1.0);
  EXPECT_EQ(c.rotation.m01, 0.0);
  EXPECT_EQ(c.fishEyeRadius, 0.0);
}

TEST_P(CamInit, HeightFocalAndAspect) {
  const InitCase& p = GetParam();
  const CdnCamParam c = initialised(p.type, p.width, p.height);
  EXPECT_EQ(c.height, p.expectedHeight);
  // The tolerance is relative because the focal lengths in the table run from about 123 to 2917
  // pixels.
  EXPECT_NEAR(c.focal, p.focal, 1e-9 * p.focal);  // 186 degrees is 1.623156204 to 1e-10
  EXPECT_NEAR(c.aspect, p.aspect, 1e-12);
  EXPECT_EQ(c.principalX, p.width * 0.5);
  EXPECT_EQ(c.principalY, p.expectedHeight * 0.5);
}

// The expected values are written as formulas. A full turn over 4000 pixels gives a focal length
// of about 636.6, and halving the spherical height from 2000 to 1000 halves the aspect. The
// cylindrical height 551 is a whole number close to the ideal 551.33, so its aspect is about
// 0.9994, not 1. For the fish-eye rows the focal length is a 200 pixel radius divided by half the
// field of view.
INSTANTIATE_TEST_SUITE_P(Table, CamInit,
                         testing::Values(InitCase{"Rectilinear", 0x71, 3000, -1, 2000, 3000 * 35.0 / 36.0, 1.0},
                                         InitCase{"SphericalDefault", 0x13, 4000, -1, 2000, 4000 / (2 * kPi), 1.0},
                                         InitCase{"SphericalHalfHeight", 0x13, 4000, 1000, 1000, 4000 / (2 * kPi), 0.5},
                                         InitCase{"Cylindrical", 0x14, 1000, -1, 551, 1000 / (2 * kPi),
                                                  551 / (std::sqrt(3.0) * 1000 / kPi)},
                                         InitCase{"Equidistant", 0x48, 1000, 800, 800, 200 / (kPi / 2), 1.0},
                                         InitCase{"FishEye186", 0x19, 1000, 800, 800, 200 / 1.623156204, 1.0}),
                         [](const testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

// The world-to-camera rotation is the transpose of the camera-to-world one.
TEST(CdnCamParam, RotationTransposedIsTheInverseRotation) {
  CdnCamParam c;
  c.rotation = CdnMatrix33(0, 0, 1, 1, 0, 0, 0, 1, 0);  // no symmetric entries
  double out[9];
  c.GetRotationTransposed(out);
  // Column 0 of the rotation, (0, 1, 0), becomes the first output row. A routine that forgot to
  // transpose would return 0, 0, 1 there.
  const double expected[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(out[i], expected[i]) << i;
  // Rotating a general vector out and back also checks that FromArray reads the nine values in the
  // order in which GetRotationTransposed writes them.
  const CdnVect3<double> d(0.3, -1.2, 2.0);
  const CdnVect3<double> back = CdnMatrix33::FromArray(out) * (c.rotation * d);
  EXPECT_NEAR((back - d).Length(), 0.0, 1e-15);
}

TEST(CdnCamParam, FishEyeFieldOfView) {
  EXPECT_NEAR(initialised(0x48, 1000, 800).GetFishEyeFov(), kPi, 1e-9);
  // This is 186 degrees in radians, twice the half angle 1.623156204 used in the Init table.
  EXPECT_NEAR(initialised(0x19, 1000, 800).GetFishEyeFov(), 3.2463124087094526, 1e-9);
}

TEST(CdnCamParam, UnknownCodeRefused) {
  CdnCamParam c = initialised(0x71, 100, 100);
  // The type is changed after Init, so the principal point is still valid and can serve as the
  // fallback of UndistortPixel. Unproject signals the refusal with a zero vector, and Project with
  // false and an untouched output.
  c.type = 0x11;
  const double p[3] = {0.1, 0.2, 1.0}, pixel[2] = {5, 5};
  double out[2] = {-7, -7};
  EXPECT_FALSE(c.Project(p, out));
  EXPECT_EQ(out[0], -7.0);
  EXPECT_EQ(c.Unproject(pixel), CdnVect3<double>(0, 0, 0));
  EXPECT_EQ(c.UndistortPixel(pixel), CdnVect2<double>(c.principalX, c.principalY));
}

TEST(CdnCamParam, RectilinearRefusesPointsBehind) {
  const CdnCamParam c = initialised(0x71, 100, 100);
  // Depths of -1e-9 and 1e-9 pin the switch to the plane through the camera centre: a tiny
  // positive depth must still project.
  const double behind[3] = {0.1, 0.1, -1e-9}, front[3] = {0.1, 0.1, 1e-9};
  double out[2];
  EXPECT_FALSE(c.Project(behind, out));
  EXPECT_TRUE(c.Project(front, out));
}

// Project then Unproject recovers the direction for every valid code with
// distortion, and UndistortPixel of a projection is the pinhole projection.
TEST(CdnCamParam, ProjectUnprojectRoundTripForEveryCode) {
  const std::int32_t codes[] = {0x13, 0x14, 0x19, 0x21, 0x31, 0x41, 0x48, 0x51, 0x58, 0x61, 0x68, 0x71, 0x78};
  const double coefficients[3] = {-0.08, 0.02, 0.01};
  const double points[][3] = {{0.1, -0.2, 1.0}, {-0.3, 0.25, 2.0}, {0.02, 0.01, 0.5}};
  for (const std::int32_t code : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    CdnCamParam c = initialised(code, 1200, 900);
    // The high hex digit selects the distortion law and the low digit the projection: 0x48 has law
    // 4 and projection 8. Codes of law 1 keep zero coefficients.
    const int law = (code >> 4) & 0xF;
    for (int i = 0; i < 3; ++i)
      c.k[i] = law > 1 ? coefficients[i] : 0.0;
    for (const auto& p : points) {
      double pixel[2] = {0, 0};
      ASSERT_TRUE(c.Project(p, pixel));
      const CdnVect3<double> ray = c.Unproject(pixel), dir(p[0], p[1], p[2]);
      // Both vectors are made unit first, so the length of the ray that Unproject returns does not
      // matter.
      EXPECT_NEAR((ray / ray.Length() - dir / dir.Length()).Length(), 0.0, 1e-9);
      // Only codes ending in 1 are compared with the pinhole formula, since the other projections
      // are not of the form focal * x / z.
      if ((code & 0xF) == 1) {
        const CdnVect2<double> u = c.UndistortPixel(pixel);
        EXPECT_NEAR(u.x, c.focal * p[0] / p[2] + c.principalX, 1e-7);
        EXPECT_NEAR(u.y, c.focal * c.aspect * p[1] / p[2] + c.principalY, 1e-7);
      }
    }
  }
}

TEST(CdnCamParam, ZeroCoefficientsAreIdentity) {
  const double zero[3] = {0, 0, 0};
  for (const double r : {0.0, 0.3, 1.7}) {
    // The comparison is exact: with zero coefficients the inverse must return r itself, without
    // rounding, and that includes r = 0.
    EXPECT_EQ(RadialP3Inverse(zero, r), r);
    EXPECT_EQ(RadialP35Inverse(zero, r), r);
    EXPECT_EQ(RadialP234Inverse(zero, r), r);
  }
}

TEST(RadialDistortion, InversesUndoPolynomials) {
  // k1 > 0 takes the delta >= 0 branch of the cubic, k1 < 0 the other.
  for (const double k1 : {0.3, -0.3}) {
    const double k[3] = {k1, 0.05, -0.02};
    for (const double r : {0.05, 0.3, 0.6}) {
      SCOPED_TRACE(testing::Message() << k1 << " " << r);
      // Each radius is distorted and then inverted by the matching law, so the expected value is
      // the starting radius and no reference table is needed.
      EXPECT_NEAR(RadialP3Inverse(k, RadialP3(k, r)), r, 1e-12);
      EXPECT_NEAR(RadialP35Inverse(k, RadialP35(k, r)), r, 1e-12);
      EXPECT_NEAR(RadialP234Inverse(k, RadialP234(k, r)), r, 1e-12);
    }
  }
  // A root of the opposite sign to rd gives rd back.
  const double negative[3] = {-1.0, 0, 0};
  const double rd = 1.0;  // r - r^3 = 1 has only the root r ~ -1.32
  EXPECT_EQ(RadialP3Inverse(negative, rd), rd);
  double x, y;
  const double k[3] = {0.2, 0, 0};
  // The point (0.3, 0.4) has radius 0.5, where r + 0.2 r^3 is 0.525. The inverse must shrink the
  // radius back and keep the direction.
  RadialP3Apply2D(k, 0.3, 0.4, &x, &y);
  double bx, by;
  RadialP3Inverse2D(k, x, y, &bx, &by);
  EXPECT_NEAR(bx, 0.3, 1e-12);
  EXPECT_NEAR(by, 0.4, 1e-12);
}

// Coefficients far from 1 make the cubic's closed form cancel, overflow or
// underflow; the inverse stays as accurate as the polynomial is well
// conditioned (r within 1e-14 relative of the radius).
TEST(RadialDistortion, CubicInverseForExtremeCoefficients) {
  // At k1 = 1e-20 the cubic term is lost in rounding and rd equals r, while at 1e200 and r = 0.5
  // rd is about 1.25e199. The same relative tolerance must hold at both ends.
  for (const double k1 : {1e-20, -1e-20, 1e-110, -1e-110, 1e-300, 1e200, -1e-3}) {
    const double k[3] = {k1, 0.0, 0.0};
    for (const double r : {0.05, 0.5}) {
      SCOPED_TRACE(testing::Message() << k1 << " " << r);
      const double rd = RadialP3(k, r);
      EXPECT_NEAR(RadialP3Inverse(k, rd), r, 1e-14 * r);
      EXPECT_NEAR(RadialP35Inverse(k, rd), r, 1e-14 * r);
      double x = 0.0, y = 0.0;
      // The factors 0.6 and 0.8 form a unit direction, as 0.36 + 0.64 = 1, so the 2D inverse sees
      // the radius rd and must return r along the same direction.
      RadialP3Inverse2D(k, 0.6 * rd, 0.8 * rd, &x, &y);
      EXPECT_NEAR(x, 0.6 * r, 1e-14 * r);
      EXPECT_NEAR(y, 0.8 * r, 1e-14 * r);
    }
  }
  // Through a camera: a direct cubic law with a negligible coefficient
  // undistorts like the pinhole model.
  CdnCamParam c = initialised(0x21, 3000, -1);
  c.k[0] = 1e-110;
  const double point[3] = {0.3, -0.2, 1.0};
  double pixel[2] = {0.0, 0.0};
  ASSERT_TRUE(c.Project(point, pixel));
  const CdnVect2<double> u = c.UndistortPixel(pixel);
  // With so small a coefficient the undistorted pixel must match focal * x / z plus the principal
  // point. The aspect factor is left out of the y check below, so that check also needs an aspect
  // of 1.
  EXPECT_NEAR(u.x, c.focal * 0.3 + c.principalX, 1e-9);
  EXPECT_NEAR(u.y, -c.focal * 0.2 + c.principalY, 1e-9);
}

// Small quartic law coefficients leave the closed forms with the root near
// the radius lost to cancellation; the inverse still finds it.
TEST(RadialDistortion, QuarticInverseForSmallCoefficients) {
  for (const double s : {1e-4, 1e-8, 1e-12, 1e-20}) {
    // The first three rows isolate one coefficient each; the other three combine them with mixed
    // and all-negative signs, so the terms partly cancel or add up.
    const double table[][3] = {{s, 0, 0}, {0, s, 0}, {0, 0, s}, {-s, s, -s}, {s, -s, s}, {-s, -s, -s}};
    for (const auto& k : table)
      for (const double r : {0.05, 0.3, 0.7}) {
        SCOPED_TRACE(testing::Message() << k[0] << " " << k[1] << " " << k[2] << " " << r);
        // The radius is distorted with the same small coefficients first, so the exact answer is
        // known to be r even where rd and r differ by only a few units in the last place.
        const double rd = RadialP234(k, r);
        EXPECT_NEAR(RadialP234Inverse(k, rd), r, 1e-14);
        double x = 0.0, y = 0.0;
        RadialP234Inverse2D(k, 0.6 * rd, 0.8 * rd, &x, &y);
        EXPECT_NEAR(x, 0.6 * r, 1e-14);
        EXPECT_NEAR(y, 0.8 * r, 1e-14);
      }
  }
  CdnCamParam c = initialised(0x61, 3000, -1);
  // The same small-coefficient case through a whole camera, so that UndistortPixel is covered as
  // well as the bare inverse.
  c.k[0] = c.k[1] = c.k[2] = 1e-12;
  const double point[3] = {0.3, -0.2, 1.0};
  double pixel[2] = {0.0, 0.0};
  ASSERT_TRUE(c.Project(point, pixel));
  const CdnVect2<double> u = c.UndistortPixel(pixel);
  EXPECT_NEAR(u.x, c.focal * 0.3 + c.principalX, 1e-9);
  EXPECT_NEAR(u.y, -c.focal * 0.2 + c.principalY, 1e-9);
}

// A point on the optical axis behind a fish-eye camera has no single image
// point: it is refused with the output untouched, while the axis in front
// images the centre and a point just off the axis behind lies outside the
// image circle.
TEST(CdnCamParam, FishEyeRefusesTheAxisBehind) {
  for (const std::int32_t code : {0x48, 0x78, 0x19}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    const CdnCamParam c = initialised(code, 1000, 800);
    // The second entry is slightly off the axis, by about 7e-7 of its depth, and must still count
    // as on it. The last entry is the camera centre itself, which has no direction and is refused
    // too.
    for (const auto& behind : {std::array<double, 3>{0, 0, -1}, {1e-6, -1e-6, -2}, {0, 0, -1e-9}, {0, 0, 0}}) {
      double out[2] = {-7.0, -7.0};
      EXPECT_FALSE(c.Project(behind.data(), out));
      EXPECT_EQ(out[0], -7.0);
      EXPECT_EQ(out[1], -7.0);
    }
    // front is 5e-7 off the axis and must hit the centre exactly, so near-axis points are snapped,
    // not approximated. offBehind is about 0.01 rad from the rear axis, far enough to have a
    // defined direction.
    const double front[3] = {1e-6, 0, 2}, offBehind[3] = {1e-2, 0, -1};
    double out[2] = {0.0, 0.0};
    ASSERT_TRUE(c.Project(front, out));
    EXPECT_EQ(out[0], c.principalX);
    EXPECT_EQ(out[1], c.principalY);
    ASSERT_TRUE(c.Project(offBehind, out));
    // The angle from the front axis is about 3.13 rad, well past half the field of view. Project
    // still returns true, so success alone does not mean that the pixel lies inside the image
    // circle.
    EXPECT_GT(out[0] - c.principalX, c.fishEyeRadius);
  }
}

TEST(FishEye186, ProfileEndsAndInverse) {
  // The profile is scaled so that the radius at the edge equals the edge angle, about 1.6232.
  EXPECT_NEAR(FishEye186AngleToRadius(kFishEye186HalfFov), kFishEye186HalfFov, 1e-12);
  for (const double theta : {0.0, 0.2, 0.9, 1.5}) {
    // Starting at -1 shows that the angle is really written, which matters for theta = 0, where a
    // zero start would pass unnoticed.
    double back = -1.0;
    EXPECT_TRUE(FishEye186RadiusToAngle(FishEye186AngleToRadius(theta), &back));
    EXPECT_NEAR(back, theta, 1e-12);
  }
  double theta = 0.0;
  // A radius of 1.7 lies beyond the edge value, so there is no angle to return.
  EXPECT_FALSE(FishEye186RadiusToAngle(1.7, &theta));
}

TEST(CdnCamParam, EpipolarDistance) {
  CdnCamParam a = initialised(0x71, 1000, 800), b = initialised(0x71, 1000, 800);
  // Both cameras distort, so p1 and p2 are distorted pixels. The distance can only come out as
  // zero if the distortion is removed before the epipolar test.
  a.k[0] = b.k[0] = -0.05;
  b.position = {1.0, 0.1, 0.0};
  b.rotation = RotationVectorToQuaternion({0.02, -0.1, 0.01}).GetMatrix();
  const double world[3] = {0.3, -0.2, 5.0};
  double p1[2], p2[2];
  ASSERT_TRUE(a.ProjectWorldPoint(world, p1));
  ASSERT_TRUE(b.ProjectWorldPoint(world, p2));
  EXPECT_NEAR(EpipolarDistance(a, b, p1, p2), 0.0, 1e-9);
  // The baseline runs mainly along x, so the epipolar lines are close to horizontal and a shift of
  // 10 pixels in y moves the point clearly off its line.
  const double off[2] = {p2[0], p2[1] + 10.0};
  EXPECT_GT(EpipolarDistance(a, b, p1, off), 1.0);
  // Same centre: zero fundamental matrix, distance 0.
  CdnCamParam c = b;
  // c keeps b's rotation but has no baseline to a, so no epipolar line is defined, and the
  // function must return exactly 0 even for the shifted pixel.
  c.position = a.position;
  EXPECT_EQ(EpipolarDistance(a, c, p1, off), 0.0);
}

TEST(CdnCamParam, PoseOperationsAgree) {
  CdnCamParam c = initialised(0x71, 640, 480);
  c.position = {1, 2, 3};
  c.rotation = RotationVectorToQuaternion({0.1, 0.2, -0.3}).GetMatrix();
  double p[12], w2c[12], inv[12];
  c.GetProjectionMatrix(p);
  c.GetWorldToCamera(w2c);
  // World-to-camera is inverted to give camera-to-world, whose last column, at indices 3, 7 and
  // 11, is the camera position.
  InvertAffine3x4(inv, w2c);
  // The inverse maps the camera origin back to the centre.
  EXPECT_NEAR(inv[3], 1.0, 1e-12);
  EXPECT_NEAR(inv[7], 2.0, 1e-12);
  EXPECT_NEAR(inv[11], 3.0, 1e-12);
  const double world[3] = {1.5, 1.8, 6.0};
  double pixel[2];
  ASSERT_TRUE(c.ProjectWorldPoint(world, pixel));
  // The 3 x 4 matrix is linear and cannot carry distortion. It matches ProjectWorldPoint after
  // division by h[2] because this camera's coefficients are left as Init set them.
  const double h[3] = {p[0] * world[0] + p[1] * world[1] + p[2] * world[2] + p[3],
                       p[4] * world[0] + p[5] * world[1] + p[6] * world[2] + p[7],
                       p[8] * world[0] + p[9] * world[1] + p[10] * world[2] + p[11]};
  EXPECT_NEAR(pixel[0], h[0] / h[2], 1e-9);
  EXPECT_NEAR(pixel[1], h[1] / h[2], 1e-9);
  double ray[3];
  c.GetPixelRay(ray, pixel);
  // The ray is compared with the direction from the centre (1, 2, 3) to the point, which is (0.5,
  // -0.2, 3). Both are made unit, so only direction counts.
  const CdnVect3<double> toPoint(world[0] - 1, world[1] - 2, world[2] - 3), r(ray[0], ray[1], ray[2]);
  EXPECT_NEAR((r / r.Length() - toPoint / toPoint.Length()).Length(), 0.0, 1e-12);
  // The third column of the camera-to-world rotation is the camera's z axis in world coordinates,
  // the viewing direction that IsPointInFront is given.
  const double axis[3] = {c.rotation.m02, c.rotation.m12, c.rotation.m22};
  EXPECT_TRUE(IsPointInFront(c, axis, world));
}
