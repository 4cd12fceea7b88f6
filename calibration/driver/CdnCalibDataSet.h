// The calibration problem store: every table one calibration reads and
// writes, and the holder that owns the driver and its interface. The driver
// reaches the tables only through CdnqvapiCalibDriverItf_Impl.
#pragma once

#include "calibration/driver/CdnCalibDriverItf.h"
#include "calibration/driver/CdnCalibEntries.h"
#include "calibration/engine/CdnCameraConstraintRecord.h"
#include "framework/CdnMissingHook.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace zp {
inline namespace calibration {

class CdnCalibDriver;
class CdnCalibDataSet;
class CdnqvapiCalibDriverItf_Impl;

// One image's camera as the driver hands it back. Rotation row-major;
// the fish-eye radius is written only for projection kinds 8 and 9.
struct CdnCalibCameraResult {
  std::int32_t type = 0;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double centre[3] = {0, 0, 0};
  double principal[2] = {0, 0};
  double focal = 0.0;
  double aspect = 0.0;
  double distortion[3] = {0, 0, 0};
  double width = 0.0, height = 0.0;
  double fishEyeRadius = 0.0;
};

// A known camera parameter: mode 1 fixed to the value, 3 within the bounds;
// `bit` one bit of the camera parameter mask.
struct CdnCalibCameraPriorEntry {
  std::int32_t image = -1;
  std::int32_t mode = 1;
  std::int32_t bit = 0;
  double value = 0.0;
  double low = 0.0;
  double high = 0.0;
};

// Owns the driver and the interface it reads the data set through; the
// interface is created first and destroyed last.
class CdnCalibDriverHolder {
public:
  explicit CdnCalibDriverHolder(CdnCalibDataSet* dataSet);
  ~CdnCalibDriverHolder();
  CdnCalibDriverHolder(const CdnCalibDriverHolder&) = delete;
  CdnCalibDriverHolder& operator=(const CdnCalibDriverHolder&) = delete;

  // Least-squares intersection of the observations' rays (same keys in both
  // maps). With |minimumDegrees| > 1e-10 some pair of rays must be more than
  // that far apart, else false and `position` untouched. A failed
  // intersection writes (0, 0, 0) and answers false.
  bool IntersectRays(const std::map<std::int32_t, CdnCalibCameraResult>& cameras,
                     const std::map<std::int32_t, CdnVect2<double>>& observations, CdnVect3<double>& position,
                     double minimumDegrees) const;

  // Sets the active flag of every automatic point.
  void SetAutomaticPointsActive(bool active);
  // Switches the automatic points off, then back on image by image, longest
  // tracks first, at most two new points per cell of an 8 x 8 grid (one once
  // the data set's selectionBudget is reached). Images: the selected ones
  // (no budget) or the calibrated ones.
  void SelectAutomaticPoints(bool useSelected);
  // The selection over the selected images, then the seed pair and key
  // frames (`seedSelection`); with `reactivate` every automatic point is
  // switched on again afterwards. Answers the seed selection's result.
  bool PrepareWithAutomaticPoints(bool reactivate);
  // The data set's camera priors as the engine's camera-constraint table.
  void BuildCameraPriors(CdnCameraConstraintTable& table) const;

  // The driver's seed-pair and key-frame selection (calibrated images, seed
  // image A, seed image B, all outputs); the holder installs the driver's
  // own at construction. Emptied, it answers false and is reported once
  // (CdnReportMissingHook).
  std::function<bool(std::set<std::int32_t>&, std::int32_t&, std::int32_t&)> seedSelection;
  // Appends the text of each hook of the holder that is not installed; true
  // when none is missing. The calibrator checks it before a run.
  bool CheckHooks(CdnMissingHooks& missing) const;
  static constexpr const char* kSeedSelectionHook =
      "the calibration holder's seed selection (CdnCalibDriverHolder::seedSelection)";

  CdnCalibDataSet* dataSet;
  CdnCalibDriver* driver = nullptr;
  CdnqvapiCalibDriverItf_Impl* itf = nullptr;
};

class CdnCalibDataSet {
public:
  CdnCalibDataSet();
  ~CdnCalibDataSet();
  CdnCalibDataSet(const CdnCalibDataSet&) = delete;
  CdnCalibDataSet& operator=(const CdnCalibDataSet&) = delete;

  // On: the driver adds one image per step without the image limits.
  void SetSingleStepMode(bool on);
  // Automatic points thinned over the selected images, then the driver's
  // seed pair and key frames into the seed images and the calibrated-image
  // set; answers the selection's result.
  bool Prepare();
  // The driver's run with `callback` as its progress (null: none), the
  // camera priors and the automatic points thinned over the calibrated
  // images; answers the run's code (17 done).
  int Run(CdnCalibDriverItfCallback callback);
  // Rebuilds `residuals` from the driver's camera and point results.
  void ComputeResiduals();
  bool Triangulate(const std::map<std::int32_t, CdnCalibCameraResult>& cameras,
                   const std::map<std::int32_t, CdnVect2<double>>& observations, CdnVect3<double>& position,
                   double minimumDegrees) const;

  std::map<std::int32_t, CdnCalibPointEntry> points;
  // Written by the seed-pair selection before anything reads them.
  std::int32_t seedImageA = -1, seedImageB = -1;
  std::int32_t firstImageLimit = -1;
  std::int32_t lastImageLimit = -1;
  std::set<std::int32_t> calibratedImages;
  std::set<std::int32_t> selectedImages;
  std::map<std::int32_t, CdnCalibSequenceEntry> sequences;
  std::set<std::int32_t> activeSequences;
  std::unique_ptr<CdnCalibCoordSystemEntry> coordSystem;
  std::int32_t coordSystemMode = 1;
  std::map<std::int32_t, CdnCalibCameraEntry> cameras;
  std::map<std::int32_t, CdnCalibConstraintEntry> constraints;
  std::map<std::int32_t, CdnCalibRelationEntry> relations;
  std::map<std::int32_t, CdnCalibCameraResult> cameraResults;
  std::map<std::int32_t, CdnVect3<double>> pointResults;
  // point id -> image -> residual length.
  std::map<std::int32_t, std::map<std::int32_t, double>> residuals;
  std::int32_t selectionBudget = -1;
  std::map<std::int32_t, CdnCalibCameraPriorEntry> cameraPriors;
  std::unique_ptr<CdnCalibDriverHolder> holder;
};

// Camera of a result record: initialised for its kind and image size, then
// principal point, kind, centre, rotation and distortion copied; focal and
// aspect for projection kind 1, focal and fish-eye radius for kinds 8 and 9
// (other kinds keep those of the kind).
void CameraRecordToCamParam(const CdnCalibCameraResult& record, CdnCamParam& camera);
// The record of a camera (the fish-eye radius only for kinds 8 and 9, else
// left as it was).
void CamParamToCameraRecord(const CdnCamParam& camera, CdnCalibCameraResult& record);
// The record of a default camera of that kind and size.
void MakeCameraRecord(CdnCalibCameraResult& record, std::int32_t type, int width, int height);
// Projects a camera-space direction; the pixel whatever the projection says.
void ProjectWithCameraRecord(const CdnCalibCameraResult& record, const CdnVect3<double>& direction,
                             CdnVect2<double>& out);

}  // namespace calibration
}  // namespace zp
