// Test kit for the calibration driver: a calibration data set filled from a
// synthetic scene (one sequence of images, one camera, a point table with
// flags), whose driver is loaded with some shots placed.
#pragma once

#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"
#include "calibration/tests/EngineSceneKit.h"

#include <memory>
#include <set>

namespace calibtest {

struct DriverScene {
  EngineScene engine;
  std::unique_ptr<zp::CdnCalibDataSet> data;
  zp::CdnqvapiCalibDriverItf_Impl* itf = nullptr;
  zp::CdnCalibDriver* driver = nullptr;
};

// Sequence 0 holds every image (camera 0); every point is an active marker
// point, those of `automatic` automatic too. The driver gets an observation
// store of the active points, a shot per image and a point node per
// observed point; the shots of `placed` take their records of
// `engine.records`. `model` is the camera's model code and its shots'.
void MakeDriverScene(const SceneOptions& options, const Perturbation& perturbation, const std::set<int>& placed,
                     const std::set<int>& automatic, DriverScene& scene, std::int32_t model = 0x31);

}  // namespace calibtest
