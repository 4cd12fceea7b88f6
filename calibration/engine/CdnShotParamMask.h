// The camera parameter mask: one bit per parameter of a shot, eleven bits,
// with the groups the driver and the engine lock, solve and constrain
// together. Each bit selects leaves of one group of the shot node (child
// index): centre 0, rotation 1, principal point 2, aspect 3, focal 4,
// distortion 5 (its three coefficients under the one bit).
#pragma once

#include <cstdint>

namespace zp {
inline namespace calibration {

enum CdnShotParamMask : std::int32_t {
  kShotParamCentreX = 0x001,
  kShotParamCentreY = 0x002,
  kShotParamCentreZ = 0x004,
  // The rotation's three parameters: the angles about x, y and z with the
  // Euler order, else the rotation vector's components.
  kShotParamRotationX = 0x008,
  kShotParamRotationY = 0x010,
  kShotParamRotationZ = 0x020,
  kShotParamFocal = 0x040,
  kShotParamAspect = 0x080,
  kShotParamPrincipalX = 0x100,
  kShotParamPrincipalY = 0x200,
  kShotParamDistortion = 0x400,

  kShotParamCentre = kShotParamCentreX | kShotParamCentreY | kShotParamCentreZ,
  kShotParamRotation = kShotParamRotationX | kShotParamRotationY | kShotParamRotationZ,
  kShotParamPose = kShotParamCentre | kShotParamRotation,
  kShotParamPrincipal = kShotParamPrincipalX | kShotParamPrincipalY,
  kShotParamIntrinsics = kShotParamFocal | kShotParamAspect | kShotParamPrincipal | kShotParamDistortion,
  kShotParamAll = kShotParamPose | kShotParamIntrinsics,
};

static_assert(kShotParamPose == 0x3f && kShotParamIntrinsics == 0x7c0 && kShotParamAll == 0x7ff);

}  // namespace calibration
}  // namespace zp
