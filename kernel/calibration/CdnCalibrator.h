// The bridge between the project database and the calibration driver: one
// calibration's shots, camera devices, locators, markers, constraints and
// working frame go into a calibration data set, the driver chooses its seed
// pair and runs, and the requested results come back into tables the caller
// owns. The database is never changed here (CdnCalibrateAction installs).
//
// Numbering: the shots that take part (their calibration-use flag) are the
// images 0, 1, 2, ... in database order, each a sequence of one image keyed
// by the shot id; points are keyed by the entity id of their scene locator
// node; cameras by camera device id.
#pragma once

#include "calibration/driver/CdnCalibDataSet.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace database {
class CdnCamera;
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgWorldSpace;
}  // namespace scenegraph
inline namespace calibration_kernel {

class CdnCalibrationKernel;

// Entity id of a scene locator node -> computed 3D position.
using CdnCalibPositions = std::map<std::int32_t, CdnVect3<double>>;
// Shot id -> computed camera record.
using CdnCalibCameras = std::map<std::int32_t, CdnCamParam>;
// Entity id of a scene locator node -> shot id -> marker residual (pixels).
using CdnCalibResiduals = std::map<std::int32_t, std::map<std::int32_t, double>>;

// The progress callback handed to the driver: prints each new stage once
// (a banner of asterisks, the stage's lines) on the standard output and
// never stops the run.
bool CalibrationProgressPrinter(CdnCalibProgressReport* report);

class CdnCalibrator {
public:
  explicit CdnCalibrator(CdnCalibrationKernel* kernel);
  virtual ~CdnCalibrator();
  CdnCalibrator(const CdnCalibrator&) = delete;
  CdnCalibrator& operator=(const CdnCalibrator&) = delete;

  void SetWorldSpace(CsgWorldSpace* worldSpace) { m_worldSpace = worldSpace; }
  CsgWorldSpace* GetWorldSpace() const { return m_worldSpace; }

  // Fills the data set from the database, lets the driver choose its seed
  // pair and key frames, runs it when at least one table is asked for, and
  // fills each table passed (null: not wanted). `focalFactor` multiplies the
  // initial focal of devices whose focal mode is 1; without
  // `useConstraints` the geometric constraints are left out.
  void Run(CdnCalibPositions* positions, CdnCalibCameras* cameras, CdnCalibResiduals* residuals, CdnDatabase& database,
           double focalFactor, bool useConstraints);
  // The locator placed from its markers in calibrated shots (two or more);
  // false with the position untouched otherwise.
  bool TriangulateLocator(CdnVect3<double>& position, std::int32_t locatorId, CdnDatabase& database);

  static void CameraFromResult(const CdnCalibCameraResult& record, CdnCamParam& camera);
  static void CameraRecordOfShot(CdnCamera& camera, CdnCalibCameraResult& record);

  // Code of the driver's last run (17 done; 15 when a bundle was refused
  // for its size); -1 before any run.
  int GetLastRunCode() const { return m_lastRunCode; }

  CdnCalibDataSet& GetDataSet() { return m_dataSet; }
  CdnCalibrationKernel* GetKernel() const { return m_kernel; }

private:
  CdnCalibrationKernel* m_kernel;
  CsgWorldSpace* m_worldSpace = nullptr;
  CdnCalibDataSet m_dataSet;
  int m_lastRunCode = -1;
};

// The calibration-use flag of a shot.
bool CdnShotTakesPartInCalibration(CdnShot& shot);
// Projection kind (low four bits of its first frame's camera type) 1.
bool CdnShotIsPlanar(CdnShot& shot);

}  // namespace calibration_kernel
}  // namespace zp
