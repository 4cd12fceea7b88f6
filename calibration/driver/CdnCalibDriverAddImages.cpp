// The image addition pass: growing the reconstruction image by image from
// the seed pair.
#include "calibration/driver/CdnCalibDriver.h"

#include "framework/CdnCacheManager.h"

#include <algorithm>
#include <vector>

namespace zp {
inline namespace calibration {

namespace {

// A bundle of the exhausted range whose mean residual reaches this many
// pixels is run again from the caller's lock state.
constexpr double kAddResidualLimit = 2.0;

// Candidates nearest either seed first (squared index distance).
std::vector<std::int32_t> candidateOrder(const std::set<std::int32_t>& candidates, std::int32_t seedA,
                                         std::int32_t seedB) {
  // The set delivers ascending indices and the stable sort keeps that order on ties. With seeds 10
  // and 20, candidates 8, 13, 22 and 30 get keys 4, 9, 4 and 100 and come out as 8, 22, 13, 30.
  std::vector<std::int32_t> order(candidates.begin(), candidates.end());
  auto key = [&](std::int32_t image) {
    const std::int64_t a = image - seedA, b = image - seedB;
    return std::min(a * a, b * b);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) { return key(x) < key(y); });
  return order;
}

}  // namespace

void CdnCalibDriver::FindSequenceRange(int image, int& sequence, int& first, int& last) {
  // The defaults form an empty range (last is first - 1), so a caller testing ids against it
  // matches nothing when no sequence holds the image.
  sequence = -1;
  first = FirstSelectedImage();
  last = first - 1;
  if (!itf) return;
  std::vector<std::int32_t> keys;
  itf->GetSequenceKeys(keys);
  if (keys.empty() || image < FirstSelectedImage() || image > LastSelectedImage()) return;
  // With ascending keys the lowest key whose range holds the image wins, whatever order the
  // interface delivered.
  std::sort(keys.begin(), keys.end());
  for (std::int32_t key : keys) {
    const std::int32_t f = itf->GetSequenceFirstImage(key), l = itf->GetSequenceLastImage(key);
    if (f <= image && image <= l) {
      sequence = key;
      first = f;
      last = l;
      return;
    }
  }
}

// Runs the bundle as it stands and, if that fails, once more with the pose of the lowest-numbered
// shot held. The two lock states read beforehand are put back after the second run whatever its
// result, so the hold does not reach later bundles.
CdnCalibResult CdnCalibDriver::BundleWithGaugeFallback(const std::set<int>& shotIds, const std::set<int>& pointIds) {
  const CdnCalibResult result = RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear);
  // Holding six parameters does not bring a refused problem under budget.
  if (result == kCalibDone || result == kCalibOutOfMemory || shotIds.empty()) return result;
  const int gauge = *shotIds.begin();
  bool centreLocked = false, rotationLocked = false;
  IsShotParamLocked(gauge, 0, centreLocked);
  IsShotParamLocked(gauge, 1, rotationLocked);
  LockShotParameters(gauge, kShotParamPose, true, false);
  const CdnCalibResult again = RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear);
  LockShotParameters(gauge, kShotParamCentre, centreLocked, false);
  LockShotParameters(gauge, kShotParamRotation, rotationLocked, false);
  return again;
}

// Gives the image a start pose if it has none, then solves it alone against the active points that
// already have positions. A failed solve does not clear the start values here; AddImagesStep does
// that with UninitShotParams.
CdnCalibResult CdnCalibDriver::AddImage(int image) {
  std::set<std::int32_t> located;
  {
    std::set<int> ids;
    GetInitialisedPointIds(ids);
    located.insert(ids.begin(), ids.end());
  }
  if (itf) itf->FilterPoints(located, 0, selectionId);
  CdnNodeShot* shot = GetShotNode(image);
  if (!shot) return kCalibFailed;
  shot->Update();
  if (!shot->IsInit()) {
    int sequence = -1, first = 0, last = -1;
    FindSequenceRange(image, sequence, first, last);
    std::set<int> placed, keys;
    GetInitialisedShotIds(placed);
    // Only placed shots of the same sequence are interpolated from. With the range 0 to 99 and
    // shots 10, 20 and 130 placed, image 15 uses 10 and 20; if none is in range, InitialiseShots
    // takes over.
    for (int id : placed)
      if (first <= id && id <= last) keys.insert(id);
    const CdnCalibResult initialised =
        keys.empty() ? InitialiseShots({image}) : InterpolateShotParameters({image}, keys);
    if (initialised != kCalibDone) return initialised;
  }
  // The solve's answer decides: a shot that could not be solved is not
  // placed (17 whatever happened would keep a wrong camera).
  std::set<int> failed;
  return SolveShotsOneByOne({image}, std::set<int>(located.begin(), located.end()), kShotParamAll, failed, false,
                            CdnBundleFlag::kClear);
}

// Places up to maxAdd candidates, bundles, triangulates new points and bundles again, moving
// images between the caller's two sets. kCalibCallAgain asks for another step; kCalibNothingLeft
// means that no candidate remains or that none could be added.
CdnCalibResult CdnCalibDriver::AddImagesStep(std::set<std::int32_t>& calibrated, std::set<std::int32_t>& candidates,
                                             int maxAdd, int lockIndex, int firstLimit, int lastLimit) {
  auto activePoints = [&](bool initialisedOnly) {
    std::set<int> ids;
    if (initialisedOnly)
      GetInitialisedPointIds(ids);
    else
      GetPointIds(ids);
    std::set<std::int32_t> filtered(ids.begin(), ids.end());
    if (itf) itf->FilterPoints(filtered, 0, selectionId);
    return std::set<int>(filtered.begin(), filtered.end());
  };
  auto reprojectionError = [&](const std::set<int>& pointIds) {
    double mean = 0.0;
    MeanReprojectionError(std::set<int>(calibrated.begin(), calibrated.end()), pointIds, 1, mean);
    return mean;
  };
  auto storeResidual = [&](const std::set<int>& pointIds) {
    return meanResidual(std::set<int>(calibrated.begin(), calibrated.end()), pointIds);
  };

  bool firstTry = false;
  int added = 0;
  bool skippedByRange = false;
  double residual = -1.0;
  std::set<int> located;
  for (;;) {
    // True in the first round and false in the second. Taking a round back requires true, so there
    // are at most two rounds.
    firstTry = !firstTry;
    bool tried = false, retried = false;
    skippedByRange = false;
    std::set<std::int32_t> addedImages;
    added = 0;
    located = activePoints(true);

    for (std::int32_t c : candidateOrder(candidates, seedShotA, seedShotB)) {
      if (added >= maxAdd) break;
      // Images outside the limits wait until a step adds nothing and sets rangeExhausted; a limit
      // of -1 on either side switches this test off.
      if (useImageRange && firstLimit != -1 && lastLimit != -1 && !rangeExhausted &&
          (c < firstLimit || c > lastLimit)) {
        skippedByRange = true;
        continue;
      }
      const CdnCalibResult placed = AddImage(c);
      tried = true;
      if (placed == kCalibStopped) return kCalibStopped;
      if (placed == kCalibDone) {
        ++added;
        addedImages.insert(c);
        calibrated.insert(c);
        candidates.erase(c);
        ++status.done;
        --status.remaining;
        status.value = reprojectionError(located);
        if (!report()) return kCalibStopped;
        continue;
      }
      status.pendingImages = {c};
      UninitShotParams(c, kShotParamAll);
      if (!rangeExhausted || calibrated.empty()) continue;
      // Failed beyond the block: queue the midpoint towards it.
      const std::int32_t end = c < *calibrated.begin() ? *calibrated.begin() : *calibrated.rbegin();
      // With images 10 to 20 calibrated, a failed 40 has end 20 and queues 30, which is nearer to
      // seeds inside that block and so is tried first next time. A failed 21 gives 20, which is
      // end itself, so no gap is left to halve.
      const std::int32_t middle = (end + c) / 2;
      if (middle != c && middle != end && IsSelectedImage(middle)) {
        candidates.insert(middle);
        return kCalibCallAgain;
      }
      break;
    }

    residual = -1.0;
    const std::set<int> calibratedIds(calibrated.begin(), calibrated.end());
    int held = -1;
    if (rangeExhausted) {
      // Outside the exhausted range held stays -1. Once the states are pushed, each way out has to
      // pop them, so refuse, the stopped report and the normal path all test held.
      held = lockStates.Push(GetPointMap(), true);
      lockStates.Push(GetShotMap(), false);
    }
    // In the exhausted range a bundle ending above the residual limit is
    // run again from the caller's lock state.
    bool refused = false;
    auto bundleChecked = [&](bool measureStores) {
      CdnCalibResult r = BundleWithGaugeFallback(calibratedIds, located);
      if (r == kCalibOutOfMemory) {
        refused = true;
        return;
      }
      if (rangeExhausted) {
        residual = measureStores ? storeResidual(located) : reprojectionError(located);
        // The negated form also sends a residual that is not a number to the second run. Resetting
        // residual to -1 marks it as unmeasured, so the code below measures it again.
        if (!(r == kCalibDone && residual < kAddResidualLimit)) {
          RestoreLockState(lockIndex, false);
          residual = -1.0;
          retried = true;
          r = BundleWithGaugeFallback(calibratedIds, located);
          RestoreLockState(held, false);
        }
      }
      if (r != kCalibDone) status.pendingImages = std::set<std::int32_t>(candidates.begin(), candidates.end());
    };
    if ((tried && calibrated.size() > 2) || (calibrated.size() == 2 && candidates.empty())) bundleChecked(false);
    // A bundle too large for the dense path ends the pass: the run must not
    // go on as if it had been solved.
    auto refuse = [&] {
      if (held >= 0) lockStates.Pop(held);
      status.pendingImages = std::set<std::int32_t>(candidates.begin(), candidates.end());
      return kCalibOutOfMemory;
    };
    if (refused) return refuse();

    status.value = residual != -1.0 ? residual : reprojectionError(located);
    if (!report()) {
      if (held >= 0) lockStates.Pop(held);
      return kCalibStopped;
    }

    // Points that became visible; those withdrawn by their screening are
    // the ones whose nodes are gone afterwards.
    const std::set<int> active = activePoints(false);
    const CdnCalibResult triangulated = TriangulateNewPoints(active, firstTry && triangulationOption, nullptr);
    std::set<int> withdrawn;
    for (int id : active)
      if (!GetPointNode(id)) withdrawn.insert(id);
    // The second bundle runs only if no point was withdrawn, and located is read again first so
    // that it includes the new points. After a repeated first bundle the residual check is left
    // out.
    if (triangulated == kCalibDone && withdrawn.empty()) {
      located = activePoints(true);
      if (!retried) {
        bundleChecked(true);
      } else {
        const CdnCalibResult r = BundleWithGaugeFallback(calibratedIds, located);
        refused = r == kCalibOutOfMemory;
        if (r != kCalibDone) status.pendingImages = std::set<std::int32_t>(candidates.begin(), candidates.end());
      }
      if (refused) return refuse();
    }
    if (held >= 0) lockStates.Pop(held);

    if (!(firstTry && !withdrawn.empty())) break;
    // The step is taken back once: its images go back to the candidates.
    for (int id : withdrawn)
      for (int axis = 0; axis < 3; ++axis)
        UninitPointCoord(id, axis);
    // Sets and counters move back together, so the second round starts from the same candidates
    // and counts as the first. Points withdrawn in that second round no longer undo it.
    for (std::int32_t image : addedImages) {
      UninitShotParams(image, kShotParamAll);
      calibrated.erase(image);
      candidates.insert(image);
      --added;
      --status.done;
      ++status.remaining;
    }
  }

  status.value = residual != -1.0 ? residual : storeResidual(located);
  AdjustStepCount(added, true);
  if (!report()) return kCalibStopped;
  // Nothing was added while images outside the limits were waiting. From the next step on the
  // limits no longer apply and the midpoint search becomes active.
  if (skippedByRange && added == 0) {
    rangeExhausted = true;
    return kCalibCallAgain;
  }
  // The closing bundle covers all calibrated images. Of its results only kCalibOutOfMemory changes
  // the answer.
  if (candidates.empty()) {
    if (useImageRange) RestoreLockState(lockIndex, false);
    GetCacheManager().Flush();
    if (RunBundleAdjustment(std::set<int>(calibrated.begin(), calibrated.end()), located, CdnBundleFlag::kClear) ==
        kCalibOutOfMemory)
      return kCalibOutOfMemory;
    return kCalibNothingLeft;
  }
  return added > 0 ? kCalibCallAgain : kCalibNothingLeft;
}

}  // namespace calibration
}  // namespace zp
