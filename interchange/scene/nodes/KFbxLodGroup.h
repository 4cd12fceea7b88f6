#pragma once
// KFbxLodGroup: the attribute of a node whose children are one object at
// decreasing detail: switching distances ("Thresholds") and per-level display
// settings ("DisplayLevels"), both lists of "Level<i>" child properties.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

class KFbxLodGroup : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxLodGroup* Create(KFbxKitManager* manager, const char* name);
  static KFbxLodGroup* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Same class only: the object's copy, then own copies of the source's
  // level properties and counts.
  void Copy(const KFbxObject& other) override;
  // "LodGroup".
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxLodGroup; }

  // The cached count; while 0, the children a reader made are counted first.
  int GetNumThresholds() const;
  // False for level < 0, level > count or no "Level<level>" child.
  bool GetThreshold(int level, KFbxDistance& distance) const;
  bool AddThreshold(const KFbxDistance& distance);
  // False for index outside [0, count).
  bool SetThreshold(int index, const KFbxDistance& distance);
  // Creates the child when absent and create is set.
  bool SetThresholdAt(int index, const KFbxDistance& distance, bool create);

  int GetNumDisplayLevels() const;
  bool GetDisplayLevel(int level, int& value) const;
  bool AddDisplayLevel(int value);
  bool SetDisplayLevel(int index, int value);
  bool SetDisplayLevelAt(int index, int value, bool create);

  KFbxProperty MinMaxDistance, MinDistance, MaxDistance, WorldSpace;

  KFbxLodGroup(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  // One level list: its compound property, cached count, child type and value code.
  struct LevelList {
    KFbxProperty* property;
    int* count;
    int type;
    int code;
  };
  LevelList Thresholds() const;
  LevelList DisplayLevels() const;
  static int CountLevels(const LevelList& list);
  static bool GetLevel(const LevelList& list, int level, void* value);
  static bool SetLevel(const LevelList& list, int index, const void* value, bool create);
  // Replaces this list's children by copies of the source list's.
  static void CopyLevels(const LevelList& list, const KFbxProperty& source);

  int mNumThresholds = 0;
  KFbxProperty mThresholds;
  int mNumDisplayLevels = 0;
  KFbxProperty mDisplayLevels;
};
