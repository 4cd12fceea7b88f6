#pragma once
// KFbxReference: a scene's reference to another file (a referenced or proxied
// scene): path, namespace and node it is brought in under, depth, load and
// lock state and proxy bookkeeping. Data only.

#include "interchange/base/objects/KFbxObject.h"

class KFbxReference : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxReference* Create(KFbxKitManager* manager, const char* name);
  static KFbxReference* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  bool ConstructProperties(bool firstOfClass) override;

  KFbxProperty ReferenceFilePath, ReferenceNameSpace, ReferenceNodeName, ReferenceDepth, IsLoaded, IsLocked,
      IsOriginalProxy, IsActiveProxy, ProxyManagerName, ProxyTag;

  KFbxReference(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
