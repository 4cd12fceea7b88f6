// Triangulated and unsplit meshes written as ASCII FBX 7 and read back by an
// independent reader (the assimp tool): triangle counts, the area the
// triangles cover, and per-material counts.

#include "interchange/geometry/convert/tests/KitConvertTestMeshes.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Each test fills one scene through AddMesh, writes it with Write and lets the external tool
// report on the file. The files live in a temporary directory of the test's own, which goes away
// with the manager.
class KitTriangulationAssimp : public ::testing::Test {
protected:
  void SetUp() override {
    if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
    mManager = KFbxKitManager::Create();
    mScene = KFbxScene::Create(mManager, "scene");
    char pattern[] = "/tmp/kittriXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  // GoogleTest calls this even when SetUp has skipped or failed part way, so the manager may still
  // be null and the directory path empty.
  void TearDown() override {
    if (mManager) mManager->Destroy();
    if (!mDir.empty()) std::filesystem::remove_all(mDir);
  }

  // Node and mesh share the name, which the tool's report shows again. With materials left empty
  // the mesh gets no material indices; otherwise there must be one for each polygon.
  KFbxNode* AddMesh(const char* name, const std::vector<std::array<double, 3>>& points,
                    const std::vector<std::vector<int>>& polygons, const std::vector<int>& materials = {}) {
    KFbxMesh* mesh = KitMakeConvertMesh(mManager, name, points, polygons, materials);
    KFbxNode* node = KFbxNode::Create(mManager, name);
    node->SetNodeAttribute(mesh);
    mScene->GetRootNode()->AddChild(node);
    return node;
  }

  // Writes the whole scene as it stands, so nodes have to be added and converted before the call.
  // The function returns a value and so cannot use ASSERT; after a failed write it still returns
  // the path, and the failure is already recorded.
  std::string Write(const char* file) {
    const std::string path = (mDir / file).string();
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    EXPECT_TRUE(writer.WriteDocument(mScene)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
  std::filesystem::path mDir;
};

// Triangle count and summed triangle area of an OBJ file (faces of three corners only).
void ReadObjTriangles(const std::string& path, long& triangles, long& others, double& area) {
  std::ifstream in(path);
  std::vector<std::array<double, 3>> points;
  std::string line;
  triangles = others = 0;
  area = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      points.push_back(p);
    } else if (tag == "f") {
      std::vector<int> corners;
      std::string corner;
      // Only the number before the first slash is the point index, and OBJ counts from 1, so
      // "7/2/5" becomes 6. Without a slash the whole word is read.
      while (words >> corner)
        corners.push_back(std::stoi(corner.substr(0, corner.find('/'))) - 1);
      // Other faces are counted but add no area, so the caller must also require that there are
      // none for the area to mean anything.
      if (corners.size() != 3) {
        ++others;
        continue;
      }
      ++triangles;
      // The access is range-checked and throws on an index beyond the points read so far, so the v
      // lines must come before the faces that use them.
      const auto& a = points.at(size_t(corners[0]));
      const auto& b = points.at(size_t(corners[1]));
      const auto& c = points.at(size_t(corners[2]));
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      // Half the length of the cross product has no sign, so a flipped or overlapping triangle
      // adds to the sum instead of cancelling out. That is what makes the total a test of the
      // triangulation.
      area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
  }
}

TEST_F(KitTriangulationAssimp, GridAndLHexagonKeepTheirArea) {
  // 100 x 100 unit quads (area 10,000) and the L hexagon (area 3) beside it.
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<int>> quads;
  // Both bounds are included: 100 cells need 101 points in a row, 10,201 in all.
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x <= 100; ++x)
      points.push_back({double(x), double(y), 0});
  // Rows are 101 points apart. The quad at x = 2, y = 1 has corners 103, 104, 205 and 204,
  // counter-clockwise seen from +Z.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      quads.push_back({y * 101 + x, y * 101 + x + 1, (y + 1) * 101 + x + 1, (y + 1) * 101 + x});
  KFbxNode* grid = AddMesh("Grid", points, quads);
  // Corner 3 at (1, 1) is reflex. The L covers 2 x 2 less the missing unit square, and a triangle
  // reaching across that notch would push the sum above 3.
  KFbxNode* hexagon =
      AddMesh("Hexagon", {{0, 0, 5}, {2, 0, 5}, {2, 1, 5}, {1, 1, 5}, {1, 2, 5}, {0, 2, 5}}, {{0, 1, 2, 3, 4, 5}});
  KFbxGeometryConversion converter(mManager);
  ASSERT_TRUE(converter.ConvertNodeToTriangles(grid));
  ASSERT_TRUE(converter.ConvertNodeToTriangles(hexagon));
  const std::string path = Write("triangles.fbx");

  std::string report;
  ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path + "'", report)) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Meshes:"), 2) << report;
  // Each of the 10,000 quads gives two triangles, and a polygon of six corners gives 6 - 2 = 4.
  EXPECT_EQ(kittool::ReportCount(report, "Faces:"), 20000 + 4) << report;

  // The info report has only counts, so the area is measured on an OBJ export of the same file.
  const std::string obj = (mDir / "triangles.obj").string();
  ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " export '" + path + "' '" + obj + "'", report))
      << report;
  long triangles = 0, others = 0;
  double area = 0;
  ReadObjTriangles(obj, triangles, others, area);
  EXPECT_EQ(triangles, 20004);
  EXPECT_EQ(others, 0);
  EXPECT_NEAR(area, 10003.0, 1e-6);
}

TEST_F(KitTriangulationAssimp, PerMaterialCountsOfTheUnsplitCube) {
  std::vector<std::array<double, 3>> points;
  // The three low bits of i are the x, y and z of the corner, so corner 6 is (0, 1, 1).
  for (int i = 0; i < 8; ++i)
    points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  KFbxNode* node =
      AddMesh("cube", points, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}},
              {0, 0, 0, 1, 1, 1});
  // The reader's post-processing merges materials whose properties match
  // (names aside) and then the meshes that share one, so the two differ in colour.
  const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
  // The order matters, because the polygons refer to materials by index: red is added first and
  // belongs to the first three faces.
  for (const auto& [name, colour] : {std::pair{"red", red}, std::pair{"blue", blue}}) {
    KFbxSurfaceLambert* material = KFbxSurfaceLambert::Create(mManager, name);
    material->GetDiffuseColor().SetValue(colour, eKFbxVector);
    node->AddMaterial(material);
  }
  const std::string path = Write("cube.fbx");
  std::string report;
  ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path + "' -v", report)) << report;
  // The reader splits the cube by material: one mesh of six triangles each.
  EXPECT_EQ(kittool::ReportCount(report, "Faces:"), 12) << report;
  EXPECT_EQ(kittool::ReportCount(report, "Materials:"), 2) << report;
  ASSERT_EQ(kittool::ReportCount(report, "Meshes:"), 2) << report;
  // Mesh lines read "index (name): [vertices / bones / faces | types]".
  std::vector<int> faces;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    int index, vertices, bones, count;
    // Only lines that yield all four numbers count, and the rest of the report is passed over. The
    // literal name in the pattern must match the one given to AddMesh.
    if (std::sscanf(line.c_str(), " %d (cube): [%d / %d / %d", &index, &vertices, &bones, &count) == 4)
      faces.push_back(count);
  }
  EXPECT_EQ(faces, (std::vector<int>{6, 6})) << report;

  // Three quads per material: six triangles each.
  KFbxGeometryConversion converter(mManager);
  // The split comes after the file is written, since the checks above need the cube in one piece.
  ASSERT_TRUE(converter.SplitMeshByMaterial(static_cast<KFbxMesh*>(node->GetNodeAttribute())));
  // The node keeps its cube and gains one mesh for each of the two materials, so the parts are at
  // indices 1 and 2.
  ASSERT_EQ(node->GetNodeAttributeCount(), 3);
  for (int k = 1; k < 3; ++k) {
    KFbxMesh* part = converter.MakeTriangleMesh(static_cast<KFbxMesh*>(node->GetNodeAttributeByIndex(k)));
    EXPECT_EQ(part->GetPolygonCount(), 6) << k;
  }
}

}  // namespace
