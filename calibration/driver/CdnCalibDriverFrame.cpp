// Placing the reconstruction in the user's frame and imposing the point
// relations.
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/engine/CdnENodeResidualConstraint.h"
#include "calibration/engine/CdnPointSetAlignment.h"

#include <cmath>

namespace zp {
inline namespace calibration {

// Fits a similarity from the current positions of the active points to their known coordinates and
// applies it to the whole scene. With strict true only relations of status 0 supply coordinates;
// with false, status 1 counts too.
CdnCalibResult CdnCalibDriver::ApplyFrameFromKnownPoints(bool strict) {
  std::set<int> initialised;
  GetInitialisedPointIds(initialised);
  std::set<std::int32_t> ids(initialised.begin(), initialised.end());
  itf->FilterPoints(ids, 0, selectionId);
  std::map<std::int32_t, CdnVect3<double>> known;
  itf->GetKnownPoints(known, strict);
  std::vector<CdnVect3<double>> current, target;
  for (std::int32_t id : ids) {
    auto found = known.find(id);
    double p[3];
    // A point lacking either a known or a current position is left out of both lists, because the
    // fit pairs them by index.
    if (found == known.end() || GetPointPosition(id, p) != kCalibDone) continue;
    current.push_back({p[0], p[1], p[2]});
    target.push_back(found->second);
  }
  double m[16];
  if (!SimilarityFromPointSets(current, target, m)) return kCalibNoFrame;
  // Checked before TransformScene, since one infinite or undefined entry would spread to the whole
  // reconstruction.
  for (double v : m)
    if (!std::isfinite(v)) return kCalibNoFrame;
  const mthMat transform{4, 4, 0, m};
  const CdnCalibResult result = TransformScene(transform, true);
  // The similarity fixes scale as well as position and orientation, so both flags are set
  // together.
  if (result == kCalibDone) scaleApplied = frameApplied = true;
  return result;
}

CdnCalibResult CdnCalibDriver::ApplyCoordinateFrame() {
  CdnCoordSystem_Itf* system = itf->GetCoordSystem();
  // No coordinate system counts as done but leaves frameApplied alone; ApplyPointRelations
  // therefore tests the flag and not the result.
  if (!system) return kCalibDone;
  const CdnCalibResult result = AlignToAxes(system->GetOrigin(), system->GetFirstAxis(), system->GetSecondAxis());
  if (result == kCalibDone) frameApplied = true;
  return result;
}

CdnCalibResult CdnCalibDriver::ApplyScale() {
  CdnCoordSystem_Itf* system = itf->GetCoordSystem();
  if (!system) return kCalibDone;
  std::int32_t a = -1, b = -1;
  system->GetDistancePoints(a, b);
  const CdnCalibResult result = ScaleToDistance(a, b, system->GetDistance());
  if (result == kCalibDone) scaleApplied = true;
  return result;
}

// Tries the strict known points, then the wider set, and turns to the coordinate system only if
// both fail. If there is no coordinate system either, frameResult keeps the caller's value and
// stepResult holds the code of the second attempt.
void CdnCalibDriver::ApplyReferenceFrame(std::int32_t& frameResult, std::int32_t& stepResult, bool& coordSystemUsed) {
  coordSystemUsed = false;
  for (bool strict : {true, false}) {
    stepResult = ApplyFrameFromKnownPoints(strict);
    if (stepResult == kCalibDone) {
      frameResult = kCalibDone;
      return;
    }
  }
  if (itf->GetCoordSystem()) {
    stepResult = ApplyCoordinateFrame();
    frameResult = ApplyScale();
    coordSystemUsed = true;
  }
}

// Makes the points of one relation share a single coordinate along axis, then sets or locks its
// value according to the relation's status.
void CdnCalibDriver::ApplyCoordinateRelation(CdnPtRelation_Itf& relation, std::int32_t axis) {
  std::vector<std::int32_t> listed;
  relation.GetPoints(listed);
  std::set<std::int32_t> members(listed.begin(), listed.end());
  itf->FilterPoints(members, 3, selectionId);
  if (members.empty()) return;
  std::int32_t source = *members.begin();
  bool found = false;
  double value = 0.0;
  // The first member with a readable coordinate becomes the source. Members with neither a
  // readable coordinate nor a leaf are erased, while those with an unset leaf stay and can still
  // share.
  for (auto it = members.begin(); it != members.end();) {
    double v;
    if (GetPointCoord(*it, axis, v) == kCalibDone) {
      if (!found) {
        source = *it;
        found = true;
      }
      ++it;
    } else if (!GetPointCoordinateLeaf(GetPointMap()->GetChild(*it), axis)) {
      it = members.erase(it);
    } else {
      ++it;
    }
  }
  if (members.empty()) return;
  // The provisional source may itself have been erased. If 4 has no leaf and 7 has an unset one,
  // members {4, 7} shrink to {7} and the source moves from 4 to 7.
  if (!members.count(source)) source = *members.begin();
  SharePointCoordinate(std::set<int>(members.begin(), members.end()), source, axis);
  const std::int32_t status = relation.GetStatus();
  const bool readable = GetPointCoord(source, axis, value) == kCalibDone;
  // Status 0 imposes the value; status 1 supplies it only where nothing is readable. With status 1
  // and value 2.5, a coordinate already at 2.4 stays 2.4. Other statuses just share the
  // coordinate.
  if (status == 0 || (status == 1 && !readable)) {
    // A non-zero coordinate needs a scaled reconstruction.
    if (!scaleApplied && std::fabs(relation.GetValue()) > 1e-14) return;
    SetPointCoord(source, axis, relation.GetValue());
  }
  if (status == 0) SetPointCoordLock(source, axis, true);
}

CdnCalibResult CdnCalibDriver::ApplyPointRelations() {
  std::int32_t frameResult = kCalibDone, stepResult = kCalibDone;
  bool coordSystemUsed = false;
  ApplyReferenceFrame(frameResult, stepResult, coordSystemUsed);
  // The flag belongs to the driver, so a frame set by an earlier call is enough to go on even if
  // this attempt failed.
  if (!frameApplied) return kCalibNoRelationFrame;
  std::map<std::int32_t, CdnPtRelation_Itf*> relations;
  itf->GetPtRelations(relations);
  for (const auto& entry : relations) {
    CdnPtRelation_Itf* relation = entry.second;
    if (relation && relation->IsEnabled() && relation->GetKind() >= 0 && relation->GetKind() <= 2)
      ApplyCoordinateRelation(*relation, relation->GetKind());
  }
  std::map<std::int32_t, CdnVect3<double>> known;
  itf->GetKnownPoints(known, true);
  for (const auto& entry : known) {
    bool all = true;
    for (int i = 0; i < 3; ++i)
      all = SetPointCoord(entry.first, i, entry.second[i]) == kCalibDone && all;
    if (!all) continue;
    GetPointNode(entry.first)->Update();
    for (int i = 0; i < 3; ++i)
      SetPointCoordLock(entry.first, i, true);
  }
  GetPointMap()->Update();
  return kCalibDone;
}

// Rebuilds the points from the observations and then writes the given positions, after any
// relations have been applied. A failing point is skipped without stopping the others, and the
// result is the code of the last failure.
CdnCalibResult CdnCalibDriver::SetPointsFromPositions(const std::map<std::int32_t, CdnVect3<double>>& positions,
                                                      bool applyRelations, bool lock) {
  RemoveAllPoints();
  SyncPointsWithObservations();
  if (applyRelations) ApplyPointRelations();
  CdnCalibResult result = kCalibDone;
  for (const auto& entry : positions) {
    CdnCalibResult code = kCalibDone;
    for (int i = 0; i < 3 && code == kCalibDone; ++i)
      code = SetPointCoord(entry.first, i, entry.second[i]);
    if (code != kCalibDone) {
      result = code;
      continue;
    }
    GetPointNode(entry.first)->Update();
    if (lock)
      for (int i = 0; i < 3; ++i)
        SetPointCoordLock(entry.first, i, true);
  }
  GetPointMap()->Update();
  return result;
}

namespace {

// Sums of the least-squares scale of measured onto given distances.
struct ScaleFit {
  int n = 0;
  double sumVD = 0.0, sumDD = 0.0;
};

}  // namespace

// Coincident points or zero distances give no usable scale (it would
// collapse the reconstruction).
static void applyFit(CdnCalibDriver& driver, const ScaleFit& fit) {
  const double scale = fit.sumDD > 0.0 ? fit.sumVD / fit.sumDD : 0.0;
  // Scale 0 stands for no usable fit and fails the test here, as do negative and infinite
  // quotients. The flag is set only once ScaleScene has succeeded.
  if (fit.n > 0 && std::isfinite(scale) && scale > 0.0 && driver.ScaleScene(scale) == kCalibDone)
    driver.scaleApplied = true;
}

// Both points of a two-point relation located: their nodes and distance.
static bool relationDistance(CdnCalibDriver& driver, CdnPtRelation_Itf& relation, CdnENode_s3*& first,
                             CdnENode_s3*& second, double& d) {
  std::vector<std::int32_t> ids;
  relation.GetPoints(ids);
  // On this return first, second and d are still unset, so callers may read them only after true.
  if (ids.size() < 2) return false;
  first = driver.GetPointNode(ids[0]);
  second = driver.GetPointNode(ids[1]);
  if (!first || !second || !first->IsInit() || !second->IsInit()) return false;
  first->Update();
  second->Update();
  d = (*first->GetValue() - *second->GetValue()).Length();
  return true;
}

void CdnCalibDriver::ApplyDistanceConstraints() {
  std::set<std::int32_t> keys;
  itf->SelectPtRelations(true, 6, false, {}, keys);
  ScaleFit fit;
  for (std::int32_t key : keys) {
    CdnPtRelation_Itf* relation = itf->GetPtRelation(key);
    CdnENode_s3 *first, *second;
    double d;
    if (!relation || !relationDistance(*this, *relation, first, second, d)) continue;
    ++fit.n;
    fit.sumVD += relation->GetValue() * d;
    fit.sumDD += d * d;
    // If both ids name one point, no constraint is made between the node and itself; its zero
    // distance adds nothing to the sums.
    if (first != second)
      second->SetChild(CdnENode_s3::kComponents, CdnCreateDistanceConstraint(first, relation->GetValue()));
  }
  // Scaling waits until the loop is over because it changes the distances being summed.
  applyFit(*this, fit);
}

void CdnCalibDriver::ScaleFromDistanceRelations(const std::set<std::int32_t>& relations) {
  std::set<std::int32_t> keys;
  itf->SelectPtRelations(true, 7, false, {}, keys);
  ScaleFit fit;
  for (std::int32_t key : keys) {
    CdnPtRelation_Itf* relation = relations.count(key) ? itf->GetPtRelation(key) : nullptr;
    if (!relation) continue;
    // Done before the distance test, so a listed relation is enabled even if its points are not
    // located yet. Unlike ApplyDistanceConstraints, this method attaches no constraint and only
    // scales.
    relation->SetEnabled(true);
    CdnENode_s3 *first, *second;
    double d;
    if (!relationDistance(*this, *relation, first, second, d)) continue;
    ++fit.n;
    fit.sumVD += relation->GetValue() * d;
    fit.sumDD += d * d;
  }
  applyFit(*this, fit);
}

}  // namespace calibration
}  // namespace zp
