// The COLLADA writer: document frame, node transforms, the "-Pivot" node,
// meshes and materials, cameras and lights, ids and names, failure handling,
// read-back through KFbxColladaReader and the schema check (when the schema
// package is installed).
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/scene/KFbxTexture.h"
#include "interchange/scene/KFbxCamera.h"
#include "interchange/scene/KFbxColor.h"
#include "interchange/scene/KFbxGlobalSettings.h"
#include "interchange/scene/KFbxLight.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

void WriterTestSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

std::string WriterTestAttr(const xmlNode* node, const char* name) { return KColladaGetAttribute(node, name).Text(); }

std::string WriterTestText(const xmlNode* node) {
  xmlChar* text = node ? xmlNodeGetContent(node) : nullptr;
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

std::vector<std::string> WriterTestChildNames(const xmlNode* node) {
  std::vector<std::string> names;
  for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) names.push_back(reinterpret_cast<const char*>(child->name));
  return names;
}

// First descendant element with that tag and (when given) that attribute value.
xmlNode* WriterTestFind(xmlNode* node, const char* tag, const char* attribute = nullptr, const char* value = nullptr) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (std::string(reinterpret_cast<const char*>(child->name)) == tag &&
        (!attribute || WriterTestAttr(child, attribute) == value))
      return child;
    if (xmlNode* found = WriterTestFind(child, tag, attribute, value)) return found;
  }
  return nullptr;
}

}  // namespace

class KFbxColladaWriterTest : public KitColladaTest {
protected:
  void SetUp() override {
    KitColladaTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    mSettings = KFbxIOSettings::Create(mManager, "settings");
  }
  void TearDown() override {
    if (mXml) xmlFreeDoc(mXml);
    KitColladaTest::TearDown();
  }
  void SetOptions(bool singleMatrix, bool triangulate) {
    mSettings->SetBoolOption(KFbxColladaWriter::kSingleMatrixOption, singleMatrix);
    mSettings->SetBoolOption(KFbxColladaWriter::kTriangulateOption, triangulate);
  }
  // Writes mScene to name and parses the result into mXml / mRoot.
  bool Save(const std::string& name = "out.dae") {
    mPath = (mDir / name).string();
    KFbxColladaWriter writer(mManager, 0);
    writer.SetIOSettings(mSettings);
    if (!writer.OpenOutput(mPath.c_str())) return false;
    const bool ok = writer.WriteDocument(mScene);
    writer.CloseOutput();
    mMessages = writer.GetMessages();
    if (mXml) xmlFreeDoc(mXml);
    mXml = ok ? xmlReadFile(mPath.c_str(), nullptr, XML_PARSE_NONET) : nullptr;
    mRoot = mXml ? xmlDocGetRootElement(mXml) : nullptr;
    return ok && mRoot;
  }
  KFbxScene* ReadBack() {
    std::ifstream in(mPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return Read(text.str());
  }
  KFbxNode* AddNode(const char* name, KFbxNodeAttribute* attribute = nullptr, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    if (attribute) node->SetNodeAttribute(attribute);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }
  // Two quads and a triangle; polygon materials 0, 1, 0 when materials is set.
  KFbxMesh* MakeMesh(bool materials, bool normals) {
    KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
    mesh->InitControlPoints(7);
    for (int i = 0; i < 7; ++i)
      mesh->SetControlPointAt(KFbxVector4(i, i % 2, 0, 1), i);
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    if (materials) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
    const std::vector<std::vector<int>> polygons = {{0, 1, 2, 3}, {1, 2, 4, 5}, {4, 5, 6}};
    for (size_t p = 0; p < polygons.size(); ++p) {
      mesh->BeginPolygon(materials ? int(p % 2) : -1);
      for (int index : polygons[p])
        mesh->AddPolygon(index);
      mesh->FinishPolygon();
    }
    if (normals) {
      KFbxLayerElementNormal* element = KFbxLayerElementNormal::Create(mesh, "");
      element->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
      element->SetReferenceMode(KFbxLayerElement::eDirect);
      for (int i = 0; i < 11; ++i) {
        const KFbxVector4 n(0, 0, 1, 0);
        element->GetDirectArray().Add(&n, 15);
      }
      mesh->GetLayer(0)->SetNormals(element);
    }
    return mesh;
  }

  KFbxScene* mScene = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  std::string mPath;
  xmlDoc* mXml = nullptr;
  xmlNode* mRoot = nullptr;
  std::vector<KString> mMessages;
};

TEST_F(KFbxColladaWriterTest, EmptySceneAndAmbientLightFrame) {
  ASSERT_TRUE(Save("empty.dae"));
  EXPECT_EQ(WriterTestChildNames(mRoot), (std::vector<std::string>{"asset", "library_visual_scenes", "scene"}));
  EXPECT_EQ(WriterTestAttr(mRoot, "version"), "1.4.1");
  xmlNode* asset = KColladaFindChild(mRoot, "asset");
  EXPECT_EQ(WriterTestText(KColladaFindChild(asset, "created")), WriterTestText(KColladaFindChild(asset, "modified")));
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "visual_scene")), std::vector<std::string>{"extra"});
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_visual_scene"), "url"), "#scene");

  mScene->GetGlobalSettings()->SetAmbientColor(KFbxColor(0.2, 0.3, 0.4));
  ASSERT_TRUE(Save("ambient.dae"));
  EXPECT_EQ(WriterTestChildNames(mRoot),
            (std::vector<std::string>{"asset", "library_lights", "library_visual_scenes", "scene"}));
  xmlNode* light = WriterTestFind(mRoot, "light", "id", "SceneAmbient");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(WriterTestText(WriterTestFind(light, "color")), "0.200000 0.300000 0.400000");
  // The ambient node comes before the scene's "extra" (the schema's order).
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "visual_scene")), (std::vector<std::string>{"node", "extra"}));
}

TEST_F(KFbxColladaWriterTest, TransformStackFollowsTheRotationOrder) {
  struct Case {
    int order;
    KFbxVector4 rotation;
    std::vector<std::string> sids;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {0, KFbxVector4(0, 30, 0, 0), {"rotateY"}, {"0 1 0 30.000000"}},
      {0,
       KFbxVector4(10, 20, 30, 0),
       {"rotateZ", "rotateY", "rotateX"},
       {"0 0 1 30.000000", "0 1 0 20.000000", "1 0 0 10.000000"}},
      {2,
       KFbxVector4(0, 30, 0, 0),
       {"rotateX", "rotateZ", "rotateY"},
       {"1 0 0 0.000000", "0 0 1 0.000000", "0 1 0 30.000000"}},
      {1, KFbxVector4(1, 2, 3, 0), {"rotateY", "rotateZ", "rotateX"}, {}},
      {3, KFbxVector4(1, 2, 3, 0), {"rotateZ", "rotateX", "rotateY"}, {}},
      {4, KFbxVector4(1, 2, 3, 0), {"rotateY", "rotateX", "rotateZ"}, {}},
      {5, KFbxVector4(1, 2, 3, 0), {"rotateX", "rotateY", "rotateZ"}, {}},
  };
  SetOptions(false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxNode* node = AddNode("N");
    node->SetRotationOrder(0, c.order);
    WriterTestSetVector(node->LclRotation, c.rotation[0], c.rotation[1], c.rotation[2]);
    ASSERT_TRUE(Save());
    xmlNode* element = WriterTestFind(mRoot, "node", "name", "N");
    std::vector<std::string> sids, texts;
    for (xmlNode* rotate = KColladaFindChild(element, "rotate"); rotate;
         rotate = KColladaFindChild(element, "rotate", rotate)) {
      sids.push_back(WriterTestAttr(rotate, "sid"));
      texts.push_back(WriterTestText(rotate));
    }
    EXPECT_EQ(sids, c.sids);
    if (!c.texts.empty()) EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(KFbxColladaWriterTest, NodeAtRestAndPivotNode) {
  SetOptions(false, true);
  KFbxNode* rest = AddNode("Rest");
  KFbxNode* moved = AddNode("Moved", MakeMesh(false, false));
  moved->SetGeometricTranslation(0, KFbxVector4(0, 5, 0, 0));
  KFbxNode* turned = AddNode("Turned");
  turned->SetGeometricRotation(0, KFbxVector4(0, 0, 90, 0));
  (void)rest;
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "node", "name", "Rest")), std::vector<std::string>{"extra"});
  xmlNode* pivot = WriterTestFind(mRoot, "node", "id", "Moved-Pivot");
  ASSERT_NE(pivot, nullptr);
  EXPECT_EQ(WriterTestAttr(pivot, "name"), "Moved-Pivot");
  EXPECT_EQ(WriterTestText(KColladaFindChild(pivot, "translate")), "0.000000 5.000000 0.000000");
  EXPECT_EQ(WriterTestText(KColladaFindChild(pivot, "rotate")), "0.000000 0.000000 0.000000 0.000000");
  EXPECT_NE(KColladaFindChild(pivot, "instance_geometry"), nullptr);
  EXPECT_EQ(WriterTestChildNames(WriterTestFind(mRoot, "node", "name", "Moved")),
            (std::vector<std::string>{"node", "extra"}));
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "id", "Turned-Pivot"), "rotate")),
            "0.000000 0.000000 1.000000 90.000000");

  SetOptions(true, true);
  ASSERT_TRUE(Save("matrix.dae"));
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Rest"), "matrix")),
            "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
            "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000");
}

TEST_F(KFbxColladaWriterTest, LocalTransformsReadBackInBothModes) {
  KFbxNode* parent = AddNode("Parent");
  WriterTestSetVector(parent->LclTranslation, 10, 0, 0);
  WriterTestSetVector(parent->LclRotation, 0, 45, 0);
  KFbxNode* child = AddNode("Child", nullptr, parent);
  WriterTestSetVector(child->LclTranslation, 1, 2, 3);
  WriterTestSetVector(child->LclRotation, 10, 20, 30);
  WriterTestSetVector(child->LclScaling, 2, 2, 2);
  // Scaling, then XYZ rotation, then translation.
  const KFbxAffineMat44 expected(KFbxVector4(1, 2, 3), KFbxVector4(10, 20, 30), KFbxVector4(2, 2, 2));
  for (bool single : {true, false}) {
    SCOPED_TRACE(single);
    SetOptions(single, true);
    ASSERT_TRUE(Save(single ? "m.dae" : "s.dae"));
    EXPECT_EQ(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Child"), "matrix") != nullptr, single);
    KFbxScene* scene = ReadBack();
    KFbxNode* read = Find(scene->GetRootNode(), "Child");
    ASSERT_NE(read, nullptr);
    const KFbxAffineMat44& actual = read->EvaluateLocalTransform();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), 1e-5) << r << "," << c;
  }
}

// The single matrix is the node's evaluated local transform: a 90 degree
// pre-rotation about Z around the rotation pivot (1, 0, 0) moves the
// translation (1, 2, 3) to (2, 1, 3).
TEST_F(KFbxColladaWriterTest, SingleMatrixHoldsPivotsAndPreRotation) {
  KFbxNode* node = AddNode("Pivoted");
  WriterTestSetVector(node->LclTranslation, 1, 2, 3);
  node->SetRotationActive(true);
  node->SetPreRotation(0, KFbxVector4(0, 0, 90));
  node->SetRotationPivot(0, KFbxVector4(1, 0, 0));
  SetOptions(true, true);
  ASSERT_TRUE(Save("pivot.dae"));
  EXPECT_EQ(WriterTestText(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "Pivoted"), "matrix")),
            "0.000000 -1.000000 0.000000 2.000000 1.000000 0.000000 0.000000 1.000000 "
            "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000");
  KFbxNode* read = Find(ReadBack()->GetRootNode(), "Pivoted");
  ASSERT_NE(read, nullptr);
  const KFbxAffineMat44& local = read->EvaluateLocalTransform();
  EXPECT_NEAR(local.Get(3, 0), 2.0, 1e-6);
  EXPECT_NEAR(local.Get(3, 1), 1.0, 1e-6);
  EXPECT_NEAR(local.Get(0, 1), 1.0, 1e-6);
}

TEST_F(KFbxColladaWriterTest, PrimitivesListOnlyTheirMaterialsPolygons) {
  SetOptions(false, false);
  KFbxNode* box = AddNode("Box", MakeMesh(true, true));
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  WriterTestSetVector(red->DiffuseColor, 1, 0, 0);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  ASSERT_TRUE(Save());
  EXPECT_EQ(WriterTestChildNames(mRoot),
            (std::vector<std::string>{"asset", "library_materials", "library_effects", "library_geometries",
                                      "library_visual_scenes", "scene"}));
  ASSERT_NE(WriterTestFind(mRoot, "geometry", "id", "Box-lib"), nullptr);
  ASSERT_NE(WriterTestFind(mRoot, "effect", "id", "Red-fx"), nullptr);
  EXPECT_EQ(WriterTestAttr(WriterTestFind(mRoot, "instance_effect"), "url"), "#Red-fx");
  xmlNode* redList = WriterTestFind(mRoot, "polylist", "material", "Red");
  xmlNode* blueList = WriterTestFind(mRoot, "polylist", "material", "Blue");
  ASSERT_TRUE(redList && blueList);
  EXPECT_EQ(WriterTestAttr(redList, "count"), "2");
  EXPECT_EQ(WriterTestText(KColladaFindChild(redList, "vcount")), "4 3 ");
  EXPECT_EQ(WriterTestText(KColladaFindChild(blueList, "vcount")), "4 ");
  // Normals by polygon vertex: two numbers per corner.
  EXPECT_EQ(WriterTestText(KColladaFindChild(blueList, "p")), " 1 4 2 5 4 6 5 7");
  xmlNode* bind = WriterTestFind(mRoot, "instance_material", "symbol", "Blue");
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(WriterTestAttr(bind, "target"), "#Blue");

  KFbxScene* scene = ReadBack();
  KFbxNode* read = Find(scene->GetRootNode(), "Box");
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetMesh(), nullptr);
  EXPECT_EQ(static_cast<KFbxMesh*>(read->GetMesh())->GetPolygonCount(), 3);
  EXPECT_EQ(read->GetMaterialCount(), 2);

  SetOptions(false, true);
  mScene = KFbxScene::Create(mManager, "scene");
  AddNode("Plain", MakeMesh(false, false));
  ASSERT_TRUE(Save("tri.dae"));
  xmlNode* triangles = WriterTestFind(mRoot, "triangles");
  ASSERT_NE(triangles, nullptr);
  EXPECT_EQ(WriterTestAttr(triangles, "count"), "5");
  EXPECT_EQ(WriterTestAttr(triangles, "material"), "");
  EXPECT_EQ(KColladaFindChild(triangles, "vcount"), nullptr);
}

TEST_F(KFbxColladaWriterTest, CamerasLightsAndUniqueIds) {
  SetOptions(false, true);
  KFbxCamera* camera = KFbxCamera::Create(mScene, "Cam");
  AddNode("Cam", camera);
  KFbxLight* light = KFbxLight::Create(mScene, "Spot");
  const int32_t spot = eKFbxLightSpot;
  light->LightType.SetValue(&spot, eKFbxEnum);
  WriterTestSetVector(light->Color, 1, 0.5, 0.25);
  AddNode("Lamp", light);
  ASSERT_TRUE(Save());
  xmlNode* camNode = WriterTestFind(mRoot, "node", "name", "Cam");
  xmlNode* camElement = WriterTestFind(mRoot, "camera");
  ASSERT_TRUE(camNode && camElement);
  EXPECT_NE(WriterTestAttr(camNode, "id"), WriterTestAttr(camElement, "id"));
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(camNode, "instance_camera"), "url"),
            "#" + WriterTestAttr(camElement, "id"));
  EXPECT_EQ(WriterTestAttr(KColladaFindChild(camNode, "rotate"), "sid"), "post-rotationY");
  EXPECT_NE(WriterTestFind(mRoot, "spot"), nullptr);
  EXPECT_EQ(WriterTestText(WriterTestFind(WriterTestFind(mRoot, "spot"), "color")), "1.000000 0.500000 0.250000");
  KFbxScene* scene = ReadBack();
  EXPECT_NE(Find(scene->GetRootNode(), "Cam")->GetCamera(), nullptr);
  EXPECT_NE(Find(scene->GetRootNode(), "Lamp")->GetLight(), nullptr);
}

TEST_F(KFbxColladaWriterTest, NamesAreEscapedAndOneWriterWritesTwice) {
  AddNode("a&b<c>\"d");
  KFbxColladaWriter writer(mManager, 0);
  writer.SetIOSettings(mSettings);
  for (const char* name : {"one.dae", "two.dae"}) {
    SCOPED_TRACE(name);
    const std::string path = (mDir / name).string();
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    ASSERT_TRUE(writer.WriteDocument(mScene));
    writer.CloseOutput();
    KFbxScene* scene = Read(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(path)), {}));
    EXPECT_NE(Find(scene->GetRootNode(), "a&b<c>\"d"), nullptr);
  }
}

TEST_F(KFbxColladaWriterTest, FailuresLeaveNoDocument) {
  KFbxColladaWriter writer(mManager, 0);
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  EXPECT_FALSE(writer.OpenOutput(mDir.string().c_str()));  // a folder
  // The folder disappears between opening and writing: the save fails, no
  // file is left.
  const auto folder = mDir / "gone";
  const std::string path = (folder / "x.dae").string();
  ASSERT_TRUE(writer.OpenOutput(path.c_str()));
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotCreated);
  writer.CloseOutput();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A non-positive frame rate is replaced by 30 with a warning.
  mSettings->SetDoubleOption(KFbxColladaWriter::kFrameRateOption, 0.0);
  ASSERT_TRUE(Save("rate.dae"));
  EXPECT_EQ(WriterTestText(WriterTestFind(mRoot, "frame_rate")), "30.000000");
  ASSERT_FALSE(mMessages.empty());
  EXPECT_EQ(std::string(mMessages[0].Text()).rfind("Warning: ", 0), 0u);
}

TEST_F(KFbxColladaWriterTest, DocumentsFollowTheSchema) {
  const char* schema = "/usr/lib/opencollada/collada_schema_1_4_1.xsd";
  if (!std::filesystem::exists(schema) || std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "schema check skipped: opencollada-tools or xmllint not installed";
  SetOptions(false, false);
  KFbxNode* box = AddNode("Box", MakeMesh(true, true));
  KFbxSurfacePhong* red = KFbxSurfacePhong::Create(mScene, "Red");
  KFbxFileTexture* wood = KFbxFileTexture::Create(mScene, "wood");
  wood->SetFileName("/maps/my wood.jpg");
  red->DiffuseColor.ConnectSourceObject(wood);
  box->AddMaterial(red);
  box->AddMaterial(KFbxSurfaceLambert::Create(mScene, "Blue"));
  box->SetGeometricTranslation(0, KFbxVector4(0, 5, 0, 0));
  AddNode("Cam", KFbxCamera::Create(mScene, "Cam"), box);
  AddNode("Lamp", KFbxLight::Create(mScene, "Lamp"));
  mScene->GetGlobalSettings()->SetAmbientColor(KFbxColor(0.2, 0.3, 0.4));
  for (bool single : {false, true}) {
    SetOptions(single, single);
    const std::string name = single ? "schema-m.dae" : "schema-s.dae";
    ASSERT_TRUE(Save(name));
    std::string command = "xmllint --nonet --noout --schema " + std::string(schema) + " '" + mPath + "' 2>'" +
                          (mDir / "lint.txt").string() + "'";
    const std::string catalog = "/usr/lib/python3/dist-packages/collada/resources/xsd.xml";
    if (std::filesystem::exists(catalog)) {
      const std::string catalogFile = (mDir / "catalog.xml").string();
      std::ofstream(catalogFile)
          << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
             "<system systemId=\"http://www.w3.org/2001/03/xml.xsd\" uri=\"file://" +
                 catalog + "\"/><uri name=\"http://www.w3.org/2001/03/xml.xsd\" uri=\"file://" + catalog +
                 "\"/></catalog>\n";
      command = "XML_CATALOG_FILES='" + catalogFile + "' " + command;
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
}

TEST_F(KFbxColladaWriterTest, TextureSlotsAndImageUris) {
  struct Case {
    const char* file;
    const char* initFrom;
    const char* readBack;
  };
  const std::vector<Case> cases = {
      {"/maps/my wood%.jpg", "file:///maps/my%20wood%25.jpg", "/maps/my wood%.jpg"},
      {"C|/maps/wood.jpg", "file:///C:/maps/wood.jpg", "C:/maps/wood.jpg"},
      {"maps/wood.jpg", "maps/wood.jpg", nullptr},
  };
  SetOptions(false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    mScene = KFbxScene::Create(mManager, "scene");
    KFbxNode* box = AddNode("Box", MakeMesh(false, false));
    KFbxSurfaceLambert* material = KFbxSurfaceLambert::Create(mScene, "Red");
    KFbxFileTexture* texture = KFbxFileTexture::Create(mScene, "wood");
    texture->SetFileName(c.file);
    material->DiffuseColor.ConnectSourceObject(texture);
    box->AddMaterial(material);
    ASSERT_TRUE(Save());
    xmlNode* image = WriterTestFind(mRoot, "image", "id", "wood-image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(WriterTestText(KColladaFindChild(image, "init_from")), c.initFrom);
    xmlNode* diffuse = WriterTestFind(WriterTestFind(mRoot, "effect", "id", "Red-fx"), "diffuse");
    EXPECT_EQ(WriterTestAttr(KColladaFindChild(diffuse, "texture"), "texture"), "wood-image");
    EXPECT_EQ(KColladaFindChild(diffuse, "color"), nullptr);
    KFbxScene* scene = ReadBack();
    KFbxNode* read = Find(scene->GetRootNode(), "Box");
    ASSERT_TRUE(read && read->GetMaterialCount() == 1);
    auto* readMaterial = static_cast<KFbxSurfaceLambert*>(read->GetMaterial(0));
    const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
    auto* readTexture = static_cast<KFbxFileTexture*>(readMaterial->DiffuseColor.GetSourceObject(&fileClass, 0));
    ASSERT_NE(readTexture, nullptr);
    if (c.readBack) EXPECT_EQ(std::string(readTexture->GetFileName()), c.readBack);
  }
}

TEST_F(KFbxColladaWriterTest, RegistryEntryCreatesTheWriter) {
  KFbxColladaWriterInitialize();
  const KFbxBuiltInFamily& family = KFbxGetBuiltInWriterFamilies()[eKFbxBuiltInColladaWriter];
  ASSERT_NE(family.createWriter, nullptr);
  KFbxWriter* writer = family.createWriter(mManager, nullptr, 0, 0);
  ASSERT_NE(dynamic_cast<KFbxColladaWriter*>(writer), nullptr);
  KFbxDelete(writer);
}

TEST_F(KFbxColladaWriterTest, AnimatedZeroRotationKeepsItsElement) {
  // A scene read from a document whose rotateX (angle 0) is keyed.
  const std::string animation =
      "<library_animations><animation id=\"a\">"
      "<source id=\"in\"><float_array id=\"in-array\" count=\"2\">0 1</float_array><technique_common>"
      "<accessor source=\"#in-array\" count=\"2\"><param name=\"TIME\" "
      "type=\"float\"/></accessor></technique_common></source>"
      "<source id=\"out\"><float_array id=\"out-array\" count=\"2\">0 0</float_array><technique_common>"
      "<accessor source=\"#out-array\" count=\"2\"><param name=\"ANGLE\" "
      "type=\"float\"/></accessor></technique_common></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" "
      "source=\"#out\"/></sampler>"
      "<channel source=\"#s\" target=\"N/rotateX.ANGLE\"/></animation></library_animations>";
  mScene = Read(SceneDocument(animation, "<node id=\"N\" name=\"N\"><rotate sid=\"rotateX\">1 0 0 0</rotate></node>"));
  SetOptions(false, true);
  ASSERT_TRUE(Save());
  xmlNode* rotate = KColladaFindChild(WriterTestFind(mRoot, "node", "name", "N"), "rotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(WriterTestAttr(rotate, "sid"), "rotateX");
  EXPECT_EQ(WriterTestText(rotate), "1 0 0 0.000000");
  // Without the keys the element is left out.
  mScene = Read(SceneDocument("", "<node id=\"N\" name=\"N\"><rotate sid=\"rotateX\">1 0 0 0</rotate></node>"));
  ASSERT_TRUE(Save("still.dae"));
  EXPECT_EQ(KColladaFindChild(WriterTestFind(mRoot, "node", "name", "N"), "rotate"), nullptr);
}
