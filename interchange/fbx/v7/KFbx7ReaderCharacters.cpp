// Characters (the link blocks of "Constraint" "Character" objects) and
// character poses ("Pose" "CharacterPose" with the nested "PoseScene") of the
// FBX 7 reader; the FBX 6 reader reads its characters through these too.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxCharactersFields.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// A property the character lacks is passed over without an error, so the flags that do exist are
// still set.
void Fbx7CharacterSetBool(KFbxCharacter* character, const char* property, bool value) {
  KFbxProperty found = character->FindProperty(property);
  if (found.IsValid()) found.SetValue(&value, eKFbxBool);
}

}  // namespace

// Flags are set first, then the single links, then the groups. With characterize false, as
// ReadRiggingContent passes it, the "Characterize" property is left untouched, while both lock
// flags are always written and become false when their field is absent.
void KFbx7ReaderImpl::ReadCharacter(KFbxCharacter* character, bool characterize) {
  KFbxFieldFile& in = *file;
  if (characterize) Fbx7CharacterSetBool(character, "Characterize", in.ReadIntField("CHARACTERIZE", 0) != 0);
  Fbx7CharacterSetBool(character, "LockXForm", in.ReadIntField("LOCK_XFORM", 0) != 0);
  Fbx7CharacterSetBool(character, "LockPick", in.ReadIntField("LOCK_PICK", 0) != 0);
  for (const KFbxCharacterField& single : kKFbxCharacterSingleLinks) {
    // The link table's order need not be the order in the file, so each lookup starts again at the
    // top of the scope. A block that can't be entered is skipped and needs no matching leave.
    in.RewindScope();
    if (!EnterFieldBlock(single.name)) continue;
    ReadCharacterLink(character, single.id);
    LeaveFieldBlock();
  }
  for (const KFbxCharacterField& group : kKFbxCharacterGroups) {
    in.RewindScope();
    if (!EnterFieldBlock(group.name)) continue;
    ReadCharacterGroup(character, group.id);
    LeaveFieldBlock();
  }
}

void KFbx7ReaderImpl::ReadCharacterGroup(KFbxCharacter* character, int group) {
  KFbxFieldFile& in = *file;
  const int count = in.GetInstanceCountOf("LINK");
  if (count == 0) return;
  // The string of the first LINK decides for the whole group: if it holds a name, every link is
  // resolved by name, otherwise by position.
  KString first;
  if (in.SelectFieldInstance("LINK", 0)) {
    first = in.ReadString();
    in.LeaveField();
  }
  // Looking at the first LINK has moved the read position, so it is reset before the links are
  // walked from index 0.
  in.RewindScope();
  if (!first.IsEmpty()) {
    // Named links: each name is looked up in the groups up to a bound that
    // starts at this group and follows the group of every name found.
    int bound = group;
    for (int i = 0; i < count; ++i) {
      if (!in.SelectFieldInstance("LINK", i)) break;
      const KString name = in.ReadString();
      int found = bound, index = -1;
      // found goes in as the bound and comes out as the group of the match. A name that isn't
      // found leaves the bound as it was and its block unread.
      if (KFbxCharacter::FindLinkInGroups(name.Text(), true, found, index)) {
        bound = found;
        if (in.EnterBlock()) {
          ReadCharacterLink(character, KFbxCharacter::GetGroupLinkId(found, index));
          in.LeaveBlock();
        }
      }
      in.LeaveField();
    }
    return;
  }
  // Positional links: the i-th block entered fills the group's i-th link.
  int position = 0;
  // position advances only when a block is entered. If LINK 0 and LINK 2 have blocks and LINK 1
  // has none, they fill the group's links 0 and 1. Links beyond the group's size are ignored.
  for (int i = 0; i < count && position < KFbxCharacter::GetGroupLinkCount(group); ++i) {
    if (!in.SelectFieldInstance("LINK", i)) break;
    if (in.EnterBlock()) {
      ReadCharacterLink(character, KFbxCharacter::GetGroupLinkId(group, position++));
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

void KFbx7ReaderImpl::ReadCharacterLink(KFbxCharacter* character, int linkId) {
  KFbxCharacterLinkData link;
  // Starting from the character's present data means that whatever the field readers leave alone
  // is written back unchanged.
  character->GetCharacterLink(linkId, &link);
  KFbxReadCharacterLinkFields(*file, link);
  ReadCharacterLinkRotationSpace(link);
  // The node stays bound through the link property's connection.
  character->SetCharacterLink(linkId, link, false);
}

void KFbx7ReaderImpl::ReadCharacterLinkRotationSpace(KFbxCharacterLinkData& link) {
  // The flag is assigned in both cases, so a link without the block loses a rotation space it had
  // before.
  link.HasRotationSpace = EnterFieldBlock("ROTATIONSPACE");
  if (!link.HasRotationSpace) return;
  KFbxReadCharacterRotationSpace(*file, link, false);
  LeaveFieldBlock();
}

void KFbx7ReaderImpl::ReadCharacterPoseObject(KFbxDocument* document, const char* objectName, int64_t id) {
  if (!document || !document->Is(KFbxScene::ClassId())) return;
  auto* scene = static_cast<KFbxScene*>(document);
  const int index = scene->CreateCharacterPose(objectName);
  KFbxCharacterPose* pose = index < 0 ? nullptr : scene->GetCharacterPose(index);
  if (!pose) return;
  ReadObjectProperties(pose);
  // The pose has to exist before it can be filled, so a failed read destroys it again. Its id is
  // registered only on success, and no later lookup can reach a destroyed pose.
  if (ReadCharacterPose(pose))
    RegisterObject(id, pose);
  else
    scene->DestroyCharacterPose(index);
}

bool KFbx7ReaderImpl::ReadCharacterPose(KFbxCharacterPose* pose) {
  return ReadCharacterPoseBlock(*file, manager, settings, pose);
}

bool KFbx7ReaderImpl::ReadCharacterPoseBlock(KFbxFieldFile& in, KFbxKitManager* kitManager, KFbxIOSettings* options,
                                             KFbxCharacterPose* pose) {
  // Fails when the field is missing or has no block. Once the field is selected, it is left on
  // every path, whatever the scene reader returns.
  if (!in.SelectField("PoseScene")) return false;
  bool read = false;
  if (in.EnterBlock()) {
    read = KFbxReadCharacterPoseScene(kitManager, options, &in, pose);
    in.LeaveBlock();
  }
  in.LeaveField();
  return read;
}
