// Analytic Jacobians of the reprojection residuals against central
// differences taken through the parameter leaves (SetValue, then Update of
// the residual), which also shows that a leaf change reaches the residual.
#include "GraphFixtures.h"
#include "SyntheticScene.h"

#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/graph/CdnEVisitor.h"
#include "calibration/graph/CdnNodeShot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>

using namespace zp;

using namespace calibtest;

namespace {

// The leaf behind each of the 16 local columns (null when none).
std::vector<CdnENodeLeaf<double>*> columnLeaves(CdnENodeCamera* camera, CdnENode_s3* point) {
  // Columns 0 to 2 are the centre, 3 to 5 the rotation angles, 6 and 7 the principal point, 8 the
  // aspect, 9 the focal, 10 to 12 the distortion and 13 to 15 the point. The order has to match
  // the rows that ComputeJacobian fills, since the two are compared index by index.
  std::vector<CdnENodeLeaf<double>*> leaves(16, nullptr);
  auto* centre = dynamic_cast<CdnENode_s3*>(camera->GetChild(CdnENodeCamera::kCentre));
  auto* rotation = camera->GetRotationNode();
  auto* principal = dynamic_cast<CdnENode_s2*>(camera->GetChild(CdnENodeCamera::kPrincipalPoint));
  auto* distortion = dynamic_cast<CdnENode_s3*>(camera->GetChild(CdnENodeCamera::kDistortion));
  for (int i = 0; i < 3; ++i) {
    leaves[i] = centre->GetComponentLeaf(i);
    leaves[3 + i] = rotation->GetAngleLeaf(i);
    leaves[10 + i] = distortion->GetComponentLeaf(i);
    leaves[13 + i] = point->GetComponentLeaf(i);
  }
  leaves[6] = principal->GetComponentLeaf(0);
  leaves[7] = principal->GetComponentLeaf(1);
  // The cast gives null if the child is another kind of node; numericJacobian then skips the
  // column and leaves it at zero.
  leaves[8] = dynamic_cast<CdnENodeLeaf<double>*>(camera->GetChild(CdnENodeCamera::kAspect));
  leaves[9] = dynamic_cast<CdnENodeLeaf<double>*>(camera->GetChild(CdnENodeCamera::kFocal));
  return leaves;
}

template <typename Residual> std::vector<double> valueOf(Residual* residual) {
  // A leaf change only marks the residual as out of date, so it is updated before its values are
  // copied out.
  residual->Update();
  std::vector<double> v(residual->GetDimension());
  residual->WriteToArray(v.data(), 0);
  return v;
}

// Central differences through the leaves; columns in `skip` are not taken.
template <typename Residual> std::vector<double> numericJacobian(Residual* residual,
                                                                 const std::vector<CdnENodeLeaf<double>*>& leaves,
                                                                 const std::vector<int>& skip = {}) {
  const int rows = residual->GetResidualDimension();
  std::vector<double> j(rows * 16, 0.0);
  for (int col = 0; col < 16; ++col) {
    if (!leaves[col] || std::find(skip.begin(), skip.end(), col) != skip.end()) continue;
    CdnENodeLeaf<double>* leaf = leaves[col];
    // Copied out before the leaf is changed, so that the exact value can be put back after the
    // four evaluations.
    const double v = *leaf->GetValue();
    // Central differences at h and h / 2, extrapolated (Richardson): the
    // Huber scaling curves on the scale of a pixel, which plain central
    // differences would not resolve at 1e-6.
    const double h = 1e-5 * std::max(1.0, std::fabs(v));
    // The step follows the size of the value but has a floor: at v = 4000 h is 0.04, at v = 0.05
    // it stays at 1e-5. The array has room for four rows; the residuals here have two or three.
    double d[2][4];
    for (int level = 0; level < 2; ++level) {
      const double step = level == 0 ? h : h / 2.0;
      leaf->SetValue(v + step);
      const std::vector<double> plus = valueOf(residual);
      leaf->SetValue(v - step);
      const std::vector<double> minus = valueOf(residual);
      for (int r = 0; r < rows; ++r)
        d[level][r] = (plus[r] - minus[r]) / (2.0 * step);
    }
    // Restored before the next column, so that one parameter at a time is off its value.
    leaf->SetValue(v);
    // The leading error of a central difference goes with the square of the step, so half the step
    // leaves a quarter of it. If d[0] is D + 4e and d[1] is D + e, then (4(D + e) - (D + 4e)) / 3
    // gives D.
    for (int r = 0; r < rows; ++r)
      j[r * 16 + col] = (4.0 * d[1][r] - d[0][r]) / 3.0;
  }
  // Brings the residual itself back to the unperturbed point, since its last evaluation was at a
  // shifted leaf.
  valueOf(residual);
  return j;
}

// Relative agreement, each row against its largest entry (1e-3 of it is
// the floor under which entries are compared absolutely).
void expectJacobiansAgree(const std::vector<double>& analytic, const std::vector<double>& numeric, int rows,
                          const std::vector<int>& columns, const std::string& what) {
  // The scale is taken over the listed columns. If the largest entry of a row is 2000, entries
  // under 2 are judged against 2 and may differ by 2e-6, which keeps rounding noise in near-zero
  // entries from failing the test.
  for (int r = 0; r < rows; ++r) {
    double scale = 0.0;
    for (int col : columns)
      scale = std::max(scale, std::fabs(numeric[r * 16 + col]));
    for (int col : columns) {
      const double a = analytic[r * 16 + col], n = numeric[r * 16 + col];
      // The 1e-12 keeps a row of zeros from dividing by zero.
      const double denominator = std::max({std::fabs(n), 1e-3 * scale, 1e-12});
      EXPECT_LE(std::fabs(a - n) / denominator, 1e-6)
          << what << " row " << r << " column " << col << ": analytic " << a << " numeric " << n;
    }
  }
}

std::vector<int> allColumns() {
  std::vector<int> c(16);
  for (int i = 0; i < 16; ++i)
    c[i] = i;
  return c;
}

// One parameter set for the test below. The cases that are not about Huber scaling carry a huber
// of 0.0, and covariance attaches the same weight matrix to each observation used.
struct ProjCase {
  const char* name;
  std::int32_t type;
  double k[3];
  bool shot;  // a shot with a device (normalised units) or a plain camera (pixels)
  bool transposed;
  int order;
  bool relative;
  double huber;
  bool covariance;
};

class ProjJacobianTest : public ::testing::TestWithParam<ProjCase> {};

TEST_P(ProjJacobianTest, AnalyticMatchesCentralDifferences) {
  const ProjCase& c = GetParam();
  SceneOptions options;
  options.seed = 7;
  options.cameras = 3;
  options.points = 30;
  options.type = c.type;
  SyntheticScene scene = MakeSyntheticScene(options);
  ASSERT_GE(scene.visible[1].size(), 5u);

  FixedDevice device(4000, 3000, {1.0, 1.0}, {0.0, 0.0});
  // A copy of the scene's camera, altered so that the principal point, aspect and distortion all
  // take part in the derivatives. Visibility belongs to the unaltered camera, so a listed point
  // may fail to project below and is then skipped.
  CdnCamParam truth = scene.cameras[1];
  for (int i = 0; i < 3; ++i)
    truth.k[i] = c.k[i];
  truth.principalX += 37.0;
  truth.principalY -= 21.0;
  truth.aspect = 1.03;
  CdnENodeCamera* camera = nullptr;
  if (c.shot) {
    auto* shot = new CdnNodeShot(c.type, c.transposed, 1);
    shot->SetDevice(&device);
    camera = shot;
  } else {
    camera = new CdnENodeCamera(c.type, c.transposed, 1);
  }
  InstallCameraChildren(camera, truth, c.order, c.relative);
  // Update comes before GetCamParam, so that the record used to make the observations describes
  // the same camera as the nodes.
  camera->Update();
  CdnCamParam record;
  ASSERT_TRUE(camera->GetCamParam(record));

  ObservationStore store;
  // The off-diagonal 0.2 mixes the two components, so an analytic Jacobian that weighted its rows
  // separately would not match.
  CdnECovariance weight(2, std::array<double, 4>{1.5, 0.2, 0.2, 0.7}.data());
  std::mt19937 random(3);
  // Noise keeps the residuals away from zero, where terms that depend on their size would hardly
  // be tested. The fixed seed repeats the same noise on each run.
  std::normal_distribution<double> noise(0.0, 2.0);
  // Declared after the device, the store and the weight, so it is destroyed before them and the
  // residuals do not outlive what they were given.
  CdnENodeCompositeMap roots;  // owns the residuals
  int checked = 0;
  for (int pointId : scene.visible[1]) {
    const CdnVect3<double>& p = scene.points[pointId];
    CdnVect2<double> pixel;
    if (!ProjectPoint(record, p, pixel)) continue;
    store.pixels[1][pointId] = {pixel.x + noise(random), pixel.y + noise(random)};
    if (c.covariance) store.covariances[1][pointId] = &weight;
    CdnENode_s3* point = MakePointNode(p);
    CdnENodeResidualProj* residual = MakeProjResidual(camera, point, store, 1, pointId);
    residual->SetHuberThreshold(c.huber);
    // Handing the residual over before the ASSERT lines keeps it owned if one of them ends the
    // test early.
    roots.SetChild(pointId, residual);
    // valueOf also updates the residual, so the degeneracy check and ComputeJacobian work on the
    // current geometry.
    ASSERT_FALSE(valueOf(residual).empty());
    ASSERT_FALSE(residual->IsDegenerate());
    std::vector<double> analytic(32, 0.0);
    residual->ComputeJacobian(analytic.data());
    const std::vector<double> numeric = numericJacobian(residual, columnLeaves(camera, point));
    expectJacobiansAgree(analytic, numeric, 2, allColumns(), std::string(c.name) + " point " + std::to_string(pointId));
    // A point that fails to project is skipped before it gets a residual or is counted, so six
    // checks mean six residuals and six fathers.
    if (++checked == 6) break;
  }
  EXPECT_EQ(checked, 6);
  // The camera had no father until the residuals took it.
  EXPECT_EQ(camera->GetFathers().size(), 6u);
}

// The first cases run the distortion laws one by one, with zero coefficients and then with one,
// two or three non-zero ones. The later cases vary the units, the rotation form, the
// transposition, the Huber threshold and the weight, and the last one combines several of these to
// test how they work together.
const ProjCase kProjCases[] = {
    {"pinhole_no_law", 0x11, {0, 0, 0}, false, false, 1, false, 0.0, false},
    {"pinhole_P3_zero", 0x31, {0, 0, 0}, true, false, 1, false, 0.0, false},
    {"P3_direct", 0x21, {-0.08, 0, 0}, true, false, 1, false, 0.0, false},
    {"P3_inverse", 0x31, {0.05, 0, 0}, true, false, 1, false, 0.0, false},
    {"P35_direct", 0x41, {-0.06, 0.02, 0}, true, false, 1, false, 0.0, false},
    {"P35_inverse", 0x51, {0.05, -0.02, 0}, true, false, 1, false, 0.0, false},
    {"P234_direct", 0x61, {-0.05, 0.01, 0.02}, true, false, 1, false, 0.0, false},
    {"P234_inverse", 0x71, {0.04, 0.01, -0.02}, true, false, 1, false, 0.0, false},
    {"P234_inverse_pixels", 0x71, {0.04, 0.01, -0.02}, false, false, 1, false, 0.0, false},
    {"rotation_vector", 0x51, {0.05, -0.02, 0}, true, false, 0, false, 0.0, false},
    {"relative_euler", 0x71, {0.04, 0.01, -0.02}, true, false, 3, true, 0.0, false},
    {"relative_rotation_vector", 0x31, {0.05, 0, 0}, true, false, 0, true, 0.0, false},
    {"transposed", 0x71, {0.04, 0.01, -0.02}, true, true, 1, false, 0.0, false},
    {"transposed_forward", 0x41, {-0.06, 0.02, 0}, false, true, 5, false, 0.0, false},
    {"huber", 0x51, {0.05, -0.02, 0}, true, false, 1, false, 1.5, false},
    {"covariance", 0x31, {0.05, 0, 0}, true, false, 1, false, 0.0, true},
    {"huber_covariance_transposed", 0x61, {-0.05, 0.01, 0.02}, true, true, 2, false, 1.5, true},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ProjJacobianTest, ::testing::ValuesIn(kProjCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fish-eye shot goes through the direction form of the residual.
TEST(DirectionResidualTest, FishEyeJacobianMatchesCentralDifferences) {
  FixedDevice device(3000, 3000);
  auto* shot = new CdnNodeShot(0x48, false, 2);
  shot->SetDevice(&device);
  CdnCamParam truth;
  truth.Init(0x48, 3000, -1);
  // The camera looks from z = -6 at the origin, and the three points lie around it, so each of
  // them can be projected.
  truth.position = {0.5, -0.3, -6.0};
  truth.rotation = LookAt(truth.position, {0.0, 0.0, 0.0});
  truth.k[0] = 0.02;
  truth.k[1] = -0.01;
  InstallCameraChildren(shot, truth);
  shot->Update();
  const CdnCamParam record = shot->MakeCamParam();
  ObservationStore store;
  CdnENodeCompositeMap roots;
  const CdnVect3<double> points[3] = {{0.4, 0.2, 0.1}, {-1.0, 0.8, -0.5}, {1.5, -1.2, 0.6}};
  for (int i = 0; i < 3; ++i) {
    const double world[3] = {points[i].x, points[i].y, points[i].z};
    double pixel[2] = {0.0, 0.0};
    ASSERT_TRUE(record.ProjectWorldPoint(world, pixel));
    // An offset of 1.5 and -2.0 pixels, 2.5 in length, gives a residual that is plainly not zero.
    store.pixels[2][i] = {pixel[0] + 1.5, pixel[1] - 2.0};
    CdnENode_s3* point = MakePointNode(points[i]);
    CdnENodeResidualProj* residual = MakeProjResidual(shot, point, store, 2, i);
    roots.SetChild(i, residual);
    const std::vector<double> value = valueOf(residual);
    ASSERT_FALSE(residual->IsDegenerate());
    EXPECT_GT(std::hypot(value[0], value[1]), 0.1);  // the image width scales it
    std::vector<double> analytic(32, 0.0);
    residual->ComputeJacobian(analytic.data());
    expectJacobiansAgree(analytic, numericJacobian(residual, columnLeaves(shot, point)), 2, allColumns(),
                         "fish-eye point " + std::to_string(i));
  }
}

struct PanoramicCase {
  const char* name;
  bool transposed;
  bool covariance;
};

class PanoramicJacobianTest : public ::testing::TestWithParam<PanoramicCase> {};

TEST_P(PanoramicJacobianTest, AnalyticMatchesCentralDifferences) {
  const PanoramicCase& c = GetParam();
  FixedDevice device(4000, 2000);
  auto* shot = new CdnNodePanoramicShot(0x13, c.transposed, 3);
  shot->SetDevice(&device);
  CdnCamParam truth;
  truth.Init(0x13, 4000, 2000);
  truth.position = {1.0, 0.5, -3.0};
  truth.rotation = LookAt(truth.position, {0.2, 0.1, 0.3});
  InstallCameraChildren(shot, truth, 1, false);
  // Installing fresh intrinsic leaves unlocked them: lock them as the engine does.
  CdnEVisitorLockSetter locker(true, true);
  // The loop relies on the intrinsic slots being consecutive, with the principal point first and
  // the distortion last.
  for (int slot = CdnENodeCamera::kPrincipalPoint; slot <= CdnENodeCamera::kDistortion; ++slot)
    locker.Visit(shot->GetChild(slot));
  shot->Update();
  const CdnCamParam record = shot->MakeCamParam();
  ObservationStore store;
  // Three by three, because the panoramic residual has three components where the other form has
  // two.
  CdnECovariance weight(3, std::array<double, 9>{1.2, 0.1, 0.0, 0.1, 0.9, 0.2, 0.0, 0.2, 1.1}.data());
  CdnENodeCompositeMap roots;
  const CdnVect3<double> points[3] = {{2.0, 1.0, 4.0}, {-3.0, 0.2, 1.0}, {0.5, -2.0, -2.0}};
  for (int i = 0; i < 3; ++i) {
    const double world[3] = {points[i].x, points[i].y, points[i].z};
    double pixel[2] = {0.0, 0.0};
    ASSERT_TRUE(record.ProjectWorldPoint(world, pixel));
    store.pixels[3][i] = {pixel[0] + 3.0, pixel[1] - 1.0};
    if (c.covariance) store.covariances[3][i] = &weight;
    CdnENode_s3* point = MakePointNode(points[i]);
    CdnENodeResidualPanoramicProj* residual = MakePanoramicResidual(shot, point, store, 3, i);
    roots.SetChild(i, residual);
    valueOf(residual);
    ASSERT_FALSE(residual->IsDegenerate());
    // Three rows of 16 columns. Filling with 42 rather than zero also reveals a stray zero written
    // into a column that should be left alone.
    std::vector<double> analytic(48, 42.0);  // columns 6-12 are the caller's
    residual->ComputeJacobian(analytic.data());
    // The locked intrinsic columns: they are left out of the numeric Jacobian, and the comparison
    // lists the other nine.
    const std::vector<int> held = {6, 7, 8, 9, 10, 11, 12};
    const std::vector<double> numeric = numericJacobian(residual, columnLeaves(shot, point), held);
    expectJacobiansAgree(analytic, numeric, 3, {0, 1, 2, 3, 4, 5, 13, 14, 15},
                         std::string(c.name) + " point " + std::to_string(i));
    // With a weight attached nothing is required of the locked columns, so the marker value is
    // checked only without one.
    if (!c.covariance) {
      for (int r = 0; r < 3; ++r)
        for (int col : held)
          EXPECT_EQ(analytic[r * 16 + col], 42.0);
    }
  }
}

const PanoramicCase kPanoramicCases[] = {
    {"plain", false, false}, {"transposed", true, false}, {"covariance", false, true}};

// Both suites use the prefix Kinds; the fixture name keeps their tests apart.
INSTANTIATE_TEST_SUITE_P(Kinds, PanoramicJacobianTest, ::testing::ValuesIn(kPanoramicCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
