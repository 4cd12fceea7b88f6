// The motion front ends through the kit's importer and exporter, and their
// open, close and document rows.
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KFbxMotionTextIO.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/tests/MotionKitFixture.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes short BVH, TRC and HTR texts to temporary files, sends them through the readers and
// writers, and checks the nodes, curves, error codes and written text. The tests share the
// manager, registry, settings and the Import and ExportTo helpers of their fixture. A reader's
// options pass overwrites values in those settings, so a test that wants another value drives the
// reader by hand and sets it after the pass. Round trips mark the skeleton root, export, import
// the result and compare global positions. Other tests build their scenes node by node.
const std::string kFrontBvh = std::string(kMotionBvhHierarchy) +
                              "0 0 0 0 0 0 0 0 0 0 0 0\n"
                              "1 2 3 10 0 0 5 0 0 0 0 0\n"
                              "2 4 6 20 0 0 10 0 0 0 0 0\n"
                              "3 6 9 30 0 0 15 0 0 0 0 0\n";

// LHIP has empty cells in frame 2, a gap, while RHIP has values in all three frames. The tests
// count keys on RHIP for that reason. Units are millimetres.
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
  // Looks in the active stack, which an import sets to the stack of its own file. The false keeps
  // the lookup from creating a curve.
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, active.Buffer());
  auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  KFbxAnimCurve* curve = KMotionChannelCurve(node->LclTranslation, layer, channel, false);
  return curve ? curve->GetKeyCount() : -1;
}

// Cuts the folder and the last extension: "/tmp/walk.bvh" gives "walk", the name an import gives
// its stack.
std::string FrontTakeName(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

class KFbxMotionFormatsTest : public MotionKitTest {};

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
    // A negative index means that the extension is unknown, so both are asserted before they are
    // used to ask for a description.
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

// The file is imported twice: once through the importer, which builds a reference node, and once
// with a reader driven by hand, which is told not to.
TEST_F(KFbxMotionFormatsTest, BvhImportsUnderItsReferenceNodeIntoTheFileStack) {
  MotionTempFile file(kFrontBvh, ".bvh");
  KFbxScene* scene = Import(file.Path());
  KFbxNode* reference = scene->GetRootNode()->FindChild("BVH:reference", false);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->GetChildCount(), 1);
  EXPECT_STREQ(reference->GetChild(0)->GetName(), "Hips");
  EXPECT_NE(reference->FindChild("Head_End", true), nullptr);
  // One key for each of the four motion lines.
  EXPECT_EQ(FrontKeyCount(scene, reference->GetChild(0), "Z"), 4);
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  EXPECT_EQ(std::string(active.Buffer()), FrontTakeName(file.Path()));

  // Without the reference option (turned off after the options pass, which
  // turns it on) the skeleton hangs under the scene root.
  KFbxBvhReader reader(manager, 0);
  reader.SetIOSettings(settings);
  ASSERT_TRUE(reader.OpenFileByName(file.Path()) && reader.ReadOptions(true));
  // Has to stand between ReadOptions, which switches it on, and ReadDocument, which uses it.
  settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", false);
  scene = KFbxScene::Create(manager, "plain");
  ASSERT_TRUE(reader.ReadDocument(scene));
  EXPECT_EQ(scene->GetRootNode()->FindChild("BVH:reference", false), nullptr);
  EXPECT_NE(scene->GetRootNode()->FindChild("Hips", false), nullptr);
}

TEST_F(KFbxMotionFormatsTest, BvhReaderRows) {
  // Not a BVH at all, yet it opens below: the content is not judged on opening.
  MotionTempFile first("not a bvh file\n", ".bvh");
  MotionTempFile second(kFrontBvh, ".bvh");
  KFbxBvhReader reader(manager, 0);
  reader.SetIOSettings(settings);
  // A reader with no open file refuses both to close and to read options, with the same code.
  EXPECT_FALSE(reader.CloseFile());
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.ReadOptions(true));
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), int(KFbxReader::eFileNotOpened));
  EXPECT_FALSE(reader.OpenFileByName("/nonexistent/folder/walk.bvh"));
  EXPECT_FALSE(reader.IsFileOpen());

  // A second open closes the first file: the second file is the one read.
  ASSERT_TRUE(reader.OpenFileByName(first.Path()));
  // The read at the end succeeds only if this file has replaced the first one, which has no
  // skeleton to give.
  ASSERT_TRUE(reader.OpenFileByName(second.Path()));
  ASSERT_TRUE(reader.ReadOptions(true));

  // A null scene gives 6 and a document of another kind gives 7. The file stays open after both
  // and is then read into a real scene.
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
  // Renaming Head leaves two joints called Spine and the same number of channels, so the motion
  // lines still fit and the name is the only thing wrong.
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
  // rfind from position 0 can match only at the start, so this tests a prefix. After the file
  // name, the message lists each repeated name on its own line, indented by four spaces.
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
  // For markers, the nodes to be exported are marked one by one, not their common root.
  for (int i = 0; i < root->GetChildCount(); ++i)
    root->GetChild(i)->SetMarked(true);

  // Three frames at 30 per second, the same range as the file, so that the gap falls on frame 2
  // again.
  settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
  settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
  settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
  MotionTempFile out("", ".trc");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  ASSERT_TRUE(exporter->Initialize(out.Path(), registry->FindWriterByExtension("trc"), settings));
  ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
  exporter->Delete();
  const std::string written = out.Read();
  // Each label spans an X, a Y and a Z column, hence the three tabs between two labels.
  EXPECT_NE(written.find("LHIP\t\t\tRHIP"), std::string::npos) << written;
  // The time is followed by four tabs, which makes three empty cells: the gap of LHIP survives the
  // export. The next cell is the X of RHIP, back in millimetres as 1.00000.
  EXPECT_NE(written.find("2\t0.033\t\t\t\t1.00000"), std::string::npos) << written;

  MotionTempFile again(written, ".trc");
  KFbxScene* back = Import(again.Path());
  KFbxNode* backRoot = back->GetRootNode()->FindChild("TRC:optical", false);
  ASSERT_NE(backRoot, nullptr);
  EXPECT_EQ(backRoot->GetChildCount(), 2);
}

// A marker import through the importer: opening the file fills the frame
// options from its header, and the import reads the frames the caller then
// asks for (none asked: none read); left alone, the whole file.
TEST_F(KFbxMotionFormatsTest, TrcImportTakesTheCallersStartAndCount) {
  MotionTempFile file(kFrontTrc, ".trc");
  // The start moves the keys and does not pick frames of the file. In the first row, 1.0 s lies
  // far past the end of a three-frame file at 30 per second, yet two keys come out, the first at
  // 1.0 s.
  const struct {
    int count;     // -1: left as the open made it
    double start;  // seconds
    int keys;
    double firstKey;
  } rows[] = {{2, 1.0, 2, 1.0}, {1, 0.5, 1, 0.5}, {-1, 0.0, 3, 0.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    // Initialize opens the file and resets the count to the header's 3, even after a row that
    // asked for fewer. The caller's values therefore go in between Initialize and Import.
    ASSERT_TRUE(importer->Initialize(file.Path(), -1, settings));
    EXPECT_EQ(settings->GetIntOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 3);
    if (row.count >= 0) {
      // The row with -1 skips this and gets all three frames from time 0.
      KTime start;
      start.SetSeconds(row.start);
      settings->SetTimeOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
      settings->SetIntOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", row.count);
    }
    ASSERT_TRUE(importer->Import(scene)) << importer->GetLastErrorText();
    importer->Delete();
    KFbxNode* root = scene->GetRootNode()->FindChild("TRC:optical", false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(FrontKeyCount(scene, root->GetChild(1), "X"), row.keys);
    // The stack has the same name in each row because the file is the same; the new scene for each
    // row keeps them apart.
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, FrontTakeName(file.Path()).c_str());
    ASSERT_NE(stack, nullptr);
    auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
    KFbxAnimCurve* curve = KMotionChannelCurve(root->GetChild(1)->LclTranslation, layer, "X", false);
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->GetKeyTime(0).GetSeconds(), row.firstKey, 1e-9);
  }
}

// Two segments in millimetres with XYZ angles, three frames at 30 fps.
const char* const kFrontHtr =
    "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 3\nDataFrameRate 30\n"
    "EulerRotationOrder XYZ\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
    "BoneLengthAxis Y\nScaleFactor 1.0\n"
    "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nChest\tHips\n"
    "[BasePosition]\nHips\t10\t20\t30\t5\t-3\t2\t40\nChest\t0\t80\t5\t-4\t0\t6\t60\n"
    "[Hips]\n1\t0\t0\t0\t0\t0\t0\t1\n2\t5\t-5\t10\t3\t-2\t1\t1\n3\t10\t-10\t20\t6\t-4\t2\t1\n"
    "[Chest]\n1\t0\t0\t0\t0\t0\t0\t1\n2\t0\t0\t0\t-5\t4\t2\t1\n3\t0\t0\t0\t-8\t7\t-3\t1\n"
    "[EndOfFile]\n";

// Marks the first node of every chain below node that holds a skeleton, the
// root the writers look for.
void FrontMarkSkeletonRoot(KFbxNode* node) {
  // The node passed in is not tested itself, only what is below it. A reference node has no
  // skeleton attribute, so the search goes through it and marks Hips. Below a marked node it
  // stops, which leaves Chest unmarked.
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    // A node without an attribute casts to null as well and is searched further.
    if (dynamic_cast<KFbxSkeleton*>(child->GetNodeAttribute()))
      child->SetMarked(true);
    else
      FrontMarkSkeletonRoot(child);
  }
}

// Largest difference of the global translations of the named nodes of two
// scenes over frames frames at 30 fps.
double FrontGlobalDistance(KFbxScene* a, KFbxScene* b, const std::vector<std::string>& names, int frames) {
  // The result is the largest difference on a single axis, not a straight-line distance. Row 3 of
  // the matrix holds the translation.
  double worst = 0.0;
  for (const std::string& name : names) {
    KFbxNode* left = a->GetRootNode()->FindChild(name.c_str(), true);
    KFbxNode* right = b->GetRootNode()->FindChild(name.c_str(), true);
    // A node that either scene lacks gives a huge distance, so the caller's comparison fails
    // instead of skipping the name.
    if (!left || !right) return 1e9;
    for (int f = 0; f < frames; ++f) {
      KTime time;
      time.SetSeconds(f / 30.0);
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::fabs(left->EvaluateGlobalTransform(time).Get(3, c) -
                                          right->EvaluateGlobalTransform(time).Get(3, c)));
    }
  }
  return worst;
}

// Follows one import through all that it creates: the reference node, the base placement, the
// keys, the end node and the rest pose.
TEST_F(KFbxMotionFormatsTest, HtrImportsUnderItsReferenceWithRestPoseAndEndNode) {
  MotionTempFile file(kFrontHtr, ".htr");
  KFbxScene* scene = Import(file.Path());
  KFbxNode* reference = scene->GetRootNode()->FindChild("HTR:reference", false);
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->GetChildCount(), 1);
  KFbxNode* hips = reference->GetChild(0);
  EXPECT_STREQ(hips->GetName(), "Hips");
  EXPECT_EQ(static_cast<KFbxSkeleton*>(hips->GetNodeAttribute())->GetSkeletonType(), 2);
  // Base in the pivots (millimetres to centimetres), keys in the file's stack.
  const KFbxVector4& offset = hips->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  EXPECT_NEAR(offset[1], 2.0, 1e-9);
  // The base angles in the file's order (XYZ: the kit's Z-Y-X) as kit X-Y-Z angles.
  KFbxDouble44 base;
  const double angles[3] = {5, -3, 2};
  KFbxMatrixSetIdentity(base);
  // The pre-rotation is kept as X-Y-Z angles, so 5, -3, 2 cannot be compared directly. They are
  // turned into a matrix in the file's order and read back as X-Y-Z angles to get the expected
  // values.
  KFbxRotationOrder(10).EulerToMatrix(base, angles);
  double expected[3];
  KFbxMatrixToEuler(expected, base);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(hips->GetPivotVector(0, KFbxPivotSet::ePreRotation)[c], expected[c], 1e-9);
  EXPECT_EQ(FrontKeyCount(scene, hips, "X"), 3);
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  EXPECT_EQ(std::string(active.Buffer()), FrontTakeName(file.Path()));
  // The leaf's end node, one unit along its parent's post-rotated X axis once keyed.
  KFbxNode* end = hips->FindChild("Chest_End", true);
  ASSERT_NE(end, nullptr);
  double at[3] = {0, 0, 0};
  end->LclTranslation.GetValue(at, eKFbxVector);
  // Compared without a chosen tolerance, since 1 and 0 are fixed values and not the result of a
  // unit conversion.
  EXPECT_DOUBLE_EQ(at[0], 1.0);
  EXPECT_DOUBLE_EQ(at[1], 0.0);
  EXPECT_TRUE(end->GetLimits().GetTranslationActive());
  // The rest pose of the bases, named after the reference node.
  KFbxPose* pose = KHtrFile::FindRestPose(scene, "HTR:reference");
  ASSERT_NE(pose, nullptr);
  // Hips and Chest only: the made-up end node has no base in the file and no place in the pose.
  EXPECT_EQ(pose->GetCount(), 2);
  // The base Z of 30 mm, as 3.0 cm in the translation row of the matrix.
  EXPECT_NEAR(pose->GetMatrix(pose->Find(hips)).Get(3, 2), 3.0, 1e-9);
}

// Each row varies the input or where its base is stored. Whatever the row, the file written has
// the same header, and the second import has to move every node as the first did.
TEST_F(KFbxMotionFormatsTest, HtrExportedAndImportedAgain) {
  const struct {
    const char* name;
    bool baseInPivots;
    const char* from;  // replaced in the file by to
    const char* to;
  } rows[] = {{"base in pivots", true, "", ""},
              {"base in the local transform", false, "", ""},
              {"cm with scale 2", true,
               "CalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
               "BoneLengthAxis Y\nScaleFactor 1.0",
               "CalibrationUnits cm\nRotationUnits Degrees\nGlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 2"},
              {"radians", false, "RotationUnits Degrees", "RotationUnits Radians"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = kFrontHtr;
    // An empty from means that the text is used as it stands.
    if (*row.from) text.replace(text.find(row.from), std::strlen(row.from), row.to);
    MotionTempFile file(text, ".htr");
    KFbxHtrReader reader(manager, 0);
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.OpenFileByName(file.Path()) && reader.ReadOptions(true));
    // Both options are set after the options pass, which would overwrite them. Translation and
    // rotation of the base are switched together, into the pivots or into the local transform.
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset", row.baseInPivots);
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation",
                            row.baseInPivots);
    KFbxScene* scene = KFbxScene::Create(manager, "first");
    ASSERT_TRUE(reader.ReadDocument(scene));
    reader.CloseFile();
    FrontMarkSkeletonRoot(scene->GetRootNode());
    MotionTempFile out("", ".htr");
    std::string error;
    ASSERT_TRUE(ExportTo(scene, out.Path(), 3, &error)) << error;
    const std::string written = out.Read();
    // The order is written as ZYX and the unit as mm, even for input in XYZ, cm or radians.
    // NumSegments stays 2 because the end node is not written as a segment.
    EXPECT_EQ(written.rfind("[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 2\n"
                            "NumFrames 3\nDataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\n",
                            0),
              0u)
        << written;
    EXPECT_NE(written.find("[SegmentNames&Hierarchy]\nHips\tGLOBAL\nChest\tHips\n[BasePosition]\n"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("Chest_End"), std::string::npos);

    // The second import always asks for the base in the pivots. For the rows that kept it in the
    // local transform, this checks that both placements give the same global motion.
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset", true);
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation", true);
    MotionTempFile again(written, ".htr");
    KFbxScene* back = Import(again.Path());
    // Chest_End is in neither file; each import makes it again below the leaf, so its position
    // also checks the rotation of Chest.
    EXPECT_LT(FrontGlobalDistance(scene, back, {"Hips", "Chest", "Chest_End"}, 3), 1e-6);
  }
}

TEST_F(KFbxMotionFormatsTest, HtrWriterGolden) {
  // The file's order ZYX is the kit's X-Y-Z: the angles come back as written.
  std::string text = kFrontHtr;
  // 22 is the length of "EulerRotationOrder XYZ", so exactly that text is replaced.
  text.replace(text.find("EulerRotationOrder XYZ"), 22, "EulerRotationOrder ZYX");
  MotionTempFile file(text, ".htr");
  KFbxScene* scene = Import(file.Path());
  FrontMarkSkeletonRoot(scene->GetRootNode());
  MotionTempFile out("", ".htr");
  ASSERT_TRUE(ExportTo(scene, out.Path(), 2));
  // Two of the three frames are asked for, so NumFrames is 2 and the third line of each segment is
  // absent. The last base column is written as 1, where the input had bone lengths of 40 and 60.
  EXPECT_EQ(out.Read(),
            "[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 2\n"
            "DataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\n"
            "GlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1.0\n"
            "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nChest\tHips\n"
            "[BasePosition]\nHips\t10\t20\t30\t5\t-3\t2\t1\nChest\t0\t80\t5\t-4\t0\t6\t1\n"
            "[Hips]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t5\t-5\t10\t3\t-2\t1\t1.0\n"
            "[Chest]\n1\t0\t0\t0\t0\t0\t0\t1.0\n2\t0\t0\t0\t-5\t4\t2\t1.0\n"
            "[EndOfFile]\n");
}

// With "MotionFromGlobalPosition" turned on after the writer's option
// settings (the exporter opens its output, which takes them, only when it
// exports: the writer is driven here), the root is sampled from its global transform less its rotation
// offset and pre-rotation, and the bases come from the rest pose named after
// the reference node: under an unmoved reference the same file.
TEST_F(KFbxMotionFormatsTest, HtrRootFromGlobalAndRestPose) {
  MotionTempFile file(kFrontHtr, ".htr");
  KFbxScene* scene = Import(file.Path());
  FrontMarkSkeletonRoot(scene->GetRootNode());
  MotionTempFile local("", ".htr");
  // Written before the base of Chest is moved below, so it holds the untouched values to compare
  // with.
  ASSERT_TRUE(ExportTo(scene, local.Path(), 3));
  // A base moved away from the rest pose comes back from it.
  KFbxNode* chest = scene->GetRootNode()->FindChild("Chest", true);
  // The writer has to take the base of Chest from the rest pose. If it used this offset, the file
  // would show the moved base and differ from the first one.
  chest->SetRotationOffset(0, KFbxVector4(50, 50, 50));
  MotionTempFile global("", ".htr");
  {
    KFbxHtrWriter writer(manager, 0);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(global.Path()));
    // OpenOutput sets the options, so this has to follow it and come before WriteDocument.
    settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", true);
    ASSERT_TRUE(writer.WriteDocument(scene)) << writer.GetError().GetLastErrorText();
    // The output is closed before the text is read back, so that all of it is in the file.
    ASSERT_TRUE(writer.CloseOutput());
  }
  // The same words, numbers within 1e-9 (the global path rounds a little).
  std::istringstream a(global.Read()), b(local.Read());
  std::string left, right;
  int words = 0;
  while (a >> left && b >> right) {
    char* end = nullptr;
    const double x = std::strtod(left.c_str(), &end);
    // strtod stops at the first character it cannot use. Reaching the end of the word means that
    // the whole word is a number, to be compared with a tolerance; words such as "[Hips]" have to
    // match exactly.
    if (*end == '\0' && !left.empty())
      EXPECT_NEAR(x, std::strtod(right.c_str(), nullptr), 1e-9) << words;
    else
      EXPECT_EQ(left, right) << words;
    ++words;
  }
  EXPECT_FALSE(a >> left || b >> right);
  // 25 words of header, 5 of hierarchy, 17 of base positions, 25 for each segment with its three
  // frames, and the end mark: 25 + 5 + 17 + 50 + 1 = 98. The count keeps two empty files from
  // passing as equal.
  EXPECT_EQ(words, 98);
}

// The written rate is the integer part of 1 / period: 29.97 fps writes 29,
// 30 fps stays 30.
TEST_F(KFbxMotionFormatsTest, HtrWrittenRateIsTruncated) {
  MotionTempFile file(kFrontHtr, ".htr");
  KFbxScene* scene = Import(file.Path());
  FrontMarkSkeletonRoot(scene->GetRootNode());
  // The time mode is shared by the whole process, so the old value is put back at the end for the
  // tests that run later.
  const int saved = KTime::GetGlobalTimeMode();
  for (const auto& [mode, rate] : {std::pair{int(KTime::NTSC_FullFrame), 29}, std::pair{int(KTime::Frames30), 30}}) {
    SCOPED_TRACE(rate);
    KTime::SetGlobalTimeMode(mode);
    MotionTempFile out("", ".htr");
    ASSERT_TRUE(ExportTo(scene, out.Path(), 1));
    // The line end after the number is part of the search, so "29.97" would not pass for 29.
    EXPECT_NE(out.Read().find("\nDataFrameRate " + std::to_string(rate) + "\n"), std::string::npos);
  }
  KTime::SetGlobalTimeMode(saved);
}

TEST_F(KFbxMotionFormatsTest, BvhExportedAndImportedAgain) {
  // The frames turn several axes at once, with angles up to -170 and 120, so that a wrong rotation
  // order or sign shows in the global positions.
  const std::string text = std::string(kMotionBvhHierarchy) +
                           "0 0 0 0 0 0 0 0 0 0 0 0\n"
                           "1 2 3 10 20 30 5 -15 25 40 10 -20\n"
                           "1 2 4 90 45 10 10 0 35 -30 5 60\n"
                           "2 4 6 -170 80 -45 30 -20 90 0 0 120\n";
  MotionTempFile file(text, ".bvh");
  KFbxScene* scene = Import(file.Path());
  FrontMarkSkeletonRoot(scene->GetRootNode());
  MotionTempFile out("", ".bvh");
  std::string error;
  ASSERT_TRUE(ExportTo(scene, out.Path(), 4, &error)) << error;
  const std::string written = out.Read();
  // Rotation-only joints under a six-channel root; the "_End" leaf as an End Site.
  EXPECT_EQ(written.rfind("HIERARCHY\nROOT Hips\n{\n", 0), 0u) << written;
  EXPECT_NE(written.find("JOINT Spine"), std::string::npos);
  EXPECT_NE(written.find("CHANNELS 3 Zrotation Xrotation Yrotation"), std::string::npos) << written;
  EXPECT_NE(written.find("End Site"), std::string::npos);
  // The end node's name is dropped from the file, and the second import gives it back as Head_End,
  // which is compared below.
  EXPECT_EQ(written.find("Head_End"), std::string::npos);
  EXPECT_NE(written.find("MOTION\nFrames:\t4\nFrame Time:\t0.0333333\n"), std::string::npos) << written;

  MotionTempFile again(written, ".bvh");
  KFbxScene* back = Import(again.Path());
  // The limit is wider than the 1e-6 of the HTR round trip. The frame time alone is already
  // rounded, 0.0333333 for 1/30.
  EXPECT_LT(FrontGlobalDistance(scene, back, {"Hips", "Spine", "Head", "Head_End"}, 4), 1e-3) << written;
}

TEST_F(KFbxMotionFormatsTest, BvhAnimatedLeafGetsAMadeUpEndSite) {
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxNode* parent = scene->GetRootNode();
  // Each node becomes the parent of the next, so parent is Tip when the loop ends. The curve below
  // is created on it.
  for (const char* name : {"Base", "Tip"}) {
    KFbxNode* node = KFbxNode::Create(scene, name);
    KFbxSkeleton* skeleton = KFbxSkeleton::Create(scene, "");
    skeleton->SetSkeletonType(2);
    node->SetNodeAttribute(skeleton);
    parent->AddChild(node);
    parent = node;
  }
  KFbxNode* base = scene->GetRootNode()->GetChild(0);
  base->SetMarked(true);
  KFbxCreateAnimStack(scene, "Take");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxAnimCurve* curve = KMotionChannelCurve(parent->LclRotation, layer, "Z", true);
  // One key of value 0 is enough to make Tip count as animated, although it never moves. It is
  // then written as a joint of its own with channels, and the End Site below it is added by the
  // writer.
  curve->KeySet(curve->KeyAdd(KTime()), KTime(), 0.0);
  MotionTempFile out("", ".bvh");
  ASSERT_TRUE(ExportTo(scene, out.Path(), 1));
  const std::string written = out.Read();
  // The invented End Site lies one unit along X. The closing braces are part of the text, which
  // pins the nesting and the end of the hierarchy.
  EXPECT_NE(written.find("  JOINT Tip\n  {\n    OFFSET 0 0 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                         "    End Site\n    {\n      OFFSET 1 0 0\n    }\n  }\n}\n"),
            std::string::npos)
      << written;
}

TEST_F(KFbxMotionFormatsTest, SkeletalWriterRefusals) {
  // Two children and no marked node: nothing says which of them is the root.
  KFbxScene* branching = KFbxScene::Create(manager, "branching");
  branching->GetRootNode()->AddChild(KFbxNode::Create(branching, "A"));
  branching->GetRootNode()->AddChild(KFbxNode::Create(branching, "B"));
  KFbxScene* blank = KFbxScene::Create(manager, "blank");
  KFbxNode* named = KFbxNode::Create(blank, "Left Arm");
  // Marked so that the root is found and the writer gets as far as the name check.
  named->SetMarked(true);
  blank->GetRootNode()->AddChild(named);
  // The two refusals have different codes, 2 when there is no root and 6 for a name with a space.
  // In the name messages only the format's name differs.
  const struct {
    KFbxScene* scene;
    const char* extension;
    int code;
    const char* text;
  } rows[] = {{branching, ".bvh", 2, "Can not find root node."},
              {branching, ".htr", 2, "Can not find root node."},
              {blank, ".bvh", 6, "Spaces are not allowed in BVH node names:\n    Left Arm"},
              {blank, ".htr", 6, "Spaces are not allowed in HTR node names:\n    Left Arm"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    MotionTempFile out("", row.extension);
    std::string text;
    int code = -1;
    EXPECT_FALSE(ExportTo(row.scene, out.Path(), 1, &text, &code));
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(text, row.text);
  }
}

// The writers' pivot bake (HTR, AMC): only the rotation offset and the
// pre-rotation stay, the rest moves into the static values and every stack's
// curves, and the nodes move as before at every sampled frame.
TEST_F(KFbxMotionFormatsTest, PivotBakeKeepsOffsetAndPreRotationAndTheMotion) {
  // Arm carries all four pivot values and Hand hangs 4 above it without keys, so an error in the
  // arm's rotation shows as a shift of the hand.
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxNode* arm = KFbxNode::Create(scene, "Arm");
  KFbxNode* hand = KFbxNode::Create(scene, "Hand");
  scene->GetRootNode()->AddChild(arm);
  arm->AddChild(hand);
  const double t[3] = {1, 2, 3}, h[3] = {0, 4, 0};
  arm->LclTranslation.SetValue(t, eKFbxVector);
  hand->LclTranslation.SetValue(h, eKFbxVector);
  arm->SetRotationActive(true);
  arm->SetRotationOffset(0, KFbxVector4(1, 0, 0));
  // This pivot and the post-rotation are the two values that the bake has to remove. The offset
  // and the pre-rotation set beside them have to stay as they are.
  arm->SetRotationPivot(0, KFbxVector4(0, 5, 0));
  arm->SetPreRotation(0, KFbxVector4(10, 0, 0));
  arm->SetPostRotation(0, KFbxVector4(0, 0, 30));
  // Two stacks with different motion, 0 to 90 and 0 to -45 degrees in one second, show that the
  // bake rewrites each stack and not just the current one.
  for (const char* take : {"First", "Second"}) {
    KFbxCreateAnimStack(scene, take);
    auto* layer = static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(scene, take)->GetMember(KFbxAnimLayer::ClassId(), 0));
    KFbxAnimCurve* curve = KMotionChannelCurve(arm->LclRotation, layer, "Z", true);
    KTime one;
    one.SetSeconds(1.0);
    curve->KeySet(curve->KeyAdd(KTime()), KTime(), 0.0);
    curve->KeySet(curve->KeyAdd(one), one, std::strcmp(take, "First") == 0 ? 90.0 : -45.0);
  }
  // Switches the evaluator to the stack first, since the global transforms are evaluated from the
  // current one. Frames 0, 5 up to 30 make 7 times, with 2 nodes and 3 axes each: 42 values.
  const auto sample = [&](const char* take) {
    scene->GetEvaluator()->SetCurrentStack(KFbxFindAnimStack(scene, take));
    std::vector<double> out;
    for (int f = 0; f <= 30; f += 5) {
      KTime time;
      time.SetSeconds(f / 30.0);
      for (KFbxNode* node : {arm, hand})
        for (int c = 0; c < 3; ++c)
          out.push_back(node->EvaluateGlobalTransform(time).Get(3, c));
    }
    return out;
  };
  // Sampled before the bake, which changes the nodes and curves in place.
  const std::vector<double> first = sample("First"), second = sample("Second");
  // Bakes at 30 frames per second. The sampled times are multiples of 1/30 s and so fall on baked
  // frames; the motion between them is not checked.
  KMotionBakeToOffsetAndPreRotation(arm, 30.0);
  // Compared exactly: the removed values are plain zeros and the kept ones are the numbers set
  // above.
  EXPECT_EQ(arm->GetPivotVector(0, KFbxPivotSet::eRotationPivot)[1], 0.0);
  EXPECT_EQ(arm->GetPivotVector(0, KFbxPivotSet::ePostRotation)[2], 0.0);
  EXPECT_EQ(arm->GetPivotVector(0, KFbxPivotSet::ePreRotation)[0], 10.0);
  EXPECT_EQ(arm->GetPivotVector(0, KFbxPivotSet::eRotationOffset)[0], 1.0);
  for (const auto& [take, before] : {std::pair{"First", first}, std::pair{"Second", second}}) {
    SCOPED_TRACE(take);
    const std::vector<double> after = sample(take);
    // Asserted first because the loop indexes before with the size of after.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_NEAR(after[i], before[i], 1e-4) << i;
  }
}

TEST_F(KFbxMotionFormatsTest, UnbuiltFormatsFailCleanly) {
  MotionTempFile file("dummy\n", ".amc");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  // Either step may refuse the text: Import is not tried when Initialize has already failed, and
  // the importer is deleted in both cases.
  EXPECT_FALSE(importer->Initialize(file.Path(), -1, settings) && importer->Import(scene));
  importer->Delete();
}

}  // namespace
