// Characters and character poses of the FBX 6 reader, through the FBX 7
// reader's field readers on this reader's file.

#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/document/KFbxScene.h"

void KFbx6ReaderImpl::ReadCharacter6(KFbxCharacter* character) { LegacyFields().ReadCharacter(character, true); }

void KFbx6ReaderImpl::ReadCharacterPoseObject6(KFbxDocument* document, const KString& name) {
  if (!document || !document->Is(KFbxScene::ClassId()) || !file) return;
  auto* scene = static_cast<KFbxScene*>(document);
  const int index = scene->CreateCharacterPose(name.Text());
  KFbxCharacterPose* pose = index < 0 ? nullptr : scene->GetCharacterPose(index);
  if (pose && !KFbx7ReaderImpl::ReadCharacterPoseBlock(*file, manager, settings, pose))
    scene->DestroyCharacterPose(index);
}
