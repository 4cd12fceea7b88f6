#pragma once
// Three small document objects for rendering and asset management: an
// environment (whose dynamic property "ProvidesLighting" says whether it
// lights the scene), a swatch scene (external references to a scene and its
// settings, with the internal type and the names of the assets it serves) and
// an exposure control (a bare object carrying dynamic properties only).

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProperty.h"

class KFbxEnvironment : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxEnvironment* Create(KFbxKitManager* manager, const char* name);
  static KFbxEnvironment* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxEnvironment(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

  // The Bool value of the child "ProvidesLighting" of the root; false without it.
  bool ProvidesLighting() const;
};

class KFbxSwatchScene : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxSwatchScene* Create(KFbxKitManager* manager, const char* name);
  static KFbxSwatchScene* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxSwatchScene(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
  bool ConstructProperties(bool firstOfClass) override;

  // Whether this swatch scene serves the object (followed to the end of its
  // instance sources): 0 when its "InternalType" is missing or differs from a
  // non-empty "asset_type"; 1 when "asset_render" is empty or one of its
  // ":"-separated names is the object's name; 2 otherwise.
  int MatchAsset(const KFbxObject* object) const;

  KFbxProperty Scene, description, asset_type, asset_render, Settings;
};

class KFbxExposureControl : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxExposureControl* Create(KFbxKitManager* manager, const char* name);
  static KFbxExposureControl* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxExposureControl(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
