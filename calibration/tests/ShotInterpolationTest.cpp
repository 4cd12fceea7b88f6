#include "calibration/engine/CdnMapFuncObject.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zp;

using namespace calibtest;

namespace {

CdnMatrix33 rotationAbout(const CdnVect3<double>& axis, double angle) {
  return QuaternionFromAxisAngle(axis, angle).GetMatrix();
}

struct Sequence {
  EngineScene scene;
  std::unique_ptr<CdnCalibMiniBundle> engine;
  CdnShotComponents groups(int shot) {
    CdnShotComponents c;
    EXPECT_TRUE(GetShotComponents(engine->GetShotNode(shot), c));
    engine->GetShotNode(shot)->Update();
    return c;
  }
};

// Seven shots with per-shot intrinsics.
void makeSequence(Sequence& s) {
  SceneOptions options;
  options.layout = SceneOptions::kPath;
  options.cameras = 7;
  options.points = 30;
  MakeEngineScene(options, Perturbation{}, s.scene);
  s.scene.device = FixedCameraInfo(1, 1);
  s.engine = MakeMiniBundle(s.scene);
  for (int id = 0; id < 7; ++id)
    s.engine->LockShotParameters(id, 0x7ff, false, false);
}

// A linear centre and focal path and a rotation at constant angular speed.
CdnVect3<double> centreAt(double t) { return CdnVect3<double>(1, 2, 3) + CdnVect3<double>(0.5, -0.25, 2) * t; }
double focalAt(double t) { return 0.8 + 0.05 * t; }
CdnMatrix33 rotationAt(double t) { return rotationAbout({0.2, 1, 0.1}, 0.3) * rotationAbout({1, -0.5, 0.3}, 0.15 * t); }

}  // namespace

// Targets between the keys follow the path exactly; beyond the last key the
// curve holds that key's value (its outgoing tangent is zero); values that
// have an estimate and the key shots stay as they are.
TEST(ShotInterpolation, ReproducesLinearAndSlerpPaths) {
  Sequence s;
  makeSequence(s);
  const std::set<int> keys = {0, 2, 3, 5}, targets = {1, 4, 6};
  for (int id = 0; id < 7; ++id) {
    CdnShotComponents g = s.groups(id);
    const CdnVect3<double> c = centreAt(id);
    const double v[3] = {c.x, c.y, c.z};
    SetLeafValues(3, g.centre, v);
    g.rotation->SetRotation(rotationAt(id));
    g.focal->SetValue(focalAt(id));
  }
  for (int id : targets)
    s.engine->UninitShotParams(id, id == 4 ? 0x3f : 0x7f);  // shot 4 keeps its focal
  CdnShotComponents four = s.groups(4);
  four.focal->SetValue(5.0);

  ASSERT_EQ(s.engine->InterpolateShotParameters(targets, keys), kCalibDone);
  for (int id = 0; id < 7; ++id) {
    SCOPED_TRACE(id);
    CdnShotComponents g = s.groups(id);
    ASSERT_TRUE(g.centre->IsInit() && g.rotation->IsInit() && g.focal->IsInit());
    const int on = std::min(id, 5);
    EXPECT_LT((*g.centre->GetValue() - centreAt(on)).Length(), 1e-12);
    EXPECT_LT(MaxAbsDifference(*g.rotation->GetValue(), rotationAt(on)), 1e-12);
    EXPECT_NEAR(*g.focal->GetValue(), id == 4 ? 5.0 : focalAt(on), 1e-12);
  }
}

// Keys on either side of a half turn interpolate through the smaller angle.
TEST(ShotInterpolation, RotationTakesTheShortWay) {
  Sequence s;
  makeSequence(s);
  const double deg = M_PI / 180.0;
  s.groups(0).rotation->SetRotation(rotationAbout({0, 0, 1}, 170 * deg));
  s.groups(2).rotation->SetRotation(rotationAbout({0, 0, 1}, 190 * deg));
  s.engine->UninitShotParams(1, 0x38);
  ASSERT_EQ(s.engine->InterpolateShotParameters({1}, {0, 2}), kCalibDone);
  EXPECT_LT(MaxAbsDifference(*s.groups(1).rotation->GetValue(), rotationAbout({0, 0, 1}, M_PI)), 1e-12);
}

TEST(ShotInterpolation, NothingWithoutKeys) {
  Sequence s;
  makeSequence(s);
  s.engine->UninitShotParams(3, 0x7ff);
  EXPECT_EQ(s.engine->InterpolateShotParameters({3}, {}), kCalibFailed);
  // Keys that hold no focal leave the target's focal without estimate.
  s.engine->UninitShotParams(1, 0x40);
  s.engine->UninitShotParams(2, 0x40);
  ASSERT_EQ(s.engine->InterpolateShotParameters({3}, {1, 2}), kCalibDone);
  CdnShotComponents g = s.groups(3);
  EXPECT_FALSE(g.focal->IsInit());
  EXPECT_TRUE(g.centre->IsInit());
  // Nothing left to estimate: 23.
  EXPECT_EQ(s.engine->InterpolateShotParameters({0}, {1, 2}), kCalibFailed);
}
