// CdnCameraDevice (element kind 3): the physical camera and lens of several
// shots, read by the calibration through CdnCameraInfo_Itf, which reports
// each parameter with a pair of codes derived from its status.
#pragma once

#include "database/elements/CdnCameraInfo_Itf.h"
#include "database/elements/CdnElement.h"
#include "geometry/camera/CdnCameraType.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {

// Status letter as the camera description codes it (1 "k", 3 "v", 2 "c",
// 4 "i", 5 "u", 6 "s") to status 0-5; anything else 2.
std::int32_t CameraStatusFromCode(std::int32_t code);
// The description's "type" code ("recti" 1 ... "sunex" 6) to a camera model.
std::int32_t CameraModelFromCode(std::int32_t code);

class CdnCameraDevice : public CdnElementNamed, public CdnCameraInfo_Itf {
public:
  ~CdnCameraDevice() override;

  // CdnCameraInfo_Itf: each (state, variant) pair comes from the status of
  // its parameter.
  // The film-back width (the dimension is not used).
  double GetFilmBack(std::int32_t dimension) const override;
  // Focal length in film units.
  void GetFocal(std::int32_t& state, std::int32_t& variant, double& focal) const override;
  void GetPrincipalPoint(std::int32_t& state, std::int32_t& variant, double& x, double& y) const override;
  // Film back width / height (the fourth argument is not used).
  void GetAspect(std::int32_t& state, std::int32_t& variant, double& aspect, double& unused) const override;
  void GetDistortion(std::int32_t& state, std::int32_t& variant, CdnVect3<double>& k) const override;
  // The lens type byte.
  std::int32_t GetModel() const override { return m_lensType; }

  double GetFilmBackWidth() const { return filmBackWidth; }
  std::int32_t GetCameraType() const { return m_lensType; }

  void SetFilmBack(std::int32_t status, double width, double height);
  std::int32_t GetFilmBackStatus() const { return filmBackStatus; }
  double GetFilmBackHeight() const { return filmBackHeight; }
  double GetFilmBackAspect() const { return filmBackWidth / filmBackHeight; }
  void SetFieldOfView(std::int32_t status, double degrees);
  void SetFieldOfViewStatus(std::int32_t status) { fieldOfViewStatus = status; }
  std::int32_t GetFieldOfViewStatus() const { return fieldOfViewStatus; }
  double GetFieldOfView() const { return fieldOfView; }
  // Film units; infinite for a field of view of 0.
  double GetFocalLength() const;
  double GetFocalPixels() const;
  void SetDistortion(std::int32_t status, double k1, double k2, double k3);
  void SetDistortionStatus(std::int32_t status) { distortionStatus = status; }
  std::int32_t GetDistortionStatus() const { return distortionStatus; }
  void GetDistortion(double* k) const;
  void SetPrincipalPoint(std::int32_t status, double x, double y);
  void SetPrincipalPointXY(double x, double y);
  std::int32_t GetPrincipalPointStatus() const { return principalPointStatus; }
  void GetPrincipalPoint(double& x, double& y) const;
  void SetRadius(std::int32_t status, double value);
  std::int32_t GetRadiusStatus() const { return radiusStatus; }
  double GetRadius() const { return radius; }
  void SetImageSize(std::int32_t width, std::int32_t height);
  std::int32_t GetImageWidth() const { return imageWidth; }
  std::int32_t GetImageHeight() const { return imageHeight; }
  void SetCameraModel(std::int32_t code) { cameraModel = code; }
  std::int32_t GetCameraModel() const { return cameraModel; }
  void SetHd(double value) { hd = value; }
  double GetHd() const { return hd; }
  void SetLensType(std::int32_t type) { m_lensType = type; }
  void SetFunctionValues(const std::vector<float>& values) { functionValues = values; }
  void GetFunctionValues(std::vector<float>& out) const { out = functionValues; }

private:
  std::int32_t cameraModel = 0;
  std::int32_t filmBackStatus = 0;
  double filmBackWidth = 36.0;
  double filmBackHeight = 24.0;
  std::int32_t fieldOfViewStatus = 1;
  double fieldOfView = 50.0;
  std::int32_t distortionStatus = 1;
  double distortion[3] = {0, 0, 0};
  std::int32_t principalPointStatus = 0;
  double principalX = 0.5, principalY = 0.5;
  std::int32_t radiusStatus = 1;
  double radius = 0;
  std::int32_t imageWidth = 0, imageHeight = 0;
  double hd = 0;
  std::int32_t m_lensType = kCameraTypeRectilinearP3Inverse;
  std::vector<float> functionValues;
};

}  // namespace database
}  // namespace zp
