// The calibration engine that reads its problem from a calibration driver
// interface, reports progress through it and writes its cameras and points
// back through it. The interface is not owned; the observation store the
// run creates is (it is deleted with the driver).
//
// A refused progress report does not stop anything by itself: it is
// remembered in `cancelled`, and the loops over images or points test it.
#pragma once

#include "calibration/driver/CdnCalibDriverItf.h"
#include "calibration/driver/CdnCalibEngineDebug.h"

#include <set>

class CdnCalibDriver : public CdnCalibEngineDebug {
public:
  explicit CdnCalibDriver(CdnCalibDriver_Itf *itf);
  ~CdnCalibDriver() override;

  // status.value = rms, reported; a refusal sets `cancelled`.
  bool ReportResidual(double rms) override;
  int Hook1a(int) override { return kCalibDone; }
  int Hook1b(int) override { return kCalibDone; }
  int Hook1c(int) override { return kCalibDone; }
  int Hook1d(int) override { return kCalibDone; }
  int Hook1e(int) override { return kCalibDone; }
  // GetPointRelations stays the engine's (empty): the bundle takes a
  // driver's relations from `itf`.
  // status.done = done, status.remaining = total - done, reported; a
  // refusal sets `cancelled`.
  bool ReportStep(int done, int total) override;
  // (Seed pair and key-frame selection go here: the run's part of the
  // driver.)
  // Through the interface's selected-image set; First/Last answer -1 when
  // nothing is selected.
  virtual bool IsSelectedImage(int image);
  virtual int FirstSelectedImage();
  virtual int LastSelectedImage();
  // Camera record of every initialised shot, ascending image.
  virtual void PublishCameras();
  // Empties the interface's camera results first.
  virtual void RepublishCameras();
  // Position of every initialised point, scope -1, ascending point.
  virtual void PublishPoints();
  virtual void RepublishPoints();
  // Solves the shots first..last one by one (parameters of `mask`) against
  // the initialised points the interface keeps as kind 0 for `selectionId`.
  // 17 when a shot solved, 23 when none did (or none is held), 0 stopped.
  virtual int SolveImages(int first, int last, std::int32_t mask);
  // (The camera stages and the image addition pass go here: the run's part
  // of the driver.)
  // The last step counter's first member becomes first + n (add) or n;
  // nothing when there is no counter.
  virtual void AdjustStepCount(int n, bool add);

  // Triangulates every point of `pointIds` not yet located (17 when one
  // was), withdraws those far above the median residual and screens the
  // new points; with `withSummary` the survivors' count goes to the
  // progress; when points were rejected, `keptPoints` (optional) receives
  // the survivors. Answers 17 or 23 only.
  int TriangulateNewPoints(const std::set<int> &pointIds, bool withSummary, std::set<int> *keptPoints);
  // Measures every point of `newPoints` again and removes, when the
  // interface permits (automatic points), those whose residual exceeds 3
  // pixels and doubled since the last screening (strict: exceeds 3, or
  // cannot be measured). Removed ids are added to `rejectedPoints`.
  void ScreenNewPoints(std::set<int> &rejectedPoints, bool strict);
  // In stage 6 the progress counts become (0, size of `points`); then the
  // set is emptied.
  void ClearPointList(std::set<int> &points);
  // Mean residual of the point moved a thousand times farther along its
  // ray from `camera`'s centre, over the initialised shots observing it
  // except the first; the point is put back. 23 (value untouched) when the
  // point lies behind the camera, cannot be read or no other shot
  // observes it.
  int EvaluateFarPoint(int pointId, const CdnCamParam &camera, double &value);

  CdnCalibDriverStatus status;
  bool batchMode = true;
  bool singleStep = false;
  bool useImageRange = true;
  double driverTolerance = 0.001;
  bool triangulationOption = false;
  bool rangeExhausted = false;
  bool scaleApplied = false;
  bool frameApplied = false;
  CdnCalibDriver_Itf *itf;
  bool cancelled = false;

private:
  bool report();
  // Mean residual of `pointIds` over `shotIds` (weighted); -1 when none.
  double meanResidual(const std::set<int> &shotIds, const std::set<int> &pointIds);
  void withdrawPoint(int pointId);
};
