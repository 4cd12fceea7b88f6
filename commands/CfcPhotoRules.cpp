/*
 * Decides from photo ids and flags alone which photos a command takes, and maps a photo position
 * to its thumbnail pixel. The functions share no state: results go back by value or through output
 * parameters. In the strip and removal rules the id -1 stands for no photo.
 */
#include "commands/CfcPhotoRules.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace commands {

std::int32_t CurrentStripPhoto(std::int32_t active, std::int32_t highlighted) {
  return active != -1 ? active : highlighted;
}

std::vector<std::int32_t> PhotosToRemove(std::int32_t current, const std::vector<std::int32_t>& selection,
                                         bool* resetPick) {
  // Cleared before the first return, so the caller reads no stale flag; only the last path sets
  // it.
  if (resetPick) *resetPick = false;
  if (current == -1) return {};
  if (selection.empty()) return {current};
  if (std::find(selection.begin(), selection.end(), current) != selection.end()) return selection;
  if (resetPick) *resetPick = true;
  return {current};
}

CfcManualStitchLists BuildManualStitchLists(const std::vector<CfcStitchPhoto>& photos, std::int32_t current) {
  CfcManualStitchLists lists;
  for (const CfcStitchPhoto& photo : photos) {
    if (photo.available) {
      if (photo.stitched && photo.id != current)
        lists.references.push_back(photo.id);
      else
        lists.toStitch.push_back(photo.id);
    }
    // Both positions are taken as the walk reaches the current photo, so each points at the last
    // entry added so far. With stitched, available photos 1 and 2 ahead of an available current
    // photo 3, references is {1, 2} with position 1 and toStitch is {3} with position 0.
    if (photo.id == current) {
      lists.referencePosition = lists.references.empty() ? 0 : static_cast<std::int32_t>(lists.references.size()) - 1;
      lists.stitchPosition = static_cast<std::int32_t>(lists.toStitch.size()) - 1;
    }
  }
  if (lists.references.empty()) {
    lists.warningTitle = QCoreApplication::translate("CfcCommandHandler", "Warning");
    lists.warningText = QCoreApplication::translate("CfcCommandHandler",
                                                    "None of the photos have been stitched, unable to open the tool.");
  } else if (lists.references.size() == 1) {
    lists.warningTitle = QCoreApplication::translate("CfcCommandHandler", "Manual Stitch");
    lists.warningText = QCoreApplication::translate(
        "CfcCommandHandler", "There must be at least 2 stitched photos to start a Manual Stitch.");
  } else if (lists.toStitch.empty()) {
    lists.toStitch.push_back(current);
    lists.stitchPosition = 0;
  }
  return lists;
}

bool ThumbnailPixelOf(double x, double y, int w, int h, int tw, int th, int& column, int& row) {
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return false;
  const double c = std::floor(x / w * tw);
  const double r = std::floor(y / h * th);
  // A NaN or infinity becomes 0 first, as converting one to int is undefined. With w 4000 and tw
  // 200, x 3999.5 gives column 199, and x 4000 gives 200, clamped to 199.
  column = static_cast<int>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, static_cast<double>(tw - 1)));
  row = static_cast<int>(std::clamp(std::isfinite(r) ? r : 0.0, 0.0, static_cast<double>(th - 1)));
  return true;
}

}  // namespace commands
}  // namespace zp
