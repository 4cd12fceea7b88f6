#include "interchange/scene/conversion/KFbxUnits.h"

const KFbxUnitScale& KFbxPredefinedUnit(int index) {
  return KFbxUnitScale::PredefinedUnits[index >= 0 && index < kKFbxPredefinedUnitCount ? index : eKFbxCm];
}

KString KFbxGetUnitName(const KFbxUnitScale& unit, bool abbreviated) { return unit.GetUnitName(abbreviated); }

KString KFbxGetUnitLabel(const KFbxUnitScale& unit) { return unit.GetUnitLabel(); }

double KFbxGetConversionFactorFrom(const KFbxUnitScale& unit, const KFbxUnitScale& other) {
  return unit.GetConversionFactorFrom(other);
}
