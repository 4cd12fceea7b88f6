// Blender's DXF add-ons as outside peers: a drawing written by its export
// add-on read by the kit's reader, and the kit's DXF read by its import
// add-on. Skipped when Blender is not installed.
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/tests/ObjWriterFixture.h"
#include "framework/tests/ExternalResultCache.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace objtest;

constexpr const char* kDxfBlender = "/usr/bin/blender";

class KFbxDxfBlenderTest : public WriterFixture {
protected:
  void SetUp() override {
    WriterFixture::SetUp();
    if (!fs::exists(kDxfBlender)) GTEST_SKIP() << "no Blender";
  }
  // Runs the add-on script; its output lines starting with prefix.
  std::vector<std::string> Blender(const std::string& mode, const fs::path& file, const std::string& prefix) {
    // Blender's result is kept for an identical run (the sanitizer twin):
    // the script and, when importing, the drawing are its inputs.
    const std::string script = std::string(DN_TEST_DATA_DIR) + "/blender_dxf.py";
    const bool importing = mode == "import";
    const dntest::ExternalRun run = dntest::RunExternal(
        std::string(kDxfBlender) + " -b --factory-startup --python " + script + " -- " + mode + " '" + file.string() +
            "'",
        importing ? std::vector<std::string>{script, file.string()} : std::vector<std::string>{script},
        importing ? std::vector<std::string>{} : std::vector<std::string>{file.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    return Lines(run.output, prefix);
  }
};

TEST_F(KFbxDxfBlenderTest, BlenderDrawingReadByTheKit) {
  const fs::path path = mDir / "blender.dxf";
  // Blender's polygons (quads), each a set of corners.
  std::vector<std::set<std::string>> quads;
  for (const std::string& line : Blender("export", path, "FACE ")) {
    std::istringstream in(line.substr(5));
    std::set<std::string> corners;
    for (std::string x, y, z; in >> x >> y >> z;)
      corners.insert(x + " " + y + " " + z);
    quads.push_back(corners);
  }
  ASSERT_EQ(quads.size(), 7u);
  mSettings->SetEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", 1);
  KFbxScene* scene = KFbxScene::Create(mManager, "blender");
  KFbxDxfReader reader(mManager, 0);
  reader.SetIOSettings(mSettings);
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.ReadDocument(scene));
  KFbxNode* fbxRoot = scene->GetRootNode()->GetChild(0);
  // The add-on writes each quad as two triangle 3DFACEs: every quad is
  // covered by exactly two of the kit's triangles.
  std::vector<std::set<std::string>> covered(quads.size());
  std::vector<int> triangles(quads.size(), 0);
  int faceCount = 0;
  for (int n = 0; n < fbxRoot->GetChildCount(); ++n) {
    KFbxNode* node = fbxRoot->GetChild(n);
    EXPECT_EQ(std::string(node->GetName()).rfind("3DFACE", 0), 0u) << node->GetName();
    KFbxMesh* mesh = static_cast<KFbxMesh*>(node->GetNodeAttribute());
    const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      std::set<std::string> corners;
      for (int k = 0; k < mesh->PolygonSize(p); ++k) {
        const KFbxVector4 v = global.MultiplyVector(mesh->GetControlPoints()[mesh->PolygonVertexAt(p, k)]);
        char text[100];
        auto fixed = [](double x) { return std::round(x * 1e6) / 1e6 + 0.0; };
        std::snprintf(text, sizeof text, "%.6f %.6f %.6f", fixed(v[0]), fixed(v[1]), fixed(v[2]));
        corners.insert(text);
      }
      ++faceCount;
      for (size_t q = 0; q < quads.size(); ++q)
        if (std::includes(quads[q].begin(), quads[q].end(), corners.begin(), corners.end())) {
          ++triangles[q];
          covered[q].insert(corners.begin(), corners.end());
        }
    }
  }
  EXPECT_EQ(faceCount, 14);
  for (size_t q = 0; q < quads.size(); ++q) {
    EXPECT_EQ(triangles[q], 2) << q;
    EXPECT_EQ(covered[q], quads[q]) << q;
  }
}

TEST_F(KFbxDxfBlenderTest, KitDrawingReadByBlender) {
  KFbxNode* group = KFbxNode::Create(mScene, "Group");
  mScene->GetRootNode()->AddChild(group);
  AddMeshNode(mScene, group, "Cube", MakeCube(mScene))->AddMaterial(MakePhong(mScene, "Red", 1, 0, 0));
  KFbxNode* other = AddMeshNode(mScene, group, "Other", MakeCube(mScene));
  SetVector(other->LclTranslation, 3, 0, 0);
  for (bool triangulate : {false, true}) {
    SCOPED_TRACE(triangulate);
    mSettings->SetBoolOption("Export|AdvOptGrp|Dxf|Triangulate", triangulate);
    const fs::path path = mDir / (triangulate ? "tri.dxf" : "quad.dxf");
    KFbxDxfWriter writer(mManager, nullptr, 0);
    writer.SetIOSettings(mSettings);
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    ASSERT_TRUE(writer.WriteDocument(mScene));
    // One mesh per node (the add-on names them after the entity kind).
    const std::vector<std::string> meshes = Blender("import", path, "MESH ");
    ASSERT_EQ(meshes.size(), 2u);
    for (const std::string& mesh : meshes)
      EXPECT_EQ(mesh.substr(mesh.rfind(' ') + 1), triangulate ? "12" : "6") << mesh;
  }
}

}  // namespace
