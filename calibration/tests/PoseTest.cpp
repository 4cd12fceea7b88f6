// Closed-form two-view orientation and linear triangulation on noiseless
// synthetic views (exact to 1e-9), and the point uncertainty routines.
#include "calibration/solver/PointUncertainty.h"
#include "calibration/solver/RelativeOrientation.h"
#include "calibration/solver/Triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using namespace zp;

namespace {

using Vec3 = CdnVect3<double>;

// Applied to a column vector the product turns about x first, then y, then z, with angles in
// radians. The order matters as soon as two angles are nonzero. The nine arguments are read row by
// row: with only az set, (1, 0, 0) goes to (cos az, sin az, 0).
CdnMatrix33 rotationXYZ(double ax, double ay, double az) {
  const CdnMatrix33 rx(1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax));
  const CdnMatrix33 ry(std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay));
  const CdnMatrix33 rz(std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1);
  return rz * ry * rx;
}

// Points fill a cube of side 2 centred at (0, 0, 6), so depths lie between 5 and 7 and no ray from
// the origin comes near the plane z = 0. A fixed seed repeats the same scene on every run; callers
// compute their expectations from the points and do not rely on particular values.
std::vector<Vec3> scenePoints(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i)
    points.emplace_back(u(rng), u(rng), 6.0 + u(rng));
  return points;
}

// R and t map first-frame coordinates to the second frame: x2 = R x1 + t. rays1[i] and rays2[i]
// belong to the same scene point, so anything inserted into one must go into the other at the same
// index.
struct TwoViews {
  CdnMatrix33 R;
  Vec3 t;
  std::vector<Vec3> rays1, rays2;
};

// t follows from the centre c2: R c2 + t = 0 puts the second centre at the origin of its own
// frame. Only the rays of the first view are doubled, so a solver that took ray length for depth
// would not recover the pose.
TwoViews makeTwoViews(int count) {
  TwoViews v;
  v.R = rotationXYZ(0.05, -0.2, 0.03);
  const Vec3 c2(1.0, 0.1, -0.2);  // second centre in the first frame
  v.t = -(v.R * c2);
  for (const Vec3& X : scenePoints(count, 3)) {
    v.rays1.push_back(X * 2.0);  // any positive scale
    v.rays2.push_back(v.R * X + v.t);
  }
  return v;
}

// Two views leave the length of the baseline open, so both translations are scaled to unit length
// first. The sign is not open: -t fails here, as does the wrong one of the rotations an essential
// matrix allows.
void expectPose(const TwoViews& v, const CdnMatrix33& R, const Vec3& t) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(R(i, j), v.R(i, j), 1e-9);
  const Vec3 expected = v.t / v.t.Length();
  const Vec3 got = t / t.Length();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-9);
}

TEST(PoseTest, RelativeOrientationFromRaysIsExact) {
  const TwoViews v = makeTwoViews(30);
  CdnMatrix33 R;
  Vec3 t;
  // Starts as the opposite of the expected value, so the check below passes only if the call
  // writes the flag.
  bool ambiguous = true;
  ASSERT_TRUE(RelativeOrientation(v.rays1, v.rays2, R, t, ambiguous, true, nullptr));
  EXPECT_FALSE(ambiguous);
  expectPose(v, R, t);
}

TEST(PoseTest, RelativeOrientationFromGivenEssentialMatrix) {
  const TwoViews v = makeTwoViews(10);
  // E = [t]x R, scaled arbitrarily (negative too: the sign is free).
  const CdnMatrix33 tx(0, -v.t.z, v.t.y, v.t.z, 0, -v.t.x, -v.t.y, v.t.x, 0);
  // With x2 = R x1 + t, the product x2 . (t x R x1) is zero for every pair, which is the condition
  // E has to meet. It still holds after multiplying E by -3, so the pose must come out the same,
  // including the direction of t.
  CdnMatrix33 e = tx * v.R;
  double given[9];
  e.ToArray(given);
  for (double& g : given)
    g *= -3.0;
  // The first pair has a ray parallel to the image plane: it is skipped.
  std::vector<Vec3> rays1 = v.rays1, rays2 = v.rays2;
  rays1.insert(rays1.begin(), Vec3(1, 0, 0));
  rays2.insert(rays2.begin(), Vec3(0, 1, 0));
  CdnMatrix33 R;
  Vec3 t;
  bool ambiguous = true;
  ASSERT_TRUE(RelativeOrientation(rays1, rays2, R, t, ambiguous, false, given));
  EXPECT_FALSE(ambiguous);
  expectPose(v, R, t);
}

// Six pairs are one short of the minimum. The presets 2 and 5 are values no valid call would leave
// in R and t together, so finding them again shows that a refused call does not write its outputs.
TEST(PoseTest, RelativeOrientationNeedsSevenPairs) {
  const TwoViews v = makeTwoViews(6);
  CdnMatrix33 R(2, 2, 2, 2, 2, 2, 2, 2, 2);
  Vec3 t(5, 5, 5);
  bool ambiguous = true;
  EXPECT_FALSE(RelativeOrientation(v.rays1, v.rays2, R, t, ambiguous, true, nullptr));
  EXPECT_EQ(R(0, 0), 2.0);
  EXPECT_EQ(t.x, 5.0);
  EXPECT_TRUE(ambiguous);
}

TEST(PoseTest, CheiralityOfPointsBehindAndInFront) {
  const TwoViews v = makeTwoViews(1);
  double sign = 0.0;
  ASSERT_TRUE(CheiralityTest(v.R, v.t, v.rays1[0], v.rays2[0], sign));
  EXPECT_EQ(sign, 1.0);
  // Negating t while keeping both rays turns the solution X into -X, since R(-X) - t = -(R X + t).
  // Both depths change sign together, hence -1 with a true return.
  ASSERT_TRUE(CheiralityTest(v.R, -v.t, v.rays1[0], v.rays2[0], sign));
  EXPECT_EQ(sign, -1.0);
  // A z of 1e-12 makes the first ray practically parallel to the image plane; no sign can be given
  // and the call answers false.
  EXPECT_FALSE(CheiralityTest(v.R, v.t, Vec3(1, 0, 1e-12), v.rays2[0], sign));
}

// The centres lie 7.5 to 8.5 units from the origin along negative z and are spread sideways, which
// gives the rays of a point near the origin a usable angle. Focal length and rotation differ per
// camera, so swapping two cameras changes the result.
std::vector<CdnCamParam> threeCameras() {
  std::vector<CdnCamParam> cameras(3);
  const Vec3 centres[3] = {{-1.0, 0.0, -8.0}, {0.5, 0.8, -7.5}, {1.5, -0.3, -8.5}};
  for (int i = 0; i < 3; ++i) {
    cameras[i].Init(0x71, 2000, 1500);
    cameras[i].focal = 1800.0 + 100.0 * i;
    cameras[i].position = centres[i];
    cameras[i].rotation = rotationXYZ(0.02 * i, -0.03 * i, 0.01);
  }
  return cameras;
}

CdnVect2<double> pixelOf(const CdnCamParam& camera, const Vec3& X) {
  double pixel[2] = {0, 0};
  const double p[3] = {X.x, X.y, X.z};
  camera.ProjectWorldPoint(p, pixel);
  return {pixel[0], pixel[1]};
}

TEST(PoseTest, TriangulationFromCamerasIsExact) {
  const std::vector<CdnCamParam> cameras = threeCameras();
  for (const Vec3& X : scenePoints(10, 5)) {
    // Keys 10, 11 and 12 cannot be indices into the three cameras. The observations have to be
    // matched in ascending key order: key 10 with camera 0, and so on. The shift by 6 brings the
    // scene points from around z = 6 to around the origin.
    std::map<int, CdnVect2<double>> observations;
    for (int i = 0; i < 3; ++i)
      observations[10 + i] = pixelOf(cameras[i], X - Vec3(0, 0, 6.0));
    Vec3 point;
    ASSERT_TRUE(TriangulateFromCameras(cameras, observations, point));
    EXPECT_NEAR(point.x, X.x, 1e-9);
    EXPECT_NEAR(point.y, X.y, 1e-9);
    EXPECT_NEAR(point.z, X.z - 6.0, 1e-9);
  }
}

TEST(PoseTest, TriangulationWithLockedCoordinates) {
  const std::vector<CdnCamParam> cameras = threeCameras();
  const Vec3 X(0.3, -0.4, 0.7);
  std::vector<CdnCameraMatrix34> matrices(3);
  // Unlike the pixels of the previous test these are normalised coordinates xc / zc and yc / zc,
  // free of focal length, because the matrices hold only rotation and translation.
  std::map<int, CdnVect2<double>> rays;
  for (int i = 0; i < 3; ++i) {
    cameras[i].GetWorldToCamera(matrices[i].data());
    const double* P = matrices[i].data();
    const double xc = P[0] * X.x + P[1] * X.y + P[2] * X.z + P[3];
    const double yc = P[4] * X.x + P[5] * X.y + P[6] * X.z + P[7];
    const double zc = P[8] * X.x + P[9] * X.y + P[10] * X.z + P[11];
    rays[i] = {xc / zc, yc / zc};
  }
  // Each view gives two equations. One view cannot fix three free coordinates, but with X and Y
  // locked a single unknown remains. This works because camera 1 is off to the side of the
  // vertical line through the point, so a change of Z moves the image. With all three locked the
  // given point is returned.
  struct Case {
    const char* name;
    std::vector<int> used;
    bool locks[3];
    bool expected;
  } cases[] = {
      {"one view, X and Y locked, places Z", {1}, {true, true, false}, true},
      {"one view, nothing locked", {1}, {false, false, false}, false},
      {"no view", {}, {false, false, false}, false},
      {"all locked", {0, 2}, {true, true, true}, true},
      {"two views, Y locked", {0, 2}, {false, true, false}, true},
  };
  const double given[3] = {X.x, X.y, X.z};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CdnTriangulationObservation> list;
    for (int i : c.used)
      list.push_back({i});
    double point[4] = {0, 0, 0, 0};
    ASSERT_EQ(TriangulateFromRays(matrices, rays, list, point, c.locks, given), c.expected);
    if (c.expected) {
      EXPECT_NEAR(point[0], X.x, 1e-9);
      EXPECT_NEAR(point[1], X.y, 1e-9);
      EXPECT_NEAR(point[2], X.z, 1e-9);
      EXPECT_EQ(point[3], 1.0);
    }
  }
}

TEST(PoseTest, ProjectedCovarianceMatchesNumericJacobian) {
  const CdnCamParam camera = threeCameras()[1];
  const Vec3 X(0.2, 0.1, 0.5);
  const double S3[9] = {0.02, 0.001, 0.0, 0.001, 0.03, 0.002, 0.0, 0.002, 0.05};
  double S2[4];
  ASSERT_TRUE(ProjectPointCovariance(camera, X, S3, S2));
  double J[6];
  // Central differences fill J as 2 x 3 by rows: J[k] is the change of pixel x and J[3 + k] that
  // of pixel y per unit of coordinate k. The points are 2e-6 apart, hence the divisor.
  for (int k = 0; k < 3; ++k) {
    Vec3 a = X, b = X;
    a[k] += 1e-6;
    b[k] -= 1e-6;
    const CdnVect2<double> pa = pixelOf(camera, a), pb = pixelOf(camera, b);
    J[k] = (pa.x - pb.x) / 2e-6;
    J[3 + k] = (pa.y - pb.y) / 2e-6;
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // Entry (i, j) of J S3 J^T. The tolerance is relative, with a small absolute part for
      // entries close to zero.
      double expected = 0.0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          expected += J[3 * i + a] * S3[3 * a + b] * J[3 * j + b];
      EXPECT_NEAR(S2[2 * i + j], expected, 1e-6 * std::fabs(expected) + 1e-9);
    }
}

TEST(PoseTest, TriangulatedCovariance) {
  const std::vector<CdnCamParam> cameras = threeCameras();
  const Vec3 X(0.2, 0.1, 0.5);
  std::vector<CdnVect2<double>> observations;
  for (const CdnCamParam& c : cameras)
    observations.push_back(pixelOf(c, X));
  // An empty covariance list, and a list shorter than the cameras, both count as identity for the
  // observations without an entry. The result is linear in the input covariances, so 4 times the
  // identity everywhere gives 4 times the output.
  double identity[9], explicitIdentity[9], scaled[9];
  ASSERT_TRUE(TriangulatedPointCovariance(cameras, observations, {}, X, identity));
  ASSERT_TRUE(TriangulatedPointCovariance(cameras, observations, {{1, 0, 0, 1}}, X, explicitIdentity));
  ASSERT_TRUE(
      TriangulatedPointCovariance(cameras, observations, {{4, 0, 0, 4}, {4, 0, 0, 4}, {4, 0, 0, 4}}, X, scaled));
  for (int i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(identity[i], explicitIdentity[i]);
    EXPECT_NEAR(scaled[i], 4.0 * identity[i], 1e-12 * std::fabs(identity[i]) + 1e-300);
  }
  EXPECT_GT(identity[0], 0.0);
  // Two identical cameras: parallel rays, singular normal matrix.
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  const std::vector<CdnCamParam> same = {cameras[0], cameras[0]};
  EXPECT_FALSE(TriangulatedPointCovariance(same, {observations[0], observations[0]}, {}, X, untouched));
  EXPECT_EQ(untouched[0], 7.0);
  // Three cameras with one observation: unequal counts are refused.
  EXPECT_FALSE(TriangulatedPointCovariance(cameras, {observations[0]}, {}, X, untouched));
}

// Linear least-squares triangulation, the estimate whose spread the
// covariance describes: minimises the algebraic residuals (P0 - u P2).X and
// (P1 - v P2).X over all observations.
Vec3 linearTriangulation(const std::vector<CdnCamParam>& cameras, const std::vector<CdnVect2<double>>& obs) {
  CdnMatrix33 A(0, 0, 0, 0, 0, 0, 0, 0, 0);
  double b[3] = {0, 0, 0};
  for (size_t c = 0; c < cameras.size(); ++c) {
    double P[12];
    cameras[c].GetProjectionMatrix(P);
    for (int r = 0; r < 2; ++r) {
      const double o = r == 0 ? obs[c].x : obs[c].y;
      // One equation g . (x, y, z, 1) = 0. The last coordinate is fixed at 1, so g[3] moves to the
      // right-hand side, which is why b is reduced by g[i] * g[3] while A sums g g^T.
      double g[4];
      for (int k = 0; k < 4; ++k)
        g[k] = P[4 * r + k] - o * P[8 + k];
      for (int i = 0; i < 3; ++i) {
        b[i] -= g[i] * g[3];
        for (int j = 0; j < 3; ++j)
          A(i, j) += g[i] * g[j];
      }
    }
  }
  CdnMatrix33 inverse;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and is not
  // allowed in a function that returns one.
  EXPECT_TRUE(A.Invert(inverse, 1e-10));
  return inverse * Vec3(b[0], b[1], b[2]);
}

// The covariance is J S J^T with J the derivative of the triangulated point
// with respect to the observations: checked against central differences, on
// observations off the exact projections (the residual term counts) and with
// a covariance given for the first observation only.
TEST(PoseTest, TriangulatedCovarianceMatchesCentralDifferences) {
  const std::vector<CdnCamParam> cameras = threeCameras();
  const double offsets[3][2] = {{0.7, -1.3}, {-2.1, 0.4}, {1.6, 2.2}};
  std::vector<CdnVect2<double>> observations;
  for (int c = 0; c < 3; ++c) {
    CdnVect2<double> o = pixelOf(cameras[c], Vec3(0.2, 0.1, 0.5));
    observations.push_back({o.x + offsets[c][0], o.y + offsets[c][1]});
  }
  // The derivative has to be taken at the estimate belonging to the shifted observations, not at
  // the point (0.2, 0.1, 0.5) they were made from.
  const Vec3 X = linearTriangulation(cameras, observations);
  const std::array<double, 4> first = {2.0, 0.5, 0.5, 3.0};
  double V[9];
  ASSERT_TRUE(TriangulatedPointCovariance(cameras, observations, {first}, X, V));

  const int m = 2 * static_cast<int>(observations.size());
  std::vector<double> J(3 * m);  // 3 x m, row-major
  const double h = 1e-3;         // pixels; X is smooth in the observations
  // Columns alternate between x and y: with m = 6, k = 3 moves the y of observation 1.
  for (int k = 0; k < m; ++k) {
    std::vector<CdnVect2<double>> plus = observations, minus = observations;
    (k % 2 == 0 ? plus[k / 2].x : plus[k / 2].y) += h;
    (k % 2 == 0 ? minus[k / 2].x : minus[k / 2].y) -= h;
    const Vec3 d = (linearTriangulation(cameras, plus) - linearTriangulation(cameras, minus)) / (2.0 * h);
    for (int i = 0; i < 3; ++i)
      J[i * m + k] = d[i];
  }
  std::vector<double> S(m * m, 0.0);  // block diagonal: `first`, then identities
  for (int k = 0; k < m; ++k)
    S[k * m + k] = 1.0;
  // The 2 x 2 block of the first observation sits in the top left corner; its second row starts at
  // index m, so with m = 6 the entries are 0, 1, 6 and 7.
  S[0] = first[0], S[1] = first[1], S[m] = first[2], S[m + 1] = first[3];
  double scale = 0.0;
  double expected[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b)
          sum += J[i * m + a] * S[a * m + b] * J[j * m + b];
      expected[3 * i + j] = sum;
      // The tolerance is tied to the largest entry, so small off-diagonal ones are not held to a
      // precision the differences cannot reach.
      scale = std::max(scale, std::fabs(sum));
    }
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(V[i], expected[i], 1e-6 * scale) << i;
}

// l1 is the larger value by sign, not by magnitude: the third matrix has trace -1 and determinant
// -6, giving 2 before -3. Eigenvectors are fixed only up to sign, so the test checks unit length
// and M e = l e instead of components. The second matrix covers a zero off-diagonal.
TEST(PoseTest, SymmetricEigen2x2) {
  struct Case {
    double m[4];
    double l1, l2;
  } cases[] = {{{3, 1, 1, 3}, 4, 2}, {{2, 0, 0, 1}, 2, 1}, {{1, 2, 2, -2}, 2, -3}};
  for (const Case& c : cases) {
    double l1, l2, e1[2], e2[2];
    SymmetricEigen2x2(c.m, l1, l2, e1, e2);
    EXPECT_NEAR(l1, c.l1, 1e-12);
    EXPECT_NEAR(l2, c.l2, 1e-12);
    for (int k = 0; k < 2; ++k) {
      const double* e = k == 0 ? e1 : e2;
      const double l = k == 0 ? l1 : l2;
      EXPECT_NEAR(std::hypot(e[0], e[1]), 1.0, 1e-12);
      EXPECT_NEAR(c.m[0] * e[0] + c.m[1] * e[1], l * e[0], 1e-12);
      EXPECT_NEAR(c.m[2] * e[0] + c.m[3] * e[1], l * e[1], 1e-12);
    }
  }
}

}  // namespace
