/*
 * Builds a layer's settings properties, keeps the per-type bypass switches as bits of one 64-bit
 * property, and creates the curve nodes that tie an animated property to the layer.
 * ConstructProperties fills the property handles through which the other methods read and write,
 * so it has to run before them. The same default constants serve construction and reset, which
 * keeps the two in step.
 */
#include "interchange/animation/KFbxAnimLayer.h"

#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/objects/KFbxKitManager.h"

namespace {

// Each animation class file installs the classes, so linking any of them does it.
const bool kLayerFileInstallsClasses = (KFbxAnimationInitialize(), true);

// Weight is the one layer setting constructed with this flag, and CreateCurveNode refuses a
// property that lacks it.
constexpr uint32_t kLayerAnimatable = 0x01;
constexpr uint32_t kCurveBound = 0x08;
constexpr int kLastBypassCode = 23;
constexpr int kAllBypassCodes = 24;

// Defaults are passed by address together with a type code, so the C++ type of each constant has
// to match its code, such as int32_t with eKFbxInteger.
const double kDefaultWeight = 100.0;
const bool kDefaultFlag = false;
const double kDefaultColor[3] = {0.8, 0.8, 0.8};
const int32_t kDefaultMode = 0;
const uint64_t kDefaultBypass = 0;

}  // namespace

KFbxClassHandle KFbxAnimLayer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimLayer); }

KFbxAnimLayer* KFbxAnimLayer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimLayer>(ClassId(), manager, name);
}

KFbxAnimLayer* KFbxAnimLayer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxAnimLayer>(ClassId(), container, name);
}

// The base class builds its properties first. firstOfClass is handed on as the force argument, so
// the first object of the class writes every default, while later ones write only to properties
// that were not found.
bool KFbxAnimLayer::ConstructProperties(bool firstOfClass) {
  KFbxCollection::ConstructProperties(firstOfClass);
  Weight =
      KFbxAnimInitProperty(this, "Weight", eDTNumber, eKFbxNumber, &kDefaultWeight, firstOfClass, kLayerAnimatable);
  Mute = KFbxAnimInitProperty(this, "Mute", eDTBool, eKFbxBool, &kDefaultFlag, firstOfClass, 0);
  Solo = KFbxAnimInitProperty(this, "Solo", eDTBool, eKFbxBool, &kDefaultFlag, firstOfClass, 0);
  Lock = KFbxAnimInitProperty(this, "Lock", eDTBool, eKFbxBool, &kDefaultFlag, firstOfClass, 0);
  Color = KFbxAnimInitProperty(this, "Color", eDTColor, eKFbxVector, kDefaultColor, firstOfClass, 0);
  BlendMode = KFbxAnimInitProperty(this, "BlendMode", eDTEnum, eKFbxInteger, &kDefaultMode, firstOfClass, 0);
  RotationAccumulationMode =
      KFbxAnimInitProperty(this, "RotationAccumulationMode", eDTEnum, eKFbxInteger, &kDefaultMode, firstOfClass, 0);
  ScaleAccumulationMode =
      KFbxAnimInitProperty(this, "ScaleAccumulationMode", eDTEnum, eKFbxInteger, &kDefaultMode, firstOfClass, 0);
  BlendModeBypass =
      KFbxAnimInitProperty(this, "BlendModeBypass", eDTULongLong, eKFbxULongLong, &kDefaultBypass, firstOfClass, 0);
  return true;
}

void KFbxAnimLayer::ResetProperties() {
  Weight.SetValue(&kDefaultWeight, eKFbxNumber);
  Mute.SetValue(&kDefaultFlag, eKFbxBool);
  Solo.SetValue(&kDefaultFlag, eKFbxBool);
  Lock.SetValue(&kDefaultFlag, eKFbxBool);
  Color.SetValue(kDefaultColor, eKFbxVector);
  BlendMode.SetValue(&kDefaultMode, eKFbxInteger);
  RotationAccumulationMode.SetValue(&kDefaultMode, eKFbxInteger);
  ScaleAccumulationMode.SetValue(&kDefaultMode, eKFbxInteger);
  BlendModeBypass.SetValue(&kDefaultBypass, eKFbxULongLong);
}

void KFbxAnimLayer::SetBlendModeBypass(int typeCode, bool bypass) {
  if (typeCode < 1 || typeCode > kAllBypassCodes) return;
  uint64_t mask = BlendModeBypass.Get<uint64_t>(eKFbxULongLong);
  // Code 3 gives bit 0x8: a mask of 0x2 becomes 0xA when set, and 0xA returns to 0x2 when cleared.
  // For code 24, bit - 1 is 0xFFFFFF, which replaces the old mask instead of being merged with it.
  const uint64_t bit = uint64_t(1) << typeCode;
  if (typeCode == kAllBypassCodes)
    mask = bypass ? bit - 1 : 0;
  else
    mask = bypass ? mask | bit : mask & ~bit;
  BlendModeBypass.SetValue(&mask, eKFbxULongLong);
}

bool KFbxAnimLayer::IsBlendModeBypassed(int typeCode) const {
  // Code 24 is a command for the setter, not a stored bit, so asking for it gives false even after
  // all bits were set.
  if (typeCode < 1 || typeCode > kLastBypassCode) return false;
  const uint64_t mask = BlendModeBypass.Get<uint64_t>(eKFbxULongLong);
  return ((mask >> typeCode) & 1) != 0;
}

KFbxAnimCurveNode* KFbxAnimLayer::CreateCurveNode(KFbxProperty& property) {
  if (!property.IsValid() || !property.HasFlag(kLayerAnimatable)) return nullptr;
  // The scene is the container of the new node. It is checked before anything is connected, so
  // each early return leaves the property's flag and connections untouched.
  KFbxObject* scene = GetScene();
  if (!scene) return nullptr;
  KFbxAnimCurveNode* node = KFbxAnimCurveNode::CreateTypedCurveNode(property, scene);
  if (!node) return nullptr;
  ConnectSrcObject(node);
  property.ModifyFlag(kCurveBound, true);
  property.ConnectSourceObject(node);
  return node;
}
