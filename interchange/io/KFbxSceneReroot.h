#pragma once
// KFbxConvertSceneUnderRoot: converts a scene to another axis system and unit
// by moving its content under a new top node "Fbx_Root" whose rotation and
// scaling carry the conversion.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/conversion/KFbxUnitConversion.h"

class KFbxScene;

// True when the scene is already in the target system and unit (scale
// factor and multiplier within 1e-6; nothing changes) or has been
// converted; false for a missing scene or one without root node or global
// settings.
bool KFbxConvertSceneUnderRoot(KFbxScene* scene, const KFbxAxisConvention& targetAxis, const KFbxUnitScale& targetUnit,
                               const KFbxUnitConversionOptions& options = KFbxUnitConversionOptions());
