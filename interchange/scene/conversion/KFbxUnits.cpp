#include "interchange/scene/conversion/KFbxUnits.h"

#include <cmath>

namespace {

const KFbxUnitScale kUnits[kKFbxPredefinedUnitCount] = {{0.1, 1},  {1, 1},     {10, 1},    {100, 1},     {100000, 1},
                                                        {2.54, 1}, {30.48, 1}, {91.44, 1}, {160934.4, 1}};

struct UnitText {
  int unit;
  const char* name;
  const char* abbreviation;
  const char* label;
};
// Comparison order of the names and labels.
constexpr UnitText kTexts[] = {{eKFbxMm, "millimeter", "mm", "Millimeters"},
                               {eKFbxCm, "centimeter", "cm", "Centimeters"},
                               {eKFbxM, "meter", "m", "Meters"},
                               {eKFbxKm, "kilometer", "km", "Kilometers"},
                               {eKFbxInch, "inch", "in", "Inches"},
                               {eKFbxFoot, "foot", "ft", "Feet"},
                               {eKFbxYard, "yard", "yd", "Yards"},
                               {eKFbxMile, "mile", "mi", "Miles"},
                               {eKFbxDm, "decimeter", "dm", "Decimeters"}};

const UnitText* FindText(const KFbxUnitScale& unit) {
  for (const UnitText& text : kTexts)
    if (kUnits[text.unit] == unit) return &text;
  return nullptr;
}

}  // namespace

const KFbxUnitScale& KFbxPredefinedUnit(int index) {
  return kUnits[index >= 0 && index < kKFbxPredefinedUnitCount ? index : eKFbxCm];
}

KString KFbxGetUnitName(const KFbxUnitScale& unit, bool abbreviated) {
  const UnitText* text = FindText(unit);
  return KString(text ? (abbreviated ? text->abbreviation : text->name) : "custom unit");
}

KString KFbxGetUnitLabel(const KFbxUnitScale& unit) {
  const UnitText* text = FindText(unit);
  return KString(text ? text->label : "Custom unit");
}

double KFbxGetConversionFactorFrom(const KFbxUnitScale& unit, const KFbxUnitScale& other) {
  const double tiny = 2.220446049250313e-16;
  double scale = unit.scaleFactor;
  if (std::fabs(scale) <= tiny) scale = scale > 0.0 ? tiny : -tiny;
  return other.scaleFactor / scale;
}
