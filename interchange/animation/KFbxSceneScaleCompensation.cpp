#include "interchange/animation/KFbxSceneScaleCompensation.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cmath>

namespace {

constexpr double kNear = 1e-6;
const char* const kAxes[3] = {"X", "Y", "Z"};

bool IsSkeletonNode(const KFbxNode* node) {
  const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
  return attribute && attribute->GetAttributeType() == eKFbxSkeleton;
}

bool HasKeys(const KFbxAnimCurve* curve) { return curve && curve->GetKeyCount() > 0; }

// A divisor kept away from 0 by kNear, with its sign.
double AwayFromZero(double d) {
  if (std::fabs(d) > kNear) return d;
  return d < 0 ? -kNear : kNear;
}

void ScaleCurve(KFbxAnimCurve* curve, double factor) {
  if (!curve) return;
  KFbxAnimCurveFilterScale scale;
  scale.SetFactor(factor);
  scale.Apply(*curve);
}

void ConvertNode(KFbxScene* scene, KFbxNode* node, const KFbxIOSettings* settings);

}  // namespace

bool KFbxEqualWithin(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

KFbxAnimCurveKFCurve* KFbxProperty::GetChannelCurve(KFbxAnimLayer* layer, const char* channelName, bool create) {
  if (!IsValid() || !layer) return nullptr;
  // The curve node carries the property's short name ("S" for "Lcl Scaling").
  const KString name = KFbxAnimCurveNode::GetNodeNameForProperty(GetName().Text());
  return dynamic_cast<KFbxAnimCurveKFCurve*>(GetAnimCurve(layer, name.Text(), channelName, create));
}

void ConvertScaleCompensation(KFbxScene* scene, KFbxNode* node, const KFbxIOSettings* settings) {
  if (!scene || !node) return;
  for (int i = 0, count = node->GetChildCount(); i < count; ++i)
    ConvertScaleCompensation(scene, node->GetChild(i), settings);
  ConvertNode(scene, node, settings);
}

namespace {

void ConvertNode(KFbxScene* scene, KFbxNode* node, const KFbxIOSettings* settings) {
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* parent = node->GetParent();
  if (KFbxPropertyEnum::Get(node->InheritType) != 2 || !parent || parent == root) return;

  double units = settings ? settings->GetDoubleOption("Import|AdvOptGrp|UnitsGrp|UnitsScale", 1.0) : 1.0;
  if (KFbxEqualWithin(units, 0.0, kNear)) units = 1.0;
  const KFbxNode* grandparent = parent->GetParent();
  const bool underRoot = grandparent == root;
  const bool parentIsSkeleton = IsSkeletonNode(parent);

  // Static scaling.
  double own[3] = {1, 1, 1}, parentScaling[3] = {1, 1, 1};
  node->LclScaling.GetValue(own, eKFbxVector);
  parent->LclScaling.GetValue(parentScaling, eKFbxVector);
  if (KFbxPropertyEnum::Get(parent->InheritType) != 2 && !underRoot)
    for (double& p : parentScaling)
      p /= units;
  for (int a = 0; a < 3; ++a)
    own[a] /= AwayFromZero(parentScaling[a]);
  node->LclScaling.SetValue(own, eKFbxVector);

  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const int stacks = scene->GetSrcObjectCount(&stackClass);
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  for (int s = 0; s < stacks; ++s) {
    auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, s));
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(layerClass, 0)) : nullptr;
    if (!layer) continue;
    KFbxAnimCurve* curves[3];
    KFbxAnimCurve* parents[3];
    bool any = false;
    for (int a = 0; a < 3; ++a) {
      curves[a] = node->LclScaling.GetChannelCurve(layer, kAxes[a], false);
      parents[a] = parent->LclScaling.GetChannelCurve(layer, kAxes[a], false);
      any = any || curves[a] || parents[a];
    }
    // No scaling curve in this stack: the divided static scaling stands.
    if (!any) continue;
    for (int a = 0; a < 3; ++a) {
      if (!curves[a]) {
        if (KFbxAnimCurveNode* first = node->LclScaling.GetCurveNodeOfStack(nullptr, true)) {
          first->SetChannelValue(a, 1.0 / units);
          curves[a] = first->CreateCurve(first->GetName(), a);
        }
      }
      if (!HasKeys(curves[a]) && !HasKeys(parents[a])) continue;
      if (!curves[a]) continue;
      if (HasKeys(parents[a])) {
        if (KFbxAnimCurveNode* curveNode = node->LclScaling.GetCurveNode(layer, true))
          curveNode->ConnectToChannel(curves[a], a);
        KFbxAnimCurve* pair[2] = {curves[a], parents[a]};
        KFbxAnimCurveFilterScaleCompensate compensate;
        if (compensate.Apply(pair, 2, settings)) {
          KFbxAnimCurveFilterConstantKeyReducer reducer;
          reducer.ReadOptions(false, settings);
          if (settings)
            reducer.SetValueTolerance(settings->GetDoubleOption(
                "Import|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec",
                reducer.GetValueTolerance()));
          reducer.SetRequireAutoTangents(false);
          reducer.Apply(*curves[a]);
        }
      } else {
        const double d = AwayFromZero(parentScaling[a]);
        if (KFbxEqualWithin(d, 1.0, kNear)) continue;
        if (!parentIsSkeleton && underRoot && KFbxEqualWithin(units, 1.0 / d, kNear)) continue;
        ScaleCurve(curves[a], 1.0 / d);
      }
      if (!parentIsSkeleton && underRoot && !KFbxEqualWithin(units, 0.0, kNear) && !KFbxEqualWithin(units, 1.0, kNear))
        ScaleCurve(curves[a], 1.0 / units);
    }
  }
  node->SetInheritType(1);
}

}  // namespace
