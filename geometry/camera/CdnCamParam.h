// Intrinsics and pose of one camera frame, and the projection library around
// it. The type code (CdnCameraType.h) chooses the projection kind and the
// radial distortion law.
// Camera frame: optical axis +z; pixel u = focal a + principal x,
// v = focal aspect b + principal y for normalised coordinates (a, b).
// The rotation is camera-to-world: world to camera is its transpose.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCameraType.h"

#include <array>
#include <cstdint>

namespace zp {
inline namespace geometry {

struct CdnCamParam {
  bool valid = false;
  std::int32_t type = kCameraTypeRectilinearP234Inverse;
  CdnVect3<double> position{0, 0, 0};
  CdnMatrix33 rotation;  // identity
  double focal = 10.0;
  double principalX = 0.0, principalY = 0.0;
  double k[3] = {0.0, 0.0, 0.0};  // k1, k2, k3
  double aspect = 1.0;
  double width = 0.0, height = 0.0;
  double fishEyeRadius = 0.0;  // pixels; set by Init and SetFishEyeFov

  // Resets the intrinsics for a type and image size; a negative height asks
  // for the kind's default height. Keeps valid, position and rotation.
  void Init(const std::int32_t& type, int width, int height);
  // (focal, focal x aspect, principal x, principal y).
  std::array<double, 4> GetIntrinsics() const;
  // Camera-frame point to pixel; false (pixel untouched, except (0, 0) for a
  // cylindrical failure) for an unknown code or a point that cannot be imaged.
  bool Project(const double* point, double* pixel) const;
  // Pixel to camera-frame direction (not unit length); (0, 0, 0) for an
  // unknown code.
  CdnVect3<double> Unproject(const double* pixel) const;
  // The pixel that the same ray would give without lens distortion.
  CdnVect2<double> UndistortPixel(const double* pixel) const;
  void SetFishEyeFov(double radius, double fov);
  double GetFishEyeFov() const;

  // Pose operations.
  // Point relative to the camera centre (world axes) to pixel.
  bool ProjectRelativePoint(const double* point, double* pixel) const;
  bool ProjectWorldPoint(const double* point, double* pixel) const;
  // [R^T | -R^T c], twelve doubles, rows in order.
  void GetWorldToCamera(double* out) const;
  // K [R^T | -R^T c].
  void GetProjectionMatrix(double* out) const;
  // R^T, nine doubles, row-major.
  void GetWorldToCameraRotation(double* out) const;
  void GetRotationTransposed(double* out) const { GetWorldToCameraRotation(out); }
  // World direction of a pixel's ray, not normalised.
  void GetPixelRay(double* direction, const double* pixel) const;
};

// A lens record of projection `type` for an image `width` pixels wide, with
// the type's default height and the principal point at the image centre;
// the caller sets height and principalY when they differ.
void InitLensRecord(CdnCamParam& record, std::int32_t type, int width);
// The pixel at which the record images a viewing direction given in its
// camera frame; false when the direction cannot be imaged.
bool ProjectDirectionToPixel(const CdnCamParam& record, double* pixel, const double* direction);
// True when (point - camera position) . axis > 0.
bool IsPointInFront(const CdnCamParam& camera, const double* axis, const double* point);
// Distance (pixels, in camera 2) of pixel 2 from the epipolar line of pixel 1,
// both undistorted first; 0 when the line is degenerate.
double EpipolarDistance(const CdnCamParam& camera1, const CdnCamParam& camera2, const double* pixel1,
                        const double* pixel2);
// [M^-1 | -M^-1 t] of a 3x4 affine [M | t]; the determinant is not tested.
void InvertAffine3x4(double* out, const double* in);
// out (3x4) = m33 (3x3) x m34 (3x4), row-major.
void MultiplyMatrix33By34(const double* m33, double* out, const double* m34);

}  // namespace geometry
}  // namespace zp
