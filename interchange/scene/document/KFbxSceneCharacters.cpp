// The scene's character, control set plug and character pose lists.
#include "interchange/scene/document/KFbxScene.h"

#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"

namespace {

template <typename T> int SceneCountOf(const KFbxScene& scene) {
  const KFbxClassHandle classId = T::ClassId();
  return scene.GetSrcObjectCount(&classId);
}

// A negative index is answered here with null. The cast relies on the class filter, which lets
// only objects of T's class through.
template <typename T> T* SceneMemberOf(const KFbxScene& scene, int index) {
  const KFbxClassHandle classId = T::ClassId();
  if (index < 0) return nullptr;
  return static_cast<T*>(scene.GetSrcObject(&classId, index));
}

// The index is a position in the filtered list, not a lasting handle: once member 0 of three is
// gone, the former member 1 answers to index 0.
template <typename T> void SceneDestroyMemberOf(const KFbxScene& scene, int index) {
  if (T* member = SceneMemberOf<T>(scene, index)) member->Delete(false, false);
}

}  // namespace

// The manager creates the character outside the scene, so it has to be connected before it is
// counted. The answer takes the new member to be last in the list: with two characters present the
// count becomes 3 and the index is 2.
int KFbxScene::CreateCharacter(const char* name) {
  KFbxCharacter* character = KFbxCharacter::Create(GetManager(), name);
  if (!character) return -1;
  ConnectSrcObject(character);
  return SceneCountOf<KFbxCharacter>(*this) - 1;
}

void KFbxScene::DestroyCharacter(int index) { SceneDestroyMemberOf<KFbxCharacter>(*this, index); }
int KFbxScene::GetCharacterCount() const { return SceneCountOf<KFbxCharacter>(*this); }
KFbxCharacter* KFbxScene::GetCharacter(int index) const { return SceneMemberOf<KFbxCharacter>(*this, index); }

// Same steps and same index rule as CreateCharacter.
int KFbxScene::CreateControlSetPlug(const char* name) {
  KFbxControlSetPlug* plug = KFbxControlSetPlug::Create(GetManager(), name);
  if (!plug) return -1;
  ConnectSrcObject(plug);
  return SceneCountOf<KFbxControlSetPlug>(*this) - 1;
}

void KFbxScene::DestroyControlSetPlug(int index) { SceneDestroyMemberOf<KFbxControlSetPlug>(*this, index); }
int KFbxScene::GetControlSetPlugCount() const { return SceneCountOf<KFbxControlSetPlug>(*this); }
KFbxControlSetPlug* KFbxScene::GetControlSetPlug(int index) const {
  return SceneMemberOf<KFbxControlSetPlug>(*this, index);
}

// Unlike the two above, the pose is created with the scene as its container. It is then connected
// to the scene's root property, the connection list that the count reads.
int KFbxScene::CreateCharacterPose(const char* name) {
  KFbxCharacterPose* pose = KFbxCharacterPose::Create(static_cast<KFbxObject*>(this), name);
  if (!pose) return -1;
  RootProperty().ConnectSourceObject(pose);
  return SceneCountOf<KFbxCharacterPose>(*this) - 1;
}

void KFbxScene::DestroyCharacterPose(int index) { SceneDestroyMemberOf<KFbxCharacterPose>(*this, index); }
int KFbxScene::GetCharacterPoseCount() const { return SceneCountOf<KFbxCharacterPose>(*this); }
KFbxCharacterPose* KFbxScene::GetCharacterPose(int index) const {
  return SceneMemberOf<KFbxCharacterPose>(*this, index);
}
