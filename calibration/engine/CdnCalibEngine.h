// Core of every calibration run: one problem as a graph (shots, points,
// observation stores), the camera-constraint table, the lock-state stack and
// the minimiser settings. Every operation answers a CdnCalibResult.
//
// Shot parameters are addressed by the bits of CdnShotParamMask. Groups
// (child index of the shot node): 0 centre, 1 rotation, 2 principal point,
// 3 aspect, 4 focal, 5 distortion.
#pragma once

#include "calibration/driver/CdnCalibItf.h"
#include "calibration/engine/CdnCalibResult.h"
#include "calibration/engine/CdnCameraConstraintRecord.h"
#include "calibration/engine/CdnShotParamMask.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnMapMap.h"
#include "calibration/graph/CdnNodeShot.h"
#include "calibration/solver/CdnEMinimizer.h"
#include "geometry/matrix/mthMatrix.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

// The caller's flag of a bundle run, handed through to the solve; it does not
// change the run.
enum class CdnBundleFlag : int { kClear = 0, kSet = 1 };

using CdnObservationStore = CdnMapMap<CdnVect2<double>>;
using CdnResidualStore = CdnMapMap<CdnENode*>;
using CdnCovarianceStore = CdnMapMap<CdnECovariance*>;

// Saved lock flags of subtrees, restored by index.
class CdnLockStateStack {
public:
  // Identifies a parameter leaf by what survives a rebuild of the graph:
  // the shot id and the parameter's bit (kShotParamDistortion with
  // coefficient 0-2), not the leaf's address.
  struct LeafKey {
    std::int32_t shotId;
    std::int32_t bit;
    std::int32_t index;
    bool operator<(const LeafKey& o) const {
      return shotId != o.shotId ? shotId < o.shotId : bit != o.bit ? bit < o.bit : index < o.index;
    }
  };
  struct Entry {
    std::vector<CdnENode*> roots;
    std::map<const CdnENode*, std::uint32_t> savedFlags;
  };

  int Push(CdnENode* root, bool newEntry);
  // index -1 = top. `recordedNodes` maps each recorded lock to its current
  // leaf, which keeps the lock it was given since.
  void Restore(int index, bool pop, const std::map<LeafKey, CdnENode*>& recordedNodes);
  void Pop(int index);

  std::int32_t top = -1;
  std::vector<Entry> entries;
  std::set<LeafKey> recordedLocks;
};

class CdnCalibEngine;

// Pops a lock-state level when it goes out of scope (only when that level
// is still the top).
class CdnLockLevelGuard {
public:
  CdnLockLevelGuard(CdnLockStateStack* stack, int index) : m_stack(stack), m_index(index) {}
  ~CdnLockLevelGuard() {
    if (m_stack) m_stack->Pop(m_index);
  }
  CdnLockLevelGuard(const CdnLockLevelGuard&) = delete;
  CdnLockLevelGuard& operator=(const CdnLockLevelGuard&) = delete;

private:
  CdnLockStateStack* m_stack;
  int m_index;
};

// Screening state of a newly triangulated point.
struct CdnCalibPointRecord {
  // Mean reprojection residual when last measured.
  double residual = 0.0;
  std::uint8_t reserved = 0;
  // Set once the point has been screened.
  std::uint8_t active = 0;
  // Coordinates when last screened.
  CdnVect3<double> position;
  // Camera of the first initialised shot observing the point.
  CdnCamParam camera;
  // Point set of the mean-residual evaluation (the point itself).
  std::set<int> evaluationPoints;
  // Emptied by each screening.
  std::list<int> screeningList;
};

// Reads point positions by id for geometric code. 17 / 23 (13 upstream).
class CdnCalibBasicPointAccessor {
public:
  virtual CdnCalibResult GetPoint(int pointId, double* out) = 0;
  virtual ~CdnCalibBasicPointAccessor() = default;
};

// Releases a node map an engine holds: its children, then the map's
// reference on itself (the last one, which deletes it).
struct CdnNodeMapRelease {
  void operator()(CdnENodeCompositeMap* map) const;
};
using CdnNodeMapHolder = std::unique_ptr<CdnENodeCompositeMap, CdnNodeMapRelease>;

class CdnCalibEngine : public CdnEMinimizerCallback, public CdnCoordType {
public:
  // Settings of the engine's runs, checked before each bundle or
  // calibration run.
  struct Options {
    // Bundles with the analytic Jacobian (the sparse path for large
    // problems); false: MINPACK's forward differences.
    bool useSparseSolve = true;
    // Persistent mode: residual nodes kept in the secondary store.
    bool useSecondaryObservations = false;
    // Parameter tolerance of a bundle (CdnEMinimizer::Options::parameterTolerance).
    double tolerance = 0.001;
    // Iterations of a bundle at most (CdnEMinimizer::Options::iterationLimit).
    std::int32_t maxIterations = 200;
    // Work memory the minimiser's dense path may take, in bytes (0: a
    // quarter of the physical memory); a larger bundle answers
    // kCalibOutOfMemory.
    std::uint64_t denseMemoryBudget = 0;
    // Huber threshold of the image residuals in pixels (0: plain squares).
    double huberThreshold = 0.0;
    // Parametrisation of new rotation nodes (the order codes 0-6 of
    // RotationParams.h) and whether they are relative to a reference.
    std::int32_t rotationOrder = 0;
    bool rotationFlag = true;
    // Shot rotations are kept transposed when not 0.
    std::int32_t rotationTransposed = 0;
    // No residual reports during a bundle.
    bool quiet = false;

    // False with the wrong setting named in *error (when given).
    bool IsValid(std::string* error) const;
  };

  CdnCalibEngine();
  ~CdnCalibEngine() override;
  CdnCalibEngine(const CdnCalibEngine&) = delete;
  CdnCalibEngine& operator=(const CdnCalibEngine&) = delete;

  // Minimiser callbacks.
  void OnIteration(int n, const double* x, int m, const double* fvec) override;
  void KeepParameters(const double* values, int count) override;
  // Continue (true) or stop the running solve.
  virtual bool ReportResidual(double rms) = 0;
  virtual CdnCalibResult DumpToFile(const char* path) = 0;
  // Point relations the bundle turns into residuals; none here.
  virtual void GetPointRelations(std::map<int, CdnPtRelation_Itf*>&) {}
  virtual bool ReportStep(int done, int total) = 0;

  // Locks (lock true) or unlocks the parameters of `mask`; with record and
  // lock the locks outlive lock-state restores. 17 / 23.
  CdnCalibResult LockShotParameters(int shotId, std::int32_t mask, bool lock, bool record);
  // Runs a bundle over the shots and points (all free). 17, 0, 14, 15 or
  // 23.
  CdnCalibResult RunBundleAdjustment(const std::set<int>& shotIds, const std::set<int>& pointIds, CdnBundleFlag flag);
  // Restores a lock-state entry (index -1 = top).
  void RestoreLockState(int index, bool pop);

  // Shot parameter groups.
  CdnCalibResult IsShotParamLocked(int shotId, int group, bool& locked);
  CdnCalibResult SetShotParam(int shotId, int group, const double* values, bool force);
  CdnCalibResult GetShotParam(int shotId, int group, double* out);
  CdnCalibResult SetShotPose(int shotId, const double* worldToCamera34);
  CdnCalibResult GetShotCamParam(int shotId, CdnCamParam& out);
  // Pose, focal (pixels over the device width), distortion, principal
  // point and aspect of a camera record written into the shot; principal
  // point and aspect are locked, the shot marked solved. 17 / 23.
  CdnCalibResult InitShotFromCamParam(int shotId, const CdnScanDevice_Itf& device, const CdnCamParam& record,
                                      bool setFocal);
  void GetCameras(std::map<int, CdnCamParam>& records);
  void GetPoints(std::map<int, CdnVect3<double>>& positions);
  CdnCalibResult UninitShotParams(int shotId, std::int32_t mask);
  std::int32_t GetShotLockMask(int shotId, bool lockedSense);

  // Graph building.
  bool AddShot(std::int32_t model, int shotId, const CdnScanDevice_Itf* device, int centreSource, int rotationSource,
               int principalSource, int focalSource, int aspectSource, int distortionSource);
  bool AddPanoramicShot(std::int32_t model, int shotId, const CdnScanDevice_Itf* device, int centreSource,
                        int rotationSource);
  void SyncPointsWithObservations();
  // Persistent mode: residual nodes kept in secondaryObservations.
  void CreateObservationResidual(int pointId, int shotId);
  void CreatePointResiduals(int pointId);
  void RemovePointResiduals(int pointId);
  // Teardown of the persistent residuals, respectively the covariances.
  void ReleaseSecondaryObservations();
  void ReleaseExtraObservations();
  CdnCalibResult SharePointCoordinate(const std::set<int>& ids, int source, int index);
  bool AllArePointNodes(const std::set<int>& ids) const;
  void RebuildParameterBounds();
  void RemoveAllPoints();
  void RemoveAllShots();
  void GetPointIds(std::set<int>& ids) const;
  void GetInitialisedPointIds(std::set<int>& ids) const;
  void GetInitialisedShotIds(std::set<int>& ids) const;
  void GetInitialisedPointNodes(std::map<int, CdnENode_s3*>& nodes) const;

  // Points.
  CdnCalibResult GetPointCoord(int pointId, int index, double& out);
  CdnCalibResult SetPointCoord(int pointId, int index, double value);
  CdnCalibResult UninitPointCoord(int pointId, int index);
  CdnCalibResult SetPointCoordLock(int pointId, int index, bool lock);
  CdnCalibResult SetPoint(int pointId, double x, double y, double z);
  CdnCalibResult GetPoint(int pointId, double* out);
  CdnCalibResult GetPointPosition(int pointId, double* out);
  CdnCalibResult GetScaleForDistance(int a, int b, double distance, double& scale);

  // Reconstruction transforms (4x4 homogeneous, column vectors).
  CdnCalibResult TransformScene(const mthMat& transform, bool force);
  CdnCalibResult ScaleScene(double scale);
  CdnCalibResult ScaleToDistance(int a, int b, double distance);
  CdnCalibResult AlignToFrame(const double* origin, const double* dirA, int axisA, const double* dirB, int axisB);
  // Frame from the driver's coordinate axes: 17, 12 (degenerate) or 13 (a
  // point is unreadable).
  CdnCalibResult ComputeAxesFrame(int originId, const CdnCoordAxis_Itf* first, const CdnCoordAxis_Itf* second,
                                  mthMat& out);
  CdnCalibResult AlignToAxes(int originId, const CdnCoordAxis_Itf* first, const CdnCoordAxis_Itf* second);
  void MirrorScene();
  void MirrorIfBehind();

  // Camera constraints. Applies the priors of the solved shots not applied
  // yet: the reconstruction is aligned with the position priors (two or
  // more shots), then each shot takes its prior values, fixed ones locked.
  // True when a shot's constraint was applied.
  bool ApplyCameraConstraints();
  // Solves each shot alone (parameters of `freeMask`) against the points,
  // everything else held; failed shots go to `failedShots`. 17 when one
  // shot solved, 23 when none did, 0 when stopped. Lock states restored.
  CdnCalibResult SolveShotsOneByOne(const std::set<int>& shotIds, const std::set<int>& pointIds, std::int32_t freeMask,
                                    std::set<int>& failedShots, bool reportProgress, CdnBundleFlag flag);
  // Locks (or unlocks) the parameter groups that several shots share.
  void LockSharedCameraParameters(bool lock);

  // Triangulation: locates a point from the rays of its observations in
  // initialised shots, keeping its initialised coordinates. 17 / 23.
  CdnCalibResult TriangulatePoint(int pointId, bool refine);
  // Bundle of the point alone against the shots. 17, 0 or 23.
  CdnCalibResult RefinePoint(int pointId, const std::set<int>& shotIds);
  CdnCalibResult RefinePoints(const std::set<int>& pointIds, const std::set<int>& shotIds);
  CdnNodeShot* FirstObservingShot(int pointId) const;

  // Statistics: mean reprojection error of the observations between the
  // shots and points. 23 (mean untouched) when there is none.
  CdnCalibResult MeanReprojectionError(const std::set<int>& shotIds, const std::set<int>& pointIds, int flag,
                                       double& mean);

  // Initialisation from located points. The first (lowest) shot of the set
  // is placed from the points of `pointIds` it observes: three-point pose,
  // iterative pose (known intrinsics) or a linear projection estimate that
  // also yields the free intrinsics. 17, 2 (too few or degenerate
  // correspondences) or 23 (no shot).
  CdnCalibResult InitialiseShotPose(const std::set<int>& shotIds, const std::set<int>& pointIds);
  // The same against every initialised point.
  CdnCalibResult InitialiseShot(const std::set<int>& shotIds);
  // Each existing, uninitialised shot alone; 17 or the last failure code.
  CdnCalibResult InitialiseShots(const std::set<int>& shotIds);
  // Seed pair: the first shot of `shotsA` at the origin with the identity
  // rotation, the first of `shotsB` at the relative pose estimated from the
  // rays of their common points (rotation alone with `rotationOnly`, both
  // centres at the origin). `ambiguous` receives the ambiguity flag of the
  // relative orientation. 17, 1 (intrinsics of a shot not all known),
  // 2 (estimate failed) or 23 (empty set).
  CdnCalibResult InitialiseSeedPair(const std::set<int>& shotsA, const std::set<int>& shotsB,
                                    const std::set<int>& pointIds, bool rotationOnly, std::uint8_t& ambiguous);
  // Parameters of the target shots that have no estimate yet, interpolated
  // along the shot id between the key shots' values. 17 when a group was
  // written, 23 otherwise (or no key shot).
  CdnCalibResult InterpolateShotParameters(const std::set<int>& targetShots, const std::set<int>& keyShots);

  CdnNodeShot* GetShotNode(int shotId) const;
  CdnENode_s3* GetPointNode(int pointId) const;

  // The graph's stores, owned by the engine. The observation store is null
  // until one is given; replacing it first releases the persistent
  // residuals (they read the store).
  CdnObservationStore* GetObservations() const { return m_observations.get(); }
  void SetObservationStore(std::unique_ptr<CdnObservationStore> store);
  // Persistent-mode residual nodes, respectively the observations' covariances.
  CdnResidualStore* GetSecondaryObservations() const { return m_secondaryObservations.get(); }
  CdnCovarianceStore* GetExtraObservations() const { return m_extraObservations.get(); }
  CdnENodeCompositeMap* GetShotMap() const { return m_shots.get(); }
  CdnENodeCompositeMap* GetPointMap() const { return m_points.get(); }
  // The values the minimiser last handed to KeepParameters.
  const std::vector<double>& GetLastParameters() const { return m_lastParameters; }

  Options options;

  std::map<CdnENode*, std::pair<std::int32_t, double>> constraintAccumulators;
  std::map<int, CdnCalibPointRecord> pointRecords;
  std::set<int> referenceShots;
  std::set<int> newPoints;
  bool constraintsEnabled = false;
  CdnCameraConstraintTable cameraConstraints;
  CdnEParameterBoundsMap parameterBounds;
  std::map<int, bool> solvedShots;
  std::set<int> appliedConstraints;
  std::int32_t selectionId = -1;
  std::int32_t seedShotA = -1, seedShotB = -1;
  std::set<int> driverShotMap;
  std::int32_t lockEntry = -1;
  CdnLockStateStack lockStates;
  bool scaleFixed = false;
  std::set<int> seedShots;

protected:
  // The cameras-and-features text dump of the engine family. 17 / 23 when
  // the file cannot be written.
  CdnCalibResult DumpCamerasAndFeatures(const char* path);
  // Whether the options allow a run; if not, the wrong setting is reported
  // as a warning of `run`.
  bool OptionsAllowRun(const char* run) const;

private:
  std::unique_ptr<CdnObservationStore> m_observations;
  std::unique_ptr<CdnResidualStore> m_secondaryObservations;
  std::unique_ptr<CdnCovarianceStore> m_extraObservations;
  CdnNodeMapHolder m_points;
  CdnNodeMapHolder m_shots;
  std::vector<double> m_lastParameters;

  // The reconstruction transform of a row-major 4x4 matrix.
  CdnCalibResult transformWith(const double* m44, bool force);
  bool shotCentre(int shotId, CdnVect3<double>& centre);
  // The leaves of `shotId` selected by one mask bit (distortion: three).
  std::vector<CdnENode*> maskLeaves(CdnNodeShot* shot, std::int32_t bit) const;
  std::map<CdnLockStateStack::LeafKey, CdnENode*> recordedNodes() const;
};

class CdnCalibEnginePointAccessor : public CdnCalibBasicPointAccessor {
public:
  explicit CdnCalibEnginePointAccessor(CdnCalibEngine* engine) : engine(engine) {}
  CdnCalibResult GetPoint(int pointId, double* out) override { return engine->GetPointPosition(pointId, out); }
  CdnCalibEngine* engine;
};

// Observed 2D positions by point id of the given shots (a later shot
// overwrites an earlier one for the same point).
std::map<int, CdnVect2<double>> CollectShotObservations(const std::set<int>& shotIds, const CdnObservationStore& store);
// values[i] into the i-th child leaf of `group`, for i < count.
void SetLeafValues(int count, CdnENode* group, const double* values);
// Rotation taking the rays of the first list onto those of the second (two
// or more pairs, not all parallel to the first).
bool RotationFromRayPairs(const std::vector<CdnVect3<double>>& raysA, const std::vector<CdnVect3<double>>& raysB,
                          CdnMatrix33& rotation);

// r = M (p, 1); 12 when |r4| < 1e-10, else out = r123 / r4 and 17.
CdnCalibResult TransformPoint(const mthMat& m, const double* p, double* out);
// Frame sending O to the origin, A's direction to axis ia and B to the
// plane of axes ia, ib. 12 when ia == ib or the frame is degenerate.
CdnCalibResult FrameTransform(const double* o, const double* a, int ia, const double* b, int ib, mthMat& out);

}  // namespace calibration
}  // namespace zp
