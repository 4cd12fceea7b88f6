/*
 * Maps between 3D directions and pixels for several projection kinds, and derives matrices and
 * two-view measures from the camera pose. Projection turns a camera-space point into normalised
 * coordinates (a, b), applies the radial law where the kind has one, then scales by focal and
 * aspect and adds the principal point; unprojection runs the same steps backwards. The type code
 * selects both kind and law, so it has to be set first. World-space methods wrap this core with
 * rotation, which turns camera axes into world axes, and position.
 */
#include "geometry/camera/CdnCamParam.h"

#include "framework/CdnNumbers.h"
#include "geometry/camera/FishEye186.h"
#include "geometry/camera/RadialDistortion.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/projective/projTwoView.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace geometry {

namespace {

constexpr double kPi = kCdnPi;

// Gate for the projection methods: a code that is not listed here is refused by Project and
// Unproject, so a new camera type needs an entry.
bool isValidCode(std::int32_t code) {
  switch (code) {
    case kCameraTypeImagePlane:
    case kCameraTypeSpherical:
    case kCameraTypeCylindrical:
    case kCameraTypeFishEye186:
    case kCameraTypeRectilinearP3Direct:
    case kCameraTypeRectilinearP3Inverse:
    case kCameraTypeRectilinearP35Direct:
    case kCameraTypeFishEyeP35Direct:
    case kCameraTypeRectilinearP35Inverse:
    case kCameraTypeFishEyeP35Inverse:
    case kCameraTypeRectilinearP234Direct:
    case kCameraTypeFishEyeP234Direct:
    case kCameraTypeRectilinearP234Inverse:
    case kCameraTypeFishEyeP234Inverse: return true;
    default: return false;
  }
}

// Radial law L applied to a radius; `forward` is the projection direction of
// the law, the reverse its removal.
double lawRadius(int law, const double* k, double r, bool forward) {
  const bool direct = (law % 2) == 0;  // the direct laws are the even ones
  // A direct law evaluates its polynomial when projecting and the inverse function when
  // unprojecting; an inverse law swaps the two. This rests on the direct laws having even
  // enumerator values.
  const bool polynomial = forward == direct;
  switch (law) {
    case kDistortionP3Direct:
    case kDistortionP3Inverse: return polynomial ? RadialP3(k, r) : RadialP3Inverse(k, r);
    case kDistortionP35Direct:
    case kDistortionP35Inverse: return polynomial ? RadialP35(k, r) : RadialP35Inverse(k, r);
    case kDistortionP234Direct:
    case kDistortionP234Inverse: return polynomial ? RadialP234(k, r) : RadialP234Inverse(k, r);
    default: return r;
  }
}

// Scales both coordinates by the same factor, so the radius changes and the angle around the
// centre does not. The centre is left alone because rho is a divisor, and the range test relies on
// the laws being numbered between the two named limits.
void applyLaw(int law, const double* k, double& a, double& b, bool forward) {
  const double rho = std::sqrt(a * a + b * b);
  if (rho == 0.0 || law <= kDistortionNone || law > kDistortionP234Inverse) return;
  const double scale = lawRadius(law, k, rho, forward) / rho;
  a *= scale;
  b *= scale;
}

}  // namespace

void CdnCamParam::Init(const std::int32_t& t, int w, int h) {
  type = t;
  const int kind = ProjectionKindOf(t);
  // Natural height of each kind, square by default. It replaces a negative h and also serves as
  // the reference for the aspect below. A rectilinear width of 6000 gives 4000.
  double defaultHeight = w;
  if (kind == kProjectionRectilinear)
    defaultHeight = w * 24.0 / 36.0;
  else if (kind == kProjectionSpherical)
    defaultHeight = w * 0.5;
  else if (kind == kProjectionCylindrical)
    defaultHeight = std::sqrt(3.0) * w / kPi;
  if (h < 0) h = static_cast<int>(defaultHeight + 0.5);
  width = w;
  height = h;
  k[0] = k[1] = k[2] = 0.0;
  principalX = width * 0.5;
  principalY = height * 0.5;
  if (kind == kProjectionSpherical || kind == kProjectionCylindrical) {
    // Longitudes from -pi to pi fill the width exactly. The aspect stretches the vertical scale to
    // the requested height: a spherical 4000 x 1000 image has aspect 0.5, which puts latitude pi/2
    // at 500 pixels from the centre.
    focal = width * 0.5 / kPi;
    aspect = h / defaultHeight;
  } else if (IsFishEyeType(t)) {
    aspect = 1.0;
    // Calls Project, so type, distortion, principal point and aspect must be set before this line.
    SetFishEyeFov(std::min(width, height) * 0.25, t == kCameraTypeFishEye186 ? 3.2463124087094526 : kPi);
  } else if (kind == kProjectionRectilinear) {
    aspect = 1.0;
    focal = width * 35.0 / 36.0;
  }
}

std::array<double, 4> CdnCamParam::GetIntrinsics() const { return {focal, focal * aspect, principalX, principalY}; }

// p is in camera coordinates. Except in the cylindrical case, a refusal leaves pixel as it was.
// For the image-plane kind pixel is an input too, so callers must fill it beforehand.
bool CdnCamParam::Project(const double* p, double* pixel) const {
  if (!isValidCode(type)) return false;
  const int kind = ProjectionKindOf(type), law = DistortionLawOf(type);
  const double x = p[0], y = p[1], z = p[2];
  double a = 0.0, b = 0.0;
  switch (kind) {
    case kProjectionRectilinear:
      // Points behind the camera would otherwise be mirrored into the image by the division.
      if (z < 0.0) return false;
      a = x / z;
      b = y / z;
      applyLaw(law, k, a, b, true);
      break;
    case kProjectionImagePlane:
      // The output's current values are taken as normalised coordinates.
      a = pixel[0];
      b = pixel[1];
      break;
    case kProjectionSpherical:
      if (x * x + y * y + z * z <= 1e-10) return false;
      a = std::atan2(x, z);
      b = std::atan2(y, std::sqrt(x * x + z * z));
      break;
    case kProjectionCylindrical:
      if (x * x + z * z <= 1e-10) {
        pixel[0] = pixel[1] = 0.0;
        return false;
      }
      a = std::atan2(x, z);
      // The vertical coordinate is the tangent of the elevation, not the angle as in the spherical
      // case.
      b = y / std::sqrt(x * x + z * z);
      break;
    default: {  // the fish-eye kinds
      const double s2 = x * x + y * y;
      if (s2 <= 1e-10) {
        // On the axis: the image centre in front; straight behind (theta =
        // pi) the direction has no single image point.
        if (z <= 1e-10) return false;
      } else {
        // theta is the angle from the optical axis. Dividing x and y by their own length keeps the
        // direction around the axis, and radius sets the distance: (1, 0, 1) gives a = pi/4 for
        // the kind where the radius is theta itself.
        const double theta = std::acos(z / std::sqrt(s2 + z * z));
        const double radius = kind == kProjectionFishEye186 ? FishEye186AngleToRadius(theta) : theta;
        a = radius * x / std::sqrt(s2);
        b = radius * y / std::sqrt(s2);
        if (kind == kProjectionFishEye) applyLaw(law, k, a, b, true);
      }
      break;
    }
  }
  pixel[0] = focal * a + principalX;
  pixel[1] = focal * aspect * b + principalY;
  return true;
}

// The ray is in camera coordinates and is not normalised in general: rectilinear rays have z = 1,
// cylindrical ones unit length in the xz plane. An unknown type gives the zero vector.
CdnVect3<double> CdnCamParam::Unproject(const double* pixel) const {
  const double a = (pixel[0] - principalX) / focal, b = (pixel[1] - principalY) / (focal * aspect);
  if (!isValidCode(type)) return {0, 0, 0};
  const int kind = ProjectionKindOf(type), law = DistortionLawOf(type);
  switch (kind) {
    case kProjectionImagePlane: return {0, 0, 1};
    case kProjectionSpherical: return {std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)};
    case kProjectionCylindrical: return {std::sin(a), b, std::cos(a)};
    case kProjectionRectilinear: {
      double u = a, v = b;
      applyLaw(law, k, u, v, false);
      return {u, v, 1.0};
    }
    default: {  // the fish-eye kinds
      double u = a, v = b;
      if (kind == kProjectionFishEye) applyLaw(law, k, u, v, false);
      const double rho = std::sqrt(u * u + v * v);
      if (rho <= 1e-10) return {0, 0, 1};
      double theta = rho;
      if (kind == kProjectionFishEye186) FishEye186RadiusToAngle(rho, &theta);  // the best angle serves on failure
      // The ray keeps (u, v), of length rho, and picks z so that rho / z = tan(theta). Beyond pi/2
      // the tangent is negative and the ray points backwards: rho = theta = 2 gives z = -0.915.
      // Near pi the quotient would blow up, hence the fixed backward ray.
      const double t = std::tan(theta);
      if (std::fabs(t) <= 1e-10) return {0, 0, -1};
      return {u, v, rho / t};
    }
  }
}

// Goes to normalised coordinates, removes the radial law and returns to pixels with the same
// intrinsics. Kinds without a law get their pixel back, up to rounding; an unknown type gives the
// principal point.
CdnVect2<double> CdnCamParam::UndistortPixel(const double* pixel) const {
  const double affine[6] = {focal, 0.0, principalX, 0.0, focal * aspect, principalY};
  double inverse[6];
  InvertAffine2x3(affine, inverse);
  double a = inverse[0] * pixel[0] + inverse[1] * pixel[1] + inverse[2];
  double b = inverse[3] * pixel[0] + inverse[4] * pixel[1] + inverse[5];
  if (!isValidCode(type)) {
    a = b = 0.0;
  } else {
    const int kind = ProjectionKindOf(type);
    if (kind == kProjectionRectilinear || kind == kProjectionFishEye) applyLaw(DistortionLawOf(type), k, a, b, false);
  }
  return {focal * a + principalX, focal * aspect * b + principalY};
}

void CdnCamParam::SetFishEyeFov(double radius, double fov) {
  // With a focal length of 1 the projected distance d is the radius per unit of focal, and since
  // pixels scale linearly with it, radius / d is the value sought. Without distortion, fov = pi
  // and radius 1000 give d = 1.571 and focal = 636.6.
  focal = 1.0;
  fishEyeRadius = radius;
  // The direction lies in the xz plane, so the aspect has no influence on the result.
  const double direction[3] = {std::sin(fov / 2.0), 0.0, std::cos(fov / 2.0)};
  double pixel[2] = {0.0, 0.0};
  Project(direction, pixel);
  const double d = std::hypot(pixel[0] - principalX, pixel[1] - principalY);
  focal = radius / d;
}

// Counterpart of SetFishEyeFov: unprojects the pixel at fishEyeRadius to the right of the centre
// and doubles its angle from the axis.
double CdnCamParam::GetFishEyeFov() const {
  const double pixel[2] = {principalX + fishEyeRadius, principalY};
  const CdnVect3<double> ray = Unproject(pixel);
  return 2.0 * std::fabs(std::atan2(ray.x, ray.z));
}

bool CdnCamParam::ProjectRelativePoint(const double* point, double* pixel) const {
  // The transpose serves as the inverse, which requires rotation to be orthonormal.
  const CdnVect3<double> c = rotation.Transposed() * CdnVect3<double>(point[0], point[1], point[2]);
  const double p[3] = {c.x, c.y, c.z};
  return Project(p, pixel);
}

bool CdnCamParam::ProjectWorldPoint(const double* point, double* pixel) const {
  const double relative[3] = {point[0] - position.x, point[1] - position.y, point[2] - position.z};
  return ProjectRelativePoint(relative, pixel);
}

// Row-order 3x4 matrix [R^T | -R^T position]. With an identity rotation and position (1, 2, 3) the
// last column is (-1, -2, -3).
void CdnCamParam::GetWorldToCamera(double* out) const {
  const CdnMatrix33 rt = rotation.Transposed();
  const CdnVect3<double> t = -(rt * position);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      out[4 * i + j] = rt(i, j);
    out[4 * i + 3] = t[i];
  }
}

// Intrinsics times pose, a purely linear model. Radial distortion is not part of it, so measured
// pixels have to pass through UndistortPixel before they are compared with its results.
void CdnCamParam::GetProjectionMatrix(double* out) const {
  const double kMatrix[9] = {focal, 0.0, principalX, 0.0, focal * aspect, principalY, 0.0, 0.0, 1.0};
  double worldToCamera[12];
  GetWorldToCamera(worldToCamera);
  MultiplyMatrix33By34(kMatrix, out, worldToCamera);
}

void CdnCamParam::GetWorldToCameraRotation(double* out) const { rotation.Transposed().ToArray(out); }

void CdnCamParam::GetPixelRay(double* direction, const double* pixel) const {
  const CdnVect3<double> d = rotation * Unproject(pixel);
  direction[0] = d.x;
  direction[1] = d.y;
  direction[2] = d.z;
}

// The height of -1 asks Init for the natural height of the type.
void InitLensRecord(CdnCamParam& record, std::int32_t type, int width) { record.Init(type, width, -1); }

bool ProjectDirectionToPixel(const CdnCamParam& record, double* pixel, const double* direction) {
  return record.Project(direction, pixel);
}

// axis needs no unit length, as only the sign counts. A point level with the camera position is
// not in front.
bool IsPointInFront(const CdnCamParam& camera, const double* axis, const double* point) {
  return (point[0] - camera.position.x) * axis[0] + (point[1] - camera.position.y) * axis[1] +
             (point[2] - camera.position.z) * axis[2] >
         0.0;
}

void InvertAffine3x4(double* out, const double* in) {
  const CdnMatrix33 m(in[0], in[1], in[2], in[4], in[5], in[6], in[8], in[9], in[10]);
  CdnMatrix33 inv;
  m.Invert(inv, 0.0);  // a threshold of 0 never refuses
  // The inverse of [M | t] is [M^-1 | -M^-1 t]. The input is read completely before out is
  // written, so both may be the same array.
  const CdnVect3<double> t = -(inv * CdnVect3<double>(in[3], in[7], in[11]));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      out[4 * i + j] = inv(i, j);
    out[4 * i + 3] = t[i];
  }
}

void MultiplyMatrix33By34(const double* m33, double* out, const double* m34) {
  // The product is built in a local array, which allows out to overlap either operand.
  double r[12];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      r[4 * i + j] = m33[3 * i] * m34[j] + m33[3 * i + 1] * m34[4 + j] + m33[3 * i + 2] * m34[8 + j];
  for (int i = 0; i < 12; ++i)
    out[i] = r[i];
}

// Distance in pixels from the second point to the epipolar line of the first, measured in the
// second image; swapping the cameras generally changes the value.
double EpipolarDistance(const CdnCamParam& camera1, const CdnCamParam& camera2, const double* pixel1,
                        const double* pixel2) {
  double p1[12], p2[12];
  camera1.GetProjectionMatrix(p1);
  camera2.GetProjectionMatrix(p2);
  mthMat m1, m2, f;
  mthMatFromCArrayNoCopy(&m1, p1, 3, 4);
  mthMatFromCArrayNoCopy(&m2, p2, 3, 4);
  double fv[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The matrix headers wrap the local arrays without copying, so the result of the call below is
  // found in fv.
  mthMatFromCArrayNoCopy(&f, fv, 3, 3);
  projFFromProjectionsRef(&f, m1, m2);
  const CdnVect2<double> q1 = camera1.UndistortPixel(pixel1);
  const CdnVect3<double> l = CdnMatrix33::FromArray(fv) * CdnVect3<double>(q1.x, q1.y, 1.0);
  const CdnVect2<double> q2 = camera2.UndistortPixel(pixel2);
  const double n = std::sqrt(l.x * l.x + l.y * l.y);
  // Without a usable line direction there is nothing to measure and the distance is reported as 0.
  if (n <= 1e-10) return 0.0;
  return std::fabs(l.x * q2.x + l.y * q2.y + l.z) / n;
}

}  // namespace geometry
}  // namespace zp
