// Test kit for the engine: a camera description of fixed focal, and a
// synthetic scene loaded into a mini bundle (one device, one observation
// per visible point) with a perturbed start.
#pragma once

#include "calibration/engine/CdnCalibMiniBundle.h"
#include "calibration/tests/SyntheticScene.h"

#include <map>
#include <memory>
#include <set>

namespace calibtest {

class FixedCameraInfo : public zp::CdnCameraInfo_Itf {
public:
  FixedCameraInfo(int state = 1, int variant = 0, double focalMm = 35.0)
      : m_state(state), m_variant(variant), m_focal(focalMm) {}
  double GetFilmBack(std::int32_t) const override { return 36.0; }
  void GetFocal(std::int32_t& state, std::int32_t& variant, double& focal) const override {
    state = m_state;
    variant = m_variant;
    focal = m_focal;
  }
  void GetPrincipalPoint(std::int32_t& state, std::int32_t& variant, double& x, double& y) const override {
    state = 1, variant = 0, x = y = 0.0;
  }
  void GetAspect(std::int32_t& state, std::int32_t& variant, double& aspect, double&) const override {
    state = 1, variant = 0, aspect = 1.0;
  }
  void GetDistortion(std::int32_t& state, std::int32_t& variant, zp::CdnVect3<double>& k) const override {
    state = 0, variant = 0, k = {0, 0, 0};
  }
  std::int32_t GetModel() const override { return 0x31; }

private:
  int m_state, m_variant;
  double m_focal;
};

struct EngineScene {
  SyntheticScene truth;
  FixedCameraInfo device;
  zp::CdnCalibMiniBundle::DeviceShots devices;
  zp::CdnCalibMiniBundle::CameraRecords records;  // start values
  zp::CdnCalibMiniBundle::Observations observations;
  zp::CdnCalibMiniBundle::Points points;  // start values
  std::set<int> shotIds, pointIds;
};

struct Perturbation {
  unsigned seed = 7;
  double centre = 0.0;   // metres, random direction
  double degrees = 0.0;  // about a random axis
  double focalFactor = 1.0;
  double point = 0.0;   // metres, random direction
  std::set<int> shots;  // perturbed shots; empty = all
};

// Records of type 0x31 with zero distortion (a plain pinhole).
void MakeEngineScene(const SceneOptions& options, const Perturbation& perturbation, EngineScene& scene);
// The mini bundle the window builds, rebuilt keeping the record focals.
std::unique_ptr<zp::CdnCalibMiniBundle> MakeMiniBundle(EngineScene& scene);
// Largest absolute difference between the entries of two matrices.
double MaxAbsDifference(const zp::CdnMatrix33& a, const zp::CdnMatrix33& b);
// Root mean square of all residual components, in pixels.
double ResidualRms(zp::CdnCalibEngine& engine);

}  // namespace calibtest
