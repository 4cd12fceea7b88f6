/*
 * Turns a camera prior and its mode into a numeric interval. A parameter bit selects a value set,
 * either the record's own or an alternative one, and a slot inside it; Bounds reads that value and
 * widens it by the mode of the same bit. Lookups use the maps' inserting access, so even reading
 * bounds can add entries to the record.
 */
#include "calibration/engine/CdnCameraConstraintRecord.h"

#include <cmath>
#include <limits>

namespace zp {
inline namespace calibration {

// These slots order the stored values only. They differ from the local indices of the motion
// control gradient, where for instance focal is 9 and not 8.
int CdnCameraConstraintRecord::SlotOf(std::int32_t bit) {
  switch (bit) {
    case kShotParamCentreX: return 0;
    case kShotParamCentreY: return 1;
    case kShotParamCentreZ: return 2;
    case kShotParamRotationX: return 3;
    case kShotParamRotationY: return 4;
    case kShotParamRotationZ: return 5;
    case kShotParamPrincipalX: return 6;
    case kShotParamPrincipalY: return 7;
    case kShotParamFocal: return 8;
    case kShotParamDistortion: return 9;
    case kShotParamAspect: return 10;
    default: return 0;
  }
}

CdnCameraConstraintRecord::ValueSetArray& CdnCameraConstraintRecord::ValueSet(std::int32_t bit) {
  // A bit without an entry gets index 0, meaning the own values. Index n above 0 means alternative
  // set n - 1, created filled with zeros when absent.
  const std::int32_t index = valueSetIndex[bit];
  if (index <= 0) return ownValues;
  auto found = alternativeSets.find(index - 1);
  if (found == alternativeSets.end()) found = alternativeSets.emplace(index - 1, ValueSetArray{}).first;
  return found->second;
}

double& CdnCameraConstraintRecord::ValueSlot(std::int32_t bit) { return ValueSet(bit)[SlotOf(bit)]; }

void CdnCameraConstraintRecord::Bounds(std::int32_t bit, double& lower, double& upper) {
  const bool angle = (bit & kShotParamRotation) != 0;
  double x = ValueSlot(bit);
  // Angles are stored in radians but their modes work in degrees, so a range of -5 to 5 means
  // degrees; the results go back to radians at the end.
  if (angle) x *= 57.29577951308232;
  const CdnConstraintMode& mode = modes[bit];
  const double big = 1.7976931348623157e308;
  switch (mode.kind) {
    case 1: lower = upper = x; break;
    case 2: {
      // A positive exponent gives no finite step: treated as free.
      const double s = std::floor(std::pow(10.0, -mode.exponent));
      if (s > 0.0) {
        lower = x * s / s;
        upper = (x * s + 1.0) / s - std::ldexp(1.0, -52);
      } else {
        lower = -big;
        upper = big;
      }
      break;
    }
    case 3:
      lower = mode.lower;
      upper = mode.upper;
      break;
    case 4:
      // A value of 200 with percentage 5 gives 190 to 210.
      lower = x - x * mode.percentage / 100.0;
      upper = x + x * mode.percentage / 100.0;
      break;
    default:
      lower = -big;
      upper = big;
      break;
  }
  // An unbounded side keeps the exact huge value instead of being scaled as an angle.
  if (angle && std::fabs(lower) < big) {
    lower *= 0.017453292519943295;
  }
  if (angle && std::fabs(upper) < big) upper *= 0.017453292519943295;
}

bool CdnCameraConstraintRecord::HasSoftConstraint() const {
  static const std::int32_t bits[] = {kShotParamCentreX,    kShotParamCentreY,   kShotParamCentreZ,
                                      kShotParamRotationX,  kShotParamRotationY, kShotParamRotationZ,
                                      kShotParamFocal,      kShotParamAspect,    kShotParamDistortion,
                                      kShotParamPrincipalX, kShotParamPrincipalY};
  for (std::int32_t bit : bits)
    if (IsSoft(bit)) return true;
  return false;
}

}  // namespace calibration
}  // namespace zp
