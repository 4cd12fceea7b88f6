#include "interchange/animation/KFbxAnimationClasses.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"

namespace {

KFbxAnimCurveNode* AsCurveNode(KFbxObject* object) {
  return object && object->Is(KFbxAnimCurveNode::ClassId()) ? static_cast<KFbxAnimCurveNode*>(object) : nullptr;
}

KFbxAnimLayer* AsLayer(KFbxObject* object) {
  return object && object->Is(KFbxAnimLayer::ClassId()) ? static_cast<KFbxAnimLayer*>(object) : nullptr;
}

bool LayerContains(KFbxAnimLayer* layer, KFbxObject* object) { return layer->IsMember(object); }

KFbxAnimCurveNode* CreateCurveNode(KFbxAnimLayer* layer, const KFbxProperty& property) {
  KFbxProperty handle = property;
  return layer->CreateCurveNode(handle);
}

KFbxAnimCurveNode* FindChildCurveNode(KFbxAnimCurveNode* node, const char* name) {
  return KFbxAnimCurveNode::FindChildByName(node, name);
}

int ChannelIndex(KFbxAnimCurveNode* node, const char* name) { return node->GetChannelIndex(name); }

KFbxAnimCurve* ChannelCurve(KFbxAnimCurveNode* node, int channel, const char* curveNodeName) {
  return node->GetCurve(channel, 0, curveNodeName);
}

KFbxAnimCurve* CreateCurve(KFbxAnimCurveNode* node, const char* curveNodeName, const char* channelName) {
  return node->CreateCurve(curveNodeName, channelName);
}

const KFbxPropertyAnimationHooks kHooks = {&AsCurveNode,        &AsLayer,      &LayerContains, &CreateCurveNode,
                                           &FindChildCurveNode, &ChannelIndex, &ChannelCurve,  &CreateCurve};

}  // namespace

void KFbxAnimationInitialize() {
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimStack, &KFbxCreateObjectOf<KFbxAnimStack>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimLayer, &KFbxCreateObjectOf<KFbxAnimLayer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimCurveNode, &KFbxCreateObjectOf<KFbxAnimCurveNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimCurveKFCurve, &KFbxCreateObjectOf<KFbxAnimCurveKFCurve>);
  KFbxSetPropertyAnimationHooks(&kHooks);
}

KFbxProperty KFbxAnimInitProperty(KFbxObject* object, const char* name, EKFbxBuiltInDataType type, int code,
                                  const void* value, bool force, uint32_t flags) {
  bool found = false;
  KFbxProperty property = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(type), name, "", true, &found);
  if (property.IsValid() && (force || !found)) {
    if (flags) property.ModifyFlag(flags, true);
    property.SetValue(value, code, false);
  }
  return property;
}
