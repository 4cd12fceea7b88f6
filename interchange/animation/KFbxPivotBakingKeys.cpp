#include "interchange/animation/KFbxPivotBakingKeys.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"

namespace {

KFbxAnimLayer* PivotKeysLayer(KFbxObject* object) {
  return object && object->Is(KFbxAnimLayer::ClassId()) ? static_cast<KFbxAnimLayer*>(object) : nullptr;
}

}  // namespace

void KFbxReducePivotBakingKeys(KFbxProperty& property, KFbxObject* layerObject) {
  KFbxAnimLayer* layer = PivotKeysLayer(layerObject);
  if (!layer || !property.IsValid()) return;
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
  KFCurve* curves[3];
  int count = 0;
  for (const char* channel : {"X", "Y", "Z"})
    if (KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), channel, false))
      if (KFCurve* keys = curve->GetKFCurve()) curves[count++] = keys;
  if (count == 0) return;
  KFCurveFilterConstantKeyReducer reducer;
  reducer.Apply(curves, count);
}

void KFbxSetPivotBakingRotationMode(KFbxProperty& rotation, KFbxObject* layerObject, int mode) {
  KFbxAnimLayer* layer = PivotKeysLayer(layerObject);
  if (!layer || !rotation.IsValid()) return;
  if (KFbxAnimCurveNode* node = rotation.GetCurveNode(layer, false))
    node->SetQuaternionInterpolation(static_cast<unsigned short>(mode));
}
