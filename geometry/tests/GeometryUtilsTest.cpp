/*
 * Tests reprojection residuals across camera types and a set of small geometric helpers. The
 * residual tests either project a point and feed the pixel back, or compare with a formula written
 * out in the test. The helper tests use hand-solvable inputs, and several preset the outputs to
 * odd values to show whether a call wrote them.
 */
#include "geometry/CdnQuaternion.h"
#include "geometry/GeometryUtils.h"
#include "geometry/camera/ReprojectionResidual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zp;

TEST(ReprojectionResidual, ExactObservationGivesZeroForEveryType) {
  const std::int32_t codes[] = {0x12, 0x13, 0x14, 0x19, 0x21, 0x31, 0x41, 0x48, 0x51, 0x58, 0x61, 0x68, 0x71, 0x78};
  for (const std::int32_t code : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    CdnCamParam c;
    c.Init(code, 1600, 1200);
    // Codes whose second hex digit is 1 keep the k values that Init gave them; the others get
    // nonzero ones.
    if (((code >> 4) & 0xF) > 1) {
      c.k[0] = -0.05;
      c.k[1] = 0.01;
      c.k[2] = 0.002;
    }
    c.position = {0.5, -0.2, 1.0};
    c.rotation = RotationVectorToQuaternion({0.05, 0.1, -0.02}).GetMatrix();
    const CdnVect3<double> world(0.7, 0.1, 6.0);
    double pixel[2] = {0.0, 0.0};
    // ProjectRelativePoint takes the offset from the camera position, while ReprojectionResidual
    // takes the world point itself, so the subtraction is done here by hand.
    const double relative[3] = {world.x - 0.5, world.y + 0.2, world.z - 1.0};
    if (code == 0x12) continue;  // the image-plane kind does not image points
    ASSERT_TRUE(c.ProjectRelativePoint(relative, pixel));
    // The observation is the projection of the same point, so only rounding may remain.
    const CdnVect3<double> r = ReprojectionResidual(c, pixel, world);
    EXPECT_LT(r.Length(), 1e-7);
  }
}

TEST(ReprojectionResidual, ClosedFormAndAngularScale) {
  CdnCamParam c;
  c.Init(0x31, 1000, 800);
  c.aspect = 1.1;
  const CdnVect3<double> q(0.2, -0.1, 4.0);
  const double pixel[2] = {640.0, 350.0};
  const CdnVect2<double> r = PlanarReprojectionResidual(c, pixel, q);
  // The residual is taken before aspect is applied: the observed offset is divided by aspect in y
  // only, then focal * q / z is subtracted.
  EXPECT_NEAR(r.x, (640.0 - c.principalX) - c.focal * q.x / q.z, 1e-12);
  EXPECT_NEAR(r.y, (350.0 - c.principalY) / 1.1 - c.focal * q.y / q.z, 1e-12);

  // Spherical: one pixel-width residual is an angle of 2 pi / W.
  CdnCamParam s;
  s.Init(0x13, 4000, -1);
  // Set after Init, so the fraction reaches the residual code. Using 4000.7 would change the
  // result by about 0.001, far above the tolerance.
  s.width = 4000.7;  // truncated to 4000
  const double angle = 0.01;
  const double onAxis[2] = {s.principalX, s.principalY};
  const CdnVect3<double> turned(std::sin(angle), 0.0, std::cos(angle));
  const CdnVect3<double> a = AngularReprojectionResidual(s, onAxis, turned);
  // The residual is the chord between two unit rays, not the arc: 2 sin(0.005) times 4000 / (2 pi)
  // pixels per radian, about 6.366.
  EXPECT_NEAR(a.Length(), 2.0 * std::sin(angle / 2.0) * 4000.0 / (2.0 * M_PI), 1e-7);
}

TEST(GeometryUtils, NearestPointToLines) {
  const std::vector<CdnVect3<double>> points = {{0, 0, 0}, {1, 1, 0}};
  // The lines y = 0 and x = 1 meet at (1, 0, 0). The second direction has length 2, so directions
  // need not be unit vectors.
  const std::vector<CdnVect3<double>> crossing = {{1, 0, 0}, {0, 2, 0}};
  CdnVect3<double> x;
  double residual = 0.0;
  ASSERT_TRUE(NearestPointToLinesFree(points, crossing, &x, &residual));
  EXPECT_NEAR((x - CdnVect3<double>(1, 0, 0)).Length(), 0.0, 1e-12);
  // For this pair of lines the residual comes back as -1, not as a distance.
  EXPECT_EQ(residual, -1.0);
  const std::vector<CdnVect3<double>> parallel = {{1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(NearestPointToLinesFree(points, parallel, &x, nullptr));
  // One line leaves the position along it open, just as parallel lines do, so there is no unique
  // point.
  EXPECT_FALSE(NearestPointToLinesFree({{0, 0, 0}}, {{1, 0, 0}}, &x, nullptr));

  double values[3];
  const bool all[3] = {true, true, true};
  // With all three coordinates given nothing is left to solve, and empty line lists are accepted.
  ASSERT_TRUE(NearestPointToLines({}, {}, mthVect{3, values}, all, {4, 5, 6}, nullptr));
  EXPECT_EQ(values[2], 6.0);
  // Skew lines x = (t, 0, 0) and (1 + s... ) with z given as 0.5: x and y are
  // solved with z kept.
  const std::vector<CdnVect3<double>> skewPoints = {{0, 0, 0}, {0, 0, 1}};
  const std::vector<CdnVect3<double>> skewDirections = {{1, 0, 0}, {0, 1, 0}};
  const bool zGiven[3] = {false, false, true};
  // With z held at 0.5, the first line fixes y = 0 and the second fixes x = 0, although the lines
  // never meet.
  ASSERT_TRUE(NearestPointToLines(skewPoints, skewDirections, mthVect{3, values}, zGiven, {0, 0, 0.5}, nullptr));
  EXPECT_NEAR(values[0], 0.0, 1e-12);
  EXPECT_NEAR(values[1], 0.0, 1e-12);
  EXPECT_EQ(values[2], 0.5);
}

// A zero ray (as an unknown camera code gives for every pixel), an infinite
// one or a point that is not a number leaves no point to find: the call
// fails and the result keeps its value instead of succeeding with NaN.
TEST(GeometryUtils, NearestPointToLinesRefusesUnusableLines) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<CdnVect3<double>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<CdnVect3<double>> good = {{0, 0, 1}, {-1, 0, 1}, {0, -1, 1}};  // meet at (0, 0, 1)
  const struct {
    int line;
    CdnVect3<double> point, direction;
  } table[] = {{0, {0, 0, 0}, {0, 0, 0}}, {1, {1, 0, 0}, {inf, 0, 1}}, {2, {nan, 1, 0}, {1, 0, 1}}};
  // Each row spoils one line of a solvable set, so the failure comes from that line alone.
  for (const auto& c : table) {
    SCOPED_TRACE(c.line);
    std::vector<CdnVect3<double>> p = points, d = good;
    p[c.line] = c.point;
    d[c.line] = c.direction;
    CdnVect3<double> x(7, 7, 7);
    double residual = 3.0;
    EXPECT_FALSE(NearestPointToLinesFree(p, d, &x, &residual));
    EXPECT_EQ(x, CdnVect3<double>(7, 7, 7));
    EXPECT_EQ(residual, 3.0);
  }
  // The unspoiled lines do meet, which shows that the refusals above are not caused by the base
  // data.
  CdnVect3<double> x;
  ASSERT_TRUE(NearestPointToLinesFree(points, good, &x, nullptr));
  EXPECT_NEAR((x - CdnVect3<double>(0, 0, 1)).Length(), 0.0, 1e-12);
}

TEST(GeometryUtils, SubPixelPeak) {
  const float symmetric[9] = {1, 2, 1, 2, 5, 2, 1, 2, 1};
  float x = 9, y = 9;
  // The outputs are offsets from the centre cell, so a symmetric peak gives exactly 0, 0.
  SubPixelPeak3x3(symmetric, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  // A paraboloid peaking at (0.2, -0.1): the four parabola vertices combine
  // to the exact peak.
  float grid[9];
  for (int r = -1; r <= 1; ++r)
    for (int c = -1; c <= 1; ++c)
      grid[3 * (r + 1) + (c + 1)] = static_cast<float>(10.0 - (c - 0.2) * (c - 0.2) - (r + 0.1) * (r + 0.1));
  SubPixelPeak3x3(grid, &x, &y);
  EXPECT_NEAR(x, 0.2f, 1e-5);
  EXPECT_NEAR(y, -0.1f, 1e-5);
}

TEST(GeometryUtils, PointInTriangleFlags) {
  const double tri[6] = {0, 0, 4, 0, 0, 4};
  int flags = -1;
  // Boundary points count as inside, and the flags tell which edges they touch. (0, 0) is a
  // corner, so two edge bits are set; (2, 2) lies on the slanted edge x + y = 4 and sets only bit
  // 2.
  EXPECT_TRUE(PointInTriangle2D(tri, {1, 1}, &flags));
  EXPECT_EQ(flags, 0);
  EXPECT_TRUE(PointInTriangle2D(tri, {0, 0}, &flags));
  EXPECT_EQ(flags, 1 | 4);
  EXPECT_TRUE(PointInTriangle2D(tri, {2, 2}, &flags));
  EXPECT_EQ(flags, 2);
  EXPECT_FALSE(PointInTriangle2D(tri, {3, 3}, &flags));
}

TEST(GeometryUtils, FrameNormaliseAndOrderings) {
  double f[9];
  FrameFromDirection(f, {0, 1, 0});
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(f[i], identity[i]);
  // Read row by row, columns 0 and 2 become (0, 0, 1) and (0, 1, 0), both perpendicular to the
  // direction.
  FrameFromDirection(f, {1, 0, 0});
  EXPECT_EQ(f[0], 0.0);
  EXPECT_EQ(f[3], 0.0);
  EXPECT_EQ(f[6], 1.0);
  EXPECT_EQ(f[2], 0.0);
  EXPECT_EQ(f[5], 1.0);
  EXPECT_EQ(f[8], 0.0);

  double v[3] = {3, 0, 4};
  NormalizeArray(v, 3);
  // The length is 5, so 4 becomes 0.8.
  EXPECT_DOUBLE_EQ(v[2], 0.8);

  // Each rectangle is two (low, high) pairs. The first pair of flipped is reversed, so it must not
  // count as 10 by 100: the 2 by 2 one still ranks greater.
  const std::int32_t big[4] = {0, 10, 0, 10}, small[4] = {0, 2, 0, 2}, flipped[4] = {10, 0, 0, 100};
  EXPECT_TRUE(RectAreaGreater(big, small));
  EXPECT_FALSE(RectAreaGreater(small, big));
  EXPECT_TRUE(RectAreaGreater(small, flipped));
  // The first list ties at 1 for indices 1 to 3, the second list narrows that to 2 and 3, and the
  // lower index wins.
  EXPECT_EQ(ArgMinLexicographic({3, 1, 1, 1}, {0, 5, 2, 2}), 2);
}
