// The camera description as the calibration reads it, implemented by the
// project's camera device (CdnCameraDevice) and by the calibration's own
// view of a camera entry. Each parameter comes with a (state, variant) pair:
// state 0 known, 1 approximate, 2 not given; variant 0 one value for all
// images of the camera, 1 one per image.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>

namespace zp {
inline namespace database {

// Empty marker bases of the calibration's input interfaces.
class CdnCI {};
class CdnKS {};

class CdnCameraInfo_Itf : public CdnCI, public CdnKS {
public:
  virtual ~CdnCameraInfo_Itf() = default;
  // Film-back size in millimetres.
  virtual double GetFilmBack(std::int32_t dimension) const = 0;
  virtual void GetFocal(std::int32_t& state, std::int32_t& variant, double& focal) const = 0;
  virtual void GetPrincipalPoint(std::int32_t& state, std::int32_t& variant, double& x, double& y) const = 0;
  virtual void GetAspect(std::int32_t& state, std::int32_t& variant, double& aspect, double& unused) const = 0;
  virtual void GetDistortion(std::int32_t& state, std::int32_t& variant, CdnVect3<double>& coefficients) const = 0;
  // Projection kind (low four bits) and distortion law (high four bits).
  virtual std::int32_t GetModel() const = 0;
};

}  // namespace database
}  // namespace zp
