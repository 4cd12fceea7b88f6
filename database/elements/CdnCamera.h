// CdnCamera: the camera of one shot: the camera parameters of each frame
// (keyed by frame number; -1 means the first frame) and the camera device id.
// Not an element of the database; its name stays empty.
#pragma once

#include "database/elements/CdnCachedMap.h"
#include "database/elements/CdnElement.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnCamera : public CdnElementNamed, public CdnCachedMap<CdnCamParam> {
public:
  ~CdnCamera() override;

  std::int32_t GetCameraDeviceId() const { return deviceId; }
  void SetCameraDeviceId(std::int32_t id) { deviceId = id; }

  bool HasFrame(std::int32_t frame) { return Find(frame); }
  // The frame getters and setters give false, changing nothing, when the
  // frame has no parameters; no frame is created.
  bool GetCamParam(CdnCamParam& out, std::int32_t frame);
  bool SetCamParam(const CdnCamParam& record, std::int32_t frame);
  // Inserts or replaces the frame's record.
  void SetFrameParam(std::int32_t frame, const CdnCamParam& record) { Insert(frame, record); }

  bool GetValid(bool& out, std::int32_t frame);
  bool GetFocal(double& out, std::int32_t frame);
  bool GetDistortion(double* out, std::int32_t frame);
  bool GetPixelAspect(double& out, std::int32_t frame);
  bool GetPrincipalPoint(double& x, double& y, std::int32_t frame);
  bool GetCentre(CdnVect3<double>& out, std::int32_t frame);
  bool GetRotation(CdnMatrix33& out, std::int32_t frame);
  bool SetValid(bool value, std::int32_t frame);
  bool SetFocal(double value, std::int32_t frame);
  bool SetDistortion(const double* k, std::int32_t frame);
  bool SetPixelAspect(double value, std::int32_t frame);
  bool SetPrincipalPoint(double x, double y, std::int32_t frame);
  bool SetCentre(const CdnVect3<double>& value, std::int32_t frame);
  bool SetRotation(const CdnMatrix33& value, std::int32_t frame);
  bool SetImageSize(double width, double height, std::int32_t frame);

  // The first frame's fields; an empty camera gives false, 0, 0, 0, zeros,
  // zeros, the zero point and the identity.
  bool IsValid();
  double GetFocal();
  std::int32_t GetType();
  double GetPixelAspect();
  CdnVect3<double> GetDistortion();
  CdnVect2<double> GetPrincipalPoint();
  CdnVect3<double> GetCentre();
  CdnMatrix33 GetRotation();

private:
  // The frame's record, or null.
  CdnCamParam* Frame(std::int32_t frame) { return Find(frame) ? &Remembered() : nullptr; }

  std::int32_t deviceId = 0;
};

}  // namespace database
}  // namespace zp
