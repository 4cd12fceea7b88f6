/*
 * Carries progress and results from the engine to the driver interface, and triangulates and
 * screens new points. TriangulateNewPoints collects the initialised shots in `referenceShots`,
 * locates points, drops outliers by the median and hands over to ScreenNewPoints, which measures
 * against those same shots. `pointRecords` keeps a point's last residual between screenings, and
 * `newPoints` the ids still subject to them. Without an interface, progress is accepted, nothing
 * is published and no point is withdrawn.
 */
#include "calibration/driver/CdnCalibDriver.h"

#include "calibration/engine/CdnBundleSolve.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <vector>

namespace zp {
inline namespace calibration {

CdnCalibDriver::CdnCalibDriver(CdnCalibDriver_Itf* itf) : itf(itf) {}

CdnCalibDriver::~CdnCalibDriver() = default;

// The refusal is latched: a later accepted report does not clear `cancelled`.
bool CdnCalibDriver::report() {
  const bool goOn = itf ? itf->ReportProgress(status) : true;
  if (!goOn) cancelled = true;
  return goOn;
}

bool CdnCalibDriver::ReportResidual(double rms) {
  status.value = rms;
  status.valueValid = true;
  return report();
}

bool CdnCalibDriver::ReportStep(int done, int total) {
  status.done = done;
  status.remaining = total - done;
  return report();
}

bool CdnCalibDriver::IsSelectedImage(int image) {
  std::set<std::int32_t> selected;
  if (itf) itf->GetSelectedImages(selected);
  return selected.count(image) != 0;
}

int CdnCalibDriver::FirstSelectedImage() {
  std::set<std::int32_t> selected;
  if (itf) itf->GetSelectedImages(selected);
  return selected.empty() ? -1 : *selected.begin();
}

int CdnCalibDriver::LastSelectedImage() {
  std::set<std::int32_t> selected;
  if (itf) itf->GetSelectedImages(selected);
  return selected.empty() ? -1 : *selected.rbegin();
}

void CdnCalibDriver::PublishCameras() {
  if (!itf) return;
  std::map<int, CdnCamParam> cameras;
  GetCameras(cameras);
  for (const auto& camera : cameras)
    itf->SetCameraResult(camera.first, camera.second);
}

// Clearing first removes results of images that are no longer initialised, which PublishCameras
// alone does not do.
void CdnCalibDriver::RepublishCameras() {
  if (!itf) return;
  itf->ClearCameraResults();
  PublishCameras();
}

void CdnCalibDriver::PublishPoints() {
  if (!itf) return;
  std::map<int, CdnVect3<double>> positions;
  GetPoints(positions);
  for (const auto& point : positions)
    itf->SetPointResult(point.first, point.second, -1);
}

void CdnCalibDriver::RepublishPoints() {
  if (!itf) return;
  itf->ClearPointResults();
  PublishPoints();
}

CdnCalibResult CdnCalibDriver::SolveImages(int first, int last, std::int32_t mask) {
  std::set<int> pointIds;
  GetInitialisedPointIds(pointIds);
  if (itf) itf->FilterPoints(pointIds, 0, selectionId);
  std::set<int> shotIds;
  // The range is inclusive and ids without a shot are skipped: 3 to 5 without shot 4 gives {3, 5}.
  // A reversed range leaves the set empty and fails.
  for (int id = first; id <= last; ++id)
    if (GetShotNode(id)) shotIds.insert(id);
  if (shotIds.empty()) return kCalibFailed;
  std::set<int> failed;
  return SolveShotsOneByOne(shotIds, pointIds, mask, failed, false, CdnBundleFlag::kClear);
}

void CdnCalibDriver::AdjustStepCount(int n, bool add) {
  if (status.steps.empty()) return;
  std::int32_t& first = status.steps.back().first;
  first = add ? first + n : n;
}

// ------------------------------------------------------ new points

double CdnCalibDriver::meanResidual(const std::set<int>& shotIds, const std::set<int>& pointIds) {
  if (!GetObservations()) return -1.0;
  return MeanObservationResidual(*GetObservations(),
                                 options.useSecondaryObservations ? GetSecondaryObservations() : nullptr,
                                 GetExtraObservations(), GetShotMap(), GetPointMap(), shotIds, pointIds, true);
}

void CdnCalibDriver::withdrawPoint(int pointId) {
  // Persistent residuals hold the node; they must not outlive it in the map.
  RemovePointResiduals(pointId);
  GetPointMap()->RemoveChild(pointId);
  pointRecords.erase(pointId);
  newPoints.erase(pointId);
}

CdnCalibResult CdnCalibDriver::TriangulateNewPoints(const std::set<int>& pointIds, bool withSummary,
                                                    std::set<int>* keptPoints) {
  // Becomes done with the first located point and stays so even if the cuts below drop every
  // point.
  CdnCalibResult result = kCalibFailed;
  referenceShots.clear();
  GetInitialisedShotIds(referenceShots);

  std::vector<double> residuals;
  std::set<int> triangulated;
  for (int id : pointIds) {
    CdnENode_s3* point = GetPointNode(id);
    if (!point || point->IsInit()) continue;
    if (TriangulatePoint(id, true) != kCalibDone) continue;
    result = kCalibDone;
    const double r = meanResidual(referenceShots, {id});
    // An unmeasurable point sorts last instead of breaking the ordering.
    residuals.push_back(std::isnan(r) ? HUGE_VAL : r);
    CdnCalibPointRecord& record = pointRecords[id];
    record.residual = r;
    record.evaluationPoints = {id};
    record.active = 0;
    newPoints.insert(id);
    triangulated.insert(id);
  }
  // One or two points give no useful median: they stay in `newPoints`, unscreened, for a later
  // ScreenNewPoints, and `keptPoints` is not written.
  if (triangulated.empty() || residuals.size() <= 2) return result;

  std::sort(residuals.begin(), residuals.end());
  // For an even count this is the upper middle: {0.5, 1, 2, 9} gives 2, so the threshold is max(3,
  // 4) = 4 and the 9 goes if its point is automatic. A median of 3 or more ends the call without
  // cut or screening.
  const double median = residuals[residuals.size() / 2];
  if (!(median < 3.0)) return result;
  const double threshold = std::max(3.0, 2.0 * median);
  for (auto it = triangulated.begin(); it != triangulated.end();) {
    const int id = *it;
    // A NaN residual fails this comparison and is left to the screening, which rejects it if the
    // point is automatic.
    if (pointRecords[id].residual >= threshold && itf && itf->IsAutomaticPoint(id)) {
      // Only the initialisation goes: the point may be triangulated again.
      for (int axis = 0; axis < 3; ++axis)
        UninitPointCoord(id, axis);
      if (CdnENode* node = GetPointMap()->GetChild(id)) node->Update();
      pointRecords[id].active = 0;
      newPoints.erase(id);
      it = triangulated.erase(it);
    } else {
      ++it;
    }
  }

  std::set<int> rejected;
  // `newPoints` may also hold points of earlier calls, so `rejected` can contain ids not
  // triangulated here; the set difference ignores them.
  ScreenNewPoints(rejected, false);
  std::set<int> survivors;
  std::set_difference(triangulated.begin(), triangulated.end(), rejected.begin(), rejected.end(),
                      std::inserter(survivors, survivors.end()));
  // Copied before ClearPointList empties the set. Points lost to the median cut alone are not in
  // `rejected`, so `keptPoints` then stays untouched.
  if (keptPoints && !rejected.empty()) *keptPoints = survivors;
  if (withSummary) ClearPointList(survivors);
  return result;
}

void CdnCalibDriver::ScreenNewPoints(std::set<int>& rejectedPoints, bool strict) {
  // A copy, because withdrawPoint erases from `newPoints` during the loop.
  const std::set<int> screened = newPoints;
  for (int id : screened) {
    bool evaluated = false;
    double r = 0.0, previous = 0.0;
    CdnENode_s3* point = GetPointNode(id);
    CdnNodeShot* first = FirstObservingShot(id);
    if (point && point->IsInit() && first) {
      evaluated = true;
      CdnCalibPointRecord& record = pointRecords[id];
      const bool screenedBefore = record.active != 0;
      record.active = 1;
      double p[3];
      if (GetPointPosition(id, p) == kCalibDone) record.position = {p[0], p[1], p[2]};
      record.screeningList.clear();
      first->Update();
      record.camera = first->MakeCamParam();
      // Saved before the new residual replaces it, so each screening compares with the one before,
      // not with the first.
      previous = record.residual;
      r = meanResidual(referenceShots, record.evaluationPoints);
      record.residual = r;
      if (!screenedBefore) {
        double far = 0.0;
        EvaluateFarPoint(id, record.camera, far);
      }
    }
    // A residual that is not a number cannot pass the screening.
    const bool large = !(r <= 3.0);
    // With a previous residual of 2, a new 3.5 is large but within 4 and stays, while 4.5 goes;
    // strict drops both. A point that could not be evaluated goes only in strict mode.
    const bool withdraw = strict ? (large || !evaluated) : (evaluated && large && !(r <= 2.0 * previous));
    if (withdraw && itf && itf->IsAutomaticPoint(id)) {
      withdrawPoint(id);
      rejectedPoints.insert(id);
    }
  }
}

void CdnCalibDriver::ClearPointList(std::set<int>& list) {
  if (status.kind == 6) {
    status.remaining = static_cast<std::int32_t>(list.size());
    status.done = 0;
  }
  list.clear();
}

CdnCalibResult CdnCalibDriver::EvaluateFarPoint(int pointId, const CdnCamParam& camera, double& value) {
  double p[3];
  if (!GetObservations() || GetPointPosition(pointId, p) != kCalibDone) return kCalibFailed;
  const CdnVect3<double> position{p[0], p[1], p[2]};
  const CdnVect3<double> offset = position - camera.position;
  // The third rotation column is the viewing axis in world coordinates, so a negative product with
  // the offset means the point lies behind the camera.
  const CdnVect3<double> axis{camera.rotation(0, 2), camera.rotation(1, 2), camera.rotation(2, 2)};
  if (offset.Dot(axis) < 0.0) return kCalibFailed;
  auto found = GetObservations()->Backward().find(pointId);
  if (found == GetObservations()->Backward().end()) return kCalibFailed;
  std::set<int> others;
  for (const auto& obs : found->second)
    if (CdnNodeShot* shot = GetShotNode(obs.first); shot && shot->IsInit()) others.insert(obs.first);
  // The lowest image id is left out. If it is the shot `camera` came from, moving the point along
  // its ray would not change its pixel there.
  if (!others.empty()) others.erase(others.begin());
  if (others.empty()) return kCalibFailed;
  const CdnVect3<double> far = camera.position + offset * 1000.0;
  // The engine's own point is moved for the measurement, so it must be put back before the result
  // is tested and the method returns.
  SetPoint(pointId, far.x, far.y, far.z);
  const double r = meanResidual(others, {pointId});
  SetPoint(pointId, position.x, position.y, position.z);
  // Written this way round, the test rejects NaN as well as the -1 of a missing measurement.
  if (!(r >= 0.0)) return kCalibFailed;
  value = r;
  return kCalibDone;
}

}  // namespace calibration
}  // namespace zp
