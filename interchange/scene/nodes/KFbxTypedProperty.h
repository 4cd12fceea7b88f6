#pragma once
// Typed property initialisers and readers used by every scene class's property
// construction, and the two small iterators over an object's properties and
// its source objects.
//
// An initialiser creates the property under the object's root property, or
// takes the existing one of that name; only when the property is new or force
// is set are its flags set and its default written (an own value, not checked
// against the inherited one). Readers answer 0, false or index 0 for a
// property that cannot be read (invalid handle, or the owner refuses).

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxObject.h"

#include <cstdint>

// The object's child property of that name and type (KFbxObject::
// FindPropertyOfType), looked up through the root's name index while one is
// built instead of walking every child.
KFbxProperty KFbxFindChildOfType(const KFbxObject* object, const char* name, const KFbxDataType& type);

// Shared body of the initialisers: value of type code `code` at `value` (null:
// nothing written, as for object references); an enumeration without texts
// receives its texts (null-terminated list) before its value.
KFbxProperty& KFbxInitProperty(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                               int code, const void* value, bool force, uint32_t flags,
                               const char* const* enumTexts = nullptr);

struct KFbxPropertyVector {
  // Type code 14: x, y, z of the vector.
  static KFbxProperty& Init(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                            const KFbxVector4* value, bool force, uint32_t flags);
  // Zeroes out's x, y, z, then reads them; w untouched.
  static KFbxVector4& Get(KFbxVector4& out, const KFbxProperty& property);
};

struct KFbxPropertyNumber {
  static KFbxProperty& Init(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                            const double* value, bool force, uint32_t flags);
  static double Get(const KFbxProperty& property);
};

struct KFbxPropertyBool {
  static KFbxProperty& Init(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                            const bool* value, bool force, uint32_t flags);
  static bool Get(const KFbxProperty& property);
};

struct KFbxPropertyInteger {
  // Also fills enumeration properties (the index is written as an integer).
  static KFbxProperty& Init(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                            const int32_t* value, bool force, uint32_t flags);
  static int32_t Get(const KFbxProperty& property);
};

struct KFbxPropertyULongLong {
  // Type code 7: an unsigned 64-bit value.
  static KFbxProperty& Init(KFbxProperty& handle, KFbxObject* object, const char* name, const KFbxDataType& type,
                            const uint64_t* value, bool force, uint32_t flags);
};

struct KFbxPropertyEnum {
  static int32_t Get(const KFbxProperty& property);
};

// Walks the properties below an object's root property; the end is an invalid handle.
struct KFbxPropertyIterator {
  explicit KFbxPropertyIterator(const KFbxObject* owner) : object(owner) {}
  KFbxPropertyIterator& First();
  KFbxPropertyIterator& Next();
  bool AtEnd() const { return !property.IsValid(); }

  KFbxProperty property;
  const KFbxObject* object;
};

// The sources of one class of an object's root property, counted once when
// the iterator is made: sources added later are not seen.
struct KFbxSrcObjectIterator {
  KFbxSrcObjectIterator(const KFbxObject* object, const KFbxClassHandle& classId);
  // Advances; false once the stored count is reached.
  bool Next();
  KFbxObject* Current() const;

  KFbxProperty root;
  KFbxClassHandle classId;
  int count = 0;
  int index = -1;
};

// The object when it is of the class (or derived), else null; null for null.
KFbxObject* KFbxNodeAttributeCast(KFbxObject* object);
KFbxObject* KFbxMeshCast(KFbxObject* object);
