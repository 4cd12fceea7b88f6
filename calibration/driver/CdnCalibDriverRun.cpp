// The calibration run and the stages whose code is the run's own: the
// observation store, the seed pair, the points with their residual report,
// the default gauge and the camera stages.
#include "calibration/driver/CdnCalibDriver.h"

#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/graph/CdnEVisitor.h"
#include "framework/CdnCacheManager.h"
#include "geometry/camera/RotationParams.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zp {
// Runs a complete calibration and implements the stages it calls. Calibrate sets up options,
// observations, shots and known points, places and refines the seed pair, adds the other cameras,
// adjusts them, computes points, settles the frame and scale, then republishes cameras and points.
// The stages hand results on through driver members such as seedShots, constraintsEnabled,
// lockStates and status rather than through arguments, so their order matters. A false return from
// report() becomes kCalibStopped, and Calibrate also tests cancelled between stages.
inline namespace calibration {

// FilterPoints edits the set it is given, so the ids are copied into a set of its type and the
// caller's set stays as it was. The outcome depends on selectionId as well as on kind.
std::set<int> CdnCalibDriver::KeepPointsOfKind(const std::set<int>& ids, std::int32_t kind) {
  std::set<std::int32_t> filtered(ids.begin(), ids.end());
  itf->FilterPoints(filtered, kind, selectionId);
  return std::set<int>(filtered.begin(), filtered.end());
}

// Joins sets that share an id until no two of them do. With {1,2}, {3,4}, {2,3} the first pass
// joins the first and third into {1,2,3}; only the second pass sees that this now shares 3 with
// {3,4} and gives {1,2,3,4}. A third pass finds nothing to join and ends the loop. Sets that were
// empty on entry are dropped too.
void MergeOverlappingSets(std::vector<std::set<std::int32_t>>& sets) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t a = 0; a < sets.size(); ++a)
      for (size_t b = a + 1; b < sets.size(); ++b) {
        if (sets[a].empty() || sets[b].empty()) continue;
        bool common = false;
        for (std::int32_t id : sets[b])
          if (sets[a].count(id)) {
            common = true;
            break;
          }
        if (!common) continue;
        sets[a].insert(sets[b].begin(), sets[b].end());
        // Emptied rather than erased, so that the indexes a and b stay valid for the rest of the
        // pass; the erase below removes the empty sets.
        sets[b].clear();
        merged = true;
      }
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const std::set<std::int32_t>& s) { return s.empty(); }),
               sets.end());
  }
}

void CdnCalibDriver::RebuildObservations() {
  // The driver has no store from here until the filled one is moved in, so nothing called in
  // between may count on GetObservations().
  SetObservationStore(nullptr);
  std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>> byImage;
  itf->GetObservations(byImage, 3, false, -1, -1);
  auto store = std::make_unique<CdnObservationStore>();
  for (const auto& image : byImage)
    for (const auto& point : image.second)
      store->Insert(image.first, point.first, point.second);
  SetObservationStore(std::move(store));
}

// Tries three ways in turn: posing both seeds against known points, taking the cameras from
// constraints, and solving the pair from its shared observations. seedShots is filled before the
// attempts because the constraint branch hands it to the bundle; if the last way fails, both ids
// are taken out again.
CdnCalibResult CdnCalibDriver::InitSeedPair() {
  status.kind = 3;
  status.valueValid = false;
  status.countsValid = false;
  if (!report()) return kCalibStopped;
  if (seedShotA == seedShotB) return kCalibSeedSameImage;
  if (!IsSelectedImage(seedShotA) || !IsSelectedImage(seedShotB)) return kCalibSeedNotSelected;
  seedShots.insert(seedShotA);
  seedShots.insert(seedShotB);
  if (InitialiseSeedsFromKnownPoints() == kCalibDone) return kCalibDone;
  // The attempt above can fail on the second seed after it has placed the first, so the shots are
  // built again before the next way is tried.
  BuildShotsFromCameras();
  if (ApplyCameraConstraints()) {
    RemoveAllPoints();
    SyncPointsWithObservations();
    std::set<int> ids;
    GetPointIds(ids);
    const std::set<int> kept = KeepPointsOfKind(ids, 0);
    // With the cameras given and no point of kind 0 to triangulate, there is nothing to adjust,
    // and that counts as success.
    if (kept.empty()) return kCalibDone;
    CdnCalibResult result = TriangulateNewPoints(kept, false, nullptr);
    if (result == kCalibDone) result = RunBundleAdjustment(seedShots, newPoints, CdnBundleFlag::kClear);
    return result;
  }
  const CdnCalibResult result = InitialiseSeedPairStep();
  if (result == kCalibDone) return kCalibDone;
  seedShots.erase(seedShotA);
  seedShots.erase(seedShotB);
  return result;
}

// Triangulates the points of one kind, then refines again those tied together by point relations,
// one linked group at a time. Points in no relation keep the position that the first two steps
// gave them.
CdnCalibResult CdnCalibDriver::ComputePoints(std::int32_t kind) {
  std::set<int> shotIds, ids;
  GetInitialisedShotIds(shotIds);
  GetPointIds(ids);
  const std::set<int> kept = KeepPointsOfKind(ids, kind);
  status.kind = 6;
  status.valueValid = false;
  TriangulateNewPoints(kept, false, nullptr);
  ApplyPointRelations();
  std::set<int> located;
  GetInitialisedPointIds(located);

  std::map<std::int32_t, CdnPtRelation_Itf*> relations;
  itf->GetPtRelations(relations);
  std::vector<std::set<std::int32_t>> groups;
  for (const auto& relation : relations) {
    // A null relation adds no group; the index of a group therefore does not match the position of
    // its relation in the map.
    if (!relation.second) continue;
    std::vector<std::int32_t> members;
    relation.second->GetPoints(members);
    groups.emplace_back(members.begin(), members.end());
  }
  // A point may belong to several relations. Merging puts all points that are linked, directly or
  // through others, into one group, so each is refined once and together with those it depends on.
  MergeOverlappingSets(groups);

  status.valueValid = true;
  status.value = meanResidual(shotIds, located);
  status.countsValid = true;
  status.done = 0;
  status.remaining = static_cast<std::int32_t>(located.size());
  if (!report()) return kCalibStopped;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    std::set<int> members;
    for (std::int32_t id : group)
      if (located.count(id)) members.insert(id);
    RefinePoints(members, shotIds);
    status.value = meanResidual(shotIds, std::set<int>(group.begin(), group.end()));
    status.done += static_cast<std::int32_t>(group.size());
    status.remaining -= static_cast<std::int32_t>(group.size());
    if (!report()) return kCalibStopped;
  }
  return kCalibDone;
}

// Gives the scene a frame and a scale when nothing else has set them. The origin comes from the
// bulk of the located points, and the scale from setting the distance between two of them. With
// keepOrientation only the scale changes. Fewer than three initialised points give kCalibNoGauge.
CdnCalibResult CdnCalibDriver::SetDefaultGauge(double distance, bool keepOrientation) {
  std::set<int> ids;
  GetInitialisedPointIds(ids);
  if (ids.size() < 3) return kCalibNoGauge;
  std::vector<double> xs, ys, zs;
  std::map<int, CdnVect3<double>> readable;
  for (int id : ids) {
    double p[3];
    if (GetPointPosition(id, p) != kCalibDone) continue;
    xs.push_back(p[0]), ys.push_back(p[1]), zs.push_back(p[2]);
    readable[id] = {p[0], p[1], p[2]};
  }
  if (readable.empty()) return kCalibNoGauge;
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  std::sort(zs.begin(), zs.end());
  const size_t n = xs.size();
  // The median is taken on each axis by itself, so a few far-off points hardly move the centre,
  // and the centre need not be one of the points. For an even count it is the upper middle value:
  // of four, the third smallest.
  const CdnVect3<double> centre{xs[n / 2], ys[n / 2], zs[n / 2]};
  std::vector<std::pair<double, int>> byDistance;
  for (const auto& point : readable)
    byDistance.emplace_back((point.second - centre).Length(), point.first);
  // Pairs sort by distance first and id second, so points at equal distance come in a fixed order
  // and the choice of p1 and p2 is repeatable.
  std::sort(byDistance.begin(), byDistance.end());
  const size_t m = byDistance.size();
  std::vector<double> nearY;
  // Only the half of the points nearest the centre is used for the height, which keeps distant
  // points from setting it.
  for (size_t i = 0; i < m / 2; ++i) {
    double y = 0.0;
    if (GetPointCoord(byDistance[i].second, 1, y) == kCalibDone) nearY.push_back(y);
  }
  std::sort(nearY.begin(), nearY.end());
  double y0 = centre.y;
  if (!nearY.empty()) {
    // k is two percent of the values rounded up, so it is at least 1 and the index stays in range.
    // Up to 50 values give k = 1, the largest y; 51 to 100 give k = 2, the second largest, which
    // steps over a single extreme value.
    const size_t k = (nearY.size() + 49) / 50;
    y0 = nearY[nearY.size() - k];
  }
  // The scale is measured from the point nearest the centre to the one of middle rank by distance.
  // They are kept as ids, so they still name the right points after AlignToFrame has moved the
  // scene.
  const int p1 = byDistance.front().second;
  const int p2 = byDistance[m / 2].second;
  if (!keepOrientation) {
    const double origin[3] = {centre.x, y0, centre.z};
    const double axis0[3] = {-1.0, 0.0, 0.0}, axis1[3] = {0.0, -1.0, 0.0};
    if (AlignToFrame(origin, axis0, 0, axis1, 1) != kCalibDone) return kCalibNoGauge;
  }
  return ScaleToDistance(p1, p2, distance) == kCalibDone ? kCalibDone : kCalibNoGauge;
}

// Runs the stages in a fixed order and returns the first code that stops the run. The caller's
// priors are copied into cameraConstraints, and the later scaling works on that copy.
CdnCalibResult CdnCalibDriver::Calibrate(const CdnCameraConstraintTable& cameraPriors) {
  options.tolerance = driverTolerance;
  if (!OptionsAllowRun("CdnCalibDriver::Calibrate()")) return kCalibFailed;
  GetCacheManager().Flush();
  triangulationOption = false;
  DecideSparseSolve();
  // The seeds and driverShotMap are read afresh here, so changes to the driver's own seed members
  // before the call have no effect.
  itf->GetSeedPair(seedShotA, seedShotB);
  {
    std::set<std::int32_t> calibrated;
    itf->GetCalibratedImages(calibrated);
    driverShotMap = std::set<int>(calibrated.begin(), calibrated.end());
  }
  RebuildObservations();
  status.kind = 1;
  cancelled = false;
  status.valueValid = false;
  status.countsValid = false;
  if (!report()) return kCalibStopped;

  cameraConstraints = cameraPriors;
  {
    std::set<std::int32_t> keys;
    itf->SelectCameraConstraints(true, 11, false, 0, false, {}, keys);
    // Keys are ordered, so the constraint looked at is the one with the lowest key. It must be
    // enabled and name at least one image to turn constraintsEnabled on.
    if (!keys.empty())
      if (CdnCameraConstraint_Itf* constraint = itf->GetCameraConstraint(*keys.begin())) {
        std::set<std::int32_t> images;
        constraint->GetImages(images);
        if (constraint->IsEnabled() && !images.empty()) constraintsEnabled = true;
      }
    if (constraintsEnabled)
      for (const auto& entry : cameraConstraints)
        if (entry.second.mask & kShotParamRotation) options.rotationTransposed = 1;
  }

  BuildShotsFromCameras();
  if (!report()) return kCalibStopped;
  {
    // Known points must be in place before InitSeedPair, since its first attempt poses the seeds
    // against them.
    std::map<std::int32_t, CdnVect3<double>> known;
    itf->GetKnownPoints(known, true);
    SetPointsFromPositions(known, false, true);
  }
  if (cancelled) return kCalibStopped;

  if (constraintsEnabled) {
    std::set<std::int32_t> selected;
    itf->GetSelectedImages(selected);
    // Records of images that are not selected are dropped. erase returns the next entry, so the
    // loop steps forward itself only for records that it keeps.
    for (auto entry = cameraConstraints.begin(); entry != cameraConstraints.end();) {
      if (!selected.count(entry->first)) {
        entry = cameraConstraints.erase(entry);
        continue;
      }
      CdnCameraConstraintRecord& record = entry->second;
      if (record.mask & kShotParamIntrinsics) {
        int sequence = -1, first = 0, last = -1;
        FindSequenceRange(entry->first, sequence, first, last);
        const std::int32_t camera = sequence >= 0 ? itf->GetSequenceCamera(sequence) : -1;
        if (record.mask & kShotParamFocal) {
          CdnCameraInfo_Itf* info = camera >= 0 ? itf->GetCameraInfo(camera) : nullptr;
          const double filmBack = info ? info->GetFilmBack(1) : 0.0;
          // Value and limits are divided by the same film back so that the limits still bracket
          // the value: with a film back of 25, a focal of 50 within 45 to 55 becomes 2 within 1.8
          // to 2.2. A zero, which also stands for a missing camera, leaves the record as given and
          // avoids the division.
          if (filmBack != 0.0) {
            record.ValueSlot(kShotParamFocal) /= filmBack;
            CdnConstraintMode& mode = record.modes[kShotParamFocal];
            mode.upper /= filmBack;
            mode.lower /= filmBack;
          }
        }
        if (record.mask & kShotParamAspect) {
          std::int32_t width = 0, height = 0;
          if (sequence >= 0) itf->GetSequenceImageSize(sequence, width, height);
          if (height > 0) {
            // The cast comes before the division, which would otherwise drop the fraction: 1920 by
            // 1080 gives 1.778, not 1. The limits are scaled along with the value.
            const double ratio = static_cast<double>(width) / height;
            record.ValueSlot(kShotParamAspect) *= ratio;
            CdnConstraintMode& mode = record.modes[kShotParamAspect];
            mode.upper *= ratio;
            mode.lower *= ratio;
          }
        }
      }
      ++entry;
    }
  }

  // Relations of kind 7 are switched off while the seeds and cameras are placed. Only those found
  // enabled are noted, and ScaleFromDistanceRelations receives their keys once the cameras stand.
  std::set<std::int32_t> deferred;
  {
    std::set<std::int32_t> keys;
    itf->SelectPtRelations(true, 7, false, {}, keys);
    for (std::int32_t key : keys)
      if (CdnPtRelation_Itf* relation = itf->GetPtRelation(key); relation && relation->IsEnabled()) {
        relation->SetEnabled(false);
        deferred.insert(key);
      }
  }

  // The seed steps run with constraintsEnabled off, which also makes RefineSeedPair skip its lock
  // entry. The saved value is put back before the camera stage.
  const bool savedConstraints = constraintsEnabled;
  constraintsEnabled = false;
  CdnCalibResult result = InitSeedPair();
  if (result != kCalibDone) {
    constraintsEnabled = savedConstraints;
    return result;
  }
  if (cancelled) return kCalibStopped;
  result = RefineSeedPair();
  constraintsEnabled = savedConstraints;
  if (result != kCalibDone) return result;
  if (cancelled) return kCalibStopped;
  MirrorIfBehind();

  result = ComputeCameras(false, false);
  if (result != kCalibDone) return result;
  if (cancelled) return kCalibStopped;
  MirrorIfBehind();
  ApplyDistanceConstraints();
  ScaleFromDistanceRelations(deferred);

  // A negative focal is a half turn about the viewing axis.
  GetShotMap()->Update();
  {
    std::set<int> placed;
    GetInitialisedShotIds(placed);
    for (int id : placed) {
      double focal = 0.0;
      if (GetShotParam(id, 4, &focal) != kCalibDone || focal > 0.0) continue;
      CdnCamParam camera;
      if (GetShotCamParam(id, camera) != kCalibDone) continue;
      const double negated = -focal;
      SetShotParam(id, 4, &negated, true);
      // camera.rotation takes camera axes to world axes, so its transpose is the world-to-camera
      // rotation. Negating its first two rows turns the camera by 180 degrees about its third
      // axis. Together with the new sign of the focal this leaves the projection as it was: focal
      // -2, X = 3, Z = 6 gives -1, and so does focal 2 with X = -3.
      const CdnMatrix33 worldToCamera = camera.rotation.Transposed();
      const CdnMatrix33 turned(-worldToCamera.m00, -worldToCamera.m01, -worldToCamera.m02, -worldToCamera.m10,
                               -worldToCamera.m11, -worldToCamera.m12, worldToCamera.m20, worldToCamera.m21,
                               worldToCamera.m22);
      double r[9], params[3];
      turned.ToArray(r);
      ParamsFromRotation(static_cast<std::uint32_t>(options.rotationOrder), r, params);
      SetShotParam(id, 1, params, true);
      if (CdnNodeShot* shot = GetShotNode(id)) shot->Update();
    }
    // The shots have changed one by one, so both maps are brought up to date before the bundle
    // reads them.
    GetPointMap()->Update();
    GetShotMap()->Update();
  }

  {
    std::set<int> shotIds, pointIds;
    GetInitialisedShotIds(shotIds);
    GetInitialisedPointIds(pointIds);
    // A bundle refused for its size is a failure the caller reports, not a
    // run that goes on unadjusted.
    const CdnCalibResult bundle = RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear);
    // Any other code lets the run go on with the scene as the bundle left it.
    if (bundle == kCalibStopped || bundle == kCalibOutOfMemory) return bundle;
  }
  if (!singleStep) {
    result = AdjustCameras({});
    if (result != kCalibDone) return result;
    MirrorIfBehind();
    if (cancelled) return kCalibStopped;
  }
  // The cameras were placed and adjusted with points of kind 0; points of kind 3 are computed now
  // that the cameras are there to triangulate from.
  result = ComputePoints(3);
  if (result != kCalibDone) return result;
  if (cancelled) return kCalibStopped;
  MirrorIfBehind();
  ApplyReferenceFrame(status.frameResult, status.stepResult, status.coordSystemUsed);

  // Fallback for a scene with no scale and no constraints. If there is no frame either, the first
  // reference shot supplies one; then the default gauge sets a distance of 10. It may turn the
  // scene only if frameApplied is still false at that point.
  if (!scaleApplied && !constraintsEnabled) {
    if (!frameApplied && !referenceShots.empty()) {
      CdnCamParam camera;
      if (GetShotCamParam(*referenceShots.begin(), camera) == kCalibDone) {
        static const double kAxes[6][2][3] = {{{0, 1, 0}, {1, 0, 0}},   {{-1, 0, 0}, {0, 1, 0}},
                                              {{-1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}},
                                              {{-1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}}};
        const std::int32_t mode = itf->GetCoordSystemMode();
        CdnVect3<double> u{0, 0, 0}, v{0, 0, 0};
        // A mode outside 0 to 5 leaves u and v zero, so a and b both fall on the camera position
        // and give no direction.
        if (mode >= 0 && mode < 6) {
          u = {kAxes[mode][0][0], kAxes[mode][0][1], kAxes[mode][0][2]};
          v = {kAxes[mode][1][0], kAxes[mode][1][1], kAxes[mode][1][2]};
        }
        const CdnVect3<double> p = camera.position;
        // FrameTransform gets points rather than directions, so the axes are turned into the world
        // and added to the camera position. In mode 4, with no rotation and the camera at (1,2,3),
        // a is (0,2,3) and b is (1,1,3).
        const CdnVect3<double> a = p + camera.rotation * u, b = p + camera.rotation * v;
        const double o[3] = {p.x, p.y, p.z}, pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        double values[16];
        mthMat transform{4, 4, 0, values};
        if (FrameTransform(o, pa, 0, pb, 1, transform) == kCalibDone) TransformScene(transform, false);
      }
    }
    if (!scaleApplied) SetDefaultGauge(10.0, frameApplied);
  }
  if (!report()) return kCalibStopped;

  status.valueValid = false;
  std::set<int> rejected;
  ScreenNewPoints(rejected, false);
  status.kind = 0;
  status.countsValid = false;
  RepublishCameras();
  RepublishPoints();
  itf->ReservedImages({}, true);
  return kCalibDone;
}

// ------------------------------------------------------------ camera stages

void CdnCalibDriver::SeedSequenceRange(int& lo, int& hi) {
  int sequenceA = -1, sequenceB = -1, first = 0, last = -1;
  FindSequenceRange(seedShotA, sequenceA, first, last);
  FindSequenceRange(seedShotB, sequenceB, first, last);
  // With seeds in different sequences there is no single run of images to walk along, so the range
  // is just the span between the two seeds.
  if (sequenceA != sequenceB) {
    lo = std::min(seedShotA, seedShotB);
    hi = std::max(seedShotA, seedShotB);
    return;
  }
  std::set<int> common;
  if (GetObservations()) {
    // Forward goes from an image to its points and Backward from a point to its images. common
    // ends up with the points that both seeds observe.
    const auto& forward = GetObservations()->Forward();
    const auto& backward = GetObservations()->Backward();
    auto a = forward.find(seedShotA), b = forward.find(seedShotB);
    if (a != forward.end() && b != forward.end())
      for (const auto& obs : a->second)
        if (b->second.count(obs.first)) {
          auto seen = backward.find(obs.first);
          if (seen != backward.end() && !seen->second.empty()) common.insert(obs.first);
        }
  }
  std::set<std::int32_t> selected;
  itf->GetSelectedImages(selected);
  auto observes = [&](int image, int point) {
    if (!GetObservations()) return false;
    auto found = GetObservations()->Forward().find(image);
    return found != GetObservations()->Forward().end() && found->second.count(point) != 0;
  };
  // Walks away from a seed one image at a time and keeps only the shared points seen in every
  // image so far. It ends at an unselected image, when fewer than 7 points are left, or on the
  // third image found in driverShotMap, which is still included. From seed 20 going down, with 17,
  // 14 and 11 in that map and enough points, the bound is 11.
  auto walk = [&](int start, int step) {
    int bound = start, counter = 0;
    // Each direction starts from its own copy, so points lost on the way down still count on the
    // way up.
    std::set<int> remaining = common;
    for (int id = start + step; id >= 0; id += step) {
      if (!selected.count(id)) break;
      for (auto it = remaining.begin(); it != remaining.end();)
        it = observes(id, *it) ? std::next(it) : remaining.erase(it);
      if (remaining.size() < 7) break;
      bound = id;
      if (driverShotMap.count(id) && ++counter == 3) break;
    }
    return bound;
  };
  lo = walk(seedShotA, -1);
  hi = walk(seedShotB, +1);
}

// Adds the remaining images to the scene in two rounds: first those between the seeds, then the
// rest. A step that returns kCalibCallAgain is repeated, kCalibNothingLeft ends the round, and any
// other code goes back to the caller after the lock entries are popped.
CdnCalibResult CdnCalibDriver::ComputeCameras(bool firstFlag, bool secondFlag) {
  std::set<std::int32_t> candidates, placed;
  PrepareCandidates(candidates, placed, firstFlag);
  const int first = lockStates.Push(GetPointMap(), true);
  lockEntry = first;
  int rangeEntry = -1;
  if (useImageRange) {
    rangeEntry = lockStates.Push(GetPointMap(), true);
    lockStates.Push(GetShotMap(), false);
  }
  auto failure = [&](CdnCalibResult code) {
    if (rangeEntry >= 0) lockStates.Pop(rangeEntry);
    lockStates.Pop(first);
    return code;
  };
  // This expects seedShotA to be the smaller number. If it is the larger, no image counts as inner
  // and all of them wait for the second round.
  auto inner = [&](std::int32_t k) { return k > seedShotA && k < seedShotB; };

  std::set<std::int32_t> pending;
  if (!singleStep) {
    for (std::int32_t k : candidates)
      if (inner(k) && !(firstFlag && placed.count(k))) pending.insert(k);
    while (!pending.empty()) {
      ApplyPointRelations();
      const CdnCalibResult code = AddImagesStep(placed, pending, static_cast<int>(placed.size()), rangeEntry, -1, -1);
      if (code != kCalibCallAgain && code != kCalibNothingLeft) return failure(code);
      ApplyPointRelations();
      if (code == kCalibNothingLeft) break;
    }
  }
  // pending is not cleared, so images that the first round could not place get another try with
  // more cameras around them. With singleStep there is no first round and every unplaced candidate
  // enters here.
  for (std::int32_t k : candidates)
    if ((singleStep || !inner(k)) && !placed.count(k)) pending.insert(k);
  int lo = -1, hi = -1;
  if (useImageRange) {
    SeedSequenceRange(lo, hi);
    rangeExhausted = false;
  }
  // With nothing but the seeds, the first seed's pose stays locked and so holds the frame.
  // Otherwise it is freed, unless secondFlag asks to leave its lock alone.
  if (placed.size() + pending.size() <= 2)
    LockShotParameters(seedShotA, kShotParamPose, true, false);
  else if (!secondFlag)
    LockShotParameters(seedShotA, kShotParamPose, false, false);

  for (;;) {
    ApplyPointRelations();
    // Once the range is used up, the placed cameras and the located points of kind 0 are locked,
    // so each further image is fitted to a scene that no longer moves. This repeats on every turn
    // because each step can place another image.
    if (rangeExhausted) {
      for (std::int32_t image : placed)
        LockShotParameters(image, kShotParamAll, true, false);
      std::set<int> located;
      GetInitialisedPointIds(located);
      for (int id : KeepPointsOfKind(located, 0))
        for (int axis = 0; axis < 3; ++axis)
          SetPointCoordLock(id, axis, true);
    }
    // The limit grows with the scene: two placed cameras allow two more, four allow four. In
    // single step, or past the range, images come one by one.
    const int maxAdd = singleStep || rangeExhausted ? 1 : static_cast<int>(placed.size());
    const CdnCalibResult code = AddImagesStep(placed, pending, maxAdd, rangeEntry, lo, hi);
    if (code != kCalibCallAgain && code != kCalibNothingLeft) return failure(code);
    ApplyPointRelations();
    if (code == kCalibNothingLeft) break;
  }
  // Images left over are always listed in status, but only batch mode turns them into a result of
  // their own; otherwise the stage still counts as done.
  if (!pending.empty()) {
    status.pendingImages = pending;
    if (batchMode) {
      if (rangeEntry >= 0) lockStates.Pop(rangeEntry);
      lockStates.Pop(first);
      return kCalibImagesLeft;
    }
  }
  ApplyPointRelations();
  if (useImageRange) RestoreLockState(rangeEntry, true);
  lockStates.Pop(first);
  return kCalibDone;
}

// Solves each selected image against the located points of kind 0. Images in excluded are not
// solved, though they still count in the progress and in the mean residual.
CdnCalibResult CdnCalibDriver::AdjustCameras(const std::set<std::int32_t>& excluded) {
  std::set<int> placed;
  GetInitialisedShotIds(placed);
  GetPointMap()->Update();
  GetShotMap()->Update();
  status.kind = 5;
  LockShotParameters(seedShotA, kShotParamPose, false, false);
  std::set<std::int32_t> selected;
  itf->GetSelectedImages(selected);
  std::set<int> located;
  GetInitialisedPointIds(located);
  const std::set<int> pointIds = KeepPointsOfKind(located, 0);
  status.countsValid = true;
  status.done = 0;
  status.remaining = static_cast<std::int32_t>(selected.size());
  if (!report()) return kCalibStopped;

  // The flags are recorded before anything is solved, so that a shot whose solve fails can get
  // back its earlier kValid and kInit bits.
  std::map<const CdnENode*, std::uint32_t> flags;
  CdnEVisitorMapFlagCollector collector;
  collector.flags = &flags;
  collector.Visit(GetShotMap());

  // Gives selected images that have no solved camera a starting value from their neighbours before
  // they are solved.
  InterpolateSelectedImages();
  std::set<int> solve;
  for (std::int32_t image : selected)
    if (!excluded.count(image)) solve.insert(image);
  std::set<int> failed;
  SolveShotsOneByOne(solve, pointIds, kShotParamAll, failed, false, CdnBundleFlag::kClear);
  if (cancelled) return kCalibStopped;
  for (int image : failed)
    if (CdnNodeShot* shot = GetShotNode(image)) {
      CdnEVisitorMapFlagSetter setter;
      setter.savedFlags = &flags;
      setter.mask = CdnENode::kValid | CdnENode::kInit;
      setter.Visit(shot);
    }
  // Run again after the flags are restored: the shots solved above now serve as keys, and a failed
  // shot that was not initialised before is filled in from them.
  InterpolateSelectedImages();

  status.done = static_cast<std::int32_t>(selected.size());
  status.remaining = 0;
  status.valueValid = true;
  status.value = meanResidual(std::set<int>(selected.begin(), selected.end()), pointIds);
  return report() ? kCalibDone : kCalibStopped;
}

}  // namespace calibration
}  // namespace zp
