/*
 * Creates optical reference attributes under their kernel class id, either from a manager or in a
 * container object, and reports their type flag.
 */
#include "interchange/scene/nodes/KFbxOpticalReference.h"

#include "interchange/base/objects/KFbxKitManager.h"

KFbxClassHandle KFbxOpticalReference::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxOpticalReference); }

KFbxOpticalReference* KFbxOpticalReference::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxOpticalReference>(ClassId(), manager, name);
}

KFbxOpticalReference* KFbxOpticalReference::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxOpticalReference>(ClassId(), container, name);
}

KStringList KFbxOpticalReference::GetTypeFlags() const {
  KStringList flags;
  // The text is not the class name; GetAttributeType is what answers eKFbxOpticalReference.
  flags.Add("Marker");
  return flags;
}
