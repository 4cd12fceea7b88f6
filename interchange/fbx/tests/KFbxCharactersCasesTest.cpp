// Character cases: refusals of edited FBX 7 files (unknown and positional
// links, missing pose scene, nesting beyond the limit, Constraint option
// off), the writers' option gates, the legacy writer's fixed link layout and
// counts, and the content options put back around nested pose scenes.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// A failed lookup is recorded as a non-fatal failure and the function still returns, so a
// misspelled name makes the calling test fail while it runs on with whatever id holds then.
int CaseLinkId(const char* name) {
  int id = -1;
  EXPECT_TRUE(KFbxCharacter::GetLinkIdByName(name, id)) << name;
  return id;
}

// Each search resumes one character past the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa". A part that also ends a longer field name is counted there as
// well.
size_t CaseCount(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The first from after the first after (the text's start when empty).
void CaseReplace(std::string& text, const std::string& after, const std::string& from, const std::string& to) {
  // The search begins at the start of the marker, not behind it, so text inside the marker itself
  // can match. A failed ASSERT leaves only this helper: the caller goes on with the text
  // unchanged, and the test is marked failed.
  const size_t start = after.empty() ? 0 : text.find(after);
  ASSERT_NE(start, std::string::npos) << after;
  const size_t at = text.find(from, start);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Depth of the chain of character poses, each the first of its scene's.
int CasePoseDepth(KFbxScene* scene) {
  // Only the pose at index 0 is followed, so sibling poses add nothing. A null scene gives 0, and
  // a chain whose innermost private scene is missing still counts the pose that should hold it.
  int depth = 0;
  while (scene && scene->GetCharacterPoseCount() > 0) {
    scene = scene->GetCharacterPose(0)->GetPrivateScene();
    ++depth;
  }
  return depth;
}

// Shared by all the cases here: MakeScene builds the input, the Write functions and Read carry it
// through a file in mDir, and one settings object steers both directions. An option set by a case
// therefore stays in force for its later writes and reads until it is set again.
class KitFbxCharacterCases : public KitFbx6AndLegacyTest {
protected:
  void SetUp() override {
    KitFbx6AndLegacyTest::SetUp();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }

  // The rig with the character "Hero" (Hips with T (1, 2, 3), Spine with a
  // template name) and a character pose nested depth levels deep.
  KFbxScene* MakeScene(int depth) {
    kitfbx::RigTruth truth;
    KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
    KFbxCharacter* hero = scene->GetCharacter(scene->CreateCharacter("Hero"));
    KFbxCharacterLinkData hips;
    hips.Node = scene->FindNode(KString("Hips"));
    // The three offsets differ from each other and from zero, so a lost or swapped component shows
    // up in the cases that look for them.
    hips.OffsetT = KFbxVector4(1, 2, 3);
    hero->SetCharacterLink(CaseLinkId("Hips"), hips);
    KFbxCharacterLinkData spine;
    spine.Node = scene->FindNode(KString("Spine"));
    spine.Name = "SpineTemplate";
    hero->SetCharacterLink(CaseLinkId("Spine"), spine);
    scene->CreateControlSetPlug("HeroRig");
    // Each step creates a pose in the current scene and then moves into that pose's private scene,
    // which gives a chain and not siblings. With depth 2, the rig holds one "Stance" and that
    // pose's scene holds another; with depth 0 the rig gets no pose.
    KFbxScene* level = scene;
    for (int i = 0; i < depth; ++i)
      level = level->GetCharacterPose(level->CreateCharacterPose("Stance"))->GetPrivateScene();
    return scene;
  }

  // The checks are non-fatal, so the path is returned even when writing failed, and a later read
  // then adds its own failure. Writing the same name again in one case replaces the earlier file,
  // so its text has to be read first.
  template <typename Writer> std::string WriteAscii(KFbxScene* scene, const char* name) {
    const std::string path = (mDir / name).string();
    Writer writer(mManager, nullptr, Writer::eASCII, 0);
    writer.SetIOSettings(mSettings);
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }
  std::string Write7(KFbxScene* scene, const char* name) { return WriteAscii<KFbx7Writer>(scene, name); }
  std::string Write6(KFbxScene* scene, const char* name) { return WriteAscii<KFbx6Writer>(scene, name); }
  std::string WriteLegacy(KFbxScene* scene, const char* name) {
    return KitFbx6WriterTest::WriteLegacy(scene, name, KFbxLegacyWriter::eASCII, mSettings);
  }

  // The format argument is the same -1 for every generation, so one function serves FBX 7, FBX 6
  // and legacy files. The scene is created from the manager and not the importer, and is still
  // used after the importer is deleted. It is returned even when the import failed, so callers
  // check counts before they take objects from it.
  KFbxScene* Read(const std::string& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    const bool ok = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(read);
    EXPECT_TRUE(ok) << importer->GetError().GetLastErrorText();
    importer->Delete();
    return read;
  }

  KFbxScene* ReadEdited(const std::string& text, const char* name) {
    const std::string path = (mDir / name).string();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before Read opens it. Binary mode keeps the line ends exactly as they are in the
    // text.
    std::ofstream(path, std::ios::binary) << text;
    return Read(path);
  }

  void SetOption(const std::string& name, bool value) { mSettings->SetBoolOption(name.c_str(), value); }

  KFbxIOSettings* mSettings = nullptr;
};

TEST_F(KitFbxCharacterCases, EditedFilesReadWhatTheyCan) {
  // The scene is written once and each row edits its own copy, so edits never add up from row to
  // row.
  const std::string text = kitfbx::ReadText(Write7(MakeScene(1), "hero.fbx"));
  const int hipsId = CaseLinkId("Hips"), spineId = CaseLinkId("Spine");
  const struct {
    const char* name;
    const char* from;
    const char* to;
    // Expected: Hips translation offset x, the template name found at
    // group 0 position 1, character poses, characters.
    bool inCharacter;
    double hipsX;
    bool positional;
    int poses;
  } rows[] = {
      {"as written", "", "", false, 1.0, false, 1},
      {"unknown link name skipped", "LINK: \"Hips\"", "LINK: \"NoSuchLink\"", true, 0.0, false, 1},
      {"positional links fill the group in order", "LINK: \"Hips\"", "LINK: \"\"", true, 1.0, true, 1},
      {"pose without its scene removed", "PoseScene:", "PoseSceneGone:", false, 1.0, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string edited = text;
    // The link rows start their search at Hero's own object header, so the first LINK entry
    // changed is one behind it. The pose row searches from the start of the text. A row with
    // nothing to replace skips the edit.
    if (*row.from) CaseReplace(edited, row.inCharacter ? "\"Constraint::Hero\", \"Character\"" : "", row.from, row.to);
    KFbxScene* read = ReadEdited(edited, "edited.fbx");
    ASSERT_EQ(read->GetCharacterCount(), 1);
    KFbxCharacter* hero = read->GetCharacter(0);
    KFbxCharacterLinkData hips;
    ASSERT_TRUE(hero->GetCharacterLink(hipsId, &hips));  // bound by its connection
    EXPECT_EQ(hips.Node, read->FindNode(KString("Hips")));
    // Node and offsets reach the link by separate ways. In the unknown-name row the record with
    // TOFFSETX 1 is dropped, so x reads 0, while the connection still binds the Hips node.
    EXPECT_DOUBLE_EQ(hips.OffsetT[0], row.hipsX);
    KFbxCharacterLinkData second;
    // In the positional row only the first LINK entry is changed, yet the record after it, which
    // carries "SpineTemplate", is looked up by its place: position 1 of group 0. The other rows
    // find it under the Spine id.
    const int secondId = row.positional ? KFbxCharacter::GetGroupLinkId(0, 1) : spineId;
    ASSERT_TRUE(hero->GetCharacterLink(secondId, &second));
    EXPECT_STREQ(second.Name.Text(), "SpineTemplate");
    EXPECT_EQ(read->GetCharacterPoseCount(), row.poses);
  }
}

TEST_F(KitFbxCharacterCases, PoseScenesNestOnlyToTheLimit) {
  const int depth = kKFbxCharacterPoseMaxNesting + 3;
  KFbxScene* scene = MakeScene(depth);
  // Building the chain in memory is not limited. This has to hold first, or a depth cut to the
  // limit after the round trip would prove nothing about writing and reading.
  ASSERT_EQ(CasePoseDepth(scene), depth);
  const std::string fbx7 = Write7(scene, "deep7.fbx");
  // The writer stops inside the deepest scene it may write: that pose's block is empty.
  EXPECT_EQ(CaseCount(kitfbx::ReadText(fbx7), "Type: \"CharacterPose\""), size_t(kKFbxCharacterPoseMaxNesting));
  // With a limit of N, the scene has N + 3 levels and N come back. The text count above shows that
  // the FBX 7 writer already makes the cut; for the legacy format only the result of the whole
  // round trip is checked.
  EXPECT_EQ(CasePoseDepth(Read(fbx7)), kKFbxCharacterPoseMaxNesting);
  EXPECT_EQ(CasePoseDepth(Read(WriteLegacy(scene, "deep5800.fbx"))), kKFbxCharacterPoseMaxNesting);
}

TEST_F(KitFbxCharacterCases, ConstraintOptionOffKeepsCharactersOnly) {
  KFbxScene* scene = MakeScene(0);
  // An aim constraint is added beside the rig's own parent constraint, so two constraint classes
  // are checked for being left out.
  KFbxConstraintAim::Create(scene, "Look")->AddSource(scene->FindNode(KString("Spine")), 100.0);
  const std::string path = Write7(scene, "options.fbx");
  // This is an import key and it is set after the write, so it can affect the read alone.
  SetOption("Import|AdvOptGrp|FileFormat|Fbx|Constraint", false);
  KFbxScene* read = Read(path);
  EXPECT_EQ(read->GetCharacterCount(), 1);
  const KFbxClassHandle aim = KFbxConstraintAim::ClassId();
  EXPECT_EQ(read->GetSrcObjectCount(&aim), 0);
  const KFbxClassHandle parent = KFbxConstraintParent::ClassId();
  EXPECT_EQ(read->GetSrcObjectCount(&parent), 0);
}

TEST_F(KitFbxCharacterCases, WriterOptionsGateCharactersAndConstraints) {
  // The first two flags are the options, the other four the blocks expected in the text. Hero,
  // plug and pose follow the Character option and pin follows the Constraint option. Hero is
  // stored under a "Constraint::" name, yet the second row still expects it with Constraint off.
  const struct {
    bool character, constraint;
    bool hero, pin, plug, pose;
  } rows[] = {{true, true, true, true, true, true},
              {true, false, true, false, true, true},
              {false, true, false, true, false, false},
              {false, false, false, false, false, false}};
  KFbxScene* scene = MakeScene(1);
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("Character ") + (row.character ? "on" : "off") + ", Constraint " +
                 (row.constraint ? "on" : "off"));
    SetOption("Export|AdvOptGrp|Fbx|Character", row.character);
    SetOption("Export|AdvOptGrp|Fbx|Constraint", row.constraint);
    // Generation 0 is FBX 7 and 1 is FBX 6; both must gate alike. The same scene serves all eight
    // writes, so a write must not change what the next one finds in it.
    for (int generation = 0; generation < 2; ++generation) {
      const std::string text =
          kitfbx::ReadText(generation == 0 ? Write7(scene, "gate7.fbx") : Write6(scene, "gate6.fbx"));
      // The pattern includes the opening brace, so it matches the object's own block and not a
      // mention of the name elsewhere, such as in a connection.
      EXPECT_EQ(text.find("\"Constraint::Hero\", \"Character\" {") != std::string::npos, row.hero) << generation;
      EXPECT_EQ(text.find("\"Constraint::Pin\", \"Parent-Child\" {") != std::string::npos, row.pin) << generation;
      EXPECT_EQ(text.find("\"ControlSetPlug::HeroRig\", \"ControlSetPlug\" {") != std::string::npos, row.plug)
          << generation;
      EXPECT_EQ(text.find("\"Pose::Stance\", \"CharacterPose\" {") != std::string::npos, row.pose) << generation;
    }
  }
}

TEST_F(KitFbxCharacterCases, CharacterFlagsPerGeneration) {
  KFbxScene* scene = MakeScene(0);
  KFbxCharacter* hero = scene->GetCharacter(0);
  // SetValue takes the address of the value together with its type, so the two constants need to
  // be named variables.
  const bool on = true, off = false;
  hero->FindProperty("Characterize").SetValue(&off, eKFbxBool);
  hero->FindProperty("LockPick").SetValue(&on, eKFbxBool);
  const std::string fbx7 = kitfbx::ReadText(Write7(scene, "flags7.fbx"));
  // The FBX 7 text is expected to show 1, 0, 0 although the character holds Characterize off and
  // LockPick on. FBX 6 below writes the held values, 0 and 1, which is why only that generation is
  // read back.
  EXPECT_NE(fbx7.find("CHARACTERIZE: 1\n\t\tLOCK_XFORM: 0\n\t\tLOCK_PICK: 0\n"), std::string::npos);
  const std::string fbx6 = kitfbx::ReadText(Write6(scene, "flags6.fbx"));
  EXPECT_NE(fbx6.find("CHARACTERIZE: 0\n\t\tLOCK_XFORM: 0\n\t\tLOCK_PICK: 1\n"), std::string::npos);
  KFbxCharacter* read = Read(Write6(scene, "flags6.fbx"))->GetCharacter(0);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->FindProperty("Characterize").GetBool());
  EXPECT_TRUE(read->FindProperty("LockPick").GetBool());
}

// Properties bound to a link mirror its offsets and name: the writers take
// the offsets from them (kept in the record), and storing a link (as every
// reader does) sets them.
TEST_F(KitFbxCharacterCases, LinkPropertiesMirrorOffsetsAndName) {
  KFbxScene* scene = MakeScene(0);
  KFbxCharacter* hero = scene->GetCharacter(0);
  const int hips = CaseLinkId("Hips");
  // No property is set for the rotation offset, which lets the case check a link that is mirrored
  // in part: T, S and the name have properties, R has none.
  KFbxCharacterLinkData bound;
  const KFbxDataType vectorType = KFbxGetBuiltInDataType(eDTVector);
  bound.MirrorProperties[eKFbxLinkOffsetT] = KFbxProperty::CreateOnObject(hero, vectorType, "HipsT", "");
  bound.MirrorProperties[eKFbxLinkOffsetS] = KFbxProperty::CreateOnObject(hero, vectorType, "HipsS", "");
  bound.MirrorProperties[eKFbxLinkName] =
      KFbxProperty::CreateOnObject(hero, KFbxGetBuiltInDataType(eDTKString), "HipsName", "");
  ASSERT_TRUE(hero->SetCharacterLinkProperties(hips, bound));
  // Ids run from zero, so the count itself is one past the last and must be refused.
  EXPECT_FALSE(hero->SetCharacterLinkProperties(kFbxCharacterLinkCount, bound));
  const double t[3] = {4, 5, 6}, s[3] = {2, 2, 2};
  // The values go straight into the properties, past the link record, so record and properties
  // differ until the next write brings them together.
  bound.MirrorProperties[eKFbxLinkOffsetT].SetValue(t, eKFbxVector);
  bound.MirrorProperties[eKFbxLinkOffsetS].SetValue(s, eKFbxVector);

  // Both passes use the same scene, FBX 7 first. At the end of that pass the record is expected to
  // hold (4, 5, 6), so the 6.1 pass starts from the updated record.
  for (const bool fbx6 : {false, true}) {
    SCOPED_TRACE(fbx6 ? "6.1" : "7.x");
    const std::string text = kitfbx::ReadText(fbx6 ? Write6(scene, "mirror6.fbx") : Write7(scene, "mirror7.fbx"));
    const size_t link = text.find("LINK: \"Hips\"");
    ASSERT_NE(link, std::string::npos) << text;
    // The text is cut at the first closing brace after the Hips entry, so a field of another link
    // cannot satisfy the checks. The line end in each pattern keeps "4" from matching 45 or 4.5.
    const std::string block = text.substr(link, text.find('}', link) - link);
    // The property's (4, 5, 6), not the record's (1, 2, 3); no property for R.
    for (const char* field : {"TOFFSETX: 4\n", "TOFFSETY: 5\n", "TOFFSETZ: 6\n", "SOFFSETX: 2\n", "ROFFSETX: 0\n"})
      EXPECT_NE(block.find(field), std::string::npos) << field << block;
    KFbxCharacterLinkData after;
    ASSERT_TRUE(hero->GetCharacterLink(hips, &after));
    // The fourth component is taken from the actual value, so the comparison covers x, y and z
    // only.
    EXPECT_EQ(after.OffsetT, KFbxVector4(4, 5, 6, after.OffsetT[3]));
    EXPECT_EQ(after.OffsetS, KFbxVector4(2, 2, 2, after.OffsetS[3]));
  }

  KFbxCharacterLinkData link;
  ASSERT_TRUE(hero->GetCharacterLink(hips, &link));
  EXPECT_TRUE(link.MirrorProperties[eKFbxLinkOffsetT].IsValid());
  EXPECT_FALSE(link.MirrorProperties[eKFbxLinkOffsetR].IsValid());
  link.OffsetT = KFbxVector4(7, 8, 9);
  link.Name = "HipsTemplate";
  // This is the opposite direction: storing the record pushes (7, 8, 9) and the new name into the
  // properties, which are then read through the handles still held in bound.
  ASSERT_TRUE(hero->SetCharacterLink(hips, link));
  KFbxVector4 mirrored;
  KFbxPropertyVector::Get(mirrored, bound.MirrorProperties[eKFbxLinkOffsetT]);
  EXPECT_EQ(mirrored, KFbxVector4(7, 8, 9, mirrored[3]));
  EXPECT_EQ(bound.MirrorProperties[eKFbxLinkName].GetString(), KString("HipsTemplate"));
  // A copied record never takes over the slot's properties.
  KFbxCharacter* other = scene->GetCharacter(scene->CreateCharacter("Other"));
  ASSERT_TRUE(other->SetCharacterLink(hips, link));
  KFbxCharacterLinkData copied;
  ASSERT_TRUE(other->GetCharacterLink(hips, &copied));
  // If Other had taken the handles along, storing its Hips link would overwrite the properties
  // that belong to Hero.
  EXPECT_FALSE(copied.MirrorProperties[eKFbxLinkOffsetT].IsValid());
}

TEST_F(KitFbxCharacterCases, LegacyCharacterLayout) {
  KFbxScene* scene = MakeScene(0);
  const std::string text = kitfbx::ReadText(WriteLegacy(scene, "hero5800.fbx"));
  // Every version-4000 link of groups 0 to 8 and the single links, unbound
  // ones with the default offsets, each set of nine offsets written twice.
  const std::string character = text.substr(text.find("CHARACTER:"), text.find("FILTERSET:") - text.find("CHARACTER:"));
  // The count is worked out from the link tables and not written as a number. Group 8 is visited
  // but adds nothing, so the LINK entries expected are those of groups 0 to 7; a link of version
  // 4000 counts, one of version 4001 does not.
  int expectedLinks = 0;
  for (int group = 0; group <= 8; ++group)
    for (int i = 0; i < KFbxCharacter::GetGroupLinkCount(group); ++i)
      if (group != 8 && KFbxCharacter::GetGroupLinkVersion(group, i) <= 4000) ++expectedLinks;
  EXPECT_EQ(CaseCount(character, "LINK: \""), size_t(expectedLinks));
  // The 5 stands for offset sets that have no LINK entry of their own. With 10 links there would
  // be 15 sets, each written twice, so 30 TOFFSETX fields.
  EXPECT_EQ(CaseCount(character, "TOFFSETX: "), size_t(2 * (expectedLinks + 5)));
  EXPECT_NE(character.find("\tNECK:  {\n\t}"), std::string::npos);
  EXPECT_NE(character.find("LINK: \"Hips\" {\n\t\t\tMODEL: \"Model::Hips\"\n\t\t\tTOFFSETX: 1\n"), std::string::npos);
  // This counts over the whole text and not the cut-out section; it works because the scene has a
  // single character, with one block for each parameter.
  EXPECT_EQ(CaseCount(text, "\tPARAM:  {"), size_t(KFbxCharacter::GetParameterCount()));
  EXPECT_NE(text.find("Constraint: \"Constraint::Hero\" {\n\t\t\tType: \"Character\"\n\t\t\tMultiLayer: 1\n"),
            std::string::npos);
  // With the Character option off: neither characters nor their constraints.
  SetOption("Export|AdvOptGrp|Fbx|Character", false);
  const std::string without = kitfbx::ReadText(WriteLegacy(scene, "plain5800.fbx"));
  EXPECT_EQ(without.find("CHARACTER:"), std::string::npos);
  // The rig's parent constraint is still in the scene, so it alone must not bring this section
  // into the file.
  EXPECT_EQ(without.find("Constraints:"), std::string::npos);
  EXPECT_NE(without.find("SceneGenericPersistence:"), std::string::npos);  // the rig's bind pose
}

TEST_F(KitFbxCharacterCases, NestedPoseScenesPutTheOptionsBack) {
  const char* const names[] = {"Model", "Material", "Texture",   "Shape",
                               "Gobo",  "Pivot",    "Animation", "Global_Settings"};
  // Everything is switched on first, so an option that a nested pose scene turned off and did not
  // put back shows up as false. EMBEDDED starts off, for a change the other way.
  for (const char* name : names) {
    SetOption(std::string("Export|AdvOptGrp|Fbx|") + name, true);
    SetOption(std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name, true);
  }
  SetOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  KFbxScene* read = Read(Write7(MakeScene(2), "options.fbx"));
  // Both levels must come back, or the option checks below would pass without any nested scene
  // having been read.
  EXPECT_EQ(CasePoseDepth(read), 2);
  for (const char* name : names) {
    // The fallback is the opposite of the expected value here and in the checks below, so an
    // option that has gone missing fails too instead of passing by default.
    EXPECT_TRUE(mSettings->GetBoolOption((std::string("Export|AdvOptGrp|Fbx|") + name).c_str(), false)) << name;
    EXPECT_TRUE(mSettings->GetBoolOption((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name).c_str(), false))
        << name;
  }
  EXPECT_FALSE(mSettings->GetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
}

TEST_F(KitFbxCharacterCases, LegacyObjectLayoutEntries) {
  const std::string text =
      "; FBX 5.8.1 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 5801\n}\n"
      "Definitions:  {\n\tObjectType: \"Model\"\n\tObjectType: \"ControlSetPlug\"\n\tObjectType: \"Constraint\"\n}\n"
      "Objects:  {\n"
      "\tModel: \"Model::Hips\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
      "\tModel: \"Model::Body\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
      "\tControlSetPlug: \"ControlSetPlug::Rig\", \"ControlSetPlug\" {\n\t\tVersion: 100\n\t}\n"
      "\tControlSetPlug: \"ControlSetPlug::Other\", \"Other\" {\n\t}\n"
      "\tConstraint: \"Constraint::Hero\", \"Character\" {\n"
      "\t\tBASE:  {\n\t\t\tLINK: \"Hips\" {\n\t\t\t\tTOFFSETX: 4\n\t\t\t}\n\t\t}\n\t}\n"
      "\tConstraint: \"Constraint::Follow\", \"Position From Positions\" {\n\t}\n"
      "\tConstraint: \"Constraint::Odd\", \"Unknown Kind\" {\n\t}\n"
      "}\n"
      "Connections:  {\n"
      "\tConnect: \"OO\", \"Model::Hips\", \"Model::Scene\"\n"
      "\tConnect: \"OO\", \"Model::Body\", \"Model::Scene\"\n"
      "\tConnect: \"OP\", \"Model::Hips\", \"Constraint::Hero\", \"HipsLink\"\n"
      "\tConnect: \"OP\", \"Model::Hips\", \"Constraint::Follow\", \"Source\"\n"
      "}\n";
  for (const bool constraints : {true, false}) {
    SCOPED_TRACE(constraints ? "Constraint option on" : "Constraint option off");
    // Set in both passes, so neither depends on a default or on the pass before.
    SetOption("Import|AdvOptGrp|FileFormat|Fbx|Constraint", constraints);
    KFbxScene* read = ReadEdited(text, "objects5801.fbx");
    // The file has two ControlSetPlug entries, but the one of type "Other" is not to be read.
    ASSERT_EQ(read->GetControlSetPlugCount(), 1);
    EXPECT_STREQ(read->GetControlSetPlug(0)->GetName(), "Rig");
    ASSERT_EQ(read->GetCharacterCount(), 1);
    KFbxCharacterLinkData hips;
    ASSERT_TRUE(read->GetCharacter(0)->GetCharacterLink(CaseLinkId("Hips"), &hips));
    EXPECT_EQ(hips.Node, read->FindNode(KString("Hips")));
    EXPECT_DOUBLE_EQ(hips.OffsetT[0], 4.0);
    const KFbxClassHandle constraintClass = KFbxConstraint::ClassId();
    // With the option on, Hero and Follow make 2; with it off, Hero alone remains. "Unknown Kind"
    // gives no object in either pass.
    EXPECT_EQ(read->GetSrcObjectCount(&constraintClass), constraints ? 2 : 1);  // the character counts
    const KFbxClassHandle position = KFbxConstraintPosition::ClassId();
    ASSERT_EQ(read->GetSrcObjectCount(&position), constraints ? 1 : 0);
    if (constraints) {
      // The cast relies on the class handle, which limits the lookup to position constraints, and
      // on the count asserted just before.
      auto* follow = static_cast<KFbxConstraintPosition*>(read->GetSrcObject(&position, 0));
      ASSERT_EQ(follow->GetSourceCount(), 1);
      EXPECT_EQ(follow->GetSource(0), read->FindNode(KString("Hips")));
    }
  }
}

}  // namespace
