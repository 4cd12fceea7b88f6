/*
 * Holds the out-of-line bodies of the constraint classes: a linear search of the locator list and
 * the setup of an axis-aligned plane.
 */
#include "database/elements/CdnConstraint.h"

#include <algorithm>

namespace zp {
inline namespace database {

CdnGeometricConstraint::~CdnGeometricConstraint() = default;

bool CdnPointConstraint::HasLocator(std::int32_t id) const {
  return std::find(locators.begin(), locators.end(), id) != locators.end();
}

void CdnPointConstraint::SetAxisPlane(std::int32_t axisCode, double value) {
  axis = axisCode;
  // Each call replaces the earlier plane, so a pointer obtained from GetPlane before it must not
  // be kept.
  auto p = std::make_unique<CdnConstraintPlane>();
  p->nx = axisCode == 1 ? 1.0 : 0.0;
  p->ny = axisCode == 2 ? 1.0 : 0.0;
  p->nz = axisCode != 1 && axisCode != 2 ? 1.0 : 0.0;
  p->d = -0.0;
  plane = std::move(p);
  axisValue = value;
}

}  // namespace database
}  // namespace zp
