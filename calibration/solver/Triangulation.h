// Linear (direct) triangulation of a point from several calibrated views,
// optionally keeping some of its coordinates at given values.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"
#include "geometry/matrix/mthMatrix.h"

#include <array>
#include <map>
#include <vector>

namespace zp {
inline namespace calibration {

// 3x4 row-major [R^T | -R^T c]: world point to camera-frame coordinates.
using CdnCameraMatrix34 = std::array<double, 12>;

// One observation: `index` selects the camera matrix (position in the
// sequence) and the image point (key in the map).
struct CdnTriangulationObservation {
  int index = 0;
};

// Cameras paired in order with the observations in key order (pixels).
// False when the counts differ or the system cannot be solved.
bool TriangulateFromCameras(const std::vector<CdnCamParam>& cameras,
                            const std::map<int, CdnVect2<double>>& observations, CdnVect3<double>& point);

// Normalised image points (ray x / z, y / z). `point` receives the
// homogeneous result (fourth coordinate 1); locked coordinates (X, Y, Z)
// keep the values of `given`.
bool TriangulateFromRays(const std::vector<CdnCameraMatrix34>& cameras, const std::map<int, CdnVect2<double>>& points,
                         const std::vector<CdnTriangulationObservation>& observations, double* point, const bool* locks,
                         const double* given);

// The same on homogeneous image points (x, y, 1).
bool TriangulateWithLocks(const std::vector<CdnCameraMatrix34>& cameras, const std::map<int, CdnVect3<double>>& points,
                          const std::vector<CdnTriangulationObservation>& observations, double* point,
                          const bool* locks, const double* given);

// The 2m x 4 system of the m observations into *out (allocated here; the
// caller frees it). False for no observation or a missing camera or point.
bool BuildTriangulationSystem(const std::vector<CdnCameraMatrix34>& cameras,
                              const std::map<int, CdnVect3<double>>& points,
                              const std::vector<CdnTriangulationObservation>& observations, mthMat* out);

}  // namespace calibration
}  // namespace zp
