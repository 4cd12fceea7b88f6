#pragma once
// The {page, record id} pair under every property handle and data type. Copied by
// value; owns nothing. Invalid as {null, -1}; id 0 names the page's root record.
// Every operation forwards to the page operation of the same meaning; with a
// null page it answers the neutral value and changes nothing.

#include <cstdint>

class KFbxPropertyStore;
class KFbxConnectionFilter;

struct KFbxPropertyRef {
  KFbxPropertyStore* store = nullptr;
  int32_t id = -1;

  bool IsValid() const { return store != nullptr && id != -1; }
  bool operator==(const KFbxPropertyRef& other) const { return store == other.store && id == other.id; }
  bool operator!=(const KFbxPropertyRef& other) const { return !(*this == other); }

  // Page.
  void* GetOwner() const;
  void SetOwner(void* owner) const;
  // The page derives from a page that has an owner.
  bool IsInstancePage() const;
  void* GetInstanceSource() const;
  bool HasDerivedPages() const;
  int GetDerivedCount() const;
  void* GetDerivedOwner(int index) const;

  // Tree: references into the same page ({null, -1} without page).
  KFbxPropertyRef GetParent() const;
  KFbxPropertyRef GetFirstChild() const;
  KFbxPropertyRef GetSibling() const;
  KFbxPropertyRef GetFirstDescendant() const;
  KFbxPropertyRef GetNextDescendant(const KFbxPropertyRef& ancestor) const;
  // False unless both references name the same page.
  bool IsChildOf(const KFbxPropertyRef& other) const;
  bool IsDescendantOf(const KFbxPropertyRef& other) const;

  // Definition.
  const char* GetName() const;
  const char* GetLabel() const;
  bool SetLabel(const char* label) const;
  int GetTypeCode() const;
  // {type page or null, 0}; {null, -1} without page.
  KFbxPropertyRef GetDataType() const;
  void* GetClientData() const;
  bool SetClientData(void* data) const;
  int32_t GetClientTag() const;
  bool SetClientTag(int32_t tag) const;

  // Values, flags, limits and enumerations.
  bool GetValue(void* destination, int code) const;
  bool SetValue(const void* source, int code, bool check = true) const;
  uint16_t GetFlags() const;
  bool SetFlags(uint32_t mask, bool on) const;
  bool HasLimit(int slot) const;
  bool GetLimit(int slot, void* destination, int code) const;
  bool SetLimit(int slot, const void* source, int code) const;
  int AddEnumValue(const char* text) const;
  int GetEnumCount() const;
  const char* GetEnumValue(int index) const;

  // Lookup.
  void BeginNameIndex() const;
  void EndNameIndex() const;
  bool HasNameIndex() const;
  KFbxPropertyRef Find(const char* name, bool caseSensitive) const;
  KFbxPropertyRef FindPath(const char* path, const char* separators, bool caseSensitive) const;

  // Connections.
  bool ConnectSource(const KFbxPropertyRef& source, int type = 0) const;
  bool DisconnectSource(const KFbxPropertyRef& source) const;
  bool IsConnectedSource(const KFbxPropertyRef& source) const;
  int GetSourceCount(KFbxConnectionFilter* filter = nullptr) const;
  KFbxPropertyRef GetSource(KFbxConnectionFilter* filter, int index) const;
  int GetDestinationCount(KFbxConnectionFilter* filter = nullptr) const;
  KFbxPropertyRef GetDestination(KFbxConnectionFilter* filter, int index) const;
  // Destroys the owned filtered views of the property's own point.
  void ClearPointViews() const;
  // Empties the own point's lists without events.
  void ClearPointConnections() const;

  // A child record created from a data type page; invalid on failure.
  KFbxPropertyRef CreateChild(const char* name, KFbxPropertyStore* typePage) const;
  // Only for the root (id 0).
  bool Promote() const;
  // Id 0 releases the whole page, another id its record; the reference becomes invalid.
  void Release();
};
