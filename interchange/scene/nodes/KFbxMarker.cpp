/*
 * Builds the property set of a marker attribute and keeps the extra properties that depend on its
 * kind in step with that kind. The stored integer mType is the shared state: SetType swaps kind
 * properties by walking kKindProperties, and the typed value accessors check mType before they
 * look a property up by name. Construction first creates the properties and later resets the kind
 * to Standard, while Copy and ResetMarker write mType directly, so leftover kind properties can
 * exist beside a kind that does not own them.
 */
#include "interchange/scene/nodes/KFbxMarker.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// The position is the enum value, so the order must match ELook: eSphere is 3 and picks "Sphere".
// The null entry ends the list, which is passed without a length.
const char* const kMarkerLooks[] = {"Cube", "Hard Cross", "Light Cross", "Sphere", "Capsule", "Box",
                                    "Bone", "Circle",     "Square",      "Stick",  nullptr};

const char kOcclusion[] = "Occlusion";
const char kIKReachTranslation[] = "IK Reach Translation";
const char kIKReachRotation[] = "IK Reach Rotation";

struct KindProperty {
  KFbxMarkerType kind;
  const char* name;
  EKFbxBuiltInDataType type;
};

// One row per kind and property. Standard and FK effector have no row, so switching to either of
// them only removes properties. A new kind property needs a row here to be created and destroyed
// by SetType.
const KindProperty kKindProperties[] = {
    {eKFbxMarkerOptical, kOcclusion, eDTOcclusion},
    {eKFbxMarkerIKEffector, kIKReachTranslation, eDTIKReachTranslation},
    {eKFbxMarkerIKEffector, kIKReachRotation, eDTIKReachRotation},
};

}  // namespace

KFbxClassHandle KFbxMarker::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxMarker); }

KFbxMarker* KFbxMarker::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxMarker>(ClassId(), manager, name);
}

KFbxMarker* KFbxMarker::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxMarker>(ClassId(), container, name);
}

bool KFbxMarker::ConstructProperties(bool firstOfClass) {
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  const int32_t cube = eCube;
  const bool no = false;
  const double size = 100.0;
  const KFbxVector4 zero;
  KFbxInitProperty(Look, this, "Look", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &cube, firstOfClass, 0,
                   kMarkerLooks);
  KFbxPropertyBool::Init(DrawLink, this, "DrawLink", KFbxGetBuiltInDataType(eDTBool), &no, firstOfClass, 0);
  KFbxPropertyNumber::Init(Size, this, "Size", KFbxGetBuiltInDataType(eDTNumber), &size, firstOfClass, 0);
  KFbxPropertyBool::Init(ShowLabel, this, "ShowLabel", KFbxGetBuiltInDataType(eDTBool), &no, firstOfClass, 0);
  KFbxPropertyVector::Init(IKPivot, this, "IKPivot", KFbxGetBuiltInDataType(eDTVector3D), &zero, firstOfClass, 0);
  return true;
}

bool KFbxMarker::ConstructAttribute(const KFbxObject* from) {
  // Calls the base object's construction by name because Construct is overridden to forward here;
  // going through the virtual call would recurse without end.
  const bool constructed = KFbxObject::Construct(from);
  ResetMarker(from == nullptr);
  return constructed;
}

void KFbxMarker::Copy(const KFbxObject& other) {
  // The class must match exactly, since the cast below reads mType from the source. Anything else
  // leaves this marker untouched.
  if (&other == this || other.GetClassId() != GetClassId()) return;
  KFbxObject::Copy(other);
  mType = static_cast<const KFbxMarker&>(other).mType;
}

const char* KFbxMarker::GetTypeName() const {
  switch (mType) {
    case eKFbxMarkerOptical: return "OpticalMarker";
    case eKFbxMarkerFKEffector: return "FKEffector";
    case eKFbxMarkerIKEffector: return "IKEffector";
    default: return "Marker";
  }
}

KStringList KFbxMarker::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Marker");
  return flags;
}

void KFbxMarker::SetType(KFbxMarkerType type) {
  if (int32_t(type) == mType) return;
  // Rows of the old kind are found through mType, so it must still hold the old value here; that
  // is why the new kind is stored at the very end. Going from optical to IK effector destroys
  // "Occlusion", then creates the two reach properties at 0.0.
  for (const KindProperty& row : kKindProperties)
    if (row.kind == mType) {
      KFbxProperty property = FindPropertyByName(row.name, true);
      if (property.IsValid()) property.Destroy();
    }
  for (const KindProperty& row : kKindProperties)
    if (row.kind == type && !FindPropertyByName(row.name, true).IsValid()) {
      KFbxProperty property = KFbxProperty::CreateOnObject(this, KFbxGetBuiltInDataType(row.type), row.name, "", true);
      if (property.IsValid()) {
        property.ModifyFlag(0x01, true);
        const double zero = 0.0;
        property.SetValue(&zero, eKFbxNumber);
      }
    }
  mType = type;
}

KFbxColor KFbxMarker::GetColor() const {
  // Preset to black, so a read that fills nothing in still gives a defined color.
  double rgb[3] = {0.0, 0.0, 0.0};
  Color.GetValue(rgb, eKFbxVector);
  return KFbxColor(rgb[0], rgb[1], rgb[2], 1.0);
}

void KFbxMarker::SetColor(const KFbxColor& color) {
  const double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
  Color.SetValue(rgb, eKFbxVector);
}

// Looks only at the name, not at mType. A property left over from a former kind is therefore still
// returned here, while KindValue answers 0.0 for it.
KFbxProperty* KFbxMarker::ScratchOf(const char* name) {
  mScratch = FindPropertyByName(name, true);
  return mScratch.IsValid() ? &mScratch : nullptr;
}

KFbxProperty* KFbxMarker::GetOcclusionProperty() { return ScratchOf(kOcclusion); }
KFbxProperty* KFbxMarker::GetIKReachTranslationProperty() { return ScratchOf(kIKReachTranslation); }
KFbxProperty* KFbxMarker::GetIKReachRotationProperty() { return ScratchOf(kIKReachRotation); }

double KFbxMarker::KindValue(KFbxMarkerType kind, const char* name) const {
  if (mType != kind) return 0.0;
  const KFbxProperty property = FindPropertyByName(name, true);
  double value = 0.0;
  // A missing property, a failed read and a kind mismatch all give 0.0, so callers cannot tell
  // them from a stored zero.
  if (!property.IsValid() || !property.GetValue(&value, eKFbxNumber)) return 0.0;
  return value;
}

void KFbxMarker::SetKindValue(KFbxMarkerType kind, const char* name, double value) {
  if (mType != kind) return;
  KFbxProperty property = FindPropertyByName(name, true);
  // Writes to an existing property only; creating one is left to SetType.
  if (property.IsValid()) property.SetValue(&value, eKFbxNumber);
}

double KFbxMarker::GetDefaultOcclusion() const { return KindValue(eKFbxMarkerOptical, kOcclusion); }
void KFbxMarker::SetDefaultOcclusion(double value) { SetKindValue(eKFbxMarkerOptical, kOcclusion, value); }
double KFbxMarker::GetDefaultIKReachTranslation() const {
  return KindValue(eKFbxMarkerIKEffector, kIKReachTranslation);
}
void KFbxMarker::SetDefaultIKReachTranslation(double value) {
  SetKindValue(eKFbxMarkerIKEffector, kIKReachTranslation, value);
}
double KFbxMarker::GetDefaultIKReachRotation() const { return KindValue(eKFbxMarkerIKEffector, kIKReachRotation); }
void KFbxMarker::SetDefaultIKReachRotation(double value) {
  SetKindValue(eKFbxMarkerIKEffector, kIKReachRotation, value);
}

void KFbxMarker::ResetMarker(bool resetProperties) {
  // Assigned directly instead of through SetType, which would destroy the properties of the former
  // kind.
  mType = eKFbxMarkerStandard;
  if (!resetProperties) return;
  const int32_t cube = eCube;
  const bool no = false;
  const double size = 100.0;
  const double red[3] = {1.0, 0.0, 0.0};
  const double zero[3] = {0.0, 0.0, 0.0};
  Look.SetValue(&cube, eKFbxEnum);
  DrawLink.SetValue(&no, eKFbxBool);
  Size.SetValue(&size, eKFbxNumber);
  Color.SetValue(red, eKFbxVector);
  ShowLabel.SetValue(&no, eKFbxBool);
  IKPivot.SetValue(zero, eKFbxVector);
}
