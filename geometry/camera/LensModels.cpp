/*
 * Maps between pixels, camera-frame points and world directions for pinhole and fish-eye cameras.
 * The planar base class composes the world-space operations from a derived camera's pose, its
 * inverse and two camera-frame mappings. The pinhole camera undoes its intrinsics and then
 * undistorts to get a ray, and projects in the reverse order; the fish-eye turns distance from the
 * image centre into an angle off the z axis and back. Poses are read afresh on each call, while
 * the fish-eye's visibility limit is cached behind a stale flag.
 */
#include "geometry/camera/LensModels.h"

#include "geometry/camera/CdnCamParam.h"
#include "geometry/camera/RadialDistortion.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace geometry {

using V2 = CdnVect2<double>;
using V3 = CdnVect3<double>;

// --- planar camera defaults ------------------------------------------------

V3 CdnPlanarCameraInterface::GetCentre() const {
  // The last column of the camera-to-world matrix is the image of the camera origin, hence the
  // centre.
  double m[12];
  GetCameraToWorld(m);
  return {m[3], m[7], m[11]};
}

// Rotation keeps the length, so the ray is as long as the derived camera makes it: z = 1 before
// rotation for the pinhole, unit length for the fish-eye.
V3 CdnPlanarCameraInterface::PixelToWorldRay(const V2& pixel) const {
  return GetCameraToWorldRotation() * PixelToCameraRay(pixel);
}

V2 CdnPlanarCameraInterface::WorldDirectionToPixel(const V3& direction) const {
  return CameraPointToPixel(GetWorldToCameraRotation() * direction);
}

bool CdnPlanarCameraInterface::IsPixelInImage(const V2& pixel) const { return pixel.x >= 0.0 && pixel.y >= 0.0; }

bool CdnPlanarCameraInterface::CameraPointToVisiblePixel(const V3& point, V2* pixel) const {
  // Tested before projecting, because a pinhole divides by z and would mirror points from behind
  // into the image. *pixel stays unwritten in this case, but is written when the image test below
  // fails.
  if (point.z <= 0.0) return false;
  *pixel = CameraPointToPixel(point);
  return IsPixelInImage(*pixel);
}

// The direction's length passes through unchanged, so a fish-eye camera, which compares z with a
// cosine, needs a unit direction here.
bool CdnPlanarCameraInterface::WorldDirectionToVisiblePixel(const V3& direction, V2* pixel) const {
  return CameraPointToVisiblePixel(GetWorldToCameraRotation() * direction, pixel);
}

CdnMatrix33 CdnPlanarCameraInterface::GetCameraToWorldRotation() const {
  // The transpose is the inverse only while the pose's 3x3 part is a pure rotation.
  return GetWorldToCameraRotation().Transposed();
}

CdnMatrix33 CdnPlanarCameraInterface::GetWorldToCameraRotation() const {
  double p[12];
  GetPose(p);
  return {p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]};
}

// --- distortion policies ---------------------------------------------------

void CdnDisto_3_Direct::Distort(double x, double y, double* ox, double* oy) const {
  // The polynomial runs from distorted to ideal, so distorting means solving it for the root. With
  // k = 0.1, Undistort takes radius 1 to 1.1 and Distort brings 1.1 back to 1.
  RadialP3Inverse2D(&k, x, y, ox, oy);
}

void CdnDisto_3_Direct::Undistort(double x, double y, double* ox, double* oy) const {
  RadialP3Apply2D(&k, x, y, ox, oy);
}

void CdnDisto_234_Direct::Distort(double x, double y, double* ox, double* oy) const {
  const double c[3] = {k.x, k.y, k.z};
  RadialP234Inverse2D(c, x, y, ox, oy);
}

void CdnDisto_234_Direct::Undistort(double x, double y, double* ox, double* oy) const {
  const double r = std::sqrt(x * x + y * y);
  // k.y goes with r and k.x with r^2, the same order as in RadialP234. For k = (0.01, 0.1, 0) and
  // the point (2, 0), g = 1 + 0.2 + 0.04 = 1.24 and the result is (2.48, 0).
  const double g = 1.0 + k.y * r + k.x * r * r + k.z * r * r * r;
  *ox = x * g;
  *oy = y * g;
}

// --- pinhole camera ----------------------------------------------------------

namespace {
// Overloads on the policy base let one constructor body serve both the scalar and the vector
// coefficient type.
void SetCoefficients(CdnDisto_3_Direct& d, double k) { d.k = k; }
void SetCoefficients(CdnDisto_234_Direct& d, const V3& k) { d.k = k; }
}  // namespace

template <class D, class T> CdnDistoCamera<D, T>::CdnDistoCamera(const V3& centre, const CdnMatrix33& a, double focal,
                                                                 double aspect, double principalX, double principalY,
                                                                 const T& coefficients) {
  // With t = -A c the centre itself maps to the camera origin.
  const V3 t = -(a * centre);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      pose[4 * r + c] = a(r, c);
    pose[4 * r + 3] = t[r];
  }
  // Aspect scales the vertical focal only: focal 1000 with aspect 1.1 gives 1000 across and 1100
  // down.
  const double m[6] = {focal, 0.0, principalX, 0.0, focal * aspect, principalY};
  std::copy(m, m + 6, intrinsic);
  SetCoefficients(*this, coefficients);
}

template <class D, class T> void CdnDistoCamera<D, T>::GetCameraToWorld(double* out) const {
  InvertAffine3x4(out, pose);
}

template <class D, class T> V3 CdnDistoCamera<D, T>::PixelToCameraRay(const V2& pixel) const {
  double inv[6];
  // Here the input comes first and the output second, the reverse of InvertAffine3x4.
  InvertAffine2x3(intrinsic, inv);
  const V2 p(inv[0] * pixel.x + inv[1] * pixel.y + inv[2], inv[3] * pixel.x + inv[4] * pixel.y + inv[5]);
  const V2 q = this->ApplyUndistort(p);
  return {q.x, q.y, 1.0};
}

template <class D, class T> V2 CdnDistoCamera<D, T>::CameraPointToPixel(const V3& point) const {
  const V2 q = this->ApplyDistort(V2(point.x / point.z, point.y / point.z));
  return {intrinsic[0] * q.x + intrinsic[1] * q.y + intrinsic[2],
          intrinsic[3] * q.x + intrinsic[4] * q.y + intrinsic[5]};
}

template <class D, class T> void CdnDistoCamera<D, T>::GetProjectionMatrix(double* out) const {
  // Distortion is not linear and has no place in this matrix, so it agrees with CameraPointToPixel
  // only when the coefficients are zero.
  const double k33[9] = {intrinsic[0], intrinsic[1], intrinsic[2], intrinsic[3], intrinsic[4],
                         intrinsic[5], 0.0,          0.0,          1.0};
  MultiplyMatrix33By34(k33, out, pose);
}

template <class D, class T> void CdnDistoCamera<D, T>::GetPose(double* out) const { std::copy(pose, pose + 12, out); }

template <class D, class T> void CdnDistoCamera<D, T>::GetIntrinsicMatrix(double* out) const {
  std::copy(intrinsic, intrinsic + 6, out);
}

// The member templates are defined in this source file, so a new policy needs its own
// instantiation here to link.
template class CdnDistoCamera<CdnDisto_3_Direct, double>;
template class CdnDistoCamera<CdnDisto_234_Direct, V3>;

// --- fish-eye camera ---------------------------------------------------------

void CdnFishEye3Camera::GetCameraToWorld(double* out) const { InvertAffine3x4(out, pose); }

V3 CdnFishEye3Camera::PixelToCameraRay(const V2& pixel) const {
  const double dx = pixel.x - cx, dy = pixel.y - cy;
  const double rho = std::sqrt(dx * dx + dy * dy);
  // At the centre the direction dx / rho would be 0 / 0; the ray is the optical axis.
  if (rho <= 1e-10) return {0.0, 0.0, 1.0};
  double theta;
  if (sineFactor == 0.0) {
    // With zero coefficients, radius 200 and fov pi, a pixel 100 from the centre gives theta = pi
    // / 4.
    theta = RadialP234(k, rho * fov / (2.0 * radius));
  } else {
    const double d = RadialP234(k, rho / radius);
    // Solves sin(s theta) = d sin(s F / 2), so without distortion the circle edge, d = 1, lands on
    // theta = F / 2.
    theta = std::asin(std::sin(sineFactor * fov / 2.0) * d) / sineFactor;
  }
  const double s = std::sin(theta);
  return {s * dx / rho, s * dy / rho, std::cos(theta)};
}

V2 CdnFishEye3Camera::CameraPointToPixel(const V3& point) const {
  V3 p = point;
  const double sq = p.Dot(p);
  // acos below needs z as a cosine, so any other length is scaled to 1 first; the clamp there
  // absorbs rounding just past 1.
  if (std::fabs(sq - 1.0) > 1e-10) p = p / std::sqrt(sq);
  if (std::fabs(radius) <= 1e-10) return {cx, cy};
  const double theta = std::acos(std::clamp(p.z, -1.0, 1.0));
  // On the axis planar is 0 and the division at the end would fail.
  if (std::fabs(theta) <= 1e-10) return {cx, cy};
  // Inverts the two mappings of PixelToCameraRay. With zero coefficients, radius 200 and fov pi,
  // the point (1, 0, 1) has theta = pi / 4 and rho = 100, giving the pixel (cx + 100, cy).
  double rho;
  if (sineFactor == 0.0)
    rho = 2.0 * RadialP234Inverse(k, theta) * radius / fov;
  else
    rho = radius * RadialP234Inverse(k, std::sin(sineFactor * theta) / std::sin(sineFactor * fov / 2.0));
  const double planar = std::sqrt(p.x * p.x + p.y * p.y);
  return {cx + rho * p.x / planar, cy + rho * p.y / planar};
}

void CdnFishEye3Camera::GetProjectionMatrix(double* out) const { std::copy(pose, pose + 12, out); }

bool CdnFishEye3Camera::IsPixelInImage(const V2& pixel) const {
  const double dx = pixel.x - cx, dy = pixel.y - cy;
  return pixel.x >= 0.0 && pixel.y >= 0.0 && dx * dx + dy * dy <= radius * radius;
}

bool CdnFishEye3Camera::CameraPointToVisiblePixel(const V3& point, V2* pixel) const {
  // The limit is the cosine of the angle that the angular mapping gives the circle's edge.
  // Computing it here means a const call can write the mutable cache.
  if (limitStale) {
    cosLimit = std::cos(RadialP234(k, fov / 2.0));
    limitStale = false;
  }
  if (point.z < cosLimit) return false;
  *pixel = CameraPointToPixel(point);
  return IsPixelInImage(*pixel);
}

void CdnFishEye3Camera::GetPose(double* out) const { std::copy(pose, pose + 12, out); }

CdnFishEye3Camera MakeFishEyeCamera(const CdnCamParam& record) {
  CdnFishEye3Camera camera;
  camera.cx = record.principalX;
  camera.cy = record.principalY;
  camera.radius = record.fishEyeRadius > 0.0 ? record.fishEyeRadius : std::hypot(record.width, record.height) / 2.0;
  // The edge of the circle sits at angle R / focal. A 3000 x 4000 image without a fish-eye radius
  // has R = 2500, so focal 2500 gives fov = 2 radians. Without a positive focal the default of one
  // degree stays.
  if (record.focal > 0.0 && camera.radius > 0.0) camera.fov = 2.0 * camera.radius / record.focal;
  std::copy(record.k, record.k + 3, camera.k);
  const CdnMatrix33 a = record.rotation.Transposed();
  const V3 t = a * record.position;
  // Storing -A position as the translation puts the record's position at the camera origin.
  const double pose[12] = {a.m00, a.m01, a.m02, -t.x, a.m10, a.m11, a.m12, -t.y, a.m20, a.m21, a.m22, -t.z};
  std::copy(pose, pose + 12, camera.pose);
  camera.limitStale = true;
  return camera;
}

}  // namespace geometry
}  // namespace zp
