/*
 * Checks the calibration driver and its interface, from status reports and relation lookups to
 * triangulation, screening of new points and bundle runs. Tests that need geometry build a
 * synthetic scene with shots 0 to 3 or all six placed, give the driver points by triangulation or
 * by hand, and compare the outcome with the scene's truth. Others work on a bare data set, or on a
 * driver with no interface at all. The progress callbacks leave their call count and last report
 * in two globals shared by the tests.
 */
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/tests/DriverSceneKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

using namespace zp;

using namespace calibtest;

namespace {

// The seed is fixed, so the point ids and positions that tests name directly, such as 10 to 13 or
// 20, are the same on every run. The type 0x31 agrees with the default model of MakeDriverScene.
SceneOptions smallScene() {
  SceneOptions options;
  options.seed = 5;
  options.cameras = 6;
  options.points = 80;
  options.arcDegrees = 70.0;
  options.type = 0x31;
  return options;
}

// Shots 0-3 placed at the truth, 4 and 5 not.
void placedScene(DriverScene& scene, const std::set<int>& automatic = {}) {
  MakeDriverScene(smallScene(), Perturbation{}, {0, 1, 2, 3}, automatic, scene);
}

std::set<int> allPoints(const DriverScene& scene) { return scene.engine.pointIds; }

double distanceTo(const CdnVect3<double>& a, const CdnVect3<double>& b) { return (a - b).Length(); }

// The callbacks are free functions and cannot capture anything, so they leave their results here.
// The values outlive a test; one that checks the count must set it to zero first.
int g_calls = 0;
CdnCalibProgressReport g_last;
// Answering true lets the run go on.
bool acceptAll(CdnCalibProgressReport* report) {
  ++g_calls;
  g_last = *report;
  return true;
}
// Answering false asks the driver to stop, which it remembers in its cancelled flag.
bool refuseAll(CdnCalibProgressReport* report) {
  ++g_calls;
  g_last = *report;
  return false;
}

}  // namespace

// ----------------------------------------------------------- interface

TEST(DriverInterface, ProgressReportCarriesTheStatus) {
  // Kinds 1, 2 and 3 fall together in stage 1, so a stage cannot be turned back into a kind. Kind
  // 7 lies past the known range and gives -1.
  struct Case {
    std::int32_t kind, stage;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(CdnCalibStageOfStatusKind(c.kind), c.stage) << c.kind;

  // Kind 5 gives stage 3, as in the table above. The counts 4 and 6 are copied into the report
  // although countsValid comes out as 0, and step result 13 clears stepOk while frameOk stays 1.
  CdnCalibDriverStatus status;
  status.kind = 5;
  status.value = 0.75;
  status.valueValid = true;
  status.done = 4;
  status.remaining = 6;
  status.stepResult = 13;
  status.coordSystemUsed = true;
  const CdnCalibProgressReport report = CdnMakeProgressReport(status);
  EXPECT_EQ(report.stage, 3);
  EXPECT_EQ(report.value, 0.75);
  EXPECT_EQ(report.valueValid, 1);
  EXPECT_EQ(report.countsValid, 0);
  EXPECT_EQ(report.done, 4);
  EXPECT_EQ(report.remaining, 6);
  EXPECT_EQ(report.stepOk, 0);
  EXPECT_EQ(report.frameOk, 1);
  EXPECT_EQ(report.coordSystemUsed, 1);

  // With no callback the answer is true, so a run that nobody listens to is not taken as refused.
  EXPECT_TRUE(CdnForwardProgress(nullptr, status));
  g_calls = 0;
  EXPECT_TRUE(CdnForwardProgress(acceptAll, status));
  EXPECT_FALSE(CdnForwardProgress(refuseAll, status));
  // Both callbacks were called once: a refusal still counts as a delivered report.
  EXPECT_EQ(g_calls, 2);
}

TEST(DriverInterface, PointKindTest) {
  // (active, marker, automatic) -> kinds 0..5.
  struct Case {
    bool active, marker, automatic;
    // Indexed by kind. In these rows kind 0 follows active, 1 marker, 2 both together, 3 either of
    // them and 4 automatic; no row passes kind 5. The inactive marker point, for instance, passes
    // 1 and 3 but not 2.
    bool passes[6];
  } cases[] = {
      {true, true, false, {true, true, true, true, false, false}},
      {true, false, false, {true, false, false, true, false, false}},
      {false, true, false, {false, true, false, true, false, false}},
      {false, false, true, {false, false, false, false, true, false}},
  };
  for (const Case& c : cases)
    for (int kind = 0; kind < 6; ++kind)
      EXPECT_EQ(CdnCalibPointPassesKind(c.active, c.marker, c.automatic, kind), c.passes[kind])
          << c.active << c.marker << c.automatic << " kind " << kind;
}

TEST(DriverInterface, SequencesAndKnownPoints) {
  CdnCalibDataSet data;
  CdnqvapiCalibDriverItf_Impl& itf = *data.holder->itf;
  // Sequence 2 covers images 0 to 4 and sequence 7 images 5 to 7, so 4 and 5 test the border
  // between them and 8 is the first image past the end.
  data.sequences[2].count = 5;
  data.sequences[7].firstImage = 5;
  data.sequences[7].count = 3;
  data.activeSequences = {2, 7};
  EXPECT_EQ(itf.FindSequenceOfImage(0), 2);
  EXPECT_EQ(itf.FindSequenceOfImage(4), 2);
  EXPECT_EQ(itf.FindSequenceOfImage(5), 7);
  EXPECT_EQ(itf.FindSequenceOfImage(8), -1);

  // Point 1: x, y, z fixed by status-0 relations; point 2: z only by a
  // status-1 relation; point 3: x and y only; point 4's z comes from a
  // status-2 relation, which never counts.
  auto relation = [&](int key, int kind, int status, double value, std::vector<std::int32_t> ids, bool enabled = true) {
    // Kinds 0, 1 and 2 fix x, y and z; the value then applies to every point in the list.
    CdnCalibRelationEntry& entry = data.relations[key];
    entry.kind = kind;
    entry.status = status;
    entry.value = value;
    entry.points = ids;
    entry.enabled = enabled;
  };
  // These two give x = 1 and y = 2 to all four points, so it is z alone that decides below which
  // points count as known.
  relation(1, 0, 0, 1.0, {1, 2, 3, 4});
  relation(2, 1, 0, 2.0, {1, 2, 3, 4});
  relation(3, 2, 0, 3.0, {1});
  relation(4, 2, 1, 4.0, {2});
  relation(5, 2, 2, 5.0, {4});
  relation(6, 7, 0, 9.0, {3, 4});  // a distance: not a coordinate
  // Disabled, so point 3 still has no z even though the status is 0.
  relation(7, 2, 0, 6.0, {3}, false);
  std::map<std::int32_t, CdnVect3<double>> known;
  // A leftover entry: the size of 1 below shows that the map is emptied before it is filled.
  known[99] = {0, 0, 0};
  itf.GetKnownPoints(known, true);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(distanceTo(known[1], {1.0, 2.0, 3.0}), 0.0);
  // With false, status-1 relations count too, so point 2 joins with z = 4. Points 3 and 4 stay
  // out, since a point needs all three coordinates.
  itf.GetKnownPoints(known, false);
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(distanceTo(known[2], {1.0, 2.0, 4.0}), 0.0);
}

// ---------------------------------------------------------------- driver

TEST(Driver, ConstructionAndTeardown) {
  // Destroyed before any run: no observation store to delete.
  { CdnCalibDriver driver(nullptr); }
  // After several runs only the last store is the driver's; persistent
  // residuals that read it go first.
  DriverScene scene;
  placedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  EXPECT_TRUE(driver.batchMode);
  EXPECT_FALSE(driver.singleStep);
  EXPECT_TRUE(driver.useImageRange);
  EXPECT_EQ(driver.itf, scene.itf);
  // Start values before any run; a selection of -1 stands for none.
  EXPECT_EQ(driver.status.stepResult, 17);
  EXPECT_EQ(driver.status.selection, -1);
  // Must be set before the sync, which then fills the secondary store with residuals that live on
  // after the call.
  driver.options.useSecondaryObservations = true;
  driver.SyncPointsWithObservations();
  EXPECT_FALSE(driver.GetSecondaryObservations()->Backward().empty());
  // The directory does not exist, so the file cannot be opened and the dump must answer with a
  // failure instead of a result.
  EXPECT_EQ(driver.DumpToFile("/nonexistent-dir/dump.txt"), kCalibFailed);
  // Destroys the data set while persistent residuals still exist, which is the teardown order
  // under test. The raw itf and driver pointers in the scene must not be used after this.
  scene.data.reset();
}

TEST(Driver, ReportsAndStepCounts) {
  // The interface and the driver come from the same holder, so a callback set on the one is used
  // by the other.
  CdnCalibDataSet data;
  CdnqvapiCalibDriverItf_Impl& itf = *data.holder->itf;
  CdnCalibDriver& driver = *data.holder->driver;
  EXPECT_TRUE(driver.ReportResidual(1.5));  // no callback
  EXPECT_FALSE(driver.cancelled);

  itf.SetProgressCallback(acceptAll);
  driver.status.kind = 4;
  // 3 of 10 steps done leaves 7 remaining. The value 1.5 from the earlier residual report is still
  // in the status and goes out again with this one.
  EXPECT_TRUE(driver.ReportStep(3, 10));
  EXPECT_EQ(g_last.stage, 2);
  EXPECT_EQ(g_last.done, 3);
  EXPECT_EQ(g_last.remaining, 7);
  EXPECT_EQ(g_last.value, 1.5);
  EXPECT_EQ(g_last.valueValid, 1);

  itf.SetProgressCallback(refuseAll);
  EXPECT_FALSE(driver.ReportResidual(2.0));
  EXPECT_TRUE(driver.cancelled);
  itf.SetProgressCallback(acceptAll);
  // The accepted report answers true for itself but does not take back the earlier refusal.
  EXPECT_TRUE(driver.ReportStep(4, 10));
  EXPECT_TRUE(driver.cancelled);  // stays set

  driver.AdjustStepCount(5, true);  // no counter: nothing
  EXPECT_TRUE(driver.status.steps.empty());
  // Only the last pair is the current counter. With true the 5 is added, 2 + 5 = 7; with false the
  // count is set to 5, not lowered by it, which would give 2. The pair {1, 9} below it stays as it
  // is.
  driver.status.steps = {{1, 9}, {2, 8}};
  driver.AdjustStepCount(5, true);
  EXPECT_EQ(driver.status.steps.back().first, 7);
  driver.AdjustStepCount(5, false);
  EXPECT_EQ(driver.status.steps.back().first, 5);
  EXPECT_EQ(driver.status.steps.front().first, 1);

  EXPECT_FALSE(driver.IsSelectedImage(2));
  EXPECT_EQ(driver.FirstSelectedImage(), -1);
  EXPECT_EQ(driver.LastSelectedImage(), -1);
  // Listed out of order on purpose of the check: first and last mean the smallest and the largest
  // id, 2 and 9, not the order of entry. Without a selection both answered -1.
  data.selectedImages = {4, 2, 9};
  EXPECT_TRUE(driver.IsSelectedImage(2));
  EXPECT_FALSE(driver.IsSelectedImage(3));
  EXPECT_EQ(driver.FirstSelectedImage(), 2);
  EXPECT_EQ(driver.LastSelectedImage(), 9);
}

// A refused report stops a running bundle (the dense path reports its
// iterations; the sparse path does not): the engine answers 0.
TEST(Driver, RefusedProgressStopsTheBundle) {
  DriverScene scene;
  Perturbation perturbation;
  // Centres and points are moved away from the truth so that the bundle has something to iterate
  // on and therefore to report.
  perturbation.centre = 0.1;
  perturbation.point = 0.05;
  MakeDriverScene(smallScene(), perturbation, {0, 1, 2, 3, 4, 5}, {}, scene);
  CdnCalibDriver& driver = *scene.driver;
  // The nodes made by the sync have no position yet; the bundle needs start values, here the
  // displaced ones.
  for (const auto& p : scene.engine.points)
    driver.SetPoint(p.first, p.second.x, p.second.y, p.second.z);
  // Needed for the test to mean anything: the sparse path would run through without asking the
  // callback.
  driver.options.useSparseSolve = false;
  // The 20 lowest point ids, which together with three shots keep the dense system small.
  const std::set<int> few(scene.engine.pointIds.begin(), std::next(scene.engine.pointIds.begin(), 20));
  scene.itf->SetProgressCallback(refuseAll);
  g_calls = 0;
  EXPECT_EQ(driver.RunBundleAdjustment({0, 1, 2}, few, CdnBundleFlag::kClear), kCalibStopped);
  EXPECT_GE(g_calls, 1);
  EXPECT_TRUE(driver.cancelled);
}

TEST(Driver, ResultsAreWrittenBack) {
  DriverScene scene;
  placedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  CdnCalibDataSet& data = *scene.data;
  // Two of the many point nodes get a position; the others stay uninitialised and must not turn up
  // in the results.
  driver.SetPoint(3, 1.0, 2.0, 3.0);
  driver.SetPoint(5, 4.0, 5.0, 6.0);
  // Stale results, one point and one camera that the driver does not know. They show whether a
  // publish adds to the tables or replaces them.
  data.pointResults[77] = {0, 0, 0};
  data.cameraResults[42] = CdnCalibCameraResult{};

  // Adds to the table, so 42 survives next to shots 0 to 3. The republish after it empties the
  // table first, which leaves 4. Shots 4 and 5 were not placed and appear in neither.
  driver.PublishCameras();
  EXPECT_EQ(data.cameraResults.size(), 5u);  // four shots and the stale 42
  driver.RepublishCameras();
  std::map<std::int32_t, CdnCamParam> cameras;
  scene.itf->GetCameraResults(cameras);
  ASSERT_EQ(cameras.size(), 4u);
  for (int id = 0; id < 4; ++id) {
    const CdnCamParam& truth = scene.engine.truth.cameras[id];
    EXPECT_LT(distanceTo(cameras[id].position, truth.position), 1e-9);
    EXPECT_NEAR(cameras[id].focal, truth.focal, 1e-6);
  }

  // Exactly the initialised points.
  driver.RepublishPoints();
  std::map<std::int32_t, CdnVect3<double>> back;
  scene.itf->GetPointResults(back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(distanceTo(back[5], {4.0, 5.0, 6.0}), 0.0);
}

// ------------------------------------------------------ new points

TEST(DriverPoints, TriangulatesPointsSeenByPlacedShots) {
  DriverScene scene;
  placedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  const std::set<int> ids = allPoints(scene);
  // An id no point has. It must still be there alone afterwards, which shows that the set is
  // neither cleared nor added to when nothing is rejected.
  std::set<int> kept = {-5};
  EXPECT_EQ(driver.TriangulateNewPoints(ids, false, &kept), kCalibDone);
  EXPECT_EQ(kept, std::set<int>{-5});  // nothing rejected: untouched
  EXPECT_EQ(driver.referenceShots, (std::set<int>{0, 1, 2, 3}));

  int located = 0;
  for (int id : ids) {
    // Counts the views by shots 0 to 3. A position takes at least two rays, so a point seen by one
    // placed shot and by shots 4 and 5 must stay without one.
    int placedViews = 0;
    for (const auto& obs : scene.data->points[id].observations)
      placedViews += obs.first < 4;
    double p[3];
    const bool has = driver.GetPointPosition(id, p) == kCalibDone;
    EXPECT_EQ(has, placedViews >= 2) << "point " << id;
    if (!has) continue;
    ++located;
    EXPECT_LT(distanceTo({p[0], p[1], p[2]}, scene.engine.truth.points[id]), 1e-6) << "point " << id;
    EXPECT_TRUE(driver.newPoints.count(id));
    EXPECT_EQ(driver.pointRecords[id].evaluationPoints, std::set<int>{id});
    EXPECT_EQ(driver.pointRecords[id].active, 1);  // screened once
    EXPECT_LT(driver.pointRecords[id].residual, 1e-6);
  }
  // Guards against a loop that passes because hardly any point was located.
  EXPECT_GT(located, 40);
  // Nothing new left: 23.
  EXPECT_EQ(driver.TriangulateNewPoints(ids, false, nullptr), kCalibFailed);
}

// The median rule takes back the initialisation of automatic points far
// above the others; marker points stay whatever their residual.
TEST(DriverPoints, MedianRuleWithdrawsAutomaticOutliers) {
  DriverScene scene;
  const std::set<int> automatic = {10, 11, 12};
  placedScene(scene, automatic);
  CdnCalibDataSet& data = *scene.data;
  // Points 10-13 seen by shots 0 and 1 with a shifted pixel in shot 1.
  for (int id : {10, 11, 12, 13}) {
    // The shift below is made in shot 1 and needs shot 0 as a second view, so both observations
    // must exist in this scene.
    ASSERT_TRUE(data.points[id].observations.count(0) && data.points[id].observations.count(1));
    CdnVect2<double> shifted = data.points[id].observations[1];
    // The shift goes into a copy and from there into the driver's store, so the observations in
    // the data set keep their true pixels.
    shifted.x += 60.0;
    scene.driver->GetObservations()->Insert(1, id, shifted);
  }
  CdnCalibDriver& driver = *scene.driver;
  scene.itf->SetProgressCallback(acceptAll);
  // The counts are updated for kind 6. Remaining starts at -1, a value the summary cannot produce,
  // so a skipped update would show.
  driver.status.kind = 6;
  driver.status.remaining = -1;
  // The flag true turns the median rule on; the other triangulation tests here pass false.
  EXPECT_EQ(driver.TriangulateNewPoints(allPoints(scene), true, nullptr), kCalibDone);
  for (int id : {10, 11, 12}) {
    double p[3];
    EXPECT_EQ(driver.GetPointPosition(id, p), kCalibFailed) << id;
    EXPECT_TRUE(driver.GetPointNode(id)) << id;  // only uninitialised
    EXPECT_FALSE(driver.newPoints.count(id));
  }
  double p[3];
  // Point 13 has the same 60 pixel shift as the three others but is not automatic, so it keeps its
  // position and stays a new point.
  EXPECT_EQ(driver.GetPointPosition(13, p), kCalibDone);
  EXPECT_TRUE(driver.newPoints.count(13));
  // The summary: survivors counted into the progress of stage 6.
  EXPECT_EQ(driver.status.done, 0);
  EXPECT_EQ(driver.status.remaining, static_cast<int>(driver.newPoints.size()));
}

// Non-strict screening withdraws an automatic point whose residual passed
// 3 and doubled; strict screening one that passed 3.
TEST(DriverPoints, ScreeningRules) {
  struct Case {
    const char* name;
    bool strict, automatic;
    // With a new residual of 7, 1 / 1.75 sets the previous one to 4, less than a doubling, and 1 /
    // 3.5 sets it to 2, well past it. A factor of 1 means no growth at all, which strict screening
    // does not care about.
    double previousFactor;  // previous residual = factor x new residual
    bool withdrawn;
  } cases[] = {
      {"grew a little", false, true, 1.0 / 1.75, false},         {"more than doubled", false, true, 1.0 / 3.5, true},
      {"doubled, marker point", false, false, 1.0 / 3.5, false}, {"strict, above 3", true, true, 1.0, true},
      {"strict, marker point", true, false, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverScene scene;
    // Point 20 starts out automatic in every case; the flag the case asks for is set later, just
    // before screening.
    placedScene(scene, {20});
    CdnCalibDriver& driver = *scene.driver;
    ASSERT_EQ(driver.TriangulateNewPoints(allPoints(scene), false, nullptr), kCalibDone);
    ASSERT_TRUE(driver.newPoints.count(20));
    // Move point 20 until its residual is well above 3 pixels.
    double p[3];
    ASSERT_EQ(driver.GetPointPosition(20, p), kCalibDone);
    // Moves x alone. The assertion on r below makes sure the shift is large enough for the limit
    // of 3 to be passed.
    driver.SetPoint(20, p[0] + 0.05, p[1], p[2]);
    double r = 0.0;
    // Measured over the reference shots, as screening does: for a point that is kept, the record
    // must hold this same value afterwards.
    ASSERT_EQ(driver.MeanReprojectionError(driver.referenceShots, {20}, 1, r), kCalibDone);
    ASSERT_GT(r, 3.5);
    driver.pointRecords[20].residual = r * c.previousFactor;
    // Screening reads the flag from the data set when it runs, so changing it after the
    // triangulation takes effect.
    scene.data->points[20].automatic = c.automatic;
    std::set<int> rejected;
    driver.ScreenNewPoints(rejected, c.strict);
    EXPECT_EQ(rejected.count(20) == 1, c.withdrawn);
    // Unlike the median rule, which leaves an uninitialised node behind, screening removes the
    // node together with the record and the entry in newPoints.
    EXPECT_EQ(driver.GetPointNode(20) == nullptr, c.withdrawn);
    EXPECT_EQ(driver.newPoints.count(20) == 0, c.withdrawn);
    EXPECT_EQ(driver.pointRecords.count(20) == 0, c.withdrawn);
    // No other point may be rejected along with point 20.
    EXPECT_EQ(rejected.size(), c.withdrawn ? 1u : 0u);
    if (!c.withdrawn) { EXPECT_NEAR(driver.pointRecords[20].residual, r, 1e-9); }
  }
}

TEST(DriverPoints, ClearPointList) {
  // Clearing a list needs no interface, so the driver can do without one here.
  CdnCalibDriver driver(nullptr);
  std::set<int> list = {1, 2, 3};
  driver.status.done = 8;
  driver.status.remaining = 9;
  driver.ClearPointList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(driver.status.done, 8);  // not stage 6: counts untouched
  list = {1, 2, 3};
  // For kind 6 the size of the list, 3, becomes the remaining count and done starts again at 0.
  // The size has to be taken before the list is emptied.
  driver.status.kind = 6;
  driver.ClearPointList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(driver.status.done, 0);
  EXPECT_EQ(driver.status.remaining, 3);
}

// The far-point evaluation measures the point moved along its ray from the
// reference camera in the other shots, and puts it back.
TEST(DriverPoints, FarPointEvaluation) {
  DriverScene scene;
  placedScene(scene);
  CdnCalibDriver& driver = *scene.driver;
  ASSERT_EQ(driver.TriangulateNewPoints(allPoints(scene), false, nullptr), kCalibDone);
  const int id = *driver.newPoints.begin();
  // The point is moved along the ray of this camera, so the camera passed to the evaluation has to
  // be one that observes it.
  CdnNodeShot* first = driver.FirstObservingShot(id);
  ASSERT_TRUE(first);
  first->Update();
  const CdnCamParam camera = first->MakeCamParam();
  double before[3], after[3];
  ASSERT_EQ(driver.GetPointPosition(id, before), kCalibDone);
  double far = -1.0;
  EXPECT_EQ(driver.EvaluateFarPoint(id, camera, far), kCalibDone);
  ASSERT_EQ(driver.GetPointPosition(id, after), kCalibDone);
  // Compared exactly, without a tolerance: the stored position has to come back unchanged, not one
  // worked out again from the moved point.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(before[i], after[i]);
  // Far along the ray the point no longer agrees with the other shots.
  EXPECT_GT(far, 20.0);

  // Behind the reference camera: no evaluation.
  const CdnVect3<double> behind = camera.position * 2.0 - CdnVect3<double>{before[0], before[1], before[2]};
  // Twice the centre minus the point mirrors it through the camera: a point 3 units in front ends
  // up 3 units behind, on the same line.
  driver.SetPoint(id, behind.x, behind.y, behind.z);
  far = -1.0;
  EXPECT_EQ(driver.EvaluateFarPoint(id, camera, far), kCalibFailed);
  // On failure the output keeps the value it had, so callers must look at the return code first.
  EXPECT_EQ(far, -1.0);
}

// ------------------------------------------------------- relations

// The bundle takes a driver's enabled relations from its interface: a
// distance relation sets the scale the images leave free.
TEST(DriverRelations, BundleUsesTheInterfaceRelations) {
  // Both runs are alike except for the enabled flag, so the difference in the distance is due to
  // the relation.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    DriverScene scene;
    MakeDriverScene(smallScene(), Perturbation{}, {0, 1, 2, 3, 4, 5}, {}, scene);
    CdnCalibDriver& driver = *scene.driver;
    for (const auto& p : scene.engine.points)
      driver.SetPoint(p.first, p.second.x, p.second.y, p.second.z);
    const std::vector<int> ids(scene.engine.pointIds.begin(), scene.engine.pointIds.end());
    // The distance runs between the first and the last id; the ids are sorted because they come
    // from a set.
    const int a = ids.front(), b = ids.back();
    const double truth = distanceTo(scene.engine.truth.points[a], scene.engine.truth.points[b]);
    CdnCalibRelationEntry& relation = scene.data->relations[1];
    relation.kind = 7;
    relation.points = {a, b};
    // 20 percent off the truth, so a true distance of 5 would have to become 6. The images cannot
    // object, as scaling points and camera centres together leaves the pixels unchanged.
    relation.value = 1.2 * truth;
    relation.enabled = enabled;
    // Gauge: the extrinsics of shot 0; the scale is left to the relation.
    for (int id : scene.engine.shotIds)
      driver.LockShotParameters(id, 0x780, true, false);
    // 0x3f holds the centre and rotation of shot 0, six of the seven freedoms of the whole scene.
    // The seventh, the scale, stays open. The 0x780 above does not include 0x40, so the focal
    // lengths remain free.
    driver.LockShotParameters(0, 0x3f, true, false);
    EXPECT_EQ(driver.RunBundleAdjustment(scene.engine.shotIds, allPoints(scene), CdnBundleFlag::kClear), kCalibDone);
    double pa[3], pb[3];
    ASSERT_EQ(driver.GetPointPosition(a, pa), kCalibDone);
    ASSERT_EQ(driver.GetPointPosition(b, pb), kCalibDone);
    const double d = distanceTo({pa[0], pa[1], pa[2]}, {pb[0], pb[1], pb[2]});
    if (enabled)
      EXPECT_NEAR(d / truth, 1.2, 0.01);
    else
      EXPECT_NEAR(d / truth, 1.0, 1e-6);
  }
}
