// Written files against an independent reader (the assimp tool): the tree
// scene in ASCII 7200 and 7100, and a rig of skeleton, light, stereo camera
// and switcher nodes, read with their node names, mesh, cameras and light.

#include "KitFbxWriterFixture.h"

#include <cstdio>

namespace {

const char* const kAssimpTool = "/usr/bin/assimp";

bool RunAssimpInfo(const std::string& path, std::string& output) {
  return kitfbx::RunTool(std::string(kAssimpTool) + " info '" + path + "'", output);
}

using kitfbx::ReportCount;

// A node name in the report's hierarchy ("─╴Name" at the end of a line or
// before " (").
bool HasNode(const std::string& report, const std::string& name) {
  return report.find("\xe2\x95\xb4" + name + "\n") != std::string::npos ||
         report.find("\xe2\x95\xb4" + name + " (") != std::string::npos;
}

class KitFbxAssimpTest : public KitFbxWriterTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    if (::access(kAssimpTool, X_OK) != 0) GTEST_SKIP() << kAssimpTool << " is not installed (assimp-utils)";
    KitFbxWriterTest::SetUp();
  }
};

TEST_P(KitFbxAssimpTest, TreeReadsWithItsNodesMeshAndCameras) {
  const std::string path = WriteWith(kitfbx::MakeTreeScene(mManager), "tree.fbx", KFbx7Writer::eASCII, GetParam());
  std::string report;
  ASSERT_TRUE(RunAssimpInfo(path, report)) << report;
  for (const char* name : {"Group", "A", "B", "Cube", "Camera1", "Camera2", "Marker1"})
    EXPECT_TRUE(HasNode(report, name)) << name << "\n" << report;
  EXPECT_EQ(ReportCount(report, "Meshes:"), 1) << report;
  const long faces = ReportCount(report, "Faces:");
  EXPECT_TRUE(faces == 6 || faces == 12) << report;  // 12 once the tool triangulates
  EXPECT_EQ(ReportCount(report, "Vertices:"), 8) << report;
  EXPECT_EQ(ReportCount(report, "Cameras:"), 2) << report;
}

TEST_P(KitFbxAssimpTest, RigReadsWithItsLightAndCameras) {
  const std::string path = WriteWith(kitfbx::MakeRigScene(mManager), "rig.fbx", KFbx7Writer::eASCII, GetParam());
  std::string report;
  ASSERT_TRUE(RunAssimpInfo(path, report)) << report;
  for (const char* name : {"Hip", "Knee", "Lamp", "LeftView", "RightView", "StereoRig", "Switch"})
    EXPECT_TRUE(HasNode(report, name)) << name << "\n" << report;
  EXPECT_EQ(ReportCount(report, "Lights:"), 1) << report;
  EXPECT_GE(ReportCount(report, "Cameras:"), 2) << report;
}

INSTANTIATE_TEST_SUITE_P(Versions, KitFbxAssimpTest, ::testing::Values("", "FBX201100"));

}  // namespace
