/*
 * Builds the properties of each constraint kind, then connects, reads and writes them; no
 * constraint is evaluated. Each ConstructProperties runs its base first and then binds its member
 * handles to named properties. The accessors work through those handles, so construction has to
 * come before them. Weighted sources are attached as source objects of a slot property, the
 * constrained object as a destination object of its own slot. What belongs to a single source, its
 * weight and a parent's offsets, lives in dynamic properties named after the source object, so
 * that name is the key these calls share.
 */
#include "interchange/scene/constraints/KFbxConstraint.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <string>

namespace {

// Given to the vector and number slots at creation and set by DynamicProperty; the object, enum
// and bool slots pass 0 instead.
constexpr uint32_t kConstraintAnimatable = 0x01;
// The base constructor passes the count 1 next to this table, so a new text needs a new count
// there.
const char* const kConstraintErrorTexts[] = {"Error"};

// The fourth component is set again after the read, so the result carries the caller's w whatever
// Get wrote there. A stored (1, 2, 3) read with w = 1 comes back as (1, 2, 3, 1).
KFbxVector4 ConstraintReadVector(const KFbxProperty& property, double w) {
  KFbxVector4 out(0.0, 0.0, 0.0, w);
  KFbxPropertyVector::Get(out, property);
  out[3] = w;
  return out;
}

// Only x, y and z reach the property: (1, 2, 3, 9) is stored as (1, 2, 3). The caller's w is
// dropped, and the matching getter supplies a fixed one.
void ConstraintStoreVector(KFbxProperty& property, const KFbxVector4& value) {
  const double xyz[3] = {value[0], value[1], value[2]};
  property.SetValue(xyz, eKFbxVector);
}

// The value goes in by address with a type code, so it is first put into a variable of fixed
// 32-bit width. The enum slots are written this way too, as plain integers.
void ConstraintStoreInt(KFbxProperty& property, int value) {
  const int32_t stored = value;
  property.SetValue(&stored, eKFbxInteger);
}

void ConstraintStoreBool(KFbxProperty& property, bool value) { property.SetValue(&value, eKFbxBool); }

void ConstraintStoreNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

// What such a slot holds is its connections, so no default value is passed.
KFbxProperty& ConstraintObjectSlot(KFbxProperty& handle, KFbxObject* owner, const char* name, bool force) {
  return KFbxInitProperty(handle, owner, name, KFbxGetBuiltInDataType(eDTObject), eKFbxReference, nullptr, force, 0);
}

// No default and no enum texts are passed, so the starting number of an enum slot is not chosen
// here.
KFbxProperty& ConstraintEnumSlot(KFbxProperty& handle, KFbxObject* owner, const char* name, bool force) {
  return KFbxInitProperty(handle, owner, name, KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, nullptr, force, 0);
}

KFbxProperty& ConstraintBoolSlot(KFbxProperty& handle, KFbxObject* owner, const char* name, bool value, bool force) {
  return KFbxPropertyBool::Init(handle, owner, name, KFbxGetBuiltInDataType(eDTBool), &value, force, 0);
}

KFbxProperty& ConstraintVectorSlot(KFbxProperty& handle, KFbxObject* owner, const char* name, const KFbxVector4& value,
                                   bool force) {
  return KFbxPropertyVector::Init(handle, owner, name, KFbxGetBuiltInDataType(eDTVector), &value, force,
                                  kConstraintAnimatable);
}

}  // namespace

// ---- base ------------------------------------------------------------------

KFbxClassHandle KFbxConstraint::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxConstraint); }

KFbxConstraint* KFbxConstraint::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxConstraint>(ClassId(), manager, name);
}

KFbxConstraint* KFbxConstraint::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxConstraint>(ClassId(), container, name);
}

KFbxConstraint::KFbxConstraint(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mError(kConstraintErrorTexts, 1) {}

// The kinds with properties of their own call this first, so the three shared ones are in place
// before theirs. The force argument is handed on unchanged to each slot.
bool KFbxConstraint::ConstructProperties(bool force) {
  KFbxObject::ConstructProperties(force);
  const double hundred = 100.0;
  ConstraintBoolSlot(Active, this, "Active", true, force);
  ConstraintBoolSlot(Lock, this, "Lock", false, force);
  // The same 100 is what GetSourceWeight answers for a source without a weight, so an untouched
  // constraint and an untouched source agree.
  KFbxPropertyNumber::Init(Weight, this, "Weight", KFbxGetBuiltInDataType(eDTWeight), &hundred, force,
                           kConstraintAnimatable);
  return true;
}

// The name is built from the source's name at the time of the call: a source named "Hand" gives
// "Hand.Weight". Two sources with the same name therefore share one weight property, and a weight
// stored before a rename stays under the old name.
KString KFbxConstraint::GetSourceWeightPropertyName(const KFbxObject* source) {
  if (!source) return KString();
  std::string name(source->GetName());
  name += ".Weight";
  return KString(name.c_str());
}

// Looks the property up without creating it, so reading a weight adds nothing to the object.
// Whether the source is connected is not checked.
double KFbxConstraint::GetSourceWeight(const KFbxObject* source) const {
  if (!source) return 100.0;
  const KFbxProperty property = FindProperty(GetSourceWeightPropertyName(source).Text());
  return property.IsValid() ? property.GetDouble() : 100.0;
}

KFbxProperty KFbxConstraint::DynamicProperty(const KString& name, const KFbxDataType& type) {
  // Name and type are searched together, so a property with the same name but another type is not
  // taken and a creation is tried instead.
  KFbxProperty property = FindPropertyOfType(name.Text(), type);
  if (!property.IsValid()) property = KFbxProperty::CreateOnObject(this, type, name.Text(), "");
  // The flag is set on a found property as well as on a new one. If creation fails, the invalid
  // handle is returned as it is, which is why SetSourceWeight tests it again.
  if (property.IsValid()) property.ModifyFlag(kConstraintAnimatable, true);
  return property;
}

// Stores a weight for any non-null object, connected or not. A second call for the same name
// overwrites the value in the same property.
void KFbxConstraint::SetSourceWeight(const KFbxObject* source, double weight) {
  if (!source) return;
  KFbxProperty property = DynamicProperty(GetSourceWeightPropertyName(source), KFbxGetBuiltInDataType(eDTNumber));
  if (property.IsValid()) ConstraintStoreNumber(property, weight);
}

void KFbxConstraint::SetLock(bool lock) { ConstraintStoreBool(Lock, lock); }
bool KFbxConstraint::GetLock() const { return KFbxPropertyBool::Get(Lock); }
void KFbxConstraint::SetWeight(double weight) { ConstraintStoreNumber(Weight, weight); }
double KFbxConstraint::GetWeight() const { return KFbxPropertyNumber::Get(Weight); }

// Replaces the slot's destination instead of adding one. The old links go first because
// FirstDestination answers with index 0, so a leftover link could be reported in place of the new
// one. Null returns before the disconnect, so it keeps the current object and cannot be used to
// empty the slot.
void KFbxConstraint::SetOnlyDestination(KFbxProperty& slot, KFbxObject* object) {
  if (!object) return;
  slot.DisconnectAllDstObject();
  slot.ConnectDestinationObject(object);
}

// The same replacement on the source side, for slots with a single source such as the aim's world
// up object and the IK effector. Null again leaves the slot as it was.
void KFbxConstraint::SetOnlySource(KFbxProperty& slot, KFbxObject* object) {
  if (!object) return;
  slot.DisconnectAllSrcObject();
  slot.ConnectSourceObject(object);
}

// The count is tested first, so an empty slot gives null without index 0 being requested.
KFbxObject* KFbxConstraint::FirstDestination(const KFbxProperty& slot) {
  return slot.CountDestinationObjects() > 0 ? slot.GetDestinationObject(0) : nullptr;
}

KFbxObject* KFbxConstraint::FirstSource(const KFbxProperty& slot) {
  return slot.CountSourceObjects() > 0 ? slot.GetSourceObject(0) : nullptr;
}

// The weight is kept by the object's name and not by slot, so an object added to two slots of one
// constraint has a single weight.
void KFbxConstraint::AddWeightedSource(KFbxProperty& slot, KFbxObject* object, double weight) {
  if (!object) return;
  slot.ConnectSourceObject(object);
  SetSourceWeight(object, weight);
}

// ---- position, rotation, scale ---------------------------------------------

bool KFbxConstraintSingleChannel::ConstructProperties(bool force) {
  KFbxConstraint::ConstructProperties(force);
  ConstraintObjectSlot(ConstrainedObject, this, "Constrained Object", force);
  ConstraintObjectSlot(ConstraintSources, this, "Source", force);
  ConstraintBoolSlot(AffectX, this, "AffectX", true, force);
  ConstraintBoolSlot(AffectY, this, "AffectY", true, force);
  ConstraintBoolSlot(AffectZ, this, "AffectZ", true, force);
  // The name comes from the derived constructor: "Translation", "Rotation" or "Scaling". Only the
  // pointer is kept, so the text has to live as long as the constraint, as string literals do.
  ConstraintVectorSlot(Offset, this, mOffsetName, KFbxVector4(0.0, 0.0, 0.0), force);
  return true;
}

// No separate list is kept: the slot's connections are the source list. An index taken before a
// removal may therefore stand for another source afterwards. GetSource passes its index on
// unchecked.
int KFbxConstraintSingleChannel::GetSourceCount() const { return ConstraintSources.CountSourceObjects(); }
KFbxObject* KFbxConstraintSingleChannel::GetSource(int index) const { return ConstraintSources.GetSourceObject(index); }
void KFbxConstraintSingleChannel::SetOffset(const KFbxVector4& offset) { ConstraintStoreVector(Offset, offset); }
KFbxVector4 KFbxConstraintSingleChannel::GetOffset() const { return ConstraintReadVector(Offset, 0.0); }

void KFbxConstraintSingleChannel::AddSource(KFbxObject* object, double weight) {
  AddWeightedSource(ConstraintSources, object, weight);
}

// True means that a non-null object was given, not that it was connected before.
bool KFbxConstraintSingleChannel::RemoveChannelSource(KFbxObject* object) {
  if (!object) return false;
  ConstraintSources.DisconnectSourceObject(object);
  return true;
}

void KFbxConstraintSingleChannel::SetAffectX(bool on) { ConstraintStoreBool(AffectX, on); }
void KFbxConstraintSingleChannel::SetAffectY(bool on) { ConstraintStoreBool(AffectY, on); }
void KFbxConstraintSingleChannel::SetAffectZ(bool on) { ConstraintStoreBool(AffectZ, on); }
bool KFbxConstraintSingleChannel::GetAffectX() const { return KFbxPropertyBool::Get(AffectX); }
bool KFbxConstraintSingleChannel::GetAffectY() const { return KFbxPropertyBool::Get(AffectY); }
bool KFbxConstraintSingleChannel::GetAffectZ() const { return KFbxPropertyBool::Get(AffectZ); }

// The class name is pasted onto eKFbxClass_, so it has to match the enumerator exactly, down to
// the small "f" in KfbxConstraintCustom. Both Create forms use the handle from ClassId, so an
// object is registered under one class whichever way it is made.
#define KFBX_CONSTRAINT_CLASS(Class)                                                 \
  KFbxClassHandle Class::ClassId() { return KFbxKernelClassId(eKFbxClass_##Class); } \
  Class* Class::Create(KFbxKitManager* manager, const char* name) {                  \
    return KFbxCreateOf<Class>(ClassId(), manager, name);                            \
  }                                                                                  \
  Class* Class::Create(KFbxObject* container, const char* name) {                    \
    return KFbxCreateIn<Class>(ClassId(), container, name);                          \
  }

// KFbxConstraintSingleChannel is absent because its constructor is protected; objects are made
// from the three kinds derived from it.
KFBX_CONSTRAINT_CLASS(KFbxConstraintPosition)
KFBX_CONSTRAINT_CLASS(KFbxConstraintRotation)
KFBX_CONSTRAINT_CLASS(KFbxConstraintScale)
KFBX_CONSTRAINT_CLASS(KFbxConstraintParent)
KFBX_CONSTRAINT_CLASS(KFbxConstraintAim)
KFBX_CONSTRAINT_CLASS(KFbxConstraintSingleChainIK)
KFBX_CONSTRAINT_CLASS(KfbxConstraintCustom)
#undef KFBX_CONSTRAINT_CLASS

// ---- parent ------------------------------------------------------------------

bool KFbxConstraintParent::ConstructProperties(bool force) {
  KFbxConstraint::ConstructProperties(force);
  // The slot names differ from "Constrained Object" and "Source" in the single-channel kinds, so a
  // lookup by name has to know the kind.
  ConstraintObjectSlot(ConstrainedObject, this, "Constrained object (Child)", force);
  ConstraintObjectSlot(ConstraintSources, this, "Source (Parent)", force);
  ConstraintBoolSlot(AffectTranslationX, this, "AffectTranslationX", true, force);
  ConstraintBoolSlot(AffectTranslationY, this, "AffectTranslationY", true, force);
  ConstraintBoolSlot(AffectTranslationZ, this, "AffectTranslationZ", true, force);
  ConstraintBoolSlot(AffectRotationX, this, "AffectRotationX", true, force);
  ConstraintBoolSlot(AffectRotationY, this, "AffectRotationY", true, force);
  ConstraintBoolSlot(AffectRotationZ, this, "AffectRotationZ", true, force);
  // Scaling starts switched off, while translation and rotation start on.
  ConstraintBoolSlot(AffectScalingX, this, "AffectScalingX", false, force);
  ConstraintBoolSlot(AffectScalingY, this, "AffectScalingY", false, force);
  ConstraintBoolSlot(AffectScalingZ, this, "AffectScalingZ", false, force);
  return true;
}

int KFbxConstraintParent::GetSourceCount() const { return ConstraintSources.CountSourceObjects(); }
KFbxObject* KFbxConstraintParent::GetSource(int index) const { return ConstraintSources.GetSourceObject(index); }

// Besides connecting and weighting, this creates the two offset properties that StoreOffset
// expects to find. Adding an object again keeps those properties, but overwrites its weight and
// puts both offsets back to zero.
void KFbxConstraintParent::AddSource(KFbxObject* object, double weight) {
  // Tested here although AddWeightedSource tests it too, because the object's name is read further
  // down.
  if (!object) return;
  AddWeightedSource(ConstraintSources, object, weight);
  const KFbxDataType translation = KFbxGetBuiltInDataType(eDTTranslation);
  const std::string base(object->GetName());
  DynamicProperty(KString((base + ".Offset T").c_str()), translation);
  // The rotation offset also uses the translation type. DynamicProperty matches on type, so a
  // different one here would not find the properties made earlier.
  DynamicProperty(KString((base + ".Offset R").c_str()), translation);
  const KFbxVector4 none(0.0, 0.0, 0.0, 1.0);
  SetTranslationOffset(object, none);
  // This setter is virtual, so an override also receives the initial zero offset.
  SetRotationOffset(object, none);
}

// Writes to an existing property and never creates one, so AddSource has to come before the offset
// setters; without it the offset is not stored.
void KFbxConstraintParent::StoreOffset(const KFbxObject* object, const char* suffix, const KFbxVector4& offset) {
  if (!object) return;
  KFbxProperty property = FindProperty((std::string(object->GetName()) + suffix).c_str());
  if (property.IsValid()) ConstraintStoreVector(property, offset);
}

// A null object and a missing property both give (0, 0, 0, 1), so a caller cannot tell them from a
// stored zero offset.
KFbxVector4 KFbxConstraintParent::ReadOffset(const KFbxObject* object, const char* suffix) const {
  if (!object) return KFbxVector4(0.0, 0.0, 0.0, 1.0);
  std::string name(object->GetInitialName());
  // A null prefix becomes an empty text, since std::string must not be built from a null pointer.
  const std::string prefix(object->GetNamePrefix() ? object->GetNamePrefix() : "");
  // Erases the first occurrence of the prefix. With the initial name "P::Hip" and the prefix
  // "P::", the property looked up for a translation is "Hip.Offset T".
  if (!prefix.empty())
    if (const size_t at = name.find(prefix); at != std::string::npos) name.erase(at, prefix.size());
  const KFbxProperty property = FindProperty((name + suffix).c_str());
  if (!property.IsValid()) return KFbxVector4(0.0, 0.0, 0.0, 1.0);
  return ConstraintReadVector(property, 1.0);
}

void KFbxConstraintParent::SetTranslationOffset(const KFbxObject* object, const KFbxVector4& offset) {
  StoreOffset(object, ".Offset T", offset);
}
void KFbxConstraintParent::SetRotationOffset(const KFbxObject* object, const KFbxVector4& offset) {
  StoreOffset(object, ".Offset R", offset);
}
KFbxVector4 KFbxConstraintParent::GetTranslationOffset(const KFbxObject* object) const {
  return ReadOffset(object, ".Offset T");
}
KFbxVector4 KFbxConstraintParent::GetRotationOffset(const KFbxObject* object) const {
  return ReadOffset(object, ".Offset R");
}

// ---- aim -------------------------------------------------------------------

bool KFbxConstraintAim::ConstructProperties(bool force) {
  KFbxConstraint::ConstructProperties(force);
  ConstraintObjectSlot(ConstrainedObject, this, "Constrained Object", force);
  ConstraintObjectSlot(AimAtObjects, this, "Aim At Object", force);
  // Kept apart from AimAtObjects, so the world up object is not counted as a source, and setting
  // it stores no weight.
  ConstraintObjectSlot(WorldUpObject, this, "World Up Object", force);
  ConstraintEnumSlot(WorldUpType, this, "WorldUpType", force);
  ConstraintVectorSlot(RotationOffset, this, "RotationOffset", KFbxVector4(0.0, 0.0, 0.0), force);
  ConstraintVectorSlot(WorldUpVector, this, "WorldUpVector", KFbxVector4(0.0, 1.0, 0.0), force);
  ConstraintVectorSlot(UpVector, this, "UpVector", KFbxVector4(0.0, 1.0, 0.0), force);
  // By default the aim axis is x and both up vectors are y, so aim and up start out perpendicular.
  ConstraintVectorSlot(AimVector, this, "AimVector", KFbxVector4(1.0, 0.0, 0.0), force);
  ConstraintBoolSlot(AffectX, this, "AffectX", true, force);
  ConstraintBoolSlot(AffectY, this, "AffectY", true, force);
  ConstraintBoolSlot(AffectZ, this, "AffectZ", true, force);
  return true;
}

int KFbxConstraintAim::GetSourceCount() const { return AimAtObjects.CountSourceObjects(); }
KFbxObject* KFbxConstraintAim::GetSource(int index) const { return AimAtObjects.GetSourceObject(index); }
// The base's general offset call lands in "RotationOffset" for this kind.
void KFbxConstraintAim::SetOffset(const KFbxVector4& offset) { ConstraintStoreVector(RotationOffset, offset); }
KFbxVector4 KFbxConstraintAim::GetOffset() const { return ConstraintReadVector(RotationOffset, 0.0); }
void KFbxConstraintAim::AddSource(KFbxObject* object, double weight) {
  AddWeightedSource(AimAtObjects, object, weight);
}
// The number is stored without a range check, so callers have to pass a value the enum knows.
void KFbxConstraintAim::SetWorldUpType(int type) { ConstraintStoreInt(WorldUpType, type); }
int KFbxConstraintAim::GetWorldUpType() const { return WorldUpType.GetInt(); }

// ---- single chain IK ---------------------------------------------------------

bool KFbxConstraintSingleChainIK::ConstructProperties(bool force) {
  KFbxConstraint::ConstructProperties(force);
  const double zero = 0.0;
  // Both joints are set and read as destination objects of their slots, the effector and pole
  // vector objects as source objects. A getter that looked on the other side would not find what
  // its setter connected.
  ConstraintObjectSlot(FirstJoint, this, "First Joint", force);
  ConstraintObjectSlot(EndJoint, this, "End Joint", force);
  ConstraintObjectSlot(Effector, this, "Effector", force);
  ConstraintObjectSlot(PoleVectorObjects, this, "Pole Vector Object", force);
  ConstraintEnumSlot(SolverType, this, "SolverType", force);
  ConstraintEnumSlot(PoleVectorType, this, "PoleVectorType", force);
  ConstraintEnumSlot(EvaluateTSAnim, this, "EvaluateTSAnim", force);
  ConstraintVectorSlot(PoleVector, this, "PoleVector", KFbxVector4(0.0, 1.0, 0.0), force);
  KFbxPropertyNumber::Init(Twist, this, "Twist", KFbxGetBuiltInDataType(eDTNumber), &zero, force,
                           kConstraintAnimatable);
  return true;
}

// Code that walks constraints through the base's GetSourceCount gets 0 for this kind; the pole
// vector objects are reached only here, though their weights use the common "<name>.Weight"
// properties.
int KFbxConstraintSingleChainIK::GetPoleVectorObjectCount() const { return PoleVectorObjects.CountSourceObjects(); }
KFbxObject* KFbxConstraintSingleChainIK::GetPoleVectorObject(int index) const {
  return PoleVectorObjects.GetSourceObject(index);
}
void KFbxConstraintSingleChainIK::SetSolverType(int type) { ConstraintStoreInt(SolverType, type); }
int KFbxConstraintSingleChainIK::GetSolverType() const { return SolverType.GetInt(); }
void KFbxConstraintSingleChainIK::SetPoleVectorType(int type) { ConstraintStoreInt(PoleVectorType, type); }
int KFbxConstraintSingleChainIK::GetPoleVectorType() const { return PoleVectorType.GetInt(); }
void KFbxConstraintSingleChainIK::SetEvaluateTSAnim(int value) { ConstraintStoreInt(EvaluateTSAnim, value); }
int KFbxConstraintSingleChainIK::GetEvaluateTSAnim() const { return EvaluateTSAnim.GetInt(); }
void KFbxConstraintSingleChainIK::SetPoleVector(const KFbxVector4& vector) {
  ConstraintStoreVector(PoleVector, vector);
}
// The fourth component is 1 here, while the offset getters of the single-channel and aim kinds
// return 0.
KFbxVector4 KFbxConstraintSingleChainIK::GetPoleVector() const { return ConstraintReadVector(PoleVector, 1.0); }
void KFbxConstraintSingleChainIK::SetTwist(double twist) { ConstraintStoreNumber(Twist, twist); }
double KFbxConstraintSingleChainIK::GetTwist() const { return KFbxPropertyNumber::Get(Twist); }
