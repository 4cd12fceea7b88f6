#pragma once
// Property pages: a KFbxPropertyStore holds property records by id; the records
// of a page form a tree (record 0 is the root) and a page derives from another
// page, showing every record above it and overriding, field by field, only what
// differs (definition, value cell, flags). Ids are unique across a family of
// pages (one shared id counter). Values convert through the kit's conversion
// table; flags are overridden per page; definitions (name, label, type, client
// slots, enumeration texts, limits) are shared by every page that uses them.
// Every operation answers its neutral value (null, -1, false, 0, "") when an id
// resolves to nothing. Not locked: one thread at a time.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxPropertyRef.h"
#include "interchange/base/properties/KFbxValueConversion.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KFbxPropertyStore;

// Flags of a property record (low 16 bits of the flags word; the high 16 bits
// are the override mask of the same flags).
enum EKFbxPropertyFlag : uint32_t {
  eKFbxKeyable = 0x0001,
  eKFbxCustomMade = 0x0002,
  eKFbxCurveBound = 0x0008,
  eKFbxSkipOnWrite = 0x0020,
  eKFbxConcealed = 0x0040,
  eKFbxUiOff = 0x0080,
  eKFbxUiG = 0x0100,
  eKFbxUiBG = 0x0200,
  eKFbxUiX = 0x0400,
  eKFbxUiP = 0x1000,
  eKFbxUiH = 0x4000,
  eKFbxAllFlags = 0x7FFF,
};

struct KFbxPropertyDefinition {
  int references = 0;
  KString name;
  KString label;
  int typeCode = 0;
  KFbxPropertyStore* typePage = nullptr;  // set when made from a data type
  int32_t clientTag = 0;
  void* limits[4] = {nullptr, nullptr, nullptr, nullptr};
  void* clientData = nullptr;
  std::vector<KString>* enumTexts = nullptr;  // only for code 17, made on first use

  // The type code, resolved through the type pages (0 when a page lost its root).
  int GetTypeCode() const;
  // A copy carrying the name and the type page or code (label, limits, client
  // slots and enumeration texts start empty).
  KFbxPropertyDefinition* CopyNameAndType() const;
  void AddReference() { ++references; }
  void RemoveReference();
  ~KFbxPropertyDefinition();
};

// Process-wide bulk-teardown flag: set while a scene destroys all its objects;
// points released meanwhile drop their lists without disconnection events.
void KFbxSetBulkTeardown(bool on);
bool KFbxIsBulkTeardown();

// The connection record of a property in one page: a connection point whose
// owner is this record, naming the page and id it belongs to.
struct KFbxPropertyPoint {
  int references = 0;
  KFbxConnectionPoint point{this};
  KFbxPropertyStore* page = nullptr;
  int32_t id = -1;

  static KFbxPropertyPoint* Create(KFbxPropertyStore* page, int id);
  void AddReference() { ++references; }
  // Destroys the point at the last reference (disconnecting what is left).
  void RemoveReference();
};

struct KFbxPropertyRecord {
  KFbxPropertyDefinition* definition = nullptr;  // null: from the pages above
  KFbxValueCell* value = nullptr;                // null: from the pages above
  KFbxPropertyPoint* point = nullptr;            // null: no connections in this page
  int32_t parentId = -1;
  uint32_t flags = 0;  // low 16: values; high 16: override mask
};

class KFbxPropertyStore {
public:
  enum EOwnMode { eOwn = 0, eInheritIfPossible = 1, eDrop = 2 };

  // Page constructors; null when memory runs out.
  static KFbxPropertyStore* CreateRoot();
  static KFbxPropertyStore* CreateDerived(KFbxPropertyStore* parent);
  static KFbxPropertyStore* CreateType(const char* name, int code);
  static KFbxPropertyStore* CreateDerivedType(const char* name, KFbxPropertyStore* baseType);

  // Gives derived pages their own copies of what they inherited, then frees this page.
  void Release();

  // Records. The caller passes an existing parent id; names are not checked.
  int AddProperty(int parentId, const char* name, int code);
  int AddTypedProperty(int parentId, const char* name, KFbxPropertyStore* typePage);
  KFbxPropertyRecord* OwnRecord(int id, bool remove = false);
  KFbxPropertyRecord* Resolve(int id, KFbxPropertyStore** holder = nullptr) const;
  KFbxPropertyDefinition* ResolveDefinition(int id, KFbxPropertyStore** holder = nullptr) const;
  KFbxValueCell* ResolveValue(int id, KFbxPropertyStore** holder = nullptr) const;
  KFbxPropertyPoint* ResolvePoint(int id, KFbxPropertyStore** holder = nullptr) const;
  uint32_t* ResolveFlagsWord(int id, KFbxPropertyStore** holder = nullptr) const;
  KFbxPropertyDefinition* OwnDefinition(int id, int mode);
  KFbxValueCell* OwnValue(int id, int mode);
  uint32_t* OwnFlags(int id, int mode);
  bool RemoveRecord(int id);
  // Removes this page's own record of id (false when the page only inherits
  // it); when the property is then gone, derived pages drop their overrides.
  bool ReleaseRecord(int id);

  // Tree.
  int GetParentId(int id) const;
  int NextId(int id, KFbxPropertyRecord** record = nullptr) const;
  int IdBound() const;
  int FirstChild(int id) const;
  int NextSibling(int id) const;
  int FirstDescendant(int id) const;
  int NextDescendant(int ancestor, int id) const;
  bool IsChildOf(int id, int parent) const;
  bool IsDescendantOf(int id, int ancestor) const;

  // Page.
  void* GetOwner() const { return mOwner; }
  void SetOwner(void* owner) { mOwner = owner; }
  KFbxPropertyStore* GetParent() const { return mParent; }
  int GetDerivedCount() const { return mDerived.GetCount(); }
  KFbxPropertyStore* GetDerived(int index) const { return mDerived.GetAt(index); }
  int GetRecordCount() const { return int(mRecords.size()); }
  bool Holds(int id) const { return mRecords.count(id) != 0; }
  // Moves every property of this page into its parent page (the first object
  // of a class builds the class page this way); nothing without a parent.
  void Promote();

  // Values.
  bool GetValue(int id, void* destination, int code) const;
  bool SetValue(int id, const void* source, int code, bool check = true);
  bool GetOriginValue(int id, void* destination, int code) const;
  bool IsValueInherited(int id, bool fromOrigin = false) const;
  bool SetValueInherited(int id, int mode);

  // Definitions.
  const char* GetName(int id) const;
  const char* GetLabel(int id) const;
  bool SetLabel(int id, const char* label);
  int GetTypeCode(int id) const;
  KFbxPropertyStore* GetDataTypePage(int id) const;
  void* GetClientData(int id) const;
  bool SetClientData(int id, void* data);
  int32_t GetClientTag(int id) const;
  bool SetClientTag(int id, int32_t tag);
  int AddEnumValue(int id, const char* text);
  void InsertEnumValue(int id, int index, const char* text);
  bool SetEnumValue(int id, int index, const char* text);
  void RemoveEnumValue(int id, int index);
  int GetEnumCount(int id) const;
  const char* GetEnumValue(int id, int index) const;
  bool HasLimit(int id, int slot) const;
  bool GetLimit(int id, int slot, void* destination, int code) const;
  // Refused for types whose values are not plain numbers (text, blob,
  // distance, date) and for types without a value.
  bool SetLimit(int id, int slot, const void* source, int code);

  // Flags.
  uint16_t GetFlags(int id) const;
  bool SetFlags(int id, uint32_t mask, bool on, bool check = true);
  bool SetFlagsInherited(int id, uint32_t mask, bool inherited);
  bool IsFlagInherited(int id, uint32_t mask, bool deep = false) const;

  // Lookup.
  void BuildNameIndex();
  void EndNameIndex();
  bool HasNameIndex() const { return mNameIndexBuilt != 0; }
  int FindChild(int parentId, const char* name, const KFbxPropertyStore* typePage, bool caseSensitive) const;
  int FindPath(int parentId, const char* path, const char* separators, const KFbxPropertyStore* typePage,
               bool caseSensitive) const;

  // Connections: each property holds its own record with a point; connections
  // are never inherited. Queries answer false or 0 unless the page asked holds
  // the point itself. A filter selects the filtered view the engine keeps.
  bool ConnectSource(int id, KFbxPropertyStore* otherPage, int otherId, int type = 0);
  bool DisconnectSource(int id, KFbxPropertyStore* otherPage, int otherId);
  bool IsConnectedSource(int id, KFbxPropertyStore* otherPage, int otherId) const;
  int GetSourceCount(int id, KFbxConnectionFilter* filter = nullptr) const;
  bool GetSource(int id, KFbxConnectionFilter* filter, int index, KFbxPropertyStore** page, int* otherId) const;
  int GetDestinationCount(int id, KFbxConnectionFilter* filter = nullptr) const;
  bool GetDestination(int id, KFbxConnectionFilter* filter, int index, KFbxPropertyStore** page, int* otherId) const;
  // The property's own point in this page, null when it has none here.
  KFbxConnectionPoint* GetOwnPoint(int id) const;

private:
  struct IdCounter {
    int references;
    int next;
  };

  KFbxPropertyStore() = default;
  ~KFbxPropertyStore();
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);

  int AddRecord(int parentId, KFbxPropertyDefinition* definition, KFbxValueCell* value, bool typeChildren);
  static void FreeRecord(KFbxPropertyRecord* record);
  void ReleaseDerivedOverrides(int id);
  void ApplyRemovalRule(int id);
  int LocalNextId(int id) const;
  KFbxConnectionPoint* OwnPoint(int id);
  // The first record field found walking up from this page, skipping records without it.
  template <typename T> T* ResolveField(int id, KFbxPropertyStore** holder, T* KFbxPropertyRecord::*field) const;
  // Ownership of one shared field (modes of EOwnMode); copy makes this page's own copy.
  template <typename T> T* OwnField(int id, int mode, T* KFbxPropertyRecord::*field, T* (*copy)(const T*));
  KFbxConnectionPoint* ViewOf(int id, KFbxConnectionFilter* filter) const;

  std::map<int, KFbxPropertyRecord*> mRecords;
  KFbxPropertyStore* mParent = nullptr;
  KPtrArray<KFbxPropertyStore*> mDerived;
  int mIndexInParent = -1;  // position in mParent->mDerived, so that a release is not a search
  void* mOwner = nullptr;
  int mNameIndexBuilt = 0;
  std::map<std::pair<int, std::string>, int> mNameIndex;
  IdCounter* mCounter = nullptr;
};
