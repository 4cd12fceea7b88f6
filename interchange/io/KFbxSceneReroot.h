#pragma once
// KFbxConvertSceneUnderRoot: converts a scene to another axis system and unit
// by moving its content under a new top node "Fbx_Root" and converting from
// that node. The axis and unit conversions themselves are installed by the
// library that provides them (KFbxSetSceneConversionHooks); while they are
// missing, a scene that needs converting is left unchanged and the call
// answers false.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/KFbxAxisConvention.h"

class KFbxNode;
class KFbxScene;

// Options of the unit conversion (what the unit conversion scales).
struct KFbxUnitConversionOptions {
  bool convertRrsNodes = true;
  bool convertAllLimits = true;
  bool convertClusters = true;
  bool convertLightIntensity = true;
  bool convertPhotometricLProperties = true;
  bool convertCameraClipPlanes = true;
};

struct KFbxSceneConversionHooks {
  // Convert the scene to the axis system / unit with root as the conversion root.
  bool (*convertAxis)(KFbxScene* scene, const KFbxAxisConvention& target, KFbxNode* root) = nullptr;
  bool (*convertUnit)(KFbxScene* scene, const KFbxUnitScale& target, KFbxNode* root,
                      const KFbxUnitConversionOptions& options) = nullptr;
};

// Process-wide; null removes them.
void KFbxSetSceneConversionHooks(const KFbxSceneConversionHooks* hooks);

// True when the scene is already in the target system and unit (scale
// factor and multiplier within 1e-6; nothing changes) or has been converted;
// false for a missing scene or one without root node or global settings, and
// while the conversions are not installed.
bool KFbxConvertSceneUnderRoot(KFbxScene* scene, const KFbxAxisConvention& targetAxis, const KFbxUnitScale& targetUnit,
                               const KFbxUnitConversionOptions& options = KFbxUnitConversionOptions());
