// The ASF and AMC readers through the kit's importer: the skeleton handed
// from the ASF import to the AMC import, its ownership option, the stacks of
// repeated AMC imports and the readers' document rows.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/KFbxAsfAmcFormats.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs a small ASF skeleton and AMC motion through import, export and a second import, and checks
// nodes, keys and error codes. The skeleton travels between the two formats inside the shared
// settings object, so the order matters: ASF first, then the ownership option turned off, then
// AMC. An AMC import names its stack after the file, without folder and extension, and the helpers
// find curves through that name. The two tests at the end call the skeleton code directly and need
// no fixture.
std::string FrontTakeOf(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

// The skeleton counts three bones: root, lhip and lfemur. lhip is 2 long and points down, so
// lfemur starts 2 file units below it. lhip has three rotation channels and lfemur one, which
// fixes how many values their AMC lines carry.
const char* const kFrontAsf =
    ":version 1.10\n:name Walker\n:units\n  mass 1.0\n  length 1\n  angle deg\n"
    ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n"
    ":bonedata\n"
    "  begin\n    id 1\n    name lhip\n    direction 0 -1 0\n    length 2\n    axis 0 0 0 XYZ\n"
    "    dof rx ry rz\n  end\n"
    "  begin\n    id 2\n    name lfemur\n    direction 1 0 0\n    length 12\n    axis 0 0 0 XYZ\n"
    "    dof rx\n  end\n"
    ":hierarchy\n  begin\n    root lhip\n    lhip lfemur\n  end\n";

// The six root values follow the order line of the ASF root, so root moves 0, 1, 2 in TX. The X
// angles 10, 20, 40 and 1, 4, 9 are unevenly spaced, which makes a shifted or dropped frame
// visible.
const char* const kFrontAmc =
    ":FULLY-SPECIFIED\n:DEGREES\n"
    "1\nroot 0 0 0 0 0 0\nlhip 10 0 0\nlfemur 1\n"
    "2\nroot 1 0 0 0 0 0\nlhip 20 0 0\nlfemur 4\n"
    "3\nroot 2 0 0 0 0 0\nlhip 40 0 0\nlfemur 9\n";

// A successful ASF import switches this on. While it is on, the next AMC read destroys the stored
// skeleton, so tests that want motion switch it off between the two imports.
const char* const kAsfOwnedOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned";

// Every test gets a new manager and a new settings object, so no skeleton stored by one test
// reaches another.
class KFbxAsfAmcFormatsTest : public ::testing::Test {
protected:
  void SetUp() override {
    KFbxMotionFormatsInitialize();
    manager = KFbxKitManager::Create();
    KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
    ASSERT_NE(registry, nullptr);
    // Registers the motion formats only when no ASF reader is known yet, so a registry that
    // already has them is not filled twice.
    if (registry->FindReaderByExtension("asf") < 0) KFbxRegisterMotionFormats(*registry);
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // Import and export options are both filled on the same object, because the round trip uses it
    // in both directions.
    for (int f = eKFbxExtraBvh; f < eKFbxExtraFormatCount; ++f) {
      KFbxGetExtraFormatRecords()[f].fillReader(settings);
      KFbxGetExtraFormatRecords()[f].fillWriter(settings);
    }
  }
  // The tests leave their scenes undeleted; the manager they were created with is destroyed here,
  // after the last use of any node pointer.
  void TearDown() override { manager->Destroy(); }

  // Adds the file to whatever scene already holds, which is how an AMC finds the nodes of an
  // earlier ASF. The importer is deleted on failure too, and Import is not tried when Initialize
  // fails.
  bool ImportInto(KFbxScene* scene, const char* path) {
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    const bool ok = importer->Initialize(path, -1, settings) && importer->Import(scene);
    importer->Delete();
    return ok;
  }
  // The reader's error code of an AMC import into scene (-1: success).
  int ReadAmc(KFbxScene* scene, const char* path) {
    // Drives the reader by hand because the tests need its error code and not just a bool. A file
    // that does not open gives -2, apart from the reader's own codes.
    KFbxAmcReader reader(manager, 0);
    reader.SetIOSettings(settings);
    if (!reader.OpenFileByName(path)) return -2;
    return reader.ReadDocument(scene) ? -1 : reader.GetStatus().GetLastErrorID();
  }
  // Returns -2 when the stack, its layer or the node is not found, -1 when the node has no curve
  // on that channel, and the key count otherwise. The last argument of KMotionChannelCurve is
  // false so that the lookup does not create the curve it is asked about.
  int RotationKeys(KFbxScene* scene, const char* stackName, const char* node, const char* channel) {
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, stackName);
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
    KFbxNode* found = scene->GetRootNode()->FindChild(node, true);
    if (!layer || !found) return -2;
    KFbxAnimCurve* curve = KMotionChannelCurve(found->LclRotation, layer, channel, false);
    return curve ? curve->GetKeyCount() : -1;
  }

  // The exporter's result for scene into path; the error text into text.
  bool ExportTo(KFbxScene* scene, const char* path, std::string* text = nullptr, int* code = nullptr) {
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    // Points at the extension inside path: in "/tmp/a.asf" the last dot is at 6, so the lookup
    // gets the text from 7, "asf". The path must contain a dot.
    const int writer = manager->GetIOFormatRegistry()->FindWriterByExtension(path + std::string(path).rfind('.') + 1);
    const bool ok = exporter->Initialize(path, writer, settings) && exporter->Export(scene);
    // Text and code are taken before Delete ends the exporter that holds them.
    if (text) *text = exporter->GetLastErrorText();
    if (code) *code = exporter->GetLastErrorID();
    exporter->Delete();
    return ok;
  }
  // Skeleton then motion into a new scene, the skeleton kept for the motion.
  KFbxScene* ImportPair(const char* asfPath, const char* amcPath) {
    // EXPECT is used because the ASSERT macros need a function that returns void.
    KFbxScene* scene = KFbxScene::Create(manager, "pair");
    EXPECT_TRUE(ImportInto(scene, asfPath));
    // This has to come after the ASF import, which would switch the option back on.
    settings->SetBoolOption(kAsfOwnedOption, false);
    EXPECT_TRUE(ImportInto(scene, amcPath));
    return scene;
  }
  // A rotation or translation channel's value at frame f (30 fps) in stack.
  double ValueAt(KFbxScene* scene, const char* stackName, const char* node, bool rotation, const char* channel, int f) {
    // A stack, layer or node that is not found gives 1e300, far from any expected value. A channel
    // without a curve gives 0.0, so the Y and Z of lfemur, which has only rx, can still be
    // compared. Frames count from 0: f = 2 is the third AMC frame.
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, stackName);
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
    KFbxNode* found = scene->GetRootNode()->FindChild(node, true);
    if (!layer || !found) return 1e300;
    KFbxAnimCurve* curve =
        KMotionChannelCurve(rotation ? found->LclRotation : found->LclTranslation, layer, channel, false);
    KTime time;
    time.SetSeconds(f / 30.0);
    return curve ? curve->Evaluate(time) : 0.0;
  }

  KFbxKitManager* manager = nullptr;
  // Carries the skeleton and its ownership flag from one import or export to the next, so the
  // order of calls on it matters.
  KFbxIOSettings* settings = nullptr;
};

// The reference node takes its prefix from the :name line of the file, and the leaf bone lfemur
// gets an extra end node.
TEST_F(KFbxAsfAmcFormatsTest, AsfImportsUnderItsReferenceAndHoldsTheSkeleton) {
  MotionTempFile asf(kFrontAsf, ".asf");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  ASSERT_TRUE(ImportInto(scene, asf.Path()));
  KFbxNode* reference = scene->GetRootNode()->FindChild("Walker:reference", false);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->GetChildCount(), 1);
  EXPECT_STREQ(reference->GetChild(0)->GetName(), "root");
  EXPECT_NE(reference->FindChild("lfemur_End", true), nullptr);
  // No take from a skeleton; the skeleton waits in the import options.
  EXPECT_FALSE(KFbxHasAnimStack(scene, FrontTakeOf(asf.Path()).c_str()));
  // The cast gives null both when nothing is stored and when the stored object is of another type,
  // so one check covers both.
  auto* holder = dynamic_cast<KFbxAsfSkeletonHolder*>(settings->GetImportMotionOptions().GetASFScene());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetSkeleton()->CountBones(), 3);
  // The default passed here is false, so a true result has to come from the import.
  EXPECT_TRUE(settings->GetBoolOption(kAsfOwnedOption, false));
}

TEST_F(KFbxAsfAmcFormatsTest, AmcNeedsTheSkeletonOfAnAsfImport) {
  MotionTempFile asf(kFrontAsf, ".asf");
  MotionTempFile amc(kFrontAmc, ".amc");
  // No ASF import before.
  EXPECT_EQ(ReadAmc(KFbxScene::Create(manager, "alone"), amc.Path()), 9);

  // The ASF import turns the ownership option on: the AMC options pass
  // destroys the skeleton.
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  ASSERT_TRUE(ImportInto(scene, asf.Path()));
  EXPECT_EQ(ReadAmc(scene, amc.Path()), 9);
  EXPECT_EQ(settings->GetImportMotionOptions().GetASFScene(), nullptr);

  // Turned off in between, the motion keys the skeleton's nodes.
  scene = KFbxScene::Create(manager, "keyed");
  ASSERT_TRUE(ImportInto(scene, asf.Path()));
  settings->SetBoolOption(kAsfOwnedOption, false);
  ASSERT_EQ(ReadAmc(scene, amc.Path()), -1);
  const std::string take = FrontTakeOf(amc.Path());
  EXPECT_EQ(RotationKeys(scene, take.c_str(), "lhip", "X"), 3);
  EXPECT_EQ(RotationKeys(scene, take.c_str(), "lfemur", "X"), 3);
  // The import also makes its new stack the active one of the scene.
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  EXPECT_EQ(std::string(active.Buffer()), take);

  // The same file again (through the importer): a second stack "T 1" on the
  // same nodes, no second skeleton.
  ASSERT_TRUE(ImportInto(scene, amc.Path()));
  // The ownership option is still off from the first AMC read, so the skeleton is there for a
  // second one. The stack name is taken, and the new stack gets " 1" appended.
  EXPECT_TRUE(KFbxHasAnimStack(scene, (take + " 1").c_str()));
  EXPECT_EQ(RotationKeys(scene, (take + " 1").c_str(), "lhip", "X"), 3);
  KFbxNode* reference = scene->GetRootNode()->FindChild("Walker:reference", false);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->GetChildCount(), 1);
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
}

TEST_F(KFbxAsfAmcFormatsTest, ReaderRows) {
  // This text breaks off after an empty root section. It still opens and passes the options pass;
  // ReadDocument is the step that reports it as corrupted.
  MotionTempFile bad(":version 1.10\n:root\n", ".asf");
  MotionTempFile good(kFrontAsf, ".asf");
  KFbxAsfReader reader(manager, 0);
  reader.SetIOSettings(settings);
  // Closing or reading options before any open fails with the same code, eFileNotOpened.
  EXPECT_FALSE(reader.CloseFile());
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.ReadOptions(true));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.OpenFileByName("/nonexistent/folder/walk.asf"));

  ASSERT_TRUE(reader.OpenFileByName(bad.Path()));
  ASSERT_TRUE(reader.ReadOptions(true));
  EXPECT_FALSE(reader.ReadDocument(KFbxScene::Create(manager, "bad")));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileCorrupted));

  // A second open closes the first file: the second is the one read.
  ASSERT_TRUE(reader.OpenFileByName(bad.Path()));
  ASSERT_TRUE(reader.OpenFileByName(good.Path()));
  // No scene gives 6 and a document that is not a scene gives 7. Neither refusal uses up the open
  // file, which is read successfully further down.
  EXPECT_FALSE(reader.ReadDocument(nullptr));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), 6);
  EXPECT_FALSE(reader.ReadDocument(KFbxDocument::Create(manager, "not a scene")));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), 7);
  // The options pass sets the ASF group; the reference option turned off
  // afterwards puts the root bone under the scene root.
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionCreateReferenceNode", false);
  ASSERT_TRUE(reader.ReadOptions(true));
  EXPECT_TRUE(settings->GetBoolOption("Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionCreateReferenceNode", false));
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionCreateReferenceNode", false);
  KFbxScene* scene = KFbxScene::Create(manager, "plain");
  ASSERT_TRUE(reader.ReadDocument(scene));
  EXPECT_NE(scene->GetRootNode()->FindChild("root", false), nullptr);
  EXPECT_TRUE(reader.CloseFile());
  EXPECT_FALSE(reader.IsFileOpen());
}

// The skeleton goes out and back as ASF and the motion as AMC, then both scenes are compared
// channel by channel.
TEST_F(KFbxAsfAmcFormatsTest, AsfAndAmcExportedAndImportedAgain) {
  MotionTempFile asf(kFrontAsf, ".asf");
  MotionTempFile amc(kFrontAmc, ".amc");
  KFbxScene* scene = ImportPair(asf.Path(), amc.Path());
  const std::string take = FrontTakeOf(amc.Path());
  // The writers look for a marked node as the root of what they export.
  scene->GetRootNode()->FindChild("root", true)->SetMarked(true);

  settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
  settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
  MotionTempFile asfOut("", ".asf");
  MotionTempFile amcOut("", ".amc");
  std::string text;
  ASSERT_TRUE(ExportTo(scene, asfOut.Path(), &text)) << text;
  EXPECT_TRUE(settings->GetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false));
  // An ASF export stores its skeleton for the AMC export just as an import does, and also claims
  // ownership. Left on, the AMC export below would lose the skeleton.
  settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
  ASSERT_TRUE(ExportTo(scene, amcOut.Path(), &text)) << text;
  const std::string asfText = asfOut.Read();
  EXPECT_NE(asfText.find(":name ASF\n"), std::string::npos) << asfText;
  EXPECT_NE(asfText.find("name lfemur\n"), std::string::npos) << asfText;
  // The static end node below lfemur is pruned.
  EXPECT_EQ(asfText.find("lfemur_End"), std::string::npos) << asfText;
  EXPECT_NE(amcOut.Read().find(":SAMPLES-PER-SECOND 30\n"), std::string::npos) << amcOut.Read();

  KFbxScene* back = ImportPair(asfOut.Path(), amcOut.Path());
  const std::string backTake = FrontTakeOf(amcOut.Path());
  KFbxNode* hip = back->GetRootNode()->FindChild("lhip", true);
  ASSERT_NE(hip, nullptr);
  // lhip starts at the root, so its offset is 0. lfemur starts at the end of lhip, 2 units down,
  // and with 2.54 cm to the unit its Y offset is -5.08.
  EXPECT_NEAR(hip->GetPivotVector(0, KFbxPivotSet::eRotationOffset)[1], 0.0, 1e-6);
  KFbxNode* femur = back->GetRootNode()->FindChild("lfemur", true);
  ASSERT_NE(femur, nullptr);
  EXPECT_NEAR(femur->GetPivotVector(0, KFbxPivotSet::eRotationOffset)[1], -2 * 2.54, 1e-6);
  // Values that a missing curve would not give.
  EXPECT_NEAR(ValueAt(back, backTake.c_str(), "lhip", true, "X", 2), 40.0, 1e-6);
  EXPECT_NEAR(ValueAt(back, backTake.c_str(), "lfemur", true, "X", 1), 4.0, 1e-6);
  // Shows that the root really moves, so that the translation comparison below does not match
  // zeros with zeros.
  EXPECT_GT(std::fabs(ValueAt(scene, take.c_str(), "root", false, "X", 2)), 1.0);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    for (const char* node : {"lhip", "lfemur"})
      for (const char* channel : {"X", "Y", "Z"})
        EXPECT_NEAR(ValueAt(back, backTake.c_str(), node, true, channel, f),
                    ValueAt(scene, take.c_str(), node, true, channel, f), 1e-6)
            << node << channel;
    EXPECT_NEAR(ValueAt(back, backTake.c_str(), "root", false, "X", f),
                ValueAt(scene, take.c_str(), "root", false, "X", f), 1e-6);
  }

  // A bone whose node has a post-rotation gets unbounded limits.
  hip = scene->GetRootNode()->FindChild("lhip", true);
  // Done last because it changes the scene that the comparisons above use as their reference.
  hip->SetPostRotation(0, KFbxVector4(0, 0, 5, 0));
  MotionTempFile post("", ".asf");
  ASSERT_TRUE(ExportTo(scene, post.Path(), &text)) << text;
  const std::string postText = post.Read();
  const size_t hipAt = postText.find("name lhip");
  ASSERT_NE(hipAt, std::string::npos);
  // Both searches start at lhip, which ties the unbounded block to the first limits entry after
  // that name and not to one of a later bone.
  EXPECT_EQ(postText.find("limits( -inf , inf )\n( -inf , inf )\n( -inf , inf )", hipAt),
            postText.find("limits", hipAt))
      << postText;
}

TEST_F(KFbxAsfAmcFormatsTest, WriterRefusals) {
  MotionTempFile out("", ".asf");
  MotionTempFile amcOut("", ".amc");
  // A scene root with two children: no single root.
  KFbxScene* scene = KFbxScene::Create(manager, "two");
  scene->GetRootNode()->AddChild(KFbxNode::Create(scene, "a"));
  scene->GetRootNode()->AddChild(KFbxNode::Create(scene, "b"));
  std::string text;
  int code = 0;
  // Both writers refuse with the same code and text. code starts at 0, so the 2 comes from the
  // exporter.
  for (const char* path : {out.Path(), amcOut.Path()}) {
    EXPECT_FALSE(ExportTo(scene, path, &text, &code));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text, "Scene must have a single root node.");
  }

  // Each child hangs under a valid marked root, so the export gets past the root search and fails
  // on the name. "root" is refused because the top bone is written under that name whatever its
  // node is called.
  const struct {
    const char* child;
    const char* message;
  } rows[] = {{"left arm", "Spaces are not allowed in ASF node names."},
              {"root", "Model name \"root\" is only allowed for the ASF root node."}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.child);
    KFbxScene* bad = KFbxScene::Create(manager, "bad");
    KFbxNode* top = KFbxNode::Create(bad, "Hips");
    top->SetMarked(true);
    bad->GetRootNode()->AddChild(top);
    top->AddChild(KFbxNode::Create(bad, row.child));
    EXPECT_FALSE(ExportTo(bad, out.Path(), &text, &code));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text, row.message);
  }

  // An AMC export without the skeleton of an ASF export.
  KFbxScene* single = KFbxScene::Create(manager, "single");
  KFbxNode* top = KFbxNode::Create(single, "Hips");
  top->SetMarked(true);
  single->GetRootNode()->AddChild(top);
  EXPECT_FALSE(ExportTo(single, amcOut.Path(), &text, &code));
  EXPECT_EQ(code, 6);
}

TEST(KAsfBuildFromSceneTest, RotationOrdersGiveTheirDofs) {
  const char* const expected[6] = {"rx ry rz", "rx rz ry", "ry rz rx", "ry rx rz", "rz rx ry", "rz ry rx"};
  // Indexed by the dof values themselves, where the rotations run rz, ry, rx after the three
  // translations.
  const char* const names[6] = {"tx", "ty", "tz", "rz", "ry", "rx"};
  for (int order = 0; order < 6; ++order) {
    // Slot 0 already holds a translation and has to survive; the rotation order fills the last
    // three slots of the four. Order 3, for example, gives "ry rx rz".
    int dofs[4] = {kAsfTx, -1, -1, -1};
    KAsfDofsFromRotationOrder(4, dofs, order);
    EXPECT_EQ(dofs[0], int(kAsfTx));
    EXPECT_EQ(std::string(names[dofs[1]]) + " " + names[dofs[2]] + " " + names[dofs[3]], expected[order]);
  }
}

// An ASF bone's children start where the bone ends. The legs start 10 to the left and right of the
// hips, so each needs a dummy bone to reach its start.
TEST(KAsfBuildFromSceneTest, DummyBonesWhereChildrenStartApartAndStaticLeavesPruned) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "legs");
  KFbxNode* hips = KFbxNode::Create(scene, "Hips");
  KFbxNode* left = KFbxNode::Create(scene, "LeftLeg");
  KFbxNode* right = KFbxNode::Create(scene, "RightLeg");
  KFbxNode* foot = KFbxNode::Create(scene, "LeftFoot");
  scene->GetRootNode()->AddChild(hips);
  hips->AddChild(left);
  hips->AddChild(right);
  left->AddChild(foot);
  left->SetRotationOffset(0, KFbxVector4(10, 0, 0, 1));
  right->SetRotationOffset(0, KFbxVector4(-10, 0, 0, 1));
  foot->SetRotationOffset(0, KFbxVector4(0, -40, 0, 1));
  // Order 5 is rz ry rx, so after three translations the dofs have Rz at index 3 and Rx at index
  // 5.
  left->SetRotationOrder(0, 5);

  KAsfSkeleton skeleton;
  const double scale[3] = {1, 1, 1};
  ASSERT_TRUE(skeleton.BuildFromScene(hips, nullptr, true, scale));
  EXPECT_STREQ(skeleton.GetName(), "ASF");
  KAsfBone* root = skeleton.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "root");
  ASSERT_EQ(root->children.size(), 2u);
  // The skeleton owns its bones; these raw pointers are valid only while it lives.
  KAsfBone* leftDummy = root->children[0].get();
  EXPECT_STREQ(leftDummy->name, "LeftLegDummy");
  // Lengths are divided by 2.54: the 10 of the offset becomes about 3.94, with the direction kept
  // as a unit vector along X.
  EXPECT_NEAR(leftDummy->length, 10 / 2.54, 1e-12);
  EXPECT_NEAR(leftDummy->direction[0], 1.0, 1e-12);
  EXPECT_STREQ(root->children[1]->name, "RightLegDummy");
  // RightLeg and LeftFoot: leaves of length 0 without keys.
  EXPECT_TRUE(root->children[1]->children.empty());
  ASSERT_EQ(leftDummy->children.size(), 1u);
  KAsfBone* leg = leftDummy->children[0].get();
  EXPECT_STREQ(leg->name, "LeftLeg");
  // The foot is pruned, but its offset of 40 downwards lives on as the length and direction of
  // LeftLeg.
  EXPECT_TRUE(leg->children.empty());
  EXPECT_NEAR(leg->length, 40 / 2.54, 1e-12);
  EXPECT_NEAR(leg->direction[1], -1.0, 1e-12);
  ASSERT_EQ(leg->dofCount, 6);
  EXPECT_EQ(leg->dofs[3], int(kAsfRz));
  EXPECT_EQ(leg->dofs[5], int(kAsfRx));
  manager->Destroy();
}

}  // namespace
