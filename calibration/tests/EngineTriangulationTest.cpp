/*
 * Checks that the engine recovers point positions from observations, with none, one or two
 * coordinates pinned beforehand, and what the ray intersection needs at the least. The points
 * start out unknown to the engine, and the results are compared with the synthetic truth.
 */
#include "calibration/engine/CdnRayIntersection.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

using namespace zp;

using namespace calibtest;

// Points with some coordinates known are located through the free ones.
TEST(EngineTriangulation, LocatesUnknownAndPartlyKnownPoints) {
  SceneOptions options;
  options.cameras = 4;
  options.points = 30;
  EngineScene scene;
  MakeEngineScene(options, Perturbation{}, scene);
  // Without start values a position can come only from the rays and the pinned coordinates.
  scene.points.clear();
  auto engine = MakeMiniBundle(scene);
  int tested = 0;
  for (int id : scene.pointIds) {
    const CdnVect3<double>& truth = scene.truth.points[id];
    const int known = tested % 3;  // 0, 1 or 2 coordinates known
    for (int i = 0; i < known; ++i)
      ASSERT_EQ(engine->SetPointCoord(id, i, truth[i]), kCalibDone);
    // The flag alternates while known cycles through three values, so six points in a row cover
    // every pairing.
    ASSERT_EQ(engine->TriangulatePoint(id, tested % 2 == 0), kCalibDone) << "point " << id;
    double p[3];
    ASSERT_EQ(engine->GetPoint(id, p), kCalibDone);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p[i], truth[i], 1e-6) << "point " << id << " axis " << i;
    ++tested;
  }
  // Guards against a scene so sparse that the loop proves little.
  EXPECT_GT(tested, 10);
  EXPECT_EQ(engine->TriangulatePoint(100000, false), kCalibFailed);

  // A single ray with free axes is not enough; all axes known is.
  const std::vector<CdnVect3<double>> o = {{0, 0, 0}}, d = {{0, 0, 1}};
  const bool none[3] = {false, false, false}, all[3] = {true, true, true};
  const double values[3] = {1, 2, 3};
  CdnVect3<double> out;
  EXPECT_FALSE(IntersectRaysWithFixedAxes(o, d, none, values, out));
  // With every axis fixed no ray is needed, and the given values come back as the point.
  ASSERT_TRUE(IntersectRaysWithFixedAxes({}, {}, all, values, out));
  EXPECT_EQ(out.z, 3.0);
}
