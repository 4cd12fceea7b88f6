#pragma once
// The predefined units of the scene layer, their names and labels.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KString.h"

// mm, cm, dm, m, km, inch, foot, yard, mile: scale factor in centimetres, multiplier 1.
enum EKFbxPredefinedUnit { eKFbxMm, eKFbxCm, eKFbxDm, eKFbxM, eKFbxKm, eKFbxInch, eKFbxFoot, eKFbxYard, eKFbxMile };
constexpr int kKFbxPredefinedUnitCount = 9;
const KFbxUnitScale& KFbxPredefinedUnit(int index);

// Names of a unit matching a predefined one within 1e-6 on scale factor and
// multiplier ("meter"/"m"); "custom unit" otherwise.
KString KFbxGetUnitName(const KFbxUnitScale& unit, bool abbreviated);
// "Meters", "Decimeters", ...; "Custom unit" otherwise.
KString KFbxGetUnitLabel(const KFbxUnitScale& unit);
// other / unit, each scale factor within +-2^-52 taken as +-2^-52 (0 as negative).
double KFbxGetConversionFactorFrom(const KFbxUnitScale& unit, const KFbxUnitScale& other);

// A distance from a value and a unit name is KFbxDistance(value, name); the
// data type of an FBX file type name is KFbxDataType::FindByFileName.
