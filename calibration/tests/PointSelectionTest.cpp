#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// One 800 x 800 sequence of `images` images (cells of 100 x 100 pixels).
std::unique_ptr<CdnCalibDataSet> makeData(int images, const std::set<std::int32_t>& selected) {
  auto data = std::make_unique<CdnCalibDataSet>();
  CdnCalibSequenceEntry& sequence = data->sequences[0];
  sequence.firstImage = 0;
  sequence.count = images;
  sequence.camera = 0;
  sequence.width = sequence.height = 800;
  data->activeSequences = {0};
  data->selectedImages = selected;
  data->calibratedImages = selected;
  return data;
}

void addPoint(CdnCalibDataSet& data, int id, int firstImage, int lastImage, CdnVect2<double> at) {
  CdnCalibPointEntry& point = data.points[id];
  point.automatic = 1;
  for (int image = firstImage; image <= lastImage; ++image)
    point.observations[image] = at;
}

std::set<int> activePoints(const CdnCalibDataSet& data) {
  std::set<int> ids;
  for (const auto& entry : data.points)
    if (entry.second.active) ids.insert(entry.first);
  return ids;
}

// Two points in each of `cells` cells of image 0.
void twoPerCell(CdnCalibDataSet& data, int cells) {
  for (int i = 0; i < 2 * cells; ++i) {
    const int cell = i / 2;
    addPoint(data, i, 0, 0, {100.0 * (cell % 8) + 10 + i % 2, 100.0 * (cell / 8) + 10});
  }
}

}  // namespace

TEST(PointSelection, LongestTracksPerCell) {
  auto data = makeData(10, {0});
  addPoint(*data, 1, 0, 9, {50, 50});
  addPoint(*data, 2, 0, 9, {60, 40});
  addPoint(*data, 3, 0, 3, {55, 55});
  data->points[4].observations[0] = {50, 50};  // not automatic: untouched
  data->holder->SelectAutomaticPoints(true);
  EXPECT_EQ(activePoints(*data), (std::set<int>{1, 2, 4}));
}

// Points chosen at an earlier image fill the cell of a later one.
TEST(PointSelection, EarlierSelectionsCountInLaterImages) {
  auto data = makeData(2, {0, 1});
  for (int id = 1; id <= 3; ++id) {
    addPoint(*data, id, 0, 0, {100.0 * id + 5, 5});
    data->points[id].observations[1] = {705, 705};
  }
  addPoint(*data, 4, 1, 1, {710, 710});
  data->holder->SelectAutomaticPoints(true);
  EXPECT_EQ(activePoints(*data), (std::set<int>{1, 2, 3}));
}

// After 51 candidates landed in full cells the image is left.
TEST(PointSelection, CrowdedImageStopsAfterFiftyOne) {
  auto data = makeData(1, {0});
  twoPerCell(*data, 64);
  data->holder->SelectAutomaticPoints(true);
  const std::set<int> active = activePoints(*data);
  EXPECT_EQ(active.size(), 102u);
  EXPECT_EQ(*active.begin(), 26);
}

TEST(PointSelection, MemoryBudget) {
  struct Case {
    std::int32_t budget;
    bool useSelected;
    std::size_t expected;
  };
  const Case cases[] = {{-1, false, 8}, {1, false, 4}, {1, true, 8}, {1 << 30, false, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    auto data = makeData(1, {0});
    twoPerCell(*data, 4);
    data->selectionBudget = c.budget;
    data->holder->SelectAutomaticPoints(c.useSelected);
    EXPECT_EQ(activePoints(*data).size(), c.expected);
  }
}

TEST(PointSelection, EdgesOfTheGrid) {
  // No sequence size and positions off the image: border cells, no fault.
  auto data = makeData(1, {0});
  data->sequences[0].width = data->sequences[0].height = 0;
  addPoint(*data, 1, 0, 0, {-50, 5000});
  addPoint(*data, 2, 0, 0, {1e9, -3});
  addPoint(*data, 3, 0, 0, {1e9, -3});
  data->holder->SelectAutomaticPoints(true);
  EXPECT_EQ(activePoints(*data).size(), 3u);
  // Nothing automatic observed: everything automatic goes off.
  auto empty = makeData(1, {0});
  empty->points[7].automatic = 1;
  empty->holder->SelectAutomaticPoints(true);
  EXPECT_TRUE(activePoints(*empty).empty());
  // Without the seed selection the preparation answers false, reports the
  // missing hook once, and can switch the automatic points back on; the
  // start-up check names the hook.
  CdnMissingHooks missing;
  EXPECT_TRUE(empty->holder->CheckHooks(missing));
  empty->holder->seedSelection = nullptr;
  EXPECT_FALSE(empty->holder->CheckHooks(missing));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("seed selection"), std::string::npos) << missing[0];
  const int reports = CdnMissingHookReports(CdnCalibDriverHolder::kSeedSelectionHook);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(empty->holder->PrepareWithAutomaticPoints(true));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, reports == 0 ? "missing hook: " + missing[0] + "\n" : std::string());
  EXPECT_EQ(CdnMissingHookReports(CdnCalibDriverHolder::kSeedSelectionHook), reports + 1);
  EXPECT_EQ(activePoints(*empty), (std::set<int>{7}));
  empty->holder->seedSelection = [](std::set<std::int32_t>& images, std::int32_t& a, std::int32_t& b) {
    images = {0};
    a = b = 0;
    return true;
  };
  missing.clear();
  EXPECT_TRUE(empty->holder->CheckHooks(missing));
  EXPECT_TRUE(empty->holder->PrepareWithAutomaticPoints(false));
  EXPECT_EQ(CdnMissingHookReports(CdnCalibDriverHolder::kSeedSelectionHook), reports + 1);
  EXPECT_TRUE(activePoints(*empty).empty());
}

// An observation off the grid (outside the image, or on the partial band of
// a size that is not a multiple of 8) counts in the border cell it lies
// beyond: two long tracks fill that cell and the short track there stays
// off, while the same short track in a free cell is taken.
TEST(PointSelection, OffGridObservationsCountInTheBorderCell) {
  struct Case {
    const char* name;
    int width, height;
    CdnVect2<double> full, offGrid;  // the filled cell, the third point
    bool thirdSelected;
  } cases[] = {
      {"beyond the bottom right corner", 800, 800, {750, 750}, {1e6, 5e5}, false},
      {"above and left of the image", 800, 800, {10, 10}, {-400, -3}, false},
      {"right of the image, row 3", 800, 800, {790, 310}, {900, 350}, false},
      {"partial last band (803 x 803)", 803, 803, {790, 790}, {801, 802}, false},
      {"inside, another cell", 800, 800, {750, 750}, {350, 350}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = makeData(10, {0});
    data->sequences[0].width = c.width;
    data->sequences[0].height = c.height;
    addPoint(*data, 1, 0, 9, c.full);
    addPoint(*data, 2, 0, 9, c.full);
    addPoint(*data, 3, 0, 3, c.offGrid);
    data->holder->SelectAutomaticPoints(true);
    EXPECT_EQ(activePoints(*data).count(3) == 1, c.thirdSelected);
    EXPECT_TRUE(activePoints(*data).count(1) && activePoints(*data).count(2));
  }
}

TEST(CameraPriors, ConvertToConstraintTable) {
  CdnCalibDataSet data;
  data.cameraPriors[0] = {4, 1, 0x040, 0.9, 0.0, 0.0};
  data.cameraPriors[1] = {4, 3, 0x002, 1.5, 1.0, 2.0};
  data.cameraPriors[2] = {6, 1, 0x008, 0.25, 0.0, 0.0};
  CdnCameraConstraintTable table;
  table[99].mask = 1;
  data.holder->BuildCameraPriors(table);
  ASSERT_EQ(table.size(), 2u);
  CdnCameraConstraintRecord& four = table[4];
  EXPECT_EQ(four.mask, 0x042);
  EXPECT_TRUE(four.IsFixed(0x040));
  EXPECT_TRUE(four.IsSoft(0x002));
  EXPECT_EQ(four.ValueSlot(0x040), 0.9);
  EXPECT_EQ(four.ValueSlot(0x002), 1.5);
  EXPECT_EQ(four.modes[0x002].lower, 1.0);
  EXPECT_EQ(four.modes[0x002].upper, 2.0);
  EXPECT_EQ(table[6].ValueSlot(0x008), 0.25);
}
