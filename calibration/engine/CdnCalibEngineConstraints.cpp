// Camera constraints of the calibration engine: applying the priors to the
// solved shots (moving, turning and scaling the whole reconstruction onto
// them) and solving shots one at a time with everything else held.
#include "calibration/engine/CdnCalibEngine.h"

#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnPointSetAlignment.h"
#include "calibration/graph/CdnEVisitor.h"
#include "geometry/camera/RotationParams.h"

#include <algorithm>
#include <cmath>

namespace zp {
// Moves a partly solved scene into the frame set by the camera priors and records handled shots in
// appliedConstraints, so a recorded shot is passed over on the next call. SolveShotsOneByOne marks
// a shot in solvedShots after its solve and then calls ApplyCameraConstraints, which skips shots
// without that mark. If priors were applied, values have moved under the solver, so the same shot
// is solved again. Priors that meet no earlier one move the whole scene; later ones may change the
// shot itself. scaleFixed carries the scale decision from one call to the next.
inline namespace calibration {

// The const input is copied because mthMat is handed a writable buffer; that buffer lives until
// TransformScene returns.
CdnCalibResult CdnCalibEngine::transformWith(const double* m44, bool force) {
  double values[16];
  std::copy(m44, m44 + 16, values);
  return TransformScene(mthMat{4, 4, 0, values}, force);
}

// The output is written only on success, so after a failure the caller still holds its earlier
// centre.
bool CdnCalibEngine::shotCentre(int shotId, CdnVect3<double>& centre) {
  double c[3];
  if (GetShotParam(shotId, 0, c) != kCalibDone) return false;
  centre = {c[0], c[1], c[2]};
  return true;
}

bool CdnCalibEngine::ApplyCameraConstraints() {
  // Equal counts are taken to mean that no prior is waiting, which also covers an empty constraint
  // map (0 == 0).
  if (appliedConstraints.size() == cameraConstraints.size() || !constraintsEnabled) return false;

  // For each pose bit, the applied shots that hold it; the centre step below takes its scale
  // reference from here. appliedMask is the union of the applied masks.
  std::map<std::int32_t, std::set<int>> shotsWithBit;
  std::int32_t appliedMask = 0;
  for (int id : appliedConstraints) {
    auto found = cameraConstraints.find(id);
    if (found == cameraConstraints.end()) continue;
    for (std::int32_t bit = kShotParamCentreX; bit <= kShotParamRotationZ; bit <<= 1)
      if (found->second.mask & bit) shotsWithBit[bit].insert(id);
    appliedMask |= found->second.mask;
  }

  // Global alignment of the current centres onto the position priors.
  std::vector<CdnVect3<double>> current, prior;
  // Shots whose priors were applied earlier take part too, so old and new positions are fitted
  // together. A shot needs all three centre coordinates to count.
  for (auto& entry : cameraConstraints) {
    CdnNodeShot* shot = GetShotNode(entry.first);
    CdnVect3<double> c;
    if ((entry.second.mask & kShotParamCentre) != kShotParamCentre || !shot || !shot->IsInit() ||
        !shotCentre(entry.first, c))
      continue;
    current.push_back(c);
    prior.push_back({entry.second.ValueSlot(kShotParamCentreX), entry.second.ValueSlot(kShotParamCentreY),
                     entry.second.ValueSlot(kShotParamCentreZ)});
  }
  bool aligned = false;
  double m[16];
  // Two centres fix direction, scale and position, but not the turn about the line joining them.
  // Centres 2 apart with priors 6 apart give s = 3, and the translation then puts current[0]
  // exactly on prior[0].
  if (current.size() == 2) {
    CdnVect3<double> v = current[1] - current[0], w = prior[1] - prior[0];
    const double lv = v.Length(), lw = w.Length();
    // Coinciding centres cannot be scaled onto distinct priors.
    if (lv > 0.0 && lw > 0.0) {
      v = v / lv;
      w = w / lw;
      const CdnMatrix33 r = BasisFromDirection(w) * BasisFromDirection(v).Transposed();
      const double s = lw / lv;
      SimilarityMatrix(r, s, prior[0] - (r * current[0]) * s, m);
      transformWith(m, false);
      aligned = true;
    }
  } else if (current.size() >= 3 && SimilarityFromPointSets(current, prior, m)) {
    transformWith(m, false);
    aligned = true;
  }

  bool changed = false;
  for (auto& entry : cameraConstraints) {
    const int id = entry.first;
    CdnCameraConstraintRecord& record = entry.second;
    CdnNodeShot* shot = GetShotNode(id);
    auto solved = solvedShots.find(id);
    // An unsolved or uninitialised shot is left out of appliedConstraints, so a later call can
    // still pick it up.
    if (!record.mask || appliedConstraints.count(id) || !shot || !shot->IsInit() || solved == solvedShots.end() ||
        !solved->second)
      continue;

    if ((record.mask & kShotParamRotation) && shot->GetRotationNode()) {
      shot->Update();
      const CdnMatrix33 currentRotation = shot->MakeCamParam().rotation;
      // Angles without a prior keep the values read from the current rotation; only the
      // constrained ones are replaced below.
      double r[9], angles[3];
      currentRotation.ToArray(r);
      EulerXYZFromRotation(r, &angles[0], &angles[1], &angles[2]);
      bool first = (appliedMask & kShotParamPose) == 0;
      for (int i = 0; i < 3; ++i) {
        const std::int32_t bit = kShotParamRotationX << i;
        if (!(record.mask & bit)) continue;
        angles[i] = record.ValueSlot(bit);
        // Once a centre prior has been applied the scene may not be turned as a whole, since that
        // would carry the placed centre away.
        first = (appliedMask & kShotParamCentre) == 0 && (appliedMask & bit) == 0;
        // Rotation locks are set only when rotationOrder is 1.
        LockShotParameters(id, bit, record.IsFixed(bit) && options.rotationOrder == 1, options.rotationOrder == 1);
      }
      appliedMask |= record.mask & kShotParamRotation;
      double q[9];
      RotationFromEulerXYZ(q, &angles[0], &angles[1], &angles[2]);
      const CdnMatrix33 target = CdnMatrix33::FromArray(q);
      if (first) {
        // Turn the whole reconstruction so that this camera takes the prior.
        SimilarityMatrix(target * currentRotation.Transposed(), 1.0, {0, 0, 0}, m);
        transformWith(m, true);
      } else {
        // The target maps camera to world, while the node takes world to camera unless the engine
        // stores rotations transposed.
        shot->GetRotationNode()->SetRotation(options.rotationTransposed ? target : target.Transposed(),
                                             options.rotationOrder, options.rotationFlag);
        shot->Update();
      }
    }

    CdnVect3<double> c;
    if ((record.mask & kShotParamCentre) && shot->GetChild(0) && shotCentre(id, c)) {
      // Coordinates without a prior keep the current value in p, so they add nothing to the
      // translation unless the scene is scaled first.
      CdnVect3<double> p = c;
      double k = 1.0;
      bool translateAll = true, scaleFromPriors = false;
      for (int i = 0; i < 3; ++i) {
        const std::int32_t bit = kShotParamCentreX << i;
        if (!(record.mask & bit)) continue;
        p[i] = record.ValueSlot(bit);
        if (appliedMask & bit) {
          if (scaleFixed) {
            // With the scale settled, moving the scene would disturb the earlier shot on this
            // axis, so the coordinate is written into this shot alone.
            if (CdnENodeLeaf<double>* leaf = GetPointCoordinateLeaf(shot->GetChild(0), i)) leaf->SetValue(p[i]);
            translateAll = false;
          } else {
            CdnVect3<double> cr;
            // A centre bit enters appliedMask together with an entry in shotsWithBit, so the set
            // is not empty here. The lowest shot id serves as the reference.
            const int reference = *shotsWithBit[bit].begin();
            // A reference at the same coordinate gives no scale.
            if (shotCentre(reference, cr) && c[i] != cr[i]) {
              // Reference at 2, this centre at 4 and its prior at 10 give (10 - 2) / (4 - 2) = 4.
              // Scaling about the origin moves them to 8 and 16, and the translation by 10 - 16 =
              // -6 then puts them at 2 and 10, so the reference is back in place.
              const double ratio = (p[i] - cr[i]) / (c[i] - cr[i]);
              if (std::isfinite(ratio) && ratio != 0.0) {
                k = ratio;
                scaleFromPriors = true;
              }
            }
          }
        }
        // Inserted after the lookup above, so a shot cannot become its own reference.
        shotsWithBit[bit].insert(id);
      }
      appliedMask |= record.mask & kShotParamCentre;
      // A successful alignment has already set the scale from the priors, so the ratio is then
      // ignored.
      if (scaleFromPriors && !aligned) {
        scaleFixed = true;
        SimilarityMatrix(CdnMatrix33{}, k, {0, 0, 0}, m);
        transformWith(m, true);
        // Scaling moved this centre too; the translation must start from the new position.
        shotCentre(id, c);
      }
      if (translateAll) {
        SimilarityMatrix(CdnMatrix33{}, 1.0, p - c, m);
        transformWith(m, false);
      } else {
        shot->Update();
      }
      for (int i = 0; i < 3; ++i) {
        const std::int32_t bit = kShotParamCentreX << i;
        if (record.mask & bit) LockShotParameters(id, bit, record.IsFixed(bit), true);
      }
    }

    // A missing child or one that is not a double leaf fails the cast and is skipped, so the calls
    // below need no checks of their own.
    auto intrinsic = [&](std::int32_t bit, CdnENode* node) {
      auto* leaf = dynamic_cast<CdnENodeLeaf<double>*>(node);
      if (!(record.mask & bit) || !leaf) return;
      leaf->SetValue(record.ValueSlot(bit));
      LockShotParameters(id, bit, record.IsFixed(bit), true);
    };
    intrinsic(kShotParamFocal, shot->GetChild(4));
    intrinsic(kShotParamDistortion, shot->GetChild(5));
    intrinsic(kShotParamAspect, shot->GetChild(3));
    if (auto* principal = dynamic_cast<CdnENode_s2*>(shot->GetChild(2))) {
      intrinsic(kShotParamPrincipalX, principal->GetChild(0));
      intrinsic(kShotParamPrincipalY, principal->GetChild(1));
    }

    appliedConstraints.insert(id);
    shot->Update();
    changed = true;
  }
  // The alignment and the moves of the later shots carry the whole scene,
  // the shots already fixed with it: every fixed centre coordinate goes
  // back to its value.
  if (changed)
    for (int id : appliedConstraints) {
      CdnCameraConstraintRecord& record = cameraConstraints[id];
      CdnNodeShot* shot = GetShotNode(id);
      if (!shot || !shot->GetChild(0)) continue;
      bool reset = false;
      for (int i = 0; i < 3; ++i) {
        const std::int32_t bit = kShotParamCentreX << i;
        CdnENodeLeaf<double>* leaf = record.IsFixed(bit) ? GetPointCoordinateLeaf(shot->GetChild(0), i) : nullptr;
        if (!leaf) continue;
        // Coordinates whose prior is not fixed stay where the scene moves left them.
        leaf->SetValue(record.ValueSlot(bit));
        reset = true;
      }
      if (reset) shot->Update();
    }
  if (changed) RebuildParameterBounds();
  return changed;
}

void CdnCalibEngine::LockSharedCameraParameters(bool lock) {
  std::set<CdnENode*> shared;
  for (const auto& entry : m_shots->Children())
    if (auto* camera = dynamic_cast<CdnENodeCamera*>(entry.second)) camera->CollectSharedChildren(shared);
  // Collecting into a set first means a node shared by several cameras is visited once.
  for (CdnENode* node : shared) {
    CdnEVisitorLockSetter setter(lock, true);
    setter.Visit(node);
  }
}

CdnCalibResult CdnCalibEngine::SolveShotsOneByOne(const std::set<int>& shotIds, const std::set<int>& pointIds,
                                                  std::int32_t freeMask, std::set<int>& failedShots,
                                                  bool reportProgress, CdnBundleFlag flag) {
  if (!OptionsAllowRun("CdnCalibEngine::SolveShotsOneByOne()")) return kCalibFailed;
  // The index of the first push is kept, as it is the point the restore at the end goes back to.
  const int index = lockStates.Push(m_shots.get(), true);
  lockStates.Push(m_points.get(), false);
  CdnEVisitorLockSetter lockPoints(true, true);
  lockPoints.Visit(m_points.get());
  LockSharedCameraParameters(true);

  CdnBundleSolve solve = CdnBundleSolveOver(*this);

  CdnCalibResult result = kCalibFailed;
  int count = 0;
  bool stopped = false;
  for (int shotId : shotIds) {
    // Everything outside freeMask is locked: a freeMask of kShotParamCentre leaves the centre free
    // and holds rotation and intrinsics.
    LockShotParameters(shotId, ~freeMask & kShotParamAll, true, false);
    const std::set<int> single = {shotId};
    int answer = solve.Solve(single, pointIds, single, {}, options.tolerance, flag);
    if (answer == CdnEMinimizer::kFinished || answer == CdnEMinimizer::kNoParameters) {
      // The mark must come before ApplyCameraConstraints, which ignores shots that are not marked
      // as solved.
      solvedShots[shotId] = true;
      if (constraintsEnabled && ApplyCameraConstraints())
        answer = solve.Solve(single, pointIds, single, {}, options.tolerance, flag);
    }
    if (answer == CdnEMinimizer::kStopped) {
      stopped = true;
      break;
    }
    // A shot with no free parameters counts as solved for the priors above, yet it is listed in
    // failedShots unless a second solve finishes. One finished shot is enough for kCalibDone; an
    // empty shotIds gives kCalibFailed.
    if (answer != CdnEMinimizer::kFinished)
      failedShots.insert(shotId);
    else
      result = kCalibDone;
    if (reportProgress && !ReportStep(count, static_cast<int>(shotIds.size()))) {
      stopped = true;
      break;
    }
    ++count;
  }
  // The loop leaves by break rather than return so that the locks are restored after a stop as
  // well.
  RestoreLockState(index, true);
  return stopped ? kCalibStopped : result;
}

}  // namespace calibration
}  // namespace zp
