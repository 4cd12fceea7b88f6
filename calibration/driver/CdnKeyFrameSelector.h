// Key-frame search of the seed-pair selection: walks the images in id order
// and closes a span wherever the observed points have changed enough, cell
// by cell on an n x n grid over the image; span ends become key frames.
#pragma once

#include "calibration/driver/CdnCalibDriverItf.h"

#include <cstdint>
#include <map>
#include <set>

namespace zp {
inline namespace calibration {

class CdnKeyFrameSelector {
public:
  using ObservationMap = std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>>;

  CdnKeyFrameSelector(const ObservationMap* observations, std::int32_t width, std::int32_t height,
                      std::int32_t firstImage, std::int32_t lastImage)
      : observations(observations), firstImage(firstImage), lastImage(lastImage), width(width), height(height) {}

  // Number of key frames, 0 when no image can start a span, -1 when the
  // host asked to stop (through `itf`'s progress).
  int Select(int minimumTracked, float changeThreshold, CdnCalibDriver_Itf* itf);
  // Cells of every observed image from `first` to `last`.
  void BuildGrid(int cellsPerSide, std::int32_t first, std::int32_t last);
  // Points of cell `cell` that left (or entered) between image j - 1 and j,
  // against the span start s.
  void CountCellChanges(std::int32_t s, std::int32_t j, int cell, bool firstStep, int& remaining, int& tracked,
                        int& changes);

  std::set<std::int32_t> keyFrames;
  const ObservationMap* observations;
  std::map<std::int32_t, std::map<int, std::set<std::int32_t>>> grid;
  std::int32_t firstImage, lastImage;
  std::int32_t width, height;

private:
  const std::set<std::int32_t>& cellPoints(std::int32_t image, int cell) const;
  int observedCount(std::int32_t image) const;
};

}  // namespace calibration
}  // namespace zp
