#pragma once
// Run-time description of a kit class: one record per class (name, parent,
// create function, FBX type and sub-type names, object-name prefix, the class's
// root property template and its live-instance count), reached through a
// one-word handle. Handles are copied by value and equal when they name the same
// record. On a handle without a record the setters change nothing (answering
// false where they answer a bool) and the getters answer "" or a neutral value.

#include "interchange/base/properties/KFbxPropertyRef.h"
#include "interchange/base/strings/KString.h"

class KFbxKitManager;
class KFbxObject;

// (manager, name, source object, FBX type name, FBX sub-type name) -> new object.
using KFbxCreateObjectFunction = KFbxObject* (*)(KFbxKitManager* manager, const char* name, const KFbxObject* source,
                                                 const char* fbxType, const char* fbxSubType);

struct KFbxClassRecord {
  KString className;
  struct KFbxClassRecord* parent = nullptr;
  KFbxCreateObjectFunction createFunction = nullptr;
  KString fbxTypeName;
  KString fbxSubTypeName;
  KString objectNamePrefix;
  KFbxPropertyRef rootProperty;  // invalid until the first object of the class is built
  int32_t instanceCount = 0;
};

class KFbxClassHandle {
public:
  KFbxClassHandle() = default;
  // Allocates and fills a record (null type texts become ""); the handle stays
  // without a record when the allocation fails.
  KFbxClassHandle(const char* name, const KFbxClassHandle& parent, KFbxCreateObjectFunction create, const char* fbxType,
                  const char* fbxSubType);
  static KFbxClassHandle FromRecord(KFbxClassRecord* record);

  // Frees the record and clears the handle (other copies become stale).
  void Destroy();
  void Clear() { mRecord = nullptr; }
  bool IsValid() const { return mRecord != nullptr; }
  KFbxClassRecord* GetRecord() const { return mRecord; }

  bool operator==(const KFbxClassHandle& other) const { return mRecord == other.mRecord; }
  bool operator!=(const KFbxClassHandle& other) const { return mRecord != other.mRecord; }
  // Same class, or other is found up the parent chain; false for a null handle.
  bool Is(const KFbxClassHandle& other) const;

  const char* GetName() const;
  KFbxClassHandle GetParent() const;
  bool SetCreateFunction(KFbxCreateObjectFunction create);
  // Null without a record or a create function.
  KFbxObject* CreateInstance(KFbxKitManager* manager, const char* name, const KFbxObject* source) const;

  bool SetFbxTypeName(const char* name);
  // With inherit, the nearest non-empty type name up the parent chain.
  const char* GetFbxTypeName(bool inherit = false) const;
  bool SetFbxSubTypeName(const char* name);
  const char* GetFbxSubTypeName() const;
  bool SetObjectNamePrefix(const char* prefix);
  // Always inherited: the nearest non-empty prefix up the parent chain.
  const char* GetObjectNamePrefix() const;

  // The class's property template (an invalid reference without a record).
  KFbxPropertyRef& GetRootProperty();
  int AddInstance();
  int RemoveInstance();
  int GetInstanceCount() const;

private:
  KFbxClassRecord* mRecord = nullptr;
};
