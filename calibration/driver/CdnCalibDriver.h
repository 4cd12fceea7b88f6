// The calibration engine that reads its problem from a calibration driver
// interface, reports progress through it and writes its cameras and points
// back through it. The interface is not owned; the observation store the
// run creates goes to the engine, which owns it.
//
// A refused progress report does not stop anything by itself: it is
// remembered in `cancelled`, and the loops over images or points test it.
#pragma once

#include "calibration/driver/CdnCalibDriverItf.h"
#include "calibration/driver/CdnCalibEngineDebug.h"

#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace calibration {

// Pairwise disjoint sets of the same union: overlapping sets are merged
// into the earlier one, in list order, until nothing overlaps.
void MergeOverlappingSets(std::vector<std::set<std::int32_t>>& sets);

class CdnCalibDriver : public CdnCalibEngineDebug {
public:
  explicit CdnCalibDriver(CdnCalibDriver_Itf* itf);
  ~CdnCalibDriver() override;

  // status.value = rms, reported; a refusal sets `cancelled`.
  bool ReportResidual(double rms) override;
  // GetPointRelations stays the engine's (empty): the bundle takes a
  // driver's relations from `itf`.
  // status.done = done, status.remaining = total - done, reported; a
  // refusal sets `cancelled`.
  bool ReportStep(int done, int total) override;

  // Seed pair and key frames chosen from the observations alone (key-frame
  // grid search, candidate pairs scored by shared points, priors and affine
  // residual, trial bundles of the pairs with most parallax). True when a
  // pair was scored; seeds (-1, -1) when the search was stopped or no span
  // could start.
  virtual bool SelectSeedPairAndKeyFrames(std::set<std::int32_t>& calibrated, std::int32_t& seedA, std::int32_t& seedB);
  // The calibration run: kCalibDone with cameras and points written back
  // through the interface, kCalibStopped, or the first failing stage's code.
  virtual CdnCalibResult Calibrate(const CdnCameraConstraintTable& cameraPriors);
  // The observation store rebuilt from the interface (points of kind 3, all
  // images).
  void RebuildObservations();
  // kCalibDone, kCalibStopped, kCalibSeedSameImage, kCalibSeedNotSelected,
  // or the failing step's code.
  CdnCalibResult InitSeedPair();
  // Triangulation of the points of `kind`, point relations, then the
  // residual report by relation group. 17 or 0 (stopped).
  CdnCalibResult ComputePoints(std::int32_t kind);
  // Scale (and, unless keepOrientation, axes) from the point cloud's
  // median: kCalibDone, or kCalibNoGauge when fewer than three points or a
  // transform failed.
  CdnCalibResult SetDefaultGauge(double distance, bool keepOrientation);
  // Camera stages: every other image placed around the seeds (kCalibDone,
  // kCalibImagesLeft when images were left while batchMode is set, or
  // AddImagesStep's code), then each selected image solved alone against the
  // points (kCalibDone or kCalibStopped).
  virtual CdnCalibResult ComputeCameras(bool firstFlag, bool secondFlag);
  virtual CdnCalibResult AdjustCameras(const std::set<std::int32_t>& excluded);
  // Images around the seed pair's sequence that keep at least 7 common
  // points, at most three calibrated images past each seed.
  void SeedSequenceRange(int& lo, int& hi);

  // Shots from cameras: the engine's shot map rebuilt with one shot per
  // selected image of every camera, parameter groups shared as the camera
  // description (variant 0: the camera's first image) and, without an
  // active selection, the pose constraints (kinds 4, 12, 5-10) say; known
  // intrinsics set and locked, approximate ones set.
  virtual void BuildShotsFromCameras();
  virtual void AddCameraShots(std::int32_t camera, std::int32_t model, bool selectionActive);
  // Inserts `image` into `images` after replacing them by the images of the
  // last kind-12 constraint holding it.
  virtual void CollectPoseGroup(std::int32_t image, std::set<std::int32_t>& images);
  // The record's centre coordinates (the kShotParamCentre bits), rotation
  // (any kShotParamRotation bit) and always its intrinsics written into the
  // image's shot.
  // 17, 23 without a shot, or the code of the first failing write.
  virtual CdnCalibResult SetShotFromCamParam(std::int32_t image, const CdnCamParam& camera, std::int32_t mask);
  // Rebuilds the shots, then loads the records (shots locked with `lock`).
  virtual CdnCalibResult SetShotsFromCameraRecords(const std::map<std::int32_t, CdnCamParam>& cameras, bool lock);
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
  virtual CdnCalibResult SolveImages(int first, int last, std::int32_t mask);
  // The ids that the interface keeps as points of `kind` for `selectionId`.
  std::set<int> KeepPointsOfKind(const std::set<int>& ids, std::int32_t kind);
  // Seed and set-up steps. The sparse solve only for the camera models it
  // handles (rectilinear with the P3 inverse or the P35 direct law, spherical,
  // cylindrical) and without kind-6 relations.
  void DecideSparseSolve();
  // The seed shots (with their pose groups) placed from the points the
  // relations locate; scaleApplied and frameApplied stay set on success
  // and are restored otherwise. 17 or the failing code (1, 2, 23).
  CdnCalibResult InitialiseSeedsFromKnownPoints();
  // The seed pair from their common points (a pure rotation when one
  // centre constraint ties both), then its points triangulated. 17 or the
  // failing code; the frame flags are cleared on success, else restored.
  CdnCalibResult InitialiseSeedPairStep();
  // Points, then each seed alone, then both with the points refined; the
  // gauge (A's pose) is held while there is no frame. 17, 0 when a solve
  // was stopped, 15 when a bundle was refused for its size.
  CdnCalibResult RefineSeedPair();
  // Selected images of the shot map plus the seeds; placed: those with a
  // camera result (`fromResults`) or the seeds. Progress counts set.
  void PrepareCandidates(std::set<std::int32_t>& candidates, std::set<std::int32_t>& placed, bool fromResults);
  // Cameras of the selected images interpolated along each sequence from
  // the initialised shots in its range.
  void InterpolateSelectedImages();

  // Reference frame. Fits the reconstruction to the known points (status
  // 0 only with `strict`): 17, 13 when no similarity can be fitted, or the
  // transform's code; sets scaleApplied and frameApplied on success.
  CdnCalibResult ApplyFrameFromKnownPoints(bool strict);
  // Alignment with the coordinate system's axes, respectively scaling to
  // its distance; 17 without a coordinate system.
  CdnCalibResult ApplyCoordinateFrame();
  CdnCalibResult ApplyScale();
  // Known points (strict, then not), else the coordinate system.
  void ApplyReferenceFrame(std::int32_t& frameResult, std::int32_t& stepResult, bool& coordSystemUsed);
  // Coordinate relations (kinds 0-2) and the strictly known points imposed
  // on the points; 11 (nothing changed) while there is no frame.
  CdnCalibResult ApplyPointRelations();
  // The relation's points share one coordinate leaf; its value is written
  // (and locked for status 0) only once the reconstruction is scaled or
  // when the value is zero.
  void ApplyCoordinateRelation(CdnPtRelation_Itf& relation, std::int32_t axis);
  // Point nodes rebuilt from the observations, then set to `positions`.
  // 17 when every point was set, else the last failing code.
  CdnCalibResult SetPointsFromPositions(const std::map<std::int32_t, CdnVect3<double>>& positions, bool applyRelations,
                                        bool lock);
  // Kind-6 relations: the least-squares scale of the measured distances and
  // a distance constraint on each second point.
  void ApplyDistanceConstraints();
  // Kind-7 relations of `relations` switched on again and the scene scaled
  // to their distances.
  void ScaleFromDistanceRelations(const std::set<std::int32_t>& relations);

  // Image addition pass. One step tries the candidates nearest the seeds
  // first (at most `maxAdd` placed), bundles the calibrated set,
  // triangulates the points that became visible and takes the step back
  // once when some of them fail their screening. `lockIndex` is the
  // lock-state entry the caller pushed before its loop; the limits (-1:
  // none) apply while `useImageRange` is set and the range is not
  // exhausted. 6 call again, 7 nothing more to add, 0 stopped, 15 a
  // bundle was refused for its size (the pass ends there).
  virtual CdnCalibResult AddImagesStep(std::set<std::int32_t>& calibrated, std::set<std::int32_t>& candidates,
                                       int maxAdd, int lockIndex, int firstLimit, int lastLimit);
  // An uninitialised shot is interpolated along its sequence from the
  // placed shots there, else resected from the located points; then it is
  // solved alone (all parameters). 17 placed, 23 no shot, 0 stopped, or
  // the failing code of the initialisation or of the solve.
  virtual CdnCalibResult AddImage(int image);
  // The sequence holding `image` and its range; sequence -1 and an empty
  // range (first = the first selected image, last = first - 1) outside
  // the selected range or any sequence.
  void FindSequenceRange(int image, int& sequence, int& first, int& last);
  // The bundle, retried once with the smallest shot's pose held when it
  // does not answer 17 (the held locks are restored).
  CdnCalibResult BundleWithGaugeFallback(const std::set<int>& shotIds, const std::set<int>& pointIds);
  // The last step counter's first member becomes first + n (add) or n;
  // nothing when there is no counter.
  virtual void AdjustStepCount(int n, bool add);

  // Triangulates every point of `pointIds` not yet located (17 when one
  // was), withdraws those far above the median residual and screens the
  // new points; with `withSummary` the survivors' count goes to the
  // progress; when points were rejected, `keptPoints` (optional) receives
  // the survivors. Answers 17 or 23 only.
  CdnCalibResult TriangulateNewPoints(const std::set<int>& pointIds, bool withSummary, std::set<int>* keptPoints);
  // Measures every point of `newPoints` again and removes, when the
  // interface permits (automatic points), those whose residual exceeds 3
  // pixels and doubled since the last screening (strict: exceeds 3, or
  // cannot be measured). Removed ids are added to `rejectedPoints`.
  void ScreenNewPoints(std::set<int>& rejectedPoints, bool strict);
  // In stage 6 the progress counts become (0, size of `points`); then the
  // set is emptied.
  void ClearPointList(std::set<int>& points);
  // Mean residual of the point moved a thousand times farther along its
  // ray from `camera`'s centre, over the initialised shots observing it
  // except the first; the point is put back. 23 (value untouched) when the
  // point lies behind the camera, cannot be read or no other shot
  // observes it.
  CdnCalibResult EvaluateFarPoint(int pointId, const CdnCamParam& camera, double& value);

  CdnCalibDriverStatus status;
  bool batchMode = true;
  bool singleStep = false;
  bool useImageRange = true;
  double driverTolerance = 0.001;
  bool triangulationOption = false;
  bool rangeExhausted = false;
  bool scaleApplied = false;
  bool frameApplied = false;
  CdnCalibDriver_Itf* itf;
  bool cancelled = false;

private:
  bool report();
  // Mean residual of `pointIds` over `shotIds` (weighted); -1 when none.
  double meanResidual(const std::set<int>& shotIds, const std::set<int>& pointIds);
  void withdrawPoint(int pointId);
};

}  // namespace calibration
}  // namespace zp
