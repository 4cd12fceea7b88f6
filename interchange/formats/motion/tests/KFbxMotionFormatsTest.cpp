// The motion front ends through the kit's importer and exporter, and their
// open, close and document rows.
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kFrontBvh = std::string(kMotionBvhHierarchy) +
                              "0 0 0 0 0 0 0 0 0 0 0 0\n"
                              "1 2 3 10 0 0 5 0 0 0 0 0\n"
                              "2 4 6 20 0 0 10 0 0 0 0 0\n"
                              "3 6 9 30 0 0 15 0 0 0 0 0\n";

const char* const kFrontTrc =
    "PathFileType\t4\t(X/Y/Z)\tsample.trc\n"
    "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
    "30.00\t30.00\t3\t2\tMM\t30.00\t1\t3\n"
    "Frame#\tTime\tLHIP\t\t\tRHIP\t\t\t\n"
    "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\n"
    "\n"
    "1\t0.000\t10.0\t20.0\t30.0\t1\t2\t3\n"
    "2\t0.033\t\t\t\t1\t2\t3\n"
    "3\t0.067\t11.0\t21.0\t31.0\t1\t2\t3\n";

// Keys of a translation channel in the scene's active stack (-1: no curve).
int FrontKeyCount(KFbxScene* scene, KFbxNode* node, const char* channel) {
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, active.Buffer());
  auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  KFbxAnimCurve* curve = KMotionChannelCurve(node->LclTranslation, layer, channel, false);
  return curve ? curve->GetKeyCount() : -1;
}

std::string FrontTakeName(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

class KFbxMotionFormatsTest : public ::testing::Test {
protected:
  void SetUp() override {
    KFbxMotionFormatsInitialize();
    manager = KFbxKitManager::Create();
    registry = manager->GetIOFormatRegistry();
    ASSERT_NE(registry, nullptr);
    if (registry->FindReaderByExtension("bvh") < 0) KFbxRegisterMotionFormats(*registry);
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    for (int f = eKFbxExtraBvh; f < eKFbxExtraFormatCount; ++f) {
      KFbxGetExtraFormatRecords()[f].fillReader(settings);
      KFbxGetExtraFormatRecords()[f].fillWriter(settings);
    }
  }
  void TearDown() override { manager->Destroy(); }

  KFbxScene* Import(const char* path, bool expectSuccess = true) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    const bool ok = importer->Initialize(path, -1, settings) && importer->Import(scene);
    EXPECT_EQ(ok, expectSuccess) << importer->GetError().GetLastErrorText();
    importer->Delete();
    return scene;
  }

  KFbxKitManager* manager = nullptr;
  KFbxIOFormatRegistry* registry = nullptr;
  KFbxIOSettings* settings = nullptr;
};

TEST_F(KFbxMotionFormatsTest, RegistryHoldsTheEightFormats) {
  const struct {
    const char* extension;
    const char* description;
  } rows[] = {{"bvh", "Biovision BVH (*.bvh)"},       {"htr", "Motion Analysis HTR (*.htr)"},
              {"trc", "Motion Analysis TRC (*.trc)"}, {"asf", "Acclaim ASF (*.asf)"},
              {"amc", "Acclaim AMC (*.amc)"},         {"c3d", "Vicon C3D (*.c3d)"},
              {"aoa", "Adaptive Optics AOA (*.aoa)"}, {"mcd", "Superfluo MCD (*.mcd)"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extension);
    const int reader = registry->FindReaderByExtension(row.extension);
    const int writer = registry->FindWriterByExtension(row.extension);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    EXPECT_STREQ(registry->GetReaderFormatDescription(reader), row.description);
    EXPECT_STREQ(registry->GetWriterFormatDescription(writer), row.description);
  }
  // The option groups of the formats, below Motion_Base.
  for (const char* path : {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart",
                           "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode",
                           "Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionDummyNodes",
                           "Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionFrameRange",
                           "Export|AdvOptGrp|FileFormat|Motion_Base|MotionC3DRealFormat"})
    EXPECT_TRUE(settings->FindOption(path).IsValid()) << path;
}

TEST_F(KFbxMotionFormatsTest, BvhImportsUnderItsReferenceNodeIntoTheFileStack) {
  MotionTempFile file(kFrontBvh, ".bvh");
  KFbxScene* scene = Import(file.Path());
  KFbxNode* reference = scene->GetRootNode()->FindChild("BVH:reference", false);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->GetChildCount(), 1);
  EXPECT_STREQ(reference->GetChild(0)->GetName(), "Hips");
  EXPECT_NE(reference->FindChild("Head_End", true), nullptr);
  EXPECT_EQ(FrontKeyCount(scene, reference->GetChild(0), "Z"), 4);
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  EXPECT_EQ(std::string(active.Buffer()), FrontTakeName(file.Path()));

  // Without the reference option (turned off after the options pass, which
  // turns it on) the skeleton hangs under the scene root.
  KFbxBvhReader reader(manager, 0);
  reader.SetIOSettings(settings);
  ASSERT_TRUE(reader.OpenFileByName(file.Path()) && reader.ReadOptions(true));
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", false);
  scene = KFbxScene::Create(manager, "plain");
  ASSERT_TRUE(reader.ReadDocument(scene));
  EXPECT_EQ(scene->GetRootNode()->FindChild("BVH:reference", false), nullptr);
  EXPECT_NE(scene->GetRootNode()->FindChild("Hips", false), nullptr);
}

TEST_F(KFbxMotionFormatsTest, BvhReaderRows) {
  MotionTempFile first("not a bvh file\n", ".bvh");
  MotionTempFile second(kFrontBvh, ".bvh");
  KFbxBvhReader reader(manager, 0);
  reader.SetIOSettings(settings);
  EXPECT_FALSE(reader.CloseFile());
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.ReadOptions(true));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.OpenFileByName("/nonexistent/folder/walk.bvh"));
  EXPECT_FALSE(reader.IsFileOpen());

  // A second open closes the first file: the second file is the one read.
  ASSERT_TRUE(reader.OpenFileByName(first.Path()));
  ASSERT_TRUE(reader.OpenFileByName(second.Path()));
  ASSERT_TRUE(reader.ReadOptions(true));

  EXPECT_FALSE(reader.ReadDocument(nullptr));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), 6);
  KFbxDocument* document = KFbxDocument::Create(manager, "not a scene");
  EXPECT_FALSE(reader.ReadDocument(document));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), 7);

  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  ASSERT_TRUE(reader.ReadDocument(scene));
  EXPECT_NE(scene->GetRootNode()->FindChild("Spine", true), nullptr);
  EXPECT_TRUE(reader.CloseFile());
  EXPECT_FALSE(reader.IsFileOpen());
}

TEST_F(KFbxMotionFormatsTest, BvhDuplicateNamesFailWithTheirList) {
  std::string text = kFrontBvh;
  const size_t head = text.find("JOINT Head");
  text.replace(head, std::strlen("JOINT Head"), "JOINT Spine");
  MotionTempFile file(text, ".bvh");
  KFbxBvhReader reader(manager, 0);
  reader.SetIOSettings(settings);
  ASSERT_TRUE(reader.OpenFileByName(file.Path()));
  ASSERT_TRUE(reader.ReadOptions(true));
  EXPECT_FALSE(reader.ReadDocument(KFbxScene::Create(manager, "scene")));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileCorrupted));
  const std::string message = reader.GetStatus().GetLastErrorText();
  EXPECT_EQ(message.rfind("Duplicate names found in ", 0), 0u) << message;
  EXPECT_NE(message.find(".bvh:\n    Spine"), std::string::npos) << message;
}

TEST_F(KFbxMotionFormatsTest, TrcImportAndExportThroughTheKit) {
  MotionTempFile file(kFrontTrc, ".trc");
  KFbxScene* scene = Import(file.Path());
  KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(FrontKeyCount(scene, root->GetChild(1), "X"), 3);
  for (int i = 0; i < root->GetChildCount(); ++i)
    root->GetChild(i)->SetMarked(true);

  settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
  settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
  settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
  MotionTempFile out("", ".trc");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  ASSERT_TRUE(exporter->Initialize(out.Path(), registry->FindWriterByExtension("trc"), settings));
  ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
  exporter->Delete();
  const std::string written = out.Read();
  EXPECT_NE(written.find("LHIP\t\t\tRHIP"), std::string::npos) << written;
  EXPECT_NE(written.find("2\t0.033\t\t\t\t1.00000"), std::string::npos) << written;

  MotionTempFile again(written, ".trc");
  KFbxScene* back = Import(again.Path());
  KFbxNode* backRoot = back->GetRootNode()->FindChild("TRC:optical", false);
  ASSERT_NE(backRoot, nullptr);
  EXPECT_EQ(backRoot->GetChildCount(), 2);
}

TEST_F(KFbxMotionFormatsTest, UnbuiltFormatsFailCleanly) {
  MotionTempFile file("dummy\n", ".amc");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  EXPECT_FALSE(importer->Initialize(file.Path(), -1, settings) && importer->Import(scene));
  importer->Delete();
}

}  // namespace
