#pragma once
// KFbxSceneUnitScale: a unit that converts scenes and node hierarchies to
// itself. The conversion puts the scale on the top of the hierarchy (the
// root's children, or one "Fbx_Root" node), recomputes their pivots so that
// their transforms stay consistent, and adjusts what a parent's scale does
// not carry: translation and scaling curves, nodes that do not inherit
// scaling, limits, skin clusters, poses, decaying light intensities, light
// shapes and camera clip planes. Curves and clusters are reached through
// the conversion hooks (KFbxConversionHooks.h).

#include "interchange/base/properties/KFbxValueTypes.h"

#include <vector>

class KFbxAffineMat44;
class KFbxAnimCurveNode;
class KFbxNode;
class KFbxScene;

// What a unit conversion scales besides the top nodes.
struct KFbxUnitConversionOptions {
  bool convertRrsNodes = true;                // nodes that do not inherit their parent's scaling
  bool convertAllLimits = true;               // translation and scaling limits
  bool convertClusters = true;                // skin cluster matrices
  bool convertLightIntensity = true;          // intensity of decaying lights
  bool convertPhotometricLProperties = true;  // light shape sizes
  bool convertCameraClipPlanes = true;        // "NearPlane" and "FarPlane"
};

class KFbxSceneUnitScale : public KFbxUnitScale {
public:
  KFbxSceneUnitScale() = default;
  explicit KFbxSceneUnitScale(const KFbxUnitScale& unit) : KFbxUnitScale(unit) {}
  KFbxSceneUnitScale(double scale, double mult) { scaleFactor = scale, multiplier = mult; }

  static KFbxUnitConversionOptions DefaultConversionOptions() { return KFbxUnitConversionOptions(); }
  // Source scale / this scale: a length in source units times the factor is
  // the length in this unit. Either scale within +-2^-52 counts as +-2^-52
  // (0 as negative), so a zero target gives a finite factor as a zero source does.
  double ConversionFactor(const KFbxUnitScale& source) const;

  // The whole scene from its unit to this one; the settings then hold this
  // unit and, as the original unit, the one the scene had (also when no
  // conversion was needed).
  void ConvertScene(KFbxScene* scene, const KFbxUnitConversionOptions& options = KFbxUnitConversionOptions()) const;
  // The conversion carried by the scaling of rootNode, whose name must
  // contain "Fbx_Root".
  void ConvertSceneByRootScaling(KFbxScene* scene, KFbxNode* rootNode,
                                 const KFbxUnitConversionOptions& options = KFbxUnitConversionOptions()) const;
  // The nodes below root from sourceUnit; settings and poses untouched.
  void ConvertChildren(KFbxNode* root, const KFbxUnitScale& sourceUnit,
                       const KFbxUnitConversionOptions& options = KFbxUnitConversionOptions()) const;
  // rootIsScaled: root's own scaling already carries the conversion, so the
  // children's transforms are left alone.
  void ConvertNodes(KFbxNode* root, const KFbxUnitScale& sourceUnit, bool rootIsScaled,
                    const KFbxUnitConversionOptions& options) const;
  // "Lcl Scaling" of the node (or of each direct child) times this unit's
  // multiplier; nothing when the multiplier is exactly 1.
  void ApplyMultiplier(KFbxNode* node, bool allChildren) const;

  // The steps, with f the conversion factor.
  static void ScaleTranslationAndScaling(const std::vector<KFbxNode*>& nodes, double f);
  static void ScaleScaling(const std::vector<KFbxNode*>& nodes, double f);
  static void ScaleCurveNodes(const std::vector<KFbxAnimCurveNode*>& curveNodes, double f);
  // before: the node's local transform before its translation and scaling
  // were multiplied by f.
  static void AdjustPivots(KFbxNode* node, double f, const KFbxAffineMat44& before);
  static void ScalePoses(KFbxScene* scene, double f);
  static void ScaleLimits(KFbxNode* node, double f);
  static void ScaleClusters(KFbxNode* node, double f);
  static void ScaleLightIntensity(KFbxNode* node, double f);
  static void ScaleLightShapeProperties(KFbxNode* node, double f);
  static void ScaleCameraClipPlanes(KFbxNode* node, double f);
};
