// Seed pair and key-frame selection: key frames by the grid search, pairs
// of nearby key frames scored, the pairs with most parallax tried.
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnImageTransformFit.h"
#include "calibration/driver/CdnKeyFrameSelector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace zp {
// Selects key frames, scores each with the next two, and tries out the pairs that a plain image
// transform explains worst. A trial seeds, triangulates and bundles the pair in the driver's own
// shots and points, so each one wipes what the last left behind, and the scene of the final trial
// remains afterwards. The accepted trial with the best residual supplies the seeds; if none is
// accepted, the pair with the highest score does.
inline namespace calibration {

namespace {

// Penalty of a pair for what is not known about its cameras (focal not
// given: 1000), less what the two share.
int seedPriorPenalty(CdnCalibDriver_Itf& itf, std::int32_t k, std::int32_t k2) {
  std::vector<std::int32_t> keys;
  itf.GetSequenceKeys(keys);
  // Ascending order makes the loop below end on the last sequence that starts at or before the
  // image. With sequences starting at 0, 100 and 200, image 150 gets the second. An image before
  // the first start gets none.
  std::sort(keys.begin(), keys.end());
  int p = 0;
  // Declared outside the loop over the images, so the tests after it see the values read last.
  // Where both images use one camera, these hold for both.
  std::int32_t lastState = -1, lastVariant = -1, lastConstraintState = -1;
  std::int32_t cameras[2] = {-1, -1}, kind0Keys[2] = {-1, -1}, poseKeys[2] = {-1, -1};
  const std::int32_t images[2] = {k, k2};
  for (int n = 0; n < 2; ++n) {
    const std::int32_t i = images[n];
    std::int32_t sequence = -1;
    for (std::int32_t key : keys)
      if (itf.GetSequenceFirstImage(key) <= i) sequence = key;
    cameras[n] = sequence >= 0 ? itf.GetSequenceCamera(sequence) : -1;
    bool unknownFocal = false;
    if (CdnCameraInfo_Itf* info = cameras[n] >= 0 ? itf.GetCameraInfo(cameras[n]) : nullptr) {
      double focal = 0.0;
      info->GetFocal(lastState, lastVariant, focal);
      // States 1 and 2 each cost one point, but only state 2 marks the focal as unknown, which an
      // enabled constraint below can still undo.
      if (lastState == 1 || lastState == 2) ++p;
      if (lastState == 2) unknownFocal = true;
    }
    std::set<std::int32_t> selected;
    itf.SelectCameraConstraints(true, 0, false, 0, true, {i}, selected);
    for (std::int32_t key : selected) {
      CdnCameraConstraint_Itf* constraint = itf.GetCameraConstraint(key);
      if (constraint && !constraint->IsEnabled()) continue;
      kind0Keys[n] = key;
      if (!constraint) {
        --p;
        unknownFocal = false;
        continue;
      }
      lastConstraintState = constraint->GetState();
      if (lastConstraintState == 0) --p;
      if (lastConstraintState == 0 || lastConstraintState == 1) unknownFocal = false;
    }
    for (std::int32_t kind = 4; kind <= 10; ++kind) {
      std::set<std::int32_t> pose;
      itf.SelectCameraConstraints(true, kind, false, 0, true, {i}, pose);
      for (std::int32_t key : pose) {
        CdnCameraConstraint_Itf* constraint = itf.GetCameraConstraint(key);
        if (constraint && constraint->IsEnabled()) poseKeys[n] = key;
      }
    }
    // Added only after the constraints have been looked at, because one in state 0 or 1 makes the
    // focal count as known.
    if (unknownFocal) p += 1000;
  }
  // Two images of one camera in state 1 and variant 0, with no constraints, come to 2 - 1 = 1.
  if (cameras[0] == cameras[1] && lastVariant == 0 && lastState == 1) --p;
  if (kind0Keys[0] != -1 && kind0Keys[0] == kind0Keys[1] && lastConstraintState == 1) --p;
  if (poseKeys[0] != -1 && poseKeys[0] == poseKeys[1]) --p;
  return p;
}

}  // namespace

// Returns true if at least one pair could be scored, even if no trial was accepted. The seeds are
// -1 after a stop or when no key frames are found, and 0 if fewer than two images have
// observations or no pair could be scored.
bool CdnCalibDriver::SelectSeedPairAndKeyFrames(std::set<std::int32_t>& calibrated, std::int32_t& seedA,
                                                std::int32_t& seedB) {
  seedA = seedB = 0;
  CdnKeyFrameSelector::ObservationMap observed;
  itf->GetObservations(observed, 0, true, -1, -1);
  if (observed.size() < 2) return false;
  calibrated.clear();
  std::vector<std::int32_t> sequences;
  itf->GetSequenceKeys(sequences);
  status.kind = 1;
  std::int32_t width = 0, height = 0;
  if (!sequences.empty()) itf->GetSequenceImageSize(sequences.front(), width, height);

  CdnKeyFrameSelector selector(&observed, width, height, observed.begin()->first, observed.rbegin()->first);
  if (selector.Select(4, 4.0f, itf) <= 0) {
    seedA = seedB = -1;
    return false;
  }
  calibrated = selector.keyFrames;

  // Candidate pairs: each key frame with the next two.
  struct Candidate {
    double r;
    std::int32_t k, k2;
  };
  std::vector<Candidate> candidates;
  double best = std::numeric_limits<double>::lowest(), rmax = 0.0;
  bool scored = false;
  const std::vector<std::int32_t> frames(calibrated.begin(), calibrated.end());
  for (size_t a = 0; a < frames.size(); ++a)
    for (size_t b = a + 1; b < frames.size() && b <= a + 2; ++b) {
      const std::int32_t k = frames[a], k2 = frames[b];
      auto first = observed.find(k), second = observed.find(k2);
      if (first == observed.end() || second == observed.end()) continue;
      int n = 0;
      for (const auto& point : first->second)
        n += static_cast<int>(second->second.count(point.first));
      // An affine transform fits any three points in general position exactly, so it takes a
      // fourth for the residual to say anything.
      if (n < 4) continue;
      const int p = seedPriorPenalty(*itf, k, k2);
      const auto sums = TransformResidualSums(first->second, second->second, kImageAffine);
      std::int32_t w = 0, h = 0;
      itf->GetSequenceImageSize(itf->FindSequenceOfImage(k), w, h);
      // Dividing by the image size makes r comparable between sequences of different resolution.
      // An unknown size counts as 1, which also avoids dividing by zero.
      const double ww = w > 0 ? double(w) : 1.0, hh = h > 0 ? double(h) : 1.0;
      const double r = std::sqrt(sums.first / (ww * ww) + sums.second / (hh * hh));
      // The penalty dominates: one step of p costs 1000, while the point count brings at most 900.
      // With n = 40, p = 1 and r = 0.1 the score is 500 + 400 + 1999000 + 100 = 2000000. Points
      // beyond 40 add nothing.
      const double score = (n >= 7 ? 500.0 : 0.0) + 10.0 * std::min(n, 40) + 1000.0 * (2000 - p) + 1000.0 * r;
      candidates.push_back({r, k, k2});
      rmax = std::max(rmax, r);
      if (score > best) {
        best = score;
        seedA = k;
        seedB = k2;
        scored = true;
      }
    }

  status.kind = 2;
  // Largest r first, because x.r and y.r change sides in the comparison; equal values go by
  // ascending image numbers. The trial loop relies on this order to stop early.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& x, const Candidate& y) { return std::tie(y.r, x.k, x.k2) < std::tie(x.r, y.k, y.k2); });
  // Keeps pairs close to the best. Above an rmax of 0.06 the fixed margin decides, below it the
  // ratio: 0.09 gives 0.07, and 0.03 gives 0.02. In single step every pair with a residual above
  // zero is tried.
  const double threshold = singleStep ? 0.0 : std::max(rmax / 1.5, rmax - 0.02);
  const auto tried =
      std::count_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.r > threshold; });
  status.countsValid = true;
  status.remaining = static_cast<std::int32_t>(tried) - 1;
  status.done = 0;
  // The trials use the driver's observation store, tolerance and solver choice, so these are set
  // up first, as Calibrate does for a run.
  RebuildObservations();
  options.tolerance = driverTolerance;
  DecideSparseSolve();

  double bestResidual = std::numeric_limits<double>::max();
  bool accepted = false, acceptedAmbiguous = true;
  std::int32_t trialA = seedA, trialB = seedB;
  for (const Candidate& pair : candidates) {
    if (!(pair.r > threshold)) break;
    pointRecords.clear();
    BuildShotsFromCameras();
    RemoveAllPoints();
    SyncPointsWithObservations();
    std::set<int> ids;
    GetPointIds(ids);
    const std::set<int> pointIds = KeepPointsOfKind(ids, 0);

    // A stop withdraws both seeds, even if an earlier trial had been accepted.
    auto stop = [&]() {
      seedA = seedB = -1;
      status.kind = 0;
      status.countsValid = false;
      report();
      return false;
    };
    std::uint8_t ambiguous = 0;
    CdnCalibResult code = InitialiseSeedPair({pair.k}, {pair.k2}, pointIds, false, ambiguous);
    if (code == kCalibStopped) return stop();
    if (code == kCalibDone) {
      code = TriangulateNewPoints(pointIds, false, nullptr);
      if (code == kCalibStopped) return stop();
    }
    if (code == kCalibDone) {
      // With focal and distortion locked, a trial adjusts only the poses and the points.
      LockShotParameters(pair.k, kShotParamFocal | kShotParamDistortion, true, false);
      LockShotParameters(pair.k2, kShotParamFocal | kShotParamDistortion, true, false);
      std::set<int> located;
      GetInitialisedPointIds(located);
      const std::set<int> both = {pair.k, pair.k2};
      for (int id : located)
        if (RefinePoint(id, both) == kCalibStopped) return stop();
      std::set<int> failed;
      code = SolveShotsOneByOne({pair.k}, located, kShotParamAll, failed, false, CdnBundleFlag::kClear);
      if (code == kCalibStopped) return stop();
      if (code == kCalibDone) {
        // Once the first camera is solved, its pose is locked and serves as the frame while the
        // second camera is solved and the bundle moves the points.
        LockShotParameters(pair.k, kShotParamPose, true, false);
        code = SolveShotsOneByOne({pair.k2}, located, kShotParamAll, failed, false, CdnBundleFlag::kClear);
        if (code == kCalibStopped) return stop();
      }
      if (code == kCalibDone) {
        code = RunBundleAdjustment(both, located, CdnBundleFlag::kClear);
        if (code == kCalibStopped) return stop();
      }
      if (code == kCalibDone) {
        GetInitialisedPointIds(located);
        const double e = meanResidual(both, located);
        // An unambiguous pair, once accepted, cannot be replaced by an ambiguous one. If an
        // ambiguous pair is accepted at 0.5, an unambiguous one at 0.4 replaces it, and an
        // ambiguous one at 0.3 is then refused. A negative mean residual never qualifies.
        if (e >= 0.0 && e < bestResidual && (!ambiguous || acceptedAmbiguous)) {
          bestResidual = e;
          trialA = pair.k;
          trialB = pair.k2;
          acceptedAmbiguous = ambiguous != 0;
          accepted = true;
        }
      }
    }
    ++status.done;
    --status.remaining;
  }
  // Without an accepted trial, seedA and seedB keep the pair with the highest score.
  if (accepted) {
    seedA = trialA;
    seedB = trialB;
  }
  status.kind = 0;
  report();
  return scored;
}

}  // namespace calibration
}  // namespace zp
