// Takes of the FBX 6 and legacy readers: time warps, extra layers, the
// layer and time-warp merge, take offsets and switcher take data, over files
// of the 6.1 and legacy writers with the take blocks edited by the test; and
// the FBX 6 reader's animation fix-up for blend-shape percentages.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// One second is 46186158000 ticks, so a frame at 30 per second is 1539538600 ticks with no
// remainder. Frame 10 is 15395386000, the key time written literally in the take texts below;
// changing the rate here would part the two.
KTime TakesFrame(int frame) { return KTime(46186158000LL / 30 * frame); }

// Time warp 3 runs at double speed over the first second.
const char kTakesTimeWarps[] =
    "TimeWarps:  {\nVersion: 100\nTW: 3 {\nChannel: \"Fast\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 2\n"
    "Key: 0,0,L,46186158000,2,L\n}\n}\n}\n";
// Layer 1 adds 5 to X from frame 10; layer 2 adds 7 to Y.
const char kTakesLayers[] =
    "LayerChannel: \"T\" {\nChannel: \"X\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 1\nKey: 15395386000,5,L\n}\n"
    "Channel: \"Y\" {\nDefault: 0\n}\nChannel: \"Z\" {\nDefault: 0\n}\n"
    "LayerID: 1\nLayerType: 1\nLayerChannel: \"T\" {\nChannel: \"X\" {\nDefault: 0\n}\n"
    "Channel: \"Y\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 1\nKey: 15395386000,7,L\n}\n"
    "Channel: \"Z\" {\nDefault: 0\n}\nLayerID: 2\nLayerType: 1\n}\n}\n";

// Inserts text after the first line of the takes section holding head.
std::string TakesInsertAfter(const std::string& text, const std::string& head, const std::string& insert) {
  // The search starts at the takes section because the same words can also occur earlier in the
  // file. Only the first match is edited, so a second insert after the same head lands in front of
  // the first one.
  const size_t at = text.find(head, text.find("\nTakes:"));
  EXPECT_NE(at, std::string::npos) << head;
  // EXPECT_NE records the failure but does not leave the function. Going on would put the insert
  // at the front of the file, since npos + 1 is 0, so the text is returned unedited.
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at);
  return text.substr(0, end + 1) + insert + text.substr(end + 1);
}

// One variation of the round trip in Read. Most members change the text of the written file, but
// merge is set as a reader option and deselected on the take entry. The case tables fill the
// members by position, so a new one belongs at the end with a default.
struct TakesEdit {
  const char* label;
  bool timeWarp;
  bool layers;
  bool merge;
  bool thumbnail = false;
  bool deselected = false;
  // The take's object block names its type by another class's type name.
  const char* objectType = nullptr;
  // A channel "W", which "Lcl Translation" does not have, with a key of
  // value 9: 1 in the base "T", 2 there and first in the first layer, 3 first
  // in the first layer only.
  int unknownChannels = 0;
};

// Inserted as the first channel of its block, so it pushes X, Y and Z down one place. Code that
// paired channels by position instead of by name would then mix up their values.
const char kTakesUnknownChannel[] =
    "Channel: \"W\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 1\nKey: 15395386000,9,L\n}\n";

// A 64 x 64 RGB take thumbnail whose bytes count 0, 1, 2 ... modulo 256.
std::string TakesThumbnail() {
  // The image data is one line of 64 * 64 * 3 = 12288 numbers, with a comma before each but the
  // first. The size and the loop bound must change together.
  std::string text = "Thumbnail:  {\nVersion: 100\nFormat: 0\nSize: 64\nImageEncoding: 0\nImageData: ";
  for (int i = 0; i < 64 * 64 * 3; ++i)
    text += (i ? "," : "") + std::to_string(i % 256);
  return text + "\n}\n";
}

}  // namespace

// Tests here write a small scene as ASCII, edit the text of its take and hand the result to a
// reader object directly. Driving the reader without the importer lets a test change the take
// entry between the reading of the options and the reading of the document.
class KitFbxReaderTakesTest : public KitFbx6WriterTest {
protected:
  // The base class goes first because the settings are created with its manager. Both reader
  // generations are registered, since the parameterized tests run over each of them.
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
    KFbxLegacyReaderInitialize();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }

  // A node "N" whose "Lcl Translation" X has keys at frames 10 and 20.
  KFbxScene* MakeScene() {
    // X holds 1 up to frame 10, rises linearly to 2 at frame 20 and stays there. Y and Z get no
    // keys. The expected values of the offset, layer and time-warp tests all derive from these two
    // keys.
    KFbxScene* scene = KFbxScene::Create(mManager, "takes");
    KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "N", KFbxNull::Create(scene, "NAttr"));
    KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
    KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(layer, "T", "X", true);
    for (auto [frame, value] : {std::pair{10, 1.0}, std::pair{20, 2.0}}) {
      const int index = x->KeyAdd(TakesFrame(frame));
      x->KeySet(index, TakesFrame(frame), value, KFCURVE_INTERPOLATION_LINEAR);
    }
    const KString active("Take 001");
    scene->ActiveAnimStackName.SetValue(&active, eKFbxString);
    return scene;
  }

  // Binary mode keeps the line ends as written, so the edited copy differs from the original only
  // by the edits. A file that can't be opened gives an empty string, which the head search then
  // reports.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Shared by every Read of one test, so an option set for one case would last into the next. Read
  // therefore sets the merge option each time, also when it is false.
  KFbxIOSettings* mSettings = nullptr;
  KString mWarnings;  // the last read's

  // Writes the scene in the reader's generation (6.1 or legacy 5800 ASCII),
  // applies the edit to the take block and reads it back with the reader
  // itself; kind/offset set the take entry's offset before the read.
  KFbxScene* Read(bool legacy, const TakesEdit& edit, int kind = 1, KTime offset = KTime(0)) {
    // Both writers are asked for ASCII because the edits below are text searches and inserts.
    const std::string written = legacy ? WriteLegacy(MakeScene(), "w5.fbx", KFbxLegacyWriter::eASCII)
                                       : Write6(MakeScene(), "w6.fbx", KFbx6Writer::eASCII, "");
    std::string text = ReadFile(written);
    if (edit.timeWarp) {
      // The two inserts belong together: the first defines time warp 3 in the take, the second
      // makes channel "T" refer to it by that number.
      text = TakesInsertAfter(text, "ReferenceTime:", kTakesTimeWarps);
      text = TakesInsertAfter(text, "Channel: \"T\" {", "TimeWarpID: 3\n");
    }
    // This must come before the unknown channels, whose layer variant looks for the "LayerChannel"
    // line that this insert brings in. Layer 2 is nested inside the block of layer 1, so the first
    // such line found is that of layer 1.
    if (edit.layers) text = TakesInsertAfter(text, "Channel: \"T\" {", kTakesLayers);
    if (edit.unknownChannels == 1 || edit.unknownChannels == 2)
      text = TakesInsertAfter(text, "Channel: \"T\" {", kTakesUnknownChannel);
    // Values 2 and 3 reach this line and need the layers edit as well; without it the head is not
    // found and the test fails.
    if (edit.unknownChannels > 1) text = TakesInsertAfter(text, "LayerChannel: \"T\" {", kTakesUnknownChannel);
    if (edit.thumbnail) text = TakesInsertAfter(text, "ReferenceTime:", TakesThumbnail());
    if (edit.objectType) {
      // The search starts at the takes section, so the definition of the node under the objects
      // keeps its type and only the take's reference to it changes.
      const size_t at = text.find("Model: \"Model::N\"", text.find("\nTakes:"));
      EXPECT_NE(at, std::string::npos);
      // 5 is the length of "Model", the word before the colon. With "NodeAttribute" the line
      // becomes NodeAttribute: "Model::N", so the object's name is untouched.
      if (at != std::string::npos) text.replace(at, 5, edit.objectType);
    }
    const std::string path = (mDir / "edited.fbx").string();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the reader opens it.
    std::ofstream(path, std::ios::binary) << text;
    // The casts give both branches of the conditional the same type, as two different derived
    // pointers would not combine by themselves.
    KFbxReader* reader = legacy ? static_cast<KFbxReader*>(KFbxNew<KFbxLegacyReader>(mManager, nullptr, 0))
                                : static_cast<KFbxReader*>(KFbxNew<KFbx6Reader>(mManager, nullptr, 0));
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), 0)) << reader->GetLastErrorText();
    EXPECT_TRUE(reader->ReadOptions(true));
    // The call is made in either case, but its result counts only when a merge is wanted; a
    // failure to set the option to false is let through.
    EXPECT_TRUE(mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", edit.merge) ||
                !edit.merge);
    // The entries are changed after the options are read and before ReadDocument, which is where
    // the selection and the offset take effect.
    KPtrArray<KFbxTakeEntry*>* takes = reader->GetTakeEntries();
    EXPECT_TRUE(takes && takes->GetCount() == 1);
    // The expectation above doesn't stop the function, so the list is tested again before its
    // first entry is touched.
    if (takes && takes->GetCount() > 0) {
      takes->GetAt(0)->mSelect = !edit.deselected;
      // With kind 1 the offset is added to the key times; with kind 0 the first key is moved to
      // the offset. The defaults of 1 and 0 therefore leave the times as written.
      takes->GetAt(0)->mInteger = kind;
      takes->GetAt(0)->mTime = offset;
    }
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
    // The warnings are copied out while the reader still exists, since the next line deletes it.
    reader->GetWarningText(mWarnings);
    KFbxDelete(reader);
    return scene;
  }

  // Gives null when the scene has no stack of this name, which the test of the deselected take
  // relies on. The name must match the one MakeScene gives its take.
  static KFbxAnimStack* Stack(KFbxScene* scene) {
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    return static_cast<KFbxAnimStack*>(scene->RootProperty().FindSourceObjectByName(&stackClass, "Take 001"));
  }
  static int LayerCount(KFbxAnimStack* stack) {
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    return stack->GetSrcObjectCount(&layerClass);
  }
  // Index 0 is the base layer and the extra layers follow in order. The result is cast without a
  // check, so the index has to be below LayerCount.
  static KFbxAnimLayer* Layer(KFbxAnimStack* stack, int index) {
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    return static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, index));
  }
};

// The parameter is passed on as Read's legacy argument: true runs the legacy writer and reader,
// false the FBX 6 pair.
class KitFbxReaderTakesForms : public KitFbxReaderTakesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitFbxReaderTakesForms, TimeWarpBlockConnectsItsChannel) {
  KFbxScene* scene = Read(GetParam(), {"warp", true, false, false});
  KFbxTimeWarpSet* set = scene->GetTimeWarpSet("Take 001");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetCount(), 1);
  int32_t id = 0;
  // The set returns the warp together with its number in the file, here the 3 of "TW: 3". That
  // number is what the channel's TimeWarpID refers to.
  KFbxObject* warp = set->GetAt(0, &id);
  EXPECT_EQ(id, 3);
  ASSERT_NE(warp, nullptr);
  ASSERT_TRUE(warp->Is(KFbxAnimCurve::ClassId()));
  auto* curve = static_cast<KFbxAnimCurve*>(warp);
  ASSERT_EQ(curve->GetKeyCount(), 2);
  EXPECT_EQ(curve->GetKeyValue(1), 2.0f);
  KFbxAnimStack* stack = Stack(scene);
  ASSERT_NE(stack, nullptr);
  KFbxNode* node = scene->FindNode(KString("N"));
  ASSERT_NE(node, nullptr);
  KFbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(Layer(stack, 0));
  ASSERT_NE(t, nullptr);
  const KFbxClassHandle curveClass = KFbxAnimCurve::ClassId();
  // Comparing pointers shows that the channel is connected to the very curve held in the set, not
  // to a copy with equal keys.
  EXPECT_EQ(t->GetSrcObject(&curveClass, 0), warp);
  // The channel keeps its own keys.
  KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(Layer(stack, 0), "T", "X", false);
  ASSERT_NE(x, nullptr);
  // The merge is off in this test, so the warp stays a separate curve and the two keys of X are
  // not resampled.
  EXPECT_EQ(x->GetKeyCount(), 2);
}

TEST_F(KitFbxReaderTakesTest, Fbx6TakeObjectOfAnyRegisteredTypeIsRead) {
  // A type outside the reader's list ("NodeAttribute", a registered class's
  // type name) still reaches its node; a type no class has reads nothing.
  struct Case {
    const char* type;
    bool keyed;
  } cases[] = {{"NodeAttribute", true}, {"NoSuchType", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TakesEdit edit{"type", false, false, false};
    edit.objectType = c.type;
    KFbxScene* scene = Read(false, edit);
    KFbxAnimStack* stack = Stack(scene);
    ASSERT_NE(stack, nullptr);
    KFbxNode* node = scene->GetRootNode()->FindChild("N", false);
    ASSERT_NE(node, nullptr);
    // The false argument keeps the lookup from creating a curve node. For the unknown type nothing
    // is there to find, and the null results are carried on to the comparison below.
    KFbxAnimCurveNode* curves = node->LclTranslation.GetCurveNode(Layer(stack, 0), false);
    KFbxAnimCurve* x = curves ? curves->GetCurve(0) : nullptr;
    // A missing curve and one with the wrong number of keys both count as not keyed, so one line
    // checks both cases.
    EXPECT_EQ(x != nullptr && x->GetKeyCount() == 2, c.keyed);
  }
}

TEST_P(KitFbxReaderTakesForms, TakeThumbnailReachesTheEntryAndTheStack) {
  TakesEdit edit{"thumbnail", false, false, false};
  edit.thumbnail = true;
  KFbxScene* scene = Read(GetParam(), edit);
  KFbxAnimStack* stack = Stack(scene);
  ASSERT_NE(stack, nullptr);
  KFbxThumbnail* thumbnail = stack->GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->GetSize(), KFbxThumbnail::e64x64);
  ASSERT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
  // Byte 300 lies past the first wrap of the pattern, so its value is 300 - 256 = 44. A reader
  // that stopped or shifted early would show here.
  EXPECT_EQ(thumbnail->GetThumbnailImage()[300], 300 % 256);
  KFbxTakeEntry* stored = scene->GetTakeInfo("Take 001");
  ASSERT_NE(stored, nullptr);
  // The take entry and the stack must hand out the same thumbnail object, not two equal ones.
  EXPECT_EQ(stored->GetThumbnail(), thumbnail);
}

TEST_P(KitFbxReaderTakesForms, DeselectedTakeMakesNoStack) {
  TakesEdit edit{"deselected", false, false, false};
  edit.deselected = true;
  KFbxScene* scene = Read(GetParam(), edit);
  EXPECT_EQ(Stack(scene), nullptr);
  // The entry is left out along with the stack, so a skipped take leaves no trace in the scene
  // under its name.
  EXPECT_EQ(scene->GetTakeInfo("Take 001"), nullptr);
}

// Merged sums: X is 1 + 5 = 6 at frames 5 and 10 and 2 + 5 = 7 at frame 20, while Y is 0 + 7 = 7.
// Frame 5 also gets the 5, although the layer's only key is at frame 10, because a curve with one
// key has that value at all times.
TEST_P(KitFbxReaderTakesForms, LayersAndTheirMerge) {
  // The warp doubles the speed, so a merged X at frame 5 shows what was at frame 10, which is 1.
  // Frame 10 shows frame 20, which is 2, and frame 20 shows frame 40, past the last key, where 2
  // is held.
  const struct {
    TakesEdit edit;
    int layers;
    // Base X and Y at frames 5, 10 and 20.
    float x5, x10, x20, y10;
    bool warned = false;  // about a layer channel left out of the merge
  } cases[] = {
      {{"two layers kept", false, true, false}, 3, 1.0f, 1.0f, 2.0f, 0.0f},
      {{"layers merged into the base", false, true, true}, 1, 6.0f, 6.0f, 7.0f, 7.0f},
      {{"time warp merged into the base", true, false, true}, 1, 1.0f, 2.0f, 2.0f, 0.0f},
      // A channel of an unknown name is read past, leaving nothing behind.
      {{"unknown channels, layers kept", false, true, false, false, false, nullptr, 2}, 3, 1.0f, 1.0f, 2.0f, 0.0f},
      {{"unknown base channel, layers merged", false, true, true, false, false, nullptr, 1}, 1, 6.0f, 6.0f, 7.0f, 7.0f},
      // A layer's channels meet the base's by name, whatever their order; one
      // the base lacks is left out, with a warning.
      {{"unknown channels, layers merged", false, true, true, false, false, nullptr, 2}, 1, 6.0f, 6.0f, 7.0f, 7.0f},
      {{"unknown layer channel, layers merged", false, true, true, false, false, nullptr, 3},
       1,
       6.0f,
       6.0f,
       7.0f,
       7.0f,
       true},
      {{"unknown channel, no layers", false, false, false, false, false, nullptr, 1}, 1, 1.0f, 1.0f, 2.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.label);
    KFbxScene* scene = Read(GetParam(), c.edit);
    KFbxAnimStack* stack = Stack(scene);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(LayerCount(stack), c.layers);
    KFbxNode* node = scene->FindNode(KString("N"));
    ASSERT_NE(node, nullptr);
    KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(Layer(stack, 0), "T", "X", false);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->Evaluate(TakesFrame(5)), c.x5, 1e-4);
    EXPECT_NEAR(x->Evaluate(TakesFrame(10)), c.x10, 1e-4);
    EXPECT_NEAR(x->Evaluate(TakesFrame(20)), c.x20, 1e-4);
    // Without a merge the base layer has no keys on Y, so a missing curve is accepted and counts
    // as 0.
    KFbxAnimCurve* y = node->LclTranslation.GetAnimCurve(Layer(stack, 0), "T", "Y", false);
    EXPECT_NEAR(y ? y->Evaluate(TakesFrame(10)) : 0.0f, c.y10, 1e-4);
    // The comparison works both ways: the warning must appear when only the layer has "W" and must
    // be absent when the base has it too or when nothing is merged.
    const bool warned =
        std::strstr(mWarnings.Text(), "channel \"W\" of layer 1 has no match in the base layer") != nullptr;
    EXPECT_EQ(warned, c.warned) << mWarnings.Text();
    // Three layers mean the base and the two inserted ones. Each extra layer must keep its own
    // keys, 5 on X in the first and 7 on Y in the second, rather than adding them to the base.
    if (c.layers == 3) {
      EXPECT_STREQ(Layer(stack, 1)->GetName(), "Layer1");
      EXPECT_STREQ(Layer(stack, 2)->GetName(), "Layer2");
      KFbxAnimCurve* x1 = node->LclTranslation.GetAnimCurve(Layer(stack, 1), "T", "X", false);
      ASSERT_NE(x1, nullptr);
      ASSERT_EQ(x1->GetKeyCount(), 1);
      EXPECT_EQ(x1->GetKeyValue(0), 5.0f);
      KFbxAnimCurve* y2 = node->LclTranslation.GetAnimCurve(Layer(stack, 2), "T", "Y", false);
      ASSERT_NE(y2, nullptr);
      EXPECT_EQ(y2->GetKeyValue(0), 7.0f);
    }
  }
}

TEST_P(KitFbxReaderTakesForms, TakeOffsets) {
  // Kind 1 adds the offset to the first key's frame, so 10 + 5 = 15. Kind 0 disregards where the
  // keys began: an offset of 3 moves the key from 10 to 3, a shift of -7.
  const struct {
    const char* label;
    int kind;
    int offsetFrames;
    int firstKey;  // frame of the first key after the read
  } cases[] = {
      {"kind 1, offset 0: unchanged", 1, 0, 10},
      {"kind 1 shifts by the offset", 1, 5, 15},
      {"kind 0, offset 0: starts at 0", 0, 0, 0},
      {"kind 0, offset 3: starts at 3", 0, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxScene* scene = Read(GetParam(), {"", false, false, false}, c.kind, TakesFrame(c.offsetFrames));
    KFbxAnimStack* stack = Stack(scene);
    ASSERT_NE(stack, nullptr);
    KFbxNode* node = scene->FindNode(KString("N"));
    KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(Layer(stack, 0), "T", "X", false);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->GetKeyCount(), 2);
    EXPECT_EQ(x->GetKeyTime(0), TakesFrame(c.firstKey));
    // The second key stays 10 frames behind the first, so the take is moved as a whole and not
    // stretched.
    EXPECT_EQ(x->GetKeyTime(1), TakesFrame(c.firstKey + 10));
    // The spans move with the keys.
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStart(), TakesFrame(c.firstKey));
    // The start time is kept in two places, the stack and the scene's take entry, and both have to
    // follow the shift.
    KFbxTakeEntry* stored = scene->GetTakeInfo("Take 001");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->mLocalTime.GetStart(), TakesFrame(c.firstKey));
  }
}

TEST_P(KitFbxReaderTakesForms, MergedRotationTakesTheKitRotationFilter) {
  // "R" X steps from 350 to 10 in one frame; a second layer adds nothing.
  // The merge leaves a 20 degree step; the gimbal killer splits it with keys
  // in between, the other modes keep it whole.
  const char kRotationLayer[] =
      "LayerChannel: \"R\" {\nChannel: \"X\" {\nDefault: 0\n}\nChannel: \"Y\" {\nDefault: 0\n}\n"
      "Channel: \"Z\" {\nDefault: 0\n}\nLayerID: 1\nLayerType: 2\n}\n";
  const struct {
    int mode;
    bool split;
  } cases[] = {{1, true}, {2, false}, {3, false}};
  // The rotation filter mode is global, so a changed value would leak into later tests. The
  // current mode is saved when the object is made, before the loop, and the destructor puts it
  // back even when an ASSERT leaves the test early.
  struct ModeRestore {
    int mode = KFCurveGetRotationFilterMode();
    ~ModeRestore() { KFCurveSetRotationFilterMode(mode); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    KFCurveSetRotationFilterMode(c.mode);
    KFbxScene* made = KFbxScene::Create(mManager, "rotation");
    KFbxNode* node = kitfbx::AddNode(made, made->GetRootNode(), "N", KFbxNull::Create(made, "NAttr"));
    KFbxAnimLayer* layer = kitfbx::AddTake(made, "Take 001");
    KFbxAnimCurve* x = node->LclRotation.GetAnimCurve(layer, "R", "X", true);
    for (auto [frame, value] : {std::pair{10, 350.0}, std::pair{11, 10.0}}) {
      const int index = x->KeyAdd(TakesFrame(frame));
      x->KeySet(index, TakesFrame(frame), value, KFCURVE_INTERPOLATION_LINEAR);
    }
    const bool legacy = GetParam();
    const std::string written = legacy ? WriteLegacy(made, "r5.fbx", KFbxLegacyWriter::eASCII)
                                       : Write6(made, "r6.fbx", KFbx6Writer::eASCII, "");
    const std::string text = TakesInsertAfter(ReadFile(written), "Channel: \"R\" {", kRotationLayer);
    const std::string path = (mDir / "rotation.fbx").string();
    std::ofstream(path, std::ios::binary) << text;
    // These are the steps of Read, repeated because the scene has rotation keys of its own. The
    // take entry is left alone, so no offset applies.
    KFbxReader* reader = legacy ? static_cast<KFbxReader*>(KFbxNew<KFbxLegacyReader>(mManager, nullptr, 0))
                                : static_cast<KFbxReader*>(KFbxNew<KFbx6Reader>(mManager, nullptr, 0));
    reader->SetIOSettings(mSettings);
    ASSERT_TRUE(reader->OpenFile(path.c_str(), 0)) << reader->GetLastErrorText();
    EXPECT_TRUE(reader->ReadOptions(true));
    // The merge has to happen in every case here, so unlike in Read a refused option is a failure.
    EXPECT_TRUE(mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", true));
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
    KFbxDelete(reader);
    KFbxAnimStack* stack = Stack(scene);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(LayerCount(stack), 1);
    KFbxNode* readNode = scene->FindNode(KString("N"));
    ASSERT_NE(readNode, nullptr);
    KFbxAnimCurve* readX = readNode->LclRotation.GetAnimCurve(Layer(stack, 0), "R", "X", false);
    ASSERT_NE(readX, nullptr);
    // The merge samples frames 10 and 11 and keeps the last value at the
    // layer's end.
    const int keys = readX->GetKeyCount();
    ASSERT_GE(keys, 3);
    // An unsplit curve has exactly 3 keys: frames 10 and 11 and the one at the layer's end. Any
    // more must come from the filter.
    EXPECT_EQ(keys > 3, c.split) << keys;
    // 350 degrees comes back as 350 - 360 = -10, the same orientation. That turns the step to 10
    // into 20 degrees instead of 340, in all three modes.
    EXPECT_NEAR(readX->GetKeyValue(0), -10.0f, 1e-3);
    EXPECT_NEAR(readX->GetKeyValue(keys - 1), 10.0f, 1e-3);
    // When the step is split, the second key already lies above the start value, so it is an added
    // one on the way up to 10.
    if (c.split) EXPECT_GT(readX->GetKeyValue(1), -10.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, KitFbxReaderTakesForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Legacy" : "Fbx6"; });

TEST_F(KitFbxReaderTakesTest, Fbx6ShapePropertyGivesTheChannelItsPercentageAndCurve) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  auto* mesh = static_cast<KFbxMesh*>(scene->FindNode(KString("Body"))->GetNodeAttribute());
  // The second argument selects the kind of deformer; 2 is the kind cast to a blend shape
  // throughout these tests.
  KFbxBlendShapeChannel* channel = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, 2))->GetChannel(0);
  KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
  KFbxAnimCurve* curve = channel->DeformPercent.GetAnimCurve(layer, "DeformPercent", nullptr, true);
  ASSERT_NE(curve, nullptr);
  for (auto [frame, value] : {std::pair{0, 0.0}, std::pair{30, 80.0}}) {
    const int index = curve->KeyAdd(TakesFrame(frame));
    curve->KeySet(index, TakesFrame(frame), value, KFCURVE_INTERPOLATION_LINEAR);
  }
  // The unanimated percentage is noted before the file is written, as the reader must bring it
  // back next to the curve and not let the keys replace it.
  const double expected = channel->DeformPercent.GetDouble();
  KFbxScene* read = kitfbx::ImportExpected(mManager, Write6(scene, "shape.fbx", KFbx6Writer::eASCII, ""));
  ASSERT_NE(read, nullptr);
  auto* readMesh = static_cast<KFbxMesh*>(read->FindNode(KString("Body"))->GetNodeAttribute());
  ASSERT_EQ(readMesh->GetDeformerCount(2), 1);
  KFbxBlendShapeChannel* readChannel = static_cast<KFbxBlendShape*>(readMesh->GetDeformer(0, 2))->GetChannel(0);
  ASSERT_NE(readChannel, nullptr);
  EXPECT_EQ(readChannel->DeformPercent.GetDouble(), expected);
  KFbxAnimStack* readStack = Stack(read);
  ASSERT_NE(readStack, nullptr);
  // The channel name is null because the percentage is a single number with no parts such as X or
  // Y. The final false means a curve the reader did not attach gives null.
  KFbxAnimCurve* readCurve =
      readChannel->DeformPercent.GetAnimCurve(Layer(readStack, 0), "DeformPercent", nullptr, false);
  ASSERT_NE(readCurve, nullptr);
  ASSERT_EQ(readCurve->GetKeyCount(), 2);
  EXPECT_EQ(readCurve->GetKeyValue(1), 80.0f);
}

TEST_F(KitFbxReaderTakesTest, Fbx7ShapeNamedPropertyGivesTheChannelItsCurve) {
  // The shape's animated weight lives in a node property named like the
  // shape; the channel's own percentage is not animated.
  KFbxFbxReadersInitialize();
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  KFbxNode* body = scene->FindNode(KString("Body"));
  auto* mesh = static_cast<KFbxMesh*>(body->GetNodeAttribute());
  KFbxShape* shape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, 2))->GetChannel(0)->GetTargetShape(0);
  ASSERT_NE(shape, nullptr);
  // The property is made on the node under the shape's own name, which is the only link between
  // the two: the curve below is attached to this property and the channel gets none.
  KFbxProperty weight = KFbxProperty::CreateOnObject(body, KFbxGetBuiltInDataType(eDTNumber), shape->GetName());
  ASSERT_TRUE(weight.IsValid());
  weight.ModifyFlag(eKFbxCustomMade, true);
  weight.ModifyFlag(eKFbxKeyable, true);
  KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
  KFbxAnimCurve* curve = weight.GetAnimCurve(layer, shape->GetName(), nullptr, true);
  ASSERT_NE(curve, nullptr);
  for (auto [frame, value] : {std::pair{0, 10.0}, std::pair{30, 80.0}}) {
    const int index = curve->KeyAdd(TakesFrame(frame));
    curve->KeySet(index, TakesFrame(frame), value, KFCURVE_INTERPOLATION_LINEAR);
  }
  const std::string path = WriteWith(scene, "shape7.fbx", KFbx7Writer::eASCII, "");
  scene->SetName("written");
  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  auto* readMesh = static_cast<KFbxMesh*>(read->FindNode(KString("Body"))->GetNodeAttribute());
  ASSERT_EQ(readMesh->GetDeformerCount(2), 1);
  KFbxBlendShapeChannel* readChannel = static_cast<KFbxBlendShape*>(readMesh->GetDeformer(0, 2))->GetChannel(0);
  ASSERT_NE(readChannel, nullptr);
  KFbxAnimStack* readStack = Stack(read);
  ASSERT_NE(readStack, nullptr);
  // The curve was written on the node property, so finding it on the channel's percentage shows
  // that the reader carried it over.
  KFbxAnimCurve* readCurve =
      readChannel->DeformPercent.GetAnimCurve(Layer(readStack, 0), "DeformPercent", nullptr, false);
  ASSERT_NE(readCurve, nullptr);
  ASSERT_EQ(readCurve->GetKeyCount(), 2);
  // Both keys are checked, and neither value is 0, so a curve with default values would not pass.
  EXPECT_EQ(readCurve->GetKeyValue(0), 10.0f);
  EXPECT_EQ(readCurve->GetKeyValue(1), 80.0f);
}

TEST_F(KitFbxReaderTakesTest, Fbx6SwitcherTakeDataReachesTheKeptSwitcherAndNamesItsCameras) {
  // The switcher lists B before A, the scene holds A before B: key values
  // 1, 2 become 2, 1; a second take names a take missing from the list.
  const std::string body =
      "Definitions:  {\nVersion: 100\nObjectType: \"Model\" {\nCount: 4\n}\n}\n"
      "Objects:  {\n"
      "Model: \"Model::A\", \"Camera\" {\nVersion: 232\n}\n"
      "Model: \"Model::B\", \"Camera\" {\nVersion: 232\n}\n"
      "Model: \"Model::Camera Switcher\", \"CameraSwitcher\" {\nVersion: 232\nCameraId: 1\n}\n"
      "Model: \"Model::Camera Switcher 1\", \"CameraSwitcher\" {\nVersion: 232\nCameraId: 2\n"
      "CameraIndexName: \"B\", \"A\"\n}\n}\n"
      "Connections:  {\n"
      "Connect: \"OO\", \"Model::A\", \"Model::Scene\"\nConnect: \"OO\", \"Model::B\", \"Model::Scene\"\n"
      "Connect: \"OO\", \"Model::Camera Switcher\", \"Model::Scene\"\n"
      "Connect: \"OO\", \"Model::Camera Switcher 1\", \"Model::Scene\"\n}\n"
      "Takes:  {\nCurrent: \"Switch\"\nTake: \"Switch\" {\nLocalTime: 0,46186158000\nReferenceTime: 0,46186158000\n"
      "Model: \"Model::Camera Switcher\" {\nVersion: 1.1\nChannel: \"Camera Index\" {\nDefault: 1\nKeyVer: 4005\n"
      "KeyCount: 2\nKey: 0,1,C,n,46186158000,2,C,n\n}\n}\n}\n}\n";
  // The file is written by hand instead of by the writer because it needs two switchers. The take
  // block names the first, "Camera Switcher", while the one expected to remain is "Camera Switcher
  // 1", so the keys must cross over.
  const std::string path = (mDir / "switch.fbx").string();
  std::ofstream(path, std::ios::binary) << "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\nFBXHeaderVersion: 1003\n"
                                           "FBXVersion: 6100\n}\n"
                                        << body;
  KFbxScene* scene = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(scene, nullptr);
  KFbxCameraSwitcher* switcher = scene->GetCameraSettings()->GetCameraSwitcher();
  ASSERT_NE(switcher, nullptr);
  ASSERT_NE(switcher->GetNode(), nullptr);
  EXPECT_STREQ(switcher->GetNode()->GetName(), "Camera Switcher 1");
  // The lookup is spelled out because the fixture's helper searches only for "Take 001" and this
  // take is called "Switch".
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack = static_cast<KFbxAnimStack*>(scene->RootProperty().FindSourceObjectByName(&stackClass, "Switch"));
  ASSERT_NE(stack, nullptr);
  KFbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(Layer(stack, 0));
  ASSERT_NE(node, nullptr);
  KFbxAnimCurve* keys = node->GetCurve(0);
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->GetKeyCount(), 2);
  // The file's key value 1 means the first listed name, B, which is the second camera in the
  // scene, so it becomes 2. The 2 stands for A, the first camera, and becomes 1.
  EXPECT_EQ(keys->GetKeyValue(0), 2.0f);
  EXPECT_EQ(keys->GetKeyValue(1), 1.0f);
}
