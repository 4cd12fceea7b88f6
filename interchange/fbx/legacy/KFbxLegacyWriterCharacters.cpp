// Characters of legacy content: the top-level "CHARACTER" blocks (links,
// parameter set, control set), the "Constraints" block that lists them and
// the character poses of "SceneGenericPersistence" with their nested scenes.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/fbx/common/KFbxCharactersFields.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Versions of group positions written with the write-all flag.
constexpr int kLegacyCharacterAllVersion = 4000;
// The group written after the parameter set.
constexpr int kLegacyGameModeParentGroup = 8;

// A link counts as bound when its node lies in the written scene or when it has a name, even if
// the node is missing. The data may already be filled in when the answer is false, so a caller
// that goes on must reset it.
bool LegacyCharacterLinkBound(const KFbxCharacter* character, int linkId, const KFbxScene* written,
                              KFbxCharacterLinkData& link) {
  if (!character->GetCharacterLink(linkId, &link)) return false;
  return (link.Node && link.Node->GetScene() == written) || !link.Name.IsEmpty();
}

// Keeps references to nodes of another scene out of the file; null counts as not in the scene.
bool LegacyNodeInScene(const KFbxNode* node, const KFbxScene* written) { return node && node->GetScene() == written; }

}  // namespace

// Writes one block per character and passes over null entries. Runs before
// WriteCharacterConstraints, which lists the same characters again.
void KFbxLegacyWriterImpl::WriteCharacters(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < written->GetCharacterCount(); ++i) {
    KFbxCharacter* character = written->GetCharacter(i);
    if (!character) continue;
    out.BeginField("CHARACTER");
    out.BeginBlock();
    WriteCharacter(character, written);
    out.EndBlock();
    out.EndField();
  }
}

void KFbxLegacyWriterImpl::WriteCharacter(KFbxCharacter* character, KFbxScene* written) {
  KFbxFieldFile& out = *file;
  out.WriteBoolField("CHARACTERIZE", true);
  out.WriteBoolField("LOCK_XFORM", false);
  out.WriteBoolField("LOCK_PICK", false);
  out.WriteKStringField("CONSTRAINT", character->GetNameWithPrefix());
  const int inputType = character->GetInputType();
  out.WriteIntField("INPUTOUTPUTTYPE", inputType);
  int inputIndex = -1;
  // The input character is stored as its position in the scene's list, so the third character
  // gives 2. The index stays -1 when the input is of another type or is not found. If it appeared
  // twice, the later position would win.
  if (inputType == eKFbxCharacterInputCharacter)
    for (int i = 0; i < written->GetCharacterCount(); ++i)
      if (written->GetCharacter(i) == character->GetInputObject()) inputIndex = i;
  out.WriteIntField("ACTORINDEX", -1);
  out.WriteIntField("CHARACTERINDEX", inputIndex);
  // The single links get a block even when unbound: passing true makes WriteCharacterLink write
  // the offsets of a reset link instead of returning.
  for (const KFbxCharacterField& single : kKFbxCharacterSingleLinks) {
    out.BeginField(single.name);
    out.BeginBlock();
    WriteCharacterLink(character, single.id, written, true);
    out.EndBlock();
    out.EndField();
  }
  // Shared wrapper that keeps the field and block calls balanced for the groups in the table and
  // for "GAMEMODEPARENT", which comes after the filter set.
  auto group = [&](const char* name, int id) {
    out.BeginField(name);
    out.BeginBlock();
    WriteCharacterLinkGroup(character, id, written, true);
    out.EndBlock();
    out.EndField();
  };
  for (const KFbxCharacterField& entry : kKFbxCharacterGroups)
    group(entry.name, entry.id);
  out.BeginField("FILTERSET");
  out.BeginBlock();
  WriteFilterSet(character);
  out.EndBlock();
  out.EndField();
  group("GAMEMODEPARENT", kLegacyGameModeParentGroup);
  out.BeginField("KN_CONTROLSET");
  out.BeginBlock();
  // With the write-all flag set, unbound positions of version 4000 or lower keep their place in
  // the control set as well.
  WriteControlSet(character->GetControlSet(), written, true);
  out.EndBlock();
  out.EndField();
}

// Writes one "LINK" per position that is bound or has to be repeated. With writeAll an unbound
// position of version 4000 still gets a block, while one of version 4001 appears just when bound.
void KFbxLegacyWriterImpl::WriteCharacterLinkGroup(KFbxCharacter* character, int group, KFbxScene* written,
                                                   bool writeAll) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < KFbxCharacter::GetGroupLinkCount(group); ++i) {
    // Positions and link ids are different numbers: names and versions are looked up by group and
    // position, the link data by id.
    const int linkId = KFbxCharacter::GetGroupLinkId(group, i);
    KFbxCharacterLinkData link;
    const bool repeat = writeAll && KFbxCharacter::GetGroupLinkVersion(group, i) <= kLegacyCharacterAllVersion;
    if (!LegacyCharacterLinkBound(character, linkId, written, link) && !repeat) continue;
    out.BeginField("LINK");
    out.WriteString(KFbxCharacter::GetGroupLinkName(group, i));
    out.BeginBlock();
    // Passes on the flag worked out for this position, not writeAll itself, so a bound link of a
    // higher version gets its offsets once.
    WriteCharacterLink(character, linkId, written, repeat);
    out.EndBlock();
    out.EndField();
  }
}

// The repeat flag does two things: it lets an unbound link be written, and it doubles the offset
// fields. An unbound link without it writes nothing.
void KFbxLegacyWriterImpl::WriteCharacterLink(KFbxCharacter* character, int linkId, KFbxScene* written, bool repeat) {
  KFbxFieldFile& out = *file;
  KFbxCharacterLinkData link;
  if (LegacyCharacterLinkBound(character, linkId, written, link)) {
    // Node and name are independent, so a link may carry both fields. A node is written here
    // whenever the link has one, since the bound test has already passed.
    if (link.Node) out.WriteKStringField("MODEL", link.Node->GetNameWithPrefix());
    if (!link.Name.IsEmpty()) out.WriteKStringField("NAME", link.Name);
  } else if (!repeat) {
    return;
  } else {
    // The bound test may have filled in data before it refused the link; resetting keeps that data
    // out of the offsets.
    link.Reset();
  }
  const KFbxVector4* offsets[3] = {&link.OffsetT, &link.OffsetR, &link.OffsetS};
  // One pass writes 3 x 3 = 9 fields: translation, rotation and scaling, each by axis. With repeat
  // the whole set is written a second time, 18 in all, so the order of the passes is outermost.
  for (int pass = 0; pass < (repeat ? 2 : 1); ++pass)
    for (int k = 0; k < 3; ++k)
      for (int axis = 0; axis < 3; ++axis)
        out.WriteDoubleField(kKFbxCharacterOffsetFields[k][axis], (*offsets[k])[axis]);
}

// Writes one "PARAM" per row of the parameter table. A row that GetParameter refuses is skipped; a
// row whose property the character lacks still appears, with zeros.
void KFbxLegacyWriterImpl::WriteFilterSet(KFbxCharacter* character) {
  KFbxFieldFile& out = *file;
  for (int row = 0; row < KFbxCharacter::GetParameterCount(); ++row) {
    const char* name = nullptr;
    const char* valueName = nullptr;
    const char* modeName = nullptr;
    int kind = 0, component = 0;
    if (!KFbxCharacter::GetParameter(row, name, valueName, modeName, kind, component)) continue;
    double value = 0.0, minimum = 0.0, maximum = 0.0;
    const KFbxProperty valueProperty = valueName ? character->FindProperty(valueName) : KFbxProperty();
    if (valueProperty.IsValid()) {
      // The type decides how the value is read. Integers and enums are read as int and widened; a
      // vector gives just the component named by the row, so component 1 of (4, 5, 6) writes 5.
      // Other types leave 0.
      switch (valueProperty.GetTypeCode()) {
        case eKFbxInteger:
        case eKFbxEnum: value = KFbxLegacyWriterInt(character, valueName); break;
        case eKFbxNumber: value = KFbxLegacyWriterDouble(character, valueName); break;
        case eKFbxVector:
          if (component >= 0 && component < 3) {
            double values[3];
            KFbxLegacyWriterDouble3(character, valueName, values);
            value = values[component];
          }
          break;
        default: break;
      }
      // A limit that is not set is written as 0, which the file does not tell apart from a real
      // limit of 0.
      if (valueProperty.HasMinLimit()) minimum = valueProperty.GetMinLimit();
      if (valueProperty.HasMaxLimit()) maximum = valueProperty.GetMaxLimit();
    }
    int mode = 0;
    const KFbxProperty modeProperty = modeName ? character->FindProperty(modeName) : KFbxProperty();
    // The mode is taken from a bool or enum property; with any other type, or no property, it
    // stays 0.
    if (modeProperty.IsValid() && (modeProperty.GetTypeCode() == eKFbxBool || modeProperty.GetTypeCode() == eKFbxEnum))
      mode = KFbxLegacyWriterInt(character, modeName);
    out.BeginField("PARAM");
    out.BeginBlock();
    out.WriteStringField("NAME", name ? name : "");
    out.WriteIntField("MODE", mode);
    out.WriteDoubleField("MIN", minimum);
    out.WriteDoubleField("MAX", maximum);
    out.WriteDoubleField("VALUE0", value);
    out.EndBlock();
    out.EndField();
  }
}

// Writes the fixed fields, the reference link, the link groups and then two effector lists. Links
// go through WriteControlSetLink, so a node of another scene is not named.
void KFbxLegacyWriterImpl::WriteControlSet(const KFbxControlSet& controlSet, KFbxScene* written, bool writeAll) {
  KFbxFieldFile& out = *file;
  out.WriteIntField("TYPE", controlSet.GetType());
  out.WriteIntField("LOCK_XFORM", controlSet.GetLockTransform() ? 1 : 0);
  out.WriteIntField("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0);
  out.BeginField("REFERENCE");
  out.BeginBlock();
  WriteControlSetLink(controlSet, kFbxCharacterReferenceLink, written);
  out.EndBlock();
  out.EndField();
  // Uses the leading entries of the table that WriteCharacter also walks, so the order of that
  // table fixes the group order in both places.
  for (int g = 0; g < kKFbxControlSetGroupCount; ++g) {
    const KFbxCharacterField& group = kKFbxCharacterGroups[g];
    out.BeginField(group.name);
    out.BeginBlock();
    for (int i = 0; i < KFbxCharacter::GetGroupLinkCount(group.id); ++i) {
      const int linkId = KFbxCharacter::GetGroupLinkId(group.id, i);
      KFbxControlSetLink link;
      const bool bound = controlSet.GetControlSetLink(linkId, &link) &&
                         (LegacyNodeInScene(link.Node, written) || !link.Name.IsEmpty());
      // An unbound position is kept just when writeAll is set and its version is at most 4000. Its
      // block can then be empty, because WriteControlSetLink has nothing to write.
      if (!bound && !(writeAll && KFbxCharacter::GetGroupLinkVersion(group.id, i) <= kLegacyCharacterAllVersion))
        continue;
      out.BeginField("LINK");
      out.WriteString(KFbxCharacter::GetGroupLinkName(group.id, i));
      out.BeginBlock();
      WriteControlSetLink(controlSet, linkId, written);
      out.EndBlock();
      out.EndField();
    }
    out.EndBlock();
    out.EndField();
  }
  out.BeginField("EFFECTOR");
  out.BeginBlock();
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i) {
    KFbxControlSetEffector effector;
    // The scene test also rules out a null node, which the "MODEL" field below relies on.
    if (!controlSet.GetEffector(i, &effector) || !LegacyNodeInScene(effector.Node, written)) continue;
    out.BeginField("LINK");
    out.BeginBlock();
    out.WriteStringField("NAME", KFbxControlSet::GetEffectorName(i));
    out.WriteKStringField("MODEL", effector.Node->GetNameWithPrefix());
    out.WriteIntField("SHOW", effector.Show ? 1 : 0);
    out.WriteIntField("TACTIVE", effector.TActive ? 1 : 0);
    out.WriteIntField("RACTIVE", effector.RActive ? 1 : 0);
    out.WriteIntField("CANDIDATE_TACTIVE", effector.CandidateTActive ? 1 : 0);
    out.WriteIntField("CANDIDATE_RACTIVE", effector.CandidateRActive ? 1 : 0);
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
  out.BeginField("EFFECTOR_AUX1");
  out.BeginBlock();
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i) {
    KFbxNode* aux = nullptr;
    // The second list holds auxiliary nodes of index 1. Effectors without one in this scene are
    // left out, so its entries are matched by name and not by position.
    if (!controlSet.GetEffectorAux(i, &aux, 1) || !LegacyNodeInScene(aux, written)) continue;
    out.BeginField("LINK");
    out.BeginBlock();
    out.WriteStringField("NAME", KFbxControlSet::GetEffectorName(i));
    out.WriteKStringField("MODEL", aux->GetNameWithPrefix());
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

// Unlike WriteCharacterLink it writes no offsets. The name is written even when the node belongs
// to another scene.
void KFbxLegacyWriterImpl::WriteControlSetLink(const KFbxControlSet& controlSet, int linkId, KFbxScene* written) {
  KFbxControlSetLink link;
  if (!controlSet.GetControlSetLink(linkId, &link)) return;
  if (LegacyNodeInScene(link.Node, written)) file->WriteKStringField("MODEL", link.Node->GetNameWithPrefix());
  if (!link.Name.IsEmpty()) file->WriteKStringField("NAME", link.Name);
}

// A scene without characters gets no "Constraints" block at all. Otherwise there is one group with
// an entry per character, named as in the "CONSTRAINT" field of its "CHARACTER" block.
void KFbxLegacyWriterImpl::WriteCharacterConstraints(KFbxScene* written) {
  if (written->GetCharacterCount() == 0) return;
  KFbxFieldFile& out = *file;
  out.BeginField("Constraints");
  out.BeginBlock();
  out.WriteDoubleField("Version", 4.0);
  out.BeginField("Group");
  out.WriteString("Constraint Group");
  out.BeginBlock();
  for (int i = 0; i < written->GetCharacterCount(); ++i) {
    KFbxCharacter* character = written->GetCharacter(i);
    if (!character) continue;
    out.BeginField("Constraint");
    out.WriteString(character->GetNameWithPrefix());
    out.BeginBlock();
    out.WriteStringField("Type", "Character");
    out.WriteBoolField("MultiLayer", true);
    out.WriteStringField("Flags", "Active");
    out.WriteStringField("Description", "Character");
    out.EndBlock();
    out.EndField();
  }
  // Closes two levels, "Group" and then "Constraints".
  KFbxEndFieldBlocks(out, 2);
}

// Each pose holds a complete nested scene, written into the same file while the pose's blocks are
// open.
void KFbxLegacyWriterImpl::WriteCharacterPoses(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < written->GetCharacterPoseCount(); ++i) {
    KFbxCharacterPose* pose = written->GetCharacterPose(i);
    if (!pose) continue;
    out.BeginField("Pose");
    out.WriteString(pose->GetNameWithPrefix());
    out.BeginBlock();
    out.WriteStringField("Type", "CharacterPose");
    out.BeginField("PoseScene");
    out.BeginBlock();
    // A failed nested write keeps its error in the temporary exporter.
    KFbxWriteCharacterPoseScene(manager, Settings(), file, pose);
    // Closes "PoseScene" and "Pose". This happens whatever the nested write did, so the
    // surrounding blocks stay balanced.
    KFbxEndFieldBlocks(out, 2);
  }
}
