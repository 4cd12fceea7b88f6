/*
 * Implements class descriptions as heap records linked by raw parent pointers, with handles that
 * merely point at them. The constructor allocates a record, FromRecord wraps an existing one, and
 * Destroy is the one place here that frees it. Type tests and inherited names walk the parent
 * chain, so a parent's record has to outlive the records derived from it.
 */
#include "interchange/base/objects/KFbxClassHandle.h"

#include "interchange/base/memory/KFbxMemory.h"

KFbxClassHandle::KFbxClassHandle(const char* name, const KFbxClassHandle& parent, KFbxCreateObjectFunction create,
                                 const char* fbxType, const char* fbxSubType) {
  mRecord = KFbxNew<KFbxClassRecord>();
  if (!mRecord) return;
  mRecord->className = name;
  mRecord->parent = parent.mRecord;
  mRecord->createFunction = create;
  mRecord->fbxTypeName = fbxType;
  mRecord->fbxSubTypeName = fbxSubType;
}

KFbxClassHandle KFbxClassHandle::FromRecord(KFbxClassRecord* record) {
  KFbxClassHandle handle;
  handle.mRecord = record;
  return handle;
}

void KFbxClassHandle::Destroy() {
  KFbxDelete(mRecord);
  mRecord = nullptr;
}

// Compares record addresses, not names. A handle without a record never enters the loop, so it is
// false even against another empty handle.
bool KFbxClassHandle::Is(const KFbxClassHandle& other) const {
  for (const KFbxClassRecord* record = mRecord; record; record = record->parent)
    if (record == other.mRecord) return true;
  return false;
}

const char* KFbxClassHandle::GetName() const { return mRecord ? mRecord->className.Text() : ""; }

KFbxClassHandle KFbxClassHandle::GetParent() const { return FromRecord(mRecord ? mRecord->parent : nullptr); }

bool KFbxClassHandle::SetCreateFunction(KFbxCreateObjectFunction create) {
  if (!mRecord) return false;
  mRecord->createFunction = create;
  return true;
}

KFbxObject* KFbxClassHandle::CreateInstance(KFbxKitManager* manager, const char* name, const KFbxObject* source) const {
  if (!mRecord || !mRecord->createFunction) return nullptr;
  // Passes this record's own type names, without the parent lookup of GetFbxTypeName, so an empty
  // name reaches the create function as empty.
  return mRecord->createFunction(manager, name, source, mRecord->fbxTypeName.Text(), mRecord->fbxSubTypeName.Text());
}

bool KFbxClassHandle::SetFbxTypeName(const char* name) {
  if (!mRecord) return false;
  mRecord->fbxTypeName = name;
  return true;
}

const char* KFbxClassHandle::GetFbxTypeName(bool inherit) const {
  if (!mRecord) return "";
  const KFbxClassRecord* record = mRecord;
  // Stops at the topmost record even when its name is empty, so the result can still be "".
  while (inherit && record->fbxTypeName.IsEmpty() && record->parent)
    record = record->parent;
  return record->fbxTypeName.Text();
}

bool KFbxClassHandle::SetFbxSubTypeName(const char* name) {
  if (!mRecord) return false;
  mRecord->fbxSubTypeName = name;
  return true;
}

const char* KFbxClassHandle::GetFbxSubTypeName() const { return mRecord ? mRecord->fbxSubTypeName.Text() : ""; }

bool KFbxClassHandle::SetObjectNamePrefix(const char* prefix) {
  if (!mRecord) return false;
  mRecord->objectNamePrefix = prefix;
  return true;
}

const char* KFbxClassHandle::GetObjectNamePrefix() const {
  if (!mRecord) return "";
  const KFbxClassRecord* record = mRecord;
  while (record->objectNamePrefix.IsEmpty() && record->parent)
    record = record->parent;
  return record->objectNamePrefix.Text();
}

KFbxPropertyRef& KFbxClassHandle::GetRootProperty() {
  // Without a record the caller gets a private invalid reference.
  static thread_local KFbxPropertyRef none;
  // Reset on each call so that nothing an earlier caller assigned through the reference remains.
  // References handed out earlier on the same thread name this same object.
  none = KFbxPropertyRef();
  return mRecord ? mRecord->rootProperty : none;
}

int KFbxClassHandle::AddInstance() { return mRecord ? ++mRecord->instanceCount : 0; }

// Answers the count after the decrement; 0 means either that the last instance went or that there
// is no record.
int KFbxClassHandle::RemoveInstance() { return mRecord ? --mRecord->instanceCount : 0; }

int KFbxClassHandle::GetInstanceCount() const { return mRecord ? mRecord->instanceCount : 0; }
