// CsgWorldSpace: the user's working frame, given by locator nodes: an
// origin, two axes (tip, base and a third locator each, with the world axis
// code each defines) and two scale locators with a reference distance. The
// node's transform holds the frame being edited. Every locator reference is
// the element id of a CsgLocator node, or -1.
#pragma once

#include "scenegraph/nodes/CsgTransformed.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {

class CsgWorldSpace : public CsgTransformed {
public:
  struct Axis {
    std::int32_t tip = -1, base = -1, third = -1;
  };

  CsgWorldSpace();

  bool IsDefined() const;
  bool HasScale() const;
  bool GetFirstAxis(std::int32_t& tip, std::int32_t& base, std::int32_t& third) const;
  bool GetSecondAxis(std::int32_t& tip, std::int32_t& base, std::int32_t& third) const;
  bool GetScaleLocators(std::int32_t& a, std::int32_t& b) const;
  bool UsesLocator(std::int32_t id) const;
  // Resets the transform and every locator and axis code (not the distances).
  void Clear();

  std::int32_t GetOrigin() const { return origin; }
  void SetOrigin(std::int32_t id) { origin = id; }
  const Axis& GetFirst() const { return first; }
  const Axis& GetSecond() const { return second; }
  void SetFirstAxis(std::int32_t tip, std::int32_t base, std::int32_t third) { first = {tip, base, third}; }
  void SetSecondAxis(std::int32_t tip, std::int32_t base, std::int32_t third) { second = {tip, base, third}; }
  std::int32_t GetFirstAxisCode() const { return firstCode; }
  std::int32_t GetSecondAxisCode() const { return secondCode; }
  void SetAxisCodes(std::int32_t firstAxisCode, std::int32_t secondAxisCode) {
    firstCode = firstAxisCode;
    secondCode = secondAxisCode;
  }
  void SetScaleLocators(std::int32_t a, std::int32_t b) {
    scaleA = a;
    scaleB = b;
  }

  double GetReferenceDistance() const { return referenceDistance; }
  // Ignored unless d > 0.
  void SetReferenceDistance(double d);
  double GetValidatedDistance() const { return validatedDistance; }
  // Ignored unless d > 0.
  void SetValidatedDistance(double d);
  double GetScale() const { return scale; }
  void MultiplyScale(double f) { scale *= f; }

  // The database locator's position of a locator node; the zero point when
  // the id is no locator node or the node shows no located locator.
  static Vec GetLocatorPosition(CdnDatabase* database, std::int32_t locatorNodeId);
  // The unit direction from the axis base (or the origin) to its tip (or
  // tipPoint when given); false when it cannot be computed.
  bool GetAxisDirection(CdnDatabase* database, const Axis& axis, const Vec* tipPoint, Vec* direction) const;
  // Origin set, both directions computable (secondTipPoint may stand for
  // the second tip) and not parallel.
  bool IsValid(CdnDatabase* database, const Vec* secondTipPoint) const;

private:
  std::int32_t origin = -1;
  Axis first, second;
  std::int32_t firstCode = -1, secondCode = -1;
  std::int32_t scaleA = -1, scaleB = -1;
  double referenceDistance = 1.0;
  double scale = 1.0;
  double validatedDistance = 1.0;
};

}  // namespace scenegraph
}  // namespace zp
