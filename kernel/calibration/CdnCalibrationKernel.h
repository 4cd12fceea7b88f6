// CdnCalibrationKernel: the calibration part of the application kernel. It
// keeps the calibration state the user interface shows (the triedron's edge
// length, item 10000003, and the quality of its axes, item 10000004),
// answers questions about calibration elements, and runs calibrations
// (Calibrate), installing a result as one undoable CdnCalibrateAction.
//
// GUI thread only.
#pragma once

#include "kernel/calibration/CdnCalibrator.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "geometry/camera/CdnCamParam.h"
#include "kernel/base/CdnSubKernel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace database {
class CdnCalibEdge;
class CdnCalibTriedron;
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace scenegraph_kernel {
class CsgKernel;
}  // namespace scenegraph_kernel
inline namespace calibration_kernel {

// What Calibrate reports.
struct CdnCalibrationResult {
  // Mean marker residual of the user locators after the last pass; 0 when
  // no pass ran, -1 when no user-locator marker has a residual.
  double residual = 0.0;
  // The constrained passes reached a residual within the threshold.
  bool accepted = false;
  // CanCalibrate held: at least one pass ran.
  bool possible = false;
};

// Published after an accepted calibration (type 16000000, sub id 1).
class CdnCalibrationNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kCalibrationNotifierType;
  explicit CdnCalibrationNotifier(std::int32_t subId) : CdnNotifier(kType, subId) {}
  ~CdnCalibrationNotifier() override;
};
class CdnCalibrationSuccessNotifier : public CdnCalibrationNotifier {
public:
  CdnCalibrationSuccessNotifier() : CdnCalibrationNotifier(1) {}
  ~CdnCalibrationSuccessNotifier() override;
};

class CdnCalibrationKernel : public CdnSubKernel {
public:
  // Registered ranges (bounds exclusive): no dialog items, the two data
  // items, no command items.
  static constexpr std::int32_t kDialogItemsBefore = 10000000, kDialogItemsAfter = 10000001;
  static constexpr std::int32_t kDataItemsBefore = 10000002, kDataItemsAfter = 10000005;
  static constexpr std::int32_t kCommandItemsBefore = 10000006, kCommandItemsAfter = 10000007;
  static constexpr std::int32_t kEdgeLengthItem = 10000003;
  static constexpr std::int32_t kAxesQualityItem = 10000004;
  static constexpr double kMinEdgeLength = 0.001;
  static constexpr double kMaxEdgeLength = 1000000.0;

  CdnCalibrationKernel();
  ~CdnCalibrationKernel() override;

  // Data-server part (framework names, see CdnSubKernel.h): the ranges
  // (10000000, 10000001), (10000002, 10000005), (10000006, 10000007); the
  // middle one holds the two data items.
  void RegisterIds() override;
  // Item 10000003: a value in 0.001 ... 1000000 becomes the edge length;
  // outside, a CdnDataRejectedNotifier (messages 1000001 / 1000003 with
  // "Edge Length") and the value stays.
  void ExecuteCommand(CdnDataControl& record) override;
  // 10000003: the edge length; 10000004: read-only, the quality when it is
  // 0 or more, else no value.
  void UpdateCommand(CdnDataControl& record) override;

  // Before the document is emptied: edge length 1, quality 0, no reference
  // shot, reference mode 1, the next progressive calibration is the first.
  void Reset();
  // After a load: the reference shot (first selected shot, else the first
  // shot), then the axes quality.
  void OnDocumentLoaded();

  CdnCalibTriedron* GetCalibrationTriedron();
  // The scene camera node showing the shot; null for a null shot or none.
  CsgCamera* FindShotCameraNode(CdnShot* shot);
  // Appends every calibration edge; true when one was appended.
  bool GetCalibrationEdges(std::vector<CdnCalibEdge*>& edges);
  // At least 2 shots; at least 8 user locator nodes marked in 2 shots or
  // more; at least 2 shots with 7 markers or more.
  bool CanCalibrate();
  void UpdateAxesQuality();

  // mode 0: on request (retries, may run without constraints, asks the
  // user); 1: progressive (one pass, installs only a good result). A dry
  // run installs nothing and shows nothing.
  void Calibrate(CdnCalibrationResult& result, std::int32_t mode, bool dryRun);
  void CalibrateOnRequest(CdnCalibrationResult& result, bool dryRun) { Calibrate(result, 0, dryRun); }
  void CalibrateProgressive();

  // Mean of the residuals of user-locator nodes; -1 when there is none.
  static double MeanUserMarkerResidual(const CdnCalibResiduals& residuals, CdnDatabase& database);

  double GetEdgeLength() const { return edgeLength; }
  double GetAxesQuality() const { return axesQuality; }
  bool IsCalibrating() const { return calibrating; }

  bool calibrating = false;
  bool firstProgressive = true;
  // Set by the application kernel once every part exists.
  CsgKernel* sceneKernel = nullptr;
  CdnSubKernel* locatorKernel = nullptr;
  double axesQuality = 0.0;
  double edgeLength = 1.0;
  std::int32_t referenceMode = 1;
  CdnShot* referenceShot = nullptr;
  CdnCamParam referenceCamera;
  // Calibrator passes the last Calibrate ran (0 to 3).
  std::int32_t lastPasses = 0;

protected:
  // The calibrator of one Calibrate call.
  virtual std::unique_ptr<CdnCalibrator> CreateCalibrator() { return std::make_unique<CdnCalibrator>(this); }

private:
  // Shows a message box (CdnMessagePromptNotifier) and answers the button.
  std::int32_t Prompt(const CdnString& text, std::int32_t kind, std::int32_t buttons);
};

}  // namespace calibration_kernel
}  // namespace zp
