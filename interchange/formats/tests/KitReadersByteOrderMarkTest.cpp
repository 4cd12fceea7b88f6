// A UTF-8 byte order mark before the first line of a text file changes
// nothing in what the kit's text readers read: BVH, HTR, TRC, AOA, DXF, and
// OBJ with its MTL library.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Only the motion rows: the test puts them after kMotionBvhHierarchy, so the number of rows and
// the twelve values in each must fit what that text declares.
const char* const kMarkBvh =
    "0 0 0 0 0 0 0 0 0 0 0 0\n1 2 3 10 0 0 5 0 0 0 0 0\n2 4 6 20 0 0 10 0 0 0 0 0\n"
    "3 6 9 30 0 0 15 0 0 0 0 0\n";
// The counts in the header must match the data: NumSegments 1 is Hips, and NumFrames 2 is the two
// rows under [Hips].
const char* const kMarkHtr =
    "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments 1\nNumFrames 2\nDataFrameRate 30\n"
    "EulerRotationOrder XYZ\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
    "BoneLengthAxis Y\nScaleFactor 1.0\n[SegmentNames&Hierarchy]\nHips\tGLOBAL\n"
    "[BasePosition]\nHips\t10\t20\t30\t5\t-3\t2\t40\n[Hips]\n1\t0\t0\t0\t0\t0\t0\t1\n2\t5\t-5\t10\t3\t-2\t1\t1\n"
    "[EndOfFile]\n";
// Two markers make eight columns in a data row: frame, time and three coordinates for each marker.
// LHIP moves by 1 on each axis between the two frames, RHIP stays at (1, 2, 3).
const char* const kMarkTrc =
    "PathFileType\t4\t(X/Y/Z)\tsample.trc\n"
    "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
    "30.00\t30.00\t2\t2\tMM\t30.00\t1\t2\n"
    "Frame#\tTime\tLHIP\t\t\tRHIP\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\n\n"
    "1\t0.000\t10.0\t20.0\t30.0\t1\t2\t3\n2\t0.033\t11.0\t21.0\t31.0\t1\t2\t3\n";
// Group codes and values alternate, one to a line. The face is a unit square on layer Wall, and
// the very first line is the code 0, so a mark left in front of it would spoil a number.
const char* const kMarkDxf =
    "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\nWall\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
    "12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n";
// The library statement comes first, so it is the one a mark would touch. The name mark.mtl must
// stay that of the file the test writes, and Red that of the material in kMarkMtl.
const char* const kMarkObj = "mtllib mark.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Red\nf 1 2 3\n";
const char* const kMarkMtl = "newmtl Red\nKd 1 0 0\n";

// What a reading gives: every node (name, polygons, first material and its
// diffuse colour), depth first.
std::string MarkSummary(KFbxNode* node) {
  std::ostringstream out;
  out << node->GetName();
  if (auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute())) out << " polygons " << mesh->GetPolygonCount();
  if (node->GetMaterialCount() > 0) {
    auto* material = static_cast<KFbxSurfaceLambert*>(node->GetMaterial(0));
    double rgb[3] = {0, 0, 0};
    material->DiffuseColor.GetValue(rgb, eKFbxVector);
    out << " material " << material->GetName() << " " << rgb[0] << " " << rgb[1] << " " << rgb[2];
  }
  // The lines carry no indentation, so the child counts fix the shape of the tree: a root with two
  // leaves gives 2, 0, 0, a chain of three nodes gives 1, 1, 0.
  out << " children " << node->GetChildCount() << "\n";
  for (int i = 0; i < node->GetChildCount(); ++i)
    out << MarkSummary(node->GetChild(i));
  return out.str();
}

class KitReadersByteOrderMarkTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kitbyteordermark-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    KFbxMotionFormatsInitialize();
    KFbxObjReaderInitialize();
    KFbxDxfReaderInitialize();
    mManager = KFbxKitManager::Create();
    // The motion formats are registered by hand only when the registry has no BVH reader yet. This
    // comes before the settings are filled, because the registry fills them.
    if (mManager->GetIOFormatRegistry()->FindReaderByExtension("bvh") < 0)
      KFbxRegisterMotionFormats(*mManager->GetIOFormatRegistry());
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  // The summary of the file read, or the importer's error.
  std::string Read(const fs::path& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    const bool read = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    // The text is copied into a string before the importer that supplied it is deleted.
    const std::string error = importer->GetLastErrorText();
    importer->Delete();
    return read ? MarkSummary(scene->GetRootNode()) : "failed: " + error;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
};

TEST_F(KitReadersByteOrderMarkTest, TextReadersSkipTheMark) {
  const std::string bvh = std::string(kMotionBvhHierarchy) + kMarkBvh;
  const struct {
    const char* extension;
    std::string text;
  } rows[] = {{"bvh", bvh}, {"htr", kMarkHtr}, {"trc", kMarkTrc}, {"dxf", kMarkDxf}, {"obj", kMarkObj}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extension);
    std::string summaries[2];
    // The plain and the marked copy go into folders of their own, such as obj0 and obj1, under the
    // same file name, so a node named after its file cannot make the summaries differ. Both the
    // main file and mark.mtl get the mark in the second round; of these texts only the OBJ one
    // refers to the library.
    for (int marked = 0; marked < 2; ++marked) {
      const fs::path folder = mDir / (std::string(row.extension) + std::to_string(marked));
      fs::create_directories(folder);
      const std::string mark = marked ? "\xEF\xBB\xBF" : "";
      std::ofstream(folder / (std::string("mark.") + row.extension), std::ios::binary) << mark << row.text;
      std::ofstream(folder / "mark.mtl", std::ios::binary) << mark << kMarkMtl;
      summaries[marked] = Read(folder / (std::string("mark.") + row.extension));
    }
    // Equal summaries alone could also be two equal failures, so the plain reading must not hold
    // the "failed" that Read puts before an error. The two checks together show that the marked
    // file was read as well.
    EXPECT_EQ(summaries[1], summaries[0]);
    EXPECT_EQ(summaries[0].find("failed"), std::string::npos) << summaries[0];
  }
}

}  // namespace
