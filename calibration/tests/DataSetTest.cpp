/*
 * Checks the calibration data set together with the interface object through which its driver sees
 * it. The tests fill the public tables of the data set directly and then ask the interface, or
 * write results through the interface and look into the tables. Both sides work on the same data,
 * so a change shows at once without a separate load step. The remaining tests cover cancelling
 * through the progress callback, intersecting rays and computing residuals from stored results.
 */
#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {

// Returning false from a progress callback asks for the calibration to stop.
bool refuse(CdnCalibProgressReport*) { return false; }

// The reference points into an object held by the data set, so data must be declared before itf:
// members are initialised in order of declaration.
struct DataSetFixture : ::testing::Test {
  CdnCalibDataSet data;
  CdnqvapiCalibDriverItf_Impl& itf = *data.holder->itf;
};

}  // namespace

TEST_F(DataSetFixture, FreshDataSetAndModes) {
  EXPECT_EQ(itf.GetCoordSystem(), nullptr);
  EXPECT_EQ(itf.GetCoordSystemMode(), 1);
  EXPECT_EQ(itf.GetFirstImageLimit(), -1);
  EXPECT_EQ(data.selectionBudget, -1);
  EXPECT_EQ(data.holder->driver->itf, &itf);
  // One call switches three driver flags together: single step goes on, while batch mode and the
  // image range go off.
  data.SetSingleStepMode(true);
  EXPECT_FALSE(data.holder->driver->batchMode);
  EXPECT_TRUE(data.holder->driver->singleStep);
  EXPECT_FALSE(data.holder->driver->useImageRange);
  data.SetSingleStepMode(false);
  EXPECT_TRUE(data.holder->driver->batchMode);
  EXPECT_FALSE(data.holder->driver->singleStep);
  EXPECT_TRUE(data.holder->driver->useImageRange);
  // The interface returned null for the coordinate system before this; it now hands out a view of
  // the entry, which the data set keeps owning.
  data.coordSystem = std::make_unique<CdnCalibCoordSystemEntry>();
  EXPECT_EQ(itf.GetCoordSystem(), data.coordSystem->view());
}

TEST_F(DataSetFixture, SequencesAndImages) {
  // Sequence 4 claims first image 100, but image indices run by the counts
  // summed in key order: 3 holds images 0-4, 4 holds 5-7.
  data.sequences[3].firstImage = 0;
  data.sequences[3].count = 5;
  data.sequences[3].camera = 1;
  data.sequences[3].width = 4000;
  data.sequences[4].firstImage = 100;
  data.sequences[4].count = 3;
  data.sequences[4].camera = 1;
  data.activeSequences = {3, 4};
  int w = 0, h = 0;
  // An unknown sequence sets both sizes to -1 instead of leaving the zeros.
  itf.GetSequenceImageSize(9, w, h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  itf.GetSequenceImageSize(3, w, h);
  EXPECT_EQ(w, 4000);
  // Image index 6 lies behind the 5 images of sequence 3, so it is the second image of sequence 4.
  // Index 8 is one past the total of 5 + 3 and finds nothing.
  EXPECT_EQ(itf.GetScanDevice(6), data.sequences[4].view());
  EXPECT_EQ(itf.GetScanDevice(8), nullptr);
  // This query goes by the claimed first image instead: 100 + 3 - 1 = 102. FindSequenceOfImage
  // uses the same numbering, so 101 belongs to sequence 4.
  EXPECT_EQ(itf.GetSequenceLastImage(4), 102);
  EXPECT_EQ(itf.GetSequenceLastImage(9), -1);
  EXPECT_EQ(itf.FindSequenceOfImage(101), 4);
  // The entry -7 shows that images are added to the caller's set, which is not cleared first.
  std::set<std::int32_t> images = {-7};
  itf.GetCameraImages(1, images);
  EXPECT_EQ(images, (std::set<std::int32_t>{-7, 0, 1, 2, 3, 4, 100, 101, 102}));
  std::set<std::int32_t> sequences;
  itf.GetCameraSequences(2, sequences);
  EXPECT_TRUE(sequences.empty());
  EXPECT_EQ(itf.GetFirstSelectedImage(), -1);
  data.selectedImages = {3, 8};
  EXPECT_EQ(itf.GetFirstSelectedImage(), 3);
  // The end is exclusive, one past the highest selected image: 8 + 1 = 9.
  EXPECT_EQ(itf.GetSelectedImageEnd(), 9);
}

TEST_F(DataSetFixture, PointsRelationsAndConstraints) {
  data.points[1].automatic = 1;
  data.points[2].active = 0;
  data.points[1].observations[0] = {10, 20};
  data.points[2].observations[1] = {30, 40};
  std::set<std::int32_t> ids = {1, 2, 3};
  itf.FilterPoints(ids, 0, -1);
  EXPECT_EQ(ids, (std::set<std::int32_t>{1, 3}));  // 3 unknown: stays
  EXPECT_TRUE(itf.IsAutomaticPoint(1));
  EXPECT_FALSE(itf.IsAutomaticPoint(9));
  ASSERT_TRUE(data.points.count(9));  // left behind with default flags
  EXPECT_EQ(data.points[9].active, 1);

  std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>> observed;
  // Points store their observations by image, but the result is keyed by image first and point
  // second. Both images appear, although point 2 is inactive.
  itf.GetObservations(observed, 3, false, 0, 0);
  EXPECT_EQ(observed.size(), 2u);
  data.selectedImages = {1};
  observed.clear();
  // With the flag set only selected images count, which leaves image 1 with its point 2.
  itf.GetObservations(observed, 3, true, 0, 0);
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[1][2].y, 40.0);

  data.relations[1].kind = 7;
  data.relations[1].points = {1, 2};
  data.relations[2].kind = 4;
  data.relations[2].points = {5, 6};
  data.relations[2].enabled = false;
  std::map<std::int32_t, CdnPtRelation_Itf*> relations;
  itf.GetPtRelations(relations);
  // Only the enabled relation is handed out.
  EXPECT_EQ(relations.size(), 1u);
  std::set<std::int32_t> keys;
  // One shared point is enough: relation 2 holds 6 but not 9 and is still selected.
  itf.SelectPtRelations(false, 0, true, {6, 9}, keys);
  EXPECT_EQ(keys, std::set<std::int32_t>{2});  // disabled ones are selected too
  keys.clear();
  itf.SelectPtRelations(true, 7, false, {}, keys);
  EXPECT_EQ(keys, std::set<std::int32_t>{1});

  data.constraints[1].kind = 2;
  data.constraints[1].reference = 5;
  data.constraints[1].images = {3, 4};
  data.constraints[2].kind = 2;
  data.constraints[2].images = {7};
  keys.clear();
  // The reference is not compared here, so one common image suffices: 4 for the first constraint,
  // 7 for the second.
  itf.SelectCameraConstraints(true, 2, false, 0, true, {4, 7}, keys);
  EXPECT_EQ(keys, (std::set<std::int32_t>{1, 2}));
  keys.clear();
  // All criteria must hold for the same constraint. The first has reference 5 but not image 7, and
  // the second has image 7 but not that reference.
  itf.SelectCameraConstraints(true, 2, true, 5, true, {7}, keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(DataSetFixture, ResultsAndProgress) {
  itf.SetPointResult(1, {1, 2, 3}, 0);  // another scope: ignored
  EXPECT_TRUE(data.pointResults.empty());
  itf.SetPointResult(1, {1, 2, 3}, -1);
  // The stale entry 8 must disappear: unlike GetCameraImages, this query replaces what the
  // caller's map held.
  std::map<std::int32_t, CdnVect3<double>> positions = {{8, {0, 0, 0}}};
  itf.GetPointResults(positions);
  ASSERT_EQ(positions.size(), 1u);

  CdnCamParam camera;
  camera.Init(0x31, 4000, 3000);
  camera.focal = 3210.0;
  camera.position = {1, 2, 3};
  itf.SetCameraResult(4, camera);
  // The radius is kept only for a fisheye type; type 0x31 stores 0.
  EXPECT_EQ(data.cameraResults[4].fishEyeRadius, 0.0);
  CdnCamParam fishEye;
  fishEye.Init(0x48, 3000, 3000);
  fishEye.focal = 812.5;
  itf.SetCameraResult(5, fishEye);
  EXPECT_EQ(data.cameraResults[5].fishEyeRadius, fishEye.fishEyeRadius);
  CdnCamParam spherical;
  spherical.Init(0x13, 4000, 2000);
  // This focal length does not survive the round trip. For type 0x13 it follows from the width,
  // 4000 * 0.5 / pi, or about 636.6.
  spherical.focal = 1.0;
  itf.SetCameraResult(6, spherical);
  std::map<std::int32_t, CdnCamParam> back;
  itf.GetCameraResults(back);
  EXPECT_EQ(back[4].focal, 3210.0);
  EXPECT_EQ(back[4].position.z, 3.0);
  EXPECT_EQ(back[5].focal, 812.5);
  EXPECT_EQ(back[6].focal, 4000 * 0.5 / M_PI);  // the kind's own focal
  itf.ClearCameraResults();
  EXPECT_TRUE(data.cameraResults.empty());

  CdnCalibDriverStatus status;
  // Without a callback, progress reports always let the run continue.
  EXPECT_TRUE(itf.ReportProgress(status));
  itf.SetProgressCallback(refuse);
  EXPECT_FALSE(itf.ReportProgress(status));
  // The refusal also travels through the driver, which remembers it in its cancelled flag.
  EXPECT_FALSE(data.holder->driver->ReportResidual(1.0));
  EXPECT_TRUE(data.holder->driver->cancelled);
}

// Two rays meeting at 2 degrees: refused with a minimum of 5 degrees,
// intersected without a minimum.
TEST_F(DataSetFixture, RayIntersectionAndResiduals) {
  CdnCamParam a, b;
  a.Init(0x31, 1000, 1000);
  b.Init(0x31, 1000, 1000);
  const CdnVect3<double> target{0.0, 0.0, 10.0};
  a.position = {0.0, 0.0, 0.0};
  // The target is 10 straight ahead of the first camera. Moving the second sideways by 10 * tan(2
  // degrees), about 0.35, makes the rays meet at exactly 2 degrees.
  b.position = {10.0 * std::tan(2.0 * M_PI / 180.0), 0.0, 0.0};
  std::map<std::int32_t, CdnCalibCameraResult> cameras;
  CamParamToCameraRecord(a, cameras[0]);
  CamParamToCameraRecord(b, cameras[1]);
  std::map<std::int32_t, CdnVect2<double>> observations;
  for (int i = 0; i < 2; ++i) {
    const CdnCamParam& c = i ? b : a;
    // Project takes the point relative to the camera centre, so the position is subtracted first.
    const double q[3] = {target.x - c.position.x, target.y, target.z};
    double pixel[2];
    ASSERT_TRUE(c.Project(q, pixel));
    observations[i] = {pixel[0], pixel[1]};
  }
  // The sevens show whether a refused intersection leaves the output untouched.
  CdnVect3<double> position{7, 7, 7};
  EXPECT_FALSE(data.Triangulate(cameras, observations, position, 5.0));
  EXPECT_EQ(position.x, 7.0);
  EXPECT_TRUE(data.Triangulate(cameras, observations, position, 0.0));
  EXPECT_LT((position - target).Length(), 1e-6);

  // Residuals: only points with an entry, only images with a result.
  data.cameraResults = cameras;
  data.pointResults[1] = target;
  data.pointResults[2] = target;  // no point entry
  data.points[1].observations[0] = observations[0];
  data.points[1].observations[9] = observations[0];  // no camera result
  // Residuals are keyed by point and then image. Of the two results and two observations, only
  // point 1 in image 0 has everything it needs.
  data.ComputeResiduals();
  ASSERT_EQ(data.residuals.size(), 1u);
  ASSERT_EQ(data.residuals[1].size(), 1u);
  EXPECT_LT(data.residuals[1][0], 1e-6);
}
