// CfcPhotoRules: the photo commands' decisions that depend on the photos
// only: which photos a removal takes, the manual stitch lists and their
// warnings, and where a point's colour is read in a photo's thumbnail.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zp {
inline namespace commands {

// The photo a strip command acts on: the active one, else the highlighted
// one; -1 for none.
std::int32_t CurrentStripPhoto(std::int32_t active, std::int32_t highlighted);

// The photos a removal takes: the selection when it holds the current
// photo, else the current photo alone. *resetPick is set when a selection
// that misses the current photo is left as it is.
std::vector<std::int32_t> PhotosToRemove(std::int32_t current, const std::vector<std::int32_t>& selection,
                                         bool* resetPick = nullptr);

struct CfcStitchPhoto {
  std::int32_t id;
  bool stitched;   // valid camera, or placed
  bool available;  // the image was found at load
};

struct CfcManualStitchLists {
  std::vector<std::int32_t> references;
  std::int32_t referencePosition = 0;
  std::vector<std::int32_t> toStitch;
  std::int32_t stitchPosition = -1;
  // Empty when the window may open; else the warning's title and text.
  QString warningTitle;
  QString warningText;
};

// References: available stitched photos but the current one; to stitch:
// available unstitched photos, and the current one when it is stitched and
// available. An empty stitch list gets the current photo at 0.
CfcManualStitchLists BuildManualStitchLists(const std::vector<CfcStitchPhoto>& photos, std::int32_t current);

// The thumbnail pixel of a photo position (x, y) of a photo w x h shown by
// a thumbnail tw x th: proportional in floating point, clamped to the
// thumbnail. False when a size is not positive.
bool ThumbnailPixelOf(double x, double y, int w, int h, int tw, int th, int& column, int& row);

// The camera the view is put on when it has no photo to return to: the
// first calibrated one in shot order; without any, the camera of the last
// shot walked (null when that shot has none); a shot's camera is looked up
// by its id, then by its id plus one.
template <class Camera, class Find, class Calibrated>
Camera* FirstCalibratedShotCamera(const std::vector<std::int32_t>& shots, Find find, Calibrated calibrated) {
  Camera* camera = nullptr;
  for (const std::int32_t shot : shots) {
    camera = find(shot);
    if (!camera) camera = find(shot + 1);
    if (camera && calibrated(camera)) break;
  }
  return camera;
}

}  // namespace commands
}  // namespace zp
