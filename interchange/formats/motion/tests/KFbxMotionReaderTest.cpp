// The marker import path through a small TRC reader.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KFbxMotionWriter.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests here write TRC text to a temporary file, import it into a scene through a thin reader
// subclass, and check marker names, translation keys and occlusion keys, or the error code when
// the import must fail. One test also exports through a matching writer subclass and compares the
// text. The fixture shares a manager, settings, scene and current temp file. Its lookup helpers
// find the take by the current file's name, so scene and file must come from the same import.
// Positions are in millimetres in the file and a tenth of that in the scene.
class MarkerTestTrcReader : public KFbxMotionReader {
public:
  explicit MarkerTestTrcReader(KFbxKitManager* manager)
      : KFbxMotionReader(manager, 0, "Motion Analysis TRC File Importer", "TRC") {}

protected:
  // Returns a newly allocated open file that the caller takes over, or null when it can't be
  // opened. The failed object is deleted here because nobody else has seen it.
  KMotionMarkerFile* CreateMarkerFile(const char* path) override {
    auto* file = new KTrcMarkerFile;
    if (!file->Open(path, "r")) {
      delete file;
      return nullptr;
    }
    return file;
  }
  void AdjustFormatOptions() override {}
};

class MarkerTestTrcWriter : public KFbxMotionWriter {
public:
  explicit MarkerTestTrcWriter(KFbxKitManager* manager) : KFbxMotionWriter(manager, 0) {}

protected:
  // Same contract as the reader's version, but the file is opened for writing.
  KMotionMarkerFile* CreateMarkerFile(const char* path) override {
    auto* file = new KTrcMarkerFile;
    if (!file->Open(path, "w")) {
      delete file;
      return nullptr;
    }
    return file;
  }
  void AdjustFormatOptions() override {}
};

class KFbxMotionReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager = KFbxKitManager::Create();
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // The format record's fill function prepares the settings for TRC import before a test changes
    // single options. The export test calls the record's writer counterpart in the same way.
    KFbxGetExtraFormatRecords()[eKFbxExtraTrc].fillReader(settings);
    scene = KFbxScene::Create(manager, "scene");
  }
  // Settings and scenes were created with the manager and are not destroyed one by one. Readers
  // and writers are locals of the test bodies, so they are gone before this runs.
  void TearDown() override { manager->Destroy(); }
  // Runs the three import steps in order and stops at the first that fails. The caller owns the
  // reader, so it can still ask for the error code afterwards. The previous temp file is replaced,
  // which also changes the take that Layer looks for.
  bool Import(const std::string& text, MarkerTestTrcReader& reader) {
    file = std::make_unique<MotionTempFile>(text, ".trc");
    reader.SetIOSettings(settings);
    return reader.OpenFileByName(file->Path()) && reader.ReadOptions(true) && reader.ReadDocument(scene);
  }
  KFbxAnimLayer* Layer() {
    const std::string take = KString(file->Path()).Buffer();
    const size_t slash = take.rfind('/');
    // Cuts the directory and the four characters of ".trc". For "/tmp/a.trc" the size is 10 and
    // the slash is at 4, so one character from index 5 is kept: "a". A file with another extension
    // length would give the wrong take name.
    const std::string name = take.substr(slash + 1, take.size() - slash - 5);
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, name.c_str());
    return stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  }
  // Reads the value of a key by its index, not by time. A missing curve gives -999, which no test
  // expects, so the comparison fails instead of crashing.
  float Key(KFbxNode* node, const char* channel, int key) {
    KFbxProperty& property = node->LclTranslation;
    KFbxAnimCurve* curve = property.GetAnimCurve(
        Layer(), KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text()).Text(), channel, false);
    return curve ? curve->GetKeyValue(key) : -999.0f;
  }
  // The node's attribute must be a marker, since the cast is unchecked. Occlusion is one value, so
  // the channel is the property's own name where translation uses X, Y or Z.
  float Occlusion(KFbxNode* node, int key) {
    KFbxProperty* property = static_cast<KFbxMarker*>(node->GetNodeAttribute())->GetOcclusionProperty();
    KFbxAnimCurve* curve =
        property->GetAnimCurve(Layer(), KFbxAnimCurveNode::GetNodeNameForProperty(property->GetName().Text()).Text(),
                               property->GetName().Text(), false);
    return curve ? curve->GetKeyValue(key) : -999.0f;
  }

  KFbxKitManager* manager = nullptr;
  KFbxIOSettings* settings = nullptr;
  KFbxScene* scene = nullptr;
  std::unique_ptr<MotionTempFile> file;
};

TEST_F(KFbxMotionReaderTest, OpticalRootMarkersAndKeys) {
  for (bool holdLast : {true, false}) {
    SCOPED_TRACE(holdLast ? "last valid position" : "file values");
    // A new scene for each pass keeps the markers of the first import out of the second.
    scene = KFbxScene::Create(manager, "scene");
    MarkerTestTrcReader reader(manager);
    file = std::make_unique<MotionTempFile>(kMarkerTrc, ".trc");
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.OpenFileByName(file->Path()));
    ASSERT_TRUE(reader.ReadOptions(true));
    // The import steps are written out in this test so that the option can be set after
    // ReadOptions and before ReadDocument, which is where it has to take effect.
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionSetOccludedToLastValidPos", holdLast);
    ASSERT_TRUE(reader.ReadDocument(scene));
    KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_STREQ(root->GetChild(1)->GetName(), "Left_Hip");
    // A marker without a name gets one from its one-based position, so child 2 becomes number 3.
    EXPECT_STREQ(root->GetChild(2)->GetName(), "*Unnamed_3");
    KFbxNode* lhip = root->GetChild(0);
    EXPECT_FLOAT_EQ(Key(lhip, "X", 0), 1.0f);  // 10 mm
    EXPECT_FLOAT_EQ(Key(lhip, "Z", 2), 3.1f);
    // The first marker is occluded in the middle frame. Holding repeats the 20 mm of the frame
    // before, giving 2.0; otherwise the key is 0. The occlusion keys below are the same in both
    // passes.
    EXPECT_FLOAT_EQ(Key(lhip, "Y", 1), holdLast ? 2.0f : 0.0f);
    EXPECT_EQ(Occlusion(lhip, 0), 0.0f);
    EXPECT_EQ(Occlusion(lhip, 1), 1.0f);
    EXPECT_EQ(Occlusion(lhip, 2), 0.0f);
    EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), int(KTime::Frames30));
  }
}

// 16 named markers (one block of keys) and frames with up to two more: marker
// m has x = m + 100 f mm in frame f; a marker a frame lacks is keyed at 0 and
// occluded.
std::string MarkerTestWideTrc() {
  // The header declares 3 frames and 16 markers, and the rows below go past that marker count on
  // purpose.
  std::string text =
      "PathFileType\t4\t(X/Y/Z)\twide.trc\n"
      "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
      "30.00\t30.00\t3\t16\tMM\t30.00\t1\t3\nFrame#\tTime";
  // This tab and the one that starts each axis group leave two empty cells, under the frame and
  // time columns.
  std::string axes = "\t";
  for (int m = 1; m <= 16; ++m) {
    const std::string n = std::to_string(m);
    // A name is followed by two empty cells, because a marker takes three columns.
    text += "\tM" + n + "\t\t";
    axes += "\tX" + n + "\tY" + n + "\tZ" + n;
  }
  text += "\t\n" + axes + "\n\n";
  // Markers per frame: the 17th is in the second and third frames, the 18th in the second alone.
  const int widths[3] = {16, 18, 17};
  for (int f = 0; f < 3; ++f) {
    text += std::to_string(f + 1) + "\t" + std::to_string(f / 30.0);
    // Here m counts from 0 while the names count from 1, so M1 has x = 0 in the first frame and
    // 200 in the third.
    for (int m = 0; m < widths[f]; ++m)
      text += "\t" + std::to_string(m + 100 * f) + "\t1\t2";
    text += "\n";
  }
  return text;
}

TEST_F(KFbxMotionReaderTest, MarkersPastTheHeaderAreKeyedFromTheFrameThatHoldsThem) {
  MarkerTestTrcReader reader(manager);
  ASSERT_TRUE(Import(MarkerTestWideTrc(), reader));
  KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
  ASSERT_NE(root, nullptr);
  // The 16 declared markers plus the two that the widest row adds.
  ASSERT_EQ(root->GetChildCount(), 18);
  EXPECT_STREQ(root->GetChild(17)->GetName(), "*Unnamed_18");
  const int widths[3] = {16, 18, 17};
  // Covers both ends of the named block and both late markers. With m = 16 and f = 2 the file
  // holds 216 mm and the key must be 21.6; with m = 17 and f = 2 the marker is absent, so its key
  // is 0 and it is occluded.
  for (int m : {0, 15, 16, 17})
    for (int f = 0; f < 3; ++f) {
      const bool present = m < widths[f];
      KFbxNode* node = root->GetChild(m);
      EXPECT_FLOAT_EQ(Key(node, "X", f), present ? 0.1f * float(m + 100 * f) : 0.0f) << m << " " << f;
      EXPECT_FLOAT_EQ(Key(node, "Z", f), present ? 0.2f : 0.0f) << m << " " << f;
      EXPECT_EQ(Occlusion(node, f), present ? 0.0f : 1.0f) << m << " " << f;
    }
}

TEST_F(KFbxMotionReaderTest, DuplicateNamesRenamedOrRefused) {
  std::string text = kMarkerTrc;
  // Gives the second marker the first one's name. The 8 is the length of the replaced text.
  text.replace(text.find("Left Hip"), 8, "LHIP");
  {
    MarkerTestTrcReader reader(manager);
    ASSERT_TRUE(Import(text, reader));
    KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetChild(1)->GetName(), "LHIP 1");
  }
  // The refused import needs a scene of its own, because the first one already holds markers and
  // the check for zero children would mean nothing there.
  KFbxScene* second = KFbxScene::Create(manager, "second");
  scene = second;
  MarkerTestTrcReader reader(manager);
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionRenameDuplicateNames", false);
  EXPECT_FALSE(Import(text, reader));
  EXPECT_EQ(reader.GetLastErrorCode(), int(KFbxReader::eFileCorrupted));
  // A refusal must leave the scene untouched, with no half-built marker root.
  EXPECT_EQ(second->GetRootNode()->GetChildCount(), 0);
}

TEST_F(KFbxMotionReaderTest, ShortFileAndBadHandles) {
  std::string text = kMarkerTrc;
  // Cuts the text at the start of the third frame's row, so the rows end before the declared count
  // is reached.
  text = text.substr(0, text.rfind("3\t0.067"));  // two frame lines for three
  MarkerTestTrcReader reader(manager);
  EXPECT_FALSE(Import(text, reader));
  EXPECT_EQ(reader.GetLastErrorCode(), int(KFbxReader::eFileCorrupted));
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
  EXPECT_FALSE(reader.ReadDocument(nullptr));
  // An existing document that is not a scene is refused just like null.
  EXPECT_FALSE(reader.ReadDocument(KFbxDocument::Create(manager, "not a scene")));
  EXPECT_EQ(reader.GetLastErrorCode(), int(KFbxReader::eInvalidDocumentHandle));
  MarkerTestTrcReader closed(manager);
  EXPECT_FALSE(closed.OpenFileByName("/nonexistent/x.trc"));
  EXPECT_EQ(closed.GetLastErrorCode(), int(KFbxReader::eFileNotOpened));
}

TEST_F(KFbxMotionReaderTest, ExportGoldenAndReadBack) {
  MarkerTestTrcReader reader(manager);
  ASSERT_TRUE(Import(kMarkerTrc, reader));
  KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
  ASSERT_NE(root, nullptr);
  // The prefix up to the colon is dropped on export, so the expected header has plain LHIP.
  root->GetChild(0)->SetName("Actor:LHIP");
  for (int i = 0; i < root->GetChildCount(); ++i)
    root->GetChild(i)->SetMarked(true);

  KFbxGetExtraFormatRecords()[eKFbxExtraTrc].fillWriter(settings);
  // The frame count and rate are given explicitly and appear in the expected header as 3 and
  // 30.00.
  settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
  settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
  settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
  MotionTempFile out("", ".trc");
  {
    MarkerTestTrcWriter writer(manager);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(out.Path()));
    ASSERT_TRUE(writer.WriteDocument(scene));
    // The output is closed before the text is read back, so the comparison sees the finished file.
    ASSERT_TRUE(writer.CloseOutput());
  }
  // The first marker's gap in frame 2 is written as three empty cells, not zeros. Scene values
  // return to millimetres with five decimals, and times are rounded to three: 1/30 gives 0.033 and
  // 2/30 gives 0.067.
  EXPECT_EQ(out.Read(),
            "PathFileType\t4\t(X/Y/Z)\tMorvent\t\n"
            "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n"
            "30.00\t30.00\t3\t3\tmm\t30.00\t1\t3\t\n"
            "Frame#\tTime\tLHIP\t\t\tLeft_Hip\t\t\t*Unnamed_3\t\t\t\n"
            "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\t\n"
            "\n"
            "1\t0.000\t10.00000\t20.00000\t30.00000\t1.00000\t2.00000\t3.00000\t4.00000\t5.00000\t6.00000 \n"
            "2\t0.033\t\t\t\t1.00000\t2.00000\t3.00000\t4.00000\t5.00000\t6.00000 \n"
            "3\t0.067\t11.00000\t21.00000\t31.00000\t1.00000\t2.00000\t3.00000\t4.00000\t5.00000\t6.00000 \n");

  // With gaps as valid data every marker is written as the scene has it: the
  // gap is written at the position held through it.
  settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData", true);
  MotionTempFile gaps("", ".trc");
  {
    MarkerTestTrcWriter writer(manager);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(gaps.Path()));
    ASSERT_TRUE(writer.WriteDocument(scene));
    ASSERT_TRUE(writer.CloseOutput());
  }
  settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData", false);
  const std::string withGaps = gaps.Read();
  // The leading newline ties the match to the start of a row, so the frame number can't match
  // inside another value.
  EXPECT_NE(
      withGaps.find("\n2\t0.033\t10.00000\t20.00000\t30.00000\t1.00000\t2.00000\t3.00000\t4.00000\t5.00000\t6.00000"
                    " \n"),
      std::string::npos)
      << withGaps;

  // Read back: the same occlusion pattern.
  scene = KFbxScene::Create(manager, "again");
  MarkerTestTrcReader again(manager);
  // Keeps the first temp file object alive while the member moves on to the copy. Layer needs the
  // member to name the file that was imported last.
  std::unique_ptr<MotionTempFile> keep = std::move(file);
  file = std::make_unique<MotionTempFile>(out.Read(), ".trc");
  again.SetIOSettings(settings);
  ASSERT_TRUE(again.OpenFileByName(file->Path()) && again.ReadOptions(true) && again.ReadDocument(scene));
  KFbxNode* lhip = scene->GetRootNode()->FindChild("LHIP", true);
  ASSERT_NE(lhip, nullptr);
  // The empty cells must come back as an occluded key, with the frames on either side visible.
  EXPECT_EQ(Occlusion(lhip, 0), 0.0f);
  EXPECT_EQ(Occlusion(lhip, 1), 1.0f);
  EXPECT_EQ(Occlusion(lhip, 2), 0.0f);
  EXPECT_FLOAT_EQ(Key(lhip, "X", 2), 1.1f);
}

}  // namespace
