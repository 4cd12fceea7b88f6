// Reprojection residual values: Huber scaling, weighting, degenerate
// geometry, and a whole graph built and released.
#include "GraphFixtures.h"
#include "SyntheticScene.h"

#include "calibration/graph/CdnENodeResidual.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace zp;

using namespace calibtest;

namespace {

TEST(HuberTest, RescaleAndDerivativeEdgeCases) {
  const CdnVect2<double> unit(0.6, 0.8);
  const CdnVect2<double> below = HuberRescale(2.0, unit);
  EXPECT_NEAR(below.x, 0.6 / std::sqrt(2.0), 1e-15);
  const CdnVect2<double> above = HuberRescale(2.0, unit * 4.0);
  EXPECT_NEAR(above.Dot(above), 6.0, 1e-12);
  EXPECT_EQ(HuberRescale(2.0, unit * 1e-11), CdnVect2<double>(0.0, 0.0));
  double h[4];
  HuberRescaleDerivative(2.0, unit * 1e-11, h);
  EXPECT_DOUBLE_EQ(h[0], 1.0 / std::sqrt(2.0));
  EXPECT_EQ(h[1], 0.0);
  EXPECT_EQ(HuberInfluence(-5.0, 2.0), -2.0);
  EXPECT_EQ(HuberCost(3.0, 2.0), 4.0);
}

// One camera at the origin looking along +z (focal 1000, principal point
// (500, 400)) and one residual, its point and observation adjustable.
struct OneResidual {
  ObservationStore store;
  CdnENodeCompositeMap roots;
  CdnENodeCamera* camera;
  CdnENode_s3* point;
  CdnENodeResidualProj* residual;
  explicit OneResidual(std::int32_t type, CdnVect3<double> p = {0.1, 0.2, 5.0}) {
    CdnCamParam record;
    record.type = type;
    record.focal = 1000.0;
    record.principalX = 500.0;
    record.principalY = 400.0;
    camera = new CdnENodeCamera(type, false, 0);
    InstallCameraChildren(camera, record);
    store.pixels[0][0] = {520.0, 440.0};
    point = MakePointNode(p);
    residual = MakeProjResidual(camera, point, store, 0, 0);
    roots.SetChild(0, residual);
  }
  CdnVect2<double> value() {
    residual->Update();
    return *residual->GetValue();
  }
};

TEST(ResidualValueTest, PinholeValueHuberAndFocalDerivative) {
  OneResidual r(0x71);
  EXPECT_NEAR(r.value().x, 20.0 - 1000.0 * 0.1 / 5.0, 1e-9);
  EXPECT_NEAR(r.value().y, 40.0 - 1000.0 * 0.2 / 5.0, 1e-9);
  double j[32];
  std::fill(j, j + 32, 7.0);
  r.residual->ComputeJacobian(j);
  EXPECT_NEAR(j[9], -0.1 / 5.0, 1e-15);  // -X / Z
  const double rho2 = (20.0 * 20.0 + 40.0 * 40.0) / 1e6;
  EXPECT_NEAR(j[10], rho2 * 20.0, 1e-15);             // rho^2 u
  EXPECT_NEAR(j[11], std::sqrt(rho2) * 20.0, 1e-13);  // rho u: this law has a k2 term
  EXPECT_NEAR(j[12], rho2 * std::sqrt(rho2) * 20.0, 1e-15);

  // The Huber threshold applies on the next read of a valid residual.
  r.residual->SetHuberThreshold(100.0);
  EXPECT_NEAR(r.value().x, 0.0, 1e-12);
  EXPECT_NEAR(r.value().y, 0.0, 1e-12);
  r.store.pixels[0][0] = {521.0, 440.0};
  r.residual->GetChild(1)->InvalidateUp();
  EXPECT_NEAR(r.value().x, 1.0 / std::sqrt(2.0), 1e-9);
}

TEST(ResidualValueTest, LeafChangesReachTheResidual) {
  OneResidual r(0x31);
  const CdnVect2<double> before = r.value();
  r.point->GetComponentLeaf(0)->SetValue(0.3);
  EXPECT_FALSE(r.residual->IsValid());
  EXPECT_NE(r.value().x, before.x);
  auto* focal = dynamic_cast<CdnENodeLeaf<double>*>(r.camera->GetChild(CdnENodeCamera::kFocal));
  const CdnVect2<double> mid = r.value();
  focal->SetValue(1100.0);
  EXPECT_NE(r.value().x, mid.x);
}

// A residual read (and so valid) and then given another point or weight
// reads the new children: value and derivatives as a residual built with
// them from the start.
TEST(ResidualValueTest, ChildrenReplacedAfterAReadAreUsed) {
  OneResidual r(0x61);
  double jacobian[32];
  r.value();
  r.residual->ComputeJacobian(jacobian);
  const CdnVect3<double> moved(-0.4, 0.3, 6.0);
  ASSERT_TRUE(r.residual->SetChild(2, MakePointNode(moved)));
  OneResidual fresh(0x61, moved);
  EXPECT_EQ(r.value(), fresh.value());
  double expected[32];
  r.residual->ComputeJacobian(jacobian);
  fresh.residual->ComputeJacobian(expected);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(jacobian[i], expected[i]) << "entry " << i;

  ObservationStore weighted;
  const double twice[4] = {2.0, 0.0, 0.0, 2.0};
  CdnECovariance covariance(2, twice);
  weighted.covariances[0][0] = &covariance;
  CdnEExtMapMapAccessor<CdnECovariance*, int> accessor{&weighted.covariances, 0, 0};
  const CdnVect2<double> before = r.value();
  ASSERT_TRUE(r.residual->SetChild(3, new CdnENodeResidualWeight2(new CdnECovarianceNode(accessor))));
  EXPECT_EQ(r.value(), before * 2.0);
  r.residual->ComputeJacobian(jacobian);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(jacobian[i], 2.0 * expected[i]) << "entry " << i;
}

// Geometry the camera model cannot evaluate gives a flagged residual with
// finite (zero) values and derivatives.
TEST(ResidualValueTest, DegenerateGeometryIsFlaggedNotPropagated) {
  struct Case {
    const char* name;
    std::int32_t type;
    CdnVect3<double> point;
  } cases[] = {
      {"depth zero", 0x71, {1.0, 0.5, 0.0}},
      {"at the centre", 0x31, {0.0, 0.0, 0.0}},
      {"depth zero forward law", 0x41, {2.0, 0.0, 0.0}},
      {"behind a forward law", 0x21, {0.0, 0.0, -3.0}},
      {"fish-eye at the centre", 0x48, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    OneResidual r(c.type, c.point);
    const CdnVect2<double> v = r.value();
    EXPECT_TRUE(r.residual->IsDegenerate()) << c.name;
    EXPECT_EQ(v, CdnVect2<double>(0.0, 0.0)) << c.name;
    double j[32];
    r.residual->ComputeJacobian(j);
    for (double x : j)
      EXPECT_TRUE(std::isfinite(x)) << c.name;
    double array[2];
    r.residual->WriteToArray(array, 0);
    EXPECT_TRUE(std::isfinite(array[0]) && std::isfinite(array[1])) << c.name;
    // Back in front of the camera: a normal residual again.
    r.point->SetComponents({0.1, 0.2, 5.0});
    r.value();
    EXPECT_FALSE(r.residual->IsDegenerate()) << c.name;
  }
}

// Direction forms compare unit rays: a point in the camera's plane and an
// observed ray parallel to the image plane are ordinary, finite cases there.
TEST(ResidualValueTest, FishEyeRaysParallelToTheImagePlaneStayFinite) {
  OneResidual r(0x48, {5.0, 0.0, 0.0});
  r.store.pixels[0][0] = {500.0 + 1000.0 * 1.5707963267948966, 400.0};
  r.residual->GetChild(1)->InvalidateUp();
  const CdnVect2<double> v = r.value();
  EXPECT_FALSE(r.residual->IsDegenerate());
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  double j[32];
  r.residual->ComputeJacobian(j);
  for (double x : j)
    EXPECT_TRUE(std::isfinite(x));
}

TEST(ResidualValueTest, PanoramicDegenerateAndZeroCases) {
  FixedDevice device(4000, 2000);
  ObservationStore store;
  CdnENodeCompositeMap roots;
  auto* shot = new CdnNodePanoramicShot(0x13, false, 0);
  shot->SetDevice(&device);
  CdnCamParam truth;
  truth.Init(0x13, 4000, 2000);
  InstallCameraChildren(shot, truth);
  shot->Update();
  const CdnVect3<double> p(1.0, 0.5, 3.0);
  const double world[3] = {p.x, p.y, p.z};
  double pixel[2];
  ASSERT_TRUE(shot->MakeCamParam().ProjectWorldPoint(world, pixel));
  store.pixels[0][0] = {pixel[0], pixel[1]};
  CdnENode_s3* point = MakePointNode(p);
  auto* residual = MakePanoramicResidual(shot, point, store, 0, 0);
  roots.SetChild(0, residual);
  residual->Update();
  EXPECT_FALSE(residual->IsDegenerate());
  EXPECT_NEAR(residual->GetValue()->Length(), 0.0, 1e-9);  // the ray points at the point
  point->SetComponents({0.0, 0.0, 0.0});
  residual->Update();
  EXPECT_TRUE(residual->IsDegenerate());
  EXPECT_EQ(*residual->GetValue(), CdnVect3<double>(0.0, 0.0, 0.0));
  // Without a panoramic shot the residual cannot be evaluated either.
  auto* plain = new CdnENodeCamera(0x13, false, 1);
  InstallCameraChildren(plain, truth);
  auto* wrong = MakePanoramicResidual(plain, MakePointNode(p), store, 0, 0);
  roots.SetChild(1, wrong);
  wrong->Update();
  EXPECT_TRUE(wrong->IsDegenerate());
}

// Five cameras sharing their intrinsic nodes, 100 points and 400 residuals,
// built, evaluated, cloned and released (the address sanitizer twin of this
// suite checks for leaks and use after free).
TEST(GraphLifetimeTest, SharedIntrinsicsGraphBuildsAndReleases) {
  SceneOptions options;
  options.seed = 11;
  options.cameras = 5;
  options.points = 100;
  options.type = 0x71;
  options.k[0] = 0.01;
  options.arcDegrees = 40.0;
  const SyntheticScene scene = MakeSyntheticScene(options);
  FixedDevice device(options.width, options.height);

  ObservationStore store;
  for (const Observation& o : scene.observations)
    store.pixels[o.camera][o.point] = o.pixel;
  CdnECovariance weight(2, nullptr);

  int residualCount = 0;
  {
    CdnENodeCompositeMap roots;
    std::vector<CdnNodeShot*> shots;
    std::vector<CdnENode_s3*> points;
    for (int c = 0; c < 5; ++c) {
      auto* shot = new CdnNodeShot(options.type, false, c);
      shot->SetDevice(&device);
      InstallCameraChildren(shot, scene.cameras[c]);
      if (c > 0)  // intrinsics shared with the first shot
        for (int slot = CdnENodeCamera::kPrincipalPoint; slot <= CdnENodeCamera::kDistortion; ++slot)
          shot->SetChild(slot, shots[0]->GetChild(slot));
      shots.push_back(shot);
    }
    for (const CdnVect3<double>& p : scene.points)
      points.push_back(MakePointNode(p));
    // 400 residuals: 80 observations of each camera.
    std::vector<int> perCamera(5, 0);
    for (const Observation& o : scene.observations) {
      if (perCamera[o.camera]++ >= 80) continue;
      if (o.point % 3 == 0) store.covariances[o.camera][o.point] = &weight;
      roots.SetChild(residualCount++, MakeProjResidual(shots[o.camera], points[o.point], store, o.camera, o.point));
    }
    ASSERT_EQ(residualCount, 400);
    // Points seen by no residual were never adopted: their creator frees them.
    for (CdnENode_s3* p : points)
      if (p->GetFathers().empty()) delete p;
    for (CdnNodeShot* s : shots)
      ASSERT_FALSE(s->GetFathers().empty());
    EXPECT_EQ(shots[4]->GetChild(CdnENodeCamera::kFocal)->GetFathers().size(), 5u);

    roots.Update();
    double sum = 0.0;
    for (int i = 0; i < residualCount; ++i) {
      auto* r = dynamic_cast<CdnENodeResidualProj*>(roots.GetChild(i));
      EXPECT_FALSE(r->IsDegenerate());
      sum += r->GetValue()->Dot(*r->GetValue());
    }
    EXPECT_LT(sum, 1e-12);  // noise-free observations of the truth

    // A shared focal change reaches every residual.
    auto* focal = dynamic_cast<CdnENodeLeaf<double>*>(shots[0]->GetChild(CdnENodeCamera::kFocal));
    focal->SetValue(*focal->GetValue() * 1.01);
    for (int i = 0; i < residualCount; ++i)
      EXPECT_FALSE(roots.GetChild(i)->IsValid());

    roots.SetChild(400, roots.GetChild(0)->Clone());
    roots.GetChild(400)->Update();
    roots.RemoveChild(3);
    roots.SetChild(5, nullptr);
  }
}

TEST(SyntheticSceneTest, SeededScenesAndTheSimilarityComparator) {
  SceneOptions options;
  options.seed = 5;
  options.pixelNoise = 0.5;
  options.layout = SceneOptions::kPath;
  const SyntheticScene a = MakeSyntheticScene(options), b = MakeSyntheticScene(options);
  ASSERT_EQ(a.observations.size(), b.observations.size());
  ASSERT_FALSE(a.observations.empty());
  EXPECT_EQ(a.observations[3].pixel, b.observations[3].pixel);
  double noise = 0.0;
  for (const Observation& o : a.observations)
    noise += (o.pixel - o.truePixel).Dot(o.pixel - o.truePixel);
  EXPECT_NEAR(std::sqrt(noise / (2.0 * a.observations.size())), 0.5, 0.1);

  // A known similarity is recovered exactly.
  const CdnMatrix33 r = LookAt({1.0, 2.0, 3.0}, {0.0, 0.5, 0.0});
  std::vector<CdnVect3<double>> estimated, truth;
  for (const CdnVect3<double>& p : a.points) {
    estimated.push_back(p);
    truth.push_back(r * p * 2.5 + CdnVect3<double>(1.0, -2.0, 0.5));
  }
  const SimilarityFit fit = BestSimilarity(estimated, truth);
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(fit.scale, 2.5, 1e-12);
  EXPECT_NEAR(fit.rms, 0.0, 1e-9);
  EXPECT_NEAR(fit.translation.y, -2.0, 1e-9);
  EXPECT_FALSE(BestSimilarity({{0, 0, 0}}, {{1, 1, 1}}).ok);
}

}  // namespace
