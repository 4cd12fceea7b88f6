#pragma once
// A character stored with the skeleton it is bound to, apart from the scene
// that uses it: a private scene holding a copy of the posed hierarchy and one
// character, "PoseCharacter", bound to the copied nodes.

#include "interchange/base/objects/KFbxObject.h"

class KFbxCharacter;
class KFbxNode;
class KFbxScene;

class KFbxCharacterPose : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxCharacterPose* Create(KFbxKitManager* manager, const char* name);
  static KFbxCharacterPose* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool Construct(const KFbxObject* from) override;
  // Forgets the private scene, which stays with the manager.
  void Destroy(bool recursive, bool dependents) override;
  // Clones the source's hierarchy under this pose's root and rebinds this
  // pose's character to the clones by node name.
  void Copy(const KFbxObject& other) override;

  void Reset();
  KFbxNode* GetRootNode() const;
  KFbxCharacter* GetCharacter() const;
  KFbxScene* GetPrivateScene() const { return mScene; }

  // Children of from, cloned under to, depth first in child order.
  static void CloneHierarchy(KFbxNode* from, KFbxNode* to);
  static void CopyCharacter(KFbxCharacter* source, KFbxCharacter* target, KFbxNode* root);

  KFbxCharacterPose(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  KFbxScene* mScene = nullptr;
};
