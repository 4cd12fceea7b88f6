// Test kit for whole calibration runs: a calibration data set filled as the
// calibrator fills it from a synthetic scene (one sequence of one image per
// shot, one camera with an approximate shared focal, every point a user
// marker), ready for Prepare and Run.
#pragma once

#include "calibration/driver/CdnCalibDataSet.h"
#include "calibration/tests/SyntheticScene.h"

#include <memory>

namespace calibtest {

SceneOptions RunSceneOptions(unsigned seed, int cameras, double noise, int points = 150);
std::unique_ptr<zp::CdnCalibDataSet> MakeRunDataSet(const SceneOptions& options, SyntheticScene& truth);
// Mean of the data set's residual table; -1 when it is empty.
double MeanDataSetResidual(const zp::CdnCalibDataSet& data);

}  // namespace calibtest
