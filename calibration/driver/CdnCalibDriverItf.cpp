/*
 * Holds the parts of the driver interface that need no particular data source. A driver status is
 * condensed into a flat record and passed to the callback, whose answer decides whether the run
 * goes on. The remaining functions test point flags by kind, look up the sequence of an image and
 * assemble known points from single-coordinate relations through the interface's own virtual
 * calls.
 */
#include "calibration/driver/CdnCalibDriverItf.h"

namespace zp {
inline namespace calibration {

std::int32_t CdnCalibStageOfStatusKind(std::int32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 1:
    case 2:
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return -1;
  }
}

CdnCalibProgressReport CdnMakeProgressReport(const CdnCalibDriverStatus& status) {
  CdnCalibProgressReport report;
  report.stage = CdnCalibStageOfStatusKind(status.kind);
  report.value = status.value;
  report.valueValid = status.valueValid ? 1 : 0;
  report.countsValid = status.countsValid ? 1 : 0;
  report.done = status.done;
  report.remaining = status.remaining;
  report.stepOk = status.stepResult == kCalibDone ? 1 : 0;
  report.frameOk = status.frameResult == kCalibDone ? 1 : 0;
  report.coordSystemUsed = status.coordSystemUsed ? 1 : 0;
  return report;
}

bool CdnForwardProgress(CdnCalibDriverItfCallback callback, const CdnCalibDriverStatus& status) {
  if (!callback) return true;
  // The record lives on this stack frame, so the callback must not keep the pointer after it
  // returns.
  CdnCalibProgressReport report = CdnMakeProgressReport(status);
  return callback(&report);
}

bool CdnCalibPointPassesKind(bool active, bool marker, bool automatic, std::int32_t kind) {
  switch (kind) {
    case 0: return active;
    case 1: return marker;
    case 2: return active && marker;
    case 3: return active || marker;
    case 4: return automatic;
    default: return false;
  }
}

std::int32_t CdnCalibDriver_Itf::FindSequenceOfImage(std::int32_t image) {
  std::vector<std::int32_t> keys;
  GetSequenceKeys(keys);
  // The set sorts the keys, so where ranges overlap the lowest key wins.
  std::set<std::int32_t> ordered(keys.begin(), keys.end());
  for (std::int32_t key : ordered)
    if (image >= GetSequenceFirstImage(key) && image <= GetSequenceLastImage(key)) return key;
  return -1;
}

void CdnCalibDriver_Itf::KnownPointsFromRelations(std::map<std::int32_t, CdnVect3<double>>& positions, bool strict) {
  std::map<std::int32_t, CdnPtRelation_Itf*> relations;
  GetPtRelations(relations);
  // Per point: the coordinates known so far (bit per axis) and their values.
  std::map<std::int32_t, std::pair<int, CdnVect3<double>>> known;
  for (const auto& entry : relations) {
    CdnPtRelation_Itf* relation = entry.second;
    if (!relation) continue;
    const std::int32_t status = relation->GetStatus();
    if (!(status == 0 || (!strict && status == 1))) continue;
    const std::int32_t axis = relation->GetKind();
    if (axis < 0 || axis > 2) continue;
    std::vector<std::int32_t> ids;
    relation->GetPoints(ids);
    for (std::int32_t id : ids) {
      auto& slot = known[id];
      // Axes 0, 1 and 2 set bits 1, 2 and 4, so a point is complete at 7; one with only x and z
      // reaches 5 and is dropped. If two relations fix the same axis, the one with the higher key
      // overwrites the value.
      slot.first |= 1 << axis;
      slot.second[axis] = relation->GetValue();
    }
  }
  positions.clear();
  for (const auto& entry : known)
    if (entry.second.first == 7) positions[entry.first] = entry.second.second;
}

}  // namespace calibration
}  // namespace zp
