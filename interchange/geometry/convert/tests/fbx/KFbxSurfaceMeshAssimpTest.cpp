// A tessellated patch written as ASCII FBX 7 and read back by an independent
// reader (the assimp tool): the same point and triangle counts.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(KitSurfaceMeshAssimp, PatchMeshReadsWithItsCounts) {
  // Without the tool the test is skipped rather than failed. The check comes first, so at that
  // point there is no manager or directory to clean up.
  if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  KFbxKitManager* manager = KFbxKitManager::Create();
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/kitsurfXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;

  KFbxPatch* patch = KFbxPatch::Create(manager, "patch");
  patch->InitControlPoints(4, KFbxPatch::eBSpline, 4, KFbxPatch::eBSpline);
  patch->SetStep(4, 4);
  // The heights cycle through 0, 0.2 and 0.4 so that the sheet is not flat. Point u = 1, v = 2 has
  // index 9 and height 0.2 * (5 % 3) = 0.4.
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 4; ++u)
      patch->SetControlPointAt(KFbxVector4(u, v, 0.2 * ((u + 2 * v) % 3), 1), v * 4 + u);
  KFbxGeometryConversion converter(manager);
  KFbxMesh* mesh = converter.PatchToMesh(patch);
  // Four steps each way give 5 x 5 = 25 points and 4 x 4 = 16 cells, and two triangles per cell
  // make 32.
  ASSERT_EQ(mesh->GetControlPointsCount(), 25);
  ASSERT_EQ(mesh->GetPolygonCount(), 32);

  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxNode* node = KFbxNode::Create(manager, "Sheet");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  const std::string path = (dir / "sheet.fbx").string();
  {
    // The inner block ends the writer's life before the tool opens the path and before the manager
    // is destroyed.
    KFbx7Writer writer(manager, nullptr, KFbx7Writer::eASCII, 0);
    ASSERT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
  }
  std::string report;
  // The quotes keep the path a single argument of the command line.
  ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path + "'", report)) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Meshes:"), 1) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Faces:"), 32) << report;
  // The reader makes one vertex per corner: 32 triangles, 96 corners (the
  // mesh's 96 UVs).
  EXPECT_EQ(kittool::ReportCount(report, "Vertices:"), 96) << report;
  manager->Destroy();
  std::filesystem::remove_all(dir);
}

}  // namespace
