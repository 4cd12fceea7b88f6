#pragma once
// Kit objects that an importer or exporter creates for itself (its own option
// tree, its copy of a file's document information) are recorded by the
// manager too, which may have deleted them already while it destroys all of
// its objects.

class KFbxIOSettings;
class KFbxKitManager;
class KFbxObject;

// Deletes the object when the manager still records it (the pointer is not
// followed otherwise), then clears the pointer.
void KFbxIODeleteOwned(KFbxKitManager* manager, KFbxObject*& object);

template <typename T> void KFbxIODeleteOwned(KFbxKitManager* manager, T*& object) {
  KFbxObject* base = object;
  KFbxIODeleteOwned(manager, base);
  object = nullptr;
}

// The option tree of a transfer: the caller's, or one it made for itself.
class KFbxIOSettingsSlot {
public:
  KFbxIOSettings* Get() const { return mSettings; }
  // A given tree becomes the one in use and stays the caller's; without one
  // a new tree "IOSRoot" is made in the manager and owned. An own tree that
  // is no longer used is deleted.
  void Use(KFbxKitManager* manager, KFbxIOSettings* settings);
  // Replaces the tree in use by the caller's (an own tree is left to the manager).
  void Set(KFbxIOSettings* settings) {
    mSettings = settings;
    mCallers = true;
  }
  // Deletes an own tree and forgets the tree in use.
  void Release(KFbxKitManager* manager);

private:
  KFbxIOSettings* mSettings = nullptr;
  bool mCallers = true;
};
