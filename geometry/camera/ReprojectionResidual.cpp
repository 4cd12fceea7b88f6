/*
 * Measures how far an observed pixel lies from where a camera sees a world point. The entry
 * function makes the point relative to the camera position and picks one of two measures by camera
 * type. Rectilinear types get a two-component pixel difference, padded with a zero; the others get
 * the difference of two unit rays, scaled to pixels.
 */
#include "geometry/camera/ReprojectionResidual.h"

#include <cmath>

namespace zp {
inline namespace geometry {

CdnVect3<double> ReprojectionResidual(const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& world) {
  const CdnVect3<double> q = world - camera.position;
  if (IsRectilinearType(camera.type)) {
    const CdnVect2<double> r = PlanarReprojectionResidual(camera, pixel, q);
    return {r.x, r.y, 0.0};
  }
  return AngularReprojectionResidual(camera, pixel, q);
}

CdnVect2<double> PlanarReprojectionResidual(const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& q) {
  const std::int32_t type = camera.type;
  switch (type) {
    // These types, and the 186-degree fish-eye kind, leave the switch and are compared by full
    // projection in raw pixels.
    case kCameraTypeSpherical:
    case kCameraTypeCylindrical:
    case kCameraTypeRectilinearP3Direct:
    case kCameraTypeRectilinearP35Direct:
    case kCameraTypeRectilinearP234Direct:
    case kCameraTypeFishEyeP234Inverse: break;
    default:
      if (ProjectionKindOf(type) != kProjectionFishEye186) {
        // Closed form: undistort the observation by the inverse law and compare
        // with the pinhole projection.
        const CdnVect3<double> c = camera.rotation.Transposed() * q;
        const double dx = pixel[0] - camera.principalX, dy = pixel[1] - camera.principalY;
        const double dya = dy / camera.aspect;
        const double rho2 = (dx * dx + dya * dya) / (camera.focal * camera.focal);
        const double* k = camera.k;
        // A type matching none of the three laws keeps g = 0, a plain pinhole.
        double g = 0.0;
        if (type == kCameraTypeRectilinearP3Inverse) {
          g = k[0] * rho2;
        } else if (type == kCameraTypeRectilinearP35Inverse) {
          g = rho2 * (k[0] + k[1] * rho2);
        } else if (type == kCameraTypeRectilinearP234Inverse) {
          const double rho = std::sqrt(rho2);
          // k[1] goes with rho and k[0] with rho^2, so 1 + g equals RadialP234(k, rho) / rho.
          g = rho * (rho * (rho * k[2] + k[0]) + k[1]);
        }
        // The difference is taken in undistorted pixels, with y divided by the aspect. For focal
        // 1000, k[0] = 0.1 under the P3 law and dx = 500, rho2 = 0.25 and g = 0.025; against c =
        // (0.5, 0, 1) the x residual is 512.5 - 500 = 12.5.
        return {dx * (1.0 + g) - camera.focal * c.x / c.z, dya * (1.0 + g) - camera.focal * c.y / c.z};
      }
  }
  double projected[2] = {0.0, 0.0};
  const double relative[3] = {q.x, q.y, q.z};
  camera.ProjectRelativePoint(relative, projected);
  return {pixel[0] - projected[0], pixel[1] - projected[1]};
}

CdnVect3<double> AngularReprojectionResidual(const CdnCamParam& camera, const double* pixel,
                                             const CdnVect3<double>& q) {
  CdnVect3<double> m = camera.rotation.Transposed() * q;
  // Normalising removes the depth, so only direction counts; q must not be zero.
  m = m / m.Length();
  CdnVect3<double> r = camera.Unproject(pixel);
  r = r / r.Length();
  // For small errors the chord between unit vectors is close to the angle in radians. At width
  // 3600 the scale is about 573, so one degree off counts as about 10 pixels.
  const double scale = static_cast<double>(static_cast<long long>(camera.width)) * 0.15915494327375637;
  return (r - m) * scale;
}

}  // namespace geometry
}  // namespace zp
