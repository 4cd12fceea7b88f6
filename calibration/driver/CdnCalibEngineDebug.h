// The layer between the calibration engine and the calibration driver: a
// text output stream kept closed (nothing writes it), the nine-argument
// hook answered 17 and the cameras-and-features dump.
#pragma once

#include "calibration/engine/CdnCalibEngine.h"

#include <fstream>

class CdnCalibEngineDebug : public CdnCalibEngine {
public:
  CdnCalibEngineDebug() = default;
  ~CdnCalibEngineDebug() override = default;

  CdnCalibResult Hook9(int, int, int, int, int, int, int, int, int) override { return kCalibDone; }
  CdnCalibResult DumpToFile(const char* path) override { return DumpCamerasAndFeatures(path); }

  std::ofstream debugStream;
};
