#pragma once
// KFbxDefinitionTable: the object types of one FBX write, in the order their
// FBX type names were first added, each with its class, its object count and
// two marks: generic (no dedicated writer: written by the generic object
// writer) and template (a property template is written for it). The table
// also counts all objects.

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class KFbxObject;

class KFbxDefinitionTable {
public:
  struct Entry {
    KString typeName;
    KFbxClassHandle classId;
    int32_t count = 0;
    bool generic = true;
    bool templated = true;
  };

  void Clear();
  // Under the FBX type name of the object's class (inherited from its
  // parents); an empty type name adds nothing.
  void AddObject(const KFbxObject* object);
  // Raises the count of typeName, or appends an entry with count 1 and both
  // marks set to flag.
  void Add(const char* typeName, const KFbxClassHandle& classId, bool flag = true);
  Entry* Find(const char* typeName);
  const Entry* Find(const char* typeName) const;
  // The object's flag bit 1 is clear and its type's entry is marked generic.
  bool IsGenericObject(const KFbxObject* object) const;

  int GetEntryCount() const { return int(mEntries.size()); }
  Entry& GetEntry(int index) { return mEntries[size_t(index)]; }
  const Entry& GetEntry(int index) const { return mEntries[size_t(index)]; }
  int GetObjectCount() const { return mObjectCount; }

private:
  std::vector<Entry> mEntries;
  std::unordered_map<std::string, size_t> mIndex;
  int32_t mObjectCount = 0;
};

// The kit class of row, or a class derived from it (false when row's class
// is not registered).
bool KFbxIsOfKernelClass(const KFbxClassHandle& classId, EKFbxKernelClass row);
// Objects of the class have a dedicated writer in the FBX 7 writer (fbx7)
// or the 6.1 writer, or are written elsewhere: their definition entries are
// not generic.
bool KFbxHasDedicatedWriter(const KFbxClassHandle& classId, bool fbx7);

// The FBX type name of an object's class, the nearest one up its parents.
const char* KFbxObjectTypeName(const KFbxObject* object);
