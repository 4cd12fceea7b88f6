/*
 * Implements a collection that refuses members already held by a collection of its own class, and
 * a display layer with its colour and display switches. Membership is an object connection: the
 * member is the source and the collection its destination, so AddMember looks for rivals among the
 * member's destinations.
 */
#include "interchange/scene/document/KFbxDisplayLayer.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxCollectionExclusive::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCollectionExclusive); }

KFbxCollectionExclusive* KFbxCollectionExclusive::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCollectionExclusive>(ClassId(), manager, name);
}

KFbxCollectionExclusive* KFbxCollectionExclusive::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCollectionExclusive>(ClassId(), container, name);
}

bool KFbxCollectionExclusive::AddMember(KFbxObject* member) {
  if (!member) return false;
  // Taken from the object itself, so a derived class that reports its own handle is exclusive
  // among its own kind. Handles are compared for equality: a holder of another class, even a
  // related one, does not block the member. Adding a member twice to the same collection returns
  // false the second time.
  const KFbxClassHandle ownClass = GetClassId();
  for (int i = 0, count = member->GetDstObjectCount(); i < count; ++i)
    if (KFbxObject* holder = member->GetDstObject(nullptr, i); holder && holder->GetClassId() == ownClass) return false;
  return ConnectSrcObject(member);
}

KFbxClassHandle KFbxDisplayLayer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxDisplayLayer); }

KFbxDisplayLayer* KFbxDisplayLayer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxDisplayLayer>(ClassId(), manager, name);
}

KFbxDisplayLayer* KFbxDisplayLayer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxDisplayLayer>(ClassId(), container, name);
}

bool KFbxDisplayLayer::ConstructProperties(bool firstOfClass) {
  // A new layer starts light grey, shown, not frozen and without the LOD box.
  const KFbxVector4 grey(0.8, 0.8, 0.8);
  const bool yes = true, no = false;
  const KFbxDataType boolean = KFbxGetBuiltInDataType(eDTBool);
  KFbxPropertyVector::Init(Color, this, "Color", KFbxGetBuiltInDataType(eDTColor), &grey, firstOfClass, 0);
  KFbxPropertyBool::Init(Show, this, "Show", boolean, &yes, firstOfClass, 0);
  KFbxPropertyBool::Init(Freeze, this, "Freeze", boolean, &no, firstOfClass, 0);
  KFbxPropertyBool::Init(LODBox, this, "LODBox", boolean, &no, firstOfClass, 0);
  return KFbxObject::ConstructProperties(firstOfClass);
}
