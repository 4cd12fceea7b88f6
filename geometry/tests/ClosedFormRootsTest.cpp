/*
 * Tests the closed-form polynomial solvers and the camera resection routines. The solver cases run
 * through one parameterised test that checks the returned slot count and then each slot, where NaN
 * is an expected value. The resection tests share a synthetic camera and seeded world points: they
 * project the points with ToCamera, recover a pose or projection from the result and compare it
 * with the camera they started from.
 */
#include "geometry/ClosedFormRoots.h"
#include "geometry/PolyRoots.h"
#include "geometry/camera/RadialDistortion.h"
#include "geometry/projective/Resection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zp;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One polynomial with the slots its solver must fill. A lower degree uses only the first degree +
// 1 entries of c.
struct RootCase {
  const char* name;
  double c[5];  // leading coefficient first
  int degree;   // 2, 3 or 4
  int count;
  double expected[4];  // NaN where the slot must be NaN
  double tolerance;
};

class ClosedFormRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(ClosedFormRoots, SlotsAndNaNs) {
  const RootCase& t = GetParam();
  // The filler is a plain number, so a slot expected to be NaN fails if the solver leaves it
  // unwritten.
  double out[4] = {-999, -999, -999, -999};
  int n = 0;
  if (t.degree == 2)
    n = closedform::SolveQuadratic(t.c[0], t.c[1], t.c[2], out);
  else if (t.degree == 3)
    n = closedform::SolveCubic(t.c[0], t.c[1], t.c[2], t.c[3], out);
  else
    n = SolveQuarticClosedForm(t.c[0], t.c[1], t.c[2], t.c[3], t.c[4], out);
  // The count is the number of slots, not of real roots: CubeRootOfTwo returns 3 with one number
  // and two NaNs. It must match before the loop uses it as a bound.
  ASSERT_EQ(n, t.count);
  for (int i = 0; i < n; ++i) {
    // NaN compares unequal to everything, itself included, so it needs its own check.
    if (std::isnan(t.expected[i]))
      EXPECT_TRUE(std::isnan(out[i])) << "slot " << i << " = " << out[i];
    else
      EXPECT_NEAR(out[i], t.expected[i], t.tolerance) << "slot " << i;
  }
}

// Slot order is part of the expectation. QuarticTwoReal is (x - 1)(x - 2)(x^2 + 1) and puts 2
// before 1. QuarticToQuadratic has two zero leading coefficients, so it returns only two slots,
// the roots of 0.1x^2 + x - 0.8. The cubic and quartic whose roots are all real and distinct are
// expected to give NaN in each slot.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedFormRoots,
    ::testing::Values(
        RootCase{"QuadTwo", {2, -6, 4}, 2, 2, {1, 2}, 1e-12}, RootCase{"QuadDouble", {1, 2, 1}, 2, 1, {-1}, 1e-12},
        RootCase{"QuadNone", {1, 0, 1}, 2, 0, {}, 0},
        RootCase{"CubeRootOfTwo", {1, 0, 0, -2}, 3, 3, {1.2599210498948732, kNaN, kNaN}, 1e-12},
        RootCase{"CubicThreeReal", {1, -6, 11, -6}, 3, 3, {kNaN, kNaN, kNaN}, 0},
        RootCase{"QuarticTwoReal", {1, -3, 3, -3, 2}, 4, 4, {2, 1, kNaN, kNaN}, 1e-9},
        RootCase{"QuarticSmall", {0.01, 0.02, 0.05, 1, -0.8}, 4, 4, {kNaN, kNaN, 0.75912, -5.24151}, 1e-5},
        RootCase{"QuarticAllNaN", {-0.2, 0, 0, 1, -0.3}, 4, 4, {kNaN, kNaN, kNaN, kNaN}, 0},
        RootCase{"QuarticFourReal", {1, -10, 35, -50, 24}, 4, 4, {kNaN, kNaN, kNaN, kNaN}, 0},
        RootCase{"QuarticToQuadratic", {0, 0, 0.1, 1, -0.8}, 4, 2, {-10.744562646538029, 0.744562646538029}, 1e-9}),
    [](const auto& info) { return std::string(info.param.name); });

// A literal 0 must pick one overload without ambiguity in each namespace.
TEST(ClosedFormRoots, LiteralZeroArgumentsResolve) {
  double out[4];
  EXPECT_EQ(closedform::SolveQuadratic(1, 0, -4, out), 2);
  EXPECT_DOUBLE_EQ(out[1], 2.0);
  // This overload returns an allocated record instead of filling an array, so the test must
  // release it with PolyRootsFree.
  mth::PolyRoots* roots = mth::SolveQuadratic(1, 0, -4, true);
  ASSERT_NE(roots, nullptr);
  EXPECT_EQ(roots->count, 2);
  mth::PolyRootsFree(roots);
}

TEST(ClosedFormRoots, RadialP234InverseUsesRealNonNegativeSlots) {
  const double k[3] = {0.05, 0.02, 0.01};  // k1, k2, k3
  const double r = 0.6;
  // The input of the inverse is the forward value at r, so the expected answer is r itself.
  EXPECT_NEAR(RadialP234Inverse(k, RadialP234(k, r)), r, 1e-9);
}

// ---------------------------------------------------------------------------

struct Camera {
  // Row-major 3x4: indices 3, 7 and 11 hold the translation, the rest the rotation.
  double pose[12];  // [R | t]
};

Camera MakeCamera() {
  // Rotation about (1, 2, 3) by 0.4 rad, translation keeps points in front.
  const double ax = 1 / std::sqrt(14.0), ay = 2 / std::sqrt(14.0), az = 3 / std::sqrt(14.0), th = 0.4;
  // Rodrigues' formula, with v = 1 - cos. World points have coordinates within 2 of zero, so they
  // lie at most 2 * sqrt(3), about 3.46, from the origin; with a translation of 8 along z their
  // depth stays above 4.5.
  const double c = std::cos(th), s = std::sin(th), v = 1 - c;
  Camera cam{{ax * ax * v + c, ax * ay * v - az * s, ax * az * v + ay * s, 0.3, ay * ax * v + az * s, ay * ay * v + c,
              ay * az * v - ax * s, -0.2, az * ax * v - ay * s, az * ay * v + ax * s, az * az * v + c, 8.0}};
  return cam;
}

CdnVect3<double> ToCamera(const Camera& c, const CdnVect3<double>& x) {
  const double* p = c.pose;
  return {p[0] * x.x + p[1] * x.y + p[2] * x.z + p[3], p[4] * x.x + p[5] * x.y + p[6] * x.z + p[7],
          p[8] * x.x + p[9] * x.y + p[10] * x.z + p[11]};
}

// The fixed seed restarts the same sequence on each call, so a shorter list is a prefix of a
// longer one.
std::vector<CdnVect3<double>> WorldPoints(int n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<CdnVect3<double>> pts;
  for (int i = 0; i < n; ++i)
    pts.push_back({u(rng), u(rng), u(rng)});
  return pts;
}

TEST(Resection, DLTRecoversProjectionUpToScale) {
  const Camera cam = MakeCamera();
  const auto world = WorldPoints(8);
  std::vector<CdnVect3<double>> rays;
  for (const auto& x : world)
    rays.push_back(ToCamera(cam, x) * 2.5);  // any length
  double p[12];
  ASSERT_TRUE(ResectDLT(rays, world, p));
  // The linear solution is fixed only up to a factor. Dividing by the known depth entry, 8, gives
  // that factor, and its sign shows which way the solution faces.
  const double scale = p[11] / cam.pose[11];
  EXPECT_GT(scale, 0.0);  // first point in front
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(p[i] / scale, cam.pose[i], 1e-9) << i;
  // The centre is the world point that the camera maps to its own origin, hence the zero length.
  const CdnVect3<double> centre = CameraCentreFromProjection(p);
  EXPECT_NEAR(ToCamera(cam, centre).Length(), 0.0, 1e-9);

  // Each point gives two equations and a projection has 11 unknowns up to scale, so five points
  // give only 10.
  rays.resize(5);
  std::vector<CdnVect3<double>> five(world.begin(), world.begin() + 5);
  EXPECT_FALSE(ResectDLT(rays, five, p));
}

TEST(Resection, ThreePointsContainsTruePose) {
  const Camera cam = MakeCamera();
  const auto world = WorldPoints(3);
  double rays[9], w[9];
  for (int i = 0; i < 3; ++i) {
    const auto y = ToCamera(cam, world[i]) * 3.0;
    for (int j = 0; j < 3; ++j) {
      rays[3 * i + j] = y[j];
      w[3 * i + j] = world[i][j];
    }
  }
  // Three points allow up to four poses, so the test looks for the true one among them.
  double poses[4][12];
  const int n = ResectThreePoints(rays, w, poses);
  ASSERT_GE(n, 1);
  EXPECT_NEAR(std::hypot(rays[0], rays[1], rays[2]), 1.0, 1e-15);  // normalised in place
  // Takes the worst entry error of each pose and keeps the smallest, so one candidate must match
  // in all twelve entries.
  double best = 1e9;
  for (int s = 0; s < n; ++s) {
    double err = 0.0;
    for (int i = 0; i < 12; ++i)
      err = std::max(err, std::fabs(poses[s][i] - cam.pose[i]));
    best = std::min(best, err);
  }
  EXPECT_LT(best, 1e-9);
}

TEST(Resection, POSITAndDecomposition) {
  const Camera cam = MakeCamera();
  // A nearly orthographic view (far camera) so that POSIT converges tightly.
  Camera far = cam;
  // At depth 400 the points' own depth spread is under 1 percent, close to the scaled orthographic
  // view that POSIT starts from.
  far.pose[11] = 400.0;
  const auto world = WorldPoints(10);
  std::vector<CdnVect3<double>> image;
  for (const auto& x : world) {
    const auto y = ToCamera(far, x);
    image.push_back({y.x / y.z, y.y / y.z, 1.0});
  }
  double pose[12];
  ASSERT_TRUE(ResectPOSIT(image, world, pose));
  // Column 3 is the translation, whose size is about 400, so its tolerance is scaled by that much.
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(pose[i], far.pose[i], i % 4 == 3 ? 1e-6 * 400 : 1e-6) << i;

  std::vector<CdnVect3<double>> line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  EXPECT_FALSE(ResectPOSIT(image, line, pose));
  image.resize(3);
  EXPECT_FALSE(ResectPOSIT(image, world, pose));

  // K [R | t] decomposes back into K (upper triangular, K22 = 1) and R.
  const double k[9] = {800, 2, 320, 0, 790, 240, 0, 0, 1};
  double p[12];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // Builds p = K [R | t] entry by entry; the sum needs a cleared start.
      p[4 * r + c] = 0;
      for (int m = 0; m < 3; ++m)
        p[4 * r + c] += k[3 * r + m] * cam.pose[4 * m + c];
    }
  double kk[9], pp[16];
  DecomposeProjection(p, kk, pp);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(kk[i], k[i], 1e-9) << i;
  // pp is a row-major 4x4, so its stride is 4; this loop compares the rotation block.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(pp[4 * r + c], cam.pose[4 * r + c], 1e-12);
  EXPECT_EQ(pp[15], 1.0);
}

}  // namespace
