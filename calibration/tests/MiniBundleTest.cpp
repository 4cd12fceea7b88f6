/*
 * Checks CdnCalibMiniBundle on small synthetic scenes: what Adjust changes, what it must leave
 * alone bit for bit, and how SetPoints places points. MakeEngineScene fills an EngineScene, and
 * the bundles are built from its devices, records, observations and points. Two helpers set up
 * their bundles in the same way, one without adjusting and one with, so that a shot held still can
 * be compared exactly. When the moving set holds every shot, nothing ties the reconstruction down,
 * and the tests expect the bundle to hold one shot as anchor and to free it again afterwards.
 */
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zp;

using namespace calibtest;

namespace {

SceneOptions sixShots() {
  SceneOptions options;
  options.seed = 11;
  options.cameras = 6;
  options.points = 40;
  options.arcDegrees = 70.0;
  options.type = 0x31;
  return options;
}

// Bytes are compared, with no tolerance: a pose that was solved for and came back almost the same
// counts as moved.
bool samePose(const CdnCamParam& a, const CdnCamParam& b) {
  return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 && a.focal == b.focal;
}

// The records as the engine reports them without any adjustment.
CdnCalibMiniBundle::CameraRecords unadjusted(EngineScene& scene) {
  CdnCalibMiniBundle::CameraRecords reference = scene.records;
  // The same constructor arguments and SetShots call as in runWindowOrder. Whatever rounding the
  // way from record to shot and back brings is then in both results, which is what allows an exact
  // comparison.
  CdnCalibMiniBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle.SetShots(scene.devices, scene.records, true, true);
  bundle.GetCameras(reference);
  return reference;
}

struct RunResult {
  double before = -1, after = -1;
  int answer = -1;
};

// The window's call order: construction, shots rebuilt keeping the record
// focals, residual before, Adjust(127), read back, residual after.
RunResult runWindowOrder(EngineScene& scene, const std::set<int>& moving, CdnCalibMiniBundle::CameraRecords& out,
                         std::map<int, std::int32_t>* masksBefore = nullptr,
                         std::map<int, std::int32_t>* masksAfter = nullptr, int* anchor = nullptr) {
  RunResult r;
  CdnCalibMiniBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle.SetShots(scene.devices, scene.records, true, true);
  // The error is taken over the moving shots only, before and after alike, so shots that fit from
  // the start do not dilute the change.
  EXPECT_EQ(bundle.MeanReprojectionError(moving, scene.pointIds, 1, r.before), kCalibDone);
  if (masksBefore)
    for (int id : scene.shotIds)
      (*masksBefore)[id] = bundle.GetShotLockMask(id, true);
  // The moving shots come first, then the shots taking part; passing the same set for both is what
  // calls for a gauge.
  r.answer = bundle.Adjust(127, moving, scene.shotIds, scene.pointIds, scene.pointIds);
  if (masksAfter)
    for (int id : scene.shotIds)
      (*masksAfter)[id] = bundle.GetShotLockMask(id, true);
  if (anchor) *anchor = bundle.GetGaugeAnchor();
  out = scene.records;
  bundle.GetCameras(out);
  // These points go no further; the read is made because it belongs to the call order under test.
  CdnCalibMiniBundle::Points points = scene.points;
  bundle.GetPoints(points);
  EXPECT_EQ(bundle.MeanReprojectionError(moving, scene.pointIds, 1, r.after), kCalibDone);
  return r;
}

}  // namespace

TEST(MiniBundle, TwoMovingShotsConvergeAndOthersStayPut) {
  Perturbation perturbation;
  perturbation.degrees = 5.0;
  perturbation.centre = 0.5;
  perturbation.shots = {2, 4};
  EngineScene scene;
  MakeEngineScene(sixShots(), perturbation, scene);

  const CdnCalibMiniBundle::CameraRecords reference = unadjusted(scene);
  CdnCalibMiniBundle::CameraRecords out;
  std::map<int, std::int32_t> before, after;
  const RunResult r = runWindowOrder(scene, {2, 4}, out, &before, &after);
  EXPECT_EQ(r.answer, kCalibDone);
  EXPECT_LT(r.after, 1.0);
  EXPECT_LT(r.after, r.before);
  // Shots 2 and 4 were disturbed and may move. The other four took part in the same run and must
  // come back unchanged.
  for (int id : scene.shotIds) {
    if (id != 2 && id != 4) {
      EXPECT_TRUE(samePose(out[id], reference.at(id))) << "shot " << id;
    }
  }
  // Covers the moving shots too: a lock that Adjust set for its own use and left behind would show
  // here.
  EXPECT_EQ(before, after);
}

TEST(MiniBundle, EverythingMovingForcesTheGauge) {
  Perturbation perturbation;
  perturbation.degrees = 2.0;
  perturbation.centre = 0.2;
  perturbation.shots = {1, 3};
  EngineScene scene;
  MakeEngineScene(sixShots(), perturbation, scene);
  const CdnCalibMiniBundle::CameraRecords reference = unadjusted(scene);
  CdnCalibMiniBundle::CameraRecords out;
  int anchor = -1;
  const RunResult r = runWindowOrder(scene, scene.shotIds, out, nullptr, nullptr, &anchor);
  EXPECT_EQ(r.answer, kCalibDone);
  // Must stop the test on failure, since -1 is no valid key for the two maps read next.
  ASSERT_GE(anchor, 0);
  // Position and rotation are compared but not the focal, because the gauge locks the extrinsics
  // alone.
  EXPECT_EQ(std::memcmp(&out[anchor].position, &reference.at(anchor).position, sizeof(CdnVect3<double>)), 0);
  EXPECT_EQ(std::memcmp(&out[anchor].rotation, &reference.at(anchor).rotation, sizeof(CdnMatrix33)), 0);
  EXPECT_LT(r.after, r.before);
}

TEST(MiniBundle, GaugeMessageAndReleasedLocks) {
  EngineScene scene;
  SceneOptions options = sixShots();
  options.cameras = 3;
  MakeEngineScene(options, Perturbation{}, scene);
  CdnCalibMiniBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bundle.Adjust(127, scene.shotIds, scene.shotIds, scene.pointIds, scene.pointIds), kCalibDone);
  const std::string printed = testing::internal::GetCapturedStdout();
  const int anchor = bundle.GetGaugeAnchor();
  EXPECT_NE(printed.find("All the cameras are moving. Forcing gauge : camera " + std::to_string(anchor) +
                         " won't move (locked EXTR)."),
            std::string::npos)
      << printed;
  // The anchor's extrinsics are free again afterwards.
  EXPECT_EQ(bundle.GetShotLockMask(anchor, true) & 0x38, 0);

  // One fixed shot: no gauge, nothing printed.
  testing::internal::CaptureStdout();
  std::set<int> moving = scene.shotIds;
  moving.erase(moving.begin());
  bundle.Adjust(127, moving, scene.shotIds, scene.pointIds, scene.pointIds);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
  // The same bundle had an anchor after its first run, so -1 shows that the anchor belongs to the
  // latest Adjust.
  EXPECT_EQ(bundle.GetGaugeAnchor(), -1);
}

// SetPoints gives each observed point its known position with every
// coordinate unlocked, whatever was locked before; a known point no
// observation names gets no node.
TEST(MiniBundle, SetPointsPlacesAndUnlocksObservedPoints) {
  EngineScene scene;
  MakeEngineScene(sixShots(), Perturbation{}, scene);
  CdnCalibMiniBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  ASSERT_GE(scene.pointIds.size(), 3u);
  const int first = *scene.pointIds.begin(), last = *scene.pointIds.rbegin();
  for (int i = 0; i < 3; ++i) {
    // The first point gets all three coordinates locked and the last one only y, so both a full
    // and a partial lock have to be cleared.
    EXPECT_EQ(bundle.SetPointCoordLock(first, i, true), kCalibDone);
    EXPECT_EQ(bundle.SetPointCoordLock(last, i, i == 1), kCalibDone);
  }
  CdnCalibMiniBundle::Points known = scene.points;
  known[first] = {1.5, -2.25, 3.0};
  known[last] = {-4.0, 0.5, 7.75};
  // The ids are in an ordered set and last is the greatest, so this id cannot belong to a point of
  // the scene.
  const int unobserved = last + 1000;
  known[unobserved] = {9.0, 9.0, 9.0};
  bundle.SetPoints(known, false);
  for (const auto& [id, expected] : known) {
    if (id == unobserved) continue;
    double position[3] = {0.0, 0.0, 0.0};
    ASSERT_EQ(bundle.GetPoint(id, position), kCalibDone) << id;
    EXPECT_EQ(position[0], expected.x) << id;
    EXPECT_EQ(position[1], expected.y) << id;
    EXPECT_EQ(position[2], expected.z) << id;
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(GetPointCoordinateLeaf(bundle.GetPointNode(id), i)->IsLocked()) << id << " " << i;
  }
  EXPECT_EQ(bundle.GetPointNode(unobserved), nullptr);
}
