#pragma once
// KFbxOpticalReference: the attribute that marks a node as an optical
// reference. It has no properties beyond the attribute's "Color".

#include "interchange/scene/nodes/KFbxNodeAttribute.h"

class KFbxOpticalReference : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxOpticalReference* Create(KFbxKitManager* manager, const char* name);
  static KFbxOpticalReference* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // A single entry, "Marker".
  KStringList GetTypeFlags() const override;
  int GetAttributeType() const override { return eKFbxOpticalReference; }

  KFbxOpticalReference(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}
};
