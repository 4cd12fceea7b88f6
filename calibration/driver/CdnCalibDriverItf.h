// The calibration driver's only channel to the data it calibrates: image
// sequences, cameras, camera constraints, point relations, the coordinate
// system and the 2D observations of points come in through it; one camera
// record per image, one position per point and the progress go out.
//
// Conventions: images are addressed by a global index counted from 0 over
// all sequences; sequences, cameras, constraints, relations and points by
// 32-bit keys. An operation that "fills" a set inserts into it (members
// already there stay) unless it says it replaces it. Absent items answer -1
// (indices, keys) or null (item interfaces); nothing raises. Item interfaces
// handed out stay owned by the implementation.
#pragma once

#include "calibration/driver/CdnCalibItf.h"
#include "calibration/engine/CdnCalibResult.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

// Progress state of a driver run, handed to ReportProgress.
struct CdnCalibDriverStatus {
  // Stage of the run: 0, 1-3, 4, 5, 6 (see CdnCalibStageOfStatusKind).
  std::int32_t kind = 0;
  // `done` and `remaining` describe the current loop.
  bool countsValid = false;
  std::int32_t done = 0;
  std::int32_t remaining = 0;
  // Selection id of the engine while the run works on one selection.
  std::int32_t selection = -1;
  bool valueValid = false;
  // Last reported residual.
  double value = 0.0;
  // Result of the last reference-frame step and of setting the frame.
  std::int32_t stepResult = kCalibDone;
  std::int32_t frameResult = kCalibDone;
  // The reference frame came from the coordinate system.
  bool coordSystemUsed = false;
  // Images the addition pass still has to place.
  std::set<std::int32_t> pendingImages;
  // Step counters; AdjustStepCount changes the first member of the last one.
  std::vector<std::pair<std::int32_t, std::int32_t>> steps;
};

// The record a progress callback receives (built on the stack per report).
struct CdnCalibProgressReport {
  std::int32_t stage = 0;
  double value = 0.0;
  std::uint8_t valueValid = 0;
  std::uint8_t countsValid = 0;
  std::int32_t done = 0;
  std::int32_t remaining = 0;
  // Status step result, respectively frame result, is kCalibDone.
  std::uint8_t stepOk = 0;
  std::uint8_t frameOk = 0;
  std::uint8_t coordSystemUsed = 0;
};

// Answers true to let the run go on, false to stop it.
using CdnCalibDriverItfCallback = bool (*)(CdnCalibProgressReport* report);

// Stage code of a status kind: 0 -> 0, 1-3 -> 1, 4 -> 2, 5 -> 3, 6 -> 4;
// other kinds (the driver produces none) -> -1.
std::int32_t CdnCalibStageOfStatusKind(std::int32_t kind);
CdnCalibProgressReport CdnMakeProgressReport(const CdnCalibDriverStatus& status);
// Without a callback: true. Otherwise the callback's answer on the report
// of `status`.
bool CdnForwardProgress(CdnCalibDriverItfCallback callback, const CdnCalibDriverStatus& status);

// Point kind test of FilterPoints and GetObservations over a point's flags:
// 0 active, 1 marker, 2 active and marker, 3 active or marker, 4 automatic;
// other kinds never pass.
bool CdnCalibPointPassesKind(bool active, bool marker, bool automatic, std::int32_t kind);

class CdnCalibDriver_Itf {
public:
  virtual ~CdnCalibDriver_Itf() = default;

  // Appends the keys of the active sequences, ascending.
  virtual void GetSequenceKeys(std::vector<std::int32_t>& keys) = 0;
  // (-1, -1) for an absent sequence.
  virtual void GetSequenceImageSize(std::int32_t sequence, std::int32_t& width, std::int32_t& height) = 0;
  virtual std::int32_t GetSequenceFirstImage(std::int32_t sequence) = 0;
  virtual std::int32_t GetSequenceLastImage(std::int32_t sequence) = 0;
  virtual std::int32_t GetSequenceCamera(std::int32_t sequence) = 0;
  // Fills the images of the active sequences taken with `camera`.
  virtual void GetCameraImages(std::int32_t camera, std::set<std::int32_t>& images) = 0;
  virtual void GetCameraSequences(std::int32_t camera, std::set<std::int32_t>& sequences) = 0;
  // Both replace the set.
  virtual void GetSelectedImages(std::set<std::int32_t>& images) = 0;
  virtual void GetCalibratedImages(std::set<std::int32_t>& images) = 0;
  virtual void GetSeedPair(std::int32_t& first, std::int32_t& second) = 0;
  // Erases the ids of known points that fail the kind test; unknown ids stay.
  virtual void FilterPoints(std::set<std::int32_t>& pointIds, std::int32_t kind, std::int32_t selectionId) = 0;
  // -1 = no limit.
  virtual std::int32_t GetFirstImageLimit() = 0;
  virtual std::int32_t GetLastImageLimit() = 0;
  // Smallest selected image, respectively largest plus one; -1 when none
  // is selected.
  virtual std::int32_t GetFirstSelectedImage() = 0;
  virtual std::int32_t GetSelectedImageEnd() = 0;
  virtual CdnCameraInfo_Itf* GetCameraInfo(std::int32_t camera) = 0;
  virtual void GetCameraInfos(std::map<std::int32_t, CdnCameraInfo_Itf*>& cameras) = 0;
  // The image source of the sequence whose running range, by the counts
  // summed in key order, holds `image`.
  virtual CdnScanDevice_Itf* GetScanDevice(std::int32_t image) = 0;
  virtual CdnCameraConstraint_Itf* GetCameraConstraint(std::int32_t key) = 0;
  virtual void GetCameraConstraints(std::map<std::int32_t, CdnCameraConstraint_Itf*>& constraints) = 0;
  // Fills the keys of the constraints passing every enabled test.
  virtual void SelectCameraConstraints(bool byKind, std::int32_t kind, bool byReference, std::int32_t reference,
                                       bool byImages, const std::set<std::int32_t>& images,
                                       std::set<std::int32_t>& keys) = 0;
  // Three slots no caller of this system relies on.
  virtual std::int32_t ReservedQuery(std::int32_t) = 0;
  virtual void ReservedNotify2(std::int32_t, std::int32_t) = 0;
  virtual void ReservedNotify1(std::int32_t) = 0;
  // Automatic tie points may be withdrawn by the engine as outliers.
  virtual bool IsAutomaticPoint(std::int32_t point) = 0;
  virtual CdnPtRelation_Itf* GetPtRelation(std::int32_t key) = 0;
  // Sets relations[key] for every enabled relation.
  virtual void GetPtRelations(std::map<std::int32_t, CdnPtRelation_Itf*>& relations) = 0;
  // Fills the keys of the relations (enabled or not) passing the tests.
  virtual void SelectPtRelations(bool byKind, std::int32_t kind, bool byPoints, const std::vector<std::int32_t>& points,
                                 std::set<std::int32_t>& keys) = 0;
  // Replaces `positions` by the points whose three coordinates are fixed by
  // relations of kinds 0-2 (status 0; with strict false, status 0 or 1).
  virtual void GetKnownPoints(std::map<std::int32_t, CdnVect3<double>>& positions, bool strict) = 0;
  virtual CdnCoordSystem_Itf* GetCoordSystem() = 0;
  virtual std::int32_t GetCoordSystemMode() = 0;
  // observations[image][point] for every point passing the kind test;
  // with selectedOnly, unselected images are erased afterwards.
  virtual void GetObservations(std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>>& observations,
                               std::int32_t kind, bool selectedOnly, std::int32_t, std::int32_t) = 0;
  // Called with a set of images and a flag; no effect expected.
  virtual void ReservedImages(const std::set<std::int32_t>& images, bool flag) = 0;
  virtual void ClearCameraResults() = 0;
  virtual void SetCameraResult(std::int32_t image, const CdnCamParam& camera) = 0;
  virtual void ClearPointResults() = 0;
  // Stored only for scope -1 (the whole reconstruction).
  virtual void SetPointResult(std::int32_t point, const CdnVect3<double>& position, std::int32_t scope) = 0;
  // false asks the run to stop.
  virtual bool ReportProgress(const CdnCalibDriverStatus& status) = 0;
  virtual void GetCameraResults(std::map<std::int32_t, CdnCamParam>& cameras) = 0;
  // Replaces `positions`.
  virtual void GetPointResults(std::map<std::int32_t, CdnVect3<double>>& positions) = 0;

  // First active sequence (ascending key) whose image range holds `image`;
  // -1 when none does.
  std::int32_t FindSequenceOfImage(std::int32_t image);

protected:
  // GetKnownPoints over this interface's own GetPtRelations.
  void KnownPointsFromRelations(std::map<std::int32_t, CdnVect3<double>>& positions, bool strict);
};

}  // namespace calibration
}  // namespace zp
