// Characters (their link blocks inside the "Constraint" object), control-set
// plugs and character poses of the 7.x writer; the bodies are shared with the
// 6.1 writer through its `shared` object.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/common/KFbxCharactersFields.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// A link is written when its node belongs to the written scene or it has a
// template name.
bool Fbx7CharacterLinkWritten(const KFbxCharacter* character, int linkId, const KFbxScene* written,
                              KFbxCharacterLinkData& link) {
  // The link is filled in for the caller as well, and may be used after a true answer. A node of
  // another scene without a template name is left out; the same node with a name is written.
  if (!character->GetCharacterLink(linkId, &link)) return false;
  return (link.Node && link.Node->GetScene() == written) || !link.Name.IsEmpty();
}

}  // namespace

// With fromProperties false the flags are fixed: CHARACTERIZE true, both locks false. With true
// they come from the character's properties, and a property that is not found counts as false,
// even for CHARACTERIZE.
void KFbx7WriterImpl::WriteCharacterBody(KFbxCharacter* character, KFbxScene* written, bool fromProperties) {
  KFbxFieldFile& out = *file;
  auto flag = [&](const char* property, bool fixed) {
    if (!fromProperties) return fixed;
    const KFbxProperty found = character->FindProperty(property);
    return found.IsValid() && found.GetBool();
  };
  out.WriteBoolField("CHARACTERIZE", flag("Characterize", true));
  out.WriteBoolField("LOCK_XFORM", flag("LockXForm", false));
  out.WriteBoolField("LOCK_PICK", flag("LockPick", false));
  // The named block is opened before the link is tested, so a single link that is not written
  // still leaves an empty block under its name.
  for (const KFbxCharacterField& single : kKFbxCharacterSingleLinks) {
    out.BeginField(single.name);
    out.BeginBlock();
    WriteCharacterLink(character, single.id, written);
    out.EndBlock();
    out.EndField();
  }
  for (const KFbxCharacterField& group : kKFbxCharacterGroups) {
    out.BeginField(group.name);
    out.BeginBlock();
    WriteCharacterLinkGroup(character, group.id, written);
    out.EndBlock();
    out.EndField();
  }
}

void KFbx7WriterImpl::WriteCharacterLinkGroup(KFbxCharacter* character, int group, KFbxScene* written) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < KFbxCharacter::GetGroupLinkCount(group); ++i) {
    const int linkId = KFbxCharacter::GetGroupLinkId(group, i);
    KFbxCharacterLinkData link;
    // The test comes before "LINK" is opened, so a skipped group link leaves no field at all,
    // unlike a skipped single link. WriteCharacterLink tests again because the single links reach
    // it unchecked.
    if (!Fbx7CharacterLinkWritten(character, linkId, written, link)) continue;
    out.BeginField("LINK");
    out.WriteString(KFbxCharacter::GetGroupLinkName(group, i));
    out.BeginBlock();
    WriteCharacterLink(character, linkId, written);
    out.EndBlock();
    out.EndField();
  }
}

void KFbx7WriterImpl::WriteCharacterLink(KFbxCharacter* character, int linkId, KFbxScene* written) {
  KFbxCharacterLinkData link;
  if (!Fbx7CharacterLinkWritten(character, linkId, written, link)) return;
  // Bound offset properties give the offsets; the character's record keeps them.
  if (character->TakeLinkOffsetsFromProperties(linkId)) character->GetCharacterLink(linkId, &link);
  KFbxFieldFile& out = *file;
  if (!link.Name.IsEmpty()) out.WriteKStringField("NAME", link.Name);
  // The order of these four vectors must match the rows of kKFbxCharacterOffsetFields. For example
  // k = 1 and axis = 2 writes OffsetR[2] under the name in row 1, column 2. Twelve fields result,
  // zero offsets included.
  const KFbxVector4* offsets[4] = {&link.OffsetT, &link.OffsetR, &link.OffsetS, &link.ParentROffset};
  for (int k = 0; k < 4; ++k)
    for (int axis = 0; axis < 3; ++axis)
      out.WriteDoubleField(kKFbxCharacterOffsetFields[k][axis], (*offsets[k])[axis]);
  if (link.HasRotationSpace) WriteRotationSpace(link);
}

void KFbx7WriterImpl::WriteRotationSpace(const KFbxCharacterLinkData& link) {
  KFbxFieldFile& out = *file;
  // The fourth component of the vector is dropped; the field takes three values.
  auto triple = [&](const char* name, const KFbxVector4& vector) {
    const double values[3] = {vector[0], vector[1], vector[2]};
    out.WriteDouble3Field(name, values);
  };
  out.BeginField("ROTATIONSPACE");
  out.BeginBlock();
  triple("PRE", link.PreRotation);
  triple("POST", link.PostRotation);
  out.WriteDoubleField("AXISLEN", link.AxisLength);
  out.WriteIntField("ORDER", link.RotationOrder);
  bool x = false, y = false, z = false;
  // The same three flags serve both limits, so the MIN fields must be written before GetMaxActive
  // overwrites them.
  link.RotationLimits.GetMinActive(x, y, z);
  out.WriteBoolField("XMINENABLE", x);
  out.WriteBoolField("YMINENABLE", y);
  out.WriteBoolField("ZMINENABLE", z);
  link.RotationLimits.GetMaxActive(x, y, z);
  out.WriteBoolField("XMAXENABLE", x);
  out.WriteBoolField("YMAXENABLE", y);
  out.WriteBoolField("ZMAXENABLE", z);
  triple("MIN", link.RotationLimits.GetMin());
  triple("MAX", link.RotationLimits.GetMax());
  out.EndBlock();
  out.EndField();
}

// Writes the head fields alone; WriteControlSetPlugs adds the property block after them and closes
// the object.
void KFbx7WriterImpl::WriteControlSetPlugBody(KFbxControlSetPlug* plug) {
  file->WriteStringField("Type", plug->GetClassId().GetFbxSubTypeName());
  file->WriteIntField("MultiLayer", 0);
}

// The pose's scene is written into this same field file, nested in the "PoseScene" block, so the
// block has to stay open around the call.
void KFbx7WriterImpl::WriteCharacterPoseScene(KFbxCharacterPose* pose, KFbxIOSettings* settings) {
  KFbxFieldFile& out = *file;
  out.BeginField("PoseScene");
  out.BeginBlock();
  // A failed nested write keeps its error in the temporary exporter; the
  // write goes on.
  KFbxWriteCharacterPoseScene(manager, settings, file, pose);
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteCharacterObjects(KFbxScene* written) {
  // The Character option governs the control-set plugs too, since they are written from here.
  if (!written || !BoolOption("Character", true)) return;
  for (int i = 0; i < written->GetCharacterPoseCount() && !cancelled; ++i) {
    KFbxCharacterPose* pose = written->GetCharacterPose(i);
    if (!pose) continue;
    // When the header fails, no block has been opened yet. Only the field is closed, because
    // EndObject would also end a block that does not exist, and the loop moves on to the next
    // pose.
    if (!WriteObjectHeader(pose, "Pose", pose->GetClassId().GetFbxSubTypeName())) {
      file->EndField();
      continue;
    }
    file->BeginBlock();
    WriteCharacterPoseScene(pose, Settings());
    EndObject();
  }
  // This is reached after a cancel as well, but the loop in there tests the flag first and then
  // writes nothing.
  WriteControlSetPlugs(written);
}

void KFbx7WriterImpl::WriteControlSetPlugs(KFbxScene* written) {
  for (int i = 0; i < written->GetControlSetPlugCount() && !cancelled; ++i) {
    KFbxControlSetPlug* plug = written->GetControlSetPlug(i);
    if (!plug) continue;
    // As with the poses, a failed header leaves a field without a block, so EndObject must not be
    // used here.
    if (!WriteObjectHeader(plug, "ControlSetPlug", plug->GetClassId().GetFbxSubTypeName())) {
      file->EndField();
      continue;
    }
    file->BeginBlock();
    WriteControlSetPlugBody(plug);
    writer->WriteObjectProperties(plug);
    EndObject();
  }
}
