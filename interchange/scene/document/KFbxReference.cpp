/*
 * Registers and creates reference objects and gives them their properties, which hold all the
 * state this class adds. The two Create functions differ in taking a manager or a containing
 * object, and ConstructProperties binds each member to its property name and default.
 */
#include "interchange/scene/document/KFbxReference.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxReference::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxReference); }

KFbxReference* KFbxReference::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxReference>(ClassId(), manager, name);
}

KFbxReference* KFbxReference::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxReference>(ClassId(), container, name);
}

// Text properties start empty, the depth at 0 and the flags at false, so a new reference counts as
// neither loaded, locked nor a proxy.
bool KFbxReference::ConstructProperties(bool firstOfClass) {
  const KString empty;
  const int32_t zero = 0;
  const bool no = false;
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  const KFbxDataType boolean = KFbxGetBuiltInDataType(eDTBool);
  KFbxInitProperty(ReferenceFilePath, this, "ReferenceFilePath", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(ReferenceNameSpace, this, "ReferenceNameSpace", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(ReferenceNodeName, this, "ReferenceNodeName", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxPropertyInteger::Init(ReferenceDepth, this, "ReferenceDepth", KFbxGetBuiltInDataType(eDTInteger), &zero,
                            firstOfClass, 0);
  KFbxPropertyBool::Init(IsLoaded, this, "IsLoaded", boolean, &no, firstOfClass, 0);
  KFbxPropertyBool::Init(IsLocked, this, "IsLocked", boolean, &no, firstOfClass, 0);
  KFbxPropertyBool::Init(IsOriginalProxy, this, "IsOriginalProxy", boolean, &no, firstOfClass, 0);
  KFbxPropertyBool::Init(IsActiveProxy, this, "IsActiveProxy", boolean, &no, firstOfClass, 0);
  KFbxInitProperty(ProxyManagerName, this, "ProxyManagerName", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(ProxyTag, this, "ProxyTag", text, eKFbxString, &empty, firstOfClass, 0);
  // The base class runs last, after this class's own properties, and its result is the answer.
  // KFbxGlobalSettings does it the other way round.
  return KFbxObject::ConstructProperties(firstOfClass);
}
