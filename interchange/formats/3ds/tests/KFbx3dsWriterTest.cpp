// The 3DS writer: the rename rule and 8.3 names as tables; a scene with a
// null over two meshes (a quad and a pentagon), a textured material, a node
// animated over frames 10 to 20, lights and a camera written, checked in the
// toolkit's database and read back by the reader.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rows share one renamer, so their order is part of the test: a row's result depends on the
// names handed out above it. The text before "::" is dropped before the limit of 10 applies, so
// scene::TorusKnot001 becomes TorusKnot0. The second one finds that taken and is cut further to
// the seven characters of TorusKn. Empty names follow the same numbering, so the second one
// becomes "1".
TEST(KFbx3dsRenamerTest, RenameRuleAsTable) {
  KFbx3dsRenamer renamer;
  struct Row {
    const char* in;
    const char* out;
    // Expected return value of Rename. It is true for the rows where a number was appended; the
    // second TorusKnot row changes its name by cutting alone and still expects false.
    bool numbered;
  } rows[] = {{"Box", "Box", false},
              {"Box", "Box1", true},
              {"Box", "Box2", true},
              {"scene::TorusKnot001", "TorusKnot0", false},
              {"scene::TorusKnot001", "TorusKn", false},
              {"", "", false},
              {"", "1", true}};
  // Rename edits the string in place, so a fresh copy of the row's input is passed and then
  // compared as the output.
  for (const Row& row : rows) {
    std::string name = row.in;
    EXPECT_EQ(renamer.Rename(name, 10), row.numbered) << row.in;
    EXPECT_EQ(name, row.out) << row.in;
  }
}

// Names that objects hold, reserved first, are never given to another
// object: a numbered or shortened name passes over them, and their holders
// keep them whatever the order.
TEST(KFbx3dsRenamerTest, GeneratedNamesPassOverNamesOthersHold) {
  // Worked for "numbered twice": Box1 and Box2 are reserved by the last two entries, so the second
  // Box skips both and takes Box3, and the third takes Box4. In "shortened" the second TorusKnot
  // would be cut to TorusKn, which the third entry holds, so it is cut and also numbered:
  // TorusKn1.
  struct Case {
    const char* title;
    std::vector<const char*> names;  // in renaming order, all reserved first
    std::vector<const char*> renamed;
  } cases[] = {
      {"numbered", {"Box", "Box", "Box1"}, {"Box", "Box2", "Box1"}},
      {"numbered twice", {"Box", "Box", "Box", "Box1", "Box2"}, {"Box", "Box3", "Box4", "Box1", "Box2"}},
      {"shortened", {"TorusKnot001", "TorusKnot002", "TorusKn"}, {"TorusKnot0", "TorusKn1", "TorusKn"}},
      {"holder first", {"Box1", "Box", "Box"}, {"Box1", "Box", "Box2"}},
  };
  // A new renamer per case keeps the names of one case from counting as taken in the next. Two
  // passes over the same list are needed: if names were reserved just before their own Rename, the
  // second Box could take Box1 before its holder, later in the list, was known.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    KFbx3dsRenamer renamer;
    for (const char* name : c.names)
      renamer.Reserve(name, 10);
    std::vector<std::string> renamed;
    for (const char* name : c.names) {
      std::string text = name;
      renamer.Rename(text, 10);
      renamed.push_back(text);
    }
    EXPECT_EQ(renamed, std::vector<std::string>(c.renamed.begin(), c.renamed.end()));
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

// Fixture that gives each test its own manager, settings and temporary folder. Source images go
// under mDir and the written scenes under mDir/out, so an image found in out is a copy made by the
// writer. The 3DS toolkit keeps its open files and pending errors outside these objects, which is
// why they are reset by separate calls around the test.
class KFbx3dsWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "tdswriter-XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer it is given, so it needs the writable
    // data() of the string, and pattern holds the real folder name only after this call. If this
    // fails, the test body does not run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    fs::create_directories(mDir / "out");
    mSettings = KFbxIOSettings::Create(mManager, "settings");
    // The reader's options are added too, because several tests read their own output back with
    // these same settings.
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
    // The writer's options, as the 3DS format's registration adds them.
    KFbxGetExtraFormatRecords()[eKFbxExtra3dsWriter].fillWriter(mSettings);
    // An error left pending by an earlier test would otherwise make the first ErrorPending3ds
    // check here fail for a reason that has nothing to do with this test.
    ClearErrors3ds();
  }
  // Runs also after a failed ASSERT has left a test early, with its database file still open.
  // Files are therefore closed before the folder is deleted. The scenes are not released one by
  // one in the tests; destroying the manager is their only clean-up.
  void TearDown() override {
    CloseAllChunkFiles3ds();
    ClearErrors3ds();
    mManager->Destroy();
    // The error_code overload keeps remove_all from throwing, so a folder that cannot be deleted
    // does not turn a passed test into a failed one.
    std::error_code error;
    fs::remove_all(mDir, error);
  }
  // Builds one regular polygon on the unit circle in the xy plane, with its corners running
  // counter-clockwise from (1, 0). The file stores triangles, so a polygon of n corners is
  // expected there as n - 2 faces: 2 for a quad, 3 for a pentagon. Callers go on to use layer 0 of
  // the result without creating it.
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
  // Adds one key to a channel of a property, creating the curve if the layer has none yet. Frames
  // are counted at 30 per second, the rate at which the tests expect key n of a written track to
  // be frame n. Calls for one curve run in rising frame order in these tests.
  static void Key(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, int frame, double value) {
    const KString name = property.GetName();
    KFbxAnimCurve* curve =
        property.GetAnimCurve(layer, KFbxAnimCurveNode::GetNodeNameForProperty(name.Text()).Text(), channel, true);
    // ASSERT leaves just this helper, so a caller carries on after the failure; it also needs the
    // helper to return void.
    ASSERT_NE(curve, nullptr);
    KTime time;
    time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
    const int index = curve->KeyAdd(time);
    curve->KeySetTCB(index, time, float(value));
  }
  // Writes the scene through a writer that lives only for this call, so the writer is already
  // destroyed when the caller opens the file. The texture copies land in the folder of the given
  // path. A failed open is recorded without stopping, and the returned value is that of
  // WriteDocument alone.
  bool Write(KFbxScene* scene, const fs::path& path, std::string* messages = nullptr) {
    KFbx3dsWriter writer(mManager, 0);
    writer.SetIOSettings(mSettings);
    EXPECT_TRUE(writer.OpenOutput(path.c_str()));
    const bool ok = writer.WriteDocument(scene);
    // The text is copied into the caller's string here because the writer that holds it ends with
    // this function.
    if (messages) *messages = writer.GetMessageText().Text();
    return ok;
  }
  // Searches depth first, testing a node before its children, and returns the first match, or null
  // if the subtree has none. With duplicate names the one met first wins, so tests look up names
  // that are unique in the scene.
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
  // With both options off, the hierarchy is written as it is: no dummy for the scene's root, so
  // Group is a top-level object.
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  // This node gets no attribute at all, yet it is expected in the file as a dummy, because its two
  // children need a parent to name.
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
    // One index for the whole mesh: eAllSame with the value 0 selects the node's first material
    // for the polygon, which is Mat0 on both nodes.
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
    // Both meshes share the one texture and the one material. That sharing is what the later
    // checks for a single file copy and a single message rest on.
    mesh->AddTexture(texture);
    group->AddChild(node);
  }
  // Animated over frames 10 to 20.
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
  stack->AddMember(layer);
  KFbxNode* first = group->GetChild(0);
  // The keys start at frame 10, but the written track starts at frame 0 and holds a key per frame
  // up to 20. That gives 21 keys, with the value 5 of frame 20 at index 20.
  Key(first->LclTranslation, layer, "X", 10, 0.0);
  Key(first->LclTranslation, layer, "X", 20, 5.0);
  KFbxNode* lamp = KFbxNode::Create(scene, "Lamp");
  // The type is left at its default, and this light is the one counted as an omni light below.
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
  // Box and Box_ncl1_1 (the scene's renaming made them unique); the group's
  // dummy; the texture copied once under its 8.3 name with one message.
  ChunkDatabase3ds* db = nullptr;
  // The order the toolkit needs: make a database record, load the file into it, check for a
  // pending error, fetch records by name, free each one, then free the database. The file pointer
  // is passed on without being kept, so closing all files is how this file gets closed.
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* list = nullptr;
  ListMeshNames3ds(db, &list);
  ASSERT_EQ(list->count, 2u);
  EXPECT_STREQ(list->entries[0], "Box");
  // Box_ncl1_1 is exactly 10 characters long, so it just fits the limit on object names and is
  // stored uncut.
  EXPECT_STREQ(list->entries[1], "Box_ncl1_1");
  FreeStringList3ds(&list);
  MeshRecord3ds* quad = nullptr;
  GetMeshByName3ds(db, "Box", &quad);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->faceCount, 2);
  ASSERT_EQ(quad->groupCount, 1);
  EXPECT_STREQ(quad->groups[0].name, "Mat0");
  FreeMeshRecord3ds(&quad);
  MeshRecord3ds* pentagon = nullptr;
  GetMeshByName3ds(db, "Box_ncl1_1", &pentagon);
  ASSERT_NE(pentagon, nullptr);
  EXPECT_EQ(pentagon->faceCount, 3);
  FreeMeshRecord3ds(&pentagon);
  MaterialRecord3ds* material = nullptr;
  GetMaterialByName3ds(db, "Mat0", &material);
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->texture.name, "backgrou.jpg");
  FreeMaterialRecord3ds(&material);
  EXPECT_TRUE(fs::exists(mDir / "out" / "backgrou.jpg"));
  size_t count = 0;
  // Counts the occurrences of the phrase; the ++at steps past the start of a match so that the
  // next search does not find the same one again. Two meshes use the texture, so a message per use
  // would give 2.
  for (size_t at = 0; (at = messages.find("is too long", at)) != std::string::npos; ++at)
    ++count;
  EXPECT_EQ(count, 1u) << messages;
  ObjectMotion3ds* motion = nullptr;
  GetObjectMotionByName3ds(db, "Box", &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->position.keyCount, 21u);
  // A parent that is a dummy is named with its prefix. The bare name of the dummy itself is kept
  // in the instance field, as the check on its own motion shows.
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
  // The reader keeps the prefixed name, so the null returns as $$$DUMMY.Group and a search for
  // plain Group would not match it.
  KFbxNode* dummy = Find(back->GetRootNode(), "$$$DUMMY.Group");
  ASSERT_NE(dummy, nullptr);
  ASSERT_EQ(dummy->GetChildCount(), 2);
  EXPECT_STREQ(dummy->GetChild(0)->GetName(), "Box");
  EXPECT_NE(Find(back->GetRootNode(), "Lamp"), nullptr);
  EXPECT_EQ(Find(back->GetRootNode(), "Sun"), nullptr);
}

// The tracks come from the stack the scene names as active, not from its
// first; the keyframer length is that stack's last key also when the
// animation option writes a single key per track.
TEST_F(KFbx3dsWriterTest, TracksAndLengthFollowTheActiveStack) {
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Box");
  node->SetNodeAttribute(Polygon(scene, 3));
  scene->GetRootNode()->AddChild(node);
  const struct {
    const char* name;
    int lastFrame;
    double lastX;
  } stacks[] = {{"Walk", 20, 5.0}, {"Run", 40, 9.0}};
  for (const auto& take : stacks) {
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, take.name);
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    Key(node->LclTranslation, layer, "X", 0, 0.0);
    Key(node->LclTranslation, layer, "X", take.lastFrame, take.lastX);
  }
  // The active stack is chosen by its name, held as a string property of the scene; the stacks
  // themselves carry no mark.
  const KString active("Run");
  scene->ActiveAnimStackName.SetValue(&active, eKFbxString);
  const struct {
    bool animation;
    uint32_t keys;
  } rows[] = {{true, 41}, {false, 1}};
  // The same scene is written twice, first with and then without animation, so the first write
  // must leave the scene's curves usable for the second. The option stays in mSettings until the
  // next row sets it.
  for (const auto& row : rows) {
    mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Animation", row.animation);
    const fs::path path = mDir / "out" / (row.animation ? "animated.3ds" : "still.3ds");
    ASSERT_TRUE(Write(scene, path)) << row.animation;
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    ASSERT_FALSE(ErrorPending3ds());
    ObjectMotion3ds* motion = nullptr;
    GetObjectMotionByName3ds(db, "Box", &motion);
    ASSERT_NE(motion, nullptr) << row.animation;
    EXPECT_EQ(motion->position.keyCount, row.keys) << row.animation;
    // Index 40 exists only in the animated row; the other track has a single key.
    if (row.animation) EXPECT_NEAR(motion->position.values[40].x, 9.0, 1e-5);
    FreeObjectMotion3ds(&motion);
    KeyframerSettings3ds* settings = nullptr;
    GetKeyframerSettings3ds(db, &settings);
    EXPECT_EQ(settings->length, 40) << row.animation;
    FreeKeyframerSettings3ds(&settings);
    FreeDatabaseRecord3ds(&db);
    CloseAllChunkFiles3ds();
  }
}

// Rescaling writes the master scale and leaves positions in the scene's
// units; rotation keys are relative to the previous frame; a spot without
// target aims 10 units down its -y axis; with the reference-node option the
// scene's root is a dummy, and the children of "Fbx_Root" name a parent no
// node has, so they are stored without one.
TEST_F(KFbx3dsWriterTest, ReferenceNodeRescalingRotationKeysAndFreeSpot) {
  // The two passes expect the same scale, positions, keys and light target, and differ only in the
  // list of nodes. That shows the reference option adds a root dummy without disturbing the
  // objects under it.
  for (bool reference : {false, true}) {
    mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", reference);
    mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", true);
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    KFbxNode* parent = scene->GetRootNode();
    // Puts the objects one level deeper, under a node named Fbx_Root. That node does not appear in
    // the expected list of nodes, and Box still ends up with an empty parent.
    if (reference) {
      KFbxNode* root = KFbxNode::Create(scene, "Fbx_Root");
      parent->AddChild(root);
      parent = root;
    }
    KFbxNode* node = KFbxNode::Create(scene, "Box");
    node->SetNodeAttribute(Polygon(scene, 3));
    parent->AddChild(node);
    const double t[3] = {1, 2, 3};
    node->LclTranslation.SetValue(t, eKFbxVector);
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take");
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    // Two adjacent frames, so the track has exactly two keys and the second one is the whole turn
    // of 90 degrees relative to the first.
    Key(node->LclRotation, layer, "Y", 0, 0.0);
    Key(node->LclRotation, layer, "Y", 1, 90.0);
    KFbxNode* lamp = KFbxNode::Create(scene, "Lamp");
    KFbxLight* spot = KFbxLight::Create(scene, "");
    const int kind = eKFbxLightSpot;
    spot->LightType.SetValue(&kind, eKFbxEnum);
    lamp->SetNodeAttribute(spot);
    parent->AddChild(lamp);
    const fs::path path = mDir / "out" / (reference ? "reference.3ds" : "plain.3ds");
    ASSERT_TRUE(Write(scene, path)) << reference;
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    ASSERT_FALSE(ErrorPending3ds());
    MeshSettings3ds* settings = nullptr;
    NewMeshSettings3ds(&settings);
    GetMeshSettings3ds(db, &settings);
    // The expected number is 1 / 2.54. It is rounded to float first because the record stores a
    // float, which makes an exact comparison possible.
    EXPECT_EQ(settings->masterScale, float(0.3937007874015748)) << reference;
    FreeMeshSettings3ds(&settings);
    ObjectMotion3ds* motion = nullptr;
    GetObjectMotionByName3ds(db, "Box", &motion);
    ASSERT_NE(motion, nullptr);
    EXPECT_STREQ(motion->parent, "") << reference;
    // The file's z axis points up, so a scene point (x, y, z) is stored as (x, -z, y). The
    // translation (1, 2, 3) therefore has -3 as its second coordinate, and the -3 also shows that
    // the scale was not applied to it.
    EXPECT_FLOAT_EQ(motion->position.values[0].y, -3.0f);
    ASSERT_EQ(motion->rotation.keyCount, 2u);
    EXPECT_FLOAT_EQ(motion->rotation.values[0].angle, 0.0f);
    // With an angle of 0 the axis has no effect on the rotation, but the writer still stores a
    // definite one, and the test pins it.
    EXPECT_FLOAT_EQ(motion->rotation.values[0].x, -1.0f);
    // An angle about an axis and the negated angle about the opposite axis are the same rotation,
    // so the signs are ignored. The scene's Y axis is the file's z axis, which is why z carries
    // the whole axis.
    EXPECT_NEAR(std::fabs(motion->rotation.values[1].angle), M_PI / 2, 1e-5);
    EXPECT_NEAR(std::fabs(motion->rotation.values[1].z), 1.0, 1e-6);
    FreeObjectMotion3ds(&motion);
    StringList3ds* names = nullptr;
    ListObjectMotionNames3ds(db, &names);
    ASSERT_NE(names, nullptr);
    std::vector<std::string> nodes(names->entries, names->entries + names->count);
    FreeStringList3ds(&names);
    // The spot light does not appear among the object motions in either case; its motion is a
    // separate record that is fetched by its own call below.
    const std::vector<std::string> expected =
        reference ? std::vector<std::string>{"$$$DUMMY.RootNode", "Box"} : std::vector<std::string>{"Box"};
    EXPECT_EQ(nodes, expected);
    SpotMotion3ds* light = nullptr;
    GetSpotMotionByName3ds(db, "Lamp", &light);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->target.keyCount, 1u);
    // The lamp stands at the origin, so the target is simply 10 units down the scene's y axis,
    // which is -10 on the file's z axis. One key is enough because nothing here moves.
    EXPECT_NEAR(light->target.values[0].z, -10.0, 1e-5);
    FreeSpotMotion3ds(&light);
    FreeDatabaseRecord3ds(&db);
    CloseAllChunkFiles3ds();
  }
}

// Names are made valid and unique by the scene's renaming, then cut to the
// format's limits without their "::" prefix; node and material names are
// unique among both.
TEST_F(KFbx3dsWriterTest, NamesAreValidShortAndUniqueAmongNodesAndMaterials) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSurfaceLambert* stone = KFbxSurfaceLambert::Create(scene, "Stone");
  // Both TorusKnot nodes come down to the same first ten characters, so the first gets TorusKnot0
  // and the second the shorter TorusKn. In "Arm.L\n2" the dot and the line break each become an
  // underscore. The last name equals that of the material, to make the two kinds of name collide.
  for (const char* name : {"scene::TorusKnot001", "scene::TorusKnot001", "Arm.L\n2", "Stone"}) {
    KFbxNode* node = KFbxNode::Create(scene, name);
    node->SetNodeAttribute(Polygon(scene, 3));
    node->AddMaterial(stone);
    scene->GetRootNode()->AddChild(node);
  }
  const fs::path path = mDir / "out" / "names.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* list = nullptr;
  ListMeshNames3ds(db, &list);
  std::vector<std::string> meshes(list->entries, list->entries + list->count);
  FreeStringList3ds(&list);
  EXPECT_EQ(meshes, (std::vector<std::string>{"TorusKnot0", "TorusKn", "Arm_L_2", "Stone"}));
  MeshRecord3ds* mesh = nullptr;
  GetMeshByName3ds(db, "Stone", &mesh);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->groupCount, 1);
  // Node names win over material names: the node keeps Stone and the material becomes Stone1. The
  // mesh's group must carry the changed name, because the name is the only link from a group to
  // its material record.
  EXPECT_STREQ(mesh->groups[0].name, "Stone1");
  FreeMeshRecord3ds(&mesh);
  MaterialRecord3ds* material = nullptr;
  GetMaterialByName3ds(db, "Stone1", &material);
  EXPECT_NE(material, nullptr);
  FreeMaterialRecord3ds(&material);
  FreeDatabaseRecord3ds(&db);
}

// Smoothing masks: flat faces (their points' normals equal the face's) take
// 4, 16, ..., 2^30 and every further flat face 0; other faces, and every
// face of a mesh without normals, 1.
TEST_F(KFbx3dsWriterTest, SmoothingMasksOfFlatAndSmoothFaces) {
  const int triangles = 20;
  std::vector<uint32_t> flat;
  // Each flat face moves up by two bits: face 0 gets 4, face 1 gets 16, face 14 gets 4 << 28,
  // which is 2^30. Face 15 would need 2^32, which no longer fits in 32 bits, so from there on the
  // mask is 0. Twenty triangles are enough to pass that end.
  for (int f = 0; f < triangles; ++f)
    flat.push_back(f < 15 ? uint32_t(4) << (2 * f) : 0);
  const struct {
    const char* name;
    bool normals;
    double nz;  // z of every normal; the rest in y
    std::vector<uint32_t> masks;
  } cases[] = {{"flat", true, 1.0, flat},
               {"smooth", true, 0.8, std::vector<uint32_t>(triangles, 1)},
               {"without normals", false, 1.0, std::vector<uint32_t>(triangles, 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    KFbxMesh* mesh = KFbxMesh::Create(scene, "");
    // Each triangle has three points of its own. A normal per control point is then also a normal
    // per face corner, and no face shares a point with its neighbour.
    mesh->InitControlPoints(3 * triangles);
    for (int f = 0; f < triangles; ++f) {
      // Counter-clockwise seen from +z: the face normal is +z.
      mesh->SetControlPointAt(KFbxVector4(2 * f, 0, 0), 3 * f);
      mesh->SetControlPointAt(KFbxVector4(2 * f + 1, 0, 0), 3 * f + 1);
      mesh->SetControlPointAt(KFbxVector4(2 * f, 1, 0), 3 * f + 2);
      mesh->BeginPolygon();
      for (int k = 0; k < 3; ++k)
        mesh->AddPolygon(3 * f + k);
      mesh->FinishPolygon();
    }
    if (c.normals) {
      auto* normals = KFbxLayerElementNormal::Create(mesh, "");
      normals->SetMappingMode(KFbxLayerElement::eByControlPoint);
      normals->SetReferenceMode(KFbxLayerElement::eDirect);
      const KFbxVector4 normal(0, std::sqrt(1 - c.nz * c.nz), c.nz, 0);
      // The mapping is direct and by control point, so the array needs one entry for each of the
      // 60 points.
      for (int i = 0; i < 3 * triangles; ++i)
        normals->GetDirectArray().Add(&normal, 15);
      mesh->GetLayer(0)->SetNormals(normals);
    }
    KFbxNode* node = KFbxNode::Create(scene, "Strip");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const fs::path path = mDir / "out" / "strip.3ds";
    ASSERT_TRUE(Write(scene, path));
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    MeshRecord3ds* record = nullptr;
    GetMeshByName3ds(db, "Strip", &record);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->faceCount, triangles);
    EXPECT_EQ(std::vector<uint32_t>(record->smoothing, record->smoothing + triangles), c.masks);
    FreeMeshRecord3ds(&record);
    FreeDatabaseRecord3ds(&db);
    // The cases write to the same path, so the file of this case is closed before the next one is
    // written over it.
    CloseAllChunkFiles3ds();
  }
}

// A material that is neither Lambert nor Phong gives the colours of the
// properties it has, by name: a colour times its factor, or either alone.
TEST_F(KFbx3dsWriterTest, OtherMaterialsGiveTheirColoursByPropertyName) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSurfaceMaterial* custom = KFbxSurfaceMaterial::Create(scene, "Custom");
  // Creates a property and sets it. The type decides how many doubles are read through the
  // pointer: one for a number, three for a colour, so the caller must pass an array of matching
  // size.
  auto add = [&](const char* name, EKFbxBuiltInDataType type, const double* value) {
    KFbxProperty property = KFbxProperty::CreateOnObject(custom, KFbxGetBuiltInDataType(type), name);
    ASSERT_TRUE(property.IsValid()) << name;
    property.SetValue(value, type == eDTNumber ? eKFbxNumber : eKFbxVector);
  };
  const double diffuse[3] = {0.5, 0.25, 1.0}, half = 0.5, clear = 0.4, emissive[3] = {0.3, 0.6, 0.9};
  const double specular[3] = {0.2, 0.4, 0.6}, strength = 0.8, exponent = 32;
  add("DiffuseColor", eDTColor, diffuse);
  add("DiffuseFactor", eDTNumber, &half);
  add("TransparencyFactor", eDTNumber, &clear);
  add("EmissiveColor", eDTColor, emissive);
  add("SpecularColor", eDTColor, specular);
  add("SpecularFactor", eDTNumber, &strength);
  add("ShininessExponent", eDTNumber, &exponent);
  KFbxNode* node = KFbxNode::Create(scene, "Tri");
  node->SetNodeAttribute(Polygon(scene, 3));
  node->AddMaterial(custom);
  scene->GetRootNode()->AddChild(node);
  const fs::path path = mDir / "out" / "custom.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  MaterialRecord3ds* material = nullptr;
  GetMaterialByName3ds(db, "Custom", &material);
  ASSERT_NE(material, nullptr);
  // Colours are stored as bytes, amounts as percents.
  EXPECT_NEAR(material->diffuse.r, 0.25, 1.0 / 255);
  // Diffuse is colour times factor: 0.5, 0.25 and 1.0 times 0.5 give 0.25, 0.125 and 0.5. The
  // tolerance is one step of a byte.
  EXPECT_NEAR(material->diffuse.g, 0.125, 1.0 / 255);
  EXPECT_NEAR(material->diffuse.b, 0.5, 1.0 / 255);
  // The specular colour is stored without its factor: green stays 0.4 instead of dropping to 0.32.
  EXPECT_NEAR(material->specular.g, 0.4, 1.0 / 255);
  EXPECT_NEAR(material->shinStrength, 0.6, 0.01);
  EXPECT_NEAR(material->shininess, 0.5, 0.01);
  EXPECT_NEAR(material->transparency, 0.4, 0.01);
  // The record has one amount for the emission, so the three components 0.3, 0.6 and 0.9 are
  // reduced to 0.6.
  EXPECT_NEAR(material->selfIllumPercent, 0.6, 0.01);
  FreeMaterialRecord3ds(&material);
  FreeDatabaseRecord3ds(&db);
}

// A spot light's hotspot and falloff tracks follow its animated cone angle,
// one key a frame.
TEST_F(KFbx3dsWriterTest, SpotTracksFollowTheConeAngleCurve) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
  stack->AddMember(layer);
  KFbxNode* node = KFbxNode::Create(scene, "Spot");
  KFbxLight* light = KFbxLight::Create(scene, "");
  const int spot = eKFbxLightSpot;
  light->LightType.SetValue(&spot, eKFbxEnum);
  node->SetNodeAttribute(light);
  scene->GetRootNode()->AddChild(node);
  // The curve belongs to the light, not to its node, so the writer has to look for keys on the
  // attribute as well to find the length of 10 frames.
  Key(light->ConeAngle, layer, "Cone angle", 0, 30.0);
  Key(light->ConeAngle, layer, "Cone angle", 10, 60.0);
  const fs::path path = mDir / "out" / "spot.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  SpotMotion3ds* motion = nullptr;
  GetSpotMotionByName3ds(db, "Spot", &motion);
  ASSERT_NE(motion, nullptr);
  // Both tracks come from the one cone angle, so they pass the same checks: 11 keys for frames 0
  // to 10, with the curve's own values at both ends.
  for (const Track3ds<float>* track : {&motion->hotspot, &motion->falloff}) {
    ASSERT_EQ(track->keyCount, 11u);
    EXPECT_NEAR(track->values[0], 30.0, 1e-4);
    EXPECT_NEAR(track->values[10], 60.0, 1e-4);
    // The middle value must lie strictly between the two keys, which proves that the curve was
    // evaluated at that frame and not held at a key. The exact value is left open, as it depends
    // on the interpolation of the keys.
    EXPECT_GT(track->values[5], 30.5);
    EXPECT_LT(track->values[5], 59.5);
  }
  FreeSpotMotion3ds(&motion);
  FreeDatabaseRecord3ds(&db);
}

// Two different images with the same long name must not overwrite each other once shortened. The
// first becomes long_tex.jpg; the second finds that taken and becomes long_t~1.jpg, again 8
// characters before the dot. The third source exists but is a folder: it yields a message and no
// copy, and the write as a whole still succeeds.
TEST_F(KFbx3dsWriterTest, TextureCopiesAreSafeAndDistinct) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  fs::create_directories(mDir / "a");
  fs::create_directories(mDir / "b");
  std::ofstream(mDir / "a" / "long_texture_name.jpg") << "first";
  std::ofstream(mDir / "b" / "long_texture_name.jpg") << "second";
  fs::create_directory(mDir / "dir.jpg");  // not a regular file
  const fs::path sources[] = {mDir / "a" / "long_texture_name.jpg", mDir / "b" / "long_texture_name.jpg",
                              mDir / "dir.jpg"};
  // Numbers the nodes, materials and textures, so their names stay distinct. It is raised when the
  // texture, the last of the three, is named.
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
  // The sources lie in a and b, so each .jpg in out was made by the writer. Name and content are
  // joined into one string, which shows not just that two copies exist but which image went into
  // which.
  for (const auto& entry : fs::directory_iterator(mDir / "out"))
    if (entry.path().extension() == ".jpg") {
      std::ifstream in(entry.path());
      copies.push_back(entry.path().filename().string() + "=" + std::string((std::istreambuf_iterator<char>(in)), {}));
    }
  // The order of a directory listing is not specified, so the list is sorted before it is
  // compared. The name with "e" comes before the one with "~".
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"long_tex.jpg=first", "long_t~1.jpg=second"}));
  EXPECT_NE(messages.find("Unable to locate texture file"), std::string::npos) << messages;
}

// Material groups and their records: the Lambert "Default" of a textured
// mesh without materials, a second map from layer 1 (additive: half its
// alpha), and a texture the format cannot show (not UV mapped).
TEST_F(KFbx3dsWriterTest, MaterialsAndMapsAsTable) {
  struct Row {
    const char* name;
    bool material;
    int textures;
    bool planar;
    const char* group;
    const char* map;
    const char* map2;
    // Expected strength of the second map: the alpha of 0.8 set on the texture, halved because it
    // blends additively, gives 0.4.
    float strength2;
    float diffuse;
  } rows[] = {{"default", false, 1, false, "Default", "first.jpg", "", 0, 0.588f},
              {"second", true, 2, false, "Stone", "first.jpg", "second.jpg", 0.4f, 0.25f},
              {"planar", true, 1, true, "Stone", "", "", 0, 0.25f}};
  std::ofstream(mDir / "first.jpg") << "1";
  std::ofstream(mDir / "second.jpg") << "2";
  for (const Row& row : rows) {
    KFbxScene* scene = KFbxScene::Create(mManager, row.name);
    KFbxNode* node = KFbxNode::Create(scene, "Box");
    KFbxMesh* mesh = Polygon(scene, 4);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    if (row.material) {
      KFbxSurfaceLambert* stone = KFbxSurfaceLambert::Create(scene, "Stone");
      const double grey[3] = {0.25, 0.25, 0.25};
      stone->DiffuseColor.SetValue(grey, eKFbxVector);
      node->AddMaterial(stone);
    }
    // These index the mesh's textures in the order of the AddTexture calls: 0 is first.jpg, used
    // by layer 0, and 1 is second.jpg, used by layer 1.
    const int zero = 0, one = 1;
    for (int t = 0; t < row.textures; ++t) {
      KFbxFileTexture* texture = KFbxFileTexture::Create(scene, t == 0 ? "first" : "second");
      texture->SetFileName((mDir / (t == 0 ? "first.jpg" : "second.jpg")).c_str());
      if (row.planar) texture->SetMappingType(KFbxTexture::ePlanar);
      const double alpha = 0.8;
      const int additive = KFbxTexture::eAdditive;
      texture->Alpha.SetValue(&alpha, eKFbxNumber);
      texture->CurrentTextureBlendMode.SetValue(&additive, eKFbxEnum);
      mesh->AddTexture(texture);
    }
    // The element is already there at this point, so only its mapping and index are set; the one
    // for layer 1 has to be created and attached by hand.
    KFbxLayerElementTexture* textures0 = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
    textures0->SetMappingMode(KFbxLayerElement::eAllSame);
    textures0->GetIndexArray().Add(&zero, 10);
    if (row.textures > 1) {
      KFbxLayer* layer1 = mesh->GetLayer(mesh->CreateLayer());
      auto* textures = KFbxLayerElementTexture::Create(mesh, "");
      textures->SetMappingMode(KFbxLayerElement::eAllSame);
      textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
      textures->GetIndexArray().Add(&one, 10);
      layer1->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    }
    const fs::path path = mDir / "out" / (std::string(row.name) + ".3ds");
    ASSERT_TRUE(Write(scene, path)) << row.name;
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    ASSERT_FALSE(ErrorPending3ds()) << row.name;
    MeshRecord3ds* box = nullptr;
    GetMeshByName3ds(db, "Box", &box);
    ASSERT_NE(box, nullptr) << row.name;
    ASSERT_EQ(box->groupCount, 1) << row.name;
    EXPECT_STREQ(box->groups[0].name, row.group) << row.name;
    EXPECT_EQ(box->groups[0].faceCount, 2) << row.name;
    FreeMeshRecord3ds(&box);
    MaterialRecord3ds* material = nullptr;
    // The record is looked up by the group's name, so this also checks that a group never points
    // to a material that was not written, even for the generated Default.
    GetMaterialByName3ds(db, row.group, &material);
    ASSERT_NE(material, nullptr) << row.name;
    EXPECT_STREQ(material->texture.name, row.map) << row.name;
    EXPECT_STREQ(material->texture2.name, row.map2) << row.name;
    if (*row.map2) EXPECT_NEAR(material->texture2.strength, row.strength2, 1e-6) << row.name;
    EXPECT_NEAR(material->diffuse.r, row.diffuse, 1.0 / 255) << row.name;  // stored as bytes
    FreeMaterialRecord3ds(&material);
    FreeDatabaseRecord3ds(&db);
    CloseAllChunkFiles3ds();
    if (row.textures < 2) continue;
    // Read back: a second layer whose textures blend additively; written
    // again, the same two maps.
    KFbxScene* back = KFbxScene::Create(mManager, "back");
    KFbx3dsReader reader(mManager, 0);
    reader.SetIOSettings(mSettings);
    ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
    ASSERT_TRUE(reader.ReadDocument(back));
    KFbxNode* read = Find(back->GetRootNode(), "Box");
    ASSERT_NE(read, nullptr);
    auto* readMesh = static_cast<KFbxMesh*>(read->GetNodeAttribute());
    ASSERT_EQ(readMesh->GetLayerCount(), 2);
    KFbxLayerElementTexture* layer1 = readMesh->GetLayer(1)->GetTextures(KFbxLayerElement::eDiffuseTextures);
    ASSERT_NE(layer1, nullptr);
    EXPECT_EQ(layer1->GetBlendMode(), KFbxTexture::eAdditive);
    ASSERT_NE(readMesh->GetLayer(1)->GetUVs(), nullptr);
    // The quad comes back as two triangles, and the UVs have one index per corner: 2 times 3 gives
    // 6.
    EXPECT_EQ(readMesh->GetLayer(1)->GetUVs()->GetIndexArray().GetCount(), 6);
    EXPECT_EQ(readMesh->GetTextureCount(0), 2);
    // The reader's file stays open while the writer works.
    const fs::path again = mDir / "out" / "again.3ds";
    ASSERT_TRUE(Write(back, again));
    // The earlier database was freed above, so a new record is made in the same variable before
    // the second file is loaded.
    NewDatabaseRecord3ds(&db);
    ChunkFile3ds* file = OpenChunkFile3ds(again.c_str(), "rb");
    LoadDatabase3ds(file, db);
    GetMeshByName3ds(db, "Box", &box);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->groupCount, 1);
    GetMaterialByName3ds(db, box->groups[0].name, &material);
    ASSERT_NE(material, nullptr) << box->groups[0].name;
    EXPECT_STREQ(material->texture.name, "first.jpg");
    EXPECT_STREQ(material->texture2.name, "second.jpg");
    // The strength must survive the round trip unchanged. Halving it once more on the second
    // write, with nothing to balance it in the reader, would give 0.2.
    EXPECT_NEAR(material->texture2.strength, 0.4, 1e-6);
    FreeMaterialRecord3ds(&material);
    FreeMeshRecord3ds(&box);
    FreeDatabaseRecord3ds(&db);
    // Closes just this file. Closing all of them here would also close the reader's file, which is
    // still in use by the reader above.
    CloseChunkFile3ds(file);
  }
}

// Cameras: an animated vertical field of view written as the horizontal one,
// the scene's curve keeping the vertical one; the target track covers the
// target's keys, with and without animation; a camera without target gets
// the computed roll added to its own.
TEST_F(KFbx3dsWriterTest, CameraFieldOfViewTargetAndRoll) {
  for (bool animation : {true, false}) {
    ASSERT_TRUE(mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Animation", animation));
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    KFbxNode* node = KFbxNode::Create(scene, "Cam");
    KFbxCamera* camera = KFbxCamera::Create(scene, "");
    // The aperture is given in inches: 36 by 24 millimetres, a width to height ratio of 1.5. The
    // ratio is what turns the vertical angle into the horizontal one.
    camera->SetApertureWidth(36 / 25.4);
    camera->SetApertureHeight(24 / 25.4);
    camera->SetSqueezeRatio(1.0);
    node->SetNodeAttribute(camera);
    scene->GetRootNode()->AddChild(node);
    // The camera's own last key is at frame 20, while the target gets one at frame 50. The
    // different ends make it visible which keys set the length of which track.
    Key(camera->FieldOfView, layer, "FieldOfView", 0, 40.0);
    Key(node->LclTranslation, layer, "X", 20, 3.0);
    KFbxNode* target = KFbxNode::Create(scene, "Tgt");
    scene->GetRootNode()->AddChild(target);
    node->SetLookAtTarget(target);
    const double at[3] = {1, 2, 3};
    target->LclTranslation.SetValue(at, eKFbxVector);
    Key(target->LclTranslation, layer, "Y", 50, 7.0);
    // Pitched by 30 degrees, its own roll 5, no target.
    KFbxNode* free = KFbxNode::Create(scene, "Free");
    KFbxCamera* freeCamera = KFbxCamera::Create(scene, "");
    // The pitch alone makes the writer compute a roll of 30 degrees in size; the camera's own roll
    // of 5 must be added to it rather than replaced by it.
    const double roll = 5, pitch[3] = {30, 0, 0};
    freeCamera->Roll.SetValue(&roll, eKFbxNumber);
    free->LclRotation.SetValue(pitch, eKFbxVector);
    free->SetNodeAttribute(freeCamera);
    scene->GetRootNode()->AddChild(free);

    const fs::path path = mDir / "out" / (animation ? "cam.3ds" : "still.3ds");
    ASSERT_TRUE(Write(scene, path));
    if (animation) {
      // The last argument is false, so the lookup does not create a curve: a missing one shows up
      // as null instead of as an empty curve.
      KFbxAnimCurve* curve = camera->FieldOfView.GetAnimCurve(layer, "FieldOfView", "FieldOfView", false);
      ASSERT_NE(curve, nullptr);
      EXPECT_EQ(curve->GetKeyValue(0), 40.0f);
    }
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    ASSERT_FALSE(ErrorPending3ds());
    CameraMotion3ds* motion = nullptr;
    GetCameraMotionByName3ds(db, "Cam", &motion);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->position.keyCount, animation ? 21u : 1u);
    // The target track runs to the target's own key at frame 50, giving 51 keys, also when
    // animation is off and the camera's position has a single key. In that case the keys repeat
    // the resting place, so the scene's Y of 2 is expected in z instead of the animated 7.
    ASSERT_EQ(motion->target.keyCount, 51u);
    EXPECT_NEAR(motion->target.values[50].z, animation ? 7.0 : 2.0, 1e-5);
    EXPECT_NEAR(motion->target.values[50].x, 1.0, 1e-5);
    // Horizontal angle from the vertical 40 degrees: 2 * atan(1.5 * tan(20)) is about 57.27
    // degrees.
    if (animation) EXPECT_NEAR(motion->fov.values[0], 57.27, 0.01);
    FreeCameraMotion3ds(&motion);
    GetCameraMotionByName3ds(db, "Free", &motion);
    ASSERT_NE(motion, nullptr);
    ASSERT_GE(motion->roll.keyCount, 1u);
    // The sign of the computed roll is left open, so both 35 and -25 pass, but a roll that lost
    // the camera's own 5 does not.
    EXPECT_NEAR(std::fabs(motion->roll.values[0] - 5.0), 30.0, 0.01);
    FreeCameraMotion3ds(&motion);
    FreeDatabaseRecord3ds(&db);
    CloseAllChunkFiles3ds();
  }
}

// Two quads sharing an edge, UVs per polygon vertex: unwelded, each polygon
// vertex is a vertex with its own UV (swapped for a "UVSwap" texture);
// welded, the shared control points keep one UV each.
TEST_F(KFbx3dsWriterTest, UnweldedMeshesKeepPolygonVertexUVs) {
  struct Row {
    const char* name;
    bool unweld, swap;
    int vertices;
  } rows[] = {{"unwelded", true, false, 8}, {"swapped", true, true, 8}, {"welded", false, false, 6}};
  std::ofstream(mDir / "uv.jpg") << "uv";
  const KFbxVector2 uvs[8] = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}, {0.6, 0.1}, {1, 0.1}, {1, 0.9}, {0.6, 0.9}};
  for (const Row& row : rows) {
    ASSERT_TRUE(mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|TexuvbyPoly", row.unweld));
    KFbxScene* scene = KFbxScene::Create(mManager, row.name);
    KFbxNode* node = KFbxNode::Create(scene, "Strip");
    KFbxMesh* mesh = KFbxMesh::Create(scene, "");
    mesh->InitControlPoints(6);
    // A grid of three columns and two rows; i / 3 is an integer division, so points 0 to 2 have y
    // = 0 and points 3 to 5 have y = 1.
    for (int i = 0; i < 6; ++i)
      mesh->SetControlPointAt(KFbxVector4(i % 3, i / 3, 0), i);
    KFbxLayerElementUV* element = KFbxLayerElementUV::Create(mesh, "");
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    mesh->GetLayer(0)->SetUVs(element, KFbxLayerElement::eDiffuseTextures);
    element->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
    element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    for (const KFbxVector2& uv : uvs)
      element->GetDirectArray().Add(&uv, 13);
    // The quads share the control points 1 and 4, and each gives them a different UV: point 1 has
    // (0.5, 0) in the first quad and (0.6, 0.1) in the second. Welding has to drop one of the two.
    const int corners[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (int p = 0; p < 2; ++p) {
      // The second argument of AddPolygon is the UV index, 4 * p + k, so the UVs are used in the
      // order of the list and vertex i of the unwelded mesh must have UV i.
      mesh->BeginPolygon();
      for (int k = 0; k < 4; ++k)
        mesh->AddPolygon(corners[p][k], 4 * p + k);
      mesh->FinishPolygon();
    }
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "uv");
    texture->SetFileName((mDir / "uv.jpg").c_str());
    texture->UVSwap.SetValue(&row.swap, eKFbxBool);
    mesh->AddTexture(texture);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const fs::path path = mDir / "out" / (std::string(row.name) + ".3ds");
    ASSERT_TRUE(Write(scene, path)) << row.name;
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
    MeshRecord3ds* strip = nullptr;
    GetMeshByName3ds(db, "Strip", &strip);
    ASSERT_NE(strip, nullptr) << row.name;
    ASSERT_EQ(strip->vertexCount, row.vertices) << row.name;
    EXPECT_EQ(strip->faceCount, 4) << row.name;
    ASSERT_EQ(strip->texVertexCount, row.vertices) << row.name;
    // For the welded mesh only the counts are checked; which of the two UVs a shared point keeps
    // is left open. With the swap, vertex 4 with UV (0.6, 0.1) is expected as (0.1, 0.6).
    if (row.unweld)
      for (int i = 0; i < 8; ++i) {
        const float u = float(uvs[i][row.swap ? 1 : 0]), v = float(uvs[i][row.swap ? 0 : 1]);
        EXPECT_FLOAT_EQ(strip->texVertices[i].u, u) << row.name << " " << i;
        EXPECT_FLOAT_EQ(strip->texVertices[i].v, v) << row.name << " " << i;
      }
    FreeMeshRecord3ds(&strip);
    FreeDatabaseRecord3ds(&db);
    CloseAllChunkFiles3ds();
  }
}

// A full scene exported: a null over two textured meshes animated over
// frames 0 to 20, a camera and a spot light with targets, an omni light.
// assimp reads the file (meshes, materials, cameras, lights, 21 keys) and our
// reader gives back the meshes' world transforms at every frame.
TEST_F(KFbx3dsWriterTest, FullSceneForAssimpAndReadBack) {
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Export|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Torvek_Ed|ReferenceNode", false);
  mSettings->SetBoolOption("Import|AdvOptGrp|FileFormat|Torvek_Ed|Rescaling", false);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base Layer");
  stack->AddMember(layer);
  auto set = [](KFbxProperty& property, double x, double y, double z) {
    const double v[3] = {x, y, z};
    property.SetValue(v, eKFbxVector);
  };
  KFbxNode* group = KFbxNode::Create(scene, "Group");
  group->SetNodeAttribute(KFbxNull::Create(scene, ""));
  scene->GetRootNode()->AddChild(group);
  set(group->LclTranslation, 1, 2, 3);
  // The parent turns while the box below it moves and turns as well. The world transforms then
  // come out right only if local tracks, parent links and the change of axes all agree.
  Key(group->LclRotation, layer, "Y", 0, 0.0);
  Key(group->LclRotation, layer, "Y", 20, 90.0);
  std::ofstream(mDir / "background_sky.jpg") << "sky";
  KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(scene, "Mat0");
  set(phong->DiffuseColor, 0.8, 0.4, 0.2);
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "tex");
  texture->SetFileName((mDir / "background_sky.jpg").c_str());
  const char* names[] = {"Box", "Plate"};
  for (int i = 0; i < 2; ++i) {
    KFbxNode* node = KFbxNode::Create(scene, names[i]);
    KFbxMesh* mesh = Polygon(scene, 4 + i);
    node->SetNodeAttribute(mesh);
    node->AddMaterial(phong);
    mesh->AddTexture(texture);
    KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    const int zero = 0;
    textures->GetIndexArray().Add(&zero, 10);
    group->AddChild(node);
  }
  KFbxNode* box = group->GetChild(0);
  set(box->LclTranslation, 2, 0, 0);
  Key(box->LclTranslation, layer, "X", 0, 2.0);
  Key(box->LclTranslation, layer, "X", 20, 6.0);
  Key(box->LclRotation, layer, "X", 0, 0.0);
  Key(box->LclRotation, layer, "X", 20, 45.0);
  set(group->GetChild(1)->LclScaling, 1, 2, 1);
  KFbxNode* cam = KFbxNode::Create(scene, "Cam");
  cam->SetNodeAttribute(KFbxCamera::Create(scene, ""));
  set(cam->LclTranslation, 0, 5, 20);
  KFbxNode* aim = KFbxNode::Create(scene, "Aim");
  scene->GetRootNode()->AddChild(cam);
  scene->GetRootNode()->AddChild(aim);
  cam->SetLookAtTarget(aim);
  KFbxNode* lamp = KFbxNode::Create(scene, "Lamp");
  lamp->SetNodeAttribute(KFbxLight::Create(scene, ""));
  set(lamp->LclTranslation, 5, 5, 5);
  scene->GetRootNode()->AddChild(lamp);
  KFbxNode* spot = KFbxNode::Create(scene, "Spot");
  KFbxLight* spotLight = KFbxLight::Create(scene, "");
  const int spotKind = eKFbxLightSpot;
  spotLight->LightType.SetValue(&spotKind, eKFbxEnum);
  spot->SetNodeAttribute(spotLight);
  set(spot->LclTranslation, -5, 5, 0);
  scene->GetRootNode()->AddChild(spot);
  spot->SetLookAtTarget(aim);

  const fs::path path = mDir / "out" / "full.3ds";
  ASSERT_TRUE(Write(scene, path));
  EXPECT_TRUE(fs::exists(mDir / "out" / "backgrou.jpg"));

  // This part needs the external tool and is passed over where it is not installed; the check
  // through the reader below runs in either case.
  if (fs::exists(kittool::kAssimp)) {
    std::string info, json;
    ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + path.string() + "'", info)) << info;
    EXPECT_EQ(kittool::ReportCount(info, "Meshes:"), 2) << info;
    EXPECT_EQ(kittool::ReportCount(info, "Cameras:"), 1) << info;
    EXPECT_EQ(kittool::ReportCount(info, "Lights:"), 2) << info;
    const fs::path jsonPath = mDir / "out" / "full.assjson";
    ASSERT_TRUE(kittool::RunTool(
        std::string(kittool::kAssimp) + " export '" + path.string() + "' '" + jsonPath.string() + "' -fassjson", json))
        << json;
    // The string held the tool's output up to here and is now replaced by the content of the
    // exported file.
    std::ifstream in(jsonPath);
    json.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(json.find("\"Mat0\""), std::string::npos);
    EXPECT_NE(json.find("backgrou.jpg"), std::string::npos);
    // 21 keys: frames 0 to 20.
    json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return std::isspace(uint8_t(c)) != 0; }),
               json.end());
    // White space was removed before, so these patterns match however the JSON is laid out. The
    // last key is at 20 and none is at 21; a track that was one frame too long would fail here.
    EXPECT_NE(json.find("\"duration\":20,"), std::string::npos);
    EXPECT_NE(json.find("[20,["), std::string::npos);
    EXPECT_EQ(json.find("[21,["), std::string::npos);
  }

  KFbxScene* back = KFbxScene::Create(mManager, "back");
  KFbx3dsReader reader(mManager, 0);
  reader.SetIOSettings(mSettings);
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    KFbxNode* original = Find(scene->GetRootNode(), name);
    KFbxNode* read = Find(back->GetRootNode(), name);
    ASSERT_NE(read, nullptr);
    // Each frame is compared, not just the keyed ones at 0 and 20, because the file has a key per
    // frame and an error in the relative rotations would add up along the way.
    for (int frame = 0; frame <= 20; ++frame) {
      KTime time;
      time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
      const KFbxAffineMat44 expected = original->EvaluateGlobalTransform(time);
      const KFbxAffineMat44 actual = read->EvaluateGlobalTransform(time);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(actual.Get(r, c), expected.Get(r, c), 1e-4) << "frame " << frame << " at " << r << c;
    }
  }
  // The cast is not checked at run time, so this relies on the reader giving the mesh a material
  // of Lambert kind.
  auto* material = static_cast<KFbxSurfaceLambert*>(Find(back->GetRootNode(), "Box")->GetMaterial(0));
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->GetName(), "Mat0");
  double diffuse[3] = {};
  material->DiffuseColor.GetValue(diffuse, eKFbxVector);
  EXPECT_NEAR(diffuse[0], 0.8, 1.0 / 255);
  EXPECT_NEAR(diffuse[1], 0.4, 1.0 / 255);
}

// One UV for a whole mesh (all-same): planar UVs over the x and y extent of
// its control points.
TEST_F(KFbx3dsWriterTest, AllSameUVsArePlanar) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Diamond");
  KFbxMesh* mesh = Polygon(scene, 4);  // (1, 0), (0, 1), (-1, 0), (0, -1)
  KFbxLayerElementUV* element = KFbxLayerElementUV::Create(mesh, "");
  mesh->GetLayer(0)->SetUVs(element, KFbxLayerElement::eDiffuseTextures);
  element->SetMappingMode(KFbxLayerElement::eAllSame);
  element->SetReferenceMode(KFbxLayerElement::eDirect);
  const KFbxVector2 one(0.3, 0.3);
  element->GetDirectArray().Add(&one, 13);
  std::ofstream(mDir / "d.jpg") << "d";
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "d");
  texture->SetFileName((mDir / "d.jpg").c_str());
  mesh->AddTexture(texture);
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  const fs::path path = mDir / "out" / "d.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  MeshRecord3ds* diamond = nullptr;
  GetMeshByName3ds(db, "Diamond", &diamond);
  ASSERT_NE(diamond, nullptr);
  ASSERT_EQ(diamond->texVertexCount, 4);
  const float expected[4][2] = {{1, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(diamond->texVertices[i].u, expected[i][0], 1e-6) << i;
    EXPECT_NEAR(diamond->texVertices[i].v, expected[i][1], 1e-6) << i;
  }
  FreeMeshRecord3ds(&diamond);
  FreeDatabaseRecord3ds(&db);
}
}  // namespace

namespace {

// 70,000 separate triangles (210,000 control points): several objects, none
// over the 16-bit counts, every face written once.
TEST_F(KFbx3dsWriterTest, LargeMeshIsSplitNotTruncated) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Big");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  // A 16-bit count ends at 65,535, which is room for 21,845 triangles of three points each. 70,000
  // triangles divided by that is a little over 3, hence the 4 objects expected.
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
    // The first part keeps the node's name and the others add their index: Big, Big_1, Big_2,
    // Big_3.
    EXPECT_STREQ(part->name, i == 0 ? "Big" : ("Big_" + std::to_string(i)).c_str());
    // The triangles share no points, so a vertex count that is not a multiple of 3 would mean that
    // one was torn apart between two objects.
    EXPECT_EQ(part->vertexCount % 3, 0);
    // The sum is kept in 32 bits because 70,000 does not fit in the 16-bit count of a single
    // object.
    faces += part->faceCount;
    FreeMeshRecord3ds(&part);
  }
  EXPECT_EQ(faces, uint32_t(triangles));
  EXPECT_EQ(CountObjectMotions3ds(db), count + 1);  // and the root's dummy (reference node on)
  FreeDatabaseRecord3ds(&db);
}

// The material names and diffuse map file names of a file as assimp reads
// it, from its JSON export; a material without a map has "".
std::map<std::string, std::string> AssimpMaterialMaps3ds(const fs::path& file, const fs::path& folder) {
  // Stays empty if the tool fails. That failure is recorded with ADD_FAILURE because the ASSERT
  // macros cannot be used in a function that returns a value. If two materials had the same name,
  // the later one would replace the earlier.
  std::map<std::string, std::string> maps;
  const fs::path json = folder / "materials.assjson";
  std::string output;
  if (!kittool::RunTool(
          std::string(kittool::kAssimp) + " export '" + file.string() + "' '" + json.string() + "' -fassjson",
          output)) {
    ADD_FAILURE() << output;
    return maps;
  }
  std::ifstream in(json, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The [^}]* in both patterns keeps the key and its value inside one JSON object, so a name
  // cannot be paired with the value of the next property. Semantic 1 is assimp's diffuse texture,
  // which leaves out images on other channels.
  const std::regex named(R"re("\?mat\.name"[^}]*"value":\s*"([^"]*)")re");
  const std::regex mapped(R"re("\$tex\.file"[^}]*"semantic":\s*1[^}]*"value":\s*"([^"]*)")re");
  for (size_t at = 0; (at = text.find("\"properties\"", at)) != std::string::npos;) {
    // A block runs from one "properties" to the next, so it covers one material. For the last one,
    // find returns npos, and min turns that into the end of the text; the following search then
    // finds nothing and the loop ends.
    const size_t end = std::min(text.find("\"properties\"", at + 1), text.size());
    const std::string block = text.substr(at, end - at);
    std::smatch name, map;
    if (std::regex_search(block, name, named))
      maps[name[1]] = std::regex_search(block, map, mapped) ? std::string(map[1]) : std::string();
    at = end;
  }
  return maps;
}

// Four materials on the quads of one mesh, their textures on the materials'
// channels as a file's reader gives them: a window with its image, glass
// without one, a lamp whose image is its emission (no diffuse map), metal
// with its image. Each material record keeps its material's name and its
// own map (or none), in the toolkit's database and as assimp reads the file;
// a second mesh of the metal uses the same record.
TEST_F(KFbx3dsWriterTest, EachMaterialKeepsItsOwnTextureAndName) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  mesh->InitControlPoints(16);
  for (int q = 0; q < 4; ++q)
    for (int k = 0; k < 4; ++k)
      mesh->SetControlPointAt(KFbxVector4(2.0 * q + (k == 1 || k == 2), k >= 2, 0), 4 * q + k);
  mesh->CreateLayer();
  auto* uvs = KFbxLayerElementUV::Create(mesh, "UVMap");
  uvs->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  uvs->SetReferenceMode(KFbxLayerElement::eDirect);
  mesh->GetLayer(0)->SetUVs(uvs);
  auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
  materials->SetMappingMode(KFbxLayerElement::eByPolygon);
  materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  mesh->GetLayer(0)->SetMaterials(materials);
  for (int q = 0; q < 4; ++q) {
    // The argument is the polygon's material index, so quad q uses the node's material q. The
    // materials must therefore be added to the node in exactly this order: window, glass, lamp,
    // metal.
    mesh->BeginPolygon(q);
    for (int k = 0; k < 4; ++k) {
      mesh->AddPolygon(4 * q + k);
      // Gives the unit square in the order (0, 0), (1, 0), (1, 1), (0, 1). With direct mapping by
      // polygon vertex there is one UV per corner, added in the same order as the corners.
      const KFbxVector2 uv(k == 1 || k == 2, k >= 2);
      uvs->GetDirectArray().Add(&uv, eKFbxVector2);
    }
    mesh->FinishPolygon();
  }
  KFbxNode* house = KFbxNode::Create(scene, "House");
  house->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(house);
  // Writes a small file whose content is its own name and returns a texture for it. The caller
  // connects it to a material property, so no mesh layer refers to these images.
  auto texture = [&](const char* file) {
    std::ofstream(mDir / file) << file;
    KFbxFileTexture* t = KFbxFileTexture::Create(scene, file);
    t->SetFileName((mDir / file).c_str());
    return t;
  };
  KFbxSurfacePhong* window = KFbxSurfacePhong::Create(scene, "Fenster");
  window->DiffuseColor.ConnectSourceObject(texture("fenster_scheibe.png"));
  KFbxSurfacePhong* glass = KFbxSurfacePhong::Create(scene, "Glas");
  const double clear = 0.9;
  glass->TransparencyFactor.SetValue(&clear, eKFbxNumber);
  KFbxSurfacePhong* lamp = KFbxSurfacePhong::Create(scene, "Leuchte");
  // The image sits on the emissive channel. It must not be taken for a diffuse map, so the record
  // gets no map and the file is not copied.
  lamp->EmissiveColor.ConnectSourceObject(texture("glow.png"));
  KFbxSurfacePhong* metal = KFbxSurfacePhong::Create(scene, "Metall");
  metal->DiffuseColor.ConnectSourceObject(texture("metall.png"));
  for (KFbxSurfacePhong* material : {window, glass, lamp, metal})
    house->AddMaterial(material);
  KFbxNode* rail = KFbxNode::Create(scene, "Rail");
  KFbxMesh* railMesh = KFbxMesh::Create(scene, "");
  railMesh->InitControlPoints(4);
  railMesh->BeginPolygon();
  for (int k = 0; k < 4; ++k) {
    railMesh->SetControlPointAt(KFbxVector4(k == 1 || k == 2, k >= 2, 1), k);
    railMesh->AddPolygon(k);
  }
  railMesh->FinishPolygon();
  rail->SetNodeAttribute(railMesh);
  rail->AddMaterial(metal);
  auto* railUVs = KFbxLayerElementUV::Create(railMesh, "UVMap");
  railUVs->SetMappingMode(KFbxLayerElement::eByControlPoint);
  railUVs->SetReferenceMode(KFbxLayerElement::eDirect);
  for (int k = 0; k < 4; ++k) {
    const KFbxVector2 uv(k == 1 || k == 2, k >= 2);
    railUVs->GetDirectArray().Add(&uv, eKFbxVector2);
  }
  if (railMesh->GetLayerCount() == 0) railMesh->CreateLayer();
  railMesh->GetLayer(0)->SetUVs(railUVs);
  scene->GetRootNode()->AddChild(rail);

  const fs::path path = mDir / "out" / "house.3ds";
  ASSERT_TRUE(Write(scene, path));
  // fenster_scheibe.png is cut to its first 8 characters plus the extension, while metall.png fits
  // as it is.
  const std::map<std::string, std::string> expected = {
      {"Fenster", "fenster_.png"}, {"Glas", ""}, {"Leuchte", ""}, {"Metall", "metall.png"}};
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* list = nullptr;
  ListMaterialNames3ds(db, &list);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names(list->entries, list->entries + list->count);
  FreeStringList3ds(&list);
  // The order of the records in the file is not part of the test, so the names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Fenster", "Glas", "Leuchte", "Metall"}));
  for (const auto& [name, map] : expected) {
    SCOPED_TRACE(name);
    MaterialRecord3ds* material = nullptr;
    GetMaterialByName3ds(db, name.c_str(), &material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(std::string(material->texture.name), map);
    FreeMaterialRecord3ds(&material);
  }
  for (const char* node : {"House", "Rail"}) {
    MeshRecord3ds* record = nullptr;
    GetMeshByName3ds(db, node, &record);
    ASSERT_NE(record, nullptr) << node;
    std::vector<std::string> groups;
    for (uint16_t g = 0; g < record->groupCount; ++g) {
      groups.push_back(record->groups[g].name);
      EXPECT_EQ(record->groups[g].faceCount, 2) << node << " " << record->groups[g].name;
    }
    // The groups are compared unsorted with the sorted names. That works because the materials
    // were added to the node in alphabetical order; adding them in another order would break this
    // comparison, not the writer.
    EXPECT_EQ(groups, std::string(node) == "House" ? names : std::vector<std::string>{"Metall"}) << node;
    FreeMeshRecord3ds(&record);
  }
  FreeDatabaseRecord3ds(&db);
  CloseAllChunkFiles3ds();
  EXPECT_TRUE(fs::exists(mDir / "out" / "fenster_.png"));
  EXPECT_FALSE(fs::exists(mDir / "out" / "glow.png"));
  if (fs::exists(kittool::kAssimp)) EXPECT_EQ(AssimpMaterialMaps3ds(path, mDir / "out"), expected);
}

// One material whose polygons take two textures needs two records: the
// first keeps its name, the second takes a number that no other node or
// material holds.
TEST_F(KFbx3dsWriterTest, AFurtherTextureOfAMaterialTakesAFreeNumberedName) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Wall");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  mesh->InitControlPoints(4);
  for (int k = 0; k < 4; ++k)
    mesh->SetControlPointAt(KFbxVector4(k == 1 || k == 2, k >= 2, 0), k);
  for (int p = 0; p < 2; ++p) {
    mesh->BeginPolygon(0);
    // Splits one square into two triangles: corners 0, 1, 2 for the first polygon and 2, 3, 0 for
    // the second. Both pass material index 0, so just the texture tells them apart.
    for (int k : {0, 1, 2})
      mesh->AddPolygon(p == 0 ? k : (k + 2) % 4);
    mesh->FinishPolygon();
  }
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  KFbxSurfaceLambert* stone = KFbxSurfaceLambert::Create(scene, "Stone");
  node->AddMaterial(stone);
  // A node and a material already hold the first numbers.
  for (const char* name : {"Stone1"}) {
    KFbxNode* other = KFbxNode::Create(scene, name);
    other->SetNodeAttribute(Polygon(scene, 3));
    scene->GetRootNode()->AddChild(other);
  }
  KFbxSurfaceLambert* second = KFbxSurfaceLambert::Create(scene, "Stone2");
  // Child 1 is the node Stone1, added after Wall. With it Stone1 is held by a node and Stone2 by a
  // material, so the first free number is 3, whichever kind of object the writer looks at.
  scene->GetRootNode()->GetChild(1)->AddMaterial(second);
  for (const char* file : {"a.jpg", "b.jpg"}) {
    std::ofstream(mDir / file) << file;
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, file);
    texture->SetFileName((mDir / file).c_str());
    mesh->AddTexture(texture);
  }
  KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
  textures->SetMappingMode(KFbxLayerElement::eByPolygon);
  textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  // Existing indices are dropped so that the array holds exactly one entry per polygon: 0 for the
  // first, 1 for the second.
  textures->GetIndexArray().Clear();
  for (int t : {0, 1})
    textures->GetIndexArray().Add(&t, 10);
  const fs::path path = mDir / "out" / "wall.3ds";
  ASSERT_TRUE(Write(scene, path));
  ChunkDatabase3ds* db = nullptr;
  NewDatabaseRecord3ds(&db);
  LoadDatabase3ds(OpenChunkFile3ds(path.c_str(), "rb"), db);
  ASSERT_FALSE(ErrorPending3ds());
  MeshRecord3ds* wall = nullptr;
  GetMeshByName3ds(db, "Wall", &wall);
  ASSERT_NE(wall, nullptr);
  ASSERT_EQ(wall->groupCount, 2);
  EXPECT_STREQ(wall->groups[0].name, "Stone");
  EXPECT_STREQ(wall->groups[1].name, "Stone3");
  FreeMeshRecord3ds(&wall);
  // The new name must lead to the right image as well: the first polygon's texture stays with
  // Stone, and the second one's goes to Stone3.
  for (const auto& [name, map] : {std::pair<const char*, const char*>{"Stone", "a.jpg"}, {"Stone3", "b.jpg"}}) {
    MaterialRecord3ds* material = nullptr;
    GetMaterialByName3ds(db, name, &material);
    ASSERT_NE(material, nullptr) << name;
    EXPECT_STREQ(material->texture.name, map) << name;
    FreeMaterialRecord3ds(&material);
  }
  FreeDatabaseRecord3ds(&db);
}

}  // namespace

namespace {

// An exporter given "x.3ds" finds the 3DS writer by the extension and writes
// the scene; without the writer's maker its failure names that maker.
TEST_F(KFbx3dsWriterTest, ReachedByExtension) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* node = KFbxNode::Create(scene, "Quad");
  node->SetNodeAttribute(Polygon(scene, 4));
  scene->GetRootNode()->AddChild(node);
  const fs::path path = mDir / "out" / "x.3ds";
  KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
  int format = -1;
  ASSERT_TRUE(registry->DetectWriterFormat(path.c_str(), format));
  EXPECT_STREQ(registry->GetWriterFormatExtension(format), "3ds");

  KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
  // A format index of -1 leaves the choice to the exporter, which must arrive at the same index as
  // the direct lookup in the registry.
  ASSERT_TRUE(exporter->Initialize(path.c_str(), -1, mSettings));
  EXPECT_EQ(exporter->GetFormatIndex(), format);
  ASSERT_TRUE(exporter->Export(scene, false)) << exporter->GetLastErrorText();
  exporter->Delete();
  KFbxScene* back = KFbxScene::Create(mManager, "back");
  KFbx3dsReader reader(mManager, 0);
  reader.SetIOSettings(mSettings);
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  reader.CloseFile();
  KFbxNode* quad = Find(back->GetRootNode(), "Quad");
  ASSERT_NE(quad, nullptr);
  // The quad was stored as triangles, so it is read back as two polygons.
  EXPECT_EQ(static_cast<KFbxMesh*>(quad->GetNodeAttribute())->GetPolygonCount(), 2);

  // Clears the makers of the 3DS writer. This is not tied to the fixture's manager, so SetUp would
  // not undo it for other tests; the call to KFbx3dsWriterInitialize near the end puts them back.
  KFbxSetExtraFormatMakers(eKFbxExtra3dsWriter, nullptr, nullptr);
  KFbxExporter* missing = KFbxExporter::Create(mManager, "");
  // Initialize still succeeds, since the format remains known by its extension. The failure comes
  // from Export, and no file may be left behind by it.
  ASSERT_TRUE(missing->Initialize((mDir / "out" / "y.3ds").c_str(), -1, mSettings));
  EXPECT_FALSE(missing->Export(scene, false));
  // The text is copied before the exporter is deleted, because it is read from that object.
  const std::string why = missing->GetLastErrorText();
  EXPECT_NE(why.find("3DS writer"), std::string::npos) << why;
  EXPECT_EQ(why.find("FBX"), std::string::npos) << why;
  missing->Delete();
  KFbx3dsWriterInitialize();
  EXPECT_FALSE(fs::exists(mDir / "out" / "y.3ds"));
}

}  // namespace
