#pragma once
// KFbxContainer: a named container of objects described by a template (name,
// file path, version and view name), owning the KFbxContainerTemplate that
// reads the template file. KFbxObjectMetaData: an object with no field of its
// own; what it carries lives in properties created on it.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProperty.h"

class KFbxContainerTemplate;

class KFbxContainer : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxContainer* Create(KFbxKitManager* manager, const char* name);
  static KFbxContainer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Creates the template object through the same manager, named like the
  // container; the manager releases it, not the container.
  KFbxContainer(KFbxKitManager* manager, const char* name);

  // "templateName", "templatePath", "templateVersion", "viewName" (empty
  // texts), then the object's construction.
  bool ConstructProperties(bool firstOfClass) override;

  // A property of that type, name and label under the object's root (an
  // existing one of that name is answered); an invalid handle for a null object.
  static KFbxProperty CreateDynamicProperty(KFbxObject* object, const char* name, const KFbxDataType& dataType,
                                            const char* label);

  KFbxContainerTemplate* GetTemplate() const { return mTemplate; }

  KFbxProperty TemplateName, TemplatePath, TemplateVersion, ViewName;

private:
  KFbxContainerTemplate* mTemplate = nullptr;
};

class KFbxObjectMetaData : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxObjectMetaData* Create(KFbxKitManager* manager, const char* name);
  static KFbxObjectMetaData* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxObjectMetaData(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
