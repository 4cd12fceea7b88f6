// Calibration elements (element kind 11: triedrons and edges) and the
// mono-calibration manipulator (kind 6).
#pragma once

#include "database/elements/CdnCollection.h"
#include "database/elements/CdnElement.h"
#include "geometry/CdnVect.h"

#include <array>
#include <cstdint>

namespace zp {
inline namespace database {

class CdnCalibElement : public CdnElementNamed {
public:
  enum Type { Generic = 0, Triedron = 1, Edge = 2 };

  explicit CdnCalibElement(std::int32_t type = Generic) : elementType(type) {}
  ~CdnCalibElement() override;

  std::int32_t GetElementType() const { return elementType; }
  double GetScale() const { return scale; }
  void SetScale(double value) { scale = value; }
  void AddId(std::int32_t id) { ids.Append(id); }
  void AddPoint(double x, double y, double z) { points.Append({x, y, z}); }
  const CdnCollection<std::int32_t>& GetIds() const { return ids; }
  const CdnCollection<CdnVect3<double>>& GetPoints() const { return points; }
  // False (out untouched) for an index outside the points.
  bool GetPoint(int index, CdnVect3<double>& out) const;

private:
  std::int32_t elementType;
  double scale = 1.0;
  CdnCollection<std::int32_t> ids;
  CdnCollection<CdnVect3<double>> points;
};

class CdnCalibTriedron : public CdnCalibElement {
public:
  CdnCalibTriedron() : CdnCalibElement(Triedron) {}
};

class CdnCalibEdge : public CdnCalibElement {
public:
  CdnCalibEdge() : CdnCalibElement(Edge) {}
  double values[3] = {1.0, 0.0, 0.0};
  std::int32_t axis = 0;  // 1 to 3, set by the loader
};

class CdnMonoCalibrationManip : public CdnElementNamed {
public:
  ~CdnMonoCalibrationManip() override;
  // The origin, then the axis locators.
  void SetLocators(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f) {
    locators = {a, b, c, d, e, f};
  }
  const std::array<std::int32_t, 6>& GetLocators() const { return locators; }

private:
  std::array<std::int32_t, 6> locators{-1, -1, -1, -1, -1, -1};
};

}  // namespace database
}  // namespace zp
