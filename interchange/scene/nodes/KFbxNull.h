#pragma once
// KFbxNull: the attribute of a node that only carries a transform (a group or
// a locator), with a display size and a look.

#include "interchange/scene/nodes/KFbxNodeAttribute.h"

class KFbxNull : public KFbxNodeAttribute {
public:
  enum ELook { eNone = 0, eCross = 1 };

  static KFbxClassHandle ClassId();
  static KFbxNull* Create(KFbxKitManager* manager, const char* name);
  static KFbxNull* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // For a null source: "Size" 100.0 and "Look" Cross, then the object's copy.
  void Copy(const KFbxObject& other) override;
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxNull; }
  bool Construct(const KFbxObject* from) override { return ConstructAttribute(from); }
  // The object's construction; without a source also the defaults.
  virtual bool ConstructAttribute(const KFbxObject* from);

  static double GetDefaultSize() { return 100.0; }
  // "Size" 100.0 and "Look" Cross.
  void Reset();

  KFbxProperty Size, Look;

  KFbxNull(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}
};
