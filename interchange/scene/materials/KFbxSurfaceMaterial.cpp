/*
 * Builds the property sets of three nested material classes and works out one opacity from an
 * object's properties. Each level runs its parent's ConstructProperties first and then binds its
 * own handles through the small Init helpers, so a Phong object also carries the base and Lambert
 * properties. The three levels share ShadingModel and each handles it in turn, so the order of the
 * calls decides its text. KFbxMaterialOpacity looks properties up by name instead of using the
 * handles, so it also takes objects that are not of these classes.
 */
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cmath>

// These texts are the keys under which the properties are created and later found by name, so they
// must match character for character. The identifiers are not always the key: sEmissive stands for
// "EmissiveColor" and sShininess for "ShininessExponent".
const char* const KFbxSurfaceMaterial::sShadingModel = "ShadingModel";
const char* const KFbxSurfaceMaterial::sMultiLayer = "MultiLayer";
const char* const KFbxSurfaceMaterial::sEmissive = "EmissiveColor";
const char* const KFbxSurfaceMaterial::sEmissiveFactor = "EmissiveFactor";
const char* const KFbxSurfaceMaterial::sAmbient = "AmbientColor";
const char* const KFbxSurfaceMaterial::sAmbientFactor = "AmbientFactor";
const char* const KFbxSurfaceMaterial::sDiffuse = "DiffuseColor";
const char* const KFbxSurfaceMaterial::sDiffuseFactor = "DiffuseFactor";
const char* const KFbxSurfaceMaterial::sSpecular = "SpecularColor";
const char* const KFbxSurfaceMaterial::sSpecularFactor = "SpecularFactor";
const char* const KFbxSurfaceMaterial::sShininess = "ShininessExponent";
const char* const KFbxSurfaceMaterial::sBump = "Bump";
const char* const KFbxSurfaceMaterial::sNormalMap = "NormalMap";
const char* const KFbxSurfaceMaterial::sBumpFactor = "BumpFactor";
const char* const KFbxSurfaceMaterial::sTransparentColor = "TransparentColor";
const char* const KFbxSurfaceMaterial::sTransparencyFactor = "TransparencyFactor";
const char* const KFbxSurfaceMaterial::sReflection = "ReflectionColor";
const char* const KFbxSurfaceMaterial::sReflectionFactor = "ReflectionFactor";
const char* const KFbxSurfaceMaterial::sDisplacementColor = "DisplacementColor";
const char* const KFbxSurfaceMaterial::sDisplacementFactor = "DisplacementFactor";
const char* const KFbxSurfaceMaterial::sVectorDisplacementColor = "VectorDisplacementColor";
const char* const KFbxSurfaceMaterial::sVectorDisplacementFactor = "VectorDisplacementFactor";
const char* const KFbxSurfaceMaterial::sShadingModelDefault = "Unknown";

namespace {

// Wraps the C string in a KString first, because the value is passed by address together with the
// code eKFbxString.
void InitText(KFbxProperty& handle, KFbxObject* object, const char* name, const char* value, bool force) {
  const KString text(value);
  KFbxInitProperty(handle, object, name, KFbxGetBuiltInDataType(eDTKString), eKFbxString, &text, force, 0);
}

// One number fills the three channels, so 0.8 becomes the colour (0.8, 0.8, 0.8); a tinted default
// cannot be given through this helper.
void InitColor(KFbxProperty& handle, KFbxObject* object, const char* name, double grey, bool force) {
  const KFbxVector4 color(grey, grey, grey);
  KFbxPropertyVector::Init(handle, object, name, KFbxGetBuiltInDataType(eDTColor), &color, force, 0);
}

// Takes its data type from the plain vector code, not from eDTColor as InitColor does, so Bump and
// NormalMap are typed as vectors and not as colours.
void InitVector(KFbxProperty& handle, KFbxObject* object, const char* name, bool force) {
  const KFbxVector4 zero;
  KFbxPropertyVector::Init(handle, object, name, KFbxGetDataTypeOfCode(eKFbxVector), &zero, force, 0);
}

void InitNumber(KFbxProperty& handle, KFbxObject* object, const char* name, double value, bool force) {
  KFbxPropertyNumber::Init(handle, object, name, KFbxGetDataTypeOfCode(eKFbxNumber), &value, force, 0);
}

}  // namespace

KFbxClassHandle KFbxSurfaceMaterial::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial); }
KFbxClassHandle KFbxSurfaceLambert::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSurfaceLambert); }
KFbxClassHandle KFbxSurfacePhong::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSurfacePhong); }

// Each class needs its own pair of makers: Create and ClassId are static, so an inherited Create
// would build the parent's class under the parent's handle.
KFbxSurfaceMaterial* KFbxSurfaceMaterial::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSurfaceMaterial>(ClassId(), manager, name);
}
KFbxSurfaceMaterial* KFbxSurfaceMaterial::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSurfaceMaterial>(ClassId(), container, name);
}
KFbxSurfaceLambert* KFbxSurfaceLambert::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSurfaceLambert>(ClassId(), manager, name);
}
KFbxSurfaceLambert* KFbxSurfaceLambert::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSurfaceLambert>(ClassId(), container, name);
}
KFbxSurfacePhong* KFbxSurfacePhong::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSurfacePhong>(ClassId(), manager, name);
}
KFbxSurfacePhong* KFbxSurfacePhong::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSurfacePhong>(ClassId(), container, name);
}

bool KFbxSurfaceMaterial::ConstructProperties(bool force) {
  KFbxObject::ConstructProperties(force);
  InitText(ShadingModel, this, sShadingModel, sShadingModelDefault, force);
  // A named variable is needed because Init takes the default by address.
  const bool off = false;
  KFbxPropertyBool::Init(MultiLayer, this, sMultiLayer, KFbxGetBuiltInDataType(eDTBool), &off, force, 0);
  return true;
}

bool KFbxSurfaceLambert::ConstructProperties(bool force) {
  KFbxSurfaceMaterial::ConstructProperties(force);
  InitColor(EmissiveColor, this, sEmissive, 0.0, force);
  InitNumber(EmissiveFactor, this, sEmissiveFactor, 1.0, force);
  InitColor(AmbientColor, this, sAmbient, 0.2, force);
  InitNumber(AmbientFactor, this, sAmbientFactor, 1.0, force);
  InitColor(DiffuseColor, this, sDiffuse, 0.8, force);
  InitNumber(DiffuseFactor, this, sDiffuseFactor, 1.0, force);
  InitVector(Bump, this, sBump, force);
  InitVector(NormalMap, this, sNormalMap, force);
  InitNumber(BumpFactor, this, sBumpFactor, 1.0, force);
  // With both transparency defaults at zero, a new material is opaque: 1 - 0 x 0 = 1. Raising the
  // factor alone changes nothing while the colour stays black; white with a factor of 0.25 gives
  // an opacity of 0.75.
  InitColor(TransparentColor, this, sTransparentColor, 0.0, force);
  InitNumber(TransparencyFactor, this, sTransparencyFactor, 0.0, force);
  InitColor(DisplacementColor, this, sDisplacementColor, 0.0, force);
  InitNumber(DisplacementFactor, this, sDisplacementFactor, 1.0, force);
  InitColor(VectorDisplacementColor, this, sVectorDisplacementColor, 0.0, force);
  InitNumber(VectorDisplacementFactor, this, sVectorDisplacementFactor, 1.0, force);
  // Has to follow the parent's call: in a forced run the parent stores "Unknown" under the same
  // name, and this line then replaces it.
  InitText(ShadingModel, this, sShadingModel, "Lambert", force);
  return true;
}

bool KFbxSurfacePhong::ConstructProperties(bool force) {
  KFbxSurfaceLambert::ConstructProperties(force);
  InitColor(SpecularColor, this, sSpecular, 0.2, force);
  InitNumber(SpecularFactor, this, sSpecularFactor, 1.0, force);
  InitNumber(ShininessExponent, this, sShininess, 20.0, force);
  InitColor(ReflectionColor, this, sReflection, 0.0, force);
  InitNumber(ReflectionFactor, this, sReflectionFactor, 1.0, force);
  // SetValue takes no force flag, so "Phong" is written on unforced runs too. It must stay after
  // the Lambert call, since a forced run passes through "Unknown" and "Lambert" before it ends
  // here.
  const KString phong("Phong");
  ShadingModel.SetValue(&phong, eKFbxString);
  return true;
}

bool KFbxMaterialOpacity(const KFbxObject* material, double& opacity) {
  if (!material) return false;
  double value = 0;
  // A NaN or infinite "Opacity" counts as absent, and the transparency pair below is tried
  // instead.
  if (const KFbxProperty own = material->FindPropertyByName("Opacity");
      own.IsValid() && own.GetValue(&value, eKFbxNumber) && std::isfinite(value)) {
    opacity = value;
    return true;
  }
  double rgb[3] = {1, 1, 1}, factor = 1;
  const KFbxProperty colour = material->FindPropertyByName(KFbxSurfaceMaterial::sTransparentColor);
  const KFbxProperty factorProperty = material->FindPropertyByName(KFbxSurfaceMaterial::sTransparencyFactor);
  // Both reads are made before deciding, because either property alone is enough for an answer.
  const bool hasColour = colour.IsValid() && colour.GetValue(rgb, eKFbxVector);
  const bool hasFactor = factorProperty.IsValid() && factorProperty.GetValue(&factor, eKFbxNumber);
  if (!hasColour && !hasFactor) return false;
  // Sets the defaults again after a failed read, so that the result does not depend on what that
  // read may have left in rgb; the factor is treated the same way.
  if (!hasColour) rgb[0] = rgb[1] = rgb[2] = 1;
  if (!hasFactor) factor = 1;
  // The mean weighs the channels equally. Colour (0.2, 0.4, 0.6) with factor 0.5 gives 1 - 0.4 x
  // 0.5 = 0.8; without a factor it gives 0.6, and a factor of 0.3 without a colour gives 0.7.
  opacity = 1.0 - (rgb[0] + rgb[1] + rgb[2]) / 3.0 * factor;
  return true;
}
