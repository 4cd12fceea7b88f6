// The image addition pass: candidate order, image limits, midpoints, the
// step taken back after failed screenings, AddImage's answers, and a whole
// 12-image sequence grown from its seed pair.
#include "calibration/tests/DriverSceneKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

using namespace calibtest;

namespace {

// A driver over a data set whose AddImage only records the candidate and
// gives the answer of `placeable` (17 for members, 23 otherwise).
class RecordingAdditionDriver : public CdnCalibDriver {
public:
  explicit RecordingAdditionDriver(CdnCalibDriver_Itf* itf) : CdnCalibDriver(itf) {}
  CdnCalibResult AddImage(int image) override {
    tried.push_back(image);
    return placeable.count(image) ? kCalibDone : kCalibFailed;
  }
  std::vector<int> tried;
  std::set<int> placeable;
};

// A data set of one sequence of `count` images, all selected.
std::unique_ptr<CdnCalibDataSet> sequenceData(int count) {
  auto data = std::make_unique<CdnCalibDataSet>();
  CdnCalibSequenceEntry& sequence = data->sequences[0];
  sequence.firstImage = 0;
  sequence.count = count;
  sequence.width = 4000;
  sequence.height = 3000;
  data->activeSequences = {0};
  for (int i = 0; i < count; ++i)
    data->selectedImages.insert(i);
  return data;
}

SceneOptions additionOptions(int cameras, int points) {
  SceneOptions options;
  options.seed = 5;
  options.cameras = cameras;
  options.points = points;
  options.type = 0x31;
  return options;
}

int g_additionReports = 0;
int g_refuseAfter = 0;
bool additionProgress(CdnCalibProgressReport*) { return ++g_additionReports < g_refuseAfter; }

}  // namespace

// The pass's rules over a recording AddImage: the order of candidates, the
// image limits, the midpoints of an exhausted range, maxAdd and a refused
// report.
TEST(ImageAddition, CandidateRules) {
  struct Case {
    const char* name;
    std::set<std::int32_t> calibrated, candidates, placeable;
    int maxAdd, firstLimit, lastLimit;
    bool rangeExhausted;
    std::set<std::int32_t> unselected;
    CdnCalibResult expected;
    std::vector<std::vector<int>> orders;  // any of these
    std::set<std::int32_t> candidatesAfter;
    bool exhaustedAfter;
  };
  const Case cases[] = {
      {"nearest the seeds first, none placed",
       {10, 20},
       {0, 11, 15, 25},
       {},
       9,
       -1,
       -1,
       false,
       {},
       kCalibNothingLeft,
       {{11, 15, 25, 0}, {11, 25, 15, 0}},
       {0, 11, 15, 25},
       false},
      {"maxAdd 1 adds one image",
       {10, 20},
       {0, 11, 15, 25},
       {0, 11, 15, 25},
       1,
       -1,
       -1,
       false,
       {},
       kCalibCallAgain,
       {{11}},
       {0, 15, 25},
       false},
      {"only candidates outside the limits",
       {10, 20},
       {2, 40},
       {2, 40},
       9,
       5,
       30,
       false,
       {},
       kCalibCallAgain,
       {{}},
       {2, 40},
       true},
      {"the limits no longer apply once exhausted",
       {10, 20},
       {2, 40},
       {2},
       9,
       5,
       30,
       true,
       {30},
       kCalibCallAgain,
       {{2, 40}},
       {40},
       true},
      {"failure beyond the block queues the midpoint",
       {10, 11, 12, 20},
       {30},
       {},
       9,
       -1,
       -1,
       true,
       {},
       kCalibCallAgain,
       {{30}},
       {25, 30},
       true},
      {"unselected midpoint: the pass stops trying",
       {10, 11, 12, 20},
       {30, 35},
       {},
       9,
       -1,
       -1,
       true,
       {25},
       kCalibNothingLeft,
       {{30}},
       {30, 35},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = sequenceData(50);
    for (std::int32_t image : c.unselected)
      data->selectedImages.erase(image);
    RecordingAdditionDriver driver(data->holder->itf);
    driver.seedShotA = 10;
    driver.seedShotB = 20;
    driver.rangeExhausted = c.rangeExhausted;
    driver.placeable.insert(c.placeable.begin(), c.placeable.end());
    std::set<std::int32_t> calibrated = c.calibrated, candidates = c.candidates;
    EXPECT_EQ(driver.AddImagesStep(calibrated, candidates, c.maxAdd, -1, c.firstLimit, c.lastLimit), c.expected);
    bool known = false;
    for (const std::vector<int>& order : c.orders)
      known = known || driver.tried == order;
    EXPECT_TRUE(known) << ::testing::PrintToString(driver.tried);
    EXPECT_EQ(candidates, c.candidatesAfter);
    EXPECT_EQ(driver.rangeExhausted, c.exhaustedAfter);
    for (int image : driver.tried)
      EXPECT_EQ(calibrated.count(image) == 1, c.placeable.count(image) == 1) << image;
  }

  // A report refused after an image was added: 0, the image kept.
  auto data = sequenceData(50);
  data->holder->itf->SetProgressCallback(additionProgress);
  g_additionReports = 0;
  g_refuseAfter = 1;
  RecordingAdditionDriver driver(data->holder->itf);
  driver.seedShotA = 10;
  driver.seedShotB = 20;
  driver.placeable = {11, 15};
  std::set<std::int32_t> calibrated = {10, 20}, candidates = {11, 15};
  EXPECT_EQ(driver.AddImagesStep(calibrated, candidates, 9, -1, -1, -1), kCalibStopped);
  EXPECT_EQ(driver.tried, std::vector<int>{11});
  EXPECT_EQ(calibrated, (std::set<std::int32_t>{10, 11, 20}));
  EXPECT_TRUE(driver.cancelled);
}

TEST(ImageAddition, SequenceRange) {
  auto data = sequenceData(10);
  data->sequences[1].firstImage = 10;
  data->sequences[1].count = 5;
  data->activeSequences = {0, 1};
  for (int i = 10; i < 13; ++i)
    data->selectedImages.insert(i);
  CdnCalibDriver driver(data->holder->itf);
  struct Case {
    int image, sequence, first, last;
  } cases[] = {{4, 0, 0, 9}, {11, 1, 10, 14}, {13, -1, 0, -1}, {-3, -1, 0, -1}};
  for (const Case& c : cases) {
    int sequence = 7, first = 7, last = 7;
    driver.FindSequenceRange(c.image, sequence, first, last);
    EXPECT_EQ(sequence, c.sequence) << c.image;
    EXPECT_EQ(first, c.first) << c.image;
    EXPECT_EQ(last, c.last) << c.image;
  }
}

// AddImage answers what its single-image solve did: a shot placed by
// interpolation whose solve cannot run (two located points: fewer residuals
// than parameters) is not reported placed.
TEST(ImageAddition, AddImageAnswersTheSolve) {
  struct Case {
    const char* name;
    int image;
    int locatedPoints;  // seen by the image; 0 = all
    CdnCalibResult expected;
  } cases[] = {
      {"placed", 4, 0, kCalibDone},
      {"too few points for its solve", 4, 2, kCalibFailed},
      {"no shot", 17, 0, kCalibFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneOptions options = additionOptions(6, 60);
    DriverScene scene;
    MakeDriverScene(options, Perturbation{}, {0, 1, 2, 3, 4, 5}, {}, scene);
    CdnCalibDriver& driver = *scene.driver;
    scene.data->selectedImages = {0, 1, 2, 3, 4, 5};
    driver.UninitShotParams(4, 0x3f);
    int kept = 0;
    for (int id : scene.engine.pointIds) {
      const bool seen = scene.data->points[id].observations.count(4) != 0;
      if (c.locatedPoints && seen && kept++ >= c.locatedPoints) continue;
      if (c.locatedPoints && !seen) continue;
      const CdnVect3<double>& p = scene.engine.truth.points[id];
      driver.SetPoint(id, p.x, p.y, p.z);
    }
    EXPECT_EQ(driver.AddImage(c.image), c.expected);
    if (c.expected == kCalibDone) {
      CdnCamParam camera;
      ASSERT_EQ(driver.GetShotCamParam(4, camera), kCalibDone);
      EXPECT_LT((camera.position - scene.engine.truth.cameras[4].position).Length(), 1e-6);
    }
  }
}

// A step after which earlier points fail their screening is taken back
// once: its image goes back to the candidates, the pass runs again, and a
// failure then would be kept. Points whose observations in the added image
// are wrong make the screening fail; fresh points to triangulate make the
// screening run.
TEST(ImageAddition, FailedScreeningTakesTheStepBackOnce) {
  class HeldPlacement : public CdnCalibDriver {
  public:
    HeldPlacement(CdnCalibDriver_Itf* itf, const EngineScene& scene) : CdnCalibDriver(itf), m_scene(scene) {}
    CdnCalibResult AddImage(int image) override {
      ++calls;
      InitShotFromCamParam(image, *itf->GetScanDevice(image), m_scene.records.at(image), true);
      LockShotParameters(image, 0x7ff, true, false);
      return kCalibDone;
    }
    int calls = 0;

  private:
    const EngineScene& m_scene;
  };

  const SceneOptions options = additionOptions(6, 80);
  DriverScene scene;
  MakeDriverScene(options, Perturbation{}, {}, {}, scene);
  for (auto& point : scene.data->points)
    point.second.automatic = 1;
  scene.data->selectedImages = {0, 1, 2, 3, 4, 5};
  HeldPlacement driver(scene.itf, scene.engine);
  driver.SetObservationStore(std::make_unique<CdnObservationStore>(*scene.driver->GetObservations()));
  for (int id : scene.engine.shotIds) {
    CdnScanDevice_Itf* device = scene.itf->GetScanDevice(id);
    driver.AddShot(0x31, id, device, -1, -1, -1, -1, -1, -1);
    if (id < 4) {
      driver.InitShotFromCamParam(id, *device, scene.engine.records[id], true);
      driver.LockShotParameters(id, 0x7ff, true, false);
    }
  }
  driver.SyncPointsWithObservations();
  std::set<int> all;
  driver.GetPointIds(all);
  ASSERT_EQ(driver.TriangulateNewPoints(all, false, nullptr), kCalibDone);
  // Six located points seen 40 px off in image 4; thirty others to be
  // located again in the step.
  std::set<int> wrong, fresh;
  for (int id : all) {
    const bool seen = scene.data->points[id].observations.count(4) != 0;
    if (seen && wrong.size() < 6 && driver.GetPointNode(id)->IsInit()) {
      CdnVect2<double> shifted = scene.data->points[id].observations[4];
      shifted.x += 40.0;
      driver.GetObservations()->Insert(4, id, shifted);
      wrong.insert(id);
    } else if (fresh.size() < 30 && driver.GetPointNode(id)->IsInit()) {
      for (int axis = 0; axis < 3; ++axis)
        driver.UninitPointCoord(id, axis);
      driver.GetPointNode(id)->Update();
      fresh.insert(id);
    }
  }
  ASSERT_EQ(wrong.size(), 6u);
  ASSERT_EQ(fresh.size(), 30u);

  driver.seedShotA = 2;
  driver.seedShotB = 3;
  std::set<std::int32_t> calibrated = {0, 1, 2, 3}, candidates = {4};
  const CdnCalibResult result = driver.AddImagesStep(calibrated, candidates, 1, -1, -1, -1);
  EXPECT_EQ(driver.calls, 2);  // placed, taken back, placed again
  EXPECT_EQ(result, kCalibNothingLeft);
  EXPECT_EQ(calibrated, (std::set<std::int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(candidates.empty());
  for (int id : wrong)
    EXPECT_FALSE(driver.GetPointNode(id)) << id;  // withdrawn
  for (int id : fresh)
    EXPECT_TRUE(driver.GetPointNode(id) && driver.GetPointNode(id)->IsInit()) << id;
}

// A bundle too large for the memory budget of the dense path is refused
// before anything is evaluated, and the refusal comes up through the steps.
TEST(ImageAddition, DenseBundleOverBudgetIsPassedUp) {
  const SceneOptions options = additionOptions(5, 60);
  DriverScene scene;
  MakeDriverScene(options, Perturbation{}, {0, 1, 2, 3, 4}, {}, scene);
  CdnCalibDriver& driver = *scene.driver;
  scene.data->selectedImages = {0, 1, 2, 3, 4};
  std::set<int> ids;
  driver.GetPointIds(ids);
  ASSERT_EQ(driver.TriangulateNewPoints(ids, false, nullptr), kCalibDone);
  std::set<int> located;
  driver.GetInitialisedPointIds(located);
  CdnCamParam before;
  ASSERT_EQ(driver.GetShotCamParam(3, before), kCalibDone);

  driver.options.useSparseSolve = false;
  driver.options.denseMemoryBudget = 1024;
  testing::internal::CaptureStderr();
  EXPECT_EQ(driver.RunBundleAdjustment({0, 1, 2, 3, 4}, located, CdnBundleFlag::kClear), kCalibOutOfMemory);
  EXPECT_EQ(driver.BundleWithGaugeFallback({0, 1, 2, 3, 4}, located), kCalibOutOfMemory);
  driver.seedShotA = 0;
  driver.seedShotB = 1;
  EXPECT_EQ(driver.RefineSeedPair(), kCalibOutOfMemory);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("not enough memory"), std::string::npos) << printed;
  CdnCamParam after;
  ASSERT_EQ(driver.GetShotCamParam(3, after), kCalibDone);
  EXPECT_EQ((after.position - before.position).Length(), 0.0);

  // Within the budget the same bundle runs.
  driver.options.denseMemoryBudget = 0;
  EXPECT_EQ(driver.RunBundleAdjustment({0, 1, 2, 3, 4}, located, CdnBundleFlag::kClear), kCalibDone);
}

// A 12-image sequence over a few hundred points with 0.5 px of noise: the
// seed pair is placed and refined, then images are added until none is
// left. Every image is placed, the residual stays under a pixel and the
// reconstruction matches the truth within 0.5 % after a similarity.
TEST(ImageAddition, TwelveImageSequence) {
  SceneOptions options;
  options.seed = 12;
  options.cameras = 12;
  options.points = 300;
  options.arcDegrees = 90.0;
  options.pixelNoise = 0.5;
  options.type = 0x31;
  const int all = options.cameras;
  DriverScene scene;
  std::set<int> shots;
  for (int i = 0; i < all; ++i)
    shots.insert(i);
  MakeDriverScene(options, Perturbation{}, shots, {}, scene);
  CdnCalibDriver& driver = *scene.driver;
  for (int i = 0; i < all; ++i) {
    scene.data->selectedImages.insert(i);
    driver.UninitShotParams(i, 0x3f);
    // A calibrated camera: its intrinsics are known.
    driver.LockShotParameters(i, 0x7c0, true, false);
  }
  driver.seedShotA = 5;
  driver.seedShotB = 7;
  ASSERT_EQ(driver.InitialiseSeedPairStep(), kCalibDone);
  ASSERT_EQ(driver.RefineSeedPair(), kCalibDone);

  std::set<std::int32_t> calibrated = {5, 7}, candidates;
  for (int i = 0; i < all; ++i)
    if (!calibrated.count(i)) candidates.insert(i);
  const int lockIndex = driver.lockStates.Push(driver.GetPointMap(), true);
  CdnCalibResult step = kCalibCallAgain;
  int steps = 0;
  while (step == kCalibCallAgain && steps++ < 3 * all)
    step = driver.AddImagesStep(calibrated, candidates, 1, lockIndex, -1, -1);
  driver.lockStates.Pop(lockIndex);
  EXPECT_EQ(step, kCalibNothingLeft);
  EXPECT_EQ(static_cast<int>(calibrated.size()), all);
  EXPECT_TRUE(candidates.empty());

  double rms = 0.0;
  std::set<int> located;
  driver.GetInitialisedPointIds(located);
  ASSERT_EQ(driver.MeanReprojectionError(shots, located, 1, rms), kCalibDone);
  EXPECT_LT(rms, 1.0);
  EXPECT_GT(located.size(), 200u);

  std::vector<CdnVect3<double>> estimated, truth;
  for (int id : located) {
    double p[3];
    ASSERT_EQ(driver.GetPointPosition(id, p), kCalibDone);
    estimated.push_back({p[0], p[1], p[2]});
    truth.push_back(scene.engine.truth.points[id]);
  }
  for (int i = 0; i < all; ++i) {
    CdnCamParam camera;
    ASSERT_EQ(driver.GetShotCamParam(i, camera), kCalibDone) << i;
    estimated.push_back(camera.position);
    truth.push_back(scene.engine.truth.cameras[i].position);
  }
  const SimilarityFit fit = BestSimilarity(estimated, truth);
  ASSERT_TRUE(fit.ok);
  // The scene spans about 12 units (camera distance): 0.5 % of it.
  EXPECT_LT(fit.rms, 0.005 * options.distance);
}
