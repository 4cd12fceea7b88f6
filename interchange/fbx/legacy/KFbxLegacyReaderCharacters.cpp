// Characters, control sets, constraints and character poses of legacy
// content: model-layout "CHARACTER" blocks, object-layout "Constraint"
// entries and "Pose" entries of type "CharacterPose".

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/common/KFbxCharactersFields.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstring>

namespace {

// Builds characters, control sets, constraints and character poses in the scene from the shared
// field file. In the model layout ReadCharacters walks the top-level blocks; in the object layout
// ReadConstraintObject, ReadControlSetPlugEntry and ReadCharacterPoseEntry each handle one entry,
// and the first two record what they make in objectMap under its full name. Both ways of making a
// character meet in ReadCharacter, which hands link groups to ReadLinkGroup with a callback per
// link. Model names are resolved through nodeDictionary, so the nodes must be in it before
// model-layout characters are read. The file cursor is shared state: what a method enters or
// selects, it must leave again.
constexpr int kLegacyReaderGameModeParent = 8;

// Legacy constraint sub-types and the kit classes of kinds 1 to 6.
struct LegacyConstraintKind {
  const char* subType;
  KFbxClassHandle (*classId)();
};

// A row ties the file's sub-type text to the class that is instantiated. "Character" has no row
// because ReadConstraintObject handles it before it searches this table; a text without a row
// makes that method return false.
const LegacyConstraintKind kLegacyConstraintKinds[] = {{"Position From Positions", &KFbxConstraintPosition::ClassId},
                                                       {"Rotation From Rotations", &KFbxConstraintRotation::ClassId},
                                                       {"Scale From Scales", &KFbxConstraintScale::ClassId},
                                                       {"Parent-Child", &KFbxConstraintParent::ClassId},
                                                       {"Single Chain IK", &KFbxConstraintSingleChainIK::ClassId},
                                                       {"Aim", &KFbxConstraintAim::ClassId}};

}  // namespace

// The prefix is stripped before the search, so nodeDictionary has to be keyed by stripped names.
// The search is linear and the first matching entry wins when names repeat. An empty or unknown
// name gives null, which callers take as "no node".
KFbxNode* KFbxLegacyReaderImpl::FindNamedNode(const KString& model) const {
  if (model.IsEmpty()) return nullptr;
  const KString name = KFbxLegacyStripPrefix(model);
  for (const auto& entry : nodeDictionary)
    if (entry.first == name.Text()) return entry.second;
  return nullptr;
}

// Works in two passes. The first creates and reads each character and only notes its input as a
// type and an index; the second connects the inputs. An index may point at a character that comes
// later in the file, so it can't be resolved until all the blocks have been read.
void KFbxLegacyReaderImpl::ReadCharacters() {
  KFbxFieldFile& in = *file;
  std::vector<std::pair<KFbxCharacter*, std::pair<int, int>>> inputs;
  int unnamed = 0;
  in.RewindScope();
  while (in.SelectField("CHARACTER")) {
    if (in.EnterBlock()) {
      KString name = in.ReadStringField("CONSTRAINT", "");
      if (!name.IsEmpty()) {
        // Drops everything up to and including the first "::", so "Character::Hero" becomes
        // "Hero".
        const char* separator = std::strstr(name.Text(), "::");
        if (separator) name = KString(separator + 2);
      } else {
        // Blocks without a name are numbered among themselves: the first is "Character", the
        // second "Character1", the third "Character2". Named blocks don't advance the counter.
        name = unnamed == 0 ? KString("Character") : KString("Character") + KString(unnamed);
        ++unnamed;
      }
      const int index = scene->CreateCharacter(name.Text());
      KFbxCharacter* character = index < 0 ? nullptr : scene->GetCharacter(index);
      if (character) {
        int inputType = 0, inputIndex = -1;
        ReadCharacter(character, inputType, inputIndex);
        inputs.push_back({character, {inputType, inputIndex}});
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  for (auto& [character, input] : inputs) {
    KFbxControlSet& controlSet = character->GetControlSet();
    if (controlSet.GetType() != 0) {
      // A control set of non-zero type moves into a plug of its own, named after the character,
      // such as "Hero_Ctrl". The plug's index replaces the index noted in the first pass, so a
      // character with control set input is connected to its own plug below.
      const int plugIndex = scene->CreateControlSetPlug((KString(character->GetName()) + "_Ctrl").Text());
      if (KFbxControlSetPlug* plug = plugIndex < 0 ? nullptr : scene->GetControlSetPlug(plugIndex)) {
        controlSet.ToPlug(plug);
        input.second = plugIndex;
      }
    }
    // Copied only now, after the plug may have replaced the index. An index outside the scene's
    // current list leaves the character without a connected input.
    const int type = input.first, index = input.second;
    if (type == eKFbxCharacterInputCharacter && index >= 0 && index < scene->GetCharacterCount())
      character->SetInput(type, scene->GetCharacter(index));
    else if (type == eKFbxCharacterInputControlSet && index >= 0 && index < scene->GetControlSetPlugCount())
      character->SetInput(type, scene->GetControlSetPlug(index));
  }
}

// Reads the fields both layouts share, then returns early for the object layout; game mode
// parents, the filter set and the control set are read from model-layout blocks only. The caller
// gets the input as type and index and has to connect it itself. An index of -1 means that none
// was given.
void KFbxLegacyReaderImpl::ReadCharacter(KFbxCharacter* character, int& inputType, int& inputIndex) {
  KFbxFieldFile& in = *file;
  if (!IsModelLayout()) ReadProperties(character);
  in.ReadIntField("CHARACTERIZE", 0);
  in.ReadIntField("LOCK_XFORM", 0);
  in.ReadIntField("LOCK_PICK", 0);
  inputIndex = -1;
  if (IsModelLayout()) {
    in.ReadStringField("CONSTRAINT", "");
    // Without the field, the character's present input type stands. The type then decides which
    // index field is looked at.
    inputType = in.ReadIntField("INPUTOUTPUTTYPE", character->GetInputType());
    if (inputType == 0) inputIndex = in.ReadIntField("ACTORINDEX", -1);
    if (inputType == eKFbxCharacterInputCharacter) inputIndex = in.ReadIntField("CHARACTERINDEX", -1);
  }
  for (const KFbxCharacterField& single : kKFbxCharacterSingleLinks) {
    if (!EnterFieldBlock(single.name)) continue;
    ReadCharacterLink(character, single.id);
    LeaveFieldBlock();
  }
  auto readLink = [&](int linkId) { ReadCharacterLink(character, linkId); };
  for (const KFbxCharacterField& group : kKFbxCharacterGroups)
    ReadLinkGroup(group.name, group.id, readLink);
  if (!IsModelLayout()) return;
  ReadLinkGroup("GAMEMODEPARENT", kLegacyReaderGameModeParent, readLink);
  if (EnterFieldBlock("FILTERSET")) {
    ReadFilterSet(character);
    LeaveFieldBlock();
  }
  // The two names are alternatives: the second is tried only if no block of the first name could
  // be entered.
  if (EnterFieldBlock("CONTROLSET") || EnterFieldBlock("KN_CONTROLSET")) {
    ReadControlSet(character->GetControlSet());
    LeaveFieldBlock();
  }
}

// Decides once per group how its links are identified. If the first "LINK" carries a name, links
// are matched by name and one with an unknown name is skipped. Otherwise position counts: in a
// group of 3 links, unnamed entries 0 to 2 take the group's link ids in order and entries 3 and 4
// are passed over. readLink runs with the file inside the link's block.
void KFbxLegacyReaderImpl::ReadLinkGroup(const char* field, int group, const std::function<void(int)>& readLink) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock(field)) return;
  const int count = in.GetInstanceCountOf("LINK");
  KString first;
  // Peeks at the first link's value and leaves the field again; the loop below selects instance 0
  // afresh and reads its name once more.
  if (count > 0 && in.SelectFieldInstance("LINK", 0)) {
    first = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    in.LeaveField();
  }
  const int size = KFbxCharacter::GetGroupLinkCount(group);
  for (int i = 0; i < count; ++i) {
    if (!in.SelectFieldInstance("LINK", i)) break;
    int linkId = -1;
    if (!first.IsEmpty()) {
      const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      for (int k = 0; k < size && linkId < 0; ++k)
        if (name == KString(KFbxCharacter::GetGroupLinkName(group, k)))
          linkId = KFbxCharacter::GetGroupLinkId(group, k);
    } else if (i < size) {
      linkId = KFbxCharacter::GetGroupLinkId(group, i);
    }
    if (linkId >= 0 && in.EnterBlock()) {
      readLink(linkId);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
}

// Starts from the data the character already holds for this link and writes the whole record back
// at the end. A model name that can't be resolved therefore keeps the previous node instead of
// clearing it. Expects the file to be inside the link's block.
void KFbxLegacyReaderImpl::ReadCharacterLink(KFbxCharacter* character, int linkId) {
  KFbxFieldFile& in = *file;
  KFbxCharacterLinkData link;
  character->GetCharacterLink(linkId, &link);
  if (IsModelLayout())
    if (KFbxNode* node = FindNamedNode(in.ReadStringField("MODEL", ""))) link.Node = node;
  KFbxReadCharacterLinkFields(in, link);
  // The presence of the block is itself the flag, so a link without "ROTATIONSPACE" has the flag
  // cleared even if it was set before.
  link.HasRotationSpace = EnterFieldBlock("ROTATIONSPACE");
  if (link.HasRotationSpace) {
    // An absent "MAX" repeats the minimum.
    KFbxReadCharacterRotationSpace(in, link, true);
    LeaveFieldBlock();
  }
  character->SetCharacterLink(linkId, link, true);
}

// Each "PARAM" names a parameter, which FindParameter translates into a value property, a mode
// property, or both. The two are handled independently, so a parameter lacking one of them still
// sets the other.
void KFbxLegacyReaderImpl::ReadFilterSet(KFbxCharacter* character) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("PARAM")) {
    if (in.EnterBlock()) {
      const KString name = in.ReadStringField("NAME", "PARAM");
      const int mode = in.ReadIntField("MODE", 0);
      const double value = in.ReadDoubleField("VALUE", 0.0);
      // "VALUE0" takes precedence and "VALUE" is its fallback: with "VALUE" 0.5 alone the result
      // is 0.5, with "VALUE0" 0.8 beside it the result is 0.8.
      const double value0 = in.ReadDoubleField("VALUE0", value);
      const double minimum = in.ReadDoubleField("MIN", 0.0);
      const double maximum = in.ReadDoubleField("MAX", 0.0);
      const char* valueName = nullptr;
      const char* modeName = nullptr;
      int kind = 0, component = 0;
      if (KFbxCharacter::FindParameter(name.Text(), valueName, modeName, kind, component)) {
        KFbxProperty property = valueName ? character->FindProperty(valueName) : KFbxProperty();
        if (property.IsValid()) {
          const int type = property.GetTypeCode();
          if (type == eKFbxInteger || type == eKFbxEnum) {
            // The file holds a double here; the conversion cuts off the fraction, so 2.9 becomes
            // 2.
            const int32_t whole = int32_t(value0);
            property.SetValue(&whole, eKFbxInteger);
          } else if (type == eKFbxBool) {
            const bool on = value0 > 0.0;
            property.SetValue(&on, eKFbxBool);
          } else if (type == eKFbxNumber) {
            property.SetValue(&value0, eKFbxNumber);
          } else if (type == eKFbxVector && component >= 0 && component < 3) {
            // One parameter carries a single component, so the vector is fetched first and written
            // back with the other two components unchanged.
            double values[3] = {};
            property.GetValue(values, eKFbxVector);
            values[component] = value0;
            property.SetValue(values, eKFbxVector);
          }
          property.SetMinLimit(minimum);
          property.SetMaxLimit(maximum);
        }
        KFbxProperty modeProperty = modeName ? character->FindProperty(modeName) : KFbxProperty();
        if (modeProperty.IsValid() && modeProperty.GetTypeCode() == eKFbxBool) {
          // A boolean mode property is on for mode 1 alone; other numbers switch it off. An enum
          // property takes the number as it stands.
          const bool on = mode == 1;
          modeProperty.SetValue(&on, eKFbxBool);
        } else if (modeProperty.IsValid() && modeProperty.GetTypeCode() == eKFbxEnum) {
          modeProperty.SetValue(&mode, eKFbxInteger);
        }
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

// The control set's own values serve as defaults for type and locks, so absent fields change
// nothing. ReadCharacters later looks at the type set here to decide whether a plug is made.
void KFbxLegacyReaderImpl::ReadControlSet(KFbxControlSet& controlSet) {
  KFbxFieldFile& in = *file;
  controlSet.SetType(in.ReadIntField("TYPE", controlSet.GetType()));
  controlSet.SetLockTransform(in.ReadIntField("LOCK_XFORM", controlSet.GetLockTransform() ? 1 : 0) != 0);
  controlSet.SetLockPick(in.ReadIntField("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0) != 0);
  auto readLink = [&](int linkId) {
    KFbxControlSetLink link;
    link.Node = FindNamedNode(in.ReadStringField("MODEL", ""));
    link.Name = in.ReadStringField("NAME", "");
    // An empty link isn't stored, which leaves whatever the control set holds for that id.
    if (!link.IsEmpty()) controlSet.SetControlSetLink(linkId, link);
  };
  if (EnterFieldBlock("REFERENCE")) {
    readLink(kFbxCharacterReferenceLink);
    LeaveFieldBlock();
  }
  // Relies on the control set groups being the leading entries of the character group table;
  // reordering that table would change which groups are read here.
  for (int g = 0; g < kKFbxControlSetGroupCount; ++g)
    ReadLinkGroup(kKFbxCharacterGroups[g].name, kKFbxCharacterGroups[g].id, readLink);
  if (EnterFieldBlock("EFFECTOR")) {
    while (EnterFieldBlock("LINK")) {
      const int index = KFbxControlSet::GetEffectorIndex(in.ReadStringField("NAME", "Unknown").Text());
      KFbxNode* node = index < 0 ? nullptr : FindNamedNode(in.ReadStringField("MODEL", ""));
      KFbxControlSetEffector effector;
      if (node) {
        // The effector's current flags (those of an unset one) are the defaults.
        controlSet.GetEffector(index, &effector);
        const auto flag = [&](const char* name, bool current) { return in.ReadIntField(name, current ? 1 : 0) != 0; };
        const bool show = flag("SHOW", effector.Show), tActive = flag("TACTIVE", effector.TActive),
                   rActive = flag("RACTIVE", effector.RActive),
                   candidateT = flag("CANDIDATE_TACTIVE", effector.CandidateTActive),
                   candidateR = flag("CANDIDATE_RACTIVE", effector.CandidateRActive);
        controlSet.SetEffector(index, node, show, tActive, rActive, candidateT, candidateR);
      }
      LeaveFieldBlock();
    }
    LeaveFieldBlock();
  }
  if (EnterFieldBlock("EFFECTOR_AUX1")) {
    while (EnterFieldBlock("LINK")) {
      const int index = KFbxControlSet::GetEffectorIndex(in.ReadStringField("NAME", "Unknown").Text());
      KFbxNode* node = index < 0 ? nullptr : FindNamedNode(in.ReadStringField("MODEL", ""));
      if (node) controlSet.SetEffectorAux(index, node, 1);
      LeaveFieldBlock();
    }
    LeaveFieldBlock();
  }
}

// Returns true only when an object was made and recorded in objectMap. A later entry with the same
// full name replaces the earlier one in the map.
bool KFbxLegacyReaderImpl::ReadConstraintObject(const KString& subType, const KString& name, const KString& fullName) {
  if (subType == KString("Character")) {
    const int index = scene->CreateCharacter(name.Text());
    KFbxCharacter* character = index < 0 ? nullptr : scene->GetCharacter(index);
    if (!character) return false;
    int inputType = 0, inputIndex = -1;
    ReadCharacter(character, inputType, inputIndex);
    objectMap[fullName.Text()] = character;
    return true;
  }
  for (const LegacyConstraintKind& kind : kLegacyConstraintKinds) {
    if (subType != KString(kind.subType)) continue;
    KFbxObject* constraint = manager ? manager->CreateObject(kind.classId(), name.Text()) : nullptr;
    if (!constraint) return false;
    // With the option off, the object just made is deleted before it reaches the scene or
    // objectMap, and the entry counts as not read.
    if (!BoolOption("Constraint", true)) {
      constraint->Delete();
      return false;
    }
    ReadProperties(constraint);
    ReadParentOffsets(constraint);
    scene->ConnectSrcObject(constraint);
    objectMap[fullName.Text()] = constraint;
    return true;
  }
  return false;
}

void KFbxLegacyReaderImpl::ReadControlSetPlugEntry(const KString& name, const KString& fullName) {
  const int index = scene->CreateControlSetPlug(name.Text());
  KFbxControlSetPlug* plug = index < 0 ? nullptr : scene->GetControlSetPlug(index);
  if (!plug) return;
  file->ReadIntField("Version", 100);
  ReadProperties(plug);
  objectMap[fullName.Text()] = plug;
}

// Applies to parent constraints whose entry carries "Version" 101; anything else returns
// untouched. It runs after ReadProperties because it searches the constraint's existing properties
// for a name containing ".Offset R".
void KFbxLegacyReaderImpl::ReadParentOffsets(KFbxObject* constraint) {
  KFbxFieldFile& in = *file;
  if (!constraint->Is(KFbxConstraintParent::ClassId())) return;
  if (in.GetInstanceCountOf("Version") == 0 || in.ReadIntField("Version", 0) != 101) return;
  // The first source's offsets; later sources keep theirs.
  for (KFbxProperty p = constraint->GetFirstProperty(); p.IsValid(); p = constraint->GetNextProperty(p)) {
    const KString propertyName = p.GetName();
    const char* at = std::strstr(propertyName.Text(), ".Offset R");
    if (!at) continue;
    if (!in.SelectField("Offset")) return;
    // Rotation comes first, then translation. For a source "Cube", the values 0, 90, 0, 1, 2, 3
    // give "Cube.Offset R" = (0, 90, 0) and "Cube.Offset T" = (1, 2, 3).
    double values[6] = {};
    in.ReadDoubles(values, 6);
    in.LeaveField();
    p.SetValue(values, eKFbxVector);
    const KString prefix(propertyName.Text(), size_t(at - propertyName.Text()));
    KFbxProperty translation = constraint->FindProperty((prefix + ".Offset T").Text());
    if (translation.IsValid()) translation.SetValue(values + 3, eKFbxVector);
    return;
  }
}

// Tests for "PoseScene" before creating anything, so an entry without one leaves no pose behind.
// The pose is read from inside that block, and if the nested read fails the new pose is destroyed
// again by its index.
void KFbxLegacyReaderImpl::ReadCharacterPoseEntry(const KString& name) {
  KFbxFieldFile& in = *file;
  if (in.GetInstanceCountOf("PoseScene") == 0) return;
  const int index = scene->CreateCharacterPose(name.Text());
  KFbxCharacterPose* pose = index < 0 ? nullptr : scene->GetCharacterPose(index);
  if (!pose) return;
  bool read = false;
  if (EnterFieldBlock("PoseScene")) {
    read = KFbxReadCharacterPoseScene(manager, settings, file, pose);
    LeaveFieldBlock();
  }
  if (!read) scene->DestroyCharacterPose(index);
}
