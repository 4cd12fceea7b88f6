#pragma once
// Data types: a name over one of the 24 type codes. A data type is a property
// page whose root record carries the name and the code, so a property created
// from a type can take over the type page's child records. Copied by value;
// two types are equal when they name the same page and record.

#include "interchange/base/properties/KFbxPropertyRef.h"
#include "interchange/base/properties/KFbxValueTypes.h"

class KFbxPropertyStore;

class KFbxDataType {
public:
  // The undefined type {null, -1}.
  KFbxDataType() = default;
  KFbxDataType(KFbxPropertyStore* store, int id) : mRef{store, id} {}

  // A type page with a root record of that name and code; undefined when the
  // page cannot be allocated.
  static KFbxDataType Create(const char* name, int code);
  // A type page whose root refers to the base type's page (and takes its children).
  static KFbxDataType CreateDerived(const char* name, const KFbxDataType& base);
  // The built-in type a type name written in FBX files selects, compared
  // without regard to case ("vector3d" gives "Vector"); undefined when absent.
  static KFbxDataType FindByFileName(const char* name);

  bool IsValid() const { return mRef.IsValid(); }
  bool operator==(const KFbxDataType& other) const { return mRef == other.mRef; }
  bool operator!=(const KFbxDataType& other) const { return mRef != other.mRef; }
  // The resolved type code of the page's root; 0 for the undefined type.
  int GetType() const;
  // The root's name; "" for the undefined type.
  const char* GetName() const;
  // Releases the type's page and leaves this handle undefined.
  void Destroy();

  KFbxPropertyStore* GetPage() const { return mRef.store; }
  const KFbxPropertyRef& GetRef() const { return mRef; }

private:
  KFbxPropertyRef mRef;
};

// The built-in data types, in registration order.
enum EKFbxBuiltInDataType {
#define KFBX_DATA_TYPE_ENUM
#include "interchange/base/properties/generated/KFbxDataTypeTable.inc"
#undef KFBX_DATA_TYPE_ENUM
  eDTBuiltInCount
};

// The built-in type of a row ({null, -1} before registration).
const KFbxDataType& KFbxGetBuiltInDataType(EKFbxBuiltInDataType row);
// Name and code of a row as registered.
const char* KFbxGetBuiltInDataTypeName(EKFbxBuiltInDataType row);
int KFbxGetBuiltInDataTypeCode(EKFbxBuiltInDataType row);
// Code table: 0 gives the undefined type, 1 to 23 the base type of the code;
// other codes give the undefined type.
KFbxDataType KFbxGetDataTypeOfCode(int code);
// The type name written in FBX files: the row of this type, else the first row
// of the same type code, else "unknown".
const char* KFbxGetFileTypeName(const KFbxDataType& type);

// Process-wide data-type registry, set up by the first kit manager of a process
// and released by the last one (KFbxKitManager). KFbxRegisterDataTypes creates the
// built-in types on its first call and counts later calls; KFbxReleaseDataTypes
// destroys every registered type when the last user releases.
bool KFbxRegisterDataTypes();
void KFbxReleaseDataTypes();
// Registers one more type under its name (false for an undefined type).
bool KFbxRegisterDataType(const KFbxDataType& type);
// The undefined type when no registered type has that name.
KFbxDataType KFbxFindDataType(const char* name);
int KFbxGetDataTypeCount();
KFbxDataType KFbxGetDataType(int index);
