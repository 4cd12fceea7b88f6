/*
 * Picks key frames by following observed points from image to image and closing a span when too
 * few are still tracked, when enough grid cells have changed, or when a sequence ends. Select
 * first builds the grid of point ids per image and cell, then walks the images and lets
 * CountCellChanges update the running counts of each cell. Neighbouring spans share an image,
 * since a new span starts where the last one closed. If a start image yields no span at all, the
 * walk is repeated from the next possible start. A last pass can add images inside long gaps.
 */
#include "calibration/driver/CdnKeyFrameSelector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zp {
inline namespace calibration {

namespace {

// Lookups return this shared empty set by reference when an image or cell is absent, so reading
// never adds entries to the grid.
const std::set<std::int32_t> kNoCellPoints;

}  // namespace

const std::set<std::int32_t>& CdnKeyFrameSelector::cellPoints(std::int32_t image, int cell) const {
  auto found = grid.find(image);
  if (found == grid.end()) return kNoCellPoints;
  auto inCell = found->second.find(cell);
  return inCell == found->second.end() ? kNoCellPoints : inCell->second;
}

int CdnKeyFrameSelector::observedCount(std::int32_t image) const {
  auto found = observations->find(image);
  return found == observations->end() ? 0 : static_cast<int>(found->second.size());
}

void CdnKeyFrameSelector::BuildGrid(int n, std::int32_t first, std::int32_t last) {
  grid.clear();
  // Rounding up lets n cells cover the whole image: a width of 1921 with n = 8 gives 241.
  const int cellWidth = std::max(1, static_cast<int>(std::ceil(static_cast<float>(width) / static_cast<float>(n))));
  const int cellHeight = std::max(1, static_cast<int>(std::ceil(static_cast<float>(height) / static_cast<float>(n))));
  for (std::int32_t image = first; image <= last; ++image) {
    auto found = observations->find(image);
    if (found == observations->end() || found->second.empty()) continue;
    // All n * n cells are created, even empty ones, because Select visits the cells stored for an
    // image and must also see those that lost their points.
    auto& cells = grid[image];
    for (int c = 0; c < n * n; ++c)
      cells[c];
    for (const auto& point : found->second) {
      // Positions off the image fall into the border cells.
      const int row = std::clamp(static_cast<int>(std::trunc(point.second.y)) / cellHeight, 0, n - 1);
      const int col = std::clamp(static_cast<int>(std::trunc(point.second.x)) / cellWidth, 0, n - 1);
      cells[n * row + col].insert(point.first);
    }
  }
}

void CdnKeyFrameSelector::CountCellChanges(std::int32_t s, std::int32_t j, int cell, bool firstStep, int& remaining,
                                           int& tracked, int& changes) {
  const std::set<std::int32_t>& before = cellPoints(j - 1, cell);
  const std::set<std::int32_t>& now = cellPoints(j, cell);
  const std::set<std::int32_t>& start = cellPoints(s, cell);
  auto inImage = observations->find(j);
  for (std::int32_t point : before) {
    // Only points present at the span start reduce `remaining`. With start and before {1, 2, 3}
    // and now {2, 3, 9}, remaining falls from 3 to 2 and changes rises by 2, one for the loss and
    // one for the arrival.
    if (!now.count(point) && start.count(point)) {
      --remaining;
      if (!firstStep) ++changes;
    }
    // A point that merely moved to another cell is still tracked; only its absence from the whole
    // image lowers the count.
    if (inImage == observations->end() || !inImage->second.count(point)) --tracked;
  }
  if (!firstStep)
    for (std::int32_t point : now)
      if (!before.count(point)) ++changes;
}

int CdnKeyFrameSelector::Select(int a, float T, CdnCalibDriver_Itf* itf) {
  keyFrames.clear();
  std::set<std::int32_t> selected;
  itf->GetSelectedImages(selected);
  const std::int32_t limit1 = itf->GetFirstImageLimit(), limit2 = itf->GetLastImageLimit();
  std::set<std::int32_t> ends;
  {
    std::vector<std::int32_t> keys;
    itf->GetSequenceKeys(keys);
    for (std::int32_t key : keys)
      ends.insert(itf->GetSequenceLastImage(key));
  }
  constexpr int kCells = 8;
  BuildGrid(kCells, firstImage, lastImage);

  auto hasObservations = [&](std::int32_t i) { return observedCount(i) > 0; };
  auto usable = [&](std::int32_t i) { return selected.count(i) && hasObservations(i); };
  // A span may start only at a selected image with at least four observations, while other images
  // need just one.
  auto canStart = [&](std::int32_t i) { return selected.count(i) && observedCount(i) >= 4; };
  auto usableAtOrBefore = [&](std::int32_t j, std::int32_t floor) {
    for (std::int32_t x = j; x > floor; --x)
      if (usable(x)) return x;
    return floor;
  };

  std::int32_t s0 = firstImage;
  while (s0 <= lastImage && !canStart(s0))
    ++s0;
  if (s0 > lastImage) return 0;

  CdnCalibDriverStatus progress;
  progress.kind = 2;
  progress.countsValid = true;

  bool spanClosed = false;
  // Each pass tries one start image. H is the number of points still tracked, G its earlier value
  // once the span has advanced, and Q the distance back to the last examined image.
  for (;;) {
    std::map<int, std::pair<std::int32_t, std::int32_t>> spans;
    int k = 0;
    spans[0] = {s0, s0};
    int H = observedCount(s0), G = -1, Q = 1;
    auto end = ends.lower_bound(s0);
    std::int32_t sequenceEnd = end == ends.end() ? lastImage : *end;
    int remaining[kCells * kCells] = {}, changes[kCells * kCells] = {};
    bool firstStep = false;
    for (std::int32_t i = s0 + 1; i <= lastImage;) {
      progress.done = i;
      progress.remaining = lastImage - i;
      if (!itf->ReportProgress(progress)) {
        // A refusal by the host is answered with one closing report before leaving; spans closed
        // so far remain in `keyFrames`.
        progress.kind = 0;
        progress.countsValid = false;
        progress.valueValid = false;
        itf->ReportProgress(progress);
        return -1;
      }
      if ((G <= 0 && !hasObservations(i)) || !selected.count(i)) {
        ++Q;
        ++i;
        continue;
      }
      std::set<int> changed;
      bool endSpan = false, strong = false, scan = true;
      std::int32_t j = i + 1, examined = i;
      const std::int32_t current = i;
      // Passing the last image of a sequence closes the span whatever its counts are.
      if (sequenceEnd < i) {
        auto next = ends.upper_bound(sequenceEnd);
        sequenceEnd = next == ends.end() ? lastImage : *next;
        examined = i + 1;
        endSpan = true;
      } else {
        firstStep = k > 0 && i - Q == spans[k - 1].second;
        const int S = H;
        if (S == -1) {
          j = i;
          scan = true;
        } else if (S < a && G < a) {
          if (G < 1) {
            examined = i + 1;
            ++i;
          }
          G = -1;
          endSpan = true;
          j = i;
        } else if (S < a) {
          j = i - 1;
          examined = i - 1;
          G = -1;
          endSpan = true;
        } else {
          if (spans[k].first < i - Q) G = S;
          j = i;
        }
      }
      if (scan) {
        auto cells = grid.find(examined);
        if (cells != grid.end())
          for (const auto& cell : cells->second) {
            const int c = cell.first;
            // At the first step of a span, the cell counts restart from the points of the image it
            // starts at.
            if (firstStep || j - Q == s0) {
              changes[c] = 0;
              remaining[c] = static_cast<int>(cellPoints(j - Q, c).size());
            }
            CountCellChanges(spans[k].first, j, c, firstStep, remaining[c], H, changes[c]);
            float ratio;
            if (remaining[c] != 0)
              ratio = static_cast<float>(changes[c]) / static_cast<float>(remaining[c]);
            else
              ratio = changes[c] != 0 ? static_cast<float>(changes[c]) : -1.0f;
            // With T = 0.5, 3 changes over 6 remaining points mark a cell as changed, and 5 over 2
            // make it strong. One strong cell can close the span, otherwise 16 of the 64 cells
            // must have changed, and both need H >= a.
            if (ratio >= 5.0f * T) {
              strong = true;
              if (H >= a) endSpan = true;
            } else if (ratio >= T) {
              changed.insert(c);
              if (strong && H >= a) endSpan = true;
            }
            if (changed.size() >= 16 && H >= a) {
              endSpan = true;
              break;
            }
          }
      }
      if (endSpan) {
        spanClosed = true;
        // The span ends before the image that triggered the closing, at the nearest usable one,
        // and never before s0.
        j = usableAtOrBefore(j - 1, s0);
        spans[k].second = j;
        keyFrames.insert(spans[k].first);
        keyFrames.insert(j);
        ++k;
        G = 0;
        H = observedCount(j);
        spans[k] = {j, j};
      }
      Q = 1;
      // Always move on: a span closed back at its own start must not
      // examine the same image again.
      i = std::max(j + 1, current + 1);
    }
    // The final span still tracks enough points, so it is closed at the last usable image.
    if (H >= a) {
      const std::int32_t j = usableAtOrBefore(lastImage, s0);
      spans[k].second = j;
      keyFrames.insert(spans[k].first);
      keyFrames.insert(j);
      break;
    }
    if (spanClosed) break;
    std::int32_t next = s0 + 1;
    while (next <= lastImage && !canStart(next))
      ++next;
    if (next > lastImage) break;
    s0 = next;
  }

  if (keyFrames.size() >= 2 && limit1 > 0 && limit2 != -1) {
    const std::vector<std::int32_t> frames(keyFrames.begin(), keyFrames.end());
    int tries = 0;
    for (size_t f = 0; f + 1 < frames.size(); ++f) {
      const int span = frames[f + 1] - frames[f];
      // A gap of 25 with limit1 = 10 gives m = 2 and step 8, so images at +8 and +16 are tried.
      // limit2 caps the tries over all gaps, and unselected images count as tries too.
      const int m = span / limit1;
      const int step = std::max(span / (m + 1), 1);
      for (int t = 1; t <= m && tries < limit2; ++t, ++tries)
        if (selected.count(frames[f] + t * step)) keyFrames.insert(frames[f] + t * step);
    }
  }
  return static_cast<int>(keyFrames.size());
}

}  // namespace calibration
}  // namespace zp
