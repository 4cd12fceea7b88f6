// The 3DS writer: the rename rule and 8.3 names as tables; a scene with a
// null over two meshes (a quad and a pentagon), a textured material, a node
// animated over frames 10 to 20, lights and a camera written, checked in the
// toolkit's database and read back by the reader.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/KFbxCamera.h"
#include "interchange/scene/KFbxLight.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxNull.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"
#include "interchange/scene/KFbxTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(KFbx3dsRenamerTest, RenameRuleAsTable) {
  KFbx3dsRenamer renamer;
  struct Row {
    const char* in;
    const char* out;
    bool numbered;
  } rows[] = {{"Box", "Box", false},
              {"Box", "Box1", true},
              {"Box", "Box2", true},
              {"scene::TorusKnot001", "TorusKnot0", false},
              {"scene::TorusKnot001", "TorusKn", false},
              {"", "", false},
              {"", "1", true}};
  for (const Row& row : rows) {
    std::string name = row.in;
    EXPECT_EQ(renamer.Rename(name, 10), row.numbered) << row.in;
    EXPECT_EQ(name, row.out) << row.in;
  }
}

TEST(KFbx3dsRenamerTest, ShortNamesAsTable) {
  struct Row {
    const char* in;
    const char* out;
    bool unchanged;
  } rows[] = {{"background_sky.jpg", "backgrou.jpg", false},
              {"b.jpg", "b.jpg", true},
              {"abcdefghijkl", "abcdefghijkl", true},
              {"abcdefghijklm", "abcdefgh", false},
              {"a.very.long.name", "a.very.long.name", false}};
  for (const Row& row : rows) {
    std::string name = row.in;
    EXPECT_EQ(KFbx3dsShortenFileName(name), row.unchanged) << row.in;
    EXPECT_EQ(name, row.out) << row.in;
  }
}

class KFbx3dsWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "tdswriter-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    fs::create_directories(mDir / "out");
    mSettings = KFbxIOSettings::Create(mManager, "settings");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
    ClearErrors3ds();
  }
  void TearDown() override {
    CloseAllChunkFiles3ds();
    ClearErrors3ds();
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }
  static KFbxMesh* Polygon(KFbxScene* scene, int corners) {
    KFbxMesh* mesh = KFbxMesh::Create(scene, "");
    mesh->InitControlPoints(corners);
    for (int i = 0; i < corners; ++i)
      mesh->SetControlPointAt(KFbxVector4(std::cos(i * 6.283185307 / corners), std::sin(i * 6.283185307 / corners), 0),
                              i);
    mesh->BeginPolygon(0, 0);
    for (int i = 0; i < corners; ++i)
      mesh->AddPolygon(i);
    mesh->FinishPolygon();
    return mesh;
  }
  static void Key(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, int frame, double value) {
    const KString name = property.GetName();
    KFbxAnimCurve* curve =
        property.GetAnimCurve(layer, KFbxAnimCurveNode::GetNodeNameForProperty(name.Text()).Text(), channel, true);
    ASSERT_NE(curve, nullptr);
    KTime time;
    time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
    const int index = curve->KeyAdd(time);
    curve->KeySetTCB(index, time, float(value));
  }
  bool Write(KFbxScene* scene, const fs::path& path, std::string* messages = nullptr) {
    KFbx3dsWriter writer(mManager, 0);
    writer.SetIOSettings(mSettings);
    EXPECT_TRUE(writer.OpenOutput(path.c_str()));
    const bool ok = writer.WriteDocument(scene);
    if (messages) *messages = writer.GetMessageText().Text();
    return ok;
  }
  static KFbxNode* Find(KFbxNode* node, const std::string& name) {
    if (name == node->GetName()) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
      if (KFbxNode* found = Find(node->GetChild(i), name)) return found;
    return nullptr;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
};

TEST_F(KFbx3dsWriterTest, SceneWrittenAndReadBack) {
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* group = KFbxNode::Create(scene, "Group");
  scene->GetRootNode()->AddChild(group);
  std::ofstream(mDir / "background_sky.jpg") << "sky";
  KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(scene, "Mat0");
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "tex");
  texture->SetFileName((mDir / "background_sky.jpg").c_str());
  const char* names[] = {"Box", "Box"};
  int corners[] = {4, 5};
  for (int i = 0; i < 2; ++i) {
    KFbxNode* node = KFbxNode::Create(scene, names[i]);
    KFbxMesh* mesh = Polygon(scene, corners[i]);
    node->SetNodeAttribute(mesh);
    node->AddMaterial(phong);
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(KFbxLayerElement::eAllSame);
    materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    const int zero = 0;
    materials->GetIndexArray().Add(&zero, 10);
    layer->SetMaterials(materials);
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    textures->GetIndexArray().Add(&zero, 10);
    layer->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    mesh->AddTexture(texture);
    group->AddChild(node);
  }
  // Animated over frames 10 to 20.
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
  stack->AddMember(layer);
  KFbxNode* first = group->GetChild(0);
  Key(first->LclTranslation, layer, "X", 10, 0.0);
  Key(first->LclTranslation, layer, "X", 20, 5.0);
  KFbxNode* lamp = KFbxNode::Create(scene, "Lamp");
  KFbxLight* omni = KFbxLight::Create(scene, "");
  lamp->SetNodeAttribute(omni);
  scene->GetRootNode()->AddChild(lamp);
  KFbxNode* sun = KFbxNode::Create(scene, "Sun");
  KFbxLight* directional = KFbxLight::Create(scene, "");
  const int kind = eKFbxLightDirectional;
  directional->LightType.SetValue(&kind, eKFbxEnum);
  sun->SetNodeAttribute(directional);
  scene->GetRootNode()->AddChild(sun);

  const fs::path path = mDir / "out" / "scene.3ds";
  std::string messages;
  ASSERT_TRUE(Write(scene, path, &messages));
  // Box and Box1; the group's dummy; the texture copied once under its 8.3
  // name with one message.
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* list = nullptr;
  ListMeshNames3ds(db, &list);
  ASSERT_EQ(list->count, 2u);
  EXPECT_STREQ(list->entries[0], "Box");
  EXPECT_STREQ(list->entries[1], "Box1");
  FreeStringList3ds(&list);
  MeshRecord3ds* quad = nullptr;
  GetMeshByName3ds(db, "Box", &quad);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->faceCount, 2);
  ASSERT_EQ(quad->groupCount, 1);
  EXPECT_STREQ(quad->groups[0].name, "1.Mat0Tex0");
  FreeMeshRecord3ds(&quad);
  MeshRecord3ds* pentagon = nullptr;
  GetMeshByName3ds(db, "Box1", &pentagon);
  ASSERT_NE(pentagon, nullptr);
  EXPECT_EQ(pentagon->faceCount, 3);
  FreeMeshRecord3ds(&pentagon);
  MaterialRecord3ds* material = nullptr;
  GetMaterialByName3ds(db, "1.Mat0Tex0", &material);
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->texture.name, "backgrou.jpg");
  FreeMaterialRecord3ds(&material);
  EXPECT_TRUE(fs::exists(mDir / "out" / "backgrou.jpg"));
  size_t count = 0;
  for (size_t at = 0; (at = messages.find("is too long", at)) != std::string::npos; ++at)
    ++count;
  EXPECT_EQ(count, 1u) << messages;
  ObjectMotion3ds* motion = nullptr;
  GetObjectMotionByName3ds(db, "Box", &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->position.keyCount, 21u);
  EXPECT_STREQ(motion->parent, "$$$DUMMY.Group");
  EXPECT_NEAR(motion->position.values[20].x, 5.0, 1e-5);
  GetObjectMotionByName3ds(db, "$$$DUMMY.Group", &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->instance, "Group");
  FreeObjectMotion3ds(&motion);
  EXPECT_EQ(CountOmniLights3ds(db), 1u);  // nothing for the directional light
  KeyframerSettings3ds* settings = nullptr;
  GetKeyframerSettings3ds(db, &settings);
  EXPECT_EQ(settings->length, 20);
  FreeKeyframerSettings3ds(&settings);
  FreeDatabaseRecord3ds(&db);
  CloseAllChunkFiles3ds();

  // Read back: node names and the hierarchy under the dummy.
  mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  KFbxScene* back = KFbxScene::Create(mManager, "back");
  KFbx3dsReader reader(mManager, 0);
  reader.SetIOSettings(mSettings);
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  KFbxNode* dummy = Find(back->GetRootNode(), "$$$DUMMY.Group");
  ASSERT_NE(dummy, nullptr);
  ASSERT_EQ(dummy->GetChildCount(), 2);
  EXPECT_STREQ(dummy->GetChild(0)->GetName(), "Box");
  EXPECT_NE(Find(back->GetRootNode(), "Lamp"), nullptr);
  EXPECT_EQ(Find(back->GetRootNode(), "Sun"), nullptr);
}

TEST_F(KFbx3dsWriterTest, TextureCopiesAreSafeAndDistinct) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  fs::create_directories(mDir / "a");
  fs::create_directories(mDir / "b");
  std::ofstream(mDir / "a" / "long_texture_name.jpg") << "first";
  std::ofstream(mDir / "b" / "long_texture_name.jpg") << "second";
  fs::create_directory(mDir / "dir.jpg");  // not a regular file
  const fs::path sources[] = {mDir / "a" / "long_texture_name.jpg", mDir / "b" / "long_texture_name.jpg",
                              mDir / "dir.jpg"};
  int n = 0;
  for (const fs::path& source : sources) {
    KFbxNode* node = KFbxNode::Create(scene, ("n" + std::to_string(n)).c_str());
    KFbxMesh* mesh = Polygon(scene, 3);
    node->SetNodeAttribute(mesh);
    KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(scene, ("m" + std::to_string(n)).c_str());
    node->AddMaterial(lambert);
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, ("t" + std::to_string(n++)).c_str());
    texture->SetFileName(source.c_str());
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    const int zero = 0;
    textures->GetIndexArray().Add(&zero, 10);
    mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    mesh->AddTexture(texture);
    scene->GetRootNode()->AddChild(node);
  }
  std::string messages;
  ASSERT_TRUE(Write(scene, mDir / "out" / "t.3ds", &messages));
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(mDir / "out"))
    if (entry.path().extension() == ".jpg") {
      std::ifstream in(entry.path());
      copies.push_back(entry.path().filename().string() + "=" + std::string((std::istreambuf_iterator<char>(in)), {}));
    }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"long_tex.jpg=first", "long_t~1.jpg=second"}));
  EXPECT_NE(messages.find("Unable to locate texture file"), std::string::npos) << messages;
}

}  // namespace

namespace {

// 70,000 separate triangles (210,000 control points): several objects, none
// over the 16-bit counts, every face written once.
TEST_F(KFbx3dsWriterTest, LargeMeshIsSplitNotTruncated) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Big");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  const int triangles = 70000;
  mesh->InitControlPoints(3 * triangles);
  for (int t = 0; t < triangles; ++t) {
    mesh->SetControlPointAt(KFbxVector4(t, 0, 0), 3 * t);
    mesh->SetControlPointAt(KFbxVector4(t, 1, 0), 3 * t + 1);
    mesh->SetControlPointAt(KFbxVector4(t, 0, 1), 3 * t + 2);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; ++k)
      mesh->AddPolygon(3 * t + k);
    mesh->FinishPolygon();
  }
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  const fs::path path = mDir / "out" / "big.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  const uint32_t count = CountMeshes3ds(db);
  EXPECT_EQ(count, 4u);
  uint32_t faces = 0;
  for (uint32_t i = 0; i < count; ++i) {
    MeshRecord3ds* part = nullptr;
    GetMeshByIndex3ds(db, i, &part);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->name, i == 0 ? "Big" : ("Big_" + std::to_string(i)).c_str());
    EXPECT_EQ(part->vertexCount % 3, 0);
    faces += part->faceCount;
    FreeMeshRecord3ds(&part);
  }
  EXPECT_EQ(faces, uint32_t(triangles));
  EXPECT_EQ(CountObjectMotions3ds(db), count + 1);  // and the root's dummy (reference node on)
  FreeDatabaseRecord3ds(&db);
}

}  // namespace
