// A textured two-mesh scene exported through KFbxExporter as OBJ: what assimp
// reports of it, and what the kit's OBJ reader reads back (world positions,
// texture coordinates and normals within 1e-6).
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/formats/obj/tests/ObjWriterFixture.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace objtest;

// Adds nothing to the fixture; it only gives the test a suite name of its own.
class KFbxObjExportRoundTripTest : public WriterFixture {};

// One export is judged by up to three readers. The assimp and Blender parts run only where those
// programs are installed; the kit's own reader always runs and makes the closest comparison,
// corner by corner.
TEST_F(KFbxObjExportRoundTripTest, ExporterOutputReadByAssimpAndTheKit) {
  KFbxObjWriterInitialize();
  // Plain text is enough here, since the first check only compares bytes; the two texts differ so
  // that swapped copies would show.
  WriteText(mDir / "textures" / "wood.png", "wood image");
  WriteText(mDir / "textures" / "stone.png", "stone image");
  KFbxNode* a = AddMeshNode(mScene, mScene->GetRootNode(), "A", MakeCube(mScene, true, true));
  KFbxNode* b = AddMeshNode(mScene, mScene->GetRootNode(), "B", MakeCube(mScene, true, true));
  SetVector(a->LclTranslation, 1, 2, 3);
  SetVector(b->LclTranslation, -4, 0, 2);
  // B gets a rotation and unequal scales while A is only moved, so B is the mesh that shows
  // whether normals are transformed differently from points.
  SetVector(b->LclRotation, 0, 30, 45);
  SetVector(b->LclScaling, 2, 1, 0.5);
  a->AddMaterial(MakePhong(mScene, "Wood", 0.6, 0.4, 0.2));
  b->AddMaterial(MakePhong(mScene, "Stone", 0.5, 0.5, 0.5));
  AddTexture(mScene, static_cast<KFbxMesh*>(a->GetNodeAttribute()), "WoodMap", (mDir / "textures/wood.png").string());
  AddTexture(mScene, static_cast<KFbxMesh*>(b->GetNodeAttribute()), "StoneMap", (mDir / "textures/stone.png").string());

  // Without triangulation each cube keeps its 6 faces, which the counts below and the
  // polygon-by-polygon comparison rely on.
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Obj|Triangulate", false);
  const fs::path path = mDir / "export" / "scene.obj";
  KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
  const int format = registry->FindWriterByExtension("obj");
  ASSERT_GE(format, 0);
  KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
  ASSERT_TRUE(exporter->Initialize(path.c_str(), format, mSettings));
  ASSERT_TRUE(exporter->Export(mScene)) << exporter->GetLastErrorText();
  exporter->Delete();
  // The sources lie in textures/, so finding them in export/ shows that the export copied them
  // beside the OBJ.
  EXPECT_EQ(ReadText(mDir / "export" / "wood.png"), "wood image");
  EXPECT_EQ(ReadText(mDir / "export" / "stone.png"), "stone image");

  std::string report;
  if (fs::exists(kittool::kAssimp)) {
    ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path.string() + "' -r", report)) << report;
    EXPECT_EQ(kittool::ReportCount(report, "Meshes:"), 2) << report;
    EXPECT_EQ(kittool::ReportCount(report, "Faces:"), 12) << report;
    // 2 cubes x 6 faces x 4 corners = 48: a vertex is counted for each face corner, not for each
    // shared point.
    EXPECT_EQ(kittool::ReportCount(report, "Vertices:"), 48) << report;
    EXPECT_NE(report.find("'Wood'"), std::string::npos) << report;
    EXPECT_NE(report.find("'Stone'"), std::string::npos) << report;
    EXPECT_NE(report.find("diffuse"), std::string::npos) << report;  // a diffuse texture slot
  }

  // Blender's OBJ import: the same objects, faces and materials, and the
  // copied images load (they must be real images for that).
  if (fs::exists("/usr/bin/blender") && fs::exists("/usr/bin/convert")) {
    // This overwrites the exported copies, so it has to stay after the comparison of their text
    // above.
    for (const char* name : {"wood.png", "stone.png"})
      ASSERT_TRUE(kittool::RunTool(
          std::string("/usr/bin/convert -size 4x4 xc:orange '") + (mDir / "export" / name).string() + "'", report));
    ASSERT_TRUE(kittool::RunTool(std::string("/usr/bin/blender -b --factory-startup --python ") + DN_TEST_DATA_DIR +
                                     "/blender_obj.py -- '" + path.string() + "'",
                                 report))
        << report;
    EXPECT_EQ(Lines(report, "OBJECT "), (std::vector<std::string>{"OBJECT A 6 Wood", "OBJECT B 6 Stone"})) << report;
    auto images = Lines(report, "IMAGE ");
    // Sorted because the order in which the images are reported does not matter; the objects above
    // must come as A, then B.
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"IMAGE stone.png 1", "IMAGE wood.png 1"})) << report;
  }

  // The kit's reader: nodes A and B under "scene_root", one polygon per
  // polygon, world positions, texture coordinates and normals.
  KFbxScene* back = KFbxScene::Create(mManager, "back");
  // Reading into a second scene leaves a and b untouched as the reference values.
  KFbxObjReader reader(mManager, 0);
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  KString warnings;
  reader.GetWarningText(warnings);
  EXPECT_STREQ(warnings.Text(), "");
  KFbxNode* reference = back->GetRootNode()->GetChild(0);
  ASSERT_EQ(reference->GetChildCount(), 2);
  for (int n = 0; n < 2; ++n) {
    KFbxNode* original = n == 0 ? a : b;
    KFbxNode* node = reference->GetChild(n);
    SCOPED_TRACE(original->GetName());
    EXPECT_STREQ(node->GetName(), original->GetName());
    KFbxMesh* written = static_cast<KFbxMesh*>(original->GetNodeAttribute());
    KFbxMesh* read = static_cast<KFbxMesh*>(node->GetNodeAttribute());
    // The loop below takes its polygon numbers from the written mesh and uses them on the read
    // one, so a differing count must end the test here.
    ASSERT_EQ(read->GetPolygonCount(), written->GetPolygonCount());
    const KFbxAffineMat44 global = original->EvaluateGlobalTransform();
    // Normals take the inverse transpose, which keeps them perpendicular under unequal scales: for
    // scales (2, 1, 0.5) alone, a normal (1, 1, 0) becomes (0.5, 1, 0), not (2, 1, 0).
    const KFbxAffineMat44 normalMatrix = global.Inverse().Transpose();
    KFbxLayerElementArray& uvs = written->GetLayer(0)->GetUVs()->GetDirectArray();
    KFbxLayerElementArray& normals = written->GetLayer(0)->GetNormals()->GetDirectArray();
    KFbxLayerElementArray& readUVs = read->GetLayer(0)->GetUVs()->GetDirectArray();
    ASSERT_NE(read->GetLayer(0)->GetNormals(), nullptr);
    KFbxLayerElementArray& readNormals = read->GetLayer(0)->GetNormals()->GetDirectArray();
    // pv runs on over all polygons and is never reset: with four-cornered faces, corner 2 of
    // polygon 1 is pv 6.
    for (int p = 0, pv = 0; p < written->GetPolygonCount(); ++p)
      for (int k = 0; k < written->PolygonSize(p); ++k, ++pv) {
        const int cp = written->PolygonVertexAt(p, k);
        const KFbxVector4 position = global.MultiplyVector(written->GetControlPoints()[cp]);
        // Each mesh resolves the corner through its own indices, so the points may be numbered
        // differently as long as the positions agree.
        const KFbxVector4 got = read->GetControlPoints()[read->PolygonVertexAt(p, k)];
        // The written normals are looked up by control point, the read ones by corner, hence cp
        // here and pv below.
        KFbxVector4 normal = normalMatrix.MultiplyVector(normals.GetVector4Copy(cp));
        // Scaling changes the length, so the expected normal is divided by it before the
        // comparison: the file must hold unit normals.
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        const KFbxVector4 gotNormal = readNormals.GetVector4Copy(pv);
        const KFbxVector2 uv = uvs.GetVector2Copy(written->GetChannelUVIndex(p, k, KFbxLayerElement::eDiffuseTextures));
        const KFbxVector2 gotUV =
            readUVs.GetVector2Copy(read->GetChannelUVIndex(p, k, KFbxLayerElement::eDiffuseTextures));
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(got[c], position[c], 1e-6);
          EXPECT_NEAR(gotNormal[c], normal[c] / length, 1e-6);
        }
        EXPECT_NEAR(gotUV[0], uv[0], 1e-6);
        EXPECT_NEAR(gotUV[1], uv[1], 1e-6);
      }
  }
}

}  // namespace
