// Installs one calibration as one undoable step: the computed locator
// positions, shot cameras and marker residuals. Both the values in force
// and the computed ones are captured at construction; undo and redo copy
// one set or the other into the database and the scene nodes (looked up by
// id on every apply; vanished elements are skipped) and publish a
// CsgCalibrationNotifier.
#pragma once

#include "kernel/calibration/CdnCalibrator.h"
#include "framework/CdnAction.h"
#include "framework/CdnNotifier.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace calibration_kernel {

class CdnCalibrationKernel;

class CdnCalibrateAction : public CdnAction, public CdnPublisher {
public:
  CdnCalibrateAction(CdnCalibrationKernel* kernel, const CdnCalibPositions& positions, const CdnCalibCameras& cameras,
                     const CdnCalibResiduals& residuals, CdnDatabase* database);
  ~CdnCalibrateAction() override;

  // "Calibrate".
  CdnString GetName() const override;
  // Installs the computed values.
  void Execute() override;
  void Undo() override;

  struct LocatorEntry {
    CdnVect3<double> oldPosition, newPosition;
    bool oldLocated = false;
  };
  struct CameraEntry {
    CdnCamParam oldRecord, newRecord;
    bool oldValid = false, newValid = false;
  };
  struct ResidualEntry {
    double oldResidual = 0.0, newResidual = 0.0;
  };

  std::map<std::int32_t, LocatorEntry> locators;
  std::map<std::int32_t, CameraEntry> cameras;
  std::map<std::int32_t, std::map<std::int32_t, ResidualEntry>> residuals;
  CdnDatabase* database;
  CdnCalibrationKernel* kernel;

private:
  void ApplyLocators(bool useNew);
  void ApplyCameras(bool useNew);
  void ApplyResiduals(bool useNew);
  void Apply(bool useNew);
};

}  // namespace calibration_kernel
}  // namespace zp
