/*
 * Holds a user-chosen frame as locator ids and answers two separate questions about it. IsDefined
 * and HasScale look at ids and axis codes alone, and the getters that return locator triples or
 * pairs go through them, so a half-filled frame reads as -1 everywhere. GetAxisDirection and
 * IsValid resolve the ids to positions through the database and test the geometry. A frame can
 * therefore pass the first kind of test and still fail the second.
 */
#include "scenegraph/cameras/CsgWorldSpace.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

CsgWorldSpace::CsgWorldSpace() {
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(kMsgWorldSpaceName, name)) name = CdnString("3D World Space");
  SetName(name);
  SetFlag(0, true);
  SetFlag(1, false);
  SetHideable(true);
  SetShown(false);
}

bool CsgWorldSpace::IsDefined() const {
  if (origin == -1) return false;
  // An axis counts as unset here only when all three ids are -1. The comparisons below then reject
  // a tip equal to the base or third: {5, -1, -1} fails because 5 differs from both, yet {-1, -1,
  // 7} is refused since tip and base match.
  if (first.tip == -1 && first.base == -1 && first.third == -1) return false;
  if (second.tip == -1 && second.base == -1 && second.third == -1) return false;
  if (firstCode == -1 || secondCode == -1) return false;
  return first.tip != first.base && first.tip != first.third && second.tip != second.base &&
         second.tip != second.third && firstCode != secondCode;
}

bool CsgWorldSpace::HasScale() const { return scaleA != -1 && scaleB != -1 && scaleA != scaleB; }

bool CsgWorldSpace::GetFirstAxis(std::int32_t& tip, std::int32_t& base, std::int32_t& third) const {
  const bool ok = IsDefined();
  tip = ok ? first.tip : -1;
  base = ok ? first.base : -1;
  third = ok ? first.third : -1;
  return ok;
}

bool CsgWorldSpace::GetSecondAxis(std::int32_t& tip, std::int32_t& base, std::int32_t& third) const {
  const bool ok = IsDefined();
  tip = ok ? second.tip : -1;
  base = ok ? second.base : -1;
  third = ok ? second.third : -1;
  return ok;
}

bool CsgWorldSpace::GetScaleLocators(std::int32_t& a, std::int32_t& b) const {
  const bool ok = HasScale();
  a = ok ? scaleA : -1;
  b = ok ? scaleB : -1;
  return ok;
}

// Expects a real id: -1 equals every unset slot.
bool CsgWorldSpace::UsesLocator(std::int32_t id) const {
  return id == origin || id == first.tip || id == first.base || id == first.third || id == second.tip ||
         id == second.base || id == second.third || id == scaleA || id == scaleB;
}

// The accumulated scale factor is kept along with the distances.
void CsgWorldSpace::Clear() {
  GetTransform().Reset();
  origin = -1;
  first = Axis();
  second = Axis();
  firstCode = secondCode = -1;
  scaleA = scaleB = -1;
}

void CsgWorldSpace::SetReferenceDistance(double d) {
  if (d > 0) referenceDistance = d;
}

void CsgWorldSpace::SetValidatedDistance(double d) {
  if (d > 0) validatedDistance = d;
}

CsgWorldSpace::Vec CsgWorldSpace::GetLocatorPosition(CdnDatabase* database, std::int32_t locatorNodeId) {
  if (!database || locatorNodeId == -1) return {0, 0, 0};
  // The cast gives null for a missing entity as well as for another node type, so both end in the
  // zero point.
  const auto* node = dynamic_cast<const CsgLocator*>(database->GetEntity(locatorNodeId));
  const CdnLocator* locator = node ? node->GetLocator() : nullptr;
  return locator ? locator->position : Vec(0, 0, 0);
}

bool CsgWorldSpace::GetAxisDirection(CdnDatabase* database, const Axis& axis, const Vec* tipPoint,
                                     Vec* direction) const {
  if (!tipPoint && axis.tip == -1) return false;
  if (origin == -1 && axis.base == -1) return false;
  const Vec p = tipPoint ? *tipPoint : GetLocatorPosition(database, axis.tip);
  // An axis without its own base is measured from the origin locator.
  const Vec q = GetLocatorPosition(database, axis.base != -1 ? axis.base : origin);
  const Vec d = p - q;
  const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
  // Compares the squared length, so points within 1e-5 of each other give no direction. For a
  // difference of (3, 4, 0) the square is 25 and the result (0.6, 0.8, 0).
  if (std::fabs(squared) <= 1e-10) return false;
  if (direction) *direction = d * (1.0 / std::sqrt(squared));
  return true;
}

bool CsgWorldSpace::IsValid(CdnDatabase* database, const Vec* secondTipPoint) const {
  if (origin == -1) return false;
  Vec d1, d2;
  if (!GetAxisDirection(database, first, nullptr, &d1) || !GetAxisDirection(database, second, secondTipPoint, &d2))
    return false;
  // The cross product of two unit vectors is as long as the sine of their angle: 1 for
  // perpendicular axes, 0 for parallel and for opposite ones.
  const Vec c(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x);
  return c.x * c.x + c.y * c.y + c.z * c.z > 1e-10;
}

}  // namespace scenegraph
}  // namespace zp
