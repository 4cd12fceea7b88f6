/*
 * Creates typed properties with defaults on scene objects, reads their values back, and steps
 * through an object's properties and sources. The vector, number, integer, bool and 64-bit Init
 * functions differ in the type code they pass to KFbxInitProperty, which decides whether the
 * default gets written. The Get functions read through the property's own accessors and take no
 * part in creation. Both iterators keep their position in the struct itself, so First or Next has
 * to run before there is something to look at.
 */
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include "interchange/base/objects/KFbxKitManager.h"

// A miss in the name index is final and returns the invalid handle. A hit of another type is not:
// it falls through to the full search, since a second child of the same name may have the wanted
// type.
KFbxProperty KFbxFindChildOfType(const KFbxObject* object, const char* name, const KFbxDataType& type) {
  if (!object || !name) return KFbxProperty();
  const KFbxProperty root = object->RootProperty();
  if (root.GetRef().HasNameIndex()) {
    const KFbxProperty named = root.FindChild(name);
    if (!named.IsValid() || named.GetDataType() == type) return named;
  }
  return object->FindPropertyOfType(name, type);
}

KFbxProperty& KFbxInitProperty(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                               int code, const void* value, bool force, uint32_t flags, const char* const* enumTexts) {
  bool existed = false;
  handle = KFbxProperty::CreateOnObject(object, type, name, "", true, &existed);
  // Without force, a property that was already there keeps its flags and value, so constructing an
  // object's properties again does not overwrite a value set in between.
  if (handle.IsValid() && (force || !existed)) {
    if (flags) handle.ModifyFlag(flags, true);
    // Enumeration texts live with the definition the class's objects share:
    // the first object of the class adds them, the others find them.
    if (enumTexts && handle.GetEnumCount() == 0)
      for (const char* const* text = enumTexts; *text; ++text)
        handle.AddEnumValue(*text);
    if (value) handle.SetValue(value, code, false);
  }
  return handle;
}

KFbxProperty& KFbxPropertyVector::Init(KFbxProperty& handle, KFbxObject* object, const char* name,
                                       const KFbxDataType& type, const KFbxVector4* value, bool force, uint32_t flags) {
  // The three doubles are copied out because the vector type code covers x, y and z; w is dropped.
  // A null value is passed on as null, so nothing is written rather than a zero vector.
  double xyz[3] = {0.0, 0.0, 0.0};
  if (value) xyz[0] = (*value)[0], xyz[1] = (*value)[1], xyz[2] = (*value)[2];
  return KFbxInitProperty(handle, object, name, type, eKFbxVector, value ? xyz : nullptr, force, flags);
}

KFbxVector4& KFbxPropertyVector::Get(KFbxVector4& out, const KFbxProperty& property) {
  double xyz[3] = {0.0, 0.0, 0.0};
  // The result of the read is not checked; after a failed read the zeros above are what the caller
  // receives.
  property.GetValue(xyz, eKFbxVector);
  out[0] = xyz[0];
  out[1] = xyz[1];
  out[2] = xyz[2];
  return out;
}

KFbxProperty& KFbxPropertyNumber::Init(KFbxProperty& handle, KFbxObject* object, const char* name,
                                       const KFbxDataType& type, const double* value, bool force, uint32_t flags) {
  return KFbxInitProperty(handle, object, name, type, eKFbxNumber, value, force, flags);
}

double KFbxPropertyNumber::Get(const KFbxProperty& property) { return property.GetDouble(); }

KFbxProperty& KFbxPropertyULongLong::Init(KFbxProperty& handle, KFbxObject* object, const char* name,
                                          const KFbxDataType& type, const uint64_t* value, bool force, uint32_t flags) {
  return KFbxInitProperty(handle, object, name, type, eKFbxULongLong, value, force, flags);
}

KFbxProperty& KFbxPropertyBool::Init(KFbxProperty& handle, KFbxObject* object, const char* name,
                                     const KFbxDataType& type, const bool* value, bool force, uint32_t flags) {
  return KFbxInitProperty(handle, object, name, type, eKFbxBool, value, force, flags);
}

bool KFbxPropertyBool::Get(const KFbxProperty& property) { return property.GetBool(); }

KFbxProperty& KFbxPropertyInteger::Init(KFbxProperty& handle, KFbxObject* object, const char* name,
                                        const KFbxDataType& type, const int32_t* value, bool force, uint32_t flags) {
  return KFbxInitProperty(handle, object, name, type, eKFbxInteger, value, force, flags);
}

int32_t KFbxPropertyInteger::Get(const KFbxProperty& property) { return property.GetInt(); }

// Reads with the enumeration type code, although KFbxPropertyInteger::Init writes the index with
// the integer code.
int32_t KFbxPropertyEnum::Get(const KFbxProperty& property) { return property.Get<int32_t>(eKFbxEnum); }

KFbxPropertyIterator& KFbxPropertyIterator::First() {
  // Until this has run the handle is invalid and AtEnd answers true, so a loop starts with First.
  property = object ? object->GetFirstProperty() : KFbxProperty();
  return *this;
}

KFbxPropertyIterator& KFbxPropertyIterator::Next() {
  property = object ? object->GetNextProperty(property) : KFbxProperty();
  return *this;
}

KFbxSrcObjectIterator::KFbxSrcObjectIterator(const KFbxObject* object, const KFbxClassHandle& id)
    : root(object ? object->RootProperty() : KFbxProperty()), classId(id) {
  count = root.CountSourceObjects(&classId);
}

// With a count of 2, index goes from -1 to 0 to 1, and the third call returns false with index
// still 1, so Current keeps giving the last source.
bool KFbxSrcObjectIterator::Next() {
  if (index + 1 >= count) return false;
  ++index;
  return true;
}

KFbxObject* KFbxSrcObjectIterator::Current() const {
  // The lower bound covers the time before the first Next, when index is -1 and the answer is
  // null.
  return index >= 0 && index < count ? root.GetSourceObject(&classId, index) : nullptr;
}

namespace {

KFbxObject* CastTo(KFbxObject* object, EKFbxKernelClass row) {
  return object && object->Is(KFbxKernelClassId(row)) ? object : nullptr;
}

}  // namespace

KFbxObject* KFbxNodeAttributeCast(KFbxObject* object) { return CastTo(object, eKFbxClass_KFbxNodeAttribute); }
KFbxObject* KFbxMeshCast(KFbxObject* object) { return CastTo(object, eKFbxClass_KFbxMesh); }
