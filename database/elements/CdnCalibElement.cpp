/*
 * Copies a calibration point out through the collection's pointer look-up, so a null result leaves
 * the caller's value untouched.
 */
#include "database/elements/CdnCalibElement.h"

namespace zp {
inline namespace database {

CdnCalibElement::~CdnCalibElement() = default;
CdnMonoCalibrationManip::~CdnMonoCalibrationManip() = default;

bool CdnCalibElement::GetPoint(int index, CdnVect3<double>& out) const {
  const CdnVect3<double>* p = points.At(index);
  if (!p) return false;
  out = *p;
  return true;
}

}  // namespace database
}  // namespace zp
