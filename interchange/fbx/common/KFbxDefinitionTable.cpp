#include "interchange/fbx/common/KFbxDefinitionTable.h"

#include "interchange/base/objects/KFbxObject.h"

const char* KFbxObjectTypeName(const KFbxObject* object) {
  return object ? object->GetClassId().GetFbxTypeName(true) : "";
}

void KFbxDefinitionTable::Clear() {
  mEntries.clear();
  mIndex.clear();
  mObjectCount = 0;
}

void KFbxDefinitionTable::AddObject(const KFbxObject* object) {
  const char* typeName = KFbxObjectTypeName(object);
  if (!typeName || !*typeName) return;
  Add(typeName, object->GetClassId(), true);
}

void KFbxDefinitionTable::Add(const char* typeName, const KFbxClassHandle& classId, bool flag) {
  if (!typeName || !*typeName) return;
  ++mObjectCount;
  auto found = mIndex.find(typeName);
  if (found != mIndex.end()) {
    ++mEntries[found->second].count;
    return;
  }
  Entry entry;
  entry.typeName = typeName;
  entry.classId = classId;
  entry.count = 1;
  entry.generic = flag;
  entry.templated = flag;
  mIndex.emplace(typeName, mEntries.size());
  mEntries.push_back(entry);
}

KFbxDefinitionTable::Entry* KFbxDefinitionTable::Find(const char* typeName) {
  auto found = typeName ? mIndex.find(typeName) : mIndex.end();
  return found == mIndex.end() ? nullptr : &mEntries[found->second];
}

const KFbxDefinitionTable::Entry* KFbxDefinitionTable::Find(const char* typeName) const {
  return const_cast<KFbxDefinitionTable*>(this)->Find(typeName);
}

bool KFbxDefinitionTable::IsGenericObject(const KFbxObject* object) const {
  if (!object || object->GetFlag(1)) return false;
  const Entry* entry = Find(KFbxObjectTypeName(object));
  return entry && entry->generic;
}
