// The seed and set-up steps of a calibration run.
#include "calibration/driver/CdnCalibDriver.h"
#include "geometry/camera/CdnCameraType.h"

#include <vector>

namespace zp {
// Chooses the solver, places and refines the two seed cameras, and prepares what the camera stages
// work on. InitSeedPair tries InitialiseSeedsFromKnownPoints before InitialiseSeedPairStep, and
// Calibrate calls RefineSeedPair only after seeding has succeeded. The link between them is the
// pair of flags scaleApplied and frameApplied: the first way raises both, the second lowers both,
// and RefineSeedPair reads them to decide whether it must hold the first seed still.
inline namespace calibration {

namespace {

// The camera models that allow the sparse solve; any other model on a selected image turns it off
// in DecideSparseSolve.
bool sparseModel(std::int32_t model) {
  return model == kCameraTypeRectilinearP3Inverse || model == kCameraTypeSpherical ||
         model == kCameraTypeRectilinearP35Direct || model == kCameraTypeCylindrical;
}

// Restores two flags unless released.
class FlagGuard {
public:
  // The values are saved here, so the guard has to be created before the flags are changed. It
  // keeps references and must not outlive them.
  FlagGuard(bool& a, bool& b) : m_a(a), m_b(b), m_savedA(a), m_savedB(b) {}
  ~FlagGuard() {
    if (!m_released) {
      m_a = m_savedA;
      m_b = m_savedB;
    }
  }
  void Release() { m_released = true; }

private:
  bool &m_a, &m_b;
  bool m_savedA, m_savedB, m_released = false;
};

}  // namespace

// Starts from the sparse solve and gives it up for either of two reasons: a selected relation of
// kind 6, or a camera with at least one selected image whose model is not in sparseModel. Cameras
// used only by unselected images have no say.
void CdnCalibDriver::DecideSparseSolve() {
  options.useSparseSolve = true;
  std::set<std::int32_t> distances;
  itf->SelectPtRelations(true, 6, false, {}, distances);
  if (!distances.empty()) {
    options.useSparseSolve = false;
    return;
  }
  std::map<std::int32_t, CdnCameraInfo_Itf*> cameras;
  itf->GetCameraInfos(cameras);
  std::set<std::int32_t> selected;
  itf->GetSelectedImages(selected);
  for (const auto& camera : cameras) {
    std::set<std::int32_t> images;
    itf->GetCameraImages(camera.first, images);
    bool any = false;
    for (std::int32_t image : images)
      any = any || selected.count(image) != 0;
    if (any && camera.second && !sparseModel(camera.second->GetModel())) {
      options.useSparseSolve = false;
      return;
    }
  }
}

namespace {

// The seed's pose group (or the seed alone under a selection), selected
// images only.
std::set<int> seedGroup(CdnCalibDriver& driver, std::int32_t seed) {
  std::set<std::int32_t> group;
  if (driver.selectionId == -1)
    driver.CollectPoseGroup(seed, group);
  else
    group.insert(seed);
  std::set<int> out;
  for (std::int32_t image : group)
    if (driver.IsSelectedImage(image)) out.insert(image);
  return out;
}

}  // namespace

// Known points already carry a scale and a frame, so both flags are up while the seeds are posed
// against them. If either seed fails, the guard puts the former values back and the next way
// starts unaffected.
CdnCalibResult CdnCalibDriver::InitialiseSeedsFromKnownPoints() {
  FlagGuard guard(scaleApplied, frameApplied);
  scaleApplied = frameApplied = true;
  ApplyPointRelations();
  CdnCalibResult result = InitialiseShot(seedGroup(*this, seedShotA));
  if (result == kCalibDone) result = InitialiseShot(seedGroup(*this, seedShotB));
  if (result == kCalibDone) guard.Release();
  return result;
}

CdnCalibResult CdnCalibDriver::InitialiseSeedPairStep() {
  FlagGuard guard(scaleApplied, frameApplied);
  // The pair is solved without outside reference, so its scale and frame are arbitrary. The flags
  // stay down only if the triangulation succeeds as well.
  scaleApplied = frameApplied = false;
  RemoveAllPoints();
  SyncPointsWithObservations();
  std::set<int> all;
  GetPointIds(all);
  const std::set<int> pointIds = KeepPointsOfKind(all, 0);

  // Becomes true only if exactly one constraint of kind 4 or 12 is found for seedShotA and its
  // images include seedShotB. Two or more keys, or an active selection, leave it false.
  bool rotationOnly = false;
  if (selectionId == -1) {
    std::set<std::int32_t> keys;
    for (std::int32_t kind : {4, 12})
      itf->SelectCameraConstraints(true, kind, false, 0, true, {seedShotA}, keys);
    if (keys.size() == 1) {
      std::set<std::int32_t> images;
      if (CdnCameraConstraint_Itf* constraint = itf->GetCameraConstraint(*keys.begin())) constraint->GetImages(images);
      rotationOnly = images.count(seedShotB) != 0;
    }
  }
  std::uint8_t ambiguous = 0;
  CdnCalibResult result =
      InitialiseSeedPair(seedGroup(*this, seedShotA), seedGroup(*this, seedShotB), pointIds, rotationOnly, ambiguous);
  if (result != kCalibDone) return result;
  seedShots.insert(seedShotA);
  seedShots.insert(seedShotB);
  result = TriangulateNewPoints(pointIds, false, nullptr);
  if (result != kCalibDone) return result;
  guard.Release();
  return kCalibDone;
}

// Refines in widening steps: the points alone, each seed camera alone, then everything in one
// bundle. Focal and distortion are locked throughout and get their former lock state back at the
// end.
CdnCalibResult CdnCalibDriver::RefineSeedPair() {
  const int a = seedShotA, b = seedShotB;
  const bool noFrame = !scaleApplied && !frameApplied;
  // Without a given frame the whole scene could drift freely, so the first seed's pose is held
  // until the last bundle.
  if (noFrame) LockShotParameters(a, kShotParamPose, true, false);
  bool focalA = false, focalB = false, distortionA = false, distortionB = false;
  IsShotParamLocked(a, 4, focalA);
  IsShotParamLocked(b, 4, focalB);
  IsShotParamLocked(a, 5, distortionA);
  IsShotParamLocked(b, 5, distortionB);
  for (int shot : {a, b})
    LockShotParameters(shot, kShotParamFocal | kShotParamDistortion, true, false);

  std::set<int> shotIds, located;
  GetInitialisedShotIds(shotIds);
  GetInitialisedPointIds(located);
  std::set<std::int32_t> filtered(located.begin(), located.end());
  itf->FilterPoints(filtered, 0, selectionId);
  const std::set<int> pointIds(filtered.begin(), filtered.end());
  status.valueValid = true;
  for (int id : pointIds)
    RefinePoint(id, shotIds);
  if (constraintsEnabled) lockEntry = lockStates.Push(GetPointMap(), true);

  std::set<int> failed;
  // A bundle refused for its size is passed up like a stop: the pair is
  // not refined (locks stay as they are).
  CdnCalibResult bundle = kCalibDone;
  // Only a stop or a lack of memory ends the refinement; other codes let the next step try from
  // where the scene stands. The && chain keeps just true or false, so the out-of-memory code is
  // saved in bundle for the return.
  auto goesOn = [&](CdnCalibResult r) {
    if (r == kCalibOutOfMemory) bundle = r;
    return r != kCalibStopped && r != kCalibOutOfMemory;
  };
  bool ok = goesOn(SolveShotsOneByOne({a}, pointIds, kShotParamAll, failed, false, CdnBundleFlag::kClear)) &&
            goesOn(SolveShotsOneByOne({b}, pointIds, kShotParamAll, failed, false, CdnBundleFlag::kClear)) &&
            goesOn(RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear));
  if (ok && noFrame) {
    ApplyPointRelations();
    if (goesOn(RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear))) {
      // The pose is released only after a bundle with it locked, so that the free adjustment
      // starts from a scene that already fits.
      LockShotParameters(a, kShotParamPose, false, false);
      ok = goesOn(RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear));
    } else {
      ok = false;
    }
  }
  if (!ok) return bundle == kCalibOutOfMemory ? bundle : kCalibStopped;
  LockShotParameters(a, kShotParamFocal, focalA, false);
  LockShotParameters(b, kShotParamFocal, focalB, false);
  LockShotParameters(a, kShotParamDistortion, distortionA, false);
  LockShotParameters(b, kShotParamDistortion, distortionB, false);
  // Pairs with the push above, so constraintsEnabled must not change in between.
  if (constraintsEnabled) {
    lockStates.Pop(lockEntry);
    lockEntry = -1;
  }
  return kCalibDone;
}

// The candidates are the selected images of driverShotMap plus both seeds, which are added even if
// they are in neither. placed starts with the candidates that already have camera results, or with
// just the seeds.
void CdnCalibDriver::PrepareCandidates(std::set<std::int32_t>& candidates, std::set<std::int32_t>& placed,
                                       bool fromResults) {
  status.kind = 4;
  status.valueValid = true;
  for (int image : driverShotMap)
    if (IsSelectedImage(image)) candidates.insert(image);
  candidates.insert(seedShotA);
  candidates.insert(seedShotB);
  if (fromResults) {
    std::map<std::int32_t, CdnCamParam> results;
    itf->GetCameraResults(results);
    for (std::int32_t image : candidates)
      if (results.count(image)) placed.insert(image);
  } else {
    placed.insert(seedShotA);
    placed.insert(seedShotB);
  }
  status.countsValid = true;
  status.done = static_cast<std::int32_t>(placed.size());
  // placed holds only candidates, so the unsigned subtraction cannot wrap. With 10 candidates and
  // the two seeds placed, this gives 10.
  status.remaining = static_cast<std::int32_t>(candidates.size() - placed.size() + 2);
}

void CdnCalibDriver::InterpolateSelectedImages() {
  // Read once for all sequences, so a camera filled in here does not become a key during the same
  // call.
  std::set<int> known;
  GetInitialisedShotIds(known);
  std::vector<std::int32_t> sequences;
  itf->GetSequenceKeys(sequences);
  // The set puts the sequence keys in ascending order and drops repeats.
  std::set<std::int32_t> ordered(sequences.begin(), sequences.end());
  for (std::int32_t key : ordered) {
    const std::int32_t first = itf->GetSequenceFirstImage(key), last = itf->GetSequenceLastImage(key);
    std::set<int> targets, keys;
    // Keys and targets come from the same sequence, so no camera is interpolated across two
    // sequences. A negative first image makes the loop, and both sets, empty.
    for (int image = first; image <= last && first >= 0; ++image) {
      if (IsSelectedImage(image)) targets.insert(image);
      if (known.count(image)) keys.insert(image);
    }
    InterpolateShotParameters(targets, keys);
  }
}

}  // namespace calibration
}  // namespace zp
