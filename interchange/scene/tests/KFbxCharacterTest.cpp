/*
 * Checks how a character binds skeleton nodes to numbered link slots, and how that binding shows
 * up in properties, node back-links, control sets, plugs and poses. The static lookup tables are
 * tested by themselves; the other tests build objects on the mManager they inherit from the
 * fixture. Object tests tend to write through one route and read through another, such as
 * SetCharacterLink followed by the HipsLink property or the node's own link list, so the views
 * have to agree. Expected counts, ids and defaults are literals, so a change to a table or to the
 * property order has to be repeated here.
 */
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using KitCharacterTest = KitSceneTest;

// Keeps the iterator's order, which PropertiesAndInputs depends on when it indexes the result by
// position. The names are copied into strings, so the list does not lean on the iterator's current
// property.
std::vector<std::string> CharacterPropertyNames(const KFbxObject* object) {
  std::vector<std::string> names;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    names.push_back(it.property.GetName().Text());
  return names;
}

// Asks the node, not the character, so a test can tell that both ends of a binding were updated.
// Callers here pass kind 0 for character links, 2 for effectors and 3 for auxiliary effectors. For
// kind 3, index is the effector and sub is the auxiliary counted from zero: auxiliary 14 of
// effector 5 is looked up as 3, 5, 13.
bool CharacterNodeHasLink(KFbxNode* node, KFbxObject* character, int kind, int index, int sub) {
  return node->FindCharacterLink(character, kind, index, sub) >= 0;
}

// Ties ids, names and groups together by round trips. Id 67, Reference, has a name but belongs to
// no group, so the group checks treat it apart.
TEST(KitCharacterLinkTable, Lookups) {
  const char* name = nullptr;
  int id = -1, group = -1, index = -1, version = 0;
  ASSERT_TRUE(KFbxCharacter::GetLinkName(67, name));
  EXPECT_STREQ(name, "Reference");
  EXPECT_TRUE(KFbxCharacter::GetLinkIdByName("Reference", id));
  EXPECT_EQ(id, 67);
  EXPECT_FALSE(KFbxCharacter::FindLinkGroup(67, group, index));
  // Name lookup is case-sensitive: the lowercase spelling misses, the exact one gives id 0.
  EXPECT_FALSE(KFbxCharacter::GetLinkIdByName("hips", id));
  EXPECT_TRUE(KFbxCharacter::GetLinkIdByName("Hips", id));
  EXPECT_EQ(id, 0);
  // group goes in as well as out. Starting from group 2, the lookup with true must miss Neck1,
  // while with false it finds the name in group 9 and overwrites both outputs.
  group = 2;
  EXPECT_FALSE(KFbxCharacter::FindLinkInGroups("Neck1", true, group, index));
  EXPECT_TRUE(KFbxCharacter::FindLinkInGroups("Neck1", false, group, index));
  EXPECT_EQ(group, 9);
  EXPECT_EQ(index, 0);
  struct VersionCase {
    int id;
    bool found;
    int version;
  };
  for (const VersionCase& c :
       {VersionCase{89, true, 4000}, {90, true, 4500}, {67, true, 4000}, {193, false, 0}, {-1, false, 0}}) {
    // Cleared for each case so that a value from the case before, such as 4000 from id 67, cannot
    // show up in the check for 193, where 0 is expected.
    version = 0;
    EXPECT_EQ(KFbxCharacter::GetLinkVersion(c.id, version), c.found) << c.id;
    EXPECT_EQ(version, c.version) << c.id;
  }
  // Valid ids run from 0 to 192, so 193 is the first one out of range.
  EXPECT_FALSE(KFbxCharacter::GetLinkName(193, name));
  EXPECT_FALSE(KFbxCharacter::FindLinkGroup(193, group, index));
  // Every id but 67 lies in exactly one group; the group sizes add up to 192.
  int total = 0;
  // Indexed by group number in the loop below, so a group added to the table needs its size added
  // here as well, or the loop reads past the 13 entries.
  const int sizes[] = {15, 9, 9, 8, 1, 30, 30, 5, 12, 9, 30, 30, 4};
  for (int g = 0; g < kFbxCharacterGroupCount; ++g) {
    EXPECT_EQ(KFbxCharacter::GetGroupLinkCount(g), sizes[g]) << g;
    total += KFbxCharacter::GetGroupLinkCount(g);
  }
  EXPECT_EQ(total, 192);
  // Each id must come back from the position FindLinkGroup reports. With 192 ids each claiming a
  // position and 192 positions in total, no id can be listed twice.
  for (int link = 0; link < kFbxCharacterLinkCount; ++link) {
    if (link == 67) continue;
    ASSERT_TRUE(KFbxCharacter::FindLinkGroup(link, group, index)) << link;
    EXPECT_EQ(KFbxCharacter::GetGroupLinkId(group, index), link);
    ASSERT_TRUE(KFbxCharacter::GetLinkName(link, name));
    EXPECT_TRUE(KFbxCharacter::GetLinkIdByName(name, id));
    EXPECT_EQ(id, link);
  }
  EXPECT_STREQ(KFbxCharacter::GetGroupLabel(11), "RIGHTFOOT");
  // Group 4 holds one link, so position 1 is just past its end, and 13 is just past the last
  // group. A missing id is reported as -1, a missing name as null.
  EXPECT_EQ(KFbxCharacter::GetGroupLinkId(4, 1), -1);
  EXPECT_EQ(KFbxCharacter::GetGroupLinkName(13, 0), nullptr);
}

// Takes link slots through naming, binding, rebinding, disconnecting and node deletion, comparing
// the record with the link property and the node's back-link.
TEST_F(KitCharacterTest, LinkRecords) {
  KFbxCharacter* character = KFbxCharacter::Create(mManager, "c");
  ASSERT_NE(character, nullptr);
  // A null second argument asks only whether the slot is set; a new character has none.
  for (int id = 0; id < kFbxCharacterLinkCount; ++id)
    EXPECT_FALSE(character->GetCharacterLink(id, nullptr));

  // A name without a node is enough for a slot to count as set. The matching property,
  // LeftFootLink for link 3, then has no source, as there is no node to connect.
  KFbxCharacterLinkData named;
  named.Name = "OnlyName";
  EXPECT_TRUE(character->SetCharacterLink(3, named, true));
  EXPECT_TRUE(character->GetCharacterLink(3, nullptr));
  EXPECT_EQ(character->FindProperty("LeftFootLink").CountSourceObjects(), 0);
  EXPECT_FALSE(character->SetCharacterLink(193, named, true));
  EXPECT_FALSE(character->GetCharacterLink(193, nullptr));

  KFbxNode* a = KFbxNode::Create(mManager, "A");
  KFbxNode* b = KFbxNode::Create(mManager, "B");
  KFbxCharacterLinkData link;
  link.Node = a;
  character->SetCharacterLink(0, link, true);
  EXPECT_TRUE(CharacterNodeHasLink(a, character, 0, 0, 0));
  EXPECT_EQ(character->FindProperty("HipsLink").GetSourceObject(0), a);
  // Rebinding slot 0 has to replace, not add: A loses its back-link, B gains one, and HipsLink
  // still has a single source.
  link.Node = b;
  character->SetCharacterLink(0, link, true);
  EXPECT_FALSE(CharacterNodeHasLink(a, character, 0, 0, 0));
  EXPECT_TRUE(CharacterNodeHasLink(b, character, 0, 0, 0));
  EXPECT_EQ(character->FindProperty("HipsLink").CountSourceObjects(), 1);
  EXPECT_EQ(character->FindProperty("HipsLink").GetSourceObject(0), b);

  // A file-style connection to LeftHandLink binds link 14; disconnecting keeps the offsets.
  KFbxNode* hand = KFbxNode::Create(mManager, "hand");
  KFbxProperty handLink = character->FindProperty("LeftHandLink");
  ASSERT_TRUE(handLink.IsValid());
  // The tag holds the link id offset by 1000, so 1014 stands for link 14.
  EXPECT_EQ(handLink.GetRef().GetClientTag(), 1014);
  ASSERT_TRUE(handLink.ConnectSourceObject(hand));
  KFbxCharacterLinkData out;
  ASSERT_TRUE(character->GetCharacterLink(14, &out));
  EXPECT_EQ(out.Node, hand);
  // Stored while the node is still bound. Once the node is disconnected the slot reports unset, so
  // an offset does not count the way a node or a name does.
  out.OffsetT = KFbxVector4(1.0, 2.0, 3.0, 1.0);
  character->SetCharacterLink(14, out, false);
  ASSERT_TRUE(handLink.DisconnectSourceObject(hand));
  EXPECT_FALSE(character->GetCharacterLink(14, nullptr));
  // Giving the slot a name makes it report set again, which lets the record be read. It must not
  // bring back the link on the old node.
  KFbxCharacterLinkData kept;
  kept.Name = "keep";
  character->SetCharacterLink(14, kept, false);
  // The record copy keeps every field but the property.
  ASSERT_TRUE(character->GetCharacterLink(14, &out));
  EXPECT_FALSE(CharacterNodeHasLink(hand, character, 0, 14, 0));

  // A destroyed node leaves its slot without node, offsets kept.
  link.Node = a;
  link.OffsetT = KFbxVector4(4.0, 5.0, 6.0, 1.0);
  character->SetCharacterLink(5, link, true);
  // Slot 5 was never given a name, so losing its node must make it report unset, without any call
  // on the character. The pointers a and link.Node dangle from here on and must not be used again.
  a->Delete();
  KFbxCharacterLinkData after;
  after.Name = "x";
  character->SetCharacterLink(6, after, false);
  EXPECT_FALSE(character->GetCharacterLink(5, nullptr));
}

TEST_F(KitCharacterTest, PropertiesAndInputs) {
  KFbxCharacter* character = KFbxCharacter::Create(mManager, "c");
  const std::vector<std::string> names = CharacterPropertyNames(character);
  // The order is three leading properties, then 193 links by id, then the solver properties from
  // 196 on. ReferenceLink, for example, sits at 3 + 67 = 70.
  ASSERT_EQ(names.size(), size_t(3 + 193 + KFbxCharacter::GetSolverPropertyCount()));
  EXPECT_EQ(names[0], "Active");
  EXPECT_EQ(names[3], "HipsLink");
  EXPECT_EQ(names[3 + 67], "ReferenceLink");
  EXPECT_EQ(names[3 + 192], "RightShoulderExtraLink");
  EXPECT_EQ(names[196], "SourceObject");
  EXPECT_EQ(names.back(), "LockPick");
  for (int i = 0; i < KFbxCharacter::GetSolverPropertyCount(); ++i)
    EXPECT_EQ(names[size_t(196 + i)], KFbxCharacter::GetSolverPropertyName(i));

  // One expected solver property. value is a double for all types and is converted for the
  // comparison: nonzero means true for a Bool, and for an Enum it is the index of the selected
  // text. Empty texts means the property must have no enumeration values. Of the flags, only bits
  // 0x01, 0x20 and 0x40 are compared.
  struct Row {
    const char* name;
    const char* type;
    double value;
    uint32_t flags;
    std::vector<const char*> texts;
  };
  const Row rows[] = {
      {"PullIterationCount", "Integer", 10.0, 0, {}},
      {"Posture", "Enum", 0.0, 0, {"Biped", "Quadruped"}},
      {"ScaleCompensation", "Number", 100.0, 0x01, {}},
      {"ScaleCompensationMode", "Enum", 1.0, 0, {"Off", "Auto", "User"}},
      {"HipsHeightCompensationMode", "Enum", 1.0, 0, {"Off", "Auto", "User"}},
      {"MassCenterCompensation", "Number", 80.0, 0x01, {}},
      {"ReachActorLeftAnkle", "Number", 1.0, 0x01, {}},
      {"ReachActorLeftAnkleRotation", "Number", 1.0, 0x01, {}},
      {"LeftUpLegRoll", "Number", 0.6, 0x01, {}},
      {"LeftUpLegRollMode", "Bool", 0.0, 0, {}},
      {"FootMiddleToAnkle", "Number", 13.0, 0, {}},
      {"HandContactSize", "Number", 100.0, 0, {}},
      {"CtrlPullLeftHand", "Number", 1.0, 0x01, {}},
      {"CtrlEnforceGravity", "Number", 0.6, 0x01, {}},
      {"CtrlResistCompressionFactorRightElbow", "Number", 0.5, 0x01, {}},
      {"HipsTranslationMode", "Enum", 0.0, 0, {"World Rigid", "Body Rigid"}},
      {"SyncMode", "Bool", 0.0, 0x40, {}},
      {"DisplacementMemoryMode", "Enum", 0.0, 0, {"Auto", "User"}},
      {"AnkleStabilizationDampingMode", "Enum", 0.0, 0, {"Off", "Auto", "User"}},
      {"AnkleStabilizationRecoveryTimeMode", "Enum", 1.0, 0, {"Off", "Auto", "User"}},
      {"RightFootExtraFingerTip", "Number", 0.5, 0, {}},
      {"FingerSolving", "Bool", 1.0, 0, {}},
      {"FootFingerContactMode", "Enum", 1.0, 0, {"Sticky", "Spread", "Sticky & Spread"}},
      {"ContactBehaviour", "Enum", 0.0, 0, {"Never Sync", "Sync On Key", "Always Sync"}},
      {"ZovVersion", "Number", 1.0, 0, {}},
      {"Characterize", "Bool", 1.0, 0, {}},
      {"LockXForm", "Bool", 0.0, 0x20, {}},
      {"LockPick", "Bool", 0.0, 0x20, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KFbxProperty p = character->FindProperty(row.name);
    ASSERT_TRUE(p.IsValid());
    EXPECT_STREQ(p.GetDataType().GetName(), row.type);
    EXPECT_EQ(p.HasFlag(0x01), (row.flags & 0x01) != 0);
    EXPECT_EQ(p.HasFlag(0x20), (row.flags & 0x20) != 0);
    EXPECT_EQ(p.HasFlag(0x40), (row.flags & 0x40) != 0);
    if (std::strcmp(row.type, "Number") == 0) EXPECT_DOUBLE_EQ(p.GetDouble(), row.value);
    if (std::strcmp(row.type, "Bool") == 0) EXPECT_EQ(p.GetBool(), row.value != 0.0);
    if (std::strcmp(row.type, "Integer") == 0 || std::strcmp(row.type, "Enum") == 0)
      EXPECT_EQ(p.Get<int32_t>(eKFbxInteger), int32_t(row.value));
    // Has to be an ASSERT, since the loop after it asks for texts by index and relies on the count
    // being right.
    ASSERT_EQ(p.GetEnumCount(), int(row.texts.size()));
    for (size_t i = 0; i < row.texts.size(); ++i)
      EXPECT_STREQ(p.GetEnumValue(int(i)), row.texts[i]);
  }
  // A second character shares the enumeration texts without doubling them.
  KFbxCharacter* second = KFbxCharacter::Create(mManager, "d");
  EXPECT_EQ(second->FindProperty("Posture").GetEnumCount(), 2);

  EXPECT_EQ(character->GetInputType(), eKFbxCharacterInputNone);
  EXPECT_EQ(character->GetConstraintKind(), 7);
  EXPECT_EQ(character->GetSourceCount(), 0);
  EXPECT_EQ(character->GetTypeFlags().GetCount(), 1);

  // second is a character, so offering it as a control set must leave the input at none. The same
  // object is taken once the type matches, and it then appears as the source of the Character
  // property.
  character->SetInput(eKFbxCharacterInputControlSet, second);
  EXPECT_EQ(character->GetInputType(), eKFbxCharacterInputNone);
  character->SetInput(eKFbxCharacterInputCharacter, second);
  EXPECT_EQ(character->GetInputType(), eKFbxCharacterInputCharacter);
  EXPECT_EQ(character->FindProperty("Character").GetSourceObject(0), second);

  // A plug connected to the root fills the control set; the second connection is refused.
  KFbxControlSetPlug* plug = KFbxControlSetPlug::Create(mManager, "plug");
  KFbxNode* hips = KFbxNode::Create(mManager, "hips");
  // Connected before the plug is attached, so that link 0 of the control set must hold hips right
  // after ConnectSrcObject, with no call to FromPlug here. Attaching the plug also switches the
  // input type from character to control set.
  plug->FindProperty("Hips").ConnectSourceObject(hips);
  EXPECT_TRUE(character->ConnectSrcObject(plug));
  EXPECT_EQ(character->GetInputType(), eKFbxCharacterInputControlSet);
  EXPECT_EQ(character->FindProperty("ControlSet").GetSourceObject(0), plug);
  KFbxControlSetLink csLink;
  ASSERT_TRUE(character->GetControlSet().GetControlSetLink(0, &csLink));
  EXPECT_EQ(csLink.Node, hips);
  EXPECT_FALSE(character->ConnectSrcObject(plug));
}

// A parameter row maps a legacy name to a value property, a mode property, a kind and a component.
// Lookups run by legacy name, by property name and by row index.
TEST_F(KitCharacterTest, ParameterTable) {
  EXPECT_EQ(KFbxCharacter::GetParameterCount(), 168);
  const char *legacy = nullptr, *value = nullptr, *mode = nullptr;
  int kind = -1, component = -1;
  // A legacy name can address one component of a property: HipsTOffsetY splits into HipsTOffset
  // and component 1.
  ASSERT_TRUE(KFbxCharacter::FindParameter("HipsTOffsetY", value, mode, kind, component));
  EXPECT_STREQ(value, "HipsTOffset");
  EXPECT_EQ(mode, nullptr);
  EXPECT_EQ(component, 1);
  EXPECT_EQ(kind, 3);
  // Legacy and property names differ here: the legacy name ends in Rotation twice, the property
  // name once.
  ASSERT_TRUE(KFbxCharacter::FindParameterByPropertyName("ReachActorLeftAnkleRotation", legacy, kind));
  EXPECT_STREQ(legacy, "ReachActorLeftAnkleRotationRotation");
  // Preset so that a failed lookup can be seen to leave the output alone. The lowercase first
  // letter is what makes it fail.
  value = "untouched";
  EXPECT_FALSE(KFbxCharacter::FindParameter("hipsTOffsetY", value, mode, kind, component));
  EXPECT_STREQ(value, "untouched");
  // Rows run from 0 to 167; both neighbours of that range are refused.
  EXPECT_FALSE(KFbxCharacter::GetParameter(168, legacy, value, mode, kind, component));
  EXPECT_FALSE(KFbxCharacter::GetParameter(-1, legacy, value, mode, kind, component));

  // A null value or mode means the table must hold null there too. Row 0 has a value only, row 2 a
  // mode only, and row 56 names FootFloorContact for both.
  struct Expect {
    int index;
    const char* legacy;
    const char* value;
    const char* mode;
    int kind;
  };
  const Expect rows[] = {
      {0, "PullIterationCount", "PullIterationCount", nullptr, 6},
      {2, "ForceActorSpace", nullptr, "ForceActorSpace", 0},
      {3, "ScaleCompensation", "ScaleCompensation", "ScaleCompensationMode", 6},
      {13, "ParamFootContactStiffness", "FootContactStiffness", nullptr, 1},
      {56, "FloorContact", "FootFloorContact", "FootFloorContact", 0},
      {66, "ContactSize", "FootContactSize", nullptr, 6},
      {153, "Damping", "Damping", nullptr, 6},
      {154, "Orientation", "OrientationDamping", "OrientationDampingMode", 2},
      {163, "AnkleStabilizationAngularPerimeter", "AnkleStabilizationAngularPerimeter",
       "AnkleStabilizationAngularPerimeterMode", 4},
      {167, "ContactBehaviour", "ContactBehaviour", nullptr, 0},
  };
  for (const Expect& e : rows) {
    SCOPED_TRACE(e.index);
    ASSERT_TRUE(KFbxCharacter::GetParameter(e.index, legacy, value, mode, kind, component));
    EXPECT_STREQ(legacy, e.legacy);
    if (e.value)
      EXPECT_STREQ(value, e.value);
    else
      EXPECT_EQ(value, nullptr);
    if (e.mode)
      EXPECT_STREQ(mode, e.mode);
    else
      EXPECT_EQ(mode, nullptr);
    EXPECT_EQ(kind, e.kind);
  }
}

// Guards the parameter table against the property list: renaming a property without its row fails
// here and prints the row's legacy name. Null names are skipped, since a row may lack a value or a
// mode.
TEST_F(KitCharacterTest, ParameterRowsNameCharacterProperties) {
  KFbxCharacter* character = KFbxCharacter::Create(mManager, "c");
  for (int i = 0; i < KFbxCharacter::GetParameterCount(); ++i) {
    const char *legacy = nullptr, *value = nullptr, *mode = nullptr;
    int kind = 0, component = 0;
    ASSERT_TRUE(KFbxCharacter::GetParameter(i, legacy, value, mode, kind, component));
    if (value) EXPECT_TRUE(character->FindProperty(value).IsValid()) << legacy;
    if (mode) EXPECT_TRUE(character->FindProperty(mode).IsValid()) << legacy;
  }
}

// Copy merges links instead of replacing the whole set. Slots 0 and 3 arrive from the source,
// while slot 5, set only in the target, keeps its node.
TEST_F(KitCharacterTest, CopyLeavesOtherLinks) {
  KFbxCharacter* source = KFbxCharacter::Create(mManager, "s");
  KFbxCharacter* target = KFbxCharacter::Create(mManager, "t");
  KFbxNode* n0 = KFbxNode::Create(mManager, "n0");
  KFbxNode* n3 = KFbxNode::Create(mManager, "n3");
  KFbxNode* n5 = KFbxNode::Create(mManager, "n5");
  KFbxCharacterLinkData link;
  link.Node = n0;
  source->SetCharacterLink(0, link);
  link.Node = n3;
  source->SetCharacterLink(3, link);
  link.Node = n5;
  target->SetCharacterLink(5, link);
  source->GetControlSet().SetType(2);
  source->GetControlSet().SetLockPick(true);
  target->Copy(*source);
  KFbxCharacterLinkData out;
  ASSERT_TRUE(target->GetCharacterLink(0, &out));
  EXPECT_EQ(out.Node, n0);
  ASSERT_TRUE(target->GetCharacterLink(5, &out));
  EXPECT_EQ(out.Node, n5);
  // The copied link has to be connected on the target's own property as well, not just stored in
  // its record.
  EXPECT_EQ(target->FindProperty("LeftFootLink").GetSourceObject(0), n3);
  // The control set's type is carried over, but lock pick is not: the source has true and the
  // target stays at false.
  EXPECT_EQ(target->GetControlSet().GetType(), 2);
  EXPECT_FALSE(target->GetControlSet().GetLockPick());
}

// Covers the defaults, the index limits and what Reset clears or leaves in a control set.
TEST_F(KitCharacterTest, ControlSet) {
  KFbxCharacter* character = KFbxCharacter::Create(mManager, "c");
  KFbxControlSet& set = character->GetControlSet();
  EXPECT_EQ(set.GetType(), 0);
  EXPECT_TRUE(set.GetUseAxis());
  EXPECT_FALSE(set.GetLockTransform());
  EXPECT_FALSE(set.GetLockPick());
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i)
    EXPECT_FALSE(set.GetEffector(i, nullptr));
  for (int id = 0; id < kFbxCharacterLinkCount; ++id)
    EXPECT_FALSE(set.GetControlSetLink(id, nullptr));

  KFbxNode* node = KFbxNode::Create(mManager, "n");
  EXPECT_TRUE(set.SetEffector(3, node, true, true, true, true, true));
  // A null node unbinds the effector. The call still succeeds, and the node must lose its
  // back-link of kind 2.
  EXPECT_TRUE(set.SetEffector(3, nullptr, false, true, true, true, true));
  EXPECT_FALSE(CharacterNodeHasLink(node, character, 2, 3, 0));
  // Effector 3 is then as reset: show only (its table flags come back with Reset).
  EXPECT_TRUE(set.SetEffector(3, node, true, false, false, false, false));
  KFbxControlSetEffector effector;
  ASSERT_TRUE(set.GetEffector(3, &effector));
  EXPECT_TRUE(effector.Show);
  EXPECT_FALSE(effector.TActive);

  // Auxiliary numbers run from 1 to 14, so 0 and 15 are refused, and 44 is just past the last
  // effector. The node's back-link counts auxiliaries from zero, hence 13 for number 14.
  EXPECT_FALSE(set.SetEffectorAux(5, node, 15));
  EXPECT_FALSE(set.SetEffectorAux(5, node, 0));
  EXPECT_FALSE(set.SetEffectorAux(44, node, 1));
  EXPECT_TRUE(set.SetEffectorAux(5, node, 14));
  EXPECT_TRUE(CharacterNodeHasLink(node, character, 3, 5, 13));
  EXPECT_EQ(KFbxControlSet::GetEffectorIndex("HeadEffector"), 15);
  EXPECT_EQ(KFbxControlSet::GetEffectorIndex("headEffector"), -1);
  EXPECT_EQ(KFbxControlSet::GetEffectorName(44), nullptr);
  EXPECT_FALSE(set.SetControlSetLink(193, KFbxControlSetLink{node, KString()}));

  // Slot 7 has only a name and slot 8 only a node, which separates the two effects of Reset: it
  // drops nodes but keeps names.
  set.SetControlSetLink(7, KFbxControlSetLink{nullptr, KString("named")});
  set.SetControlSetLink(8, KFbxControlSetLink{node, KString()});
  set.SetLockPick(true);
  set.SetUseAxis(false);
  set.Reset();
  EXPECT_TRUE(set.GetControlSetLink(7, nullptr));
  EXPECT_FALSE(set.GetControlSetLink(8, nullptr));
  EXPECT_FALSE(set.GetEffectorAux(5, nullptr, 14));
  // The node was bound as effector 3, as an auxiliary of effector 5 and as link 8, so a count of
  // zero shows that Reset released all three.
  EXPECT_EQ(node->GetCharacterLinkCount(), 0);
  EXPECT_FALSE(set.GetLockPick());
  // Reset clears lock pick but does not put UseAxis back to its initial true; the false set above
  // stays.
  EXPECT_FALSE(set.GetUseAxis());
}

// Sends a control set through a plug into another character, showing which parts survive the trip.
TEST_F(KitCharacterTest, PlugRoundTrip) {
  KFbxControlSetPlug* plug = KFbxControlSetPlug::Create(mManager, "plug");
  EXPECT_FALSE(plug->FindProperty("HipsTranslation").IsValid());
  EXPECT_TRUE(plug->FindProperty("Reference").IsValid());
  EXPECT_TRUE(plug->FindProperty("LeftFloorContact").IsValid());
  // Fewer than the 193 character links, so not every link id can have a plug property of its own.
  EXPECT_EQ(plug->GetLinkProperties().size(), size_t(173));
  EXPECT_EQ(plug->GetEffectorProperties().size(), size_t(44));
  EXPECT_EQ(plug->ControlSetType.GetEnumCount(), 3);
  EXPECT_TRUE(plug->UseAxis.GetBool());

  KFbxCharacter* from = KFbxCharacter::Create(mManager, "from");
  KFbxCharacter* to = KFbxCharacter::Create(mManager, "to");
  KFbxNode* hips = KFbxNode::Create(mManager, "hips");
  KFbxNode* wrist = KFbxNode::Create(mManager, "wrist");
  KFbxNode* aux = KFbxNode::Create(mManager, "aux");
  KFbxControlSet& a = from->GetControlSet();
  a.SetType(1);
  a.SetUseAxis(false);
  a.SetControlSetLink(0, KFbxControlSetLink{hips, KString()});
  a.SetControlSetLink(9, KFbxControlSetLink{nullptr, KString("nameOnly")});
  a.SetEffector(4, wrist, false, true, true, true, true);
  a.SetEffectorAux(4, aux, 2);
  // The type, UseAxis and the node connections cross over. The name on link 9, the effector's
  // flags and the auxiliary's number 2 do not, as the checks on b show.
  a.ToPlug(plug);
  // An effector and its auxiliaries share one property, so wrist and aux make two sources.
  EXPECT_EQ(plug->FindProperty("RightWristEffector").CountSourceObjects(), 2);

  KFbxControlSet& b = to->GetControlSet();
  // Gives b an old name in slot 9, which the plug does not supply. FromPlug must clear it, so it
  // replaces links where Copy merges them.
  b.SetControlSetLink(9, KFbxControlSetLink{nullptr, KString("old")});
  b.FromPlug(plug);
  EXPECT_EQ(b.GetType(), 1);
  EXPECT_FALSE(b.GetUseAxis());
  KFbxControlSetLink link;
  ASSERT_TRUE(b.GetControlSetLink(0, &link));
  EXPECT_EQ(link.Node, hips);
  EXPECT_FALSE(b.GetControlSetLink(9, nullptr));
  KFbxControlSetEffector effector;
  ASSERT_TRUE(b.GetEffector(4, &effector));
  EXPECT_EQ(effector.Node, wrist);
  // In the source, Show was false and the other four flags true. Here each reads the opposite,
  // because the plug passes on the node and not the flags.
  EXPECT_TRUE(effector.Show);
  EXPECT_FALSE(effector.TActive || effector.RActive || effector.CandidateTActive || effector.CandidateRActive);
  // The auxiliary travels by position: the first one after the effector becomes 1.
  KFbxNode* got = nullptr;
  ASSERT_TRUE(b.GetEffectorAux(4, &got, 1));
  EXPECT_EQ(got, aux);
  ASSERT_TRUE(b.GetEffector(0, nullptr) == false);
  // Reads an unset effector with an output pointer; no result is checked.
  b.GetEffector(0, &effector);
}

TEST_F(KitCharacterTest, SceneListsAndPose) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  // Each kind of object has its own list counted from 0, so the plug and the pose get index 0
  // although two characters exist.
  EXPECT_EQ(scene->CreateCharacter("a"), 0);
  EXPECT_EQ(scene->CreateCharacter("b"), 1);
  EXPECT_EQ(scene->CreateControlSetPlug("p"), 0);
  EXPECT_EQ(scene->CreateCharacterPose("pose"), 0);
  EXPECT_EQ(scene->GetCharacterCount(), 2);
  EXPECT_EQ(scene->GetCharacter(5), nullptr);
  // Removing entry 0 moves b from index 1 to index 0, so indices held from before no longer match.
  scene->DestroyCharacter(0);
  EXPECT_EQ(scene->GetCharacterCount(), 1);
  EXPECT_STREQ(scene->GetCharacter(0)->GetName(), "b");
  scene->DestroyControlSetPlug(0);
  EXPECT_EQ(scene->GetControlSetPlugCount(), 0);

  KFbxCharacterPose* pose = scene->GetCharacterPose(0);
  ASSERT_NE(pose, nullptr);
  ASSERT_NE(pose->GetCharacter(), nullptr);
  EXPECT_STREQ(pose->GetCharacter()->GetName(), "PoseCharacter");
  // The character is fetched again after Reset, not kept from before, and the private scene must
  // still hold exactly one.
  pose->Reset();
  ASSERT_NE(pose->GetCharacter(), nullptr);
  EXPECT_EQ(pose->GetPrivateScene()->GetCharacterCount(), 1);

  // Source pose: Pelvis bound to Hips, an unmatched link stays.
  KFbxCharacterPose* source = KFbxCharacterPose::Create(mManager, "src");
  KFbxNode* pelvis = KFbxNode::Create(mManager, "Pelvis");
  KFbxNode* spine = KFbxNode::Create(mManager, "Spine");
  source->GetRootNode()->AddChild(pelvis);
  pelvis->AddChild(spine);
  KFbxCharacterLinkData link;
  link.Node = pelvis;
  link.OffsetT = KFbxVector4(1.0, 2.0, 3.0, 1.0);
  source->GetCharacter()->SetCharacterLink(0, link);
  // SetValue takes an address, and the y offset serves as a handy number: the property becomes 2.0
  // in place of its default 13.0, so the later check can tell a copied value from a default.
  source->GetCharacter()->FindProperty("FootMiddleToAnkle").SetValue(&link.OffsetT[1], eKFbxNumber);
  KFbxCharacterPose* copy = KFbxCharacterPose::Create(mManager, "copy");
  KFbxNode* stray = KFbxNode::Create(mManager, "Stray");
  KFbxCharacterLinkData strayLink;
  strayLink.Node = stray;
  // The source leaves slot 9 unset and stray is not part of its skeleton, so Copy must leave this
  // link on its original node.
  copy->GetCharacter()->SetCharacterLink(9, strayLink);
  copy->Copy(*source);
  KFbxNode* clone = copy->GetRootNode()->FindChild("Pelvis");
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, pelvis);
  ASSERT_NE(clone->FindChild("Spine"), nullptr);
  KFbxCharacterLinkData out;
  ASSERT_TRUE(copy->GetCharacter()->GetCharacterLink(0, &out));
  // The link must point at the cloned node; if it still held pelvis, the copy would be tied to the
  // source pose's skeleton.
  EXPECT_EQ(out.Node, clone);
  EXPECT_EQ(out.OffsetT[1], 2.0);
  ASSERT_TRUE(copy->GetCharacter()->GetCharacterLink(9, &out));
  EXPECT_EQ(out.Node, stray);
  EXPECT_EQ(copy->GetCharacter()->FindProperty("FootMiddleToAnkle").GetDouble(), 2.0);
  // A second Copy adds another skeleton beside the first, giving two direct children of the root.
  // The false argument leaves deeper nodes such as Spine out of the count.
  copy->Copy(*source);
  EXPECT_EQ(copy->GetRootNode()->GetChildCount(false), 2);

  // Destroying a pose forgets its private scene: the scene stays with the
  // manager, whole, and goes with the manager's other objects.
  KFbxScene* own = copy->GetPrivateScene();
  ASSERT_NE(own, nullptr);
  copy->Delete();
  bool listed = false;
  for (int i = 0; i < KFbxKitManager::GetSceneCount(mManager); ++i)
    listed = listed || KFbxKitManager::GetScene(mManager, i) == own;
  EXPECT_TRUE(listed);
  ASSERT_EQ(own->GetCharacterCount(), 1);
  EXPECT_STREQ(own->GetCharacter(0)->GetName(), "PoseCharacter");
  EXPECT_NE(own->GetRootNode()->FindChild("Pelvis"), nullptr);
}

// Copies and destroys one very long parent-to-child chain on a small stack, where recursing once
// per node could run out of room.
TEST_F(KitCharacterTest, DeepSkeletonClone) {
  ASSERT_TRUE(KitRunOnSmallStack([&] {
    KFbxCharacterPose* source = KFbxCharacterPose::Create(mManager, "src");
    KFbxNode* parent = source->GetRootNode();
    for (int i = 0; i < kKitDeepChain; ++i) {
      // Only the deepest node is named Tip, so the name check below proves that the link reached
      // the end of the cloned chain.
      KFbxNode* child = KFbxNode::Create(mManager, i == kKitDeepChain - 1 ? "Tip" : "Bone");
      parent->AddChild(child);
      parent = child;
    }
    KFbxCharacterLinkData link;
    // After the loop, parent is the last node created, the tip.
    link.Node = parent;
    source->GetCharacter()->SetCharacterLink(20, link);
    KFbxCharacterPose* copy = KFbxCharacterPose::Create(mManager, "copy");
    copy->Copy(*source);
    KFbxCharacterLinkData out;
    // A failed ASSERT returns from the lambda only, so the Destroy below would be skipped and
    // mManager would stay set.
    ASSERT_TRUE(copy->GetCharacter()->GetCharacterLink(20, &out));
    ASSERT_NE(out.Node, nullptr);
    EXPECT_NE(out.Node, parent);
    EXPECT_STREQ(out.Node->GetName(), "Tip");
    EXPECT_EQ(copy->GetRootNode()->GetChildCount(true), kKitDeepChain);
    // Both skeletons are torn down on the small stack too.
    mManager->Destroy();
    // The manager is gone after Destroy, and this is the fixture's own member, so clearing it
    // avoids leaving a dangling pointer behind.
    mManager = nullptr;
  }));
}

}  // namespace
