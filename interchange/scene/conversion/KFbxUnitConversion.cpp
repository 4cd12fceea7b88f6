#include "interchange/scene/conversion/KFbxUnitConversion.h"

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/conversion/KFbxConversionHooks.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/conversion/KFbxNodeGatherer.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cmath>
#include <cstring>

namespace {

void UnitConversionScaleVector(KFbxProperty& property, double f) {
  if (!property.IsValid()) return;
  KFbxVector4 v;
  KFbxPropertyVector::Get(v, property);
  const double xyz[3] = {v[0] * f, v[1] * f, v[2] * f};
  property.SetValue(xyz, eKFbxVector);
}

void UnitConversionScaleNumber(KFbxProperty& property, double f) {
  if (!property.IsValid()) return;
  const double value = property.GetDouble() * f;
  property.SetValue(&value, eKFbxNumber);
}

KFbxAffineMat44 UnitConversionTranslation(const KFbxVector4& t) {
  KFbxAffineMat44 m;
  m.SetTranslation(KFbxVector4(t[0], t[1], t[2]));
  return m;
}

KFbxAffineMat44 UnitConversionRotation(const KFbxVector4& angles) {
  return KFbxAffineMat44(KFbxVector4(), KFbxVector4(angles[0], angles[1], angles[2]), KFbxVector4(1.0, 1.0, 1.0));
}

KFbxAffineMat44 UnitConversionScaling(const KFbxVector4& s) {
  return KFbxAffineMat44(KFbxVector4(), KFbxVector4(), KFbxVector4(s[0], s[1], s[2]));
}

}  // namespace

double KFbxSceneUnitScale::ConversionFactor(const KFbxUnitScale& source) const {
  return source.GetConversionFactorTo(*this);
}

void KFbxSceneUnitScale::ConvertScene(KFbxScene* scene, const KFbxUnitConversionOptions& options) const {
  KFbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
  if (!settings) return;
  const KFbxUnitScale source = settings->GetSystemUnit();
  if (!(source == *this)) {
    ApplyMultiplier(scene->GetRootNode(), true);
    ConvertNodes(scene->GetRootNode(), source, false, options);
    ScalePoses(scene, ConversionFactor(source));
  }
  settings->SetOriginalSystemUnit(source);
  settings->SetSystemUnit(*this);
}

void KFbxSceneUnitScale::ConvertSceneByRootScaling(KFbxScene* scene, KFbxNode* rootNode,
                                                   const KFbxUnitConversionOptions& options) const {
  if (!scene || !rootNode || !rootNode->GetName() || !std::strstr(rootNode->GetName(), "Fbx_Root")) return;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return;
  const KFbxUnitScale source = settings->GetSystemUnit();
  if (source == *this) return;
  const double f = ConversionFactor(source);
  const double scaling[3] = {f, f, f};
  rootNode->LclScaling.SetValue(scaling, eKFbxVector);
  ApplyMultiplier(rootNode, false);
  ConvertNodes(rootNode, source, true, options);
  ScalePoses(scene, f);
  settings->SetSystemUnit(*this);
}

void KFbxSceneUnitScale::ConvertChildren(KFbxNode* root, const KFbxUnitScale& sourceUnit,
                                         const KFbxUnitConversionOptions& options) const {
  ConvertNodes(root, sourceUnit, false, options);
}

void KFbxSceneUnitScale::ApplyMultiplier(KFbxNode* node, bool allChildren) const {
  if (!node || multiplier == 1.0) return;
  if (!allChildren) {
    UnitConversionScaleVector(node->LclScaling, multiplier);
    return;
  }
  KFbxNodeGatherer gatherer;
  gatherer.Gather(node, KFbxNodeGatherer::eChildren);
  ScaleScaling(gatherer.Nodes(), multiplier);
}

void KFbxSceneUnitScale::ConvertNodes(KFbxNode* root, const KFbxUnitScale& sourceUnit, bool rootIsScaled,
                                      const KFbxUnitConversionOptions& options) const {
  if (!root || sourceUnit == *this) return;
  const double f = ConversionFactor(sourceUnit);
  KFbxNodeGatherer gatherer;
  if (!rootIsScaled) {
    gatherer.Gather(root, KFbxNodeGatherer::eChildren);
    std::vector<KFbxAffineMat44> before;
    before.reserve(gatherer.Nodes().size());
    for (KFbxNode* node : gatherer.Nodes())
      before.push_back(node->EvaluateLocalTransform());
    ScaleCurveNodes(gatherer.ScalingCurveNodes(), f);
    ScaleCurveNodes(gatherer.TranslationCurveNodes(), f);
    ScaleTranslationAndScaling(gatherer.Nodes(), f);
    for (size_t i = 0; i < gatherer.Nodes().size(); ++i)
      AdjustPivots(gatherer.Nodes()[i], f, before[i]);
    if (options.convertRrsNodes) {
      gatherer.Clear();
      gatherer.Gather(root, KFbxNodeGatherer::eRrsNodes);
      ScaleCurveNodes(gatherer.ScalingCurveNodes(), f);
      ScaleScaling(gatherer.Nodes(), multiplier * f);
    }
  }
  gatherer.Clear();
  gatherer.Gather(root, KFbxNodeGatherer::eDescendants);
  for (KFbxNode* node : gatherer.Nodes()) {
    if (options.convertAllLimits) ScaleLimits(node, f);
    if (options.convertClusters) ScaleClusters(node, f);
    if (options.convertLightIntensity) ScaleLightIntensity(node, f);
    if (options.convertPhotometricLProperties) ScaleLightShapeProperties(node, f);
    if (options.convertCameraClipPlanes) ScaleCameraClipPlanes(node, f);
  }
}

void KFbxSceneUnitScale::ScaleTranslationAndScaling(const std::vector<KFbxNode*>& nodes, double f) {
  for (KFbxNode* node : nodes) {
    UnitConversionScaleVector(node->LclTranslation, f);
    UnitConversionScaleVector(node->LclScaling, f);
  }
}

void KFbxSceneUnitScale::ScaleScaling(const std::vector<KFbxNode*>& nodes, double f) {
  for (KFbxNode* node : nodes)
    UnitConversionScaleVector(node->LclScaling, f);
}

void KFbxSceneUnitScale::ScaleCurveNodes(const std::vector<KFbxAnimCurveNode*>& curveNodes, double f) {
  if (curveNodes.empty()) return;
  const KFbxConversionCurveHooks* hooks = KFbxGetConversionCurveHooks();
  if (!hooks) return;
  for (KFbxAnimCurveNode* curveNode : curveNodes) {
    const int channels = hooks->channelCount(curveNode);
    for (int c = 0; c < 3 && c < channels; ++c) {
      hooks->setChannelValue(curveNode, c, hooks->channelValue(curveNode, c) * f);
      if (KFbxAnimCurve* curve = hooks->channelCurve(curveNode, c))
        if (hooks->scaleKeys(curve, f) == 0) hooks->scaleDefault(curve, f);
    }
  }
}

void KFbxSceneUnitScale::AdjustPivots(KFbxNode* node, double f, const KFbxAffineMat44& before) {
  KFbxVector4 translation, rotation, scaling;
  KFbxPropertyVector::Get(translation, node->LclTranslation);
  KFbxPropertyVector::Get(rotation, node->LclRotation);
  KFbxPropertyVector::Get(scaling, node->LclScaling);
  const KFbxVector4 scalingPivot = node->GetPivotVector(0, KFbxPivotSet::eScalingPivot);
  const KFbxVector4 rotationPivot = node->GetPivotVector(0, KFbxPivotSet::eRotationPivot);
  const KFbxVector4 rotationOffset = node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);

  const KFbxAffineMat44 sp = UnitConversionTranslation(scalingPivot);
  const KFbxAffineMat44 s = UnitConversionScaling(scaling);
  const KFbxAffineMat44 roff = UnitConversionTranslation(rotationOffset);
  const KFbxAffineMat44 rp = UnitConversionTranslation(rotationPivot);
  const KFbxAffineMat44 t = UnitConversionTranslation(translation);
  const KFbxAffineMat44 x = UnitConversionScaling(KFbxVector4(f, f, f));
  // The node's whole rotation as the evaluator builds it: pre-rotation, the
  // rotation in the node's order and the inverse of the post-rotation.
  KFbxAffineMat44 v;
  const KFbxNodeTransformCache& cache = node->GetTransformCache();
  if (node->GetRotationActive() && !cache.rotationSpaceForLimitOnly)
    cache.rotations.ComposeRotation(v.Double44(), rotation.mData);
  else
    v = UnitConversionRotation(rotation);
  const KFbxAffineMat44 t0 =
      UnitConversionTranslation(KFbxVector4(translation[0] / f, translation[1] / f, translation[2] / f));

  const KFbxVector4 a = (x * t0 * roff * rp * v * rp.Inverse()).MultiplyVector(rotationPivot);
  const KFbxVector4 newPivot = (t * roff * rp * v * rp.Inverse()).Inverse().MultiplyVector(a);
  node->SetRotationPivot(0, newPivot);
  const KFbxAffineMat44 rp1 = UnitConversionTranslation(newPivot);
  const KFbxVector4 newOffset = (roff * rp * v * rp.Inverse() * (rp1 * v * rp1.Inverse()).Inverse()).GetTranslation();
  node->SetRotationOffset(0, newOffset);
  const KFbxAffineMat44 roff1 = UnitConversionTranslation(newOffset);
  const KFbxAffineMat44 whole = t * roff1 * rp1 * v * rp1.Inverse();
  node->SetScalingOffset(0, (whole.Inverse() * x * before * (sp * s * sp.Inverse()).Inverse()).GetTranslation());
}

void KFbxSceneUnitScale::ScalePoses(KFbxScene* scene, double f) {
  KFbxMat44 x;
  for (int i = 0; i < 3; ++i)
    x.Set(i, i, f);
  KFbxNode* sceneRoot = scene->GetRootNode();
  for (int p = 0; p < scene->GetPoseCount(); ++p) {
    KFbxObject* object = scene->GetPose(p);
    if (!object || !object->Is(KFbxPose::ClassId())) continue;
    KFbxPose* pose = static_cast<KFbxPose*>(object);
    for (int i = pose->GetCount() - 1; i >= 0; --i) {
      KFbxNode* node = pose->GetNode(i);
      if (pose->IsLocalMatrix(i) && !(node && node->GetParent() == sceneRoot)) continue;
      const KFbxMat44 matrix = x * pose->GetMatrix(i);
      pose->Remove(i);
      pose->Add(node, matrix, false, true);
    }
  }
}

void KFbxSceneUnitScale::ScaleLimits(KFbxNode* node, double f) {
  KFbxNodeLimits& limits = node->GetLimits();
  bool changed = false;
  for (KFbxLimits* record : {&limits.GetScalingLimits(), &limits.GetTranslationLimits()}) {
    const KFbxVector4 minimum = record->GetMin(), maximum = record->GetMax();
    const KFbxVector4 newMinimum(minimum[0] * f, minimum[1] * f, minimum[2] * f);
    const KFbxVector4 newMaximum(maximum[0] * f, maximum[1] * f, maximum[2] * f);
    for (int i = 0; i < 3; ++i)
      changed = changed || newMinimum[i] != minimum[i] || newMaximum[i] != maximum[i];
    record->SetMin(newMinimum);
    record->SetMax(newMaximum);
  }
  // Zero limits stay zero: the node's properties need no rewrite then.
  if (changed) node->UpdatePropertiesFromPivotsAndLimits();
}

void KFbxSceneUnitScale::ScaleClusters(KFbxNode* node, double f) {
  if (node->GetGeometry()) KFbxTransformClusters(node, UnitConversionScaling(KFbxVector4(f, f, f)));
}

void KFbxSceneUnitScale::ScaleLightIntensity(KFbxNode* node, double f) {
  KFbxNodeAttribute* light = node->GetLight();
  if (!light) return;
  const int decay = light->FindPropertyByName("DecayType").Get<int32_t>(eKFbxEnum);
  if (decay < 1 || decay > 3) return;
  const double g = std::pow(f, decay);
  if (g == 1.0) return;
  KFbxProperty intensity = light->FindPropertyByName("Intensity");
  KFbxObject* scene = node->GetScene();
  if (!intensity.IsValid() || !scene) return;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  const KFbxConversionCurveHooks* hooks = nullptr;
  for (int s = 0; s < scene->RootProperty().CountSourceObjects(&stackClass); ++s) {
    KFbxObject* stack = scene->RootProperty().GetSourceObject(&stackClass, s);
    for (int l = 0; stack && l < stack->RootProperty().CountSourceObjects(&layerClass); ++l) {
      if (!hooks && !(hooks = KFbxGetConversionCurveHooks())) return;
      KFbxAnimCurveNode* curveNode =
          hooks->layerCurveNode(stack->RootProperty().GetSourceObject(&layerClass, l), intensity);
      if (!curveNode) continue;
      hooks->setChannelValue(curveNode, 0, double(float(hooks->channelValue(curveNode, 0)) * float(g)));
      if (KFbxAnimCurve* curve = hooks->channelCurve(curveNode, 0)) hooks->scaleKeys(curve, g);
    }
  }
}

void KFbxSceneUnitScale::ScaleLightShapeProperties(KFbxNode* node, double f) {
  KFbxNodeAttribute* light = node->GetLight();
  if (!light) return;
  for (const char* name :
       {"illuminanceAt", "disc_radius", "cylinder_radius", "sphere_radius", "rectangle_width", "rectangle_length"}) {
    KFbxProperty property = light->FindPropertyByName(name);
    UnitConversionScaleNumber(property, f);
  }
  KFbxProperty axis = light->FindPropertyByName("cylinder_axis");
  UnitConversionScaleVector(axis, f);
}

void KFbxSceneUnitScale::ScaleCameraClipPlanes(KFbxNode* node, double f) {
  KFbxNodeAttribute* camera = node->GetCamera();
  if (!camera || camera->GetAttributeType() != eKFbxCamera) return;
  KFbxProperty nearPlane = camera->FindPropertyByName("NearPlane");
  KFbxProperty farPlane = camera->FindPropertyByName("FarPlane");
  UnitConversionScaleNumber(nearPlane, f);
  UnitConversionScaleNumber(farPlane, f);
}
