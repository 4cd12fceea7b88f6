// The 3DS reader on databases stored with the toolkit: smoothing splits, the
// local matrix, UVs and material groups, keyframe tracks, options, parenting
// and the take; and on a file written by assimp.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kOption3ds = "Import|AdvOptGrp|FileFormat|Torvek_Ed|";

class KFbx3dsReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "tdsreader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mSettings = KFbxIOSettings::Create(mManager, "settings");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
    SetOption("ReferenceNode", false);
    SetOption("Rescaling", false);
    SetOption("Filter", false);
    ClearErrors3ds();
    NewDatabaseRecord3ds(&mDb);
    NewDatabase3ds(mDb, kSceneDatabase3ds);
  }
  void TearDown() override {
    FreeDatabaseRecord3ds(&mDb);
    CloseAllChunkFiles3ds();
    ClearErrors3ds();
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }
  void SetOption(const char* name, bool value) {
    ASSERT_TRUE(mSettings->SetBoolOption((std::string(kOption3ds) + name).c_str(), value)) << name;
  }

  // A mesh of the given vertices and faces (identity local axes).
  void StoreMesh(const char* name, const std::vector<Point3ds>& vertices, const std::vector<Face3ds>& faces,
                 const std::vector<uint32_t>& smoothing = {}, const float* axes = nullptr,
                 const char* material = nullptr, bool uvs = false) {
    MeshRecord3ds* m = nullptr;
    uint32_t mask = kMeshVertices3ds | kMeshFaces3ds | (smoothing.empty() ? 0u : uint32_t(kMeshSmoothing3ds)) |
                    (uvs ? uint32_t(kMeshTexVertices3ds) : 0u);
    NewMeshRecord3ds(&m, uint16_t(vertices.size()), uint16_t(faces.size()), mask);
    std::strcpy(m->name, name);
    std::copy(vertices.begin(), vertices.end(), m->vertices);
    std::copy(faces.begin(), faces.end(), m->faces);
    std::copy(smoothing.begin(), smoothing.end(), m->smoothing);
    for (uint16_t v = 0; uvs && v < m->texVertexCount; ++v)
      m->texVertices[v] = {0.25f * v, 0.5f};
    for (int i = 0; i < 12; ++i)
      m->localAxes[i] = axes ? axes[i] : (i % 4 == 0 ? 1.0f : 0.0f);
    if (material) {
      m->groupCount = 1;
      ResizeMeshArrays3ds(m, kMeshGroups3ds);
      NewGroupFaceList3ds(m, 0, uint16_t(faces.size()));
      m->groups[0].faceCount = uint16_t(faces.size());
      std::strcpy(m->groups[0].name, material);
      for (uint16_t f = 0; f < faces.size(); ++f)
        m->groups[0].faces[f] = f;
    }
    StoreMesh3ds(mDb, m);
    FreeMeshRecord3ds(&m);
    ASSERT_FALSE(ErrorPending3ds());
  }
  void StoreMaterial(const char* name, const char* map) {
    MaterialRecord3ds* m = nullptr;
    NewMaterialRecord3ds(&m);
    std::strcpy(m->name, name);
    m->diffuse = {1, 0, 0};
    if (map) std::strcpy(m->texture.name, map);
    m->texture.strength = 1.0f;
    StoreMaterial3ds(mDb, m);
    FreeMaterialRecord3ds(&m);
  }

  KFbxScene* Read(bool* ok = nullptr) {
    const fs::path path = mDir / ("scene" + std::to_string(mFiles++) + ".3ds");
    SaveDatabase3ds(OpenChunkFile3ds(path.c_str(), "wb"), mDb);
    CloseAllChunkFiles3ds();
    EXPECT_FALSE(ErrorPending3ds());
    return ReadFile(path, ok);
  }
  KFbxScene* ReadFile(const fs::path& path, bool* ok = nullptr) {
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbx3dsReader reader(mManager, 0);
    reader.SetIOSettings(mSettings);
    EXPECT_TRUE(reader.OpenFileByName(path.c_str()));
    const bool read = reader.ReadDocument(scene);
    reader.CloseFile();
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read);
    return scene;
  }
  static KFbxNode* Find(KFbxNode* node, const std::string& name) {
    if (name == node->GetName()) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
      if (KFbxNode* found = Find(node->GetChild(i), name)) return found;
    return nullptr;
  }
  static KFbxMesh* MeshOf(KFbxNode* node) { return node ? static_cast<KFbxMesh*>(node->GetNodeAttribute()) : nullptr; }
  static KFbxVector4 Vector(KFbxProperty& property) {
    double v[3] = {0, 0, 0};
    property.GetValue(v, eKFbxVector);
    return KFbxVector4(v[0], v[1], v[2]);
  }
  static KFbxAnimLayer* Layer(KFbxScene* scene) {
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
    return stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  }
  static KFbxAnimCurve* Curve(KFbxScene* scene, KFbxProperty& property, const char* channel) {
    KFbxAnimLayer* layer = Layer(scene);
    if (!layer) return nullptr;
    const KString name = property.GetName();
    return property.GetAnimCurve(layer, name.Text(), channel, false);
  }
  void StoreObjectMotion(const char* name, const char* parent, const std::function<void(ObjectMotion3ds&)>& fill) {
    ObjectMotion3ds* m = nullptr;
    NewObjectMotion3ds(&m, 0, 0, 0, 0, 0);
    std::strcpy(m->name, name);
    if (parent) std::strcpy(m->parent, parent);
    fill(*m);
    StoreObjectMotion3ds(mDb, m);
    FreeObjectMotion3ds(&m);
    ASSERT_FALSE(ErrorPending3ds());
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  ChunkDatabase3ds* mDb = nullptr;
  fs::path mDir;
  int mFiles = 0;
};

// Two triangles sharing the vertices 0 and 2, by their smoothing masks.
TEST_F(KFbx3dsReaderTest, SmoothingSplitsAsTable) {
  struct Row {
    uint32_t first, second;
    bool option;
    int controlPoints;
  } rows[] = {{1, 2, true, 6}, {1, 3, true, 4}, {0, 0, true, 4}, {0, 1, true, 6}, {1, 2, false, 4}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(n);
    const std::string name = "m" + std::to_string(n++);
    StoreMesh(name.c_str(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 7}, {0, 2, 3, 7}},
              {row.first, row.second});
    SetOption("Smoothgroup", row.option);
    KFbxScene* scene = Read();
    KFbxMesh* mesh = MeshOf(Find(scene->GetRootNode(), name));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), row.controlPoints);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    DeleteMeshByName3ds(mDb, name.c_str());
  }
}

// A fan around vertex 0 with masks 1, 2, 4 and 6: vertex 0 splits into three
// points; the mask-6 face joins the first one made whose groups it shares
// (point 6, mask 2, before point 8, mask 4), which takes mask 6, so that the
// faces of masks 2, 4 and 6 all end on point 6. Every per-polygon and
// per-corner array ends at the counts of the faces kept.
TEST_F(KFbx3dsReaderTest, SplitPointsAreSearchedInTheOrderMade) {
  StoreMaterial("Wood", "wood.png");
  StoreMesh("fan", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},
            {{0, 1, 2, 7}, {0, 2, 3, 7}, {0, 3, 4, 7}, {0, 4, 5, 7}, {0, 5, 9, 7}}, {1, 2, 4, 6, 1}, nullptr, "Wood",
            true);
  KFbxMesh* mesh = MeshOf(Find(Read()->GetRootNode(), "fan"));
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetPolygonCount(), 4);
  EXPECT_EQ(mesh->GetControlPointsCount(), 10);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 0), 0);
  for (int face : {1, 2, 3})
    EXPECT_EQ(mesh->PolygonVertexAt(face, 0), 6) << face;
  KFbxLayer* layer = mesh->GetLayer(0);
  ASSERT_TRUE(layer && layer->GetUVs() && layer->GetMaterials() && layer->GetNormals());
  EXPECT_EQ(mesh->GetPolygonVertexCount(), 12);
  EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetCount(), 12);
  EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetIntAt(11), 5);
  EXPECT_EQ(layer->GetMaterials()->GetIndexArray().GetCount(), 4);
  ASSERT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 10);
  const KFbxVector4 n = layer->GetNormals()->GetDirectArray().GetVector4Copy(mesh->PolygonVertexAt(2, 1));
  EXPECT_NEAR(std::fabs(n[1]), 1.0, 1e-9);  // the fan lies in the file's z = 0 plane
}

TEST_F(KFbx3dsReaderTest, LocalMatrixUvsAndBadFaces) {
  const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
  const float singular[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 10, 20, 30};
  StoreMaterial("Wood", "wood.png");
  StoreMesh("moved", {{11, 22, 33}, {12, 22, 33}, {11, 23, 33}}, {{0, 1, 2, 7}}, {}, moved, "Wood", true);
  StoreMesh("flat", {{11, 22, 33}, {12, 22, 33}, {11, 23, 33}}, {{0, 1, 2, 7}, {0, 1, 9, 7}}, {}, singular, "Nothing");
  KFbxScene* scene = Read();
  KFbxMesh* moved3 = MeshOf(Find(scene->GetRootNode(), "moved"));
  KFbxMesh* flat = MeshOf(Find(scene->GetRootNode(), "flat"));
  ASSERT_NE(moved3, nullptr);
  ASSERT_NE(flat, nullptr);
  // (x, y, z) less the local origin, then (x, z, -y).
  const KFbxVector4 p = moved3->GetControlPoints()[1];
  EXPECT_NEAR(p[0], 2, 1e-6);
  EXPECT_NEAR(p[1], 3, 1e-6);
  EXPECT_NEAR(p[2], -2, 1e-6);
  // A singular matrix leaves the vertices; the face naming vertex 9 is dropped.
  EXPECT_NEAR(flat->GetControlPoints()[0][1], 33, 1e-6);
  EXPECT_EQ(flat->GetPolygonCount(), 1);
  // UVs of the textured mesh; the group naming no material gets index 0 and
  // a mesh without texture vertices no texture.
  KFbxLayerElementUV* uvs = moved3->GetLayer(0)->GetUVs();
  ASSERT_NE(uvs, nullptr);
  KFbxVector2 uv;
  ASSERT_TRUE(moved3->GetPolygonVertexValue2(uvs, 0, 1, uv));
  EXPECT_NEAR(uv[0], 0.25, 1e-6);
  // After the read the texture is a source of the material's diffuse colour
  // and the layers hold no texture element.
  EXPECT_EQ(moved3->GetTextureCount(0), 0);
  EXPECT_EQ(flat->GetTextureCount(0), 0);
  KFbxNode* movedNode = Find(scene->GetRootNode(), "moved");
  ASSERT_EQ(movedNode->GetMaterialCount(), 1);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  EXPECT_EQ(static_cast<KFbxSurfaceLambert*>(movedNode->GetMaterial(0))->DiffuseColor.CountSourceObjects(&textureClass),
            1);
  // The mesh naming no material keeps an (empty) texture element from the
  // read, so the conversion gives it a Phong named after the node.
  KFbxNode* flatNode = Find(scene->GetRootNode(), "flat");
  ASSERT_EQ(flatNode->GetMaterialCount(), 1);
  EXPECT_STREQ(flatNode->GetMaterial(0)->GetName(), "flatMat");
}

TEST_F(KFbx3dsReaderTest, PositionScaleAndFrames) {
  SetOption("Rescaling", true);
  StoreObjectMotion("box", nullptr, [](ObjectMotion3ds& m) {
    ObjectMotion3ds* p = &m;
    NewObjectMotion3ds(&p, 4, 0, 1, 0, 0);
    const uint32_t frames[4] = {0, 10, 10, 5};
    for (int k = 0; k < 4; ++k) {
      m.position.keys[k].frame = frames[k];
      m.position.values[k] = {1.0f + k, 2, 3};
    }
    m.scale.values[0] = {2, 3, 4};
  });
  KFbxScene* scene = Read();
  KFbxNode* box = Find(scene->GetRootNode(), "box");
  ASSERT_NE(box, nullptr);
  const KFbxVector4 t = Vector(box->LclTranslation);
  EXPECT_NEAR(t[0], 2.54, 1e-6);
  EXPECT_NEAR(t[1], 7.62, 1e-6);
  EXPECT_NEAR(t[2], -5.08, 1e-6);
  const KFbxVector4 s = Vector(box->LclScaling);
  EXPECT_EQ(s[0], 2.0);
  EXPECT_EQ(s[1], 4.0);
  EXPECT_EQ(s[2], 3.0);
  // Frames 0, 10, 10, 5: the first two keys; the curve holds only them.
  KFbxAnimCurve* x = Curve(scene, box->LclTranslation, "X");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->GetKeyCount(), 2);
  EXPECT_NEAR(x->GetKeyValue(1), 2 * 2.54, 1e-5);
}

TEST_F(KFbx3dsReaderTest, RotationKeysAreRelative) {
  StoreObjectMotion("spin", nullptr, [](ObjectMotion3ds& m) {
    ObjectMotion3ds* p = &m;
    NewObjectMotion3ds(&p, 0, 2, 0, 0, 0);
    m.rotation.keys[1].frame = 10;
    m.rotation.values[0] = {float(M_PI / 2), 0, 0, 1};
    m.rotation.values[1] = {float(M_PI / 2), 0, 0, 1};
  });
  KFbxScene* scene = Read();
  KFbxNode* spin = Find(scene->GetRootNode(), "spin");
  ASSERT_NE(spin, nullptr);
  KFbxVector4 angles;
  const char* axes[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    KFbxAnimCurve* curve = Curve(scene, spin->LclRotation, axes[a]);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 2);
    angles[a] = curve->GetKeyValue(1);
  }
  // A half turn about the kit's y axis in total.
  KFbxAffineMat44 m;
  m.SetRotation(angles);
  KFbxAffineMat44 expected;
  expected.SetRotation(KFbxVector4(0, 180, 0));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(m.Get(r, c), expected.Get(r, c), 1e-5) << r << c;
}

TEST_F(KFbx3dsReaderTest, NoKeyframerDataAndTake) {
  StoreMesh("alone", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 7}});
  KFbxScene* scene = Read();
  ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
  EXPECT_STREQ(scene->GetRootNode()->GetChild(0)->GetName(), "alone");
  KFbxTakeEntry* take = scene->GetTakeInfo("Take 001");
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->mLocalTime.GetStop().GetFrameCount(true, KTime::Frames30), 150);
}

TEST_F(KFbx3dsReaderTest, LightsCamerasAndOptions) {
  LightRecord3ds* light = nullptr;
  NewSpotLight3ds(&light);
  std::strcpy(light->name, "spot");
  light->multiplier = 0.5f;
  StoreSpotLight3ds(mDb, light);
  FreeLightRecord3ds(&light);
  CameraRecord3ds* camera = nullptr;
  NewCameraRecord3ds(&camera);
  std::strcpy(camera->name, "cam");
  StoreCamera3ds(mDb, camera);
  FreeCameraRecord3ds(&camera);
  SpotMotion3ds* spot = nullptr;
  NewSpotMotion3ds(&spot, 1, 0, 0, 0, 0, 1);
  std::strcpy(spot->name, "spot");
  std::strcpy(spot->parent, "nobody");
  StoreSpotMotion3ds(mDb, spot);
  FreeSpotMotion3ds(&spot);
  ASSERT_FALSE(ErrorPending3ds());

  KFbxScene* scene = Read();
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* spotNode = Find(root, "spot");
  KFbxNode* target = Find(root, "spot.Target");
  ASSERT_NE(spotNode, nullptr);
  ASSERT_NE(target, nullptr);
  // A parent naming no node and an empty target parent: both under the root.
  EXPECT_EQ(spotNode->GetParent(), root);
  EXPECT_EQ(target->GetParent(), root);
  EXPECT_EQ(spotNode->GetLookAtTarget(), target);
  auto* spotLight = static_cast<KFbxLight*>(spotNode->GetNodeAttribute());
  ASSERT_NE(spotLight, nullptr);
  double intensity = 0;
  spotLight->Intensity.GetValue(&intensity, eKFbxNumber);
  EXPECT_EQ(intensity, 50.0);
  EXPECT_NE(Find(root, "cam"), nullptr);
  EXPECT_NE(Find(root, "cam.Target"), nullptr);

  SetOption("Light", false);
  SetOption("Camera", false);
  scene = Read();
  EXPECT_EQ(Find(scene->GetRootNode(), "spot"), nullptr);
  EXPECT_EQ(Find(scene->GetRootNode(), "cam"), nullptr);
}

TEST_F(KFbx3dsReaderTest, ReferenceNodeCarriesTheScale) {
  MeshSettings3ds* settings = nullptr;
  NewMeshSettings3ds(&settings);
  settings->masterScale = 2.0f;
  StoreMeshSettings3ds(mDb, settings);
  FreeMeshSettings3ds(&settings);
  StoreMesh("box", {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 7}});
  SetOption("Rescaling", true);
  SetOption("ReferenceNode", true);
  KFbxScene* scene = Read();
  KFbxNode* reference = Find(scene->GetRootNode(), "Fbx_Root");
  ASSERT_NE(reference, nullptr);
  EXPECT_NEAR(Vector(reference->LclScaling)[0], 5.08, 1e-6);
  KFbxMesh* mesh = MeshOf(Find(reference, "box"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_NEAR(mesh->GetControlPoints()[0][1], 3.0, 1e-6);  // not multiplied
}

// A negative master scale leaves the rescaling factor alone; a second
// material mapping the same file names its texture after its index; a spot
// whose parent names no node and whose target has no parent name puts both
// its nodes under the root.
TEST_F(KFbx3dsReaderTest, MasterScaleTextureNamesAndOrphanSpot) {
  StoreMesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 7}}, {}, nullptr, "A", true);
  StoreMaterial("A", "wood.jpg");
  StoreMaterial("B", "wood.jpg");
  MeshSettings3ds* settings = nullptr;
  NewMeshSettings3ds(&settings);
  settings->masterScale = -1.0f;
  StoreMeshSettings3ds(mDb, settings);
  FreeMeshSettings3ds(&settings);
  LightRecord3ds* spot = nullptr;
  NewSpotLight3ds(&spot);
  std::strcpy(spot->name, "Spot");
  StoreLight3ds(mDb, spot);
  FreeLightRecord3ds(&spot);
  SpotMotion3ds* motion = nullptr;
  NewSpotMotion3ds(&motion, 1, 1, 1, 1, 1, 1);
  std::strcpy(motion->name, "Spot");
  std::strcpy(motion->parent, "Nobody");
  StoreSpotMotion3ds(mDb, motion);
  FreeSpotMotion3ds(&motion);
  ASSERT_FALSE(ErrorPending3ds());
  SetOption("Rescaling", true);
  SetOption("Animation", false);
  KFbxScene* scene = Read();
  // The vertex at x = 1 stands at 2.54: the rescaling factor alone.
  KFbxMesh* mesh = MeshOf(Find(scene->GetRootNode(), "Tri"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_NEAR(mesh->GetControlPoints()[1][0], 2.54, 1e-6);
  std::vector<std::string> textures;
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&textureClass); ++i)
    textures.emplace_back(scene->GetSrcObject(&textureClass, i)->GetName());
  EXPECT_EQ(textures, (std::vector<std::string>{"wood.jpg", "wood.jpg-1"}));
  KFbxNode* light = Find(scene->GetRootNode(), "Spot");
  KFbxNode* target = Find(scene->GetRootNode(), "Spot.Target");
  ASSERT_NE(light, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(light->GetParent(), scene->GetRootNode());
  EXPECT_EQ(target->GetParent(), scene->GetRootNode());
}

TEST_F(KFbx3dsReaderTest, FailedOpenIsReported) {
  KFbx3dsReader reader(mManager, 0);
  EXPECT_FALSE(reader.OpenFileByName((mDir / "absent.3ds").c_str()));
  EXPECT_FALSE(reader.IsFileOpen());
  EXPECT_EQ(reader.GetStatus().GetLastErrorID(), KFbxReader::eFileNotOpened);
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  EXPECT_FALSE(reader.ReadDocument(scene));
  // A file that is no 3DS file.
  std::ofstream(mDir / "text.3ds") << "not a chunk file at all";
  bool ok = true;
  ReadFile(mDir / "text.3ds", &ok);
  EXPECT_FALSE(ok);
}

TEST_F(KFbx3dsReaderTest, AssimpTexturedHierarchy) {
  if (!fs::exists(kittool::kAssimp)) GTEST_SKIP() << "assimp missing";
  std::ofstream(mDir / "h.obj") << "mtllib h.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                   "o Plate\nusemtl Tex\nf 1/1 2/2 3/3 4/4\n";
  std::ofstream(mDir / "h.mtl") << "newmtl Tex\nKd 0.5 0.5 0.5\nmap_Kd wood.png\n";
  std::string output;
  const fs::path file = mDir / "h.3ds";
  ASSERT_TRUE(kittool::RunTool(
      std::string(kittool::kAssimp) + " export '" + (mDir / "h.obj").string() + "' '" + file.string() + "'", output))
      << output;
  KFbxScene* scene = ReadFile(file);
  // assimp names its nodes after the file, the object and the mesh.
  KFbxNode* plate = Find(scene->GetRootNode(), "Plate");
  ASSERT_NE(plate, nullptr);
  KFbxNode* meshNode = nullptr;
  for (int i = 0; i < plate->GetChildCount(); ++i)
    if (MeshOf(plate->GetChild(i))) meshNode = plate->GetChild(i);
  ASSERT_NE(meshNode, nullptr);
  KFbxMesh* mesh = MeshOf(meshNode);
  ASSERT_GT(mesh->GetControlPointsCount(), 0);
  ASSERT_EQ(meshNode->GetMaterialCount(), 1);
  auto* phong = static_cast<KFbxSurfaceMaterial*>(meshNode->GetMaterial(0));
  EXPECT_TRUE(phong->Is(KFbxSurfacePhong::ClassId()));
  // The texture moved from the layers to the material's diffuse colour.
  EXPECT_EQ(mesh->GetTextureCount(0), 0);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  EXPECT_EQ(static_cast<KFbxSurfaceLambert*>(phong)->DiffuseColor.CountSourceObjects(&textureClass), 1);
}

// A 3DS file built chunk by chunk, for names and instances the toolkit's
// records cannot hold: each chunk is its id, its whole length and its bytes.
std::string Chunk3dsBytes(uint16_t id, const std::string& body) {
  std::string out(6, '\0');
  const uint32_t length = uint32_t(body.size() + 6);
  std::memcpy(out.data(), &id, 2);
  std::memcpy(out.data() + 2, &length, 4);
  return out + body;
}
template <typename T> std::string Bytes3ds(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
std::string Text3ds(const std::string& text) { return text + std::string(1, '\0'); }

// A triangle fan of n triangles around the origin, shifted by x.
std::string FanObject3ds(const std::string& name, uint16_t triangles, float x) {
  std::string points = Bytes3ds(uint16_t(triangles + 2)), faces = Bytes3ds(triangles);
  for (uint16_t i = 0; i < triangles + 2; ++i)
    for (float v : {x + float(i), float(i % 2), 0.0f})
      points += Bytes3ds(v);
  for (uint16_t f = 0; f < triangles; ++f)
    for (uint16_t v : {uint16_t(0), uint16_t(f + 1), uint16_t(f + 2), uint16_t(7)})
      faces += Bytes3ds(v);
  return Chunk3dsBytes(
      0x4000, Text3ds(name) + Chunk3dsBytes(0x4100, Chunk3dsBytes(0x4110, points) + Chunk3dsBytes(0x4120, faces)));
}

// An object node of the keyframer: name, instance, parent number (-1: none)
// and pivot.
std::string ObjectNode3ds(int16_t id, const std::string& name, const std::string& instance, int16_t parent,
                          float pivotX = 0) {
  std::string body =
      Chunk3dsBytes(0xB030, Bytes3ds(id)) +
      Chunk3dsBytes(0xB010, Text3ds(name) + Bytes3ds(uint16_t(0)) + Bytes3ds(uint16_t(0)) + Bytes3ds(parent));
  if (!instance.empty()) body += Chunk3dsBytes(0xB011, Text3ds(instance));
  body += Chunk3dsBytes(0xB013, Bytes3ds(pivotX) + Bytes3ds(0.0f) + Bytes3ds(0.0f));
  return Chunk3dsBytes(0xB002, body);
}

long Triangles3ds(KFbxNode* node) {
  return node && node->GetNodeAttribute() ? static_cast<KFbxMesh*>(node->GetNodeAttribute())->GetPolygonCount() : -1;
}

// Objects are matched by their chunks: long names that share their first ten
// characters, names repeated outright and instances each find their own
// object, node names repeat as the motions give them, and a mesh shared by
// instances loses the pivot once.
TEST_F(KFbx3dsReaderTest, ObjectsAreMatchedByTheirChunks) {
  const fs::path file = mDir / "chunks.3ds";
  auto write = [&](const std::string& objects, const std::string& nodes) {
    std::ofstream(file, std::ios::binary)
        << Chunk3dsBytes(0x4D4D, Chunk3dsBytes(0x0002, Bytes3ds(uint32_t(3))) + Chunk3dsBytes(0x3D3D, objects) +
                                     (nodes.empty() ? std::string() : Chunk3dsBytes(0xB000, nodes)));
  };
  // Long names without keyframer data, then with nodes naming them whole.
  const std::string longNames = FanObject3ds("grid_grid_0_mesh", 1, 0) + FanObject3ds("grid_grid_1_mesh", 2, 10) +
                                FanObject3ds("grid_grid_2_mesh", 3, 20);
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyframer nodes" : "no keyframer data");
    write(longNames, keyed
                         ? ObjectNode3ds(0, "grid_grid_1", "", -1) + ObjectNode3ds(1, "grid_grid_0_mesh", "", 0) +
                               ObjectNode3ds(2, "grid_grid_1_mesh", "", 0) + ObjectNode3ds(3, "grid_grid_2_mesh", "", 0)
                         : std::string());
    KFbxScene* scene = ReadFile(file);
    for (int k = 0; k < 3; ++k) {
      KFbxNode* node = Find(scene->GetRootNode(), "grid_grid_" + std::to_string(k) + "_mesh");
      ASSERT_NE(node, nullptr) << k;
      EXPECT_EQ(Triangles3ds(node), k + 1) << k;
      if (keyed) {
        EXPECT_STREQ(node->GetParent()->GetName(), "grid_grid_1");
      }
    }
    if (keyed) {
      EXPECT_EQ(Find(scene->GetRootNode(), "grid_grid_1")->GetNodeAttribute(), nullptr);
    }
  }
  // One name twice (as a writer that cuts names leaves them), each object
  // with its own node, both named as their motions give them.
  write(FanObject3ds("Box", 1, 0) + FanObject3ds("Box", 2, 10),
        ObjectNode3ds(0, "Box", "", -1) + ObjectNode3ds(1, "Box", "", -1));
  KFbxScene* twice = ReadFile(file);
  ASSERT_EQ(twice->GetRootNode()->GetChildCount(), 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_STREQ(twice->GetRootNode()->GetChild(k)->GetName(), "Box") << k;
    EXPECT_EQ(Triangles3ds(twice->GetRootNode()->GetChild(k)), k + 1) << k;
  }
  // Two instances of one object with the same pivot: its points move once.
  write(FanObject3ds("Box", 1, 0), ObjectNode3ds(0, "Box", "a", -1, 1.0f) + ObjectNode3ds(1, "Box", "b", -1, 1.0f));
  KFbxScene* instances = ReadFile(file);
  KFbxNode* a = Find(instances->GetRootNode(), "Box.a");
  KFbxNode* b = Find(instances->GetRootNode(), "Box.b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetNodeAttribute(), b->GetNodeAttribute());
  ASSERT_NE(MeshOf(a), nullptr);
  EXPECT_DOUBLE_EQ(MeshOf(a)->GetControlPoints()[0][0], -1.0);
}

// A file assimp writes from an OBJ of objects whose names are longer than
// ten characters: every object keeps its own triangles.
TEST_F(KFbx3dsReaderTest, AssimpLongNamesKeepTheirMeshes) {
  if (!fs::exists(kittool::kAssimp)) GTEST_SKIP() << "assimp missing";
  std::ofstream obj(mDir / "grid.obj");
  int first = 1;
  for (int k = 0; k < 4; ++k) {
    obj << "o grid_grid_" << k << "\n";
    for (int i = 0; i < k + 3; ++i)
      obj << "v " << i << " " << (i % 2) << " " << k << "\n";
    for (int f = 0; f <= k; ++f)
      obj << "f " << first << " " << first + f + 1 << " " << first + f + 2 << "\n";
    first += k + 3;
  }
  obj.close();
  std::string output;
  const fs::path file = mDir / "grid.3ds";
  ASSERT_TRUE(kittool::RunTool(
      std::string(kittool::kAssimp) + " export '" + (mDir / "grid.obj").string() + "' '" + file.string() + "'", output))
      << output;
  KFbxScene* scene = ReadFile(file);
  std::vector<long> counts;
  std::set<const KFbxNodeAttribute*> meshes;
  std::function<void(KFbxNode*)> walk = [&](KFbxNode* node) {
    if (MeshOf(node) && meshes.insert(node->GetNodeAttribute()).second) counts.push_back(Triangles3ds(node));
    for (int i = 0; i < node->GetChildCount(); ++i)
      walk(node->GetChild(i));
  };
  walk(scene->GetRootNode());
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<long>{1, 2, 3, 4}));
}

// Names longer than the 63 characters a node keeps (assimp writes each
// object's name twice over, and its group's once): the file is read, every
// object keeps its own triangles, and the nodes' names are cut, with a
// warning naming each (cut names may meet).
TEST_F(KFbx3dsReaderTest, AssimpNamesLongerThanKeptAreCut) {
  if (!fs::exists(kittool::kAssimp)) GTEST_SKIP() << "assimp missing";
  const std::string stem(66, 'p');
  const std::string names[] = {stem + "A", stem + "B", "short"};
  std::ofstream obj(mDir / "long.obj");
  for (int k = 0; k < 3; ++k) {
    obj << "o " << names[k] << "\n";
    for (int i = 0; i < k + 3; ++i)
      obj << "v " << i << " " << (i % 2) << " " << k << "\n";
    for (int f = 0; f <= k; ++f)
      obj << "f " << 9 * k / 3 + k * (k - 1) / 2 + 1 << " " << 9 * k / 3 + k * (k - 1) / 2 + f + 2 << " "
          << 9 * k / 3 + k * (k - 1) / 2 + f + 3 << "\n";
  }
  obj.close();
  std::string output;
  const fs::path file = mDir / "long.3ds";
  ASSERT_TRUE(kittool::RunTool(
      std::string(kittool::kAssimp) + " export '" + (mDir / "long.obj").string() + "' '" + file.string() + "' -f3ds",
      output))
      << output;
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  KFbx3dsReader reader(mManager, 0);
  reader.SetIOSettings(mSettings);
  ASSERT_TRUE(reader.OpenFileByName(file.c_str()));
  ASSERT_TRUE(reader.ReadDocument(scene)) << reader.GetLastErrorText();
  KString warnings;
  reader.GetWarningText(warnings);
  reader.CloseFile();
  const std::string cut(63, 'p');
  EXPECT_NE(std::string(warnings.Text()).find("Name of 137 characters cut to its first 63: \"" + cut + "\"\n"),
            std::string::npos)
      << warnings.Text();
  std::multimap<std::string, long> triangles;  // by node name
  std::function<void(KFbxNode*)> walk = [&](KFbxNode* node) {
    if (MeshOf(node)) triangles.emplace(node->GetName(), Triangles3ds(node));
    for (int i = 0; i < node->GetChildCount(); ++i)
      walk(node->GetChild(i));
  };
  walk(scene->GetRootNode());
  // Each object sits under a group node of its own name: group A, mesh A,
  // group B, mesh B.
  const std::multimap<std::string, long> expected{{cut, 1}, {cut, 2}, {"short_short_2", 3}};
  EXPECT_EQ(triangles, expected) << warnings.Text();
  int named = 0;
  std::function<void(KFbxNode*)> count = [&](KFbxNode* node) {
    named += node->GetName() == cut ? 1 : 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
      count(node->GetChild(i));
  };
  count(scene->GetRootNode());
  EXPECT_EQ(named, 4);
}

// A file that cannot be read fails with the toolkit's reason and the byte
// where it stopped.
TEST_F(KFbx3dsReaderTest, FailuresNameTheirReasonAndByte) {
  StoreMesh("m", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 7}});
  const fs::path whole = mDir / "whole.3ds";
  SaveDatabase3ds(OpenChunkFile3ds(whole.c_str(), "wb"), mDb);
  CloseAllChunkFiles3ds();
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 40u);
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } rows[] = {
      {"empty", "", "File is corrupted: the file ends inside a chunk, after its 0 bytes"},
      {"cut in a chunk's head", bytes.substr(0, 4),
       "File is corrupted: the file ends inside a chunk, after its 4 bytes"},
      {"cut in the mesh", bytes.substr(0, bytes.size() - 10),
       "File is corrupted: the file ends inside a chunk, after its " + std::to_string(bytes.size() - 10) + " bytes"},
      {"name that runs to its chunk's end",
       std::string("MM\x1e\0\0\0==\x18\0\0\0\0\x40\x08\0\0\0ab\x02\0\x0a\0\0\0\x03\0\0\0", 30),
       "File is corrupted: a chunk's data ends too soon, at byte 20"},
      {"not a 3DS chunk", std::string("\x01\x00\x06\x00\x00\x00", 6),
       "File is corrupted: it does not begin with a scene, project or material library chunk"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = mDir / "broken.3ds";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
    KFbx3dsReader reader(mManager, 0);
    reader.SetIOSettings(mSettings);
    ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
    EXPECT_FALSE(reader.ReadDocument(KFbxScene::Create(mManager, "")));
    EXPECT_EQ(std::string(reader.GetLastErrorText()), row.message);
    EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileCorrupted);
    reader.CloseFile();
  }
}

}  // namespace
