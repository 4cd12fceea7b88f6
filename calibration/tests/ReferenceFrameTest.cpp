/*
 * Checks how the calibration driver gives a reconstruction its coordinate frame and scale. Scenes
 * start with their points at the true positions; the tests then attach relations or a coordinate
 * system to the scene data, call a driver step, and read the points back through the driver or
 * through their coordinate leaves. The frameApplied and scaleApplied flags link the steps: without
 * a frame the driver does not apply point relations, and with a frame but no scale it shares
 * coordinates without writing a non-zero value.
 */
#include "calibration/tests/DriverSceneKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

using namespace calibtest;

namespace {

// Every shot placed, every point at its true position.
void truthScene(DriverScene& scene) {
  SceneOptions options;
  options.seed = 3;
  options.cameras = 4;
  options.points = 30;
  options.type = 0x31;
  MakeDriverScene(options, Perturbation{}, {0, 1, 2, 3}, {}, scene);
  for (std::size_t id = 0; id < scene.engine.truth.points.size(); ++id) {
    const CdnVect3<double>& p = scene.engine.truth.points[id];
    scene.driver->SetPoint(static_cast<int>(id), p.x, p.y, p.z);
  }
}

// Writes into the entry for the key, creating it if absent, and does not touch its enabled flag.
// Kinds 0, 1 and 2 are used below for the x, y and z coordinates, 6 and 7 for distances.
void addRelation(CdnCalibDataSet& data, int key, std::int32_t kind, double value, std::int32_t status,
                 std::vector<std::int32_t> points) {
  CdnCalibRelationEntry& r = data.relations[key];
  r.kind = kind;
  r.value = value;
  r.status = status;
  r.points = std::move(points);
}

// A failed lookup is recorded as a test failure, but the test goes on with whatever p holds.
CdnVect3<double> pointOf(CdnCalibDriver& driver, int id) {
  double p[3] = {0, 0, 0};
  EXPECT_EQ(driver.GetPoint(id, p), kCalibDone);
  return {p[0], p[1], p[2]};
}

}  // namespace

// Strictly known points decide the frame; the coordinate system is not
// consulted. Without either, 13 and the previous frame result.
TEST(ReferenceFrame, KnownPointsThenCoordinateSystem) {
  for (const std::vector<int>& known : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 1, 2, 5}}) {
    SCOPED_TRACE(known.size());
    DriverScene scene;
    truthScene(scene);
    CdnCalibDriver& driver = *scene.driver;
    // Move the reconstruction away: scale 0.5.
    ASSERT_EQ(driver.ScaleScene(0.5), kCalibDone);
    int key = 0;
    // One relation per coordinate: three points give keys 0 to 8, four points give 0 to 11.
    for (int id : known)
      for (int axis = 0; axis < 3; ++axis)
        addRelation(*scene.data, key++, axis, scene.engine.truth.points[id][axis], 0, {id});
    scene.data->coordSystem = std::make_unique<CdnCalibCoordSystemEntry>();
    // The starting values differ from the expected results, so a pass shows that the call wrote
    // its outputs.
    std::int32_t frame = 99, step = 99;
    bool used = true;
    driver.ApplyReferenceFrame(frame, step, used);
    EXPECT_EQ(step, kCalibDone);
    EXPECT_EQ(frame, kCalibDone);
    EXPECT_FALSE(used);
    EXPECT_TRUE(driver.scaleApplied && driver.frameApplied);
    // These ids are in neither known set, so they return to their true positions only if the whole
    // scene was transformed.
    for (int id : {3, 7, 11})
      EXPECT_LT((pointOf(driver, id) - scene.engine.truth.points[id]).Length(), 1e-6);
  }
  std::int32_t frame = 99, step = 99;
  bool used = true;

  DriverScene bare;
  truthScene(bare);
  frame = 99;
  // used is still true here, so the false below comes from this call, while the 99 shows that
  // frame was left alone.
  bare.driver->ApplyReferenceFrame(frame, step, used);
  EXPECT_EQ(step, kCalibNoFrame);
  EXPECT_EQ(frame, 99);
  EXPECT_FALSE(used);
  // No frame: the relations are not applied.
  addRelation(*bare.data, 0, 0, 0.0, 0, {1, 2});
  const CdnVect3<double> before = pointOf(*bare.driver, 2);
  EXPECT_EQ(bare.driver->ApplyPointRelations(), 11);
  EXPECT_EQ(pointOf(*bare.driver, 2).x, before.x);

  // A coordinate system: its axes alignment and scaling are the results.
  auto& system = bare.data->coordSystem = std::make_unique<CdnCalibCoordSystemEntry>();
  // Point 0 becomes the origin, and the distance between points 0 and 1 sets the scale. The x
  // relation added above is still in the data, but it does not fix a point in all three
  // coordinates, so the coordinate system is consulted.
  system->origin = 0;
  system->firstAxis.definition = 0;
  system->firstAxis.axis = 0;
  system->firstAxis.point1 = 1;
  system->secondAxis.definition = 0;
  system->secondAxis.axis = 1;
  system->secondAxis.point1 = 2;
  system->distancePoint1 = 0;
  system->distancePoint2 = 1;
  system->distance = 10.0;
  bare.driver->ApplyReferenceFrame(frame, step, used);
  EXPECT_TRUE(used);
  EXPECT_EQ(step, kCalibDone);
  EXPECT_EQ(frame, kCalibDone);
  EXPECT_NEAR((pointOf(*bare.driver, 0) - pointOf(*bare.driver, 1)).Length(), 10.0, 1e-9);
  EXPECT_LT(pointOf(*bare.driver, 0).Length(), 1e-9);
}

// Coordinate relations: shared leaves; values only once scaled (or zero).
TEST(ReferenceFrame, CoordinateRelations) {
  DriverScene scene;
  truthScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  addRelation(*scene.data, 0, 2, 0.0, 1, {4, 6, 8});  // z already initialised: shared only
  addRelation(*scene.data, 1, 0, 2.5, 0, {9, 10});    // non-zero before any scale: shared only
  const double z4 = pointOf(driver, 4).z;
  const double x9 = pointOf(driver, 9).x;
  // The flags are set by hand, so that sharing and value writing can be tested apart from the
  // steps that normally set them.
  driver.frameApplied = true;  // a frame but no scale
  std::map<std::int32_t, CdnPtRelation_Itf*> relations;
  scene.itf->GetPtRelations(relations);
  driver.ApplyCoordinateRelation(*relations[0], 2);
  driver.ApplyCoordinateRelation(*relations[1], 0);
  // Fetches the leaf anew on each call, because sharing replaces the leaf under a point. Equal
  // pointers mean that two points hold one and the same coordinate.
  auto leaf = [&](int id, int axis) { return GetPointCoordinateLeaf(driver.GetPointMap()->GetChild(id), axis); };
  EXPECT_EQ(leaf(6, 2), leaf(4, 2));
  EXPECT_EQ(leaf(8, 2), leaf(4, 2));
  // The first point listed supplies the shared leaf, so point 8 takes on the old z of point 4.
  EXPECT_EQ(pointOf(driver, 8).z, z4);
  EXPECT_FALSE(leaf(4, 2)->IsLocked());
  EXPECT_EQ(leaf(10, 0), leaf(9, 0));
  EXPECT_EQ(pointOf(driver, 10).x, x9);
  EXPECT_FALSE(leaf(9, 0)->IsLocked());
  // Once scaled the value is written and, for status 0, locked.
  driver.scaleApplied = true;
  // Points 9 and 10 already share their x leaf, so one write of 2.5 reaches both.
  driver.ApplyCoordinateRelation(*relations[1], 0);
  EXPECT_EQ(pointOf(driver, 10).x, 2.5);
  EXPECT_TRUE(leaf(9, 0)->IsLocked());
}

TEST(ReferenceFrame, DistanceRelationsScale) {
  DriverScene scene;
  truthScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  // Points 0 and 1 are 1 apart and should become 2 apart; points 2 and 3 are 2 apart and should
  // become 4. Both ask for a factor of 2, so point 1 ends at x = 2 and point 3 at z = 4.
  driver.SetPoint(0, 0, 0, 0);
  driver.SetPoint(1, 1, 0, 0);
  driver.SetPoint(2, 0, 5, 0);
  driver.SetPoint(3, 0, 5, 2);
  addRelation(*scene.data, 0, 7, 2.0, 2, {0, 1});
  addRelation(*scene.data, 1, 7, 4.0, 2, {2, 3});
  addRelation(*scene.data, 2, 7, 9.0, 2, {2, 99999});  // no such point: nothing
  // Disabled beforehand to show that naming a relation in the call switches it on again.
  scene.data->relations[0].enabled = false;
  driver.ScaleFromDistanceRelations({0, 1, 2});
  EXPECT_TRUE(driver.scaleApplied);
  EXPECT_NEAR(pointOf(driver, 1).x, 2.0, 1e-12);
  EXPECT_NEAR(pointOf(driver, 3).z, 4.0, 1e-12);
  EXPECT_TRUE(scene.data->relations[0].enabled);

  // Kind 6: no located pair, or a zero distance, gives no scale.
  DriverScene other;
  truthScene(other);
  addRelation(*other.data, 0, 6, 3.0, 2, {0, 99999});
  addRelation(*other.data, 1, 6, 0.0, 2, {0, 1});
  // Also serves as the unscaled reference for the third scene, which is built from the same seed.
  const CdnVect3<double> p2 = pointOf(*other.driver, 2);
  other.driver->ApplyDistanceConstraints();
  EXPECT_FALSE(other.driver->scaleApplied);
  EXPECT_EQ(pointOf(*other.driver, 2).x, p2.x);

  // The least-squares scale; the second point then keeps the distance.
  DriverScene third;
  truthScene(third);
  const double d = (pointOf(*third.driver, 1) - pointOf(*third.driver, 0)).Length();
  // Asking for twice the measured distance makes the expected scale 2.
  addRelation(*third.data, 0, 6, 2.0 * d, 2, {0, 1});
  third.driver->ApplyDistanceConstraints();
  EXPECT_TRUE(third.driver->scaleApplied);
  CdnENode_s3* held = third.driver->GetPointNode(1);
  held->Update();  // the constrained position, not its free leaves
  EXPECT_NEAR((*held->GetValue() - pointOf(*third.driver, 0)).Length(), 2.0 * d, 1e-9);
  // Point 2 is not in the relation, so this shows that the scale reached the rest of the scene.
  EXPECT_NEAR((pointOf(*third.driver, 2) - pointOf(*third.driver, 0)).Length(),
              2.0 * (p2 - pointOf(*other.driver, 0)).Length(), 1e-9);
}

TEST(ReferenceFrame, PointsFromPositions) {
  DriverScene scene;
  truthScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  std::map<std::int32_t, CdnVect3<double>> positions = {{1, {1, 2, 3}}, {2, {4, 5, 6}}};
  // Point 3 had a position from truthScene but is absent from the map, so the rebuild leaves it
  // without one.
  EXPECT_EQ(driver.SetPointsFromPositions(positions, false, true), kCalibDone);
  EXPECT_EQ(pointOf(driver, 2).y, 5.0);
  EXPECT_TRUE(GetPointCoordinateLeaf(driver.GetPointMap()->GetChild(1), 0)->IsLocked());
  double p[3];
  EXPECT_EQ(driver.GetPoint(3, p), kCalibFailed);  // rebuilt without position
  // An id that the scene does not have makes the call fail, even though the other entries do
  // exist.
  positions[123456] = {0, 0, 0};
  EXPECT_EQ(driver.SetPointsFromPositions(positions, false, false), kCalibFailed);
}
