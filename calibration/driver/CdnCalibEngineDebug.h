// The layer between the calibration engine and the calibration driver: a
// text output stream kept closed (nothing writes it) and the
// cameras-and-features dump.
#pragma once

#include "calibration/engine/CdnCalibEngine.h"

#include <fstream>

namespace zp {
inline namespace calibration {

class CdnCalibEngineDebug : public CdnCalibEngine {
public:
  CdnCalibEngineDebug() = default;
  ~CdnCalibEngineDebug() override = default;

  CdnCalibResult DumpToFile(const char* path) override { return DumpCamerasAndFeatures(path); }

  std::ofstream debugStream;
};

}  // namespace calibration
}  // namespace zp
