// The translator's FBX file read back through the kit's importer: it holds
// the fixture scene (shot camera, marker colour, lines, the OBJ's meshes,
// materials and texture), and written again as ASCII 7200 and read once
// more it gives the same whole scene: node tree, every property of the
// nodes and their attributes, geometry and layers, materials and textures.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "translators/fbx/CFbxExporter.h"
#include "translators/fbx/tests/FbxTestSupport.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace {

using namespace fbx_test;

// Exports a scene built in memory, imports the file with the kit and checks it in two tests. The
// comparison helpers walk two scenes in step, from the root node through properties, attribute,
// geometry and materials to the children, pairing everything but properties by index, so order
// matters too. The first test holds the first import against fixed fixture values, then against a
// second import of its own rewrite. The second counts materials in the file's text and in the
// imported scene. Both need the suite's registrations and the manager and settings made in SetUp
// before they export or import.
std::vector<double> ReadBackValues(const KFbxProperty& property, int count) {
  // Only a count of 3 is read as a vector; another count is read as a single number and leaves the
  // rest at zero. The count must not exceed the 16 values held here.
  double values[16] = {};
  property.GetValue(values, count == 3 ? eKFbxVector : eKFbxNumber);
  return std::vector<double>(values, values + count);
}

// Every property of expected has a same-named one of equal value in actual;
// a reference property, the same-named sources.
void ReadBackExpectSameProperties(KFbxObject* expected, KFbxObject* actual) {
  // The walk is driven by expected alone: a property that only actual has does not fail the
  // comparison.
  for (KFbxProperty a = expected->GetFirstProperty(); a.IsValid(); a = expected->GetNextProperty(a)) {
    const KString name = a.GetName();
    // Looked up by name, so the two objects may hold their properties in a different order.
    KFbxProperty b = actual->FindProperty(name.Text());
    ASSERT_TRUE(b.IsValid()) << actual->GetName() << "." << name.Text();
    // The sources belong to two different scenes, so their pointers can never match; their number,
    // order and names are compared instead of a value.
    if (a.GetTypeCode() == eKFbxReference) {
      ASSERT_EQ(a.CountSourceObjects(), b.CountSourceObjects()) << actual->GetName() << "." << name.Text();
      for (int i = 0; i < a.CountSourceObjects(); ++i)
        EXPECT_STREQ(a.GetSourceObject(i)->GetName(), b.GetSourceObject(i)->GetName());
      continue;
    }
    EXPECT_TRUE(a.CompareValue(b)) << actual->GetName() << "." << name.Text();
  }
}

// The class of expected picks the branch. An attribute that is neither mesh nor line gets no check
// here, only the property comparison its caller has already made.
void ReadBackExpectSameGeometry(KFbxNodeAttribute* expected, KFbxNodeAttribute* actual) {
  if (expected->Is(KFbxMesh::ClassId())) {
    auto* a = static_cast<KFbxMesh*>(expected);
    auto* b = static_cast<KFbxMesh*>(actual);
    // The counts are fatal checks because the loops below index both meshes with the bounds of a.
    ASSERT_EQ(a->ControlPointCount(), b->ControlPointCount()) << expected->GetName();
    // Components 0 to 2 of each point are compared, with gtest's tolerance of a few units in the
    // last place rather than bit for bit.
    for (int i = 0; i < a->ControlPointCount(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(a->GetControlPoints()[i][k], b->GetControlPoints()[i][k]) << expected->GetName() << " " << i;
    ASSERT_EQ(a->GetPolygonCount(), b->GetPolygonCount()) << expected->GetName();
    for (int p = 0; p < a->GetPolygonCount(); ++p) {
      ASSERT_EQ(a->PolygonSize(p), b->PolygonSize(p));
      for (int c = 0; c < a->PolygonSize(p); ++c)
        EXPECT_EQ(a->PolygonVertexAt(p, c), b->PolygonVertexAt(p, c));
    }
    ASSERT_EQ(a->GetLayerCount(), b->GetLayerCount()) << expected->GetName();
    for (int l = 0; l < a->GetLayerCount(); ++l) {
      KFbxLayerElementUV* uvA = a->GetLayer(l)->GetUVs();
      KFbxLayerElementUV* uvB = b->GetLayer(l)->GetUVs();
      // Both layers must have the element or both lack it. Stopping here on a mismatch is what
      // lets the block below use uvB after testing uvA alone; normals and materials follow the
      // same pattern.
      ASSERT_EQ(uvA == nullptr, uvB == nullptr) << expected->GetName() << " layer " << l;
      if (uvA) {
        // UVs are compared by mapping mode and array sizes, and normals by array size; their
        // values are not looked at.
        EXPECT_EQ(uvA->GetMappingMode(), uvB->GetMappingMode());
        EXPECT_EQ(uvA->GetDirectArray().GetCount(), uvB->GetDirectArray().GetCount());
        EXPECT_EQ(uvA->GetIndexArray().GetCount(), uvB->GetIndexArray().GetCount());
      }
      KFbxLayerElementNormal* nA = a->GetLayer(l)->GetNormals();
      KFbxLayerElementNormal* nB = b->GetLayer(l)->GetNormals();
      ASSERT_EQ(nA == nullptr, nB == nullptr) << expected->GetName() << " layer " << l;
      if (nA) EXPECT_EQ(nA->GetDirectArray().GetCount(), nB->GetDirectArray().GetCount());
      KFbxLayerElementMaterial* mA = a->GetLayer(l)->GetMaterials();
      KFbxLayerElementMaterial* mB = b->GetLayer(l)->GetMaterials();
      ASSERT_EQ(mA == nullptr, mB == nullptr) << expected->GetName() << " layer " << l;
      // Material indices are compared one by one, since a changed index would give a polygon
      // another material while all the sizes still agreed.
      if (mA) {
        ASSERT_EQ(mA->GetIndexArray().GetCount(), mB->GetIndexArray().GetCount());
        for (int i = 0; i < mA->GetIndexArray().GetCount(); ++i)
          EXPECT_EQ(mA->GetIndexArray().GetIntAt(i), mB->GetIndexArray().GetIntAt(i));
      }
    }
  } else if (expected->Is(KFbxLine::ClassId())) {
    auto* a = static_cast<KFbxLine*>(expected);
    auto* b = static_cast<KFbxLine*>(actual);
    ASSERT_EQ(a->ControlPointCount(), b->ControlPointCount());
    ASSERT_EQ(a->GetIndexArraySize(), b->GetIndexArraySize());
    for (int i = 0; i < a->GetIndexArraySize(); ++i)
      EXPECT_EQ(a->GetPointIndexAt(i), b->GetPointIndexAt(i));
    // Only the number of end points is compared, not which indices they mark.
    EXPECT_EQ(a->GetEndPointCount(), b->GetEndPointCount());
  }
}

// Compares one node and then, by recursion, its subtree. A failed ASSERT leaves only the current
// call, so the caller goes on with the next sibling and one run can report differences in several
// branches.
void ReadBackExpectSameNode(KFbxNode* expected, KFbxNode* actual) {
  ASSERT_NE(actual, nullptr) << expected->GetName();
  EXPECT_STREQ(actual->GetName(), expected->GetName());
  ReadBackExpectSameProperties(expected, actual);
  KFbxNodeAttribute* a = expected->GetNodeAttribute();
  KFbxNodeAttribute* b = actual->GetNodeAttribute();
  ASSERT_EQ(a == nullptr, b == nullptr) << expected->GetName();
  if (a) {
    EXPECT_EQ(a->GetClassId(), b->GetClassId()) << expected->GetName();
    ReadBackExpectSameProperties(a, b);
    ReadBackExpectSameGeometry(a, b);
  }
  // Materials are paired by slot, so the same materials in another order fail on their names.
  ASSERT_EQ(actual->GetMaterialCount(), expected->GetMaterialCount()) << expected->GetName();
  for (int i = 0; i < expected->GetMaterialCount(); ++i) {
    EXPECT_STREQ(actual->GetMaterial(i)->GetName(), expected->GetMaterial(i)->GetName());
    ReadBackExpectSameProperties(expected->GetMaterial(i), actual->GetMaterial(i));
  }
  ASSERT_EQ(actual->GetChildCount(), expected->GetChildCount()) << expected->GetName();
  for (int i = 0; i < expected->GetChildCount(); ++i)
    ReadBackExpectSameNode(expected->GetChild(i), actual->GetChild(i));
}

// The node walk does not reach the textures as objects of their own, so they are fetched from the
// scene by class and paired by index. Both the full and the relative file name must survive the
// rewrite.
void ReadBackExpectSameScene(KFbxScene* expected, KFbxScene* actual) {
  ReadBackExpectSameNode(expected->GetRootNode(), actual->GetRootNode());
  ReadBackExpectSameProperties(expected->GetGlobalSettings(), actual->GetGlobalSettings());
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  ASSERT_EQ(actual->GetSrcObjectCount(&textureClass), expected->GetSrcObjectCount(&textureClass));
  for (int i = 0; i < expected->GetSrcObjectCount(&textureClass); ++i) {
    auto* a = static_cast<KFbxFileTexture*>(expected->GetSrcObject(&textureClass, i));
    auto* b = static_cast<KFbxFileTexture*>(actual->GetSrcObject(&textureClass, i));
    EXPECT_STREQ(b->GetName(), a->GetName());
    EXPECT_STREQ(b->GetFileName(), a->GetFileName());
    EXPECT_STREQ(b->GetRelativeFileName(), a->GetRelativeFileName());
  }
}

// Each test gets its own manager, settings and scratch folder, while the reader and writer
// registrations are shared by the suite.
class Dnml2FbxReadBack : public ::testing::Test {
protected:
  // Runs once, before the first test. The OBJ reader is registered along with the FBX ones because
  // the exported scenes take their meshes from an OBJ file.
  static void SetUpTestSuite() {
    KFbxFbxWritersInitialize();
    KFbxFbxReadersInitialize();
    KFbxObjReaderInitialize();
  }
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }
  // The scenes handed out by Import are made with this manager and not deleted one by one, so
  // their pointers must not be used after this.
  void TearDown() override { mManager->Destroy(); }

  // Returns null when opening or reading fails, after recording the failure, so callers assert on
  // the pointer before using it.
  KFbxScene* Import(const std::string& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    const bool ok = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    // The error text belongs to the importer and has to be read before the importer is deleted.
    EXPECT_TRUE(ok) << path << ": " << importer->GetError().GetLastErrorText();
    importer->Delete();
    return ok ? scene : nullptr;
  }

  // Returns the path so that the call can be nested in Import. It uses EXPECT because gtest's
  // ASSERT macros need a function returning void.
  std::string WriteAscii7200(KFbxScene* scene, const std::string& path) {
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    writer.SetIOSettings(mSettings);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    // Closed before the path is returned, as the caller opens the same file for reading at once.
    writer.CloseOutput();
    return path;
  }

  Scratch dir;
  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
};

TEST_F(Dnml2FbxReadBack, TranslatedSceneReadsBackWholeAndAgainAfterARewrite) {
  CdnmlDocument document;
  BuildFixtureScene(document);
  // The OBJ must lie in the folder before the export runs; it shares the stem "scene" with the FBX
  // file.
  WriteObjFixture(dir.Path());
  CFbxExporter exporter;
  ASSERT_EQ(exporter.Export(&document, CdnString::FromUtf8(dir / "scene.fbx"), TranslatorContent{}), 0)
      << exporter.GetErrorText().ToUtf8();
  KFbxScene* read = Import(dir / "scene.fbx");
  ASSERT_NE(read, nullptr);

  // The fixture's values: the single-frame shot's camera and transform.
  KFbxNode* shot = read->FindNode(KString("Shot_1"));
  ASSERT_NE(shot, nullptr);
  ASSERT_NE(shot->GetNodeAttribute(), nullptr);
  ASSERT_TRUE(shot->GetNodeAttribute()->Is(KFbxCamera::ClassId()));
  KFbxNodeAttribute* camera = shot->GetNodeAttribute();
  // Half the 36 mm film width over the tangent of half the 53.13 degree view: 18 / tan(26.565) =
  // 36. The angle is rounded to two decimals, which puts the result off by about 0.0001, hence the
  // wider tolerance.
  EXPECT_NEAR(camera->FindProperty("FocalLength").GetDouble(), 36.0, 1e-3);
  // Film sizes are set in millimetres and read back in inches: 36 / 25.4 is about 1.417.
  EXPECT_NEAR(camera->FindProperty("FilmWidth").GetDouble(), 36 / 25.4, 1e-12);
  EXPECT_NEAR(camera->FindProperty("FilmHeight").GetDouble(), 24 / 25.4, 1e-12);
  EXPECT_EQ(ReadBackValues(shot->FindProperty("Lcl Translation"), 3), (std::vector<double>{1, 2, 3}));
  // A fixed turn for the camera, not the fixture's own rotation of (10, 20, 30).
  EXPECT_EQ(ReadBackValues(shot->FindProperty("PostRotation"), 3), (std::vector<double>{0, -90, 0}));
  // The coloured marker.
  KFbxNode* marker = read->FindNode(KString("A"));
  ASSERT_NE(marker, nullptr);
  ASSERT_TRUE(marker->GetNodeAttribute() && marker->GetNodeAttribute()->Is(KFbxMarker::ClassId()));
  const std::vector<double> colour = ReadBackValues(marker->GetNodeAttribute()->FindProperty("Color"), 3);
  EXPECT_EQ(colour[0], 1.0);
  // The fixture's green is 128 of 255, about 0.502, so it shows the scaling that the ends 255 and
  // 0 cannot.
  EXPECT_NEAR(colour[1], 128.0 / 255, 1e-12);
  EXPECT_EQ(colour[2], 0.0);
  // Two lines of four points ending at point 3, and the OBJ's meshes.
  int lines = 0;
  int meshes = 0;
  for (int i = 0; i < read->GetNodeCount(); ++i) {
    KFbxNodeAttribute* attribute = read->GetNode(i)->GetNodeAttribute();
    if (attribute && attribute->Is(KFbxLine::ClassId())) {
      auto* line = static_cast<KFbxLine*>(attribute);
      EXPECT_EQ(line->ControlPointCount(), 4);
      EXPECT_EQ(line->GetIndexArraySize(), 4);
      ++lines;
    }
    if (attribute && attribute->Is(KFbxMesh::ClassId())) ++meshes;
  }
  EXPECT_EQ(lines, 2);
  // A lower bound: the OBJ has the groups "Body", "body" and "Left Arm", and the first two differ
  // only in case, so the test does not fix whether they stay apart.
  EXPECT_GE(meshes, 2);
  // The group "Left Arm" is found with an underscore for its space, as "Shot 1" is above.
  EXPECT_NE(read->FindNode(KString("Left_Arm")), nullptr);

  // Written again and read once more: the same whole scene.
  KFbxScene* again = Import(WriteAscii7200(read, dir / "again.fbx"));
  ASSERT_NE(again, nullptr);
  // The first import is the expected side, so this checks the kit's writer and reader; the
  // translator's own output is checked by the fixed values above.
  ReadBackExpectSameScene(read, again);
}

}  // namespace

namespace {

// The material objects of an ASCII FBX 7 text named "Material::<name>" (the
// object headers of the Objects section, not the connections' comments).
int MaterialObjectsNamed(const std::string& text, const std::string& name) {
  int count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    // The prefix is exactly 10 characters long and must open the line after its indent, so a
    // comment line, which starts with a semicolon, is not counted.
    if (start == std::string::npos || line.compare(start, 10, "Material: ") != 0) continue;
    // The closing quote is part of the search: "paint" does not match a material called "paint2".
    if (line.find("\"Material::" + name + "\"") != std::string::npos) ++count;
  }
  return count;
}

// A material that three meshes of the OBJ use is written once, and every mesh
// read back uses that one material.
TEST_F(Dnml2FbxReadBack, AMaterialOfSeveralMeshesIsWrittenOnce) {
  CdnmlDocument document;
  BuildFixtureScene(document);
  // Roof, Wall and Gate name "paint" and Door names "trim", with Door between the users of
  // "paint", so sharing has to work across a change of material.
  WriteAll(dir / "scene.obj",
           "mtllib scene.mtl\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\n"
           "g Roof\nusemtl paint\nf 1 2 3\n"
           "g Wall\nusemtl paint\nf 1 3 4\n"
           "g Door\nusemtl trim\nf 5 6 7\n"
           "g Gate\nusemtl paint\nf 2 6 7\n");
  WriteAll(dir / "scene.mtl", "newmtl paint\nKd 0.8 0.1 0.1\nillum 1\n\nnewmtl trim\nKd 0.1 0.1 0.8\nillum 1\n");
  CFbxExporter exporter;
  ASSERT_EQ(exporter.Export(&document, CdnString::FromUtf8(dir / "scene.fbx"), TranslatorContent{}), 0)
      << exporter.GetErrorText().ToUtf8();

  // The count relies on the exporter writing ASCII.
  const std::string text = ReadAll(dir / "scene.fbx");
  EXPECT_EQ(MaterialObjectsNamed(text, "paint"), 1);
  EXPECT_EQ(MaterialObjectsNamed(text, "trim"), 1);

  KFbxScene* read = Import(dir / "scene.fbx");
  ASSERT_NE(read, nullptr);
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  std::map<std::string, int> named;
  for (int i = 0; i < read->GetSrcObjectCount(&materialClass); ++i)
    ++named[read->GetSrcObject(&materialClass, i)->GetName()];
  // A name missing from the map reads as 0, so a lost material fails here, just as a duplicate
  // does with 2.
  EXPECT_EQ(named["paint"], 1);
  EXPECT_EQ(named["trim"], 1);
  KFbxSurfaceMaterial* paint = nullptr;
  for (const char* name : {"Roof", "Wall", "Gate"}) {
    KFbxNode* node = read->FindNode(KString(name));
    ASSERT_NE(node, nullptr) << name;
    ASSERT_EQ(node->GetMaterialCount(), 1) << name;
    // The first node's material becomes the reference. The later nodes are compared with it by
    // pointer, since two equal copies would pass a comparison by name.
    if (!paint) paint = static_cast<KFbxSurfaceMaterial*>(node->GetMaterial(0));
    EXPECT_EQ(node->GetMaterial(0), paint) << name;
  }
  // Three null materials would also have compared equal in the loop, so null is ruled out before
  // the name is read.
  ASSERT_NE(paint, nullptr);
  EXPECT_STREQ(paint->GetName(), "paint");
  KFbxNode* door = read->FindNode(KString("Door"));
  ASSERT_NE(door, nullptr);
  ASSERT_EQ(door->GetMaterialCount(), 1);
  EXPECT_STREQ(door->GetMaterial(0)->GetName(), "trim");
}

}  // namespace
