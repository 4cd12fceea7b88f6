#pragma once
// KFbxCollectionExclusive: a collection whose members belong to at most one
// collection of its class. KFbxDisplayLayer: an exclusive collection of nodes
// with a display colour and show, freeze and level-of-detail-box switches.

#include "interchange/base/documents/KFbxCollection.h"

class KFbxCollectionExclusive : public KFbxCollection {
public:
  static KFbxClassHandle ClassId();
  static KFbxCollectionExclusive* Create(KFbxKitManager* manager, const char* name);
  static KFbxCollectionExclusive* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // False, nothing connected, while the object is already a member of a
  // collection of this collection's own class.
  bool AddMember(KFbxObject* member) override;

  KFbxCollectionExclusive(KFbxKitManager* manager, const char* name) : KFbxCollection(manager, name) {}
};

class KFbxDisplayLayer : public KFbxCollectionExclusive {
public:
  static KFbxClassHandle ClassId();
  static KFbxDisplayLayer* Create(KFbxKitManager* manager, const char* name);
  static KFbxDisplayLayer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // "Color", "Show", "Freeze", "LODBox", then the object's construction.
  bool ConstructProperties(bool firstOfClass) override;

  KFbxProperty Color, Show, Freeze, LODBox;

  KFbxDisplayLayer(KFbxKitManager* manager, const char* name) : KFbxCollectionExclusive(manager, name) {}
};
