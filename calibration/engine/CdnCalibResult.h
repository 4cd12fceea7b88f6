// The codes every calibration operation answers, from the engine's
// operations up to a whole run.
#pragma once

namespace zp {
inline namespace calibration {

enum CdnCalibResult : int {
  kCalibStopped = 0,
  kCalibNoIntrinsics = 1,
  kCalibEstimateFailed = 2,
  // Seed pair: the same image twice, respectively a seed that is not among
  // the selected images.
  kCalibSeedSameImage = 3,
  kCalibSeedNotSelected = 4,
  // Image addition: images were added (or the range was lifted, or a
  // midpoint queued), respectively nothing more can be added.
  kCalibCallAgain = 6,
  kCalibNothingLeft = 7,
  // Camera stages in batch mode: images were left unplaced.
  kCalibImagesLeft = 8,
  // Default gauge: fewer than three readable points, or a transform failed.
  kCalibNoGauge = 10,
  // Point relations not applied: the reconstruction has no frame yet.
  kCalibNoRelationFrame = 11,
  kCalibDegenerate = 12,
  kCalibNoFrame = 13,
  kCalibTooFewResiduals = 14,
  // The bundle solver's answer 2: its dense Jacobian would exceed the
  // memory budget (or memory ran out); nothing was computed.
  kCalibOutOfMemory = 15,
  kCalibDone = 17,
  // A missing or uninitialised shot or point, or a failed solve.
  kCalibFailed = 23,
};

}  // namespace calibration
}  // namespace zp
