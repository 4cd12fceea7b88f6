// The FBX 7 reader's mesh and layer content: the writer's "road" meshes read
// back (ASCII and binary), and the edge cases of polygons, element lists,
// layers and the mode parsers as tables of small hand-written files.

#include "KitFbxRoadFixture.h"

#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// ReadObjects and ReadMeshBody put this in front of their own sections, so it has to stay a closed
// block: the text that follows starts at the top level of the file.
const char G7kAsciiHead[] =
    "; FBX 7.2.0 project file\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXHeaderVersion: 1003\n"
    "\tFBXVersion: 7200\n"
    "}\n";

// Copies the polygons into nested lists so that a single EXPECT_EQ covers their number, their
// sizes and the order of their corners. A polygon without corners stays as an empty inner list and
// still counts.
std::vector<std::vector<int>> G7Polygons(KFbxMesh* mesh) {
  std::vector<std::vector<int>> polygons;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> corners;
    for (int k = 0; k < mesh->PolygonSize(p); ++k)
      corners.push_back(mesh->PolygonVertexAt(p, k));
    polygons.push_back(corners);
  }
  return polygons;
}

// Flattens the array to four doubles per entry, so a normal given in a file as 0,0,1 appears here
// as 0,0,1,0. Expected lists have to include that fourth value.
std::vector<double> G7Vector4s(KFbxLayerElementArray& array) {
  std::vector<double> values;
  for (int i = 0; i < array.GetCount(); ++i) {
    const KFbxVector4 v = array.GetVector4Copy(i);
    values.insert(values.end(), {v[0], v[1], v[2], v[3]});
  }
  return values;
}

// Two doubles per entry, so lists from arrays of different lengths compare unequal and need no
// separate size check.
std::vector<double> G7Vector2s(KFbxLayerElementArray& array) {
  std::vector<double> values;
  for (int i = 0; i < array.GetCount(); ++i) {
    const KFbxVector2 v = array.GetVector2Copy(i);
    values.insert(values.end(), {v[0], v[1]});
  }
  return values;
}

// Serves index arrays and also direct arrays that hold integers, such as the smoothing values.
std::vector<int> G7Ints(KFbxLayerElementArray& array) {
  std::vector<int> values;
  for (int i = 0; i < array.GetCount(); ++i)
    values.push_back(array.GetIntAt(i));
  return values;
}

// Compares only modes and name; the caller compares the arrays. A failed ASSERT leaves just this
// function, not its caller, which is why the caller tests both pointers again before it touches
// the arrays.
void G7ExpectSameElement(KFbxLayerElement* expected, KFbxLayerElement* actual, const char* what) {
  // Both missing is a match; exactly one missing is a failure.
  ASSERT_EQ(expected == nullptr, actual == nullptr) << what;
  // After the assertion either both pointers are null or neither is, so testing one is enough.
  if (!expected) return;
  EXPECT_EQ(actual->GetMappingMode(), expected->GetMappingMode()) << what;
  EXPECT_EQ(actual->GetReferenceMode(), expected->GetReferenceMode()) << what;
  EXPECT_STREQ(actual->GetName(), expected->GetName()) << what;
}

// The first mesh is the reference and must not be null; the second may be, and then the check
// fails cleanly. The counts are asserted before the loops because these run to the reference's
// count and index into the other mesh with it.
void G7ExpectSameMesh(KFbxMesh* expected, KFbxMesh* actual) {
  ASSERT_NE(actual, nullptr) << expected->GetName();
  ASSERT_EQ(actual->ControlPointCount(), expected->ControlPointCount());
  for (int i = 0; i < expected->ControlPointCount(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(actual->ReadControlPoint(i)[c], expected->ReadControlPoint(i)[c]);
  EXPECT_EQ(G7Polygons(actual), G7Polygons(expected));
  // Without equal layer counts GetLayer(l) below could ask the read mesh for a layer it does not
  // have.
  ASSERT_EQ(actual->GetLayerCount(), expected->GetLayerCount());
  for (int l = 0; l < expected->GetLayerCount(); ++l) {
    KFbxLayer* a = expected->GetLayer(l);
    KFbxLayer* b = actual->GetLayer(l);
    G7ExpectSameElement(a->GetNormals(), b->GetNormals(), "normals");
    if (a->GetNormals() && b->GetNormals()) {
      // ASCII keeps the digits of its number format: relative 1e-12 at most.
      const std::vector<double> x = G7Vector4s(a->GetNormals()->GetDirectArray());
      const std::vector<double> y = G7Vector4s(b->GetNormals()->GetDirectArray());
      // Must be fatal: the loop indexes y with the size of x.
      ASSERT_EQ(x.size(), y.size());
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], x[i], 1e-12);
    }
    G7ExpectSameElement(a->GetUVs(), b->GetUVs(), "uvs");
    if (a->GetUVs() && b->GetUVs()) {
      // UV values and indices are compared exactly, without the tolerance the normals get.
      EXPECT_EQ(G7Vector2s(b->GetUVs()->GetDirectArray()), G7Vector2s(a->GetUVs()->GetDirectArray()));
      EXPECT_EQ(G7Ints(b->GetUVs()->GetIndexArray()), G7Ints(a->GetUVs()->GetIndexArray()));
    }
    G7ExpectSameElement(a->GetMaterials(), b->GetMaterials(), "materials");
    // For materials only the indices are compared, not the direct array.
    if (a->GetMaterials() && b->GetMaterials())
      EXPECT_EQ(G7Ints(b->GetMaterials()->GetIndexArray()), G7Ints(a->GetMaterials()->GetIndexArray()));
    // Textures are compared in the diffuse channel alone, and only by presence and mapping mode.
    const int channel = KFbxLayerElement::eDiffuseTextures;
    ASSERT_EQ(a->GetTextures(channel) == nullptr, b->GetTextures(channel) == nullptr);
    if (a->GetTextures(channel))
      EXPECT_EQ(b->GetTextures(channel)->GetMappingMode(), a->GetTextures(channel)->GetMappingMode());
  }
}

}  // namespace

// ReadObjects and ReadMeshBody each write a small file and hand it to ReadFile; the round-trip
// tests call ReadFile directly on the writer's output. The scenes are created on mManager and no
// helper here destroys them.
class KitFbx7ReaderGeometryTest : public KitFbx7ReaderFixture {
protected:
  // Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
  // value. The scene is therefore returned even when opening or reading failed, and callers have
  // to check the objects they look up in it.
  KFbxScene* ReadFile(const std::string& path) {
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) << reader->GetLastErrorText();
    reader->ReadOptions(true);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(reader->ReadDocument(scene)) << reader->GetLastErrorText();
    // The text has to be fetched while the reader still exists, that is before KFbxDelete.
    reader->GetWarningText(mWarnings);
    KFbxDelete(reader);
    return scene;
  }

  // A file of those object types (one each) and that "Objects" content.
  KFbxScene* ReadObjects(const std::vector<const char*>& types, const std::string& objects) {
    // The name is the same for each call, so a later call in the same test overwrites the earlier
    // file. That works because ReadFile is done with the file before it returns.
    const std::string path = (mDir / "objects.fbx").string();
    std::string definitions = "Definitions:  {\n";
    // The count stays 1 whatever the content holds: the attribute test passes five NodeAttribute
    // objects under one such entry and expects all of them to be read.
    for (const char* type : types)
      definitions += std::string("\tObjectType: \"") + type + "\" {\n\t\tCount: 1\n\t}\n";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReadFile opens it. The final brace closes whichever section is open last: a caller
    // may close "Objects" itself and begin another section, leaving that one to be closed here.
    std::ofstream(path, std::ios::binary) << G7kAsciiHead << definitions << "}\nObjects:  {\n" << objects << "}\n";
    return ReadFile(path);
  }

  // One "Geometry" object of sub-type "Mesh" with that block content.
  KFbxMesh* ReadMeshBody(const std::string& content) {
    // The content goes inside the Geometry block, so it has to bring its own closing braces for
    // nested blocks but not the one of the block itself.
    const std::string path = (mDir / "mesh.fbx").string();
    std::ofstream(path, std::ios::binary)
        << G7kAsciiHead << "Definitions:  {\n\tObjectType: \"Geometry\" {\n\t\tCount: 1\n\t}\n}\n"
        << "Objects:  {\n\tGeometry: 5, \"Geometry::M\", \"Mesh\" {\n"
        << content << "\t}\n}\n";
    KFbxScene* scene = ReadFile(path);
    // The file says "Geometry::M", but the object is looked up as "M": the class prefix is not
    // part of the name.
    KFbxObject* object = scene->FindSourceObjectByName(nullptr, "M");
    // Gives null both when the object is missing and when it is not a mesh, so callers need only
    // one ASSERT_NE before using the result.
    return object && object->Is(KFbxMesh::ClassId()) ? static_cast<KFbxMesh*>(object) : nullptr;
  }

  // Warning text of the last ReadFile. The polygon test reads several files in a row and expects
  // the warning of one file to be gone after the next.
  KString mWarnings;
};

// ---- The writer's meshes read back ---------------------------------------------------------

class KitFbx7ReaderMeshRoundTrip : public KitFbx7ReaderGeometryTest, public ::testing::WithParamInterface<int> {};

// Runs once per output format. Both scenes live side by side, and the meshes are matched by name,
// not by position.
TEST_P(KitFbx7ReaderMeshRoundTrip, RoadMeshesKeepPointsPolygonsAndLayers) {
  KFbxScene* written = kitfbx::MakeRoadSceneWithoutImage(mManager);
  const std::string path = WriteWith(written, "road.fbx", GetParam(), "FBX201200");
  KFbxScene* read = ReadFile(path);
  for (const char* name : {"GroundMesh", "BoxMesh"}) {
    SCOPED_TRACE(name);
    auto* expected = static_cast<KFbxMesh*>(written->FindSourceObjectByName(nullptr, name));
    KFbxObject* actual = read->FindSourceObjectByName(nullptr, name);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    // Needed before the static_cast below, which does not check the class itself.
    ASSERT_TRUE(actual->Is(KFbxMesh::ClassId()));
    G7ExpectSameMesh(expected, static_cast<KFbxMesh*>(actual));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbx7ReaderMeshRoundTrip,
                         ::testing::Values(KFbx7Writer::eASCII, KFbx7Writer::eBINARY),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names then end in Ascii or Binary instead of the parameter's
                           // position.
                           return info.param == KFbx7Writer::eASCII ? std::string("Ascii") : std::string("Binary");
                         });

// ---- Polygons and control points -------------------------------------------------------------

TEST_F(KitFbx7ReaderGeometryTest, PolygonVertexIndexCases) {
  // A negative index closes a polygon and stands for -index - 1, so -3 is vertex 2 and -1 is
  // vertex 0. "0,1,-3,2,3,-1" thus gives {0,1,2} and {2,3,0}.
  struct Case {
    const char* indices;
    std::vector<std::vector<int>> polygons;
  };
  // Each file has 15 coordinates, hence five control points and valid indices 0 to 4. -5 is vertex
  // 4, the last valid one, while 9 is outside.
  const Case cases[] = {
      {"0,1,-3,2,3,-1", {{0, 1, 2}, {2, 3, 0}}},
      {"0,1,-3,2,3", {{0, 1, 2}, {2, 3}}},  // an open last polygon keeps its vertices
      {"0,1,-3,3,-5", {{0, 1, 2}, {3, 4}}},
      {"0,9,-3,1,2,-4", {{1, 2, 3}}},  // a corner outside the mesh drops its polygon only
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indices);
    const std::string text = c.indices;
    // One more value than commas: "0,1,-3" has two commas and three values. Empty text has to be
    // handled apart, or it would count as one value.
    const size_t count = text.empty() ? 0 : std::count(text.begin(), text.end(), ',') + 1;
    KFbxMesh* mesh = ReadMeshBody(
        "\t\tVertices: *15 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0,2,2,2\n\t\t}\n"
        "\t\tPolygonVertexIndex: *" +
        std::to_string(count) + " {\n\t\t\ta: " + text + "\n\t\t}\n");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->ControlPointCount(), 5);
    EXPECT_EQ(G7Polygons(mesh), c.polygons);
    // Only the row with the 9 loses a polygon.
    const bool dropped = std::string(c.indices).find('9') != std::string::npos;
    // Checked in both directions: the warning must appear for the dropped polygon and must be
    // absent for the other rows, including the open last polygon and the empty list.
    EXPECT_EQ(std::string(mWarnings.Text()).find("1 polygon(s)") != std::string::npos, dropped) << mWarnings.Text();
  }
}

TEST_F(KitFbx7ReaderGeometryTest, VerticesRemainderIsIgnoredAndSubdivisionNeedsSmoothness) {
  // Five coordinates make one full point, 1,2,3, and leave 4 and 5 over. The negative preview
  // level is there to show that it reads as 0, while the render level of 3 is kept because a
  // smoothness is given.
  KFbxMesh* mesh = ReadMeshBody(
      "\t\tSmoothness: 2\n\t\tPreviewDivisionLevels: -4\n\t\tRenderDivisionLevels: 3\n\t\tPreserveBorders: 1\n"
      "\t\tVertices: *5 {\n\t\t\ta: 1,2,3,4,5\n\t\t}\n");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->ControlPointCount(), 1);
  EXPECT_EQ(mesh->ReadControlPoint(0)[2], 3.0);
  EXPECT_EQ(mesh->GetSmoothness(), 2);
  EXPECT_EQ(mesh->GetPreviewDivisionLevels(), 0);
  EXPECT_EQ(mesh->GetRenderDivisionLevels(), 3);
  EXPECT_TRUE(mesh->GetPreserveBorders());
  // The same render level without a "Smoothness" field: the level is not taken over and stays 0.
  mesh = ReadMeshBody("\t\tRenderDivisionLevels: 3\n");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRenderDivisionLevels(), 0);
}

// ---- Layers --------------------------------------------------------------------------------

TEST_F(KitFbx7ReaderGeometryTest, LayerEntriesWithoutElements) {
  // The layers refer to elements, but the mesh holds no element blocks at all. Material and
  // texture entries still produce an element, UV and normal entries leave the layer without one,
  // and the unknown type neither fails the read nor adds anything.
  KFbxMesh* mesh = ReadMeshBody(
      "\t\tLayer: 0 {\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"NoSuchElement\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t}\n"
      "\t\tLayer: 5 {\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t}\n");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetLayerCount(), 1);  // index 5 is beyond the two "Layer" fields: skipped
  KFbxLayer* layer = mesh->GetLayer(0);
  ASSERT_NE(layer->GetMaterials(), nullptr);
  // With no block to read from, the modes checked here are those the reader supplies itself.
  EXPECT_EQ(layer->GetMaterials()->GetMappingMode(), KFbxLayerElement::eAllSame);
  EXPECT_EQ(layer->GetMaterials()->GetReferenceMode(), KFbxLayerElement::eDirect);
  ASSERT_NE(layer->GetTextures(KFbxLayerElement::eDiffuseTextures), nullptr);
  EXPECT_EQ(layer->GetTextures(KFbxLayerElement::eDiffuseTextures)->GetMappingMode(), KFbxLayerElement::eAllSame);
  EXPECT_EQ(layer->GetUVs(), nullptr);
  EXPECT_EQ(layer->GetNormals(), nullptr);
}

TEST_F(KitFbx7ReaderGeometryTest, ElementsGoToTheirLayersInFileOrder) {
  // A printf pattern whose one %s is the element's name. Both copies carry the number 0, yet layer
  // 1 asks for TypedIndex 1 and has to get "second": the position among the blocks in the file
  // decides, not the number written on the block.
  const char* normal =
      "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"%s\"\n"
      "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Index\"\n"
      "\t\t\tNormals: *10 {\n\t\t\t\ta: 0,0,1,0,1,0,1,0,0,9\n\t\t\t}\n"
      "\t\t\tNormalsIndex: *2 {\n\t\t\t\ta: 2,1\n\t\t\t}\n\t\t}\n";
  // snprintf cuts silently at the buffer size. If the pattern grows past it, the block loses its
  // closing braces and the file no longer means what the test expects.
  char first[512], second[512];
  std::snprintf(first, sizeof first, normal, "first");
  std::snprintf(second, sizeof second, normal, "second");
  KFbxMesh* mesh = ReadMeshBody(
      std::string(first) + second +
      "\t\tLayerElementColor: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"ByPolygon\"\n"
      "\t\t\tReferenceInformationType: \"Index\"\n\t\t\tColors: *4 {\n\t\t\t\ta: 0.5,0.25,1,1\n\t\t\t}\n"
      "\t\t\tColorIndex: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
      "\t\tLayerElementSmoothing: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"soft\"\n"
      "\t\t\tSmoothing: *3 {\n\t\t\t\ta: 1,0,1\n\t\t\t}\n\t\t}\n"
      "\t\tLayerElementTexture: 0 {\n\t\t\tVersion: 101\n\t\t\tBlendMode: \"Screen\"\n\t\t\tTextureAlpha: 2\n\t\t}\n"
      "\t\tLayer: 0 {\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementColor\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementSmoothing\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t}\n"
      "\t\tLayer: 1 {\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 1\n\t\t\t}\n"
      "\t\t}\n");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetLayerCount(), 2);
  KFbxLayerElementNormal* n0 = mesh->GetLayer(0)->GetNormals();
  KFbxLayerElementNormal* n1 = mesh->GetLayer(1)->GetNormals();
  ASSERT_NE(n0, nullptr);
  ASSERT_NE(n1, nullptr);
  EXPECT_STREQ(n0->GetName(), "first");
  EXPECT_STREQ(n1->GetName(), "second");
  // The file's word is "ByVertice"; it maps to the control point mode.
  EXPECT_EQ(n0->GetMappingMode(), KFbxLayerElement::eByControlPoint);
  EXPECT_EQ(n0->GetReferenceMode(), KFbxLayerElement::eIndex);
  // 10 values: three normals, the remainder ignored; "Index" reads "NormalsIndex".
  EXPECT_EQ(G7Vector4s(n0->GetDirectArray()), (std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
  // The indices are kept as written, in file order, though there are three normals and only two
  // indices.
  EXPECT_EQ(G7Ints(n0->GetIndexArray()), (std::vector<int>{2, 1}));
  KFbxLayerElementVertexColor* colors = mesh->GetLayer(0)->GetVertexColors();
  ASSERT_NE(colors, nullptr);
  // Four values make one colour.
  EXPECT_EQ(colors->GetDirectArray().GetCount(), 1);
  EXPECT_EQ(colors->GetIndexArray().GetCount(), 0);  // "ColorIndex" needs "IndexToDirect"
  KFbxLayerElementSmoothing* smoothing = mesh->GetLayer(0)->GetSmoothing();
  ASSERT_NE(smoothing, nullptr);
  EXPECT_STREQ(smoothing->GetName(), "soft");
  // This block names neither a mapping nor a reference mode, and its values are still read.
  EXPECT_EQ(G7Ints(smoothing->GetDirectArray()), (std::vector<int>{1, 0, 1}));
  KFbxLayerElementTexture* texture = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
  ASSERT_NE(texture, nullptr);
  // "Screen" without a trailing tab gives 5, as in the blend mode rows of the parser table below.
  EXPECT_EQ(texture->GetBlendMode(), 5);
  // The file says 2; the alpha comes back as 1.0.
  EXPECT_EQ(texture->GetAlpha(), 1.0);
}

// The three parsers share one signature, so a function pointer in each row lets one table cover
// them all.
TEST(KitFbxReaderModes, ParsersFollowTheirTables) {
  struct Case {
    int (*parse)(const char*);
    const char* text;
    int value;
  };
  // Matching is exact. "allsame" differs from "AllSame" only in case and gives 0, the same as
  // empty text. For blend modes the trailing tab is part of the name: "Screen" with it gives 12,
  // without it 5, which is also the result for empty text. Trimming the input would change these
  // results.
  const Case cases[] = {
      {KFbxParseMappingMode, "ByVertice", 1},
      {KFbxParseMappingMode, "ByPolygonVertex", 2},
      {KFbxParseMappingMode, "ByPolygon", 3},
      {KFbxParseMappingMode, "ByEdge", 4},
      {KFbxParseMappingMode, "AllSame", 5},
      {KFbxParseMappingMode, "allsame", 0},
      {KFbxParseMappingMode, "", 0},
      {KFbxParseReferenceMode, "Index", 1},
      {KFbxParseReferenceMode, "IndexToDirect", 2},
      {KFbxParseReferenceMode, "Direct", 0},
      {KFbxParseBlendMode, "Add", 1},
      {KFbxParseBlendMode, "Screen\t", 12},
      {KFbxParseBlendMode, "Screen", 5},
      {KFbxParseBlendMode, "Hardlight\t", 17},
      {KFbxParseBlendMode, "MaxBlend", 30},
      {KFbxParseBlendMode, "", 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.parse(c.text), c.value) << c.text;
}

// ---- Models and node attributes ---------------------------------------------------------------

TEST_F(KitFbx7ReaderGeometryTest, ModelFieldsOutsideThePropertyBlock) {
  // The fields string varies per row; the rotation and the two multi fields are the same in each
  // file.
  struct Case {
    const char* fields;
    bool old;
    int shading;
    int culling;
  };
  // A model counts as old when its version is below 232 or missing: 231 and the row without
  // "Version" are old, 232 and 300 are not. Unknown shading letters and culling words, like Q and
  // "Sideways", fall back to 0 instead of failing the read.
  const Case cases[] = {
      {"\t\tVersion: 232\n", false, 0, 0},
      {"\t\tVersion: 231\n\t\tShading: T\n\t\tCulling: \"CullingOnCW\"\n", true, 4, 2},
      {"\t\tShading: W\n\t\tCulling: \"CullingOnCCW\"\n", true, 1, 1},
      {"\t\tVersion: 300\n\t\tShading: Q\n\t\tCulling: \"Sideways\"\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    KFbxScene* scene =
        ReadObjects({"Model"}, std::string("\tModel: 7, \"Model::N\", \"Null\" {\n") + c.fields +
                                   "\t\tPostTargetRotation: 1,2,3\n\t\tMultiLayer: 0\n\t\tMultiTake: 4\n\t}\n");
    KFbxObject* object = scene->FindSourceObjectByName(nullptr, "N");
    ASSERT_NE(object, nullptr);
    // The "Null" model has to arrive as a node before the cast below is valid.
    ASSERT_TRUE(object->Is(KFbxNode::ClassId()));
    auto* node = static_cast<KFbxNode*>(object);
    EXPECT_EQ(node->IsOldVersion(), c.old);
    EXPECT_EQ(node->GetShadingMode(), c.shading);
    EXPECT_EQ(node->GetCullingType(), c.culling);
    EXPECT_EQ(node->GetPostTargetRotation()[2], 3.0);
    EXPECT_FALSE(node->GetMultiLayer());
    EXPECT_EQ(node->GetMultiTake(), 4);
  }
}

TEST_F(KitFbx7ReaderGeometryTest, OldSkeletonsUnderANonSkeletonParentInheritRSrs) {
  // A under the root, B under A; both skeletons with inherit type 2.
  const auto bone = [](int id, const char* name, int version) {
    // Writes a model and its attribute, the attribute's id being the model's plus 100: model 5
    // gets attribute 105. The connections in the test are written out with these numbers, so
    // changing the offset means changing them too.
    return "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"LimbNode\" {\n\t\tVersion: " +
           std::to_string(version) +
           "\n\t\tProperties70:  {\n\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",2\n"
           "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n\t\t}\n\t}\n"
           "\tNodeAttribute: " +
           std::to_string(id + 100) + ", \"NodeAttribute::" + name + "\", \"LimbNode\" {\n\t\tTypeFlags: \"Skeleton\"\n\t}\n";
  };
  // Both files' models ask for type 2. A sits under the root, which is no skeleton, so versions
  // 231 and 100 turn it into 1, while version 232 keeps 2. B keeps 2 in each row, even at version
  // 231, because its parent A is a skeleton.
  const struct {
    int versionA, versionB;
    int inheritA, inheritB;
  } cases[] = {{231, 231, 1, 2}, {232, 231, 2, 2}, {100, 232, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.versionA) + " " + std::to_string(c.versionB));
    // The text closes "Objects" early and opens "Connections"; the brace added by ReadObjects then
    // ends that section. Each attribute is connected to its model, A to the root (id 0) and B to
    // A.
    KFbxScene* scene = ReadObjects({"Model", "NodeAttribute"},
                                   bone(5, "A", c.versionA) + bone(6, "B", c.versionB) +
                                       "}\nConnections:  {\n\tC: \"OO\",105,5\n\tC: \"OO\",106,6\n"
                                       "\tC: \"OO\",5,0\n\tC: \"OO\",6,5\n");
    ASSERT_NE(scene, nullptr);
    KFbxNode* a = scene->FindNode(KString("A"));
    KFbxNode* b = scene->FindNode(KString("B"));
    ASSERT_TRUE(a && b);
    // The expected types depend on this parentage and on the skeleton attribute checked next, so
    // both are confirmed first.
    ASSERT_EQ(b->GetParent(), a);
    ASSERT_TRUE(a->GetNodeAttribute() && a->GetNodeAttribute()->Is(KFbxSkeleton::ClassId()));
    // Starts at a value no row expects, so a call that leaves it untouched cannot pass for A.
    int inherit = -1;
    ASSERT_TRUE(a->GetTransformInheritType(inherit));
    EXPECT_EQ(inherit, c.inheritA);
    ASSERT_TRUE(b->GetTransformInheritType(inherit));
    EXPECT_EQ(inherit, c.inheritB);
  }
}

TEST_F(KitFbx7ReaderGeometryTest, AttributeLegacyFieldsAndDefaults) {
  // The camera position, the bone sizes and the marker colour stand in plain fields or nested
  // blocks rather than in a Properties70 block. The IK effector is empty so that only defaults can
  // show up on it.
  KFbxScene* scene = ReadObjects({"NodeAttribute"},
                                 "\tNodeAttribute: 21, \"NodeAttribute::Cam\", \"Camera\" {\n\t\tPosition: 1,2,3\n\t}\n"
                                 "\tNodeAttribute: 22, \"NodeAttribute::Ik\", \"IKEffector\" {\n\t}\n"
                                 "\tNodeAttribute: 23, \"NodeAttribute::Bone\", \"LimbNode\" {\n\t\tSize: 1.5\n\t}\n"
                                 "\tNodeAttribute: 24, \"NodeAttribute::Bone2\", \"LimbNode\" {\n"
                                 "\t\tProperties:  {\n\t\t\tSize: 1.5\n\t\t}\n\t}\n"
                                 "\tNodeAttribute: 25, \"NodeAttribute::Mark\", \"Marker\" {\n"
                                 "\t\tChannel: \"Color\" {\n\t\t\tChannel: \"X\" {\n\t\t\t\tDefault: 0.25\n\t\t\t}\n"
                                 "\t\t\tChannel: \"Z\" {\n\t\t\t\tDefault: 0.75\n\t\t\t}\n\t\t}\n\t}\n");
  // Uses EXPECT since it returns a value. A missing object yields an empty list, which makes the
  // comparison in the caller fail without dereferencing null.
  auto value = [&](const char* object, const char* property, int count) {
    KFbxObject* found = scene->FindSourceObjectByName(nullptr, object);
    EXPECT_NE(found, nullptr) << object;
    if (!found) return std::vector<double>();
    KFbxProperty p = found->FindPropertyByName(property);
    EXPECT_TRUE(p.IsValid()) << object << "." << property;
    double values[3] = {};
    // The buffer holds three doubles, so count may be 1 or 3 here: 3 passes code 14, and the other
    // case passes 12.
    p.GetValue(values, count == 3 ? 14 : 12);
    return std::vector<double>(values, values + count);
  };
  EXPECT_EQ(value("Cam", "Position", 3), (std::vector<double>{1, 2, 3}));
  // The file gives the camera only a position; this value and the audio colour are defaults.
  EXPECT_EQ(value("Cam", "OrthoZoom", 1), (std::vector<double>{1}));
  EXPECT_EQ(value("Cam", "AudioColor", 3), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(value("Ik", "IK Reach Translation", 1), (std::vector<double>{0}));
  EXPECT_EQ(value("Ik", "IK Reach Rotation", 1), (std::vector<double>{0}));
  // A "Size" directly in the attribute is multiplied by 100, 1.5 becoming 150. The next check
  // shows the same number inside a "Properties" block staying 1.5.
  EXPECT_EQ(value("Bone", "Size", 1), (std::vector<double>{150}));
  EXPECT_EQ(value("Bone2", "Size", 1), (std::vector<double>{1.5}));
  const std::vector<double> color = value("Mark", "Color", 3);
  // Must be fatal, because the list is empty when the marker was not found and is indexed right
  // after.
  ASSERT_EQ(color.size(), 3u);
  // The file sets only the X and Z channels, which become the first and third components; the
  // second is left unchecked.
  EXPECT_EQ(color[0], 0.25);
  EXPECT_EQ(color[2], 0.75);
}
