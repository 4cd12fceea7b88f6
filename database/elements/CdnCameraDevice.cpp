/*
 * Holds the settings of a camera device, where most groups of values carry a status next to them.
 * The setters store both as given, without checking them. The getters with two integer outputs
 * translate the status into a pair of codes through CodesOfStatus and return the values beside it.
 * Focal lengths are not stored but computed from the field of view at each call.
 */
#include "database/elements/CdnCameraDevice.h"

#include "framework/CdnNumbers.h"

#include <cmath>

namespace zp {
inline namespace database {

namespace {

constexpr double kDegree = kCdnRadiansPerDegree;

enum class StatusTable { FieldOfView, Distortion, Other };

// The same status can give different pairs: 5 becomes 2, 0 for the field of view but 1, 1
// elsewhere, and 4 becomes 2, 1 except in the Other table. Every status not handled ends at 1, 1.
void CodesOfStatus(std::int32_t status, StatusTable table, std::int32_t& a, std::int32_t& b) {
  switch (status) {
    case 0: a = 0, b = 0; return;
    case 2: a = 1, b = 0; return;
    case 4:
      if (table != StatusTable::Other) {
        a = 2, b = 1;
        return;
      }
      break;
    case 5:
      if (table == StatusTable::FieldOfView) {
        a = 2, b = 0;
        return;
      }
      break;
    default: break;
  }
  a = 1, b = 1;
}

}  // namespace

CdnCameraDevice::~CdnCameraDevice() = default;

// Not a plain shift by one: codes 2 and 3 swap order, and an unknown code counts as code 2.
std::int32_t CameraStatusFromCode(std::int32_t code) {
  switch (code) {
    case 1: return 0;  // "k"
    case 3: return 1;  // "v"
    case 2: return 2;  // "c"
    case 4: return 3;  // "i"
    case 5: return 4;  // "u"
    case 6: return 5;  // "s"
    default: return 2;
  }
}

std::int32_t CameraModelFromCode(std::int32_t code) {
  switch (code) {
    case 2: return 3;   // "feff"
    case 4: return 4;   // "fec"
    case 5: return 5;   // "fecs"
    case 6: return 6;   // "sunex"
    default: return 0;  // "recti", "fefs", other
  }
}

double CdnCameraDevice::GetFilmBack(std::int32_t) const { return filmBackWidth; }

void CdnCameraDevice::GetFocal(std::int32_t& a, std::int32_t& b, double& focal) const {
  CodesOfStatus(fieldOfViewStatus, StatusTable::FieldOfView, a, b);
  focal = GetFocalLength();
}

void CdnCameraDevice::GetPrincipalPoint(std::int32_t& a, std::int32_t& b, double& x, double& y) const {
  CodesOfStatus(principalPointStatus, StatusTable::Other, a, b);
  x = principalX;
  y = principalY;
}

// The last output is never written, so the caller's variable keeps its value.
void CdnCameraDevice::GetAspect(std::int32_t& a, std::int32_t& b, double& aspect, double&) const {
  CodesOfStatus(filmBackStatus, StatusTable::Other, a, b);
  aspect = GetFilmBackAspect();
}

void CdnCameraDevice::GetDistortion(std::int32_t& a, std::int32_t& b, CdnVect3<double>& k) const {
  CodesOfStatus(distortionStatus, StatusTable::Distortion, a, b);
  k = CdnVect3<double>(distortion[0], distortion[1], distortion[2]);
}

void CdnCameraDevice::SetFilmBack(std::int32_t status, double width, double height) {
  filmBackStatus = status;
  filmBackWidth = width;
  filmBackHeight = height;
}

// The angle is the stored quantity, so a later change of film back width alters the focal length
// and not the angle.
void CdnCameraDevice::SetFieldOfView(std::int32_t status, double degrees) {
  fieldOfViewStatus = status;
  fieldOfView = degrees;
}

// Half the width over the tangent of half the angle: width 36 at 90 degrees gives 18 / tan(45°) =
// 18. The angle must lie strictly between 0 and 180 degrees for a finite, positive result.
double CdnCameraDevice::GetFocalLength() const { return filmBackWidth * 0.5 / std::tan(fieldOfView * 0.5 * kDegree); }

// Same formula on the image width, so SetImageSize must come first; 1920 pixels at 90 degrees give
// 960.
double CdnCameraDevice::GetFocalPixels() const { return imageWidth * 0.5 / std::tan(fieldOfView * 0.5 * kDegree); }

void CdnCameraDevice::SetDistortion(std::int32_t status, double k1, double k2, double k3) {
  distortionStatus = status;
  distortion[0] = k1;
  distortion[1] = k2;
  distortion[2] = k3;
}

void CdnCameraDevice::GetDistortion(double* k) const {
  for (int i = 0; i < 3; ++i)
    k[i] = distortion[i];
}

void CdnCameraDevice::SetPrincipalPoint(std::int32_t status, double x, double y) {
  principalPointStatus = status;
  SetPrincipalPointXY(x, y);
}

// Moves the point while keeping its status.
void CdnCameraDevice::SetPrincipalPointXY(double x, double y) {
  principalX = x;
  principalY = y;
}

void CdnCameraDevice::GetPrincipalPoint(double& x, double& y) const {
  x = principalX;
  y = principalY;
}

void CdnCameraDevice::SetRadius(std::int32_t status, double value) {
  radiusStatus = status;
  radius = value;
}

void CdnCameraDevice::SetImageSize(std::int32_t width, std::int32_t height) {
  imageWidth = width;
  imageHeight = height;
}

}  // namespace database
}  // namespace zp
