/*
 * Connects the animation classes to the property, document, evaluator, node, geometry and
 * conversion code by installing function tables and single hooks. Most functions here are thin
 * adapters that turn a generic object into a layer or curve node and forward to its method.
 * KFbxAnimationInitialize installs everything and is also run by static initializers in the layer
 * and stack files, so it can run more than once and before this file's own dynamic initialization.
 * KFbxAnimInitProperty is the shared helper with which those classes build their properties.
 */
#include "interchange/animation/KFbxAnimationClasses.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxPivotBakingKeys.h"
#include "interchange/animation/filters/KFbxKFCurveFilterClasses.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/conversion/KFbxConversionHooks.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeBaking.h"

namespace {

// A checked cast: null or an object of another class gives null, so hook callers can pass any
// object.
KFbxAnimCurveNode* AsCurveNode(KFbxObject* object) {
  return object && object->Is(KFbxAnimCurveNode::ClassId()) ? static_cast<KFbxAnimCurveNode*>(object) : nullptr;
}

KFbxAnimLayer* AsLayer(KFbxObject* object) {
  return object && object->Is(KFbxAnimLayer::ClassId()) ? static_cast<KFbxAnimLayer*>(object) : nullptr;
}

bool LayerContains(KFbxAnimLayer* layer, KFbxObject* object) { return layer->IsMember(object); }

KFbxAnimCurveNode* CreateCurveNode(KFbxAnimLayer* layer, const KFbxProperty& property) {
  // The hook receives a const property, but the layer's method takes a non-const reference, so a
  // local handle is passed instead.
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

// Filled by position, so the order must follow the fields of the struct. It holds only function
// addresses, which are set before dynamic initialization; that lets another file's static
// initializer install the table early.
const KFbxPropertyAnimationHooks kHooks = {&AsCurveNode,        &AsLayer,      &LayerContains, &CreateCurveNode,
                                           &FindChildCurveNode, &ChannelIndex, &ChannelCurve,  &CreateCurve};

int EvalChannelCount(KFbxAnimCurveNode* node) { return int(node->GetChannelsCount()); }

void EvalCurveNode(KFbxAnimCurveNode* node, KTime time, double* values) { node->Evaluate(values, time); }

// Without a layer nothing is bypassed, so the evaluator may ask without checking first.
bool EvalBypasses(KFbxAnimLayer* layer, int typeCode) { return layer && layer->IsBlendModeBypassed(typeCode); }

const KFbxAnimEvalHooks kEvalHooks = {&AsLayer, &EvalChannelCount, &EvalCurveNode, &EvalBypasses};

// The key span of the property's curve nodes that the layer holds.
bool PropertyInterval(const KFbxProperty& property, KFbxObject* layer, KTimeInterval& span) {
  // The property may have curve nodes from several layers, so each is tested for a connection to
  // the given layer. The result is true only if at least one of those nodes reports an interval; a
  // null layer gives false.
  const KFbxClassHandle curveNodeClass = KFbxAnimCurveNode::ClassId();
  bool animated = false;
  for (int i = 0; i < property.CountSourceObjects(&curveNodeClass); ++i) {
    KFbxAnimCurveNode* node = AsCurveNode(property.GetSourceObject(&curveNodeClass, i));
    if (node && layer && layer->RootProperty().IsConnectedToObject(node) && node->GetAnimationInterval(span))
      animated = true;
  }
  return animated;
}

// Pivot baking's key writer: the channel's curve made when missing, its keys
// replaced by linear ones.
void WriteChannelKeys(KFbxProperty& property, KFbxObject* layerObject, int channel, const std::vector<KTime>& times,
                      const std::vector<double>& values) {
  static const char* const kChannels[3] = {"X", "Y", "Z"};
  KFbxAnimLayer* layer = AsLayer(layerObject);
  // Only channels 0 to 2 have a name in the table, so the range check also protects the array
  // access.
  if (!layer || channel < 0 || channel > 2) return;
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
  KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), kChannels[channel], true);
  if (!curve) return;
  // Old keys are dropped only once a curve is certain to exist, so a failed lookup changes no
  // keys.
  curve->ClearKeys();
  // Stops at the shorter list: 5 times with 3 values write 3 keys.
  for (size_t k = 0; k < times.size() && k < values.size(); ++k) {
    // KeyAdd returns the position of the key for that time, and KeySet then fills in that same
    // key.
    const int index = curve->KeyAdd(times[k]);
    curve->KeySet(index, times[k], values[k], KFCURVE_INTERPOLATION_LINEAR);
  }
}

// The function curve that drives a property on a layer, for geometry's
// blend-shape channels.
KFCurve* LayerKFCurve(KFbxObject* layerObject, KFbxProperty& property, bool create) {
  KFbxAnimLayer* layer = AsLayer(layerObject);
  if (!layer || !property.IsValid()) return nullptr;
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
  KFbxAnimCurve* curve = property.GetAnimCurve(layer, nodeName.Text(), nullptr, create);
  // Callers get null alike for a wrong layer, an invalid property or a missing curve. With create
  // false, the last is the ordinary answer for a property without animation here.
  return curve ? curve->GetKFCurve() : nullptr;
}

// The scene conversions' access to curve nodes and curves.
int ConversionChannelCount(KFbxAnimCurveNode* node) { return int(node->GetChannelsCount()); }

double ConversionChannelValue(KFbxAnimCurveNode* node, int channel) { return node->GetChannelValue(channel, 0.0); }

// Changes the channel's default value; keys on a connected curve are scaled separately by
// ConversionScaleKeys.
void ConversionSetChannelValue(KFbxAnimCurveNode* node, int channel, double value) {
  node->SetChannelDefault(channel, value);
}

KFbxAnimCurve* ConversionChannelCurve(KFbxAnimCurveNode* node, int channel) { return node->GetCurve(channel, 0); }

bool ConversionDisconnectCurve(KFbxAnimCurveNode* node, int channel, KFbxAnimCurve* curve) {
  return node->DisconnectFromChannel(curve, channel);
}

bool ConversionConnectCurve(KFbxAnimCurveNode* node, int channel, KFbxAnimCurve* curve) {
  return node->ConnectToChannel(curve, channel);
}

int ConversionScaleKeys(KFbxAnimCurve* curve, double factor) {
  KFCurve* keys = curve->GetKFCurve();
  const int count = keys ? keys->GetKeyCount() : 0;
  // An empty or missing function curve returns before the modify bracket is opened, so it is not
  // touched at all.
  if (count == 0) return 0;
  KFCurve::ModifyScope bracket(*keys);
  for (int i = 0; i < count; ++i) {
    // Value and tangent take the same factor because a slope is value per time: with factor 100, a
    // key of 1.5 with slope 0.5 becomes 150 with slope 50. Scaling only the values would change
    // the curve's shape between keys.
    keys->KeyMultValue(i, float(factor));
    keys->KeyMultTangent(i, float(factor));
  }
  return count;
}

void ConversionScaleDefault(KFbxAnimCurve* curve, double factor) {
  // The product is computed in double and narrowed to float once, at the end.
  if (KFCurve* keys = curve->GetKFCurve()) keys->SetValue(float(keys->GetValue() * factor));
}

KFbxAnimCurveNode* ConversionLayerCurveNode(KFbxObject* layer, KFbxProperty& property) {
  KFbxAnimLayer* animLayer = AsLayer(layer);
  // The false argument asks only for an existing curve node, so a conversion that inspects a layer
  // adds none to it.
  return animLayer ? property.GetCurveNode(animLayer, false) : nullptr;
}

int ConversionKeyCount(KFbxAnimCurve* curve) { return curve->GetKeyCount(); }

// Also filled by position. ChannelIndex and AsCurveNode are the same adapters that the property
// table uses.
const KFbxConversionCurveHooks kConversionHooks = {
    &ConversionChannelCount,    &ConversionChannelValue, &ConversionSetChannelValue, &ConversionChannelCurve,
    &ConversionDisconnectCurve, &ConversionConnectCurve, &ConversionScaleKeys,       &ConversionScaleDefault,
    &ConversionLayerCurveNode,  &ChannelIndex,           &ConversionKeyCount,        &AsCurveNode};

}  // namespace

// Repeated calls hand over the same tables and functions again, so which static initializer runs
// first makes no difference to the hooks set here.
void KFbxAnimationInitialize() {
  KFbxSetConversionCurveHooks(&kConversionHooks);
  KFbxSetNodeKeysHook(&WriteChannelKeys);
  KFbxSetNodeKeysReduceHook(&KFbxReducePivotBakingKeys);
  KFbxSetNodeRotationModeHook(&KFbxSetPivotBakingRotationMode);
  KFbxSetNodeRotationUnrollHook(&KFbxUnrollPivotBakingRotation);
  KFbxSetNodeKeysShiftHook(&KFbxShiftPivotBakingKeys);
  KFbxSetAnimEvalHooks(&kEvalHooks);
  KFbxSetNodeAnimationIntervalHook(&PropertyInterval);
  // These entries tie a kernel class id to the function that constructs its objects, so they have
  // to be in place before objects of these classes are created by id.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimStack, &KFbxCreateObjectOf<KFbxAnimStack>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimLayer, &KFbxCreateObjectOf<KFbxAnimLayer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimCurveNode, &KFbxCreateObjectOf<KFbxAnimCurveNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimCurveKFCurve, &KFbxCreateObjectOf<KFbxAnimCurveKFCurve>);
  KFbxSetPropertyAnimationHooks(&kHooks);
  // Static because its address is handed over, so the table has to outlive this call.
  static const KFbxDocumentAnimationHooks kDocumentHooks = {&KFbxCreateAnimStack, &KFbxRemoveAnimStack,
                                                            &KFbxFillAnimStackNameArray, &KFbxHasAnimStack,
                                                            &KFbxSetTakeInfo};
  KFbxSetDocumentAnimationHooks(&kDocumentHooks);
  KFbxSetLayerKFCurveHook(&LayerKFCurve);
  // The source curve is looked up without creating it, and the target is created only when a
  // source exists, so copying from an unanimated property adds no empty curve. The result tells
  // whether there was a source.
  KFbxSetLayerCurveCopyHook([](KFbxObject* layer, KFbxProperty& from, KFbxProperty& to) {
    KFCurve* source = LayerKFCurve(layer, from, false);
    if (KFCurve* target = source ? LayerKFCurve(layer, to, true) : nullptr) target->CopyFrom(*source, true);
    return source != nullptr;
  });
  KFbxKFCurveFilterClassesInitialize();
}

// Creates or finds a named property and gives it its default. An existing property keeps its value
// and flags unless force is set: with force false and the property found, only the handle is
// returned.
KFbxProperty KFbxAnimInitProperty(KFbxObject* object, const char* name, EKFbxBuiltInDataType type, int code,
                                  const void* value, bool force, uint32_t flags) {
  bool found = false;
  KFbxProperty property = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(type), name, "", true, &found);
  if (property.IsValid() && (force || !found)) {
    // Flags are only switched on here; passing 0 leaves those already present unchanged.
    if (flags) property.ModifyFlag(flags, true);
    property.SetValue(value, code, false);
  }
  return property;
}
