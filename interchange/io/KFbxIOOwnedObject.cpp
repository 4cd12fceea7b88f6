/*
 * Clears a transfer's pointers to kit objects, deleting an own object only if its address is among
 * the manager's records; with a null manager nothing is deleted.
 */
#include "interchange/io/KFbxIOOwnedObject.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOSettings.h"

void KFbxIODeleteOwned(KFbxKitManager* manager, KFbxObject*& object) {
  if (!object) return;
  bool recorded = false;
  for (int i = 0; manager && !recorded && i < manager->GetObjectCount(); ++i)
    recorded = manager->GetObject(i) == object;
  if (recorded) object->Delete();
  object = nullptr;
}

void KFbxIOSettingsSlot::Use(KFbxKitManager* manager, KFbxIOSettings* settings) {
  // Passing the tree already in use skips the release, which would delete an own tree just before
  // it is stored again.
  if (settings != mSettings || !settings) Release(manager);
  mSettings = settings ? settings : KFbxIOSettings::Create(manager, "IOSRoot");
  mCallers = settings != nullptr;
}

void KFbxIOSettingsSlot::Release(KFbxKitManager* manager) {
  if (!mCallers) KFbxIODeleteOwned(manager, mSettings);
  mSettings = nullptr;
  mCallers = true;
}
