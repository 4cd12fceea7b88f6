// Test kit: seeded synthetic scenes with known truth (cameras on an arc or a
// straight path looking into a box of points, visibility lists, Gaussian
// pixel noise) and the best similarity between an estimate and the truth.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <vector>

namespace calibtest {

struct SceneOptions {
  enum Layout { kArc, kPath };
  unsigned seed = 1;
  Layout layout = kArc;
  int cameras = 5;
  // Arc: cameras at `distance` from the box centre over `arcDegrees` about
  // the vertical axis. Path: cameras on a line across the box's front,
  // `distance` in front of it, spaced by `spacing`.
  double distance = 12.0;
  double arcDegrees = 80.0;
  double spacing = 1.0;
  int points = 100;
  zp::CdnVect3<double> boxMin{-2.0, -2.0, -2.0};
  zp::CdnVect3<double> boxMax{2.0, 2.0, 2.0};
  int width = 4000;
  int height = 3000;
  double focal = 3500.0;
  double aspect = 1.0;
  std::int32_t type = 0x11;
  double k[3] = {0.0, 0.0, 0.0};
  double pixelNoise = 0.0;  // standard deviation, pixels
  // Share of the imaged points a camera detects, drawn per observation from
  // a stream of its own (1 keeps every imaged point).
  double detectionRate = 1.0;
};

struct Observation {
  int camera;
  int point;
  zp::CdnVect2<double> pixel;      // with noise
  zp::CdnVect2<double> truePixel;  // without
};

struct SyntheticScene {
  std::vector<zp::CdnCamParam> cameras;      // truth
  std::vector<zp::CdnVect3<double>> points;  // truth
  std::vector<Observation> observations;     // camera-major, then point order
  std::vector<std::vector<int>> visible;     // per camera, the points it sees
};

SyntheticScene MakeSyntheticScene(const SceneOptions& options);

// The camera model's image of a world point; rectilinear codes the model
// does not list project as a plain pinhole. False when it cannot be imaged.
bool ProjectPoint(const zp::CdnCamParam& camera, const zp::CdnVect3<double>& point, zp::CdnVect2<double>& pixel);

// Camera-to-world rotation of a camera at `position` looking at `target`
// (image y down, towards -up).
zp::CdnMatrix33 LookAt(const zp::CdnVect3<double>& position, const zp::CdnVect3<double>& target);

struct SimilarityFit {
  bool ok = false;
  double scale = 1.0;
  zp::CdnMatrix33 rotation;
  zp::CdnVect3<double> translation;
  double rms = 0.0;  // of |s R estimated + t - truth| over the pairs
};

// Best similarity taking `estimated` onto `truth` (least squares, equal
// sizes, at least three pairs).
SimilarityFit BestSimilarity(const std::vector<zp::CdnVect3<double>>& estimated,
                             const std::vector<zp::CdnVect3<double>>& truth);

}  // namespace calibtest
