/*
 * Builds a small bundle problem from maps handed in by the caller and solves it for a chosen
 * subset of shots and points. Construction fills the observation store, then the shots,
 * observations and points, in that order, because syncing the points reads what the earlier steps
 * stored. Adjust works by changing parameter locks on the shared graph: it fixes the gauge if
 * nothing else holds the scene, narrows the free parameters to the request, solves, and puts the
 * locks back. Solved values stay in the graph nodes, where GetCameras reads the camera records.
 */
#include "calibration/engine/CdnCalibMiniBundle.h"

#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnShotParamMask.h"
#include "calibration/graph/CdnEVisitor.h"
#include "geometry/camera/CdnCameraType.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <vector>

namespace zp {
inline namespace calibration {

CdnCalibMiniBundle::CdnCalibMiniBundle(const DeviceShots& devices, const CameraRecords& records,
                                       const Observations& observed, const Points& known, int verbosity)
    : m_verbosity(verbosity) {
  options.maxIterations = 8;
  options.huberThreshold = 0.0;
  // The store has to be in place before SetObservations, which assigns into it.
  SetObservationStore(std::make_unique<CdnObservationStore>());
  SetShots(devices, records, false, true);
  SetObservations(observed, true);
  SetPoints(known, true);
}

CdnCalibMiniBundle::~CdnCalibMiniBundle() = default;

void CdnCalibMiniBundle::SetShots(const DeviceShots& devices, const CameraRecords& records, bool keepRecordFocal,
                                  bool clearFirst) {
  if (clearFirst) GetShotMap()->RemoveAllChildren();
  for (const auto& device : devices) {
    if (!device.first) continue;
    // Values that hold if GetFocal leaves its arguments alone: state 1 neither locks the focal nor
    // replaces it, and variant 1 gives each shot its own parameters.
    std::int32_t state = 1, variant = 1;
    double focalValue = 0.0;
    device.first->GetFocal(state, variant, focalValue);
    if (device.second.empty()) continue;
    const int first = *device.second.begin();
    for (int shotId : device.second) {
      auto record = records.find(shotId);
      if (record == records.end()) continue;
      CdnCamParam copy = record->second;
      if (state == 2) focalValue = 35.0;
      if (!keepRecordFocal) {
        const double filmBack = device.first->GetFilmBack(0);
        // Scales the focal value from film back units to image width units: width 6000, focal
        // value 50 and film back 36 give about 8333.3. A zero film back keeps the record's focal.
        if (filmBack != 0.0) copy.focal = copy.width * focalValue / filmBack;
      }
      // With variant 0 all shots of the device share under the id of the first one, the smallest
      // since the set is sorted; otherwise each shot shares only with itself.
      const int shared = variant != 0 ? shotId : first;
      // AddShot receives the address of this entry. A std::map keeps its elements in place when
      // others are inserted, so the pointer stays good while further shots are added.
      m_devices[shotId] = CdnMiniBundle_ScanDev(copy);
      AddShot(kCameraTypeRectilinearP3Inverse, shotId, &m_devices[shotId], -1, -1, first, shared, first, shared);
      if (state == 0) LockShotParameters(shotId, kShotParamFocal, true, true);
      InitShotFromCamParam(shotId, m_devices[shotId], copy, true);
    }
  }
}

void CdnCalibMiniBundle::SetObservations(const Observations& observed, bool clearFirst) {
  if (clearFirst) {
    GetObservations()->Assign(observed);
    return;
  }
  for (const auto& shot : observed)
    for (const auto& feature : shot.second)
      GetObservations()->Insert(shot.first, feature.first, feature.second);
}

void CdnCalibMiniBundle::SetPoints(const Points& known, bool clearFirst) {
  if (clearFirst) GetPointMap()->RemoveAllChildren();
  // Must come before the lookups below, which search the point map as it stands after the sync.
  SyncPointsWithObservations();
  // SetPoint, then SetPointCoordLock (unlocked) of each coordinate, with
  // each point's node found once (the ids come in ascending order) and its
  // coordinates unlocked by one walk.
  const auto& children = GetPointMap()->Children();
  auto cursor = children.end();
  for (const auto& [id, position] : known) {
    const auto found = CdnFindAscending(children, id, cursor);
    CdnENode* node = found == children.end() ? nullptr : found->second;
    const double values[3] = {position.x, position.y, position.z};
    CdnENodeLeaf<double>* leaves[3] = {nullptr, nullptr, nullptr};
    bool set = true;
    for (int i = 0; i < 3 && set; ++i) {
      leaves[i] = GetPointCoordinateLeaf(node, i);
      if (leaves[i])
        leaves[i]->SetValue(values[i]);
      else
        set = false;
    }
    // A point is updated and unlocked only when all three coordinate leaves were found; otherwise
    // it is passed over.
    if (!set) continue;
    node->Update();
    CdnEVisitorLockSetter unlock(false, true);
    for (CdnENodeLeaf<double>* leaf : leaves)
      unlock.Visit(leaf);
  }
}

CdnCalibResult CdnCalibMiniBundle::Adjust(std::int32_t freeMask, const std::set<int>& moving, const std::set<int>& all,
                                          const std::set<int>& movingPoints, const std::set<int>& allPoints) {
  m_anchor = -1;
  int scaleShot = -1, axis = 0;
  // With every shot and point moving, nothing pins the position, orientation or scale of the
  // scene, so the solve needs a gauge. It takes at least two shots: one anchor and one for scale.
  const bool gauge = moving == all && movingPoints.size() == allPoints.size() && moving.size() > 1;
  if (gauge) {
    std::map<int, CdnCamParam> records;
    GetCameras(records);
    CdnVect3<double> mean{0, 0, 0};
    for (int id : moving)
      mean += records[id].position;
    mean = mean / static_cast<double>(moving.size());
    double spread[3] = {0, 0, 0};
    for (int id : moving)
      for (int i = 0; i < 3; ++i) {
        const double d = records[id].position[i] - mean[i];
        spread[i] += d * d;
      }
    // Picks the axis along which the camera centres scatter most: spreads of 1, 9 and 4 give axis
    // 1. A tie for the largest falls back to axis 0.
    if (spread[0] > spread[1] && spread[0] > spread[2])
      axis = 0;
    else if (spread[1] > spread[0] && spread[1] > spread[2])
      axis = 1;
    else if (spread[2] > spread[0] && spread[1] < spread[2])
      axis = 2;
    else
      axis = 0;
    std::vector<int> ordered(moving.begin(), moving.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](int a, int b) { return records[a].position[axis] < records[b].position[axis]; });
    // Takes the middle shot along the axis and its next neighbour: five shots give indices 2 and
    // 3, two shots give 0 and 1. With two or more shots the neighbour's index stays in range.
    const size_t anchorIndex = (ordered.size() - 1) / 2;
    m_anchor = ordered[anchorIndex];
    scaleShot = ordered[anchorIndex + 1];
    if (m_verbosity > 1)
      std::cout << "All the cameras are moving. Forcing gauge : camera " << m_anchor
                << " won't move (locked EXTR). Camera " << scaleShot
                << " won't move too (only OC/scale fix). Axis : " << axis << std::endl;
    LockShotParameters(m_anchor, kShotParamPose, true, false);
    // Holding one centre coordinate of the second shot fixes the scale along the axis. The shift
    // relies on the X, Y and Z centre bits being consecutive.
    LockShotParameters(scaleShot, kShotParamCentreX << axis, true, false);
  }
  std::map<int, std::int32_t> saved;
  // Read after the gauge locks were taken, so the saved masks include them.
  for (int id : all)
    saved[id] = GetShotLockMask(id, true);
  for (int id : all) {
    // Bits already locked are left out of the unlock, which keeps the gauge locks alive during the
    // solve.
    LockShotParameters(id, freeMask & ~saved[id], false, false);
    LockShotParameters(id, ~freeMask & kShotParamAll, true, false);
  }
  // Runs after the loop above so that the locks of the shots that don't move have the last word.
  for (int id : all)
    if (!moving.count(id)) LockShotParameters(id, freeMask, true, false);
  // The bounds are rebuilt once the locks have their final state for this solve.
  RebuildParameterBounds();

  CdnBundleSolve solve = CdnBundleSolveOver(*this);
  solve.secondaryObservations = nullptr;
  const int answer = solve.Solve(all, allPoints, moving, movingPoints, 0.00001, CdnBundleFlag::kClear);

  for (const auto& entry : saved) {
    LockShotParameters(entry.first, entry.second, true, false);
    LockShotParameters(entry.first, ~entry.second & kShotParamAll, false, false);
  }
  // The restored masks still carry the gauge locks, so these are released separately.
  if (gauge) {
    LockShotParameters(m_anchor, kShotParamPose, false, false);
    LockShotParameters(scaleShot, kShotParamCentreX << axis, false, false);
  }
  switch (answer) {
    case CdnEMinimizer::kFinished: return kCalibDone;
    case CdnEMinimizer::kStopped: return kCalibStopped;
    case CdnEMinimizer::kTooFewResiduals: return kCalibTooFewResiduals;
    default: return kCalibFailed;
  }
}

CdnCalibResult CdnCalibMiniBundle::DumpToFile(const char* path) { return DumpCamerasAndFeatures(path); }

}  // namespace calibration
}  // namespace zp
