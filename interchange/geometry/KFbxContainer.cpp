/*
 * Creates container and metadata objects through the kit's class registry and gives a container
 * its template and four text properties. Each Create passes the class handle from ClassId to the
 * shared creation helpers, with either a manager or a containing object as the owner argument. The
 * namespace-level constant runs KFbxGeometryInitialize during static initialization.
 */
#include "interchange/geometry/KFbxContainer.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometryClasses.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {
// A program that uses only these classes still registers the library's classes.
const bool kContainerClassesInstalled = (KFbxGeometryInitialize(), true);
}  // namespace

KFbxClassHandle KFbxContainer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxContainer); }

KFbxContainer* KFbxContainer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxContainer>(ClassId(), manager, name);
}

KFbxContainer* KFbxContainer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxContainer>(ClassId(), container, name);
}

// The template is made in the initializer list, so GetTemplate can be called as soon as
// construction ends. The body only refers to the registration constant, which counts as a use of
// it.
KFbxContainer::KFbxContainer(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mTemplate(KFbxContainerTemplate::Create(manager, name)) {
  (void)kContainerClassesInstalled;
}

bool KFbxContainer::ConstructProperties(bool firstOfClass) {
  const KString empty;
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  // All four share one empty text as their default value, and firstOfClass is passed on unchanged
  // to each.
  KFbxInitProperty(TemplateName, this, "templateName", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(TemplatePath, this, "templatePath", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(TemplateVersion, this, "templateVersion", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(ViewName, this, "viewName", text, eKFbxString, &empty, firstOfClass, 0);
  return KFbxObject::ConstructProperties(firstOfClass);
}

KFbxProperty KFbxContainer::CreateDynamicProperty(KFbxObject* object, const char* name, const KFbxDataType& dataType,
                                                  const char* label) {
  // A null name gives the same invalid handle as a null object, while a null label is replaced by
  // an empty text.
  if (!object || !name) return KFbxProperty();
  return KFbxProperty::CreateOnObject(object, dataType, name, label ? label : "", true);
}

KFbxClassHandle KFbxObjectMetaData::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxObjectMetaData); }

KFbxObjectMetaData* KFbxObjectMetaData::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxObjectMetaData>(ClassId(), manager, name);
}

KFbxObjectMetaData* KFbxObjectMetaData::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxObjectMetaData>(ClassId(), container, name);
}
