// The holder's preparation of a run: thinning the automatic tie points and
// converting the camera priors.
#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zp {
inline namespace calibration {

namespace {

struct Candidate {
  std::int32_t weight;
  std::int32_t point;
  std::int32_t firstImage;
  std::int32_t lastImage;
  std::int32_t selected;
  std::int32_t reserved[2];
};

// Each image is thinned on an 8 x 8 grid, and the scan of an image stops at the 51st point that
// lands in a cell already holding one.
constexpr int kGrid = 8;
constexpr int kCrowdedLimit = 51;

// Cell of a position; positions off the grid (another image size, the
// last partial band) go to the border cell.
int cellOf(const CdnVect2<double>& p, int cellWidth, int cellHeight) {
  const double y = std::trunc(p.y), x = p.x / cellWidth;
  // The quotient is clamped while still a double, because converting a huge value to int is
  // undefined. With cells of 240 x 135, (500, 300.7) gives column 2 and row 300 / 135 = 2, hence
  // cell 8 * 2 + 2 = 18.
  const int row = std::clamp(static_cast<int>(std::clamp(y / cellHeight, -1.0, double(kGrid))), 0, kGrid - 1);
  const int col = std::clamp(static_cast<int>(std::clamp(x, -1.0, double(kGrid))), 0, kGrid - 1);
  return kGrid * row + col;
}

}  // namespace

void CdnCalibDriverHolder::SetAutomaticPointsActive(bool active) {
  for (auto& entry : dataSet->points)
    if (entry.second.automatic) entry.second.active = active ? 1 : 0;
}

void CdnCalibDriverHolder::SelectAutomaticPoints(bool useSelected) {
  // Everything automatic is switched off first, so points that are not picked, or all of them when
  // the function returns early, stay inactive.
  SetAutomaticPointsActive(false);
  std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>> automatic;
  itf->GetObservations(automatic, 4, false, -1, -1);
  if (automatic.empty()) return;

  std::int32_t width = -1, height = -1;
  itf->GetSequenceImageSize(itf->FindSequenceOfImage(itf->GetFirstSelectedImage()), width, height);
  // A missing or tiny image size would divide by zero.
  const int cellWidth = std::max(1, width / kGrid), cellHeight = std::max(1, height / kGrid);

  std::vector<Candidate> candidates;
  for (const auto& entry : dataSet->points) {
    const auto& obs = entry.second.observations;
    if (obs.empty()) continue;
    candidates.push_back(
        {2 * static_cast<std::int32_t>(obs.size()), entry.first, obs.begin()->first, obs.rbegin()->first, 0, {0, 0}});
  }
  // The list is walked from its back, so the points with the most observations come first and,
  // among equals, those whose first image is later.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.firstImage < b.firstImage;
  });

  const std::set<std::int32_t>& images = useSelected ? dataSet->selectedImages : dataSet->calibratedImages;
  // All ones (the default -1) never limits.
  const std::uint32_t budget = static_cast<std::uint32_t>(dataSet->selectionBudget);
  const bool limited = budget != std::numeric_limits<std::uint32_t>::max();
  bool budgetReached = false;
  std::uint64_t nSelected = 0, nObservations = 0;
  for (std::int32_t image : images) {
    auto inImage = automatic.find(image);
    if (inImage == automatic.end()) continue;
    int grid[kGrid * kGrid] = {};
    int crowded = 0;
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      if (image < c->firstImage || image > c->lastImage) continue;
      auto obs = inImage->second.find(c->point);
      if (obs == inImage->second.end()) continue;
      const int cell = cellOf(obs->second, cellWidth, cellHeight);
      // A point picked for an earlier image passes without a limit but still fills its cell here,
      // so shared points reduce the number of new ones.
      if (!c->selected) {
        // A cell accepts new points until it holds two; once the budget is reached, only an empty
        // cell accepts one, which keeps coverage while slowing growth.
        if (grid[cell] >= (budgetReached ? 1 : 2)) continue;
        dataSet->points[c->point].active = 1;
        c->selected = 1;
        if (!budgetReached && !useSelected) {
          ++nSelected;
          for (const auto& o : dataSet->points[c->point].observations)
            if (images.count(o.first)) nObservations += 2;
          // The estimate grows with images, points and observations. With 10 images and 20 points
          // seen in 5 of them each, it is (110 + 60) * 200 * 16 = 544000.
          budgetReached = limited && (11 * images.size() + 3 * nSelected) * nObservations * 16 >= budget;
        }
      }
      if (++grid[cell] >= 2 && ++crowded >= kCrowdedLimit) break;
    }
  }
}

namespace {
constexpr const char* kSeedSelectionInstaller = "the calibration run installs it";
}

bool CdnCalibDriverHolder::CheckHooks(CdnMissingHooks& missing) const {
  if (seedSelection) return true;
  missing.push_back(CdnMissingHookText(kSeedSelectionHook, kSeedSelectionInstaller));
  return false;
}

bool CdnCalibDriverHolder::PrepareWithAutomaticPoints(bool reactivate) {
  SelectAutomaticPoints(true);
  if (!seedSelection) CdnReportMissingHook(kSeedSelectionHook, kSeedSelectionInstaller);
  // The hook runs on the thinned points, so selection has to come first. An empty hook is not
  // called and gives false.
  const bool result =
      seedSelection && seedSelection(dataSet->calibratedImages, dataSet->seedImageA, dataSet->seedImageB);
  // This activates every automatic point again, including those the thinning left out.
  if (reactivate) SetAutomaticPointsActive(true);
  return result;
}

void CdnCalibDriverHolder::BuildCameraPriors(CdnCameraConstraintTable& table) const {
  table = CdnCameraConstraintTable();
  for (const auto& entry : dataSet->cameraPriors) {
    const CdnCalibCameraPriorEntry& prior = entry.second;
    CdnCameraConstraintRecord& record = table[prior.image];
    // Priors of one image share a record: bits 1 and 4 give mask 5. A later prior with the same
    // image and bit replaces the earlier value and mode.
    record.mask |= prior.bit;
    record.valueSetIndex[prior.bit] = 0;
    record.ValueSlot(prior.bit) = prior.value;
    CdnConstraintMode& mode = record.modes[prior.bit];
    mode.kind = prior.mode;
    mode.upper = prior.high;
    mode.lower = prior.low;
  }
}

}  // namespace calibration
}  // namespace zp
