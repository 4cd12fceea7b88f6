/*
 * Keeps a graph of camera and point nodes beside a store of image observations, and edits, solves,
 * transforms and measures it. Shots and points hang under two maps that hold a reference on
 * themselves; a shot's slots 0 to 5 are centre, rotation, principal point, aspect, focal length
 * and distortion, and several shots may share one slot node. Points come from the observations,
 * get a first position by intersecting rays, and are then refined by a bundle run. Values are
 * written to leaves, so readers call Update before they trust a composite's value. Persistent
 * residuals refer to the observations, covariances and nodes, and must be released before any of
 * these.
 */
#include "calibration/engine/CdnCalibEngine.h"

#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/graph/CdnENodeFactory.h"
#include "calibration/engine/CdnRayIntersection.h"
#include "calibration/graph/CdnEVisitor.h"
#include "calibration/solver/ParallelLoop.h"
#include "framework/CdnReport.h"
#include "geometry/camera/CdnCameraType.h"
#include "geometry/camera/ReprojectionResidual.h"
#include "geometry/camera/RotationParams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <new>
#include <string>

namespace zp {
inline namespace calibration {

namespace {

// The transposed flag means the values lie column by column. In a 4 by 4 matrix, element (1, 2) is
// values[6] when stored by rows and values[9] when transposed.
double& matAt(const mthMat& m, int i, int j) {
  return m.transposed ? m.values[i + j * m.rows] : m.values[i * m.cols + j];
}

// The order in which the visitor meets the leaves is the order in which SetShotParam and
// GetShotParam lay out their values. A null node gives an empty list, so callers can pass an empty
// slot.
std::list<CdnENode*> collectLeaves(CdnENode* node) {
  std::list<CdnENode*> leaves;
  CdnLeafCollector collector;
  collector.out = &leaves;
  if (node) collector.Visit(node);
  return leaves;
}

CdnEEditable* asEditable(CdnENode* node) { return dynamic_cast<CdnEEditable*>(node); }

// Calls f(camera, pixel, point) for every observation between the cameras
// and points given, point by point, then shot by shot.
template <typename F> void forEachObservation(const CdnObservationStore& observations,
                                              const std::map<int, CdnCamParam>& cameras,
                                              const std::map<int, CdnVect3<double>>& points, F f) {
  // The point map drives the walk, so a point without observations costs one lookup and calls
  // nothing.
  for (const auto& point : points) {
    auto found = observations.Backward().find(point.first);
    if (found == observations.Backward().end()) continue;
    for (const auto& obs : found->second) {
      // An observation from a shot that is missing from `cameras` is passed over. This is how
      // callers leave out uninitialised shots: GetCameras puts no record in the map for them.
      auto camera = cameras.find(obs.first);
      if (camera == cameras.end()) continue;
      const double pixel[2] = {obs.second.x, obs.second.y};
      f(camera->second, pixel, point.second);
    }
  }
}

// Distortion is left out on purpose: LockShotParameters treats it apart, because its recorded
// locks need an index per coefficient and some camera models keep coefficients locked.
const std::int32_t kMaskBits[] = {kShotParamCentreX,   kShotParamCentreY,   kShotParamCentreZ,    kShotParamRotationX,
                                  kShotParamRotationY, kShotParamRotationZ, kShotParamPrincipalX, kShotParamPrincipalY,
                                  kShotParamAspect,    kShotParamFocal};

}  // namespace

// ---------------------------------------------------------------- lock stack

int CdnLockStateStack::Push(CdnENode* root, bool newEntry) {
  // Without newEntry the root joins the current entry, so several roots can be saved and restored
  // together. On an empty stack, where top is -1, such a call saves nothing and returns the
  // negative index.
  if (newEntry) ++top;
  if (top < 0) return top;
  // Makes the vector match top: it grows by one for a new entry and keeps its size when a root
  // joins the current one.
  entries.resize(top + 1);
  Entry& entry = entries[top];
  entry.roots.push_back(root);
  CdnEVisitorMapFlagCollector collector;
  collector.flags = &entry.savedFlags;
  collector.Visit(root);
  return top;
}

// Puts back the lock flags saved by Push. `recordedNodes` gives the nodes that currently stand for
// the recorded locks; those locks are meant to outlive the restore.
void CdnLockStateStack::Restore(int index, bool pop, const std::map<LeafKey, CdnENode*>& recordedNodes) {
  // -1 stands for the newest entry; on an empty stack top is itself -1, so the range check below
  // returns.
  if (index == -1) index = top;
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  Entry& entry = entries[index];
  for (const LeafKey& key : recordedLocks) {
    auto found = recordedNodes.find(key);
    // Dropping the saved flags of a recorded leaf leaves the setter nothing to put back for it, so
    // the recorded lock stays. The erasure is made in the entry itself and still holds if the
    // entry is restored again without a pop.
    if (found != recordedNodes.end()) entry.savedFlags.erase(found->second);
  }
  for (CdnENode* root : entry.roots) {
    CdnEVisitorMapFlagSetter setter;
    setter.savedFlags = &entry.savedFlags;
    // Limits the restore to the lock bit; other flags may have changed since the Push and keep
    // their present state.
    setter.mask = CdnENode::kLocked;
    setter.Visit(root);
  }
  // An entry below the top can be restored but not popped, since removing it would shift the
  // indices Push handed out for the entries above.
  if (pop && index == top && top >= 0) {
    entries.pop_back();
    --top;
  }
}

// Forgets the newest entry without restoring it, which makes the present locks permanent. Any
// index other than the top is ignored.
void CdnLockStateStack::Pop(int index) {
  if (index == top && top >= 0 && top < static_cast<int>(entries.size())) {
    entries.pop_back();
    --top;
  }
}

// -------------------------------------------------------------- construction

void CdnNodeMapRelease::operator()(CdnENodeCompositeMap* map) const {
  // The children go first, while the map is sure to exist. The self-reference added in the
  // engine's constructor goes last, as the map may not survive it and must not be touched
  // afterwards.
  map->RemoveAllChildren();
  map->RemoveFather(map);
}

CdnCalibEngine::CdnCalibEngine()
    : m_secondaryObservations(std::make_unique<CdnResidualStore>()),
      m_extraObservations(std::make_unique<CdnCovarianceStore>()) {
  // Each map is made its own father, so that it stays referenced though no other node is above it.
  // CdnNodeMapRelease takes this reference back.
  m_shots.reset(new CdnENodeCompositeMap);
  m_shots->AddFather(m_shots.get());
  m_points.reset(new CdnENodeCompositeMap);
  m_points->AddFather(m_points.get());
  // The first look at the machine, which the first solve's thread count
  // waits for, runs while the engine is filled.
  PrepareLoopThreads();
}

CdnCalibEngine::~CdnCalibEngine() {
  // Persistent residuals read the observation store and hold the graph's
  // nodes; covariances outlive the residuals that weigh by them.
  ReleaseSecondaryObservations();
  m_secondaryObservations.reset();
  m_points.reset();
  m_shots.reset();
  ReleaseExtraObservations();
  m_extraObservations.reset();
}

bool CdnCalibEngine::Options::IsValid(std::string* error) const {
  std::string problem;
  // The comparisons on doubles are written negated so that a NaN is refused too: NaN >= 0.0 is
  // false, so its negation reports the problem. The first failing check decides the message.
  if (!(tolerance >= 0.0))
    problem = "tolerance is " + std::to_string(tolerance) + "; it must be 0 or more";
  else if (maxIterations < -1)
    problem = "maxIterations is " + std::to_string(maxIterations) + "; it must be -1 or more";
  else if (!(huberThreshold >= 0.0))
    problem = "huberThreshold is " + std::to_string(huberThreshold) + "; it must be 0 or more";
  else if (rotationOrder < 0 || rotationOrder > 6)
    problem = "rotationOrder is " + std::to_string(rotationOrder) + "; it must be 0 to 6";
  // `error` may be null, and it is written only when an option is refused.
  if (problem.empty()) return true;
  if (error) *error = problem;
  return false;
}

// Gate for the runs that use the options: a refused option is reported under the name given in
// `run`, and the caller then returns before building a solve.
bool CdnCalibEngine::OptionsAllowRun(const char* run) const {
  std::string problem;
  if (options.IsValid(&problem)) return true;
  CdnReport("**Warning**: %s : %s\n", run, problem.c_str());
  return false;
}

// The residuals are released while the old store still exists, because they read it. None are made
// for the new store here; SyncPointsWithObservations does that when the options ask for them.
void CdnCalibEngine::SetObservationStore(std::unique_ptr<CdnObservationStore> store) {
  ReleaseSecondaryObservations();
  m_observations = std::move(store);
}

void CdnCalibEngine::ReleaseSecondaryObservations() {
  // Persistent residuals hold themselves; let go of them first.
  std::set<int> features;
  // The ids are copied first because RemovePointResiduals erases from the very map being walked,
  // which would invalidate the iterator.
  for (const auto& entry : m_secondaryObservations->Backward())
    features.insert(entry.first);
  for (int feature : features)
    RemovePointResiduals(feature);
  m_secondaryObservations->Clear();
}

void CdnCalibEngine::ReleaseExtraObservations() {
  // The store holds plain pointers that the engine owns, so each covariance is deleted before the
  // entries are cleared. No residual that weighs by them may be left at this point.
  for (const auto& byShot : m_extraObservations->Forward())
    for (const auto& entry : byShot.second)
      delete entry.second;
  m_extraObservations->Clear();
}

// Called with the residual vector of an iteration. It reports the root mean square over the m
// entries: for residuals 3 and 4 that is sqrt(25 / 2), about 3.54.
void CdnCalibEngine::OnIteration(int, const double*, int m, const double* fvec) {
  // A quiet run returns before ReportResidual is asked, so it cannot be stopped from there either.
  if (options.quiet) return;
  double sum = 0.0;
  for (int i = 0; i < m; ++i)
    sum += fvec[i] * fvec[i];
  const double rms = m > 0 ? std::sqrt(sum / m) : 0.0;
  // A false answer asks the running minimiser to stop; it is a request, and the run itself ends in
  // the minimiser. Without a minimiser the answer has no effect.
  if (!ReportResidual(rms) && minimizer) minimizer->stopRequested = true;
}

// Keeps a copy of the parameters if memory allows. An empty m_lastParameters means that nothing
// was kept, whether for a count of 0 or less or a failed allocation, and the latter does not reach
// the caller as an exception.
void CdnCalibEngine::KeepParameters(const double* values, int count) {
  m_lastParameters.clear();
  if (count <= 0) return;
  try {
    m_lastParameters.assign(values, values + count);
  } catch (const std::bad_alloc&) {
    m_lastParameters.clear();
  }
}

// Null both for an unknown id and for a child of another type, since dynamic_cast passes null
// through; callers need just one check.
CdnNodeShot* CdnCalibEngine::GetShotNode(int shotId) const {
  return dynamic_cast<CdnNodeShot*>(m_shots->GetChild(shotId));
}

CdnENode_s3* CdnCalibEngine::GetPointNode(int pointId) const {
  return dynamic_cast<CdnENode_s3*>(m_points->GetChild(pointId));
}

// Replaces an existing file at `path`. If it cannot be opened, nothing is printed and the call
// fails.
CdnCalibResult CdnCalibEngine::DumpCamerasAndFeatures(const char* path) {
  std::wofstream out(path, std::ios::out | std::ios::trunc);
  if (!out.good()) return kCalibFailed;
  out << L"================CAMERAS================" << std::endl;
  m_shots->Print(out, 0);
  out << std::endl << L"================FEATURES===============" << std::endl;
  m_points->Print(out, 0);
  out << std::endl;
  return kCalibDone;
}

// --------------------------------------------------------------------- locks

std::vector<CdnENode*> CdnCalibEngine::maskLeaves(CdnNodeShot* shot, std::int32_t bit) const {
  // Turns one parameter bit into the leaves it stands for. `bit` must be a single flag: a
  // combination matches no case and gives an empty vector. Entries can be null when the slot is
  // empty, so check them before use.
  std::vector<CdnENode*> out;
  if (!shot) return out;
  auto child = [&](int slot, int index) {
    // A slot whose node is not a composite vector adds nothing, so a rotation or distortion of
    // another kind simply has no leaves for its bits.
    auto* composite = dynamic_cast<CdnENodeCompositeVector*>(shot->GetChild(slot));
    if (composite) out.push_back(composite->GetChild(index));
  };
  switch (bit) {
    case kShotParamCentreX: child(0, 0); break;
    case kShotParamCentreY: child(0, 1); break;
    case kShotParamCentreZ: child(0, 2); break;
    case kShotParamRotationX: child(1, 0); break;
    case kShotParamRotationY: child(1, 1); break;
    case kShotParamRotationZ: child(1, 2); break;
    case kShotParamPrincipalX: child(2, 0); break;
    case kShotParamPrincipalY: child(2, 1); break;
    case kShotParamAspect: out.push_back(shot->GetChild(3)); break;
    case kShotParamFocal: out.push_back(shot->GetChild(4)); break;
    case kShotParamDistortion:
      // The three coefficients come in their order, and the position in the vector is the index
      // stored in a recorded lock.
      for (int i = 0; i < 3; ++i)
        child(5, i);
      break;
    default: break;
  }
  return out;
}

// Recorded locks are kept as shot, bit and index rather than as pointers, and are looked up afresh
// here, so they follow a slot whose node was replaced.
std::map<CdnLockStateStack::LeafKey, CdnENode*> CdnCalibEngine::recordedNodes() const {
  std::map<CdnLockStateStack::LeafKey, CdnENode*> nodes;
  for (const CdnLockStateStack::LeafKey& key : lockStates.recordedLocks) {
    std::vector<CdnENode*> leaves = maskLeaves(GetShotNode(key.shotId), key.bit);
    // A shot that is gone gives no leaves, so its keys drop out here. The index is 0 for single
    // parameters and 0 to 2 for distortion.
    if (key.index < static_cast<int>(leaves.size()) && leaves[key.index]) nodes[key] = leaves[key.index];
  }
  return nodes;
}

void CdnCalibEngine::RestoreLockState(int index, bool pop) { lockStates.Restore(index, pop, recordedNodes()); }

// Locks or unlocks the parameters in `mask`. With `record` a lock is also noted in
// lockStates.recordedLocks, so that a later RestoreLockState leaves it in place; unlocking does
// not take such a note away.
CdnCalibResult CdnCalibEngine::LockShotParameters(int shotId, std::int32_t mask, bool lock, bool record) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot) return kCalibFailed;
  // Unlocking must not free what an applied constraint holds, so those bits are struck from the
  // mask first. If centre X is fixed, a request to free the whole centre frees Y and Z alone.
  // Locking needs no such filter.
  if (!lock && appliedConstraints.count(shotId)) {
    CdnCameraConstraintRecord& constraint = cameraConstraints[shotId];
    for (std::int32_t bit : {kShotParamCentreX, kShotParamCentreY, kShotParamCentreZ})
      if (constraint.IsFixed(bit)) mask &= ~bit;
    // The rotation leaves correspond to the constrained angles only for rotation order 1;
    // RebuildParameterBounds makes the same distinction and uses the modifier transform for other
    // orders.
    if (options.rotationOrder == 1)
      for (std::int32_t bit : {kShotParamRotationX, kShotParamRotationY, kShotParamRotationZ})
        if (constraint.IsFixed(bit)) mask &= ~bit;
    for (std::int32_t bit :
         {kShotParamFocal, kShotParamAspect, kShotParamDistortion, kShotParamPrincipalX, kShotParamPrincipalY})
      if (constraint.IsFixed(bit)) mask &= ~bit;
  }
  for (std::int32_t bit : kMaskBits) {
    if (!(mask & bit)) continue;
    for (CdnENode* leaf : maskLeaves(shot, bit)) {
      CdnEVisitorLockSetter setter(lock, true);
      setter.Visit(leaf);
      if (record && lock && leaf) lockStates.recordedLocks.insert({shotId, bit, 0});
    }
  }
  // Distortion takes its own path: the coefficients are recorded with their index 0, 1 or 2,
  // whereas the loop above records index 0 for every leaf.
  if ((mask & kShotParamDistortion) && dynamic_cast<CdnENode_s3*>(shot->GetChild(5))) {
    std::vector<CdnENode*> k = maskLeaves(shot, kShotParamDistortion);
    for (int i = 0; i < static_cast<int>(k.size()); ++i) {
      CdnEVisitorLockSetter setter(lock, true);
      setter.Visit(k[i]);
      if (record && lock && k[i]) lockStates.recordedLocks.insert({shotId, kShotParamDistortion, i});
    }
    // The low byte of the type tells the camera model; the higher bits are masked away for the
    // comparison.
    const std::int32_t type = shot->GetType() & 0xff;
    // These models do not leave all three coefficients free, so the surplus ones are locked again
    // even after an unlock. Unlocking distortion on a P35 model frees k[0] and k[1], on a P3 model
    // k[0] alone. These locks are not recorded.
    CdnEVisitorLockSetter keep(true, true);
    if ((type == kCameraTypeRectilinearP35Direct || type == kCameraTypeRectilinearP35Inverse) && k.size() == 3)
      keep.Visit(k[2]);
    if ((type == kCameraTypeRectilinearP3Direct || type == kCameraTypeRectilinearP3Inverse) && k.size() == 3) {
      keep.Visit(k[2]);
      keep.Visit(k[1]);
    }
  }
  return kCalibDone;
}

// ------------------------------------------------------------------- bundle

CdnCalibResult CdnCalibEngine::RunBundleAdjustment(const std::set<int>& shotIds, const std::set<int>& pointIds,
                                                   CdnBundleFlag flag) {
  if (!OptionsAllowRun("CdnCalibEngine::RunBundleAdjustment()")) return kCalibFailed;
  CdnBundleSolve solve = CdnBundleSolveOver(*this);
  // The same sets are passed twice: everything that takes part is also free to move. Compare
  // RefinePoints, which passes an empty set of free shots.
  switch (solve.Solve(shotIds, pointIds, shotIds, pointIds, options.tolerance, flag)) {
    case CdnEMinimizer::kFinished: return kCalibDone;
    case CdnEMinimizer::kStopped: return kCalibStopped;
    case CdnEMinimizer::kTooFewResiduals: return kCalibTooFewResiduals;
    // Passed up: a problem too large for the dense path is not a failed
    // geometry.
    case CdnEMinimizer::kOutOfMemory: return kCalibOutOfMemory;
    default: return kCalibFailed;
  }
}

// ----------------------------------------------------------- shot groups

CdnCalibResult CdnCalibEngine::IsShotParamLocked(int shotId, int group, bool& locked) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot) return kCalibFailed;
  std::list<CdnENode*> leaves = collectLeaves(shot->GetChild(group));
  if (leaves.empty()) return kCalibFailed;
  CdnEEditable* first = asEditable(leaves.front());
  locked = first && first->IsLocked();
  return kCalibDone;
}

// `values` holds the group's numbers in leaf order; for group 1 it holds the three parameters of a
// world-to-camera rotation. Unless `force` is set, locked leaves of the other groups keep their
// value.
CdnCalibResult CdnCalibEngine::SetShotParam(int shotId, int group, const double* values, bool force) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot) return kCalibFailed;
  // Rotation goes through a matrix because the node may hold it in another parameterisation than
  // the one of `values`. It is set as a whole, without asking for locks.
  if (group == 1) {
    double r[9];
    RotationFromParams(0, values, r);
    CdnEMatrixRot3 rotation = CdnEMatrixRot3::FromArray(r);
    if (options.rotationTransposed) rotation = rotation.Transposed();
    if (CdnENodeGeneral3Rotation* node = shot->GetRotationNode()) node->SetRotation(rotation);
    return kCalibDone;
  }
  int offset = 0;
  for (CdnENode* leaf : collectLeaves(shot->GetChild(group))) {
    auto* array = dynamic_cast<CdnEDataArrayInterface*>(leaf);
    if (!array) continue;
    CdnEEditable* editable = asEditable(leaf);
    if (force || !editable || !editable->IsLocked()) array->ReadFromArray(values, offset);
    // The offset advances past a skipped leaf too, so the values after it stay aligned. With the
    // first of two scalar leaves locked, the second still reads values[1].
    offset += array->GetDimension();
  }
  return kCalibDone;
}

// The counterpart of SetShotParam, with the same layout, so `out` must have room for all numbers
// of the group.
CdnCalibResult CdnCalibEngine::GetShotParam(int shotId, int group, double* out) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot) return kCalibFailed;
  if (group == 1) {
    CdnCamParam record;
    GetShotCamParam(shotId, record);
    double r[9];
    // The camera record holds the camera-to-world rotation, while SetShotParam takes
    // world-to-camera parameters; the transpose turns one into the other.
    record.rotation.Transposed().ToArray(r);
    ParamsFromRotation(0, r, out);
    return kCalibDone;
  }
  int offset = 0;
  for (CdnENode* leaf : collectLeaves(shot->GetChild(group)))
    if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(leaf)) {
      array->WriteToArray(out, offset);
      offset += array->GetDimension();
    }
  return kCalibDone;
}

// `e` is a 3 by 4 matrix [R | t] stored by rows, mapping world to camera as R X + t. The node
// stores the centre instead of t: the point that maps to zero, c = -R^-1 t. With R the identity
// and t = (1, 2, 3) the centre is (-1, -2, -3).
CdnCalibResult CdnCalibEngine::SetShotPose(int shotId, const double* e) {
  const CdnMatrix33 r(e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]);
  CdnMatrix33 inverse;
  // The true inverse is used, not the transpose, so the centre is right even if R is not quite
  // orthonormal. A matrix that cannot be inverted fails before the shot is touched.
  if (!r.Invert(inverse, 0.0)) return kCalibFailed;
  const CdnVect3<double> t{e[3], e[7], e[11]};
  const CdnVect3<double> c = -(inverse * t);
  double centre[3] = {c.x, c.y, c.z};
  double rm[9], params[3];
  r.ToArray(rm);
  ParamsFromRotation(0, rm, params);
  // Both parts are forced, so locks do not hold back a pose set this way.
  const int a = SetShotParam(shotId, 0, centre, true);
  const int b = SetShotParam(shotId, 1, params, true);
  return a == kCalibDone && b == kCalibDone ? kCalibDone : kCalibFailed;
}

// Sets every slot of an existing shot from a camera record in pixel units, then marks the shot as
// solved. The caller can keep the present focal length by passing setFocal as false.
CdnCalibResult CdnCalibEngine::InitShotFromCamParam(int shotId, const CdnScanDevice_Itf& device,
                                                    const CdnCamParam& record, bool setFocal) {
  if (!GetShotNode(shotId)) return kCalibFailed;
  const CdnMatrix33 rt = record.rotation.Transposed();
  // Converts the record's centre to the t of a world-to-camera matrix; SetShotPose inverts this
  // again and arrives at record.position.
  const CdnVect3<double> t = -(rt * record.position);
  const double pose[12] = {rt.m00, rt.m01, rt.m02, t.x, rt.m10, rt.m11, rt.m12, t.y, rt.m20, rt.m21, rt.m22, t.z};
  SetShotPose(shotId, pose);
  if (setFocal) {
    // The node's focal length is relative to the device width after scaling. With a focal of 1500
    // pixels, a width of 2000 and a scale of 1 it becomes 0.75.
    const double focal = record.focal / (device.GetWidth() / device.GetScale().x);
    SetShotParam(shotId, 4, &focal, true);
  }
  SetShotParam(shotId, 5, record.k, true);
  const double principal[2] = {device.PixelToDeviceX(record.principalX), device.PixelToDeviceY(record.principalY)};
  SetShotParam(shotId, 2, principal, true);
  // The node's aspect includes the image format: a 1920 by 1080 record with aspect 1 gives about
  // 1.78. A record with zero height has no format to divide by, and its aspect is taken alone.
  const double aspect = record.height != 0.0 ? record.width / record.height * record.aspect : record.aspect;
  SetShotParam(shotId, 3, &aspect, true);
  // The principal point and aspect are taken as known from here on and stay out of later
  // adjustments until unlocked. The locks are not recorded, so restoring an earlier lock state can
  // undo them.
  LockShotParameters(shotId, kShotParamPrincipalX, true, false);
  LockShotParameters(shotId, kShotParamPrincipalY, true, false);
  LockShotParameters(shotId, kShotParamAspect, true, false);
  solvedShots[shotId] = true;
  return kCalibDone;
}

// Fails for a shot that is not fully initialised and leaves `out` untouched. Update comes first
// because the record is built from the values held in the nodes.
CdnCalibResult CdnCalibEngine::GetShotCamParam(int shotId, CdnCamParam& out) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot || !shot->IsInit()) return kCalibFailed;
  shot->Update();
  out = shot->MakeCamParam();
  return kCalibDone;
}

// Adds to `records` without clearing it; an entry already there for an uninitialised shot is kept
// as it was.
void CdnCalibEngine::GetCameras(std::map<int, CdnCamParam>& records) {
  for (const auto& entry : m_shots->Children()) {
    auto* shot = dynamic_cast<CdnNodeShot*>(entry.second);
    if (!shot || !shot->IsInit()) continue;
    shot->Update();
    records[entry.first] = shot->MakeCamParam();
  }
}

void CdnCalibEngine::GetPoints(std::map<int, CdnVect3<double>>& positions) {
  for (const auto& entry : m_points->Children()) {
    auto* point = dynamic_cast<CdnENode_s3*>(entry.second);
    if (!point || !point->IsInit()) continue;
    point->Update();
    positions[entry.first] = *point->GetValue();
  }
}

// Marks the parameters in `mask` as unknown again, unless another shot uses the same slot node.
CdnCalibResult CdnCalibEngine::UninitShotParams(int shotId, std::int32_t mask) {
  CdnNodeShot* shot = GetShotNode(shotId);
  if (!shot) return kCalibFailed;
  std::set<CdnENode*> shared;
  shot->CollectSharedChildren(shared);
  auto uninit = [&](int slot, std::int32_t bit) {
    // A shared slot is left alone, because uninitialising it would take the value away from the
    // other shots as well.
    if (shared.count(shot->GetChild(slot))) return;
    for (CdnENode* leaf : maskLeaves(shot, bit))
      if (leaf) leaf->UninitialiseUp();
  };
  for (std::int32_t bit : {kShotParamCentreX, kShotParamCentreY, kShotParamCentreZ})
    if (mask & bit) uninit(0, bit);
  for (std::int32_t bit : {kShotParamRotationX, kShotParamRotationY, kShotParamRotationZ})
    if (mask & bit) uninit(1, bit);
  for (std::int32_t bit : {kShotParamPrincipalX, kShotParamPrincipalY})
    if (mask & bit) uninit(2, bit);
  if (mask & kShotParamAspect) uninit(3, kShotParamAspect);
  if (mask & kShotParamFocal) uninit(4, kShotParamFocal);
  // Distortion is uninitialised as one node rather than through its leaves, so this works for
  // whatever node type sits in the slot.
  if ((mask & kShotParamDistortion) && !shared.count(shot->GetChild(5)) && shot->GetChild(5))
    shot->GetChild(5)->UninitialiseUp();
  // Whatever the mask, the shot no longer counts as reference, constrained or solved. With its
  // constraint entry gone, LockShotParameters may free bits it refused to free before.
  referenceShots.erase(shotId);
  appliedConstraints.erase(shotId);
  solvedShots[shotId] = false;
  return kCalibDone;
}

// Builds the mask by starting from all bits and striking out each group found unlocked. A failed
// query, such as for an unknown shot, counts as unlocked. The aspect is not queried.
std::int32_t CdnCalibEngine::GetShotLockMask(int shotId, bool lockedSense) {
  auto locked = [&](int group) {
    bool value = false;
    return IsShotParamLocked(shotId, group, value) == kCalibDone && value;
  };
  std::int32_t mask = locked(4) ? kShotParamAll : kShotParamAll & ~kShotParamFocal;
  if (!locked(5)) mask &= ~kShotParamDistortion;
  if (!locked(2)) mask &= ~kShotParamPrincipal;
  if (!locked(0)) mask &= ~kShotParamCentre;
  if (!locked(1)) mask &= ~kShotParamRotation;
  // The other sense is the plain bitwise complement, so bits outside kShotParamAll are set in it
  // too.
  return lockedSense ? mask : ~mask;
}

// ---------------------------------------------------------- graph building

bool CdnCalibEngine::AddShot(std::int32_t model, int shotId, const CdnScanDevice_Itf* device, int centreSource,
                             int rotationSource, int principalSource, int focalSource, int aspectSource,
                             int distortionSource) {
  if (m_shots->GetChild(shotId)) return false;
  CdnNodeShot* shot = CdnCreateShotNode(model, options.rotationTransposed != 0, shotId);
  // The shot is its own father while it is being built, so that it stays referenced before the map
  // takes it. The failure path below gives up this reference as well.
  shot->AddFather(shot);
  shot->SetDevice(device);
  static const char* const names[6] = {"optical center", "rotation",     "principal point",
                                       "aspect ratio",   "focal length", "distortion"};
  // Each pair is slot number and source. Focal length (slot 4) is set before aspect (slot 3); the
  // names are looked up by slot, not by position in this table.
  const int order[6][2] = {{0, centreSource}, {1, rotationSource}, {2, principalSource},
                           {4, focalSource},  {3, aspectSource},   {5, distortionSource}};
  for (const auto& slot : order) {
    const int k = slot[0];
    CdnENode* child = nullptr;
    if (CdnNodeShot* source = GetShotNode(slot[1])) child = source->GetChild(k);
    if (!child) {
      switch (k) {
        case 0:
        case 5: child = CdnCreateVector3Node(true); break;
        case 2: child = CdnCreateVector2Node(true); break;
        case 3:
        case 4: child = CdnCreateScalarLeaf(true); break;
        default: child = CdnCreateRotationNode(options.rotationOrder, options.rotationFlag); break;
      }
      child->SetName(names[k]);
    }
    if (!shot->SetChild(k, child)) {
      // A fresh child that the shot refused has no father and would be lost, so it is deleted
      // here. A shared one still belongs to its source shot and must survive.
      if (child->IsUnreferenced()) delete child;
      shot->RemoveFather(shot);
      return false;
    }
  }
  // The map takes the shot before the self-reference is dropped; in the other order nothing would
  // hold the shot in between.
  m_shots->SetChild(shotId, shot);
  shot->RemoveFather(shot);
  return true;
}

// Like AddShot, but only the centre and rotation can be shared. The principal point and distortion
// get nodes of their own, which are set to constants and locked.
bool CdnCalibEngine::AddPanoramicShot(std::int32_t model, int shotId, const CdnScanDevice_Itf* device, int centreSource,
                                      int rotationSource) {
  if (m_shots->GetChild(shotId)) return false;
  CdnNodePanoramicShot* shot = CdnCreatePanoramicShotNode(model, options.rotationTransposed != 0, shotId);
  shot->AddFather(shot);
  shot->SetDevice(device);
  // Takes over `fresh`: it goes into the slot, or is deleted when the source shot already provides
  // a node. Callers must not use a `fresh` passed with a real source afterwards.
  auto share = [&](int k, int source, CdnENode* fresh, const char* name) {
    CdnENode* child = nullptr;
    if (CdnNodeShot* other = GetShotNode(source)) child = other->GetChild(k);
    if (!child) {
      child = fresh;
      child->SetName(name);
    } else {
      delete fresh;
    }
    return shot->SetChild(k, child);
  };
  CdnENode_s2* principal = CdnCreateVector2Node(true);
  CdnENode_s3* distortion = CdnCreateVector3Node(true);
  // The last two calls pass -1 as source to get the fresh nodes into the shot, since `principal`
  // and `distortion` are still written to below.
  if (!share(0, centreSource, CdnCreateVector3Node(true), "optical center") ||
      !share(1, rotationSource, CdnCreateRotationNode(options.rotationOrder, options.rotationFlag), "rotation") ||
      !share(2, -1, principal, "principal point") || !share(5, -1, distortion, "distortion")) {
    shot->RemoveFather(shot);
    return false;
  }
  distortion->SetComponents({0.0, 0.0, 0.0});
  // Slot 4 is not filled by this method, so the focal length is set just when the shot already has
  // a scalar leaf there.
  if (auto* focal = dynamic_cast<CdnENodeLeafDouble*>(shot->GetChild(4))) focal->SetValue(1.0);
  principal->SetComponents({0.5, 0.5});
  // Locked so that an adjustment does not move the constants just set.
  CdnEVisitorLockSetter locker(true, true);
  locker.Visit(principal);
  locker.Visit(distortion);
  m_shots->SetChild(shotId, shot);
  shot->RemoveFather(shot);
  return true;
}

// Creates nodes for observed points that have none; existing nodes are kept with their values, and
// nodes without observations are not removed. It can be called again after observations or shots
// were added.
void CdnCalibEngine::SyncPointsWithObservations() {
  if (!m_observations) return;
  for (const auto& entry : m_observations->Backward()) {
    if (entry.second.empty()) continue;
    if (!GetPointNode(entry.first)) m_points->SetChild(entry.first, CdnCreateVector3Node(true));
    if (options.useSecondaryObservations) CreatePointResiduals(entry.first);
  }
}

// Observations whose shot is not in the graph yet are passed over, so shots have to be added
// before their residuals can exist.
void CdnCalibEngine::CreatePointResiduals(int pointId) {
  if (!m_observations) return;
  auto found = m_observations->Backward().find(pointId);
  if (found == m_observations->Backward().end()) return;
  for (const auto& obs : found->second)
    CreateObservationResidual(pointId, obs.first);
}

void CdnCalibEngine::CreateObservationResidual(int pointId, int shotId) {
  CdnENode* existing = nullptr;
  // A pair that already has a residual is left as it is, which makes repeated calls harmless and
  // keeps a self-held node from being replaced without release.
  if (!m_observations || m_secondaryObservations->Get(shotId, pointId, existing)) return;
  CdnNodeShot* shot = GetShotNode(shotId);
  CdnENode* point = m_points->GetChild(pointId);
  if (!shot || !point) return;
  // The new residual holds a reference on itself, and the store merely records the pointer;
  // RemovePointResiduals must end that reference before the entry goes.
  m_secondaryObservations->Insert(
      shotId, pointId,
      CdnMakeObservationResidual(*m_observations, m_extraObservations.get(), shot, point, pointId, shotId, this));
}

void CdnCalibEngine::RemovePointResiduals(int pointId) {
  auto found = m_secondaryObservations->Backward().find(pointId);
  if (found == m_secondaryObservations->Backward().end()) return;
  // Gives up the residual's reference on itself. This comes before the entries are erased, since
  // `found` points into the store and the pointers would be gone afterwards.
  for (const auto& entry : found->second)
    if (entry.second) entry.second->RemoveFather(entry.second);
  m_secondaryObservations->RemoveSecondKey(pointId);
}

// True for an empty set.
bool CdnCalibEngine::AllArePointNodes(const std::set<int>& ids) const {
  for (int id : ids)
    if (!GetPointNode(id)) return false;
  return true;
}

// Makes the points use one common leaf for an axis, for instance index 2 to keep them at one
// height: from then on a change to that coordinate in one point shows in all of them, and the
// solver sees one unknown.
CdnCalibResult CdnCalibEngine::SharePointCoordinate(const std::set<int>& ids, int source, int index) {
  CdnENode_s3* from = GetPointNode(source);
  // Everything is checked before the first change, so a bad id leaves all points as they were.
  if (!from || !AllArePointNodes(ids) || index < 0 || index > 2) return kCalibFailed;
  for (int id : ids)
    if (id != source) GetPointNode(id)->SetChild(index, from->GetChild(index));
  return kCalibDone;
}

// Bounds are keyed by node, so this has to run again after slot nodes are replaced or constraints
// change. With constraints disabled the map simply stays empty.
void CdnCalibEngine::RebuildParameterBounds() {
  parameterBounds.clear();
  if (!constraintsEnabled) return;
  for (auto& entry : cameraConstraints) {
    CdnNodeShot* shot = GetShotNode(entry.first);
    if (!shot || !appliedConstraints.count(entry.first)) continue;
    CdnCameraConstraintRecord& record = entry.second;
    auto bound = [&](std::int32_t bit, CdnENode* node) {
      // Only soft constraints become bounds here; fixed parameters are kept by their locks
      // instead.
      if (!node || !record.IsSoft(bit)) return;
      double lower, upper;
      record.Bounds(bit, lower, upper);
      parameterBounds[node] = {lower, upper};
    };
    // Shifting the X bit by i relies on the X, Y and Z flags being consecutive bits, for the
    // centre as for the rotation below.
    if (auto* centre = dynamic_cast<CdnENode_s3*>(shot->GetChild(0)); centre && (record.mask & kShotParamCentre))
      for (int i = 0; i < 3; ++i)
        bound(kShotParamCentreX << i, centre->GetChild(i));
    if (record.mask & kShotParamRotation) {
      // For order 1 the rotation node's own children are the constrained angles. For other orders
      // the limits are handed to the shot's modifier transform, and parameterBounds gets no entry
      // for them.
      if (options.rotationOrder == 1) {
        if (CdnENodeGeneral3Rotation* rotation = shot->GetRotationNode())
          for (int i = 0; i < 3; ++i)
            bound(kShotParamRotationX << i, rotation->GetChild(i));
      } else {
        CdnENodeTransfo3dDefault* transform = shot->GetModifierNode();
        if (!transform) continue;
        for (int i = 0; i < 3; ++i) {
          const std::int32_t bit = kShotParamRotationX << i;
          // Takes each masked angle that is not free, so a fixed one gets its limits here too,
          // unlike in `bound`.
          if (!(record.mask & bit) || record.IsFree(bit)) continue;
          double lower, upper;
          record.Bounds(bit, lower, upper);
          transform->SetBounds(i, true, lower, upper);
        }
      }
    }
    bound(kShotParamFocal, shot->GetChild(4));
    bound(kShotParamAspect, shot->GetChild(3));
    bound(kShotParamDistortion, shot->GetChild(5));
    if (auto* principal = dynamic_cast<CdnENode_s2*>(shot->GetChild(2))) {
      bound(kShotParamPrincipalX, principal->GetChild(0));
      bound(kShotParamPrincipalY, principal->GetChild(1));
    }
  }
}

void CdnCalibEngine::RemoveAllPoints() { m_points->RemoveAllChildren(); }
void CdnCalibEngine::RemoveAllShots() { m_shots->RemoveAllChildren(); }

void CdnCalibEngine::GetPointIds(std::set<int>& ids) const {
  for (const auto& entry : m_points->Children())
    if (entry.second) ids.insert(entry.first);
}

// Adds to `ids` without clearing it. The other getters of ids and nodes next to it do the same.
void CdnCalibEngine::GetInitialisedPointIds(std::set<int>& ids) const {
  for (const auto& entry : m_points->Children())
    if (entry.second && entry.second->IsInit()) ids.insert(entry.first);
}

void CdnCalibEngine::GetInitialisedShotIds(std::set<int>& ids) const {
  for (const auto& entry : m_shots->Children())
    if (entry.second && entry.second->IsInit()) ids.insert(entry.first);
}

void CdnCalibEngine::GetInitialisedPointNodes(std::map<int, CdnENode_s3*>& nodes) const {
  for (const auto& entry : m_points->Children())
    if (auto* point = dynamic_cast<CdnENode_s3*>(entry.second); point && point->IsInit()) nodes[entry.first] = point;
}

// ------------------------------------------------------------------ m_points

CdnCalibResult CdnCalibEngine::GetPointCoord(int pointId, int index, double& out) {
  // Brings the map up to date before the leaf is read, as inputs may have been written since the
  // last update.
  m_points->Update();
  CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(m_points->GetChild(pointId), index);
  if (!leaf || !leaf->IsInit()) return kCalibFailed;
  out = *leaf->GetValue();
  return kCalibDone;
}

// Writes the leaf without asking for its lock and without updating the nodes above it. If the leaf
// is shared through SharePointCoordinate, the other points move along this axis too.
CdnCalibResult CdnCalibEngine::SetPointCoord(int pointId, int index, double value) {
  CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(m_points->GetChild(pointId), index);
  if (!leaf) return kCalibFailed;
  leaf->SetValue(value);
  return kCalibDone;
}

CdnCalibResult CdnCalibEngine::UninitPointCoord(int pointId, int index) {
  if (!GetPointNode(pointId)) return kCalibFailed;
  CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(m_points->GetChild(pointId), index);
  if (!leaf) return kCalibFailed;
  leaf->UninitialiseUp();
  return kCalibDone;
}

// Acts on the leaf itself, so for a shared coordinate the lock holds for every point using it.
CdnCalibResult CdnCalibEngine::SetPointCoordLock(int pointId, int index, bool lock) {
  CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(m_points->GetChild(pointId), index);
  if (!leaf) return kCalibFailed;
  CdnEVisitorLockSetter setter(lock, true);
  setter.Visit(leaf);
  return kCalibDone;
}

// Writes the three leaves and then updates the point once, which spares an update per coordinate.
CdnCalibResult CdnCalibEngine::SetPoint(int pointId, double x, double y, double z) {
  const double v[3] = {x, y, z};
  for (int i = 0; i < 3; ++i)
    if (SetPointCoord(pointId, i, v[i]) != kCalibDone) return kCalibFailed;
  if (CdnENode* node = m_points->GetChild(pointId)) node->Update();
  return kCalibDone;
}

// One update serves all three coordinates, whereas GetPointPosition goes through GetPointCoord and
// updates for each. On failure, coordinates read before the failing one are already in `out`.
CdnCalibResult CdnCalibEngine::GetPoint(int pointId, double* out) {
  m_points->Update();
  for (int i = 0; i < 3; ++i) {
    CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(m_points->GetChild(pointId), i);
    if (!leaf || !leaf->IsInit()) return kCalibFailed;
    out[i] = *leaf->GetValue();
  }
  return kCalibDone;
}

CdnCalibResult CdnCalibEngine::GetPointPosition(int pointId, double* out) {
  for (int i = 0; i < 3; ++i)
    if (GetPointCoord(pointId, i, out[i]) != kCalibDone) return kCalibFailed;
  return kCalibDone;
}

// The factor that brings two points to the wanted distance. For points (0, 0, 0) and (3, 4, 0) and
// a distance of 10 it is 10 / 5 = 2. Coinciding points are refused, as no factor could separate
// them.
CdnCalibResult CdnCalibEngine::GetScaleForDistance(int a, int b, double distance, double& scale) {
  if (a == b || std::fabs(distance) < 1e-10) return kCalibFailed;
  double pa[3], pb[3];
  if (GetPointPosition(a, pa) != kCalibDone || GetPointPosition(b, pb) != kCalibDone) return kCalibFailed;
  const double d = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                             (pa[2] - pb[2]) * (pa[2] - pb[2]));
  if (d < 1e-10) return kCalibFailed;
  scale = distance / d;
  return kCalibDone;
}

// -------------------------------------------------------------- transforms

CdnCalibResult TransformPoint(const mthMat& m, const double* p, double* out) {
  // The result is gathered in r first, so `p` and `out` may be the same array. A homogeneous
  // coordinate near zero would send the point to infinity and is refused before `out` is written.
  double r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = matAt(m, i, 0) * p[0] + matAt(m, i, 1) * p[1] + matAt(m, i, 2) * p[2] + matAt(m, i, 3);
  if (std::fabs(r[3]) < 1e-10) return kCalibDegenerate;
  for (int i = 0; i < 3; ++i)
    out[i] = r[i] / r[3];
  return kCalibDone;
}

// Moves initialised points and shots by a similarity given as a 4 by 4 matrix, in such a way that
// the images stay the same. Locks do not hold anything back.
CdnCalibResult CdnCalibEngine::TransformScene(const mthMat& m, bool force) {
  (void)force;
  if (m.rows != 4 || m.cols != 4 || !m.values) return kCalibDegenerate;
  m_points->Update();
  std::map<int, CdnENode_s3*> nodes;
  GetInitialisedPointNodes(nodes);
  // All new positions are computed before the first is stored, so a point that cannot be
  // transformed leaves the scene unchanged.
  std::map<int, CdnVect3<double>> moved;
  for (const auto& entry : nodes) {
    const CdnVect3<double>& p = *entry.second->GetValue();
    const double in[3] = {p.x, p.y, p.z};
    double out[3];
    const CdnCalibResult result = TransformPoint(m, in, out);
    if (result != kCalibDone) return result;
    moved[entry.first] = {out[0], out[1], out[2]};
  }
  for (const auto& entry : moved)
    nodes[entry.first]->SetComponents(entry.second);
  m_points->Update();

  // Rotation part of the similarity, normalised to unit scale. A camera's
  // world-to-camera rotation must absorb its transpose: R' (X' - c') =
  // R Rn^T (s Rn (X - c)) = s R (X - c), so images are unchanged.
  CdnMatrix33 rn;
  double frob = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      frob += matAt(m, i, j) * matAt(m, i, j);
  // For a scaled rotation sR the nine squares add up to 3 s², so this gives s back. A scaling by 2
  // has the sum 12, and sqrt(12) / sqrt(3) = 2.
  const double s = std::sqrt(frob) / std::sqrt(3.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      rn(i, j) = s > 0.0 ? matAt(m, i, j) / s : 0.0;
  // With a negative homogeneous scale (the mirror) the point map is this
  // rotation composed with a point reflection, which leaves every image
  // unchanged with the rotation as is.

  m_shots->Update();
  // Shots may share a centre or rotation node. Each node is transformed once, however many shots
  // use it; otherwise a centre shared by two shots would be scaled by 4 when scaling by 2.
  std::set<CdnENode*> doneCentres, doneRotations;
  // Centres that are different nodes may still share a coordinate leaf, whose value is already the
  // new one once the first centre is done. The old values are remembered by leaf. When scaling by
  // 2 with a common z of 5, the first centre writes 10, and the second takes 5 from here and also
  // arrives at 10, not 20.
  std::map<CdnENode*, CdnVect3<double>> remembered;
  for (const auto& entry : m_shots->Children()) {
    auto* shot = dynamic_cast<CdnNodeShot*>(entry.second);
    if (!shot || !shot->IsInit()) continue;
    auto* centre = dynamic_cast<CdnENode_s3*>(shot->GetChild(0));
    if (centre && doneCentres.insert(centre).second) {
      CdnVect3<double> value = *centre->GetValue();
      std::set<CdnENode*> shared;
      centre->CollectSharedChildren(shared);
      for (int i = 0; i < 3; ++i) {
        CdnENode* leaf = centre->GetChild(i);
        if (!shared.count(leaf)) continue;
        auto found = remembered.find(leaf);
        if (found == remembered.end())
          remembered[leaf] = value;
        else
          value[i] = found->second[i];
      }
      const double in[3] = {value.x, value.y, value.z};
      double out[3];
      const CdnCalibResult result = TransformPoint(m, in, out);
      if (result != kCalibDone) return result;
      // Forced, because a locked centre must follow the points or its image would change.
      SetShotParam(entry.first, 0, out, true);
    }
    CdnENode* rotation = shot->GetChild(1);
    if (rotation && doneRotations.insert(rotation).second) {
      // The centre has just been rewritten, so the shot is updated before its rotation is read,
      // and again after the new one is set.
      shot->Update();
      CdnEMatrixRot3 current;
      shot->GetRotation(current);
      shot->SetCameraRotation(current * rn.Transposed(), options.rotationOrder, options.rotationFlag);
      shot->Update();
    }
  }
  return kCalibDone;
}

// Scales about the world origin: points and centres are multiplied, while for a positive factor
// the normalised rotation is the identity and the cameras keep their orientation.
CdnCalibResult CdnCalibEngine::ScaleScene(double scale) {
  double v[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
  const mthMat m{4, 4, 0, v};
  return TransformScene(m, true);
}

CdnCalibResult CdnCalibEngine::ScaleToDistance(int a, int b, double distance) {
  double scale = 1.0;
  const CdnCalibResult result = GetScaleForDistance(a, b, distance, scale);
  return result == kCalibDone ? ScaleScene(scale) : result;
}

// Builds the rigid transform that moves `o` to zero, puts `a` exactly on the positive axis `ia`,
// and puts `b` in the plane of `ia` and `ib`, on the positive side of `ib`. The axes are 0 to 2
// and must differ. `out` must come with its storage and is written only on success.
CdnCalibResult FrameTransform(const double* o, const double* a, int ia, const double* b, int ib, mthMat& out) {
  if (ia == ib || out.rows != 4 || out.cols != 4 || !out.values) return kCalibDegenerate;
  auto unitAxis = [](int i) {
    return i == 0 ? CdnVect3<double>{1, 0, 0} : i == 1 ? CdnVect3<double>{0, 1, 0} : CdnVect3<double>{0, 0, 1};
  };
  auto unit = [](const CdnVect3<double>& v, CdnVect3<double>& u) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written so that a NaN length fails as well.
    if (!(n > 1e-12)) return false;
    u = v / n;
    return true;
  };
  const CdnVect3<double> O{o[0], o[1], o[2]};
  CdnVect3<double> u, v, w, t;
  // w is the normal of the plane through the three points, and t is the direction in that plane at
  // right angles to u, on the side of `b`. If `a` and `b` lie in line with `o`, the first cross
  // product vanishes and no frame exists.
  if (!unit(CdnVect3<double>{a[0], a[1], a[2]} - O, u) || !unit(CdnVect3<double>{b[0], b[1], b[2]} - O, v) ||
      !unit(u.Cross(v), w) || !unit(w.Cross(u), t))
    return kCalibDegenerate;
  // The third target is the cross product too, so both frames have the same handedness and the
  // result is a pure rotation. For axes 1 and 0 it is -z.
  const CdnVect3<double> ea = unitAxis(ia), eb = unitAxis(ib), ec = ea.Cross(eb);
  // F = [u t w | O] is rigid, so F^-1 = [F3^T | -F3^T O].
  const CdnVect3<double> cols[3] = {u, t, w};
  const CdnVect3<double> targets[3] = {ea, eb, ec};
  double rows[3][4];
  for (int r = 0; r < 3; ++r) {
    // Row r of T3 * F3^T: sum_k targets[k][r] * cols[k]^T.
    CdnVect3<double> row{0, 0, 0};
    for (int k = 0; k < 3; ++k)
      row += cols[k] * targets[k][r];
    rows[r][0] = row.x;
    rows[r][1] = row.y;
    rows[r][2] = row.z;
    // Example for axes 0 and 1: o = (1, 0, 0), a = (1, 2, 0) and b = (0, 0, 0) give u = (0, 1, 0)
    // and t = (-1, 0, 0). The rows become (0, 1, 0 | 0) and (-1, 0, 0 | 1), which take `a` to (2,
    // 0, 0) and `b` to (0, 1, 0).
    rows[r][3] = -(row.x * O.x + row.y * O.y + row.z * O.z);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      matAt(out, r, c) = rows[r][c];
  matAt(out, 3, 0) = matAt(out, 3, 1) = matAt(out, 3, 2) = 0.0;
  matAt(out, 3, 3) = 1.0;
  return kCalibDone;
}

CdnCalibResult CdnCalibEngine::AlignToFrame(const double* origin, const double* dirA, int axisA, const double* dirB,
                                            int axisB) {
  // FrameTransform expects points, so the directions are attached to the origin; their length does
  // not matter because they are normalised there.
  const double a[3] = {origin[0] + dirA[0], origin[1] + dirA[1], origin[2] + dirA[2]};
  const double b[3] = {origin[0] + dirB[0], origin[1] + dirB[1], origin[2] + dirB[2]};
  double v[16];
  mthMat m{4, 4, 0, v};
  const CdnCalibResult result = FrameTransform(origin, a, axisA, b, axisB, m);
  return result == kCalibDone ? TransformScene(m, true) : result;
}

// Each axis gives a direction from its points, and the two directions at the origin point define
// the frame. Ids that repeat are degenerate, while a point without a position gives kCalibNoFrame,
// so the caller can tell a bad definition from an unsolved scene.
CdnCalibResult CdnCalibEngine::ComputeAxesFrame(int originId, const CdnCoordAxis_Itf* first,
                                                const CdnCoordAxis_Itf* second, mthMat& out) {
  if (!first || !second) return kCalibDegenerate;
  CdnCalibEnginePointAccessor accessor(this);
  auto read = [&](int id, CdnVect3<double>& p) {
    double v[3];
    if (accessor.GetPoint(id, v) != kCalibDone) return false;
    p = {v[0], v[1], v[2]};
    return true;
  };
  CdnVect3<double> directions[2];
  const CdnCoordAxis_Itf* axes[2] = {first, second};
  for (int a = 0; a < 2; ++a) {
    std::vector<std::int32_t> ids;
    axes[a]->GetPoints(ids);
    // Pads a short list so that the three entries can be indexed. Missing ids become -1, so two
    // missing ones compare as equal and are refused as degenerate.
    ids.resize(3, -1);
    CdnVect3<double> p0, p1, p2;
    switch (axes[a]->GetDefinition()) {
      // Definition 0 runs from the origin point to the axis point, 1 from the first point to the
      // second, and the default is the normal of the plane through three points, whose sign
      // follows their order.
      case 0:
        if (ids[0] == originId) return kCalibDegenerate;
        if (!read(ids[0], p0) || !read(originId, p1)) return kCalibNoFrame;
        directions[a] = p0 - p1;
        break;
      case 1:
        if (ids[0] == ids[1]) return kCalibDegenerate;
        if (!read(ids[0], p0) || !read(ids[1], p1)) return kCalibNoFrame;
        directions[a] = p1 - p0;
        break;
      default:
        if (ids[0] == ids[1] || ids[0] == ids[2] || ids[1] == ids[2]) return kCalibDegenerate;
        if (!read(ids[0], p0) || !read(ids[1], p1) || !read(ids[2], p2)) return kCalibNoFrame;
        directions[a] = (p1 - p0).Cross(p2 - p0);
        break;
    }
  }
  CdnVect3<double> origin;
  if (!read(originId, origin)) return kCalibNoFrame;
  const CdnVect3<double> a = origin + directions[0], b = origin + directions[1];
  const double o[3] = {origin.x, origin.y, origin.z}, pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  return FrameTransform(o, pa, first->GetAxis(), pb, second->GetAxis(), out);
}

// The scene is touched only if the frame could be computed; otherwise the reason is passed on.
CdnCalibResult CdnCalibEngine::AlignToAxes(int originId, const CdnCoordAxis_Itf* first,
                                           const CdnCoordAxis_Itf* second) {
  double v[16];
  mthMat m{4, 4, 0, v};
  const CdnCalibResult result = ComputeAxesFrame(originId, first, second, m);
  return result == kCalibDone ? TransformScene(m, true) : result;
}

void CdnCalibEngine::MirrorScene() {
  // The last element is -1, so the division in TransformPoint flips all signs once more: (1, 2, 3)
  // becomes (-1, -2, 3, -1) and then (1, 2, -3).
  double v[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1};
  const mthMat m{4, 4, 0, v};
  TransformScene(m, true);
}

// Images alone do not tell a scene from its mirrored counterpart with the points behind the
// cameras. This lets the observations vote and mirrors the scene if most points lie behind.
void CdnCalibEngine::MirrorIfBehind() {
  if (constraintsEnabled)
    for (const auto& entry : cameraConstraints)
      if (entry.second.mask & kShotParamPose) return;
  if (!m_observations) return;
  std::map<int, CdnVect3<double>> positions;
  std::map<int, CdnCamParam> cameras;
  GetPoints(positions);
  GetCameras(cameras);
  int front = 0, behind = 0;
  forEachObservation(*m_observations, cameras, positions,
                     [&](const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& point) {
                       // The viewing ray in world space. A positive product with the vector from
                       // camera to point means that the point lies in front along its own pixel's
                       // ray; zero counts as behind.
                       const CdnVect3<double> ray = camera.rotation * camera.Unproject(pixel);
                       const CdnVect3<double> d = point - camera.position;
                       if (d.x * ray.x + d.y * ray.y + d.z * ray.z > 0.0)
                         ++front;
                       else
                         ++behind;
                     });
  // A tie leaves the scene as it is, and so does having no usable observation, where both counts
  // are 0.
  if (front < behind) MirrorScene();
}

// ----------------------------------------------------------- triangulation

CdnCalibResult CdnCalibEngine::TriangulatePoint(int pointId, bool refine) {
  CdnENode_s3* point = GetPointNode(pointId);
  if (!point || !m_observations) return kCalibFailed;
  auto found = m_observations->Backward().find(pointId);
  if (found == m_observations->Backward().end() || found->second.empty()) return kCalibFailed;
  std::set<int> used;
  std::vector<CdnVect3<double>> origins, directions;
  for (const auto& obs : found->second) {
    CdnNodeShot* shot = GetShotNode(obs.first);
    if (!shot || !shot->IsInit()) continue;
    used.insert(obs.first);
    shot->Update();
    const CdnCamParam record = shot->MakeCamParam();
    const double pixel[2] = {obs.second.x, obs.second.y};
    double ray[3];
    record.GetPixelRay(ray, pixel);
    const double len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    // A ray without a usable length, NaN included, cannot be normalised and is left out of the
    // intersection.
    if (!(len > 0.0)) continue;
    origins.push_back(record.position);
    directions.push_back({ray[0] / len, ray[1] / len, ray[2] / len});
  }
  // Coordinates that already have a value are kept as given and only the others are solved for. To
  // triangulate a point entirely anew, its coordinates must first go through UninitPointCoord.
  bool fixed[3];
  double values[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    CdnENodeLeaf<double>* leaf = point->GetComponentLeaf(i);
    fixed[i] = leaf && leaf->IsInit();
    if (fixed[i]) values[i] = *leaf->GetValue();
  }
  CdnVect3<double> position;
  if (!IntersectRaysWithFixedAxes(origins, directions, fixed, values, position)) return kCalibFailed;
  // The exact origin is a legitimate result when shots contributed; without any it just means that
  // nothing was computed.
  if (position.x == 0.0 && position.y == 0.0 && position.z == 0.0 && used.empty()) return kCalibFailed;
  for (int i = 0; i < 3; ++i)
    if (SetPointCoord(pointId, i, position[i]) != kCalibDone) return kCalibFailed;
  point->Update();
  // Keeps OnIteration from reporting the small run on a single point.
  options.quiet = true;
  if (refine) RefinePoint(pointId, used);
  options.quiet = false;
  return kCalibDone;
}

// Adjusts points with the cameras held still. Points without a position have no starting value and
// are dropped; if none is left, the call fails.
CdnCalibResult CdnCalibEngine::RefinePoints(const std::set<int>& pointIds, const std::set<int>& shotIds) {
  std::set<int> ready;
  for (int id : pointIds)
    if (CdnENode_s3* point = GetPointNode(id); point && point->IsInit()) ready.insert(id);
  if (ready.empty() || !m_observations || !OptionsAllowRun("CdnCalibEngine::RefinePoints()")) return kCalibFailed;
  CdnBundleSolve solve = CdnBundleSolveOver(*this);
  // The empty set stands for the free shots: the given shots supply observations but do not move.
  switch (solve.Solve(shotIds, ready, {}, ready, options.tolerance, CdnBundleFlag::kClear)) {
    case CdnEMinimizer::kFinished: return kCalibDone;
    case CdnEMinimizer::kStopped: return kCalibStopped;
    default: return kCalibFailed;
  }
}

CdnCalibResult CdnCalibEngine::RefinePoint(int pointId, const std::set<int>& shotIds) {
  return RefinePoints({pointId}, shotIds);
}

// First in the order of the observation store, not the best placed; shots that are missing or
// uninitialised are passed over.
CdnNodeShot* CdnCalibEngine::FirstObservingShot(int pointId) const {
  if (!m_observations) return nullptr;
  auto found = m_observations->Backward().find(pointId);
  if (found == m_observations->Backward().end()) return nullptr;
  for (const auto& obs : found->second)
    if (CdnNodeShot* shot = GetShotNode(obs.first); shot && shot->IsInit()) return shot;
  return nullptr;
}

// -------------------------------------------------------------- statistics

CdnCalibResult CdnCalibEngine::MeanReprojectionError(const std::set<int>& shotIds, const std::set<int>& pointIds,
                                                     int flag, double& mean) {
  double value = -1.0;
  // From 50 points on the residuals are computed straight from the camera records, without making
  // a graph node per observation. Smaller sets go through the graph, where `flag` chooses weighted
  // residuals.
  if (pointIds.size() > 49) {
    std::map<int, CdnVect3<double>> kept;
    for (int id : pointIds) {
      double p[3];
      if (GetPointPosition(id, p) == kCalibDone) kept[id] = {p[0], p[1], p[2]};
    }
    std::map<int, CdnCamParam> cameras;
    for (int id : shotIds) {
      CdnCamParam record;
      if (GetShotCamParam(id, record) == kCalibDone) cameras[id] = record;
    }
    double sum = 0.0;
    int count = 0;
    if (m_observations)
      forEachObservation(*m_observations, cameras, kept,
                         [&](const CdnCamParam& camera, const double* pixel, const CdnVect3<double>& point) {
                           const CdnVect3<double> r = ReprojectionResidual(camera, pixel, point);
                           sum += std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
                           ++count;
                         });
    // No observation between the sets is a failure, not a NaN mean.
    if (count > 0) value = sum / count;
  } else if (m_observations) {
    value = MeanObservationResidual(
        *m_observations, options.useSecondaryObservations ? m_secondaryObservations.get() : nullptr,
        m_extraObservations.get(), m_shots.get(), m_points.get(), shotIds, pointIds, flag != 0);
  }
  // Catches both the -1 that stands for no observation and a NaN, since neither satisfies the
  // comparison.
  if (!(value >= 0.0)) return kCalibFailed;
  mean = value;
  return kCalibDone;
}

}  // namespace calibration
}  // namespace zp
