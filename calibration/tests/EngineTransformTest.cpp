/*
 * Checks that moving a whole reconstruction (similarity, scaling, mirroring, alignment to a frame
 * or to point axes) leaves the image residuals as they were, and that degenerate input comes back
 * as a status code with no point moved. Each test loads a synthetic scene into a mini bundle,
 * reads engine state, applies the call and reads the state again. The moves share one signature,
 * so a single loop runs them, each on a freshly built scene because a move changes the engine for
 * good.
 */
#include "calibration/tests/EngineSceneKit.h"

#include "geometry/camera/RotationParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace zp;

using namespace calibtest;

namespace {

// One row of the table of moves. The name labels a failure through SCOPED_TRACE, and apply has to
// return the engine's status code, since the loop compares it with kCalibDone.
struct SceneMove {
  const char* name;
  std::function<int(CdnCalibEngine&)> apply;
};

int similarity(CdnCalibEngine& engine) {
  const double p[3] = {0.3, -0.5, 0.8};
  double r[9];
  RotationFromParams(0, p, r);
  const double s = 2.5;
  // The rotation is multiplied by 2.5 and the last column holds the translation (1, -2, 0.5). The
  // bottom row 0, 0, 0, 1 keeps w at 1, so no point can be degenerate here.
  double v[16] = {s * r[0], s * r[1], s * r[2], 1.0, s * r[3], s * r[4], s * r[5], -2.0,
                  s * r[6], s * r[7], s * r[8], 0.5, 0,        0,        0,        1};
  return engine.TransformScene(mthMat{4, 4, 0, v}, true);
}

class PointAxis : public CdnCoordAxis_Itf {
public:
  // Definition 0 is used with one id, the direction running from the origin point to it.
  // Definition 1 is used with a pair of ids, the direction running between them.
  PointAxis(int definition, int axis, std::vector<std::int32_t> points)
      : m_definition(definition), m_axis(axis), m_points(points) {}
  std::int32_t GetDefinition() const override { return m_definition; }
  std::int32_t GetAxis() const override { return m_axis; }
  void GetPoints(std::vector<std::int32_t>& points) const override { points = m_points; }
  bool IsUsable(std::int32_t) const override { return true; }

private:
  int m_definition, m_axis;
  std::vector<std::int32_t> m_points;
};

int alignToAxes(CdnCalibEngine& engine) {
  // x along point 1 - point 0 (from the origin), y towards point 2.
  const PointAxis first(0, 0, {1}), second(1, 1, {0, 2});
  return engine.AlignToAxes(0, &first, &second);
}

int align(CdnCalibEngine& engine) {
  // Neither a and b themselves (dot product 0.03) nor their offsets from origin (0.29) are
  // perpendicular, so an orthogonal frame has to be made from skewed input.
  const double origin[3] = {0.5, 0.2, -0.3}, a[3] = {1.0, 0.3, 0.2}, b[3] = {-0.2, 0.1, 1.0};
  return engine.AlignToFrame(origin, a, 2, b, 0);
}

}  // namespace

// Moving the whole reconstruction must not change any image: this holds
// only when each camera's world-to-camera rotation absorbs the transpose
// of the transform's rotation.
TEST(EngineTransform, SceneMovesKeepResiduals) {
  const SceneMove moves[] = {
      {"similarity", similarity},
      {"scale", [](CdnCalibEngine& e) { return e.ScaleScene(0.37); }},
      {"align", align},
      {"axes", alignToAxes},
      {"mirror",
       [](CdnCalibEngine& e) {
         // The lambda returns kCalibDone itself so that mirroring fits the signature of the table.
         e.MirrorScene();
         return int(kCalibDone);
       }},
  };
  for (const SceneMove& move : moves) {
    SCOPED_TRACE(move.name);
    SceneOptions options;
    options.cameras = 4;
    options.points = 60;
    // Noise holds the residuals clearly above zero, so the moves must preserve a real error level
    // and not merely a perfect fit.
    options.pixelNoise = 0.5;
    EngineScene scene;
    MakeEngineScene(options, Perturbation{}, scene);
    auto engine = MakeMiniBundle(scene);
    const double before = ResidualRms(*engine);
    ASSERT_GT(before, 0.1);
    ASSERT_EQ(move.apply(*engine), kCalibDone);
    EXPECT_NEAR(ResidualRms(*engine), before, 1e-9);
  }
}

TEST(EngineTransform, MirrorTwiceRestoresAndDegenerateTransformsMoveNothing) {
  SceneOptions options;
  options.cameras = 3;
  options.points = 20;
  EngineScene scene;
  MakeEngineScene(options, Perturbation{}, scene);
  auto engine = MakeMiniBundle(scene);
  std::map<int, CdnVect3<double>> points0, points1;
  std::map<int, CdnCamParam> cameras0, cameras1;
  engine->GetPoints(points0);
  engine->GetCameras(cameras0);
  // Mirroring is its own inverse, so after two calls positions may differ by rounding alone.
  engine->MirrorScene();
  engine->MirrorScene();
  engine->GetPoints(points1);
  engine->GetCameras(cameras1);
  for (const auto& p : points0)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(points1[p.first][i], p.second[i], 1e-12);
  for (const auto& c : cameras0)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(cameras1[c.first].position[i], c.second.position[i], 1e-12);

  // w = 0 for the point at the origin plane x = 0: nothing may move.
  double v[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  // The bottom row of v makes w equal to x. Putting one point at (0, 1, 1) gives it w = 0, and
  // that single point must stop the move for the whole scene.
  const int first = points0.begin()->first;
  ASSERT_EQ(engine->SetPoint(first, 0.0, 1.0, 1.0), kCalibDone);
  // Read the reference again, because SetPoint has just changed one entry.
  engine->GetPoints(points0);
  EXPECT_EQ(engine->TransformScene(mthMat{4, 4, 0, v}, true), kCalibDegenerate);
  engine->GetPoints(points1);
  for (const auto& p : points0)
    EXPECT_EQ(points1[p.first].x, p.second.x);

  double f[16];
  mthMat frame{4, 4, 0, f};
  // Seen from o, a lies at (0, 0, 1) and b at (1, 0, 0). Giving both to axis 1 leaves no frame;
  // with axes 0 and 1 they land on the unit points (1, 0, 0) and (0, 1, 0).
  const double o[3] = {1, 1, 1}, a[3] = {1, 1, 2}, b[3] = {2, 1, 1};
  EXPECT_EQ(FrameTransform(o, a, 1, b, 1, frame), kCalibDegenerate);
  ASSERT_EQ(FrameTransform(o, a, 0, b, 1, frame), kCalibDone);
  double ta[3], tb[3];
  ASSERT_EQ(TransformPoint(frame, a, ta), kCalibDone);
  ASSERT_EQ(TransformPoint(frame, b, tb), kCalibDone);
  const double ea[3] = {1, 0, 0}, eb[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ta[i], ea[i], 1e-12);
    EXPECT_NEAR(tb[i], eb[i], 1e-12);
  }

  double scale = 0.0;
  // A point is at distance zero from itself, and no factor turns that into 5.
  EXPECT_EQ(engine->GetScaleForDistance(first, first, 5.0, scale), kCalibFailed);

  // Axis frames: coinciding ids are degenerate, unknown points unreadable.
  const PointAxis same(1, 0, {3, 3}), toMissing(0, 1, {424242}), good(0, 0, {first + 1});
  // The bad axis is second-to-none here and comes second in the next call, so both argument
  // positions are checked.
  EXPECT_EQ(engine->AlignToAxes(first, &same, &good), kCalibDegenerate);
  EXPECT_EQ(engine->AlignToAxes(first, &good, &toMissing), kCalibNoFrame);

  // The dump names its sections; a missing folder is a failure.
  const std::string path = ::testing::TempDir() + "engine-dump.txt";
  EXPECT_EQ(engine->DumpToFile(path.c_str()), kCalibDone);
  EXPECT_EQ(engine->DumpToFile("/nonexistent-folder/dump.txt"), kCalibFailed);
}
