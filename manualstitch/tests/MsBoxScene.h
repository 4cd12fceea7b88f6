// The box scene of the manual stitch tests: eight corners of a 2 x 1.5 x 1
// box seen by photos on a circle around it. Photos 0 to 3 are calibrated
// (valid cameras), photo 4 is not; the generator keeps every photo's true
// camera, so a test can mark a corner at its exact projection and compare a
// resected camera with the truth.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace editor {
class CfcApp;
}  // namespace editor
}  // namespace zp

struct MsBoxScene {
  std::vector<int> shots;              // ids, photo 0 first
  std::vector<zp::CdnCamParam> truth;  // true camera of each photo
  std::vector<zp::CdnVect3<double>> corners;
  double size = 2.0;  // the box's largest side
  int width = 800, height = 600;

  // The exact projection of a corner in a photo (shot pixels).
  zp::CdnVect2<double> Project(int photo, int corner) const;
};

// Photos whose index is in `uncalibrated` get no valid camera (their first
// frame keeps the intrinsics, at the origin). imageDir empty: no image
// files (the photos still count as present).
MsBoxScene BuildMsBoxScene(zp::CdnDatabase* db, int photos, const std::vector<int>& uncalibrated,
                           const QString& imageDir = QString());

// The editor window of the tests (settings in a temporary folder, the
// tools installed); null without an X display.
std::unique_ptr<zp::CfcApp> MakeMsEditorWindow();

// Largest angle (degrees) between the rotations of two cameras.
double MsRotationAngleDegrees(const zp::CdnCamParam& a, const zp::CdnCamParam& b);
