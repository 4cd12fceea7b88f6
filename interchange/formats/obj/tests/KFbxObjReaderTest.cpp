// The OBJ and MTL reader on small files written by the tests: groups and
// their names, the index rule, faces dropped, control point ranges, layer
// elements, materials, textures and the warnings.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KFbxObjReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "objreader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((mDir / name).parent_path());
    std::ofstream(mDir / name, std::ios::binary) << text;
  }
  // Reads dir/name into a new scene; the read's result in *ok.
  KFbxScene* Read(const std::string& name, bool* ok = nullptr) {
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxObjReader reader(mManager, 0);
    EXPECT_TRUE(reader.OpenFileByName((mDir / name).c_str()));
    const bool read = reader.ReadDocument(scene);
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read);
    reader.GetWarningText(mWarnings);
    mError = reader.GetLastErrorText();
    reader.CloseFile();
    return scene;
  }
  // The mesh nodes under "<title>_root".
  static std::vector<KFbxNode*> MeshNodes(KFbxScene* scene) {
    std::vector<KFbxNode*> nodes;
    KFbxNode* root = scene->GetRootNode();
    if (root->GetChildCount() != 1) return nodes;
    KFbxNode* reference = root->GetChild(0);
    for (int i = 0; i < reference->GetChildCount(); ++i)
      nodes.push_back(reference->GetChild(i));
    return nodes;
  }
  static KFbxMesh* MeshOf(KFbxNode* node) { return static_cast<KFbxMesh*>(node->GetNodeAttribute()); }

  KFbxKitManager* mManager = nullptr;
  std::string mError;
  fs::path mDir;
  KString mWarnings;
};

TEST_F(KFbxObjReaderTest, GroupsNamesAndTheReferenceNode) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> nodes;
    std::vector<int> polygons;
  };
  const Case cases[] = {
      {"no group", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"default"}, {1}},
      {"blank in a name", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng Left Arm\nf 1 2 3\n", {"Left_Arm"}, {1}},
      {"names ignore case, first spelling kept",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\ng Body\nf 1 2 3\ng Arm\nf 1 2 3\ng body\nf 3 2 1\n",
       {"Arm", "Body"},
       {1, 2}},
      {"short and zero faces dropped", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 0 3\nf 1 2 3\n", {"default"}, {1}},
      {"CRLF and continued lines", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 \\\r\n 2 3\r\n", {"default"}, {1}},
  };
  for (const Case& c : cases) {
    Write("case.obj", c.text);
    KFbxScene* scene = Read("case.obj");
    EXPECT_STREQ(scene->GetRootNode()->GetChild(0)->GetName(), "case_root") << c.name;
    const std::vector<KFbxNode*> nodes = MeshNodes(scene);
    ASSERT_EQ(nodes.size(), c.nodes.size()) << c.name;
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i]->GetName(), c.nodes[i]) << c.name;
      EXPECT_EQ(MeshOf(nodes[i])->GetPolygonCount(), c.polygons[i]) << c.name;
    }
  }
}

TEST_F(KFbxObjReaderTest, IndexRule) {
  const struct {
    long long n;
    int count, expected;
  } cases[] = {{1, 3, 0}, {3, 3, 2}, {4, 3, -1}, {0, 3, -1}, {-1, 3, 2}, {-3, 3, 0}, {-4, 3, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(KFbxObjReader::ResolveIndex(c.n, c.count), c.expected) << c.n;
}

TEST_F(KFbxObjReaderTest, ControlPointsSpanTheGroupsVertices) {
  std::string text;
  for (int i = 1; i <= 20; ++i)
    text += "v " + std::to_string(i) + " 0 0\n";
  text += "f 11 15 20\nf 12 13 14\nv 7 8 9\nv 7 8 10\nv 7 9 9\ng Back\nf -3 -2 -1\n";
  Write("range.obj", text);
  const std::vector<KFbxNode*> nodes = MeshNodes(Read("range.obj"));
  ASSERT_EQ(nodes.size(), 2u);
  KFbxMesh* back = MeshOf(nodes[0]);
  KFbxMesh* rest = MeshOf(nodes[1]);
  ASSERT_EQ(rest->ControlPointCount(), 10);
  EXPECT_EQ(rest->GetControlPoints()[0][0], 11.0);
  EXPECT_EQ(rest->PolygonVertexAt(0, 2), 9);
  ASSERT_EQ(back->ControlPointCount(), 3);
  EXPECT_EQ(back->GetControlPoints()[2][2], 9.0);
  EXPECT_EQ(back->PolygonVertexAt(0, 0), 0);
}

TEST_F(KFbxObjReaderTest, NormalsAndTextureCoordinates) {
  Write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\ng A\nf 1//1 2//1 3//1\ng B\nf 1//1 2//1 3\n");
  std::vector<KFbxNode*> nodes = MeshNodes(Read("n.obj"));
  ASSERT_EQ(nodes.size(), 2u);
  KFbxLayer* a = MeshOf(nodes[0])->GetLayer(0);
  ASSERT_NE(a->GetNormals(), nullptr);
  EXPECT_EQ(a->GetNormals()->GetMappingMode(), KFbxLayerElement::eByPolygonVertex);
  EXPECT_EQ(a->GetNormals()->GetDirectArray().GetCount(), 3);
  EXPECT_EQ(a->GetUVs(), nullptr);
  EXPECT_EQ(MeshOf(nodes[1])->GetLayer(0)->GetNormals(), nullptr);

  Write("uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nf 1/1 2/1 3\ns 2\nf 3/1 2/1 1/1\n");
  nodes = MeshNodes(Read("uv.obj"));
  ASSERT_EQ(nodes.size(), 1u);
  KFbxLayer* layer = MeshOf(nodes[0])->GetLayer(0);
  KFbxLayerElementUV* uvs = layer->GetUVs();
  ASSERT_NE(uvs, nullptr);
  // Indexed by corner; the one pair and (0, 0) are stored once each.
  ASSERT_EQ(uvs->GetIndexArray().GetCount(), 6);
  EXPECT_EQ(uvs->GetDirectArray().GetCount(), 2);
  auto uvAt = [&](int corner) { return uvs->GetDirectArray().GetVector2Copy(uvs->GetIndexArray().GetIntAt(corner)); };
  EXPECT_EQ(uvAt(2)[0], 0.0);  // none: (0, 0)
  EXPECT_EQ(uvAt(2)[1], 0.0);
  EXPECT_EQ(uvAt(0)[1], 0.5);
  EXPECT_EQ(uvAt(5)[0], 0.25);
  ASSERT_NE(layer->GetSmoothing(), nullptr);
  EXPECT_EQ(layer->GetSmoothing()->GetDirectArray().GetIntAt(1), 2);
}

TEST_F(KFbxObjReaderTest, MaterialsAndTextures) {
  Write("lib/m.mtl",
        "newmtl shiny\nKd 1 0 0\nmap_Kd tex/a.png\nnewmtl flat\nillum 1\nd 0.25\nnewmtl plain\nKd 0 1 0\n");
  Write("m.obj",
        "mtllib lib/m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl shiny\nf 1 2 3\nf 1 2 3\nusemtl flat\nf 3 2 1\n"
        "g Other\nusemtl plain\nf 1 2 3\n");
  // From another working folder: the library is found beside the OBJ.
  const fs::path previous = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  KFbxScene* scene = Read("m.obj");
  fs::current_path(previous);
  EXPECT_STREQ(mWarnings.Text(), "");
  const std::vector<KFbxNode*> nodes = MeshNodes(scene);
  ASSERT_EQ(nodes.size(), 2u);
  KFbxNode* first = nodes[0];  // "default"
  ASSERT_EQ(first->GetMaterialCount(), 2);
  KFbxObject* shiny = first->GetMaterial(0);
  KFbxObject* flat = first->GetMaterial(1);
  EXPECT_TRUE(shiny->Is(KFbxSurfacePhong::ClassId()));
  EXPECT_FALSE(flat->Is(KFbxSurfacePhong::ClassId()));
  EXPECT_TRUE(flat->Is(KFbxSurfaceLambert::ClassId()));
  EXPECT_DOUBLE_EQ(static_cast<KFbxSurfaceLambert*>(flat)->TransparencyFactor.GetDouble(), 0.75);
  EXPECT_TRUE(nodes[1]->GetMaterial(0)->Is(KFbxSurfacePhong::ClassId()));

  KFbxLayerElementMaterial* materials = MeshOf(first)->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eByPolygon);
  EXPECT_EQ(materials->GetIndexArray().GetIntAt(0), 0);
  EXPECT_EQ(materials->GetIndexArray().GetIntAt(2), 1);
  EXPECT_EQ(MeshOf(nodes[1])->GetLayer(0)->GetMaterials()->GetMappingMode(), KFbxLayerElement::eAllSame);

  // The texture: resolved against the library's folder, relative to the OBJ's.
  // After the read it is a source of the material's diffuse colour and the
  // layers hold no texture element.
  EXPECT_EQ(MeshOf(first)->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
  const KFbxClassHandle fileTextureClass = KFbxFileTexture::ClassId();
  auto* texture = static_cast<KFbxFileTexture*>(
      static_cast<KFbxSurfaceLambert*>(shiny)->DiffuseColor.GetSourceObject(&fileTextureClass, 0));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(fs::path(texture->GetFileName()), fs::weakly_canonical(mDir / "lib/tex/a.png"));
  EXPECT_STREQ(texture->GetRelativeFileName(), "lib/tex/a.png");
  // Not every face of the mesh is textured: the material of the untextured
  // ones has no texture, and the scene holds only the one file texture.
  EXPECT_EQ(static_cast<KFbxSurfaceLambert*>(flat)->DiffuseColor.GetSourceObject(nullptr, 0), nullptr);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  EXPECT_EQ(scene->GetSrcObjectCount(&textureClass), 1);
}

// A mesh whose faces (of several smoothing groups) all take one textured
// material has its material by polygon, as a mesh of textured and other faces
// has, and the texture on the material.
TEST_F(KFbxObjReaderTest, OneTexturedMaterialOnEveryFace) {
  Write("m.mtl", "newmtl shiny\nKd 1 0 0\nmap_Kd a.png\nnewmtl plain\nKd 0 1 0\n");
  Write("m.obj",
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
        "g all\nusemtl shiny\nf 1/1 2/2 3/3\ns 1\nf 2/2 4/1 3/3\nusemtl shiny\ns 2\nf 1/1 2/2 4/2 3/3\n"
        "g mixed\nusemtl shiny\nf 1 2 3\nusemtl plain\nf 2 4 3\n");
  KFbxScene* scene = Read("m.obj");
  EXPECT_STREQ(mWarnings.Text(), "");
  const std::vector<KFbxNode*> nodes = MeshNodes(scene);
  ASSERT_EQ(nodes.size(), 2u);
  struct Expected {
    int materials;
    std::vector<int> indices;
  };
  const Expected expected[] = {{1, {0, 0, 0}}, {2, {0, 1}}};
  const KFbxClassHandle fileTextureClass = KFbxFileTexture::ClassId();
  for (size_t n = 0; n < nodes.size(); ++n) {
    SCOPED_TRACE(nodes[n]->GetName());
    KFbxMesh* mesh = MeshOf(nodes[n]);
    ASSERT_EQ(nodes[n]->GetMaterialCount(), expected[n].materials);
    ASSERT_EQ(mesh->GetPolygonCount(), int(expected[n].indices.size()));
    KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eByPolygon);
    EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
    ASSERT_EQ(materials->GetIndexArray().GetCount(), int(expected[n].indices.size()));
    for (size_t face = 0; face < expected[n].indices.size(); ++face)
      EXPECT_EQ(materials->GetIndexArray().GetIntAt(int(face)), expected[n].indices[face]) << face;
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
    auto* shiny = static_cast<KFbxSurfaceLambert*>(nodes[n]->GetMaterial(0));
    EXPECT_STREQ(shiny->GetName(), "shiny");
    auto* texture = static_cast<KFbxFileTexture*>(shiny->DiffuseColor.GetSourceObject(&fileTextureClass, 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetRelativeFileName(), "a.png");
  }
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  EXPECT_EQ(scene->GetSrcObjectCount(&textureClass), 1);
}

// Corners whose texture coordinate and normal numbers are their point's up
// to a face where one is not, also within a face that is dropped, read in
// place and the general way (after a blank).
TEST_F(KFbxObjReaderTest, TextureCoordinatesAndNormalsOfOtherNumbersThanThePoints) {
  const std::string points =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0.1 0.9\nvt 0.2 0.8\nvt 0.3 0.7\nvt 0.4 0.6\nvt 0.5 0.5\n"
      "vn 0 0 1\nvn 0 0 2\nvn 0 0 3\nvn 0 0 4\nvn 0 0 5\n";
  const KFbxVector4 kPoints[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  struct Corner {
    int v, vt, vn;
  };
  const struct {
    const char* name;
    std::string faces;
    std::vector<Corner> corners;  // of the faces kept, 1-based numbers
  } cases[] = {
      {"within a face",
       "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 3/3/3 4/2/4\nf 1/1/1 4/4/4 5/5/3\n",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1, 1, 1}, {3, 3, 3}, {4, 2, 4}, {1, 1, 1}, {4, 4, 4}, {5, 5, 3}}},
      {"after a dropped face",
       "f 1/1/1 2/2/2 3/3/3\nf 2/2/2 9/9/9 3/3/3\nf 4/4/1 1/1/1 2/2/2\n",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 1}, {1, 1, 1}, {2, 2, 2}}},
      {"in a dropped face",
       "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 2/3/2 9\nf 3/3/3 4/4/4 5/5/5\nf 2/2/2 3/3/3 4/1/4\n",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {2, 2, 2}, {3, 3, 3}, {4, 1, 4}}},
      {"counted back",
       "f -5/-5/-5 -4/-4/-4 -3/-3/-3\nf -1/-1/-1 -2/-2/-2 -3/-3/-4\n",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {5, 5, 5}, {4, 4, 4}, {3, 3, 2}}},
  };
  for (const auto& c : cases) {
    for (const char* indent : {"", " "}) {
      SCOPED_TRACE(std::string(c.name) + (*indent ? ", the general way" : ", in place"));
      std::string faces;
      for (size_t at = 0; at < c.faces.size();) {
        const size_t end = c.faces.find('\n', at) + 1;
        faces += indent + c.faces.substr(at, end - at);
        at = end;
      }
      Write("n.obj", points + faces);
      const std::vector<KFbxNode*> nodes = MeshNodes(Read("n.obj"));
      ASSERT_EQ(nodes.size(), 1u);
      KFbxMesh* mesh = MeshOf(nodes[0]);
      ASSERT_EQ(mesh->GetPolygonVertexCount(), int(c.corners.size()));
      KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
      KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
      ASSERT_NE(uvs, nullptr);
      ASSERT_NE(normals, nullptr);
      ASSERT_EQ(normals->GetDirectArray().GetCount(), int(c.corners.size()));
      for (size_t k = 0; k < c.corners.size(); ++k) {
        const int corner = int(k);
        EXPECT_EQ(mesh->GetControlPoints()[mesh->PolygonVertexData()[corner]], kPoints[c.corners[k].v - 1]) << k;
        const KFbxVector2 uv = uvs->GetDirectArray().GetVector2Copy(uvs->GetIndexArray().GetIntAt(corner));
        EXPECT_DOUBLE_EQ(uv[0], c.corners[k].vt * 0.1) << k;
        EXPECT_DOUBLE_EQ(uv[1], 1 - c.corners[k].vt * 0.1) << k;
        EXPECT_EQ(normals->GetDirectArray().GetVector4Copy(corner)[2], c.corners[k].vn) << k;
      }
    }
  }
}

TEST_F(KFbxObjReaderTest, WarningsAndFailures) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    const char* warnings;
    const char* error;  // the failure's message
  };
  const char* const empty = "No face nor surface read: the scene is empty\n";
  const std::string unsupported = std::string("Object not supported : zz\n") + empty;
  // Bytes other than printable ASCII are quoted as codes; past 20 unknown
  // statements one line counts the rest.
  const std::string controlBytes = std::string("Object not supported : z\\x01\\xC3z\n") + empty;
  std::string manyUnknown = "v 0 0 0\n", manyUnknownTold;
  for (int i = 0; i < 22; ++i)
    manyUnknown += "q" + std::to_string(i) + "\n";
  for (int i = 0; i < 20; ++i)
    manyUnknownTold += "Object not supported : q" + std::to_string(i) + "\n";
  manyUnknownTold += std::string("2 more statements not supported\n") + empty;
  const std::string withoutKnots = std::string("Surface dropped at line 3: too few knots for the degrees\n") + empty;
  const std::string bezier = std::string("Surface dropped at line 4: only B-spline surfaces are read\n") + empty;
  const std::string longLine = "vn 1 2 " + std::string(80, '#') + "\n";
  const std::string longLineError =
      "line 1 (\"vn 1 2 " + std::string(53, '#') + "...\"): a normal needs three coordinates";
  const Case cases[] = {
      {"missing library", "mtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true,
       "Unable to load material library\n", ""},
      {"missing material", "mtllib e.mtl\nusemtl gone\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true,
       "Unable to read material \"gone\" in .mtl file\n", ""},
      {"surface without v knots", "cstype rat bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nend\n", true,
       withoutKnots.c_str(), ""},
      {"Bezier surface", "v 0 0 0\ncstype bezier\ndeg 1 1\nsurf 0 1 0 1 1 1 1 1\nend\n", true, bezier.c_str(), ""},
      {"surface before cstype", "deg 1 1\nsurf 0 1 0 1 1 2 3 4\nend\n", false, "",
       "\"surf\" before any \"cstype\" at line 2"},
      {"faces dropped", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 x 3\nf 1 2 3\nf 1 2 9 9\nf -4 1 2\n", true,
       "Face dropped at line 4 (\"f 1 2\"): fewer than three vertices\n"
       "Face dropped at line 5 (\"f 1 x 3\"): bad vertex \"x\"\n"
       "Face dropped at line 7 (\"f 1 2 9 9\"): corner 3 refers to point 9 of 3\n"
       "Face dropped at line 8 (\"f -4 1 2\"): corner 1 refers to point -4 of 3\n",
       ""},
      {"many faces dropped",
       "f 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\nf 1\n",
       true, nullptr, ""},
      {"unknown statement", "v 0 0 0\nzz 1\n", true, unsupported.c_str(), ""},
      {"unknown statement of control bytes", "v 0 0 0\nz\x01\xC3z 1\n", true, controlBytes.c_str(), ""},
      {"many unknown statements", manyUnknown.c_str(), true, manyUnknownTold.c_str(), ""},
      {"points without faces", "v 0 0 0\nv 1 0 0\n", true, empty, ""},
      {"vertex of two numbers", "v 0 0 0\nv 1 2\n", false, "", "line 2 (\"v 1 2\"): a point needs three coordinates"},
      {"normal of two numbers", "vn 0 0\n", false, "", "line 1 (\"vn 0 0\"): a normal needs three coordinates"},
      {"texture coordinate without number", "\n\nvt\n", false, "",
       "line 3 (\"vt\"): a texture coordinate needs at least one number"},
      {"parameter point without number", "vp x\n", false, "",
       "line 1 (\"vp x\"): a parameter point needs at least one number"},
      {"long line quoted in part", longLine.c_str(), false, "", longLineError.c_str()},
      {"numbers in the C format", "v 1.5e0 +2 -0.25\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, "", ""},
  };
  Write("e.mtl", "newmtl here\nKd 1 1 1\n");
  for (const Case& c : cases) {
    Write("w.obj", c.text);
    bool ok = false;
    KFbxScene* scene = Read("w.obj", &ok);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.warnings) {
      EXPECT_STREQ(mWarnings.Text(), c.warnings) << c.name;
    } else {
      EXPECT_NE(std::string(mWarnings.Text()).find("Face dropped at line 20 "), std::string::npos) << c.name;
      EXPECT_EQ(std::string(mWarnings.Text()).find("line 21"), std::string::npos) << c.name;
      EXPECT_NE(std::string(mWarnings.Text()).find("\n2 more faces dropped\n"), std::string::npos) << c.name;
    }
    if (!ok) {
      EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0) << c.name;
      EXPECT_EQ(mError, c.error) << c.name;
    }
  }
  const std::vector<KFbxNode*> nodes = MeshNodes(Read("w.obj"));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(MeshOf(nodes[0])->GetControlPoints()[0][1], 2.0);
  EXPECT_EQ(MeshOf(nodes[0])->GetControlPoints()[0][2], -0.25);
}

// A file with no OBJ statement at all (empty, only blanks and comments, or
// another kind of file) is no OBJ: the read fails saying so, in one line of
// printable text, and makes nothing nor warns of each line.
TEST_F(KFbxObjReaderTest, FilesWithoutAStatementAreRefused) {
  std::mt19937 random(165);
  std::string noise(4096, '\0');
  for (char& byte : noise)
    byte = static_cast<char>(random() & 0xFF);
  std::string unknown;
  for (int i = 0; i < 22; ++i)
    unknown += "q" + std::to_string(i) + " 1 2\n";
  const struct {
    const char* name;
    std::string text;
    const char* error;  // the failure's message, up to its first quote for noise
  } cases[] = {
      {"zero bytes", "", "the file holds no OBJ statement: it is empty"},
      {"blanks and comments", "\n  \t\n# v 0 0 0\n#f 1 2 3\n\n",
       "the file holds no OBJ statement: it holds only blank lines and comments"},
      {"one unknown line", "# made by hand\nzz 1\n",
       "the file holds no OBJ statement: its one line that is not a comment does not begin with an OBJ keyword "
       "(\"zz\")"},
      {"unknown lines", unknown,
       "the file holds no OBJ statement: none of its 22 lines that are not comments begins with an OBJ keyword (the "
       "first: \"q0\")"},
      {"random bytes", noise, "the file holds no OBJ statement: none of its "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("none.obj", c.text);
    bool ok = true;
    KFbxScene* scene = Read("none.obj", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(scene->GetGeometryCount(), 0);
    if (c.name == std::string("random bytes"))
      EXPECT_EQ(mError.rfind(c.error, 0), 0u) << mError;
    else
      EXPECT_EQ(mError, c.error);
    // One line of printable text; the unknown lines' warnings are taken back.
    EXPECT_TRUE(std::all_of(mError.begin(), mError.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; }))
        << mError;
    EXPECT_STREQ(mWarnings.Text(), "");
  }
}

// A B-spline surface of degree 2 in u and 1 in v over 3 x 2 control
// vertices (u fastest): a NURBS of orders 3 and 2 whose control point
// v + u * 2 is vertex u + v * 3, with the weights of a rational surface and
// weight 1 otherwise, the knots as written, under the scene's root with the
// current group's name and material.
TEST_F(KFbxObjReaderTest, BsplineSurfacesBecomeNurbs) {
  Write("s.mtl", "newmtl skin\nKd 1 0 0\n");
  for (bool rational : {true, false}) {
    SCOPED_TRACE(rational ? "rational" : "polynomial");
    std::string text = "mtllib s.mtl\nusemtl skin\ng patch\n";
    for (int v = 0; v < 2; ++v)
      for (int u = 0; u < 3; ++u)
        text += "v " + std::to_string(u) + " " + std::to_string(v) + " " + std::to_string(u * v) + " " +
                std::to_string(1 + u) + "\n";
    text += std::string("cstype ") + (rational ? "rat " : "") +
            "bspline\ndeg 2 1\nstep 1 1\nsurf 0 1 0 1 1 2 3 4 5 -1\nparm u 0 0 0 1 1 1\nparm v 0 0 1 1\nend\n";
    Write("s.obj", text);
    KFbxScene* scene = Read("s.obj");
    EXPECT_STREQ(mWarnings.Text(), "");
    KFbxNode* node = nullptr;
    for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i)
      if (std::string(scene->GetRootNode()->GetChild(i)->GetName()) == "patch")
        node = scene->GetRootNode()->GetChild(i);
    ASSERT_NE(node, nullptr);
    auto* nurb = dynamic_cast<KFbxNurb*>(node->GetNodeAttribute());
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetUOrder(), 3);
    EXPECT_EQ(nurb->GetVOrder(), 2);
    ASSERT_EQ(nurb->GetUCount(), 3);
    ASSERT_EQ(nurb->GetVCount(), 2);
    EXPECT_EQ(std::vector<double>(nurb->GetUKnotVector(), nurb->GetUKnotVector() + 6),
              (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(std::vector<double>(nurb->GetVKnotVector(), nurb->GetVKnotVector() + 4),
              (std::vector<double>{0, 0, 1, 1}));
    for (int u = 0; u < 3; ++u)
      for (int v = 0; v < 2; ++v) {
        const KFbxVector4 point = nurb->GetControlPoints()[v + u * 2];
        EXPECT_EQ(point[0], u);
        EXPECT_EQ(point[1], v);
        EXPECT_EQ(point[3], rational ? 1 + u : 1);
      }
    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_STREQ(node->GetMaterial(0)->GetName(), "skin");
  }
}

// Line ends of every kind, a line run on with a backslash, a last line
// without an end, and files read in blocks (4 MB): lines and a CR LF pair
// across a block's end, and a line longer than a block.
TEST_F(KFbxObjReaderTest, LineEndsAndBlockBoundaries) {
  const std::string body = "v 0 0 0\r\nv 1 0 0\rv 0 1 0\nf 1 2 \\\n 3\nf 1 9";
  constexpr size_t kBlock = size_t(1) << 22;
  std::string crossing = "# x\n";
  while (crossing.size() < kBlock - 64)
    crossing += "# a comment line of some length to fill the first block\n";
  crossing += std::string(kBlock - 1 - crossing.size(), '#') + "\r\n";  // CR ends the block, LF starts the next
  const size_t crossingLines = size_t(std::count(crossing.begin(), crossing.end(), '\n'));
  const std::string longLine = "# " + std::string(kBlock + 100, 'y') + "\n";
  const struct {
    const char* name;
    std::string text;
    size_t droppedLine;  // the line the warning names
  } cases[] = {{"small", body, 6}, {"crossing", crossing + body, crossingLines + 6}, {"long line", longLine + body, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("ends.obj", c.text);
    mWarnings.Clear();
    const std::vector<KFbxNode*> nodes = MeshNodes(Read("ends.obj"));
    ASSERT_EQ(nodes.size(), 1u);
    KFbxMesh* mesh = MeshOf(nodes[0]);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->PolygonSize(0), 3);
    EXPECT_EQ(mesh->GetControlPoints()[mesh->PolygonVertexAt(0, 2)][1], 1.0);
    EXPECT_NE(std::string(mWarnings.Text()).find("Face dropped at line " + std::to_string(c.droppedLine) + " "),
              std::string::npos)
        << mWarnings.Text();
  }
}

// A library name with blanks, as other writers give it unquoted, names one
// file when its words are not all files; words that are all files stay
// several libraries, and a name that is neither warns.
TEST_F(KFbxObjReaderTest, LibraryNamesWithBlanks) {
  Write("my model.mtl", "newmtl red\nKd 1 0 0\n");
  Write("model.mtl", "newmtl red\nKd 0 0 1\n");
  Write("a.mtl", "newmtl green\nKd 0 1 0\n");
  Write("b.mtl", "newmtl red\nKd 1 1 0\n");
  const struct {
    const char* line;
    const char* warnings;
    double diffuse[3];
  } rows[] = {
      {"mtllib my model.mtl", "", {1, 0, 0}},
      {"mtllib  my model.mtl ", "", {1, 0, 0}},
      {"mtllib a.mtl b.mtl", "", {1, 1, 0}},
      {"mtllib a.mtl none.mtl", "Unable to load material library\nUnable to read material \"red\" in .mtl file\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Write("b.obj", std::string(row.line) + "\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    mWarnings.Clear();
    const std::vector<KFbxNode*> nodes = MeshNodes(Read("b.obj"));
    EXPECT_STREQ(mWarnings.Text(), row.warnings);
    ASSERT_EQ(nodes.size(), 1u);
    if (*row.warnings) continue;
    ASSERT_EQ(nodes[0]->GetMaterialCount(), 1);
    double kd[3] = {-1, -1, -1};
    EXPECT_TRUE(static_cast<KFbxSurfaceLambert*>(nodes[0]->GetMaterial(0))->DiffuseColor.GetValue(kd, eKFbxVector));
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(kd[k], row.diffuse[k]);
  }
}

// The options other writers put before a texture's file name are not part
// of it; the name may hold blanks, and a word that is no option begins it.
TEST_F(KFbxObjReaderTest, TextureOptionsBeforeTheFileName) {
  const struct {
    const char* statement;
    const char* file;
  } rows[] = {
      {"map_Kd my skin.png", "my skin.png"},
      {"map_Kd -bm 0.5 -clamp on skin.png", "skin.png"},
      {"map_Kd -s 1 1 1 -o 0.5 skin.png", "skin.png"},
      {"map_Kd -o 0.5 0.25 2.png", "2.png"},
      {"map_Kd  -mm 0 1  -imfchan l -type sphere  -blendu off -blendv on -cc off -boost 2 -texres 512 my skin.png",
       "my skin.png"},
      {"map_Kd -x skin.png", "-x skin.png"},
  };
  const KFbxClassHandle fileTextureClass = KFbxFileTexture::ClassId();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.statement);
    Write("t.mtl", std::string("newmtl t\nKd 1 1 1\n") + row.statement + "\n");
    Write("t.obj", "mtllib t.mtl\nusemtl t\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::vector<KFbxNode*> nodes = MeshNodes(Read("t.obj"));
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->GetMaterialCount(), 1);
    auto* texture = static_cast<KFbxFileTexture*>(
        static_cast<KFbxSurfaceLambert*>(nodes[0]->GetMaterial(0))->DiffuseColor.GetSourceObject(&fileTextureClass, 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetRelativeFileName(), row.file);
  }
}

// A line longer than 64 MB (lines run on by a backslash counted together)
// ends the read there with a clear failure, with or without its line end, so
// that a file without line ends is not held whole; a line of exactly 64 MB is
// read. In a material library such a line makes the library unreadable.
TEST_F(KFbxObjReaderTest, LinesLongerThan64MBAreRefused) {
  constexpr size_t kMax = size_t{64} << 20;
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string refused = " is longer than 64 MB: not an OBJ file";
  const struct {
    const char* name;
    std::string text;
    bool ok;
    std::string error;
  } cases[] = {
      {"64 MB", "# " + std::string(kMax - 2, 'x') + "\n" + triangle, true, ""},
      {"one byte more", triangle + "# " + std::string(kMax - 1, 'x') + "\n" + triangle, false, "line 5" + refused},
      {"no line end", triangle + std::string(kMax + 1, '\0'), false, "line 5" + refused},
      {"run on", "f 1 2\n# " + std::string(kMax / 2, 'x') + "\\\r\n" + std::string(kMax / 2, 'x') + "\n" + triangle,
       false, "line 2" + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("long.obj", c.text);
    mWarnings.Clear();
    bool ok = false;
    KFbxScene* scene = Read("long.obj", &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(MeshNodes(scene).size(), 1u);
      continue;
    }
    EXPECT_EQ(mError, c.error);
    EXPECT_STREQ(mWarnings.Text(), "");
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
  }
  Write("long.mtl", "newmtl red\nKd 1 0 0\n# " + std::string(kMax, 'x') + "\n");
  Write("long.obj", "mtllib long.mtl\nusemtl red\n" + triangle);
  mWarnings.Clear();
  Read("long.obj");
  EXPECT_EQ(std::string(mWarnings.Text()).find("Unable to load material library\n"), 0u) << mWarnings.Text();
}

// assimp's UTF-16 sample, and the same cube written as UTF-16 little-endian
// without a byte-order mark and as UTF-32 of either order, with and without
// a mark: read as the UTF-8 text they hold.
TEST_F(KFbxObjReaderTest, Utf16AndUtf32FilesAreDecoded) {
  const std::string cube =
      "o 1\nv -0.5 -0.5 0.5\nv -0.5 -0.5 -0.5\nv -0.5 0.5 -0.5\nv -0.5 0.5 0.5\nv 0.5 -0.5 0.5\n"
      "v 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv 0.5 0.5 0.5\nf 4 3 2 1\nf 2 6 5 1\nf 3 7 6 2\nf 8 7 3 4\nf 5 8 4 1\n"
      "f 6 7 8 5\n";
  // Each character as a unit of 2 or 4 bytes, in either byte order.
  auto encode = [&](size_t bytes, bool big, const std::string& mark) {
    std::string text = mark;
    for (char c : cube) {
      std::string unit(bytes, '\0');
      unit[big ? bytes - 1 : 0] = c;
      text += unit;
    }
    return text;
  };
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"little.obj", encode(2, false, "")},
      {"utf32le.obj", encode(4, false, "")},
      {"utf32be.obj", encode(4, true, "")},
      {"utf32le-mark.obj", encode(4, false, std::string("\xFF\xFE\0\0", 4))},
      {"utf32be-mark.obj", encode(4, true, std::string("\0\0\xFE\xFF", 4))},
      {"utf32-cut.obj", encode(4, false, "") + std::string("\x20\0", 2)},  // a unit cut short
  };
  std::vector<std::string> names;
  for (const auto& file : files) {
    Write(file.name, file.text);
    names.push_back(file.name);
  }
  const fs::path sample = "/usr/share/assimp/models/OBJ/box_UTF16BE.obj";
  if (fs::exists(sample)) {
    fs::copy_file(sample, mDir / "big.obj");
    names.push_back("big.obj");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<KFbxNode*> nodes = MeshNodes(Read(name));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(MeshOf(nodes[0])->GetPolygonCount(), 6);
    EXPECT_EQ(MeshOf(nodes[0])->GetControlPointsCount(), 8);
    EXPECT_EQ(std::string(mWarnings.Text()).find("not supported"), std::string::npos) << mWarnings.Text();
  }
}

TEST_F(KFbxObjReaderTest, OpenFailsForMissingFilesAndFolders) {
  KFbxObjReader reader(mManager, 0);
  EXPECT_FALSE(reader.OpenFileByName((mDir / "missing.obj").c_str()));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileNotOpened);
  EXPECT_FALSE(reader.OpenFileByName(mDir.c_str()));
  EXPECT_FALSE(reader.ReadDocument(nullptr));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eStreamOptionsNotSet);
}

}  // namespace

// Material names are the whole rest of "usemtl" and "newmtl" (surrounding
// blanks trimmed): two names sharing their first word are two materials.
// The opacity is "d"; "Tr" (the transparency) counts only without a "d".
TEST_F(KFbxObjReaderTest, MaterialNamesWithBlanksAndOpacity) {
  Write("n.mtl",
        "newmtl Red paint\nKd 1 0 0\nd 0.25\nnewmtl  Red metal \nKd 0 0 1\nTr 0.5\n"
        "newmtl Hard Shiny Plastic White\nKd 1 1 1\nd 0.75\nTr 0.75\nnewmtl Red_glass\nKd 0 1 0\n");
  Write("n.obj",
        "mtllib n.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Red paint\nf 1 2 3\nusemtl Red metal  \nf 1 2 3\n"
        "usemtl Hard Shiny Plastic White\nf 1 2 3\nusemtl Red_glass\nf 1 2 3\n");
  KFbxScene* scene = Read("n.obj");
  EXPECT_STREQ(mWarnings.Text(), "");
  const std::vector<KFbxNode*> nodes = MeshNodes(scene);
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(nodes[0]->GetMaterialCount(), 4);
  const struct {
    const char* name;
    double diffuse[3];
    double transparency;  // -1: none set
  } expected[] = {{"Red paint", {1, 0, 0}, 0.75},
                  {"Red metal", {0, 0, 1}, 0.5},
                  {"Hard Shiny Plastic White", {1, 1, 1}, 0.25},
                  {"Red_glass", {0, 1, 0}, -1}};
  for (int i = 0; i < 4; ++i) {
    auto* material = static_cast<KFbxSurfaceLambert*>(nodes[0]->GetMaterial(i));
    EXPECT_STREQ(material->GetName(), expected[i].name);
    double kd[3] = {-1, -1, -1};
    EXPECT_TRUE(material->DiffuseColor.GetValue(kd, eKFbxVector));
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(kd[k], expected[i].diffuse[k]) << expected[i].name;
    if (expected[i].transparency >= 0)
      EXPECT_DOUBLE_EQ(material->TransparencyFactor.GetDouble(), expected[i].transparency) << expected[i].name;
  }
  KFbxLayerElementMaterial* materials = MeshOf(nodes[0])->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  for (int face = 0; face < 4; ++face)
    EXPECT_EQ(materials->GetIndexArray().GetIntAt(face), face);
}

// "Tr" is the transparency where it stands alone: "Tr 0" is opaque, as
// other programs write it; a "d", before or after it, holds.
TEST_F(KFbxObjReaderTest, TrIsTransparencyUnlessDIsGiven) {
  const struct {
    const char* statements;
    double transparency;
  } cases[] = {{"Tr 0\n", 0.0},     {"d 1\nTr 0\n", 0.0},     {"d 0.5\n", 0.5},
               {"Tr 0.25\n", 0.25}, {"Tr 0\nd 0.25\n", 0.75}, {"d 0.25\nTr 1\n", 0.75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    Write("t.mtl", std::string("newmtl glass\nKd 1 1 1\n") + c.statements);
    Write("t.obj", "mtllib t.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl glass\nf 1 2 3\n");
    const std::vector<KFbxNode*> nodes = MeshNodes(Read("t.obj"));
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->GetMaterialCount(), 1);
    auto* material = static_cast<KFbxSurfaceLambert*>(nodes[0]->GetMaterial(0));
    EXPECT_DOUBLE_EQ(material->TransparencyFactor.GetDouble(), c.transparency);
  }
}

// A material the libraries lack is named in a warning; its faces take a
// default material and the mesh keeps the others, each on its own faces.
TEST_F(KFbxObjReaderTest, OneMissingMaterialKeepsTheOthers) {
  Write("m.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  Write("m.obj",
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\nusemtl gone\nf 1 2 3\nf 3 2 1\n"
        "usemtl blue\nf 1 2 3\nusemtl gone\nf 2 1 3\n");
  const std::vector<KFbxNode*> nodes = MeshNodes(Read("m.obj"));
  EXPECT_STREQ(mWarnings.Text(), "Unable to read material \"gone\" in .mtl file\n");
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(nodes[0]->GetMaterialCount(), 3);
  EXPECT_STREQ(nodes[0]->GetMaterial(0)->GetName(), "red");
  EXPECT_STREQ(nodes[0]->GetMaterial(1)->GetName(), "default");
  EXPECT_STREQ(nodes[0]->GetMaterial(2)->GetName(), "blue");
  KFbxLayerElementMaterial* materials = MeshOf(nodes[0])->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  ASSERT_EQ(materials->GetMappingMode(), KFbxLayerElement::eByPolygon);
  const int expected[] = {0, 1, 1, 2, 1};
  ASSERT_EQ(materials->GetIndexArray().GetCount(), 5);
  for (int face = 0; face < 5; ++face)
    EXPECT_EQ(materials->GetIndexArray().GetIntAt(face), expected[face]) << face;
  // Another program's model, whose first material is not in its library.
  const fs::path model = "/usr/share/assimp/models/OBJ/cube_usemtl.obj";
  if (fs::exists(model)) {
    fs::copy_file(model, mDir / "cube_usemtl.obj");
    fs::copy_file(model.parent_path() / "cube_usemtl.mtl", mDir / "cube_usemtl.mtl");
    mWarnings.Clear();
    const std::vector<KFbxNode*> cube = MeshNodes(Read("cube_usemtl.obj"));
    EXPECT_STREQ(mWarnings.Text(), "Unable to read material \"mtl3\" in .mtl file\n");
    ASSERT_EQ(cube.size(), 1u);
    ASSERT_EQ(cube[0]->GetMaterialCount(), 3);
    EXPECT_STREQ(cube[0]->GetMaterial(0)->GetName(), "default");
    EXPECT_STREQ(cube[0]->GetMaterial(1)->GetName(), "mtl");
    EXPECT_STREQ(cube[0]->GetMaterial(2)->GetName(), "mtl2");
  }
}

// A material the libraries lacked is looked for again after a later
// "mtllib": the faces before it keep the default material, those after it
// take the material found; without a new library it is not searched again.
TEST_F(KFbxObjReaderTest, MissingMaterialIsFoundInALaterLibrary) {
  Write("a.mtl", "newmtl red\nKd 1 0 0\n");
  Write("b.mtl", "newmtl blue\nKd 0 0 1\n");
  Write("m.obj",
        "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\nusemtl blue\n"
        "f 3 2 1\nmtllib b.mtl\nusemtl blue\nf 2 1 3\nusemtl red\nf 1 3 2\n");
  const std::vector<KFbxNode*> nodes = MeshNodes(Read("m.obj"));
  EXPECT_STREQ(mWarnings.Text(), "Unable to read material \"blue\" in .mtl file\n");
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(nodes[0]->GetMaterialCount(), 3);
  EXPECT_STREQ(nodes[0]->GetMaterial(0)->GetName(), "red");
  EXPECT_STREQ(nodes[0]->GetMaterial(1)->GetName(), "default");
  EXPECT_STREQ(nodes[0]->GetMaterial(2)->GetName(), "blue");
  KFbxLayerElementMaterial* materials = MeshOf(nodes[0])->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  const int expected[] = {0, 1, 1, 2, 0};
  ASSERT_EQ(materials->GetIndexArray().GetCount(), 5);
  for (int face = 0; face < 5; ++face)
    EXPECT_EQ(materials->GetIndexArray().GetIntAt(face), expected[face]) << face;
}

// Every last line without its end is told, whether or not it still has its
// form: a file cut inside "f 2 4 3 1" may end "f 2 4 3".
TEST_F(KFbxObjReaderTest, EveryLastLineWithoutItsEndIsTold) {
  const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
  const std::string cut = "The last line (6) has no line end: the file may be cut short\n";
  const struct {
    const char* name;
    std::string text;
    int polygons;
    std::string warnings;
  } cases[] = {
      {"whole file", head + "f 1 2 3\nf 2 4 3\n", 2, ""},
      {"whole file, CR LF", head + "f 1 2 3\r\nf 2 4 3\r\n", 2, ""},
      {"face that still parses", head + "f 1 2 3\nf 2 4 3", 2, cut},
      {"point that still parses", head + "f 1 2 3\nv 2 2 -0", 1, cut},
      {"comment", head + "f 1 2 3\n# end", 1, cut},
      {"face cut inside a corner", head + "f 1 2 3\nf 2 4 3/", 2, cut},
      {"face cut short of its corners", head + "f 1 2 3\nf 2 4", 1,
       "Face dropped at line 6 (\"f 2 4\"): fewer than three vertices\n" + cut},
      {"keyword cut", head + "f 1 2 3\nuse", 1, "Object not supported : use\n" + cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("last.obj", c.text);
    mWarnings.Clear();
    const std::vector<KFbxNode*> nodes = MeshNodes(Read("last.obj"));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(MeshOf(nodes[0])->GetPolygonCount(), c.polygons);
    EXPECT_EQ(std::string(mWarnings.Text()), c.warnings);
  }
  // assimp's test model, whose last line has no end: read whole, and told.
  const fs::path model = "/usr/share/assimp/models/OBJ/cube_with_vertexcolors.obj";
  if (fs::exists(model)) {
    fs::copy_file(model, mDir / "cube.obj", fs::copy_options::overwrite_existing);
    mWarnings.Clear();
    EXPECT_FALSE(MeshNodes(Read("cube.obj")).empty());
    EXPECT_NE(std::string(mWarnings.Text()).find("has no line end: the file may be cut short"), std::string::npos)
        << mWarnings.Text();
  }
}

// The common lines are read where they lie in the reader's block; the same
// lines after a blank are read the general way. Both give the same meshes
// (every value bit for bit), warnings and failures, whatever the numbers,
// corners and line ends, also across the end of a block.
TEST_F(KFbxObjReaderTest, LinesReadInPlaceMatchTheGeneralWay) {
  // Everything a read gives that the common lines reach.
  auto digest = [&](const std::string& name) {
    bool ok = false;
    mWarnings.Clear();
    KFbxScene* scene = Read(name, &ok);
    std::string text = std::string(ok ? "read" : "failed: " + mError) + "\n" + mWarnings.Text();
    auto add = [&](const char* what, const void* data, size_t bytes) {
      uint64_t hash = 1469598103934665603ull;
      for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
      text += std::string(" ") + what + ":" + std::to_string(bytes) + ":" + std::to_string(hash);
    };
    auto addArray = [&](const char* what, KFbxLayerElementArray& array) {
      KFbxLayerElementArrayStorage* storage = array.GetStorage();
      if (storage && storage->Data())
        add(what, storage->Data(), size_t(array.GetCount()) * size_t(storage->GetElementSize()));
    };
    for (KFbxNode* node : ok ? MeshNodes(scene) : std::vector<KFbxNode*>()) {
      KFbxMesh* mesh = MeshOf(node);
      text += std::string("\n") + node->GetName();
      add("points", mesh->GetControlPoints(), sizeof(KFbxVector4) * size_t(mesh->GetControlPointsCount()));
      add("corners", mesh->PolygonVertexData(), sizeof(int) * size_t(mesh->GetPolygonVertexCount()));
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        text += " " + std::to_string(mesh->PolygonSize(p));
      KFbxLayer* layer = mesh->GetLayer(0);
      if (KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr) {
        addArray("uvs", uvs->GetDirectArray());
        addArray("uv indices", uvs->GetIndexArray());
      }
      if (KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr)
        addArray("normals", normals->GetDirectArray());
      if (KFbxLayerElementSmoothing* smoothing = layer ? layer->GetSmoothing() : nullptr)
        addArray("smoothing", smoothing->GetDirectArray());
    }
    return text;
  };
  // Every line that does not begin with a blank, after one.
  auto indented = [](const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
      if (lineStart && c != ' ' && c != '\n' && c != '\r') out += ' ';
      out += c;
      lineStart = c == '\n' || c == '\r';
    }
    return out;
  };
  const std::string points = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\n";
  std::string many(70 * 8, ' ');
  for (int k = 0; k < 70; ++k)
    many.replace(size_t(k) * 8, 8, k % 2 ? " 2/1/2  " : " 1/2/1  ");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"numbers",
       "v -0 .5 5.\nv 0.12345678901234 0.123456789012345 -98765.4321098765\nv 1e-3 +2.5 1E2 0.25\n"
       "v\t1\t2\t3   \nv 1 2 3 4 5\nv 1 2 3x\nv 1.5.5 2 3\nv 123456789012345 1234567890123456 7\n"
       "vt 0.5\nvt 0.25 0.75\nvt 1 2 3\nvt -.125 4 5 6\nvn 1 2 3\nvn 1 2 3 4\nvn 0.1 -0.2 0.3e1\n"
       "f 1 2 3\nf 4 5 6 7 8\n"},
      {"corners",
       points +
           "f 1 2 3\nf 1/1 2/2 3/1\nf 1//1 2//2 3//1\nf 1/1/1 2/2/2 4/1/2\nf -1/-1/-1 -2/-2/-2 -3/-1/-1\n"
           "f 000000001 2 3\nf 0000000001 2 3\nf +1 2 3\nf 1/ 2/ 3/\nf 1// 2// 3//\nf 1/2/ 2/1/ 3/2/\n"
           "f 1/1/1/1 2 3\nf 0 1 2\nf 1 2 5\nf 1 2 3/9/9\nf 1 2\nf\t1\t2\t4  \nf 1 2 3 \\\n 4\nf" +
           many + "\n"},
      {"bad point", "v 1 2\nf 1 1 1\n"},
      {"bad texture coordinate", points + "vt x\n"},
      {"line ends", points + "f 1 2 3\r\nf 2 3 4\rf 1 3 4\r\nv 2 2 2\rvn 1 1 1\r\nf 1 2 5"},
      {"cut corner", points + "f 1 2 3/"},
      {"groups",
       points + "g a\ns 1\nf 1 2 3\ng b\nf 2 3 4\ns off\nf 1 2 4\ng a\nf 4 3 2\ns 2\nf 1/1/1 2/2/2 3/1/1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("common.obj", c.text);
    Write("general.obj", indented(c.text));
    EXPECT_EQ(digest("common.obj"), digest("general.obj"));
  }
  // Lines of every kind across the first block's end, some cut there.
  std::string big;
  for (int i = 0; big.size() < (size_t(1) << 22) + 100000; ++i) {
    const int a = 1 + i % 97;
    big += "v " + std::to_string(i * 0.001) + " " + std::to_string(-i * 0.25) + " " + std::to_string(i % 7) + "\n";
    big += "vt " + std::to_string(i % 11 * 0.1) + " 0.5\nvn 0 " + std::to_string(i % 3) + " 1\n";
    big += "f " + std::to_string(a) + "/" + std::to_string(a) + "/" + std::to_string(a) + " -1/-1/-1 -2/-2/-2\n";
  }
  Write("common.obj", big);
  Write("general.obj", indented(big));
  const std::string common = digest("common.obj");
  EXPECT_EQ(common.rfind("read\n", 0), 0u) << common;
  EXPECT_EQ(common, digest("general.obj"));
}
