#pragma once
// KFbxBindingTableBase: a kit object holding a table of binding entries (each
// binds a source text to a destination text, with their kinds). The table
// grows to the larger of the needed count and one and a half times its
// capacity. KFbxCreateStringProperty / KFbxCreateDateTimeProperty create a
// typed child property with its flags and default.

#include "interchange/base/documents/KFbxEntryView.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxValueTypes.h"

#include <cstdint>

class KFbxBindingTableBase : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  // Through the manager's class registry: null until a create function is
  // set for this class, which is registered without one.
  static KFbxBindingTableBase* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  ~KFbxBindingTableBase() override;

  int CountEntries() const { return mCount; }
  // No range check.
  KFbxBindingTableEntry& EntryAt(int index) const { return mEntries[index]; }
  // The first entry whose source (destination) text equals the text.
  const KFbxBindingTableEntry* FindBySource(const char* text) const;
  const KFbxBindingTableEntry* FindByDestination(const char* text) const;
  // A default entry at the end (null when memory runs out).
  KFbxBindingTableEntry* AppendEntry();
  int GetCapacity() const { return mCapacity; }
  // For a source of the same class: its names, values and entry table.
  void Copy(const KFbxObject& other) override;

  KFbxBindingTableBase(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  bool Reserve(int needed);
  const KFbxBindingTableEntry* Find(bool source, const char* text) const;

  KFbxBindingTableEntry* mEntries = nullptr;
  int32_t mCapacity = 0;
  int32_t mCount = 0;
};

// Finds or creates the child of that name and type under parent; when it is
// new, or force is set, its flags are turned on and its default written.
KFbxProperty KFbxCreateStringProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                      const char* defaultText, bool force, uint32_t flags = 0);
KFbxProperty KFbxCreateDateTimeProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                        const KFbxDateRecord& defaultValue, bool force, uint32_t flags = 0);
