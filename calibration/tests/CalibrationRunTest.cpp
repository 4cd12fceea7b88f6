// The calibration run through the data set (seed pair and key frames, the
// stages, the write-back), its pieces (transform fit, merged relation
// groups, key-frame search, default gauge) and its failure codes.
#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnImageTransformFit.h"
#include "calibration/driver/CdnKeyFrameSelector.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"
#include "calibration/tests/CalibrationRunKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace zp;

using namespace calibtest;

namespace {

int g_reports = 0;
int g_refuseAtStage = -1;
bool countingCallback(CdnCalibProgressReport* report) {
  ++g_reports;
  return report->stage != g_refuseAtStage;
}

}  // namespace

TEST(TransformFit, EdgeCases) {
  const CdnImagePointMap a = {{1, {0, 0}}, {2, {10, 0}}, {3, {0, 10}}, {7, {5, 5}}};
  CdnImagePointMap b;
  for (const auto& p : a)  // an affine map of a
    b[p.first] = {2 * p.second.x + 0.5 * p.second.y + 3, -p.second.x + 1.5 * p.second.y - 4};
  struct Case {
    const char* name;
    CdnImagePointMap a, b;
    int kind;
    bool fills;
  };
  const Case cases[] = {
      {"two common points, affine", {{1, {0, 0}}, {2, {1, 0}}}, {{1, {3, 3}}, {2, {5, 1}}}, 2, false},
      {"three common points, affine", {{1, {0, 0}}, {2, {10, 0}}, {3, {0, 10}}}, b, 2, true},
      {"one common point, translation", {{4, {1, 1}}}, {{4, {9, -2}}}, 0, true},
      {"kind 4", a, b, 4, false},
      {"kind -1", a, b, -1, false},
      {"no common id", {{1, {0, 0}}}, {{2, {0, 0}}}, 1, false},
      {"affine data, projective fit", a, b, 3, true},
  };
  for (const Case& c : cases) {
    std::map<std::int32_t, CdnVect2<double>> residuals;
    FitImageTransform(c.a, c.b, residuals, c.kind);
    EXPECT_EQ(!residuals.empty(), c.fills) << c.name;
    const auto sums = TransformResidualSums(c.a, c.b, c.kind);
    EXPECT_NEAR(sums.first, 0.0, 1e-12) << c.name;
    EXPECT_NEAR(sums.second, 0.0, 1e-12) << c.name;
  }
  // The similarity the matcher shares: rotation by 90 degrees, scale 2.
  std::vector<CdnVect2<double>> s = {{0, 0}, {1, 0}, {0, 1}}, t = {{5, 5}, {5, 7}, {3, 5}};
  double H[9];
  ASSERT_TRUE(FitSimilarity2D(s, t, H));
  const double expected[9] = {0, -2, 5, 2, 0, 5, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(H[i], expected[i], 1e-12) << i;
  EXPECT_FALSE(FitSimilarity2D({{0, 0}}, {{1, 1}}, H));
  // A perspective motion leaves an affine residual: the parallax measure.
  CdnImagePointMap p;
  for (const auto& q : a)
    p[q.first] = {q.second.x / (1 + 0.05 * q.second.x), q.second.y / (1 + 0.05 * q.second.x)};
  EXPECT_GT(TransformResidualSums(a, p, 2).first + TransformResidualSums(a, p, 2).second, 1e-3);
}

TEST(CalibrationRun, MergeOverlappingSets) {
  struct Case {
    std::vector<std::set<std::int32_t>> in, out;
  };
  const Case cases[] = {
      {{{1, 2}, {3}, {2, 4}}, {{1, 2, 4}, {3}}},
      {{{1}, {2}, {3, 1}, {2, 5}, {5, 3}}, {{1, 2, 3, 5}}},
      {{{}, {7}}, {{7}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto sets = c.in;
    MergeOverlappingSets(sets);
    EXPECT_EQ(sets, c.out);
  }
}

// Thirty-six images seeing the same ten points without change form one
// span; the gaps are then tried every (35 / 4) = 8 images.
TEST(CalibrationRun, KeyFramesOfAStillSequenceAndGapFilling) {
  CdnCalibDataSet data;
  CdnCalibSequenceEntry& sequence = data.sequences[0];
  sequence.firstImage = 0;
  sequence.count = 36;
  sequence.width = 800;
  sequence.height = 800;
  data.activeSequences = {0};
  for (int i = 0; i < 36; ++i)
    data.selectedImages.insert(i);
  CdnKeyFrameSelector::ObservationMap observed;
  for (int i = 0; i < 36; ++i)
    for (int p = 0; p < 10; ++p)
      observed[i][p] = {50.0 + 70.0 * p, 400.0};
  struct Case {
    std::int32_t limit1, limit2;
    std::set<std::int32_t> frames;
  };
  const Case cases[] = {{-1, -1, {0, 35}}, {10, 100, {0, 8, 16, 24, 35}}, {10, 2, {0, 8, 16, 35}}};
  for (const Case& c : cases) {
    data.firstImageLimit = c.limit1;
    data.lastImageLimit = c.limit2;
    CdnKeyFrameSelector selector(&observed, 800, 800, 0, 35);
    EXPECT_EQ(selector.Select(4, 4.0f, data.holder->itf), static_cast<int>(c.frames.size()));
    EXPECT_EQ(selector.keyFrames, c.frames);
  }
  // No image sees four points: nothing can start a span.
  CdnKeyFrameSelector::ObservationMap sparse = {{0, {{1, {1, 1}}}}, {1, {{1, {1, 1}}}}};
  CdnKeyFrameSelector none(&sparse, 800, 800, 0, 1);
  EXPECT_EQ(none.Select(4, 4.0f, data.holder->itf), 0);
  // Every point leaves: the span closes before the image where they left.
  CdnKeyFrameSelector::ObservationMap moving = observed;
  for (int i = 20; i < 36; ++i) {
    moving[i].clear();
    for (int p = 100; p < 110; ++p)
      moving[i][p] = {50.0 + 70.0 * (p - 100), 600.0};
  }
  data.firstImageLimit = data.lastImageLimit = -1;
  CdnKeyFrameSelector cut(&moving, 800, 800, 0, 35);
  EXPECT_GT(cut.Select(4, 4.0f, data.holder->itf), 2);
  EXPECT_TRUE(cut.keyFrames.count(19)) << ::testing::PrintToString(cut.keyFrames);
}

// Twelve shots, 150 points, 0.5 px noise: the data set's preparation picks
// the seeds and key frames, the run places every shot, writes cameras and
// points back, and the marker residuals stay under a pixel.
TEST(CalibrationRun, TwelveShotsThroughTheDataSet) {
  SyntheticScene truth;
  auto data = MakeRunDataSet(RunSceneOptions(5, 12, 0.5), truth);
  ASSERT_TRUE(data->Prepare());
  EXPECT_NE(data->seedImageA, data->seedImageB);
  EXPECT_EQ(data->calibratedImages.size(), 12u);
  g_reports = 0;
  g_refuseAtStage = -1;
  ASSERT_EQ(data->Run(countingCallback), kCalibDone);
  EXPECT_GT(g_reports, 3);
  EXPECT_EQ(data->cameraResults.size(), 12u);
  EXPECT_GT(data->pointResults.size(), 140u);
  data->ComputeResiduals();
  const double r = MeanDataSetResidual(*data);
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);

  std::vector<CdnVect3<double>> estimated, expected;
  for (const auto& point : data->pointResults) {
    estimated.push_back(point.second);
    expected.push_back(truth.points[point.first]);
  }
  const SimilarityFit fit = BestSimilarity(estimated, expected);
  ASSERT_TRUE(fit.ok);
  EXPECT_LT(fit.rms, 0.01 * 12.0);
}

TEST(CalibrationRun, FailureCodes) {
  SyntheticScene truth;
  struct Case {
    const char* name;
    std::int32_t seedA, seedB;
    int refuseAt;
    int code;
  };
  const Case cases[] = {
      {"same seed twice", 3, 3, -1, 3},
      {"seed outside the selection", 3, 40, -1, 4},
      {"host stops at stage 1", 3, 5, 1, 0},
  };
  for (const Case& c : cases) {
    auto data = MakeRunDataSet(RunSceneOptions(6, 6, 0.0), truth);
    data->seedImageA = c.seedA;
    data->seedImageB = c.seedB;
    data->pointResults[999] = {1, 2, 3};
    g_refuseAtStage = c.refuseAt;
    EXPECT_EQ(data->Run(countingCallback), c.code) << c.name;
    // Nothing is written back: the result tables keep what they held.
    EXPECT_EQ(data->pointResults.size(), 1u) << c.name;
    EXPECT_TRUE(data->cameraResults.empty()) << c.name;
  }
  g_refuseAtStage = -1;
}

// A camera model of the dense path with a budget no bundle fits in: the run
// ends with 15 (refused for its size) and writes nothing back.
TEST(CalibrationRun, RefusedDenseBundleEndsTheRun) {
  SyntheticScene truth;
  auto data = MakeRunDataSet(RunSceneOptions(6, 6, 0.0), truth);
  data->cameras.at(0).model = 0x51;
  data->holder->driver->options.denseMemoryBudget = 1;
  data->Prepare();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(data->Run(nullptr), kCalibOutOfMemory);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(data->cameraResults.empty());
}

TEST(CalibrationRun, DefaultGaugeNeedsThreePoints) {
  SyntheticScene truth;
  auto data = MakeRunDataSet(RunSceneOptions(7, 4, 0.0), truth);
  CdnCalibDriver& driver = *data->holder->driver;
  driver.RebuildObservations();
  driver.BuildShotsFromCameras();
  driver.SyncPointsWithObservations();
  EXPECT_EQ(driver.SetDefaultGauge(10.0, false), 10);
  for (int id = 0; id < 3; ++id)
    driver.SetPoint(id, truth.points[id].x, truth.points[id].y, truth.points[id].z);
  driver.SetPoint(3, truth.points[3].x, truth.points[3].y, truth.points[3].z);
  ASSERT_EQ(driver.SetDefaultGauge(10.0, true), kCalibDone);
  // Median centre, nearest and median-distance points 10 apart.
  std::vector<CdnVect3<double>> p;
  for (int id = 0; id < 4; ++id) {
    double v[3];
    ASSERT_EQ(driver.GetPointPosition(id, v), kCalibDone);
    p.push_back({v[0], v[1], v[2]});
  }
  bool tenApart = false;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      tenApart = tenApart || std::fabs((p[i] - p[j]).Length() - 10.0) < 1e-9;
  EXPECT_TRUE(tenApart);
}
