// CdnStitch (element kind 2): one mosaic: the shots stitched from one point,
// the camera they share, the render settings and the links between shots,
// from which ComputeGroups numbers the groups of linked shots.
#pragma once

#include "database/elements/CdnElement.h"
#include "database/elements/CdnMapIterator.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>
#include <map>
#include <set>

namespace zp {
inline namespace database {

class CdnShot;

class CdnStitch : public CdnElementNamed {
public:
  using Links = std::map<std::int32_t, std::map<std::int32_t, bool>>;

  CdnStitch();
  // Does not delete the shots.
  ~CdnStitch() override;

  CdnMapIterator<CdnShot*> GetShots() { return CdnMapIterator<CdnShot*>(&shots); }
  void SetFocal(double v) { focal = v; }
  double GetFocal() const { return focal; }
  void SetDistortion(double k1, double k2, double k3) { distortion[0] = k1, distortion[1] = k2, distortion[2] = k3; }
  void GetDistortion(double* k) const { k[0] = distortion[0], k[1] = distortion[1], k[2] = distortion[2]; }
  void SetPrincipalPoint(double x, double y) { principalX = x, principalY = y; }
  void GetPrincipalPoint(double& x, double& y) const { x = principalX, y = principalY; }
  void SetRadius(double v) { radius = v; }
  double GetRadius() const { return radius; }

  // Gives every shot of the stitch a group number: a shot linked only to
  // itself gets a group of its own (its self-link is cleared), then each
  // connected set of linked shots gets the next number. The numbers handed
  // out are added to the groups.
  void ComputeGroups();

  // Filled by the loader, read by the saver.
  std::map<std::int32_t, CdnShot*> shots;
  Links links;
  std::set<std::int32_t> groups;
  CdnCamParam panoramaCamera;
  CdnCamParam imageModel;
  CdnMatrix33 horizonRotation;
  bool horizonFlag = false;
  double focal = 0;
  double distortion[3] = {0, 0, 0};
  double principalX = 0.5, principalY = 0.5;
  double radius = 0;
  std::int32_t focalStatus = 0;
  std::int32_t distortionStatus = 1;
  std::int32_t principalPointStatus = 1;
  std::int32_t cameraModel = 0;
  double hd = -1.0;
  std::int32_t renderAreaMode = 0;
  CdnCamParam renderCamera;
  std::int32_t renderAreaIds[2] = {0, 0};
  float renderRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  std::map<std::int32_t, CdnCamParam> frameCameras;
  std::int32_t gcMode = 0;
  float gcValue = 0;
};

}  // namespace database
}  // namespace zp
