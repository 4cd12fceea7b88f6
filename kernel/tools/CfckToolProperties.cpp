/*
 * Holds the two program-wide settings, the owned copies of the working plane data and the ruler's
 * text output. The ruler keeps its measure in base units and converts it when text is asked for,
 * with number and unit name chosen from the same preference.
 */
#include "kernel/tools/CfckToolProperties.h"

#include "preferences/CdnPreferences.h"

namespace zp {
inline namespace kernels {

// Shared also by the create-face, pin and primitives records, which derive from the working-plane
// record.
std::int32_t CfckToolWorkingPlaneProperties::s_planeKind = 0;
std::int32_t CfckToolIntegrationProperties::s_axis = 1;

CfckToolProperties::~CfckToolProperties() = default;

void CfckToolProperties::Reset() {}

CfckToolWorkingPlaneProperties::~CfckToolWorkingPlaneProperties() = default;

void CfckToolWorkingPlaneProperties::Reset() {
  m_userPlane.reset();
  m_userPlaneFlag = false;
  s_planeKind = 0;
}

void CfckToolWorkingPlaneProperties::SetUserPlane(const CfckPlaneRecord* plane) {
  // The copy is made before the old plane is freed, so passing in GetUserPlane's own result works.
  // Pointers handed out earlier dangle afterwards.
  m_userPlane = plane ? std::make_unique<CfckPlaneRecord>(*plane) : nullptr;
}

const CfckPoint3* CfckToolWorkingPlaneProperties::GetPlanePoint(int index) {
  return index >= 0 && index < 3 ? m_planePoints[index].get() : nullptr;
}

void CfckToolWorkingPlaneProperties::SetPlanePoint(int index, const CfckPoint3* point) {
  if (index < 0 || index >= 3) return;
  m_planePoints[index] = point ? std::make_unique<CfckPoint3>(*point) : nullptr;
}

namespace {
// Factor from metres (distance) or radians (angle) to the preferred unit;
// 1 for any other unit or kind.
double RulerUnitFactor(const CdnPreferences& preferences, std::int32_t kind) {
  if (kind == 1) {
    // Indexed by the unit preference in the same order as the names in GetUnitText; 2.5 m with
    // unit 1 (cm) gives 250.
    static const double distance[] = {1000, 100, 1, 0.001, 39.3701, 3.28084, 0.0006213727366498068};
    const std::int32_t unit = preferences.GetDistMeasurementUnits();
    return unit >= 0 && unit <= 6 ? distance[unit] : 1.0;
  }
  if (kind == 2) {
    // A right angle, about 1.5708 radians, becomes 90 with unit 8 and 100 with unit 9.
    switch (preferences.GetAngleMeasurementUnits()) {
      case 7: return 1.0;
      case 8: return 57.29577951308232;
      case 9: return 63.66197723675813;
      default: return 1.0;
    }
  }
  return 1.0;
}
}  // namespace

CdnString CfckToolRulerProperties::GetValueText(const CdnPreferences& preferences) {
  CdnString format;
  // Builds the number format first: with 2 decimals it becomes %.2f, and 1.5 m shown in cm then
  // reads 150.00.
  format.Format(CdnString(u"%%.%df"), preferences.GetMeasurementNbDecimals());
  CdnString text;
  text.Format(format, m_measure * RulerUnitFactor(preferences, m_kind));
  return text;
}

CdnString CfckToolRulerProperties::GetUnitText(const CdnPreferences& preferences) {
  static const char16_t* const names[] = {u"mm",   u"cm",    u"m",    u"km",   u"inches",
                                          u"feet", u"miles", u"rads", u"degs", u"grads"};
  const std::int32_t unit = m_kind == 1   ? preferences.GetDistMeasurementUnits()
                            : m_kind == 2 ? preferences.GetAngleMeasurementUnits()
                                          : -1;
  // Checked before the table is indexed. A unit of the wrong kind, such as 8 for a distance, gives
  // Unit, matching the factor of 1.
  const bool known = (m_kind == 1 && unit >= 0 && unit <= 6) || (m_kind == 2 && unit >= 7 && unit <= 9);
  return CdnString(known ? names[unit] : u"Unit");
}

}  // namespace kernels
}  // namespace zp
