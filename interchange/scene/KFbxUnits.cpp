/*
 * Describes a length unit by how many centimetres it holds, and links that scale to the texts
 * shown for it and the spellings accepted for it. The lookups are linear scans of constant tables:
 * a scale is compared by value to find its text, a spelling without regard to case to find its
 * scale. A failed lookup raises no error but gives a neutral result, such as centimetres, a custom
 * unit text or a default data type.
 */
#include "interchange/scene/KFbxUnits.h"

#include <cmath>
#include <strings.h>

namespace {

// Indexed by the unit enumerators, so the rows must stay in enumerator order. The first number is
// the length in centimetres: 2.54 for the inch, 100000 for the kilometre.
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

// Compares scales rather than enumerators, so a unit built by hand gets the text of the predefined
// unit it equals. Null means a custom unit.
const UnitText* FindText(const KFbxUnitScale& unit) {
  for (const UnitText& text : kTexts)
    if (kUnits[text.unit] == unit) return &text;
  return nullptr;
}

struct UnitAlias {
  int unit;
  // Shorter lists are padded with null, which KFbxMakeDistance has to test for before comparing.
  const char* names[5];
};
constexpr UnitAlias kAliases[] = {{eKFbxMm, {"mm", "millimeter", "millimetre", "millimeters", "millimetres"}},
                                  {eKFbxCm, {"cm", "centimeter", "centimetre", "centimeters", "centimetres"}},
                                  {eKFbxDm, {"dm", "decimeter", "decimetre", "decimeters", "decimetres"}},
                                  {eKFbxM, {"m", "meter", "metre", "meters", "metres"}},
                                  {eKFbxKm, {"km", "kilometer", "kilometre", "kilometers", "kilometres"}},
                                  {eKFbxInch, {"in", "inch", "\"", "inches", nullptr}},
                                  {eKFbxFoot, {"ft", "foot", "'", "feet", nullptr}},
                                  {eKFbxYard, {"yd", "yard", "yards", nullptr, nullptr}},
                                  {eKFbxMile, {"mi", "mile", "miles", nullptr, nullptr}}};

struct FileTypeRow {
  EKFbxBuiltInDataType type;
  const char* fileName;
};
constexpr FileTypeRow kFileTypes[] = {
#define KFBX_FILE_TYPE_ROWS
#include "interchange/base/properties/generated/KFbxDataTypeTable.inc"
#undef KFBX_FILE_TYPE_ROWS
};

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

// A length in other times the result is the same length in unit: with unit centimetre and other
// inch, 2.54 / 1 = 2.54.
double KFbxGetConversionFactorFrom(const KFbxUnitScale& unit, const KFbxUnitScale& other) {
  const double tiny = 2.220446049250313e-16;
  double scale = unit.scaleFactor;
  // Keeps the divisor away from zero.
  if (std::fabs(scale) <= tiny) scale = scale > 0.0 ? tiny : -tiny;
  return other.scaleFactor / scale;
}

// The value is stored unconverted; a null or unknown unit name leaves it in centimetres.
KFbxDistance KFbxMakeDistance(float value, const char* unitName) {
  KFbxDistance distance;
  distance.value = value;
  distance.unit = kUnits[eKFbxCm];
  if (!unitName) return distance;
  for (const UnitAlias& alias : kAliases)
    for (const char* name : alias.names)
      if (name && strcasecmp(name, unitName) == 0) {
        distance.unit = kUnits[alias.unit];
        return distance;
      }
  return distance;
}

KFbxDataType KFbxFindDataTypeByFileName(const char* name) {
  if (!name) return KFbxDataType();
  for (const FileTypeRow& row : kFileTypes)
    if (strcasecmp(row.fileName, name) == 0) return KFbxGetBuiltInDataType(row.type);
  return KFbxDataType();
}
