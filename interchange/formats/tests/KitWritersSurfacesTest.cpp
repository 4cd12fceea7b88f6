// The OBJ, DXF and 3DS writers on a scene of a NURBS, a patch and a NURBS
// surface: each is written as a triangle mesh (the scene's nodes keep their
// surfaces; DXF leaves the NURBS surface out and names it in its messages), read
// back by the kit's readers and by assimp (OBJ, 3DS) or ezdxf (DXF).
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KitWritersSurfacesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kitsurfaces-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mManager = KFbxKitManager::Create();
    KFbxObjReaderInitialize();
    KFbxObjWriterInitialize();
    KFbxDxfReaderInitialize();
    KFbxDxfWriterInitialize();
    KFbx3dsReaderInitialize();
    KFbx3dsWriterInitialize();
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  // Open cubic NURBS of 4 x 4 points (one span each way), steps 4: a grid of
  // 5 x 5 points, 32 triangles.
  static KFbxNurb* Nurb(KFbxScene* scene) {
    KFbxNurb* nurb = KFbxNurb::Create(scene, "");
    nurb->SetOrder(4, 4);
    nurb->InitControlPoints(4, KFbxNurb::eOpen, 4, KFbxNurb::eOpen);
    nurb->SetStep(4, 4);
    for (double* knots : {nurb->GetUKnotVector(), nurb->GetVKnotVector()})
      for (int i = 0; i < 8; ++i)
        knots[i] = i < 4 ? 0 : 1;
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u)
        nurb->SetControlPointAt(KFbxVector4(u, v, (u - 1.5) * (v - 1.5), 1), v * 4 + u);
    return nurb;
  }
  // The same sheet as a NURBS surface, moved aside: 32 triangles.
  static KFbxNurbsSurface* Surface(KFbxScene* scene) {
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(scene, "");
    surface->SetOrder(4, 4);
    surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 4, KFbxNurbsSurface::eOpen);
    surface->SetStep(4, 4);
    for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
      for (int i = 0; i < 8; ++i)
        knots[i] = i < 4 ? 0 : 1;
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u)
        surface->SetControlPointAt(KFbxVector4(u - 10, v, (u - 1.5) * (v - 1.5), 1), v * 4 + u);
    return surface;
  }
  // A linear patch of 3 x 3 points (two spans each way), steps 2: a grid of
  // 5 x 5 points, 32 triangles.
  static KFbxPatch* Patch(KFbxScene* scene) {
    KFbxPatch* patch = KFbxPatch::Create(scene, "");
    patch->InitControlPoints(3, KFbxPatch::eLinear, 3, KFbxPatch::eLinear);
    patch->SetStep(2, 2);
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u)
        patch->SetControlPointAt(KFbxVector4(u + 10, v, 0.5 * ((u + v) % 2), 1), v * 3 + u);
    return patch;
  }

  // The triangle count of every mesh of the file as the kit reads it.
  int KitTriangles(const fs::path& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "back");
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "read");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(settings);
    EXPECT_TRUE(importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene))
        << importer->GetLastErrorText();
    importer->Delete();
    int triangles = 0;
    std::vector<KFbxNode*> walk{scene->GetRootNode()};
    while (!walk.empty()) {
      KFbxNode* node = walk.back();
      walk.pop_back();
      if (auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute()))
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
          triangles += mesh->PolygonSize(p) - 2;
      for (int c = 0; c < node->GetChildCount(); ++c)
        walk.push_back(node->GetChild(c));
    }
    return triangles;
  }

  KFbxKitManager* mManager = nullptr;
  fs::path mDir;
};

TEST_F(KitWritersSurfacesTest, NurbsAndPatchesAreWrittenAsTriangleMeshes) {
  for (const char* extension : {"obj", "dxf", "3ds"}) {
    SCOPED_TRACE(extension);
    const bool dxf = std::string(extension) == "dxf";
    const int expected = dxf ? 32 + 32 : 32 + 32 + 32;
    KFbxScene* scene = KFbxScene::Create(mManager, extension);
    KFbxNode* sheet = KFbxNode::Create(scene, "Sheet");
    sheet->SetNodeAttribute(Nurb(scene));
    scene->GetRootNode()->AddChild(sheet);
    KFbxNode* patch = KFbxNode::Create(scene, "Tiles");
    patch->SetNodeAttribute(Patch(scene));
    scene->GetRootNode()->AddChild(patch);
    KFbxNode* hull = KFbxNode::Create(scene, "Hull");
    hull->SetNodeAttribute(Surface(scene));
    scene->GetRootNode()->AddChild(hull);

    const std::vector<KFbxNodeAttribute*> surfaces{sheet->GetNodeAttribute(), patch->GetNodeAttribute(),
                                                   hull->GetNodeAttribute()};
    const fs::path path = mDir / (std::string("surfaces.") + extension);
    KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "write");
    registry->FillWriterIOSettings(settings);
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), registry->FindWriterByExtension(extension), settings));
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
    exporter->Delete();
    const std::vector<KFbxNode*> nodes{sheet, patch, hull};
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i]->GetNodeAttribute(), surfaces[i]) << nodes[i]->GetName();
      EXPECT_EQ(nodes[i]->GetNodeAttributeCount(), 1) << nodes[i]->GetName();
    }
    if (std::string(extension) == "obj") {
      // One group per surface, each with its faces.
      std::ifstream in(path, std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      for (const char* group : {"\ng Sheet\n", "\ng Tiles\n", "\ng Hull\n"})
        EXPECT_NE(text.find(group), std::string::npos) << group;
    }

    EXPECT_EQ(KitTriangles(path), expected);
    std::string output;
    if (std::string(extension) == "dxf") {
      if (!kittool::RunTool(DN_PYTHON3 " -c 'import ezdxf'", output)) continue;
      ASSERT_TRUE(kittool::RunTool(std::string(DN_PYTHON3 " ") + DN_SOURCE_DIR +
                                       "/interchange/formats/dxf/tests/data/check_drawing.py '" + path.string() + "'",
                                   output))
          << output;
      EXPECT_EQ(output.substr(0, output.find('\n')), "audit 0 0") << output;
      size_t faces = 0;
      for (size_t at = 0; (at = output.find("\nface ", at)) != std::string::npos; ++at)
        ++faces;
      EXPECT_EQ(faces, size_t(expected)) << output;
    } else if (fs::exists(kittool::kAssimp)) {
      ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path.string() + "'", output)) << output;
      EXPECT_EQ(kittool::ReportCount(output, "Faces:"), expected) << output;
      if (std::string(extension) == "3ds") EXPECT_EQ(kittool::ReportCount(output, "Meshes:"), 3) << output;
    }
  }
}

}  // namespace
