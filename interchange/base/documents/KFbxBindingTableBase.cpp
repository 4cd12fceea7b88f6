/*
 * Keeps binding entries in one raw block whose first mCount slots hold live objects; the slots up
 * to mCapacity are unconstructed memory. Appending and copying both go through Reserve, which may
 * move the block, so an entry pointer or reference lasts only until the next growth. Lookups scan
 * from the front, and among equal texts the earliest entry wins. The two property creators at the
 * end share one helper.
 */
#include "interchange/base/documents/KFbxBindingTableBase.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <algorithm>
#include <cstring>
#include <new>

KFbxClassHandle KFbxBindingTableBase::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBindingTableBase); }

KFbxBindingTableBase* KFbxBindingTableBase::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBindingTableBase>(ClassId(), manager, name);
}

KFbxBindingTableBase::~KFbxBindingTableBase() {
  for (int i = 0; i < mCount; ++i)
    mEntries[i].~KFbxBindingTableEntry();
  KFbxFree(mEntries);
}

bool KFbxBindingTableBase::Reserve(int needed) {
  if (needed <= mCapacity) return true;
  // From capacity 4, a request for 5 gives max(5, 6) = 6; from 0, a request for 1 gives 1, since
  // half of nothing adds nothing.
  const int capacity = std::max(needed, mCapacity + mCapacity / 2);
  auto* block = static_cast<KFbxBindingTableEntry*>(KFbxAllocate(sizeof(KFbxBindingTableEntry) * size_t(capacity)));
  if (!block) return false;
  for (int i = 0; i < mCount; ++i) {
    // The block is raw memory, so each entry is copy-constructed into it and its old self
    // destroyed before the old block is freed.
    new (&block[i]) KFbxBindingTableEntry(mEntries[i]);
    mEntries[i].~KFbxBindingTableEntry();
  }
  KFbxFree(mEntries);
  mEntries = block;
  mCapacity = capacity;
  return true;
}

KFbxBindingTableEntry* KFbxBindingTableBase::AppendEntry() {
  if (!Reserve(mCount + 1)) return nullptr;
  return new (&mEntries[mCount++]) KFbxBindingTableEntry();
}

const KFbxBindingTableEntry* KFbxBindingTableBase::Find(bool source, const char* text) const {
  for (int i = 0; text && i < mCount; ++i)
    if (std::strcmp(mEntries[i].GetText(source).Text(), text) == 0) return &mEntries[i];
  return nullptr;
}

const KFbxBindingTableEntry* KFbxBindingTableBase::FindBySource(const char* text) const { return Find(true, text); }

const KFbxBindingTableEntry* KFbxBindingTableBase::FindByDestination(const char* text) const {
  return Find(false, text);
}

void KFbxBindingTableBase::Copy(const KFbxObject& other) {
  // A self-copy must stop here: further down the entries are destroyed before the source's are
  // read.
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  const auto& table = static_cast<const KFbxBindingTableBase&>(other);
  // Room is secured before the old entries are destroyed, so a failed allocation leaves the table
  // as it was.
  if (!Reserve(table.mCapacity)) return;
  for (int i = 0; i < mCount; ++i)
    mEntries[i].~KFbxBindingTableEntry();
  for (int i = 0; i < table.mCount; ++i)
    new (&mEntries[i]) KFbxBindingTableEntry(table.mEntries[i]);
  mCount = table.mCount;
}

namespace {

KFbxProperty CreateTypedChild(const KFbxProperty& parent, const char* name, const KFbxDataType& type, const void* value,
                              int code, bool force, uint32_t flags) {
  bool found = false;
  KFbxProperty property = KFbxProperty::Create(parent, type, name, "", true, &found);
  // An existing child keeps its value and flags unless force is set.
  if (property.IsValid() && (!found || force)) {
    if (flags) property.ModifyFlag(flags, true);
    property.SetValue(value, code);
  }
  return property;
}

}  // namespace

KFbxProperty KFbxCreateStringProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                      const char* defaultText, bool force, uint32_t flags) {
  const KString value(defaultText ? defaultText : "");
  return CreateTypedChild(parent, name, type, &value, eKFbxString, force, flags);
}

KFbxProperty KFbxCreateDateTimeProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                        const KFbxDateRecord& defaultValue, bool force, uint32_t flags) {
  return CreateTypedChild(parent, name, type, &defaultValue, eKFbxDateTime, force, flags);
}
