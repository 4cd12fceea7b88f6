/*
 * Verifies how the driver builds its shot nodes from camera, sequence and constraint entries. A
 * small data set describes ten images of one camera, BuildShotsFromCameras turns the selected ones
 * into shots, and the tests look at the resulting graph. Sharing is tested by comparing node
 * pointers, because a parameter common to several images is one node hanging under several shots.
 * The last test loads camera records into such shots and reads them back.
 */
#include "calibration/tests/DriverSceneKit.h"

#include <gtest/gtest.h>

using namespace zp;

using namespace calibtest;

namespace {

// Ten images of camera 0 (film back 36 mm), images 2, 3, 4, 5, 9 selected.
std::unique_ptr<CdnCalibDataSet> makeData(std::int32_t focalState, std::int32_t focalVariant,
                                          std::int32_t model = 0x31) {
  auto data = std::make_unique<CdnCalibDataSet>();
  CdnCalibSequenceEntry& sequence = data->sequences[0];
  sequence.firstImage = 0;
  sequence.count = 10;
  sequence.camera = 0;
  sequence.width = 4000;
  sequence.height = 3000;
  data->activeSequences = {0};
  // Leaves gaps on purpose: image 0 belongs to the sequence but must not get a shot.
  data->selectedImages = {2, 3, 4, 5, 9};
  CdnCalibCameraEntry& camera = data->cameras[0];
  camera.model = model;
  camera.filmBack = 36.0;
  // The shot stores the focal relative to the film back, so 35 becomes 35 / 36, about 0.972.
  camera.blocks[CdnCalibCameraEntry::kFocal].Set(focalState, focalVariant, 35.0, 0.0);
  return data;
}

void addConstraint(CdnCalibDataSet& data, int key, std::int32_t kind, std::set<std::int32_t> images) {
  CdnCalibConstraintEntry& c = data.constraints[key];
  c.kind = kind;
  c.reference = 0;
  c.images = std::move(images);
}

CdnENode* child(CdnCalibDriver& driver, int shot, int slot) { return driver.GetShotNode(shot)->GetChild(slot); }

bool locked(CdnCalibDriver& driver, int shot, int group) {
  bool l = false;
  EXPECT_EQ(driver.IsShotParamLocked(shot, group, l), kCalibDone);
  return l;
}

}  // namespace

TEST(ShotsFromCameras, FocalSharingAndState) {
  struct Case {
    std::int32_t state, variant;
    bool shared, set, locked;
  };
  // In these cases variant 0 gives the images one common focal and variant 1 separate ones. State
  // 0 sets and locks the value, state 1 sets it but leaves it free, state 2 leaves it without a
  // value.
  const Case cases[] = {{0, 0, true, true, true},
                        {1, 0, true, true, false},
                        {2, 0, true, false, false},
                        {1, 1, false, true, false},
                        {0, 1, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " variant " << c.variant);
    auto data = makeData(c.state, c.variant);
    CdnCalibDriver& driver = *data->holder->driver;
    driver.BuildShotsFromCameras();
    for (int image : {2, 3, 4, 5, 9}) {
      ASSERT_NE(driver.GetShotNode(image), nullptr);
      // Image 2 is the one the others are compared with, so it matches itself even where the focal
      // is not shared.
      EXPECT_EQ(child(driver, image, 4) == child(driver, 2, 4), c.shared || image == 2);
      EXPECT_EQ(child(driver, image, 4)->IsInit(), c.set);
      if (c.set) {
        double focal;
        driver.GetShotParam(image, 4, &focal);
        EXPECT_DOUBLE_EQ(focal, 35.0 / 36.0);
      }
      EXPECT_EQ(locked(driver, image, 4), c.locked);
    }
    EXPECT_EQ(driver.GetShotNode(0), nullptr);
  }
}

TEST(ShotsFromCameras, PoseConstraints) {
  for (bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    auto data = makeData(0, 0);
    addConstraint(*data, 1, 12, {3, 5, 9});
    addConstraint(*data, 2, 8, {2, 4});
    CdnCalibDriver& driver = *data->holder->driver;
    // With -1 the constraints join nodes between shots; with selection 0 the same constraints are
    // present but the shots are built with separate nodes.
    driver.selectionId = selection ? 0 : -1;
    driver.BuildShotsFromCameras();
    EXPECT_EQ(child(driver, 5, 0) == child(driver, 3, 0), !selection);
    EXPECT_EQ(child(driver, 9, 1) == child(driver, 3, 1), !selection);
    EXPECT_NE(child(driver, 4, 0), child(driver, 2, 0));
    // Kind 8 ties one coordinate: the centres stay separate nodes, and inside them just the third
    // leaf is common.
    auto* c2 = dynamic_cast<CdnENode_s3*>(child(driver, 2, 0));
    auto* c4 = dynamic_cast<CdnENode_s3*>(child(driver, 4, 0));
    ASSERT_TRUE(c2 && c4);
    EXPECT_EQ(c2->GetChild(2) == c4->GetChild(2), !selection);
    EXPECT_NE(c2->GetChild(0), c4->GetChild(0));
    EXPECT_NE(c2->GetChild(1), c4->GetChild(1));

    // The 42 put in beforehand must be gone afterwards: the set is replaced, not extended.
    std::set<std::int32_t> group = {42};
    driver.CollectPoseGroup(5, group);
    EXPECT_EQ(group, (std::set<std::int32_t>{3, 5, 9}));
    group.clear();
    // Image 4 is in a kind-8 constraint, which shares a coordinate and not a pose, so its group is
    // itself alone.
    driver.CollectPoseGroup(4, group);
    EXPECT_EQ(group, (std::set<std::int32_t>{4}));
  }
}

TEST(ShotsFromCameras, PerImageFocalGroupsAndPanoramicShots) {
  auto data = makeData(1, 1);
  addConstraint(*data, 1, 0, {3, 4});
  // The group's own value replaces the camera's 35 for images 3 and 4, giving 50 / 36, about
  // 1.389. Its state 0 also locks them, while image 5 keeps the camera's free focal.
  data->constraints[1].value.Set(0, 0, 50.0);
  CdnCalibDriver& driver = *data->holder->driver;
  driver.BuildShotsFromCameras();
  EXPECT_EQ(child(driver, 4, 4), child(driver, 3, 4));
  EXPECT_NE(child(driver, 5, 4), child(driver, 3, 4));
  double focal;
  driver.GetShotParam(4, 4, &focal);
  EXPECT_DOUBLE_EQ(focal, 50.0 / 36.0);
  EXPECT_TRUE(locked(driver, 3, 4));
  EXPECT_FALSE(locked(driver, 5, 4));

  auto panoramic = makeData(0, 0, 0x03);
  CdnCalibDriver& pano = *panoramic->holder->driver;
  pano.BuildShotsFromCameras();
  EXPECT_NE(dynamic_cast<CdnNodePanoramicShot*>(pano.GetShotNode(2)), nullptr);
}

// Records loaded into rebuilt shots come back as the same cameras.
TEST(ShotsFromCameras, RecordsRoundTrip) {
  DriverScene scene;
  SceneOptions options;
  options.cameras = 4;
  options.points = 20;
  options.type = 0x31;
  MakeDriverScene(options, Perturbation{}, {}, {}, scene);
  CdnCalibDataSet& data = *scene.data;
  data.selectedImages = {0, 1, 2, 3};
  data.cameras[0].filmBack = 36.0;
  data.cameras[0].blocks[CdnCalibCameraEntry::kFocal].Set(1, 1, 35.0, 0.0);
  std::map<std::int32_t, CdnCamParam> records(scene.engine.records.begin(), scene.engine.records.end());
  // Shot 3 is still built because it is selected, but with no record to load it ends up without
  // the lock that the others receive.
  records.erase(3);
  EXPECT_EQ(scene.driver->SetShotsFromCameraRecords(records, true), kCalibDone);
  for (const auto& entry : records) {
    SCOPED_TRACE(entry.first);
    CdnCamParam got;
    ASSERT_EQ(scene.driver->GetShotCamParam(entry.first, got), kCalibDone);
    EXPECT_LT((got.position - entry.second.position).Length(), 1e-9);
    EXPECT_NEAR(got.focal, entry.second.focal, 1e-6);
    EXPECT_NEAR(got.principalX, entry.second.principalX, 1e-6);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(got.rotation(i, j), entry.second.rotation(i, j), 1e-9);
    EXPECT_TRUE(locked(*scene.driver, entry.first, 0));
  }
  EXPECT_FALSE(locked(*scene.driver, 3, 0));
  EXPECT_EQ(scene.driver->SetShotFromCamParam(77, records[0], 0x7ff), kCalibFailed);
}
