/*
 * Answers animation questions by following a property to its curve node and on to the curves of
 * that node's channels, and removes bad polygons from the meshes of a scene. Both animation
 * queries reach the curves through the conversion curve hooks, which are fetched when a property
 * first turns out to have a curve-node source. They search the properties inside a name index that
 * a scope object closes on every return path.
 */
#include "interchange/io/KFbxSceneQueries.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/conversion/KFbxConversionHooks.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <vector>

namespace {

// The property's first curve-node source; null without one or without the
// animation library.
KFbxAnimCurveNode* QueriesFirstCurveNode(const KFbxProperty& property, const KFbxConversionCurveHooks*& hooks) {
  const KFbxClassHandle curveNodeClass = KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode);
  KFbxObject* source = property.GetSourceObject(&curveNodeClass, 0);
  if (!source) return nullptr;
  // Fills the caller's pointer, so a caller looping over properties reuses the hooks. A non-null
  // result implies non-null hooks, which is why callers use them unchecked after testing the node.
  if (!hooks) hooks = KFbxGetConversionCurveHooks();
  return hooks ? hooks->asCurveNode(source) : nullptr;
}

bool QueriesChannelHasKeys(const KFbxConversionCurveHooks* hooks, KFbxAnimCurveNode* node, int channel) {
  KFbxAnimCurve* curve = hooks->channelCurve(node, channel);
  return curve && hooks->keyCount(curve) > 0;
}

}  // namespace

bool KFbxIsObjectAnimated(KFbxObject* object) {
  if (!object) return false;
  object->RootProperty().BeginNameIndex();
  // Ends the index begun above, also when the loop returns early at the first key.
  KFbxNameIndexScope scope(object->RootProperty().GetRef());
  const KFbxConversionCurveHooks* hooks = nullptr;
  for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
       property = object->GetNextProperty(property)) {
    if (!property.HasFlag(0x01)) continue;
    KFbxAnimCurveNode* node = QueriesFirstCurveNode(property, hooks);
    if (!node) continue;
    for (int channel = 0; channel < hooks->channelCount(node); ++channel)
      if (QueriesChannelHasKeys(hooks, node, channel)) return true;
  }
  return false;
}

bool KFbxIsChannelAnimated(KFbxObject* object, const char* propertyName, const char* channelName) {
  if (!object || !propertyName) return false;
  object->RootProperty().BeginNameIndex();
  KFbxNameIndexScope scope(object->RootProperty().GetRef());
  const KFbxProperty property = object->FindPropertyByName(propertyName);
  if (!property.IsValid() || !property.HasFlag(0x01)) return false;
  const KFbxConversionCurveHooks* hooks = nullptr;
  KFbxAnimCurveNode* node = QueriesFirstCurveNode(property, hooks);
  if (!node) return false;
  const int channel = hooks->channelIndex(node, channelName ? channelName : "");
  // A negative index means no such channel and must not reach the curve lookup.
  return channel >= 0 && QueriesChannelHasKeys(hooks, node, channel);
}

KPtrArray<KFbxNode*> KFbxRemoveDegeneratePolygons(KFbxScene* scene) {
  KPtrArray<KFbxNode*> changed;
  std::vector<KFbxNode*> pending;
  if (scene && scene->GetRootNode()) pending.push_back(scene->GetRootNode());
  while (!pending.empty()) {
    KFbxNode* node = pending.back();
    pending.pop_back();
    KFbxNodeAttribute* attribute = node->GetMesh();
    if (attribute && attribute->Is(KFbxMesh::ClassId()) && static_cast<KFbxMesh*>(attribute)->RemoveBadPolygons() > 0)
      changed.Add(node);
    // Pushed last to first, so the first child is popped next and siblings are visited in order.
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
      if (KFbxNode* child = node->GetChild(i)) pending.push_back(child);
  }
  return changed;
}

bool KFbxPropertyHasOverriddenFlags(const KFbxProperty& property) {
  // Tests the masks 0x0001 to 0x8000 one by one.
  for (int bit = 0; bit < 16; ++bit)
    if (property.IsFlagOverridden(1u << bit)) return true;
  return false;
}
