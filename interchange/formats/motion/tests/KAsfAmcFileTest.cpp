/*
 * Checks the ASF skeleton reader and writer and the AMC motion reader and writer on small texts
 * that are put into temporary files, because the readers open files by path. AsfRead parses a
 * skeleton, and AmcFixture reads motion onto the bones of such a skeleton, whose curves the tests
 * then inspect. The skeleton has to come first, as its dof lists say which channel each number of
 * a motion line belongs to. Reader messages land in one list shared by the whole process and
 * cleared at the start of each AsfRead and each fixture Read, so they must be checked before the
 * next read.
 */
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KAmcFile.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The callback receives nothing but the text, with no pointer to a test object, so the messages
// have to go to a list that a plain function can reach.
std::vector<std::string>& AsfMessages() {
  static std::vector<std::string> messages;
  return messages;
}
// Stores a copy, so the list does not depend on how long the reader keeps its message buffer.
void AsfCollect(const char* message) { AsfMessages().emplace_back(message); }

// A root, two chained bones (lhip -> lfemur) and one bone in no hierarchy line.
std::string AsfText(const std::string& units = "  mass 1.0\n  length 1\n  angle deg\n",
                    const std::string& femurDof = "rx ry rz", const std::string& extraBone = "") {
  // Each parameter replaces or extends one section: units follows ":units", femurDof completes
  // lfemur's dof line, and extraBone goes behind the last bone while still inside ":bonedata". The
  // three limits of lhip pair with its dofs in the order they are listed, so (-10 10) belongs to
  // rz, (-inf inf) to ry and (-5 inf) to rx.
  return "# skeleton\n:version 1.10\n:name Test\n:units\n" + units +
         ":documentation\n  free text\n"
         ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 1 2 3\n  orientation 0 0 0\n"
         ":bonedata\n"
         "  begin\n    id 1\n    name lhip\n    direction 0 -1 0\n    length 2\n    axis 0 0 20 XYZ\n"
         "    dof rz ry rx\n    limits (-10 10)\n      (-inf inf)\n      (-5 inf)\n  end\n"
         "  begin\n    id 2\n    name lfemur\n    direction 1 0 0\n    length 12\n    axis 0 0 0 XYZ\n"
         "    dof " +
         femurDof +
         "\n  end\n"
         "  begin\n    id 3\n    name loose\n    direction 0 0 1\n    length 1\n    axis 0 0 0 XYZ\n  end\n" +
         extraBone + ":hierarchy\n  begin\n    root lhip\n    lhip lfemur\n  end\n";
}

// A root and a chain of bones, each the child of the one before; the
// hierarchy lists the chain from the root down or from its end up.
std::string AsfChain(int bones, bool fromTheEnd) {
  std::string text = ":version 1.10\n:name Chain\n:root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n:bonedata\n";
  for (int i = 0; i < bones; ++i)
    text += "  begin\n    name b" + std::to_string(i) + "\n    direction 0 1 0\n    length 1\n  end\n";
  // For bones = 3 the lines are "root b0", "b0 b1" and "b1 b2", one link each.
  std::vector<std::string> lines{"    root b0\n"};
  for (int i = 1; i < bones; ++i)
    lines.push_back("    b" + std::to_string(i - 1) + " b" + std::to_string(i) + "\n");
  // Reversed, the deep end is joined first, so a depth check has to take the bones already hanging
  // below a joined bone into account and not just its distance from the root.
  if (fromTheEnd) std::reverse(lines.begin(), lines.end());
  text += ":hierarchy\n  begin\n";
  for (const std::string& line : lines)
    text += line;
  return text + "  end\n";
}

// Does the whole parse in the constructor; test ok before using the skeleton. The temporary file
// and the reader are gone when the constructor returns, and only the skeleton stays.
struct AsfRead {
  KAsfSkeleton skeleton;
  bool ok = false;
  AsfRead(const std::string& text, bool collapse = false, bool t = true, bool r = true) {
    MotionTempFile file(text, ".asf");
    KAsfFile asf(true);
    AsfMessages().clear();
    asf.SetWarningCallback(AsfCollect);
    asf.SetErrorCallback(AsfCollect);
    ok = asf.Open(file.Path(), "r") && asf.Read(&skeleton, collapse, t, r);
  }
};

// True only when exactly one message contains the text, so a warning that is reported twice fails
// the check just as a missing one does.
bool AsfSaw(const std::string& text) {
  int n = 0;
  for (auto& m : AsfMessages())
    n += m.find(text) != std::string::npos;
  return n == 1;
}

TEST(KAsfFileTest, ReadsUnitsBonesAndHierarchy) {
  AsfRead read(AsfText("  length 0.45\n  angle rad\n"));
  ASSERT_TRUE(read.ok);
  EXPECT_STREQ(read.skeleton.GetName(), "Test");
  // Radians into degrees: 180 / pi.
  EXPECT_DOUBLE_EQ(read.skeleton.angleFactor, 57.29577951308232);
  KAsfBone* root = read.skeleton.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->dofCount, 6);
  KAsfBone* femur = read.skeleton.FindByName("lfemur");
  KAsfBone* hip = read.skeleton.FindByName("lhip");
  KAsfBone* loose = read.skeleton.FindByName("loose");
  ASSERT_TRUE(femur && hip && loose);
  // File lengths are inches divided by the length unit, turned into centimetres: 12 x 2.54 / 0.45
  // is about 67.73.
  EXPECT_NEAR(femur->length, 12 * 2.54 / 0.45, 1e-12);
  EXPECT_EQ(femur->parent, hip);
  EXPECT_EQ(loose->parent, root);  // in no hierarchy line
  EXPECT_EQ(hip->parent, root);
  // limits: rz active both ways, ry open, rx minimum only
  EXPECT_TRUE(hip->minActive[kAsfRz] && hip->maxActive[kAsfRz]);
  EXPECT_DOUBLE_EQ(hip->limitMin[kAsfRz], -10.0);
  // An infinite bound is stored as an inactive flag, not as a very large number.
  EXPECT_FALSE(hip->minActive[kAsfRy] || hip->maxActive[kAsfRy]);
  EXPECT_TRUE(hip->minActive[kAsfRx]);
  EXPECT_FALSE(hip->maxActive[kAsfRx]);
}

TEST(KAsfFileTest, RotationOrderFromDofs) {
  struct Case {
    std::vector<int> dofs;
    int order;
  };
  const Case cases[] = {{{kAsfRx, kAsfRy, kAsfRz}, 0},
                        {{kAsfRz, kAsfRy, kAsfRx}, 10},
                        {{kAsfRy, kAsfRz, kAsfRx}, 4},
                        {{kAsfTx, kAsfTy, kAsfTz}, 0},
                        {{}, 0},
                        {{kAsfRx, kAsfRz, kAsfRy}, 2}};
  // Rotation dofs alone decide the result: a list of translations gives 0, as does an empty one.
  // For the empty vector data() may be null, so the function must not read through the pointer
  // when the count is 0.
  for (const Case& c : cases)
    EXPECT_EQ(KAsfRotationOrderFromDofs(int(c.dofs.size()), c.dofs.data()), c.order) << c.dofs.size();
}

TEST(KAsfFileTest, RefusalsAndWarnings) {
  const std::string forbidden = "  begin\n    name root\n    direction 1 0 0\n    length 1\n  end\n";
  const std::string noLength = "  begin\n    name x\n    direction 1 0 0\n  end\n";
  struct Case {
    const char* name;
    std::string text;
    // A row with ok true and a message expects a warning that does not stop the read. An empty
    // message means that the messages are not checked.
    bool ok;
    const char* message;
  };
  std::string hugeVersion = AsfText();
  // find returns the first "1.10", which is the one on the version line. The long run of digits
  // must end in a warning, with the rest of the skeleton still read.
  hugeVersion.replace(hugeVersion.find("1.10"), 4, "888888888888888888888888888888888888888888888888888888888881.10");
  // Seven dofs pass even though rx appears twice, so the limit is on the count and not on repeats.
  // In the chain listed from its end, b1 already carries b2 to b255 when it is joined to b0; that
  // makes 256 bones, or 257 levels with the root, and so the refusal names b1 under b0 before the
  // line "root b0" is reached.
  const Case cases[] = {
      {"huge version", hugeVersion, true, "Bad File format version"},
      {"bone named root", AsfText("  length 1\n", "rx", forbidden), false, "Forbidden bone name"},
      {"bone without length", AsfText("  length 1\n", "rx", noLength), false, "Bone has no length"},
      {"eight dofs", AsfText("  length 1\n", "rx ry rz tx ty tz rx ry"), false, "Too many degrees of freedom"},
      {"seven dofs", AsfText("  length 1\n", "rx ry rz tx ty tz rx"), true, ""},
      {"unknown dof l", AsfText("  length 1\n", "rx l"), true, "Unknown degree of freedom (l)"},
      {"bad bonedata line", AsfText("  length 1\n", "rx", "  stray words\n"), true, "Begin/End keyword expected"},
      {"unknown angle unit", AsfText("  angle grad\n"), true, "Unknown angle unit"},
      {"cut off bone", ":root\n  order TX\n:bonedata\n  begin\n    name a\n", false, "Unexpected end of file"},
      {"no root", ":name x\n", false, ""},
      // The root and 255 bones below it fill the 256 levels a skeleton may
      // have; one more is refused (the walks over the bones recurse), also
      // when the chain is joined from its end up.
      {"255 chained bones", AsfChain(255, false), true, ""},
      {"256 chained bones", AsfChain(256, false), false, "nests deeper than 256 levels (b255 under b254)"},
      {"256 chained bones from the end", AsfChain(256, true), false, "nests deeper than 256 levels (b1 under b0)"},
      {"20000 chained bones", AsfChain(20000, false), false, "nests deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    AsfRead read(c.text);
    EXPECT_EQ(read.ok, c.ok) << c.name;
    if (*c.message) {
      EXPECT_TRUE(AsfSaw(c.message)) << c.name;
    }
    if (!c.ok) {
      // A refused file leaves no root behind, so a caller cannot pick up a half-built skeleton.
      EXPECT_EQ(read.skeleton.GetRoot(), nullptr) << c.name;
    }
  }
}

TEST(KAsfFileTest, LongNamesAreCut) {
  const std::string longName(300, 'n');
  AsfRead read(
      AsfText("  length 1\n", "rx", "  begin\n    name " + longName + "\n    direction 1 0 0\n    length 1\n  end\n"));
  ASSERT_TRUE(read.ok);
  // The 300-character name does not fail the read, and the bone is found under its first 50
  // characters.
  EXPECT_NE(read.skeleton.FindByName(std::string(50, 'n').c_str()), nullptr);
}

TEST(KAsfFileTest, NodesWithBaseInPivotsAndEndSite) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  AsfRead read(AsfText("  length 2.54\n"));  // file lengths in centimetres
  ASSERT_TRUE(read.ok);
  KFbxNode* root = read.skeleton.CreateNodes(scene, nullptr, false, true, true);
  ASSERT_NE(root, nullptr);
  // The test attaches the root to the scene itself; CreateNodes was given no animation layer here.
  scene->GetRootNode()->AddChild(root);
  KFbxNode* femur = root->FindChild("lfemur");
  KFbxNode* end = root->FindChild("lfemur_End");
  KFbxNode* hip = root->FindChild("lhip");
  ASSERT_TRUE(femur && end && hip);
  EXPECT_EQ(end->GetParent(), femur);
  KFbxVector4 offset = end->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  // The end node sits at direction times length from its bone: (1, 0, 0) x 12.
  EXPECT_NEAR(offset[0], 12.0, 1e-9);
  EXPECT_NEAR(offset[1], 0.0, 1e-9);
  // the femur starts at the end of the hip (length 2 down), in the hip's axis frame
  offset = femur->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  // The hip's tail is (0, -2, 0) in the skeleton's frame. Turned back by the hip's axis of 20
  // degrees about Z, it becomes (-2 sin 20, -2 cos 20), about (-0.684, -1.879).
  const double c = std::cos(20.0 * M_PI / 180.0), s = std::sin(20.0 * M_PI / 180.0);
  EXPECT_NEAR(offset[0], -2.0 * s, 1e-9);
  EXPECT_NEAR(offset[1], -2.0 * c, 1e-9);
  KFbxVector4 pre = hip->GetPivotVector(0, KFbxPivotSet::ePreRotation);
  // The bone's axis goes into the pre-rotation, so the animated rotation is left free for the
  // motion values.
  EXPECT_NEAR(pre[2], 20.0, 1e-9);
  // Filled with ones so that a zero read back must come from the property. The bone's place is
  // held by the rotation offset, and the local translation stays 0.
  double translation[3] = {1, 1, 1};
  femur->LclTranslation.GetValue(&translation, eKFbxVector);
  EXPECT_EQ(translation[0], 0.0);
  manager->Destroy();
}

TEST(KAsfFileTest, WriteThenReadAgain) {
  AsfRead read(AsfText("  length 2.54\n"));
  ASSERT_TRUE(read.ok);
  read.skeleton.FindByName("lfemur")->postRotation = true;
  MotionTempFile out("", ".asf");
  {
    KAsfFile asf;
    ASSERT_TRUE(asf.Open(out.Path(), "w"));
    asf.Write(&read.skeleton);
    // The file has to be closed before its text is read back below.
    asf.Close();
  }
  const std::string text = out.Read();
  // One pair per dof in the order rz, ry, rx. A side that is not active is written as an infinity,
  // so reading it again gives an inactive flag.
  EXPECT_NE(text.find("limits( -10.000000 , 10.000000 )\n( -inf , inf )\n( -5.000000 , inf )\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  order  tx ty tz rx ry rz\n"), std::string::npos) << text;
  AsfRead again(text);
  ASSERT_TRUE(again.ok);
  for (const char* name : {"lhip", "lfemur", "loose"}) {
    KAsfBone* a = read.skeleton.FindByName(name);
    KAsfBone* b = again.skeleton.FindByName(name);
    ASSERT_TRUE(a && b) << name;
    // The text above shows six decimals, so the values can only agree to about 1e-6.
    EXPECT_NEAR(a->length, b->length, 1e-6) << name;
    // The two skeletons own different bone objects, so parents are compared by name and not by
    // pointer.
    EXPECT_STREQ(a->parent->name, b->parent->name);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a->direction[c], b->direction[c], 1e-6) << name;
    ASSERT_EQ(a->dofCount, b->dofCount);
    for (int i = 0; i < a->dofCount; ++i)
      EXPECT_EQ(a->dofs[i], b->dofs[i]);
  }
  // the post-rotation bone's limits went out open
  EXPECT_FALSE(again.skeleton.FindByName("lfemur")->minActive[kAsfRx]);
}

// ---- AMC

struct AmcFixture : ::testing::Test {
  // Members are initialised in the order they are declared. The settings and the scene are created
  // from the manager, so it must stay first.
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  AsfRead asf{AsfText()};
  void SetUp() override {
    KFbxGetExtraFormatRecords()[eKFbxExtraAmc].fillReader(settings);
    ASSERT_TRUE(asf.ok);
  }
  void TearDown() override { manager->Destroy(); }
  // Reads motion onto the fixture's skeleton. Without scanFirst the options stay as the test left
  // them. False can come from Open, Scan or Read, so a test that expects a refusal should check
  // the message as well.
  bool Read(const std::string& text, bool scanFirst = true) {
    MotionTempFile file(text, ".amc");
    KAmcFile amc(true);
    AsfMessages().clear();
    amc.SetErrorCallback(AsfCollect);
    amc.SetSettings(settings);
    if (!amc.Open(file.Path(), "r")) return false;
    if (scanFirst && !amc.Scan()) return false;
    return amc.Read(scene, &asf.skeleton, true, true);
  }
  // Indices 0 to 2 are the X, Y, Z translation and 3 to 5 the rotation. The bone must exist, since
  // the lookup result is used unchecked; the curve itself may be null.
  KFbxAnimCurve* Curve(const char* bone, int c) { return asf.skeleton.FindByName(bone)->curves[c]; }
};

// Frame 2, for example, reads "root 2 2 3 2 0 0", "lhip 12 20 30 40" and "lfemur 10". On purpose,
// lhip gets one value more than its three dofs and lfemur two fewer.
std::string AmcFrames(int count, const std::string& header = ":FULLY-SPECIFIED\n:DEGREES\n") {
  std::string text = "# motion\n" + header;
  for (int f = 1; f <= count; ++f) {
    const std::string n = std::to_string(f);
    text += n + "\nroot " + n + " 2 3 " + n + " 0 0\nlhip " + std::to_string(10 + f) + " 20 30 40\nlfemur " +
            std::to_string(5 * f) + "\n";
  }
  return text;
}

TEST_F(AmcFixture, KeysRawAnglesAndTranslations) {
  ASSERT_TRUE(Read(AmcFrames(3)));
  KTime period;
  // The text gives no sample rate, and the keys are expected at 30 frames per second.
  period.SetSeconds(1.0 / 30.0);
  const KTime t0, t1 = period, t2 = period * 2;
  KFbxAnimCurve* rootTx = Curve("root", 0);
  ASSERT_NE(rootTx, nullptr);
  EXPECT_EQ(rootTx->GetKeyCount(), 3);
  EXPECT_EQ(rootTx->GetKeyTime(2).Get(), t2.Get());
  EXPECT_NEAR(rootTx->Evaluate(t0), 2.54, 1e-5);  // length unit 1: inches into cm
  // The root's ty is 2 in each frame: 2 x 2.54 = 5.08.
  EXPECT_NEAR(Curve("root", 1)->Evaluate(t1), 5.08, 1e-5);
  EXPECT_NEAR(Curve("root", 3)->Evaluate(t2), 3.0, 1e-5);
  // lhip: dof rz ry rx, a fourth value ignored, raw angles
  EXPECT_NEAR(Curve("lhip", 5)->Evaluate(t0), 11.0, 1e-5);
  // The values of lhip follow its dof order rz ry rx, so the first goes to curve 5, the second to
  // curve 4 and the third to curve 3.
  EXPECT_NEAR(Curve("lhip", 4)->Evaluate(t1), 20.0, 1e-5);
  EXPECT_NEAR(Curve("lhip", 3)->Evaluate(t2), 30.0, 1e-5);
  EXPECT_EQ(Curve("lhip", 0), nullptr);  // no translation dofs
  // lfemur: one value, the others 0
  EXPECT_NEAR(Curve("lfemur", 3)->Evaluate(t1), 10.0, 1e-5);
  EXPECT_NEAR(Curve("lfemur", 4)->Evaluate(t1), 0.0, 1e-5);
}

TEST_F(AmcFixture, FrameRangeLimitAndOneFrame) {
  // frames numbered 1..10 with the range 30-39 at 30 fps: frame 1 at 1 s, frame 10 at 1.3 s
  ASSERT_TRUE(Read(AmcFrames(10, ":SAMPLES-PER-SECOND 30\n:FRAME-RANGE 30-39\n")));
  KFbxAnimCurve* rx = Curve("root", 3);
  ASSERT_EQ(rx->GetKeyCount(), 10);
  EXPECT_NEAR(rx->GetKeyTime(0).GetSeconds(), 1.0, 1e-9);
  // Frame f lies at (29 + f) / 30 s: the range gives the start, and the numbers in the file count
  // on from it.
  EXPECT_NEAR(rx->GetKeyTime(9).GetSeconds(), 1.3, 1e-9);

  // Start and count are set by hand and the next read skips the scan, so these values decide: only
  // 10 of the 15 frames become keys.
  settings->SetTimeOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", KTime());
  settings->SetIntOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 10);
  ASSERT_TRUE(Read(AmcFrames(15), false));
  EXPECT_EQ(Curve("root", 3)->GetKeyCount(), 10);

  // A single frame is a pose and makes no curves. The curves of the earlier reads must be gone
  // from the bones too, or these checks would find them.
  ASSERT_TRUE(Read(AmcFrames(1)));
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(Curve("root", c), nullptr) << c;
}

TEST_F(AmcFixture, KeysOfALongMotionShareOneRecordPerCurve) {
  // Past the sharing threshold the import's key bracket merges equal records.
  ASSERT_TRUE(Read(AmcFrames(40)));
  for (int c : {0, 3}) {
    const KFCurve* curve = Curve("root", c)->GetKFCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 40);
    // Compares the attr of each key with that of the first, so this is about sharing one record
    // and not about records with equal contents.
    for (int i = 1; i < 40; ++i)
      EXPECT_EQ(curve->KeyAddress(i).attr, curve->KeyAddress(0).attr) << "curve " << c << " key " << i;
    EXPECT_TRUE(curve->IsStorageConsistent());
    // Depth 0 means that each modify bracket opened during the import was closed again.
    EXPECT_EQ(curve->GetModifyDepth(), 0);
  }
}

TEST_F(AmcFixture, Refusals) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // A second root line within a frame is not taken as the start of a new frame but refused as an
  // unknown bone name.
  const Case cases[] = {
      {"firstframe indexed", ":FORMAT FIRSTFRAME-INDEXED\n1\nroot 0 0 0 0 0 0\n", "Unsupported DOF line format"},
      {"root twice", "1\nroot 0 0 0 0 0 0\nroot 0 0 0 0 0 0\n", "Unknown bone name (root)"},
      {"unknown bone", "1\nnobody 1\n", "Unknown bone name (nobody)"},
      {"keyword last", "1\nroot 0 0 0 0 0 0\n:DEGREES\n", "Unexpected end of file"},
  };
  for (const Case& c : cases) {
    // Read without the scan, so that the refusal comes from the reading pass itself.
    EXPECT_FALSE(Read(c.text, false)) << c.name;
    EXPECT_TRUE(AsfSaw(c.message)) << c.name;
  }
  // the scan refuses the format too, and accepts other values
  MotionTempFile bad(cases[0].text, ".amc");
  KAmcFile amc;
  ASSERT_TRUE(amc.Open(bad.Path(), "r"));
  EXPECT_FALSE(amc.Scan());
  EXPECT_TRUE(Read(":FORMAT OTHER\n" + AmcFrames(2), false));
}

TEST_F(AmcFixture, ExportGivesBackTheImportedValues) {
  KFbxCreateAnimStack(scene, "T");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "T");
  ASSERT_NE(stack, nullptr);
  // The new stack is expected to hold a layer already; the nodes and curves below need one.
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  ASSERT_NE(layer, nullptr);
  // The order matters here: nodes are made on the layer, the motion is read onto the bones, the
  // nodes are updated from them, and the root's curves are taken back from its node before
  // anything is written.
  KFbxNode* rootNode = asf.skeleton.CreateNodes(scene, layer, false, true, true);
  ASSERT_NE(rootNode, nullptr);
  scene->GetRootNode()->AddChild(rootNode);
  ASSERT_TRUE(Read(AmcFrames(3)));
  asf.skeleton.UpdateNodes(scene, scene->GetRootNode(), layer, false, true, true);
  ASSERT_TRUE(asf.skeleton.TakeRootCurves(rootNode, layer));
  MotionTempFile out("", ".amc");
  {
    KAmcFile amc;
    ASSERT_TRUE(amc.Open(out.Path(), "w"));
    KTime period;
    period.SetSeconds(1.0 / 30.0);
    // Frame f is sampled at f periods and numbered f + 1, which matches the numbers 1 to 3 in the
    // expected text.
    for (int f = 0; f < 3; ++f)
      amc.WriteFrame(&asf.skeleton, period * f, f + 1, nullptr);
    amc.Close();
  }
  std::istringstream written(out.Read());
  std::istringstream expected(AmcFrames(3, ""));
  std::string want, got;
  std::getline(expected, want);  // the comment line
  while (std::getline(expected, want)) {
    ASSERT_TRUE(std::getline(written, got)) << want;
    std::istringstream a(want), b(got);
    std::string nameA, nameB;
    a >> nameA;
    b >> nameB;
    EXPECT_EQ(nameA, nameB);
    // A line that holds just the frame number has that number as its name and 0 dofs, so nothing
    // but the number is compared.
    const int dofs = nameA == "root" ? 6 : nameA == "lhip" ? 3 : nameA == "lfemur" ? 3 : 0;
    std::vector<double> va, vb;
    double v = 0.0;
    while (a >> v)
      va.push_back(v);
    while (b >> v)
      vb.push_back(v);
    // Brings the source line to what the writer gives: lhip loses its fourth value, 40, and lfemur
    // is padded from one value to three with zeros.
    va.resize(size_t(dofs), 0.0);
    ASSERT_EQ(vb.size(), size_t(dofs)) << got;
    for (int i = 0; i < dofs; ++i)
      EXPECT_NEAR(va[size_t(i)], vb[size_t(i)], 1e-4) << want << " | " << got;
  }
}

TEST(KAmcFileTest, WritesHeader) {
  MotionTempFile out("", ".amc");
  {
    KAmcFile amc;
    ASSERT_TRUE(amc.Open(out.Path(), "w"));
    amc.WriteHeader(true, 120, true, 1, 40);
    amc.Close();
  }
  // The rate and the range appear first, followed by the two flag lines; the whole text is
  // compared, so the order of the lines counts.
  EXPECT_EQ(out.Read(), ":SAMPLES-PER-SECOND 120\n:FRAME-RANGE 1-40\n:FULLY-SPECIFIED\n:DEGREES\n");
}

}  // namespace
