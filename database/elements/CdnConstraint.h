// Geometric constraints (element kind 8): a camera constraint, or a relation
// between locators (angle, axis plane, point, distance).
#pragma once

#include "database/elements/CdnElement.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace database {

// Common base under which the database stores both constraint families in one map and deletes them
// through a base pointer.
class CdnGeometricConstraint : public CdnElementNamed {
public:
  ~CdnGeometricConstraint() override;
};

class CdnCameraConstraint : public CdnGeometricConstraint {
public:
  void SetPosition(double x, double y, double z) { position = {x, y, z}; }
  void SetUVector(double x, double y, double z) { uVector = {x, y, z}; }
  const CdnVect3<double>& GetPosition() const { return position; }
  const CdnVect3<double>& GetUVector() const { return uVector; }
  std::int32_t GetCameraId() const { return cameraId; }
  void SetCameraId(std::int32_t id) { cameraId = id; }

private:
  CdnVect3<double> position;
  CdnVect3<double> uVector;
  // Stays -1 until SetCameraId. Test for it before a database look-up, where -1 stands for the
  // first element of a kind.
  std::int32_t cameraId = -1;
};

// A plane n . p + d = 0.
struct CdnConstraintPlane {
  double nx = 0, ny = 0, nz = 0, d = 0;
};

// One class serves every relation type: the type is fixed at construction, and setters and getters
// do not check it, so a caller reads the values that GetType calls for.
class CdnPointConstraint : public CdnGeometricConstraint {
public:
  // No enumerator has the value 2, and the constructor stores the number it is given without
  // checking it.
  enum Type { None = 0, Angle = 1, AxisPlane = 3, Point = 4, Distance = 5 };

  explicit CdnPointConstraint(std::int32_t type) : type(type) {}

  std::int32_t GetType() const { return type; }
  // Keeps the order of the calls and does not filter duplicates; HasLocator can be asked first.
  void AddLocator(std::int32_t id) { locators.push_back(id); }
  bool HasLocator(std::int32_t id) const;
  const std::vector<std::int32_t>& GetLocators() const { return locators; }
  // Gives the list itself, so callers can replace or erase ids in place.
  std::vector<std::int32_t>& GetLocators() { return locators; }
  double GetAngle() const { return angle; }
  void SetAngle(double value) { angle = value; }
  // Axis 1 x, 2 y, anything else z; the plane's offset is -0.0.
  void SetAxisPlane(std::int32_t axis, double value);
  std::int32_t GetAxis() const { return axis; }
  // Null until SetAxisPlane has been called; the constraint keeps ownership.
  const CdnConstraintPlane* GetPlane() const { return plane.get(); }
  double GetAxisValue() const { return axisValue; }
  void SetPoint(double x, double y, double z) { point = {x, y, z}; }
  const CdnVect3<double>& GetPoint() const { return point; }
  void SetDistance(double value) { distance = value; }
  double GetDistance() const { return distance; }

private:
  std::int32_t type;
  std::int32_t axis = 0;
  std::vector<std::int32_t> locators;
  double angle = 0;
  // Sole ownership of the plane also makes the constraint non-copyable.
  std::unique_ptr<CdnConstraintPlane> plane;
  // The position along the axis is kept here and not in the plane: SetAxisPlane(2, 1.5) gives the
  // normal (0, 1, 0) and an axisValue of 1.5.
  double axisValue = 0;
  CdnVect3<double> point;
  double distance = 0;
};

}  // namespace database
}  // namespace zp
