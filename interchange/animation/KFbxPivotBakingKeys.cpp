/*
 * Edits the animation a property has on one layer: thinning keys, setting the rotation
 * interpolation, unrolling rotations and shifting values. Each function does nothing when the
 * layer object is null or no animation layer, or when the property is invalid. Curves and curve
 * nodes are looked up without being created, so an unanimated property stays so.
 */
#include "interchange/animation/KFbxPivotBakingKeys.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"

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
  // Existing curves are packed to the front, so with only X and Z animated the reducer gets those
  // two and a count of 2. They go through one call together rather than one by one.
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

void KFbxUnrollPivotBakingRotation(KFbxProperty& rotation, KFbxObject* layerObject) {
  KFbxAnimLayer* layer = PivotKeysLayer(layerObject);
  if (!layer || !rotation.IsValid()) return;
  if (KFbxAnimCurveNode* node = rotation.GetCurveNode(layer, false)) {
    KFbxAnimFilterUnroll unroll;
    unroll.Apply(*node);
  }
}

// Adds offset[c] to channel c, in the order X, Y, Z. With offset 0, 5, 0, Y keys of 1 and 2 become
// 6 and 7, while X and Z are not touched.
void KFbxShiftPivotBakingKeys(KFbxProperty& property, KFbxObject* layerObject, const double offset[3]) {
  KFbxAnimLayer* layer = PivotKeysLayer(layerObject);
  if (!layer || !property.IsValid()) return;
  KFbxAnimCurveNode* node = property.GetCurveNode(layer, false);
  if (!node) return;
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
  const char* const channels[3] = {"X", "Y", "Z"};
  for (int c = 0; c < 3; ++c) {
    if (offset[c] == 0.0) continue;
    if (KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), channels[c], false)) {
      // The sum is formed in double and rounded to float once, when stored.
      for (int k = 0; k < curve->GetKeyCount(); ++k)
        curve->SetKeyValue(k, float(double(curve->GetKeyValue(k)) + offset[c]));
    } else if (c < int(node->GetChannelsCount())) {
      node->SetChannelValue(c, node->GetChannelValue(c, 0.0) + offset[c]);
    }
  }
}
