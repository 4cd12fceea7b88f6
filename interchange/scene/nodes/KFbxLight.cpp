/*
 * Builds and resets a light's properties from one table, kLightRows, so that construction and
 * RestoreDefaults use the same defaults. Each row names the handle, the type and the default;
 * LightHandle finds the handle and LightDefault turns the row's doubles into the form the property
 * calls take. Adding a light setting means adding a handle to the class and a row here. The
 * texture is kept apart from the table, as a source connection.
 */
#include "interchange/scene/nodes/KFbxLight.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

constexpr uint32_t kLightAnimatable = 0x01;
// The position of a text is the enum value it stands for, as in KFbxLightType: "Spot Light" is at
// 2, eKFbxLightSpot. The order must therefore follow the enums, and the closing null ends the
// list.
const char* const kLightTypeTexts[] = {"Point Light", "Infinite Light", "Spot Light", nullptr};
const char* const kLightDecayTexts[] = {"None", "Linear", "Quadratic", "Cubic", nullptr};

struct LightPropertyRow {
  KFbxProperty KFbxLight::*member;  // null: the attribute's "Color"
  const char* name;
  EKFbxBuiltInDataType type;
  // Colours use all three numbers. Enums, booleans and plain numbers use the first, and entries a
  // row leaves out are zero.
  double value[3];
  uint32_t flags;
  const char* const* enumTexts;
};

// clang-format off
const LightPropertyRow kLightRows[] = {
    {&KFbxLight::LightType, "LightType", eDTEnum, {0}, 0, kLightTypeTexts},
    {&KFbxLight::CastLightOnObject, "CastLightOnObject", eDTBool, {1}, 0, nullptr},
    {&KFbxLight::DrawVolumetricLight, "DrawVolumetricLight", eDTBool, {1}, 0, nullptr},
    {&KFbxLight::DrawGroundProjection, "DrawGroundProjection", eDTBool, {1}, 0, nullptr},
    {&KFbxLight::DrawFrontFacingVolumetricLight, "DrawFrontFacingVolumetricLight", eDTBool, {0}, 0, nullptr},
    {nullptr, "Color", eDTColor, {1, 1, 1}, kLightAnimatable, nullptr},
    {&KFbxLight::Intensity, "Intensity", eDTNumber, {100}, kLightAnimatable, nullptr},
    {&KFbxLight::HotSpot, "HotSpot", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::ConeAngle, "Cone angle", eDTNumber, {45}, kLightAnimatable, nullptr},
    {&KFbxLight::Fog, "Fog", eDTNumber, {50}, kLightAnimatable, nullptr},
    {&KFbxLight::DecayType, "DecayType", eDTEnum, {0}, 0, kLightDecayTexts},
    {&KFbxLight::DecayStart, "DecayStart", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::FileName, "FileName", eDTKString, {0}, 0, nullptr},
    {&KFbxLight::EnableNearAttenuation, "EnableNearAttenuation", eDTBool, {0}, 0, nullptr},
    {&KFbxLight::NearAttenuationStart, "NearAttenuationStart", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::NearAttenuationEnd, "NearAttenuationEnd", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::EnableFarAttenuation, "EnableFarAttenuation", eDTBool, {0}, 0, nullptr},
    {&KFbxLight::FarAttenuationStart, "FarAttenuationStart", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::FarAttenuationEnd, "FarAttenuationEnd", eDTNumber, {0}, kLightAnimatable, nullptr},
    {&KFbxLight::CastShadows, "CastShadows", eDTBool, {0}, 0, nullptr},
    {&KFbxLight::ShadowColor, "ShadowColor", eDTColor, {0, 0, 0}, kLightAnimatable, nullptr},
};
// clang-format on

KFbxProperty& LightHandle(KFbxLight* light, const LightPropertyRow& row) {
  // Color is declared by the base attribute and not among the light's own handles, so its row
  // carries a null member.
  return row.member ? light->*row.member : light->Color;
}

// The row's default as a value of the property's type code.
struct LightDefault {
  // The void pointer may point at this object's own index, on or text, so the object must stay
  // alive, and uncopied, while the pointer is in use. Both callers keep it as a local for the
  // length of the call. For Intensity no case applies: the code stays eKFbxNumber and the pointer
  // leads to the 100 in the table. For CastLightOnObject the 1 becomes on = true with eKFbxBool.
  explicit LightDefault(const LightPropertyRow& row)
      : index(int32_t(row.value[0])), on(row.value[0] != 0.0), value(row.value) {
    switch (row.type) {
      case eDTEnum: code = eKFbxEnum, value = &index; break;
      case eDTBool: code = eKFbxBool, value = &on; break;
      case eDTKString: code = eKFbxString, value = &text; break;
      // The pointer already leads to the row's three doubles, so just the code changes.
      case eDTColor: code = eKFbxVector; break;
      default: break;
    }
  }
  int32_t index;
  bool on;
  KString text;
  int code = eKFbxNumber;
  const void* value;
};

}  // namespace

KFbxClassHandle KFbxLight::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLight); }

KFbxLight* KFbxLight::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLight>(ClassId(), manager, name);
}

KFbxLight* KFbxLight::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLight>(ClassId(), container, name);
}

KStringList KFbxLight::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Light");
  return flags;
}

bool KFbxLight::ConstructProperties(bool firstOfClass) {
  // The base goes first, because the "Color" row below then gives the attribute's own property the
  // light's default.
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  InitLightProperties(firstOfClass);
  return true;
}

void KFbxLight::InitLightProperties(bool force) {
  for (const LightPropertyRow& row : kLightRows) {
    KFbxProperty& handle = LightHandle(this, row);
    const LightDefault value(row);
    KFbxInitProperty(handle, this, row.name, KFbxGetBuiltInDataType(row.type), value.code, value.value, force,
                     row.flags, row.enumTexts);
  }
}

void KFbxLight::RestoreDefaults() {
  for (const LightPropertyRow& row : kLightRows) {
    const LightDefault value(row);
    // Writes the value alone; the flags and enum texts given at construction are not touched.
    LightHandle(this, row).SetValue(value.value, value.code);
  }
}

// Null is turned away here; otherwise the answer is that of the connection call.
bool KFbxLight::AttachTexture(KFbxObject* texture) {
  if (!texture) return false;
  return ConnectSrcObject(texture);
}

KFbxObject* KFbxLight::GetAttachedTexture() const { return KFbxGetTextureAt(this, 0); }
