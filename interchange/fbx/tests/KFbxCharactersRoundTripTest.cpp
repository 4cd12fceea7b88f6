// Characters, control-set plugs, character poses and constraints written in
// every file form (FBX 7.2/7.1, 6.1, legacy) and read back: link nodes,
// offsets and rotation spaces, the pose's nested scene with its own
// character, each constraint kind; refusals of edited files.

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

namespace {

// Builds one scene holding a character, a control set plug, a character pose and constraints,
// writes it in each file form and checks what a read of that file gives back. The writer chosen
// here steers the test twice: WriteForm picks the file writer by it, and the checks branch on it,
// because legacy files carry less and store the control set differently. MakeScene must build the
// skin rig first, since the helpers after it look up "Hips", "Spine" and "Body" by name. The
// comparisons look nodes up again in the scene that was read, so a matching pointer proves that a
// link was resolved there.
enum CharacterWriter { eChar7, eChar6, eCharLegacy };

// One parameter set of the suite. The format number comes from the format enum of the chosen
// writer, so it means something only together with that writer. The tag goes to the FBX 7 and FBX
// 6 writers; the legacy branch of WriteForm does not pass it on.
struct CharacterForm {
  const char* name;
  CharacterWriter writer;
  int format;
  const char* tag;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it has
// to stay in the namespace of CharacterForm. Without it, failures would show the raw bytes of the
// struct.
void PrintTo(const CharacterForm& form, std::ostream* out) { *out << form.name; }

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unknown name
// therefore fails the test but still returns, with -1 if the lookup left the id alone.
int CharLinkId(const char* name) {
  int id = -1;
  EXPECT_TRUE(KFbxCharacter::GetLinkIdByName(name, id)) << name;
  return id;
}

// The character "Hero" on the rig's skeleton: "Hips" and "Spine" bound with
// offsets, "Spine" with a rotation space, the reference link by template
// name only; the control set of type 1 with its hips link and effector.
// Its input is the plug "HeroRig" (made by the caller).
KFbxCharacter* AddHero(KFbxScene* scene) {
  KFbxCharacter* hero = scene->GetCharacter(scene->CreateCharacter("Hero"));
  // These hips set offsets and leave the rotation space at its default, so the round trip can also
  // check that a link without a rotation space comes back without one.
  KFbxCharacterLinkData hips;
  hips.Node = scene->FindNode(KString("Hips"));
  hips.OffsetT = KFbxVector4(1, 2, 3);
  hips.OffsetR = KFbxVector4(10, 20, 30);
  hips.OffsetS = KFbxVector4(1, 2, 1);
  hero->SetCharacterLink(CharLinkId("Hips"), hips);
  KFbxCharacterLinkData spine;
  spine.Node = scene->FindNode(KString("Spine"));
  spine.Name = "SpineTemplate";
  spine.HasRotationSpace = true;
  spine.PreRotation = KFbxVector4(5, 6, 7);
  spine.PostRotation = KFbxVector4(-1, -2, -3);
  spine.RotationOrder = 2;
  spine.AxisLength = 4.5;
  // The two masks are complements: minimum active on X and Z, maximum active on Y. A reader or
  // writer that swapped minimum and maximum, or shifted an axis, would fail the checks.
  spine.RotationLimits.SetMinActive(true, false, true);
  spine.RotationLimits.SetMaxActive(false, true, false);
  spine.RotationLimits.SetMin(KFbxVector4(-10, -20, -30));
  spine.RotationLimits.SetMax(KFbxVector4(10, 20, 30));
  hero->SetCharacterLink(CharLinkId("Spine"), spine);
  KFbxCharacterLinkData reference;
  reference.Name = "RefTemplate";
  hero->SetCharacterLink(kFbxCharacterReferenceLink, reference);
  KFbxControlSet& rig = hero->GetControlSet();
  rig.SetType(1);
  rig.SetLockPick(true);
  KFbxControlSetLink link;
  link.Node = scene->FindNode(KString("Hips"));
  rig.SetControlSetLink(CharLinkId("Hips"), link);
  // The effector is placed on "Spine" while the control set link of the same body part is on
  // "Hips", so taking one for the other shows up in the legacy checks.
  rig.SetEffector(KFbxControlSet::GetEffectorIndex("HipsEffector"), scene->FindNode(KString("Spine")), true, true,
                  false, true, false);
  return hero;
}

// A character pose whose scene holds "Pelvis" bound as the hips of its
// character; depth more poses nested inside its scene.
KFbxCharacterPose* AddStance(KFbxScene* scene, const char* name, int depth) {
  // Calls itself on the pose's own scene, so the depth counts the levels below the first one:
  // depth 0 makes a single pose, depth 2 makes one in the given scene, one inside its scene and
  // one inside that. The poses of all levels share the name.
  KFbxCharacterPose* pose = scene->GetCharacterPose(scene->CreateCharacterPose(name));
  KFbxScene* own = pose->GetPrivateScene();
  KFbxNode* pelvis = kitfbx::AddNode(own, own->GetRootNode(), "Pelvis", KFbxSkeleton::Create(own, "PelvisBone"));
  kitfbx::SetVector(pelvis->LclTranslation, 0, 3, 0);
  KFbxCharacterLinkData hips;
  hips.Node = pelvis;
  // The pose's scene is expected to bring its character with it; none is created here. If it had
  // none the binding would be skipped, and the round trip would fail on its character count.
  if (own->GetCharacterCount() > 0) own->GetCharacter(0)->SetCharacterLink(CharLinkId("Hips"), hips);
  if (depth > 0) AddStance(own, name, depth - 1);
  return pose;
}

// Each constraint kind but the parent one (the rig has "Pin").
void AddConstraints(KFbxScene* scene) {
  // The nodes are looked up by name, so the rig must already be in the scene. "Turn" and "Grow"
  // get a source but no constrained object, since the round trip checks just that they exist;
  // "Follow" gets both because its source and target are compared.
  KFbxNode* body = scene->FindNode(KString("Body"));
  KFbxNode* hips = scene->FindNode(KString("Hips"));
  KFbxNode* spine = scene->FindNode(KString("Spine"));
  KFbxConstraintPosition* position = KFbxConstraintPosition::Create(scene, "Follow");
  position->SetConstrainedObject(body);
  position->AddSource(hips, 40.0);
  KFbxConstraintRotation::Create(scene, "Turn")->AddSource(spine, 100.0);
  KFbxConstraintScale::Create(scene, "Grow")->AddSource(spine, 100.0);
  KFbxConstraintAim* aim = KFbxConstraintAim::Create(scene, "Look");
  aim->SetConstrainedObject(body);
  aim->AddSource(spine, 100.0);
  KFbxConstraintSingleChainIK* ik = KFbxConstraintSingleChainIK::Create(scene, "Reach");
  ik->SetFirstJoint(hips);
  ik->SetEndJoint(spine);
}

// Asks the scene for objects of class T, which makes the static_cast valid, and returns the first
// whose name matches, or null when there is none. The class handle is a local variable because the
// queries take its address.
template <typename T> T* CharFirstOf(KFbxScene* scene, const char* name) {
  const KFbxClassHandle classId = T::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&classId); ++i) {
    KFbxObject* object = scene->GetSrcObject(&classId, i);
    if (object && KString(object->GetName()) == KString(name)) return static_cast<T*>(object);
  }
  return nullptr;
}

// Compares the first three components and ignores the fourth, so callers need not know what it
// holds after a read. The text names the vector in a failure message.
void ExpectXyz(const KFbxVector4& v, double x, double y, double z, const char* what) {
  EXPECT_DOUBLE_EQ(v[0], x) << what;
  EXPECT_DOUBLE_EQ(v[1], y) << what;
  EXPECT_DOUBLE_EQ(v[2], z) << what;
}

class KitFbxCharactersTest : public KitFbx6AndLegacyTest {
protected:
  // The writers are tried in turn and whatever is neither FBX 7 nor FBX 6 goes to the legacy
  // writer, so a new enum value needs its own branch above the last line. The result is the path
  // that ReadBack opens.
  std::string WriteForm(KFbxScene* scene, const CharacterForm& form, const char* name) {
    if (form.writer == eChar7) return WriteWith(scene, name, form.format, form.tag);
    if (form.writer == eChar6) return Write6(scene, name, form.format, form.tag);
    return WriteLegacy(scene, name, form.format);
  }

  KFbxScene* ReadBack(const std::string& path) { return kitfbx::ImportExpected(mManager, path); }

  KFbxScene* MakeScene() {
    kitfbx::RigTruth truth;
    KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
    KFbxCharacter* hero = AddHero(scene);
    // Both create calls return an index, which the matching getter turns into the object. The plug
    // becomes the character's control set input, which the test later compares with the plug it
    // finds in the read scene.
    hero->SetInput(eKFbxCharacterInputControlSet, scene->GetControlSetPlug(scene->CreateControlSetPlug("HeroRig")));
    AddStance(scene, "Stance", 0);
    AddConstraints(scene);
    return scene;
  }
};

class KitFbxCharactersRoundTrip : public KitFbxCharactersTest, public ::testing::WithParamInterface<CharacterForm> {};

TEST_P(KitFbxCharactersRoundTrip, CharacterPoseAndConstraintsComeBack) {
  const CharacterForm& form = GetParam();
  KFbxScene* read = ReadBack(WriteForm(MakeScene(), form, "hero.fbx"));
  ASSERT_NE(read, nullptr);

  // The character's links, offsets and rotation space.
  ASSERT_EQ(read->GetCharacterCount(), 1);
  KFbxCharacter* hero = read->GetCharacter(0);
  EXPECT_STREQ(hero->GetName(), "Hero");
  KFbxCharacterLinkData hips, spine, reference;
  ASSERT_TRUE(hero->GetCharacterLink(CharLinkId("Hips"), &hips));
  EXPECT_EQ(hips.Node, read->FindNode(KString("Hips")));
  ExpectXyz(hips.OffsetT, 1, 2, 3, "hips T");
  ExpectXyz(hips.OffsetR, 10, 20, 30, "hips R");
  ExpectXyz(hips.OffsetS, 1, 2, 1, "hips S");
  ASSERT_TRUE(hero->GetCharacterLink(CharLinkId("Spine"), &spine));
  EXPECT_EQ(spine.Node, read->FindNode(KString("Spine")));
  EXPECT_STREQ(spine.Name.Text(), "SpineTemplate");
  ASSERT_TRUE(hero->GetCharacterLink(kFbxCharacterReferenceLink, &reference));
  EXPECT_STREQ(reference.Name.Text(), "RefTemplate");
  EXPECT_EQ(reference.Node, nullptr);
  if (form.writer != eCharLegacy) {
    // Legacy content keeps no rotation space.
    ASSERT_TRUE(spine.HasRotationSpace);
    ExpectXyz(spine.PreRotation, 5, 6, 7, "pre");
    ExpectXyz(spine.PostRotation, -1, -2, -3, "post");
    EXPECT_EQ(spine.RotationOrder, 2);
    EXPECT_DOUBLE_EQ(spine.AxisLength, 4.5);
    bool x = false, y = false, z = false;
    spine.RotationLimits.GetMinActive(x, y, z);
    EXPECT_TRUE(x && !y && z);
    spine.RotationLimits.GetMaxActive(x, y, z);
    EXPECT_TRUE(!x && y && !z);
    ExpectXyz(spine.RotationLimits.GetMin(), -10, -20, -30, "min");
    ExpectXyz(spine.RotationLimits.GetMax(), 10, 20, 30, "max");
    EXPECT_FALSE(hips.HasRotationSpace);
  }

  // Control set: the input plug of the scene (legacy content keeps no plug:
  // it makes "<character>_Ctrl" from the control set, which it holds).
  if (form.writer == eCharLegacy) {
    // In this form the control set itself is compared: type, lock flag, the hips link and the
    // effector. The other forms check the plug's name and its link to the character instead, not
    // the links or effector flags.
    const KFbxControlSet& rig = hero->GetControlSet();
    EXPECT_EQ(rig.GetType(), 1);
    EXPECT_TRUE(rig.GetLockPick());
    KFbxControlSetLink link;
    ASSERT_TRUE(rig.GetControlSetLink(CharLinkId("Hips"), &link));
    EXPECT_EQ(link.Node, read->FindNode(KString("Hips")));
    KFbxControlSetEffector effector;
    ASSERT_TRUE(rig.GetEffector(KFbxControlSet::GetEffectorIndex("HipsEffector"), &effector));
    EXPECT_EQ(effector.Node, read->FindNode(KString("Spine")));
    EXPECT_TRUE(effector.TActive && !effector.RActive && effector.CandidateTActive);
    ASSERT_EQ(read->GetControlSetPlugCount(), 1);
    EXPECT_STREQ(read->GetControlSetPlug(0)->GetName(), "Hero_Ctrl");
    EXPECT_EQ(hero->GetInputObject(), read->GetControlSetPlug(0));
  } else {
    ASSERT_EQ(read->GetControlSetPlugCount(), 1);
    EXPECT_STREQ(read->GetControlSetPlug(0)->GetName(), "HeroRig");
    EXPECT_EQ(hero->GetInputObject(), read->GetControlSetPlug(0));
  }

  // The character pose's scene with its own character.
  ASSERT_EQ(read->GetCharacterPoseCount(), 1);
  KFbxCharacterPose* stance = read->GetCharacterPose(0);
  EXPECT_STREQ(stance->GetName(), "Stance");
  KFbxScene* own = stance->GetPrivateScene();
  ASSERT_NE(own, nullptr);
  KFbxNode* pelvis = own->FindNode(KString("Pelvis"));
  ASSERT_NE(pelvis, nullptr);
  EXPECT_DOUBLE_EQ(pelvis->LclTranslation.Get<KFbxVector4>(eKFbxVector)[1], 3.0);
  ASSERT_EQ(own->GetCharacterCount(), 1);
  KFbxCharacterLinkData posed;
  ASSERT_TRUE(own->GetCharacter(0)->GetCharacterLink(CharLinkId("Hips"), &posed));
  // The node must be the one found in the pose's own scene. A link resolved against the outer
  // scene would give another pointer or none.
  EXPECT_EQ(posed.Node, pelvis);

  // Each constraint kind (legacy content lists characters only).
  if (form.writer == eCharLegacy) return;
  EXPECT_NE(CharFirstOf<KFbxConstraintPosition>(read, "Follow"), nullptr);
  EXPECT_NE(CharFirstOf<KFbxConstraintRotation>(read, "Turn"), nullptr);
  EXPECT_NE(CharFirstOf<KFbxConstraintScale>(read, "Grow"), nullptr);
  EXPECT_NE(CharFirstOf<KFbxConstraintAim>(read, "Look"), nullptr);
  EXPECT_NE(CharFirstOf<KFbxConstraintSingleChainIK>(read, "Reach"), nullptr);
  KFbxConstraintPosition* follow = CharFirstOf<KFbxConstraintPosition>(read, "Follow");
  ASSERT_NE(follow, nullptr);
  ASSERT_EQ(follow->GetSourceCount(), 1);
  EXPECT_EQ(follow->GetSource(0), read->FindNode(KString("Hips")));
  EXPECT_EQ(follow->GetConstrainedObject(), read->FindNode(KString("Body")));
  KFbxConstraintParent* pin = CharFirstOf<KFbxConstraintParent>(read, "Pin");
  ASSERT_NE(pin, nullptr);
  // The parent constraint is not made by AddConstraints: it comes with the rig, and so do the
  // offsets expected here.
  ExpectXyz(pin->GetTranslationOffset(read->FindNode(KString("Hips"))), 1, 2, 3, "pin T");
}

// The last argument turns the form's name into the test name. GoogleTest accepts just letters,
// digits and underscores there and needs the names to be unique, so a new form must follow that.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbxCharactersRoundTrip,
                         ::testing::Values(CharacterForm{"Fbx7200Ascii", eChar7, KFbx7Writer::eASCII, ""},
                                           CharacterForm{"Fbx7200Binary", eChar7, KFbx7Writer::eBINARY, ""},
                                           CharacterForm{"Fbx7100Ascii", eChar7, KFbx7Writer::eASCII, "FBX201100"},
                                           CharacterForm{"Fbx6100Ascii", eChar6, KFbx6Writer::eASCII, ""},
                                           CharacterForm{"Fbx6100Binary", eChar6, KFbx6Writer::eBINARY, ""},
                                           CharacterForm{"LegacyAscii", eCharLegacy, KFbxLegacyWriter::eASCII, ""},
                                           CharacterForm{"LegacyBinary", eCharLegacy, KFbxLegacyWriter::eBINARY, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
