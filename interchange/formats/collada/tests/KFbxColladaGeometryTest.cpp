// Geometry, effects, cameras and hostile documents of the COLLADA reader.
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A geometry "g" over positions (count points of 3) with the given primitives,
// instanced on node "n" with optional material bindings.
std::string GeometryTestScene(const std::string& positions, int count, const std::string& primitives,
                              const std::string& extraSources = "", const std::string& binding = "",
                              const std::string& libraries = "") {
  // The pieces land in a fixed order: libraries before the geometry library, extra sources before
  // <vertices>, primitives after it. The accessor count is written exactly as passed and is not
  // derived from the positions, so a test can make the two disagree, as the hostile row with nine
  // floats and a count of 2000000000 does. Arguments go in as raw XML, so a caller has to pass
  // well-formed fragments.
  return KitColladaTest::SceneDocument(
      libraries + "<library_geometries><geometry id=\"g\" name=\"G\"><mesh><source id=\"pos\"><float_array>" +
          positions + "</float_array><technique_common><accessor count=\"" + std::to_string(count) +
          "\" stride=\"3\"/></technique_common></source>" + extraSources +
          "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>" + primitives +
          "</mesh></geometry></library_geometries>",
      "<node id=\"n\"><instance_geometry url=\"#g\">" + binding + "</instance_geometry></node>");
}

// Points 0 to 3 are the corners of a unit square, and 4 and 5 extend it to x = 2. The quad 0 1 2 3
// and the triangle 1 4 5 therefore share point 1, and an index of 6 or more is past the source.
const char* const kGeometryTestSixPoints = "0 0 0 1 0 0 1 1 0 0 1 0 2 0 0 2 1 0";
// The six normals are equal, so a wrong index would not show in the values; the tests compare
// index lists instead. Valid indices run from 0 to 5.
const char* const kGeometryTestNormals =
    "<source id=\"nrm\"><float_array>0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1</float_array><technique_common>"
    "<accessor count=\"6\" stride=\"3\"/></technique_common></source>";

// Nested lists let one EXPECT_EQ compare polygon count, corner counts and corner order together. A
// polygon without corners stays in the result as an empty list, which the row with the short <p>
// relies on.
std::vector<std::vector<int>> GeometryTestPolygons(const KFbxMesh* mesh) {
  std::vector<std::vector<int>> polygons;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> corners;
    for (int c = 0; c < mesh->PolygonSize(p); ++c)
      corners.push_back(mesh->PolygonVertexAt(p, c));
    polygons.push_back(corners);
  }
  return polygons;
}

// Takes the array by non-const reference and copies its indices out in order, so that a failed
// comparison prints both lists.
std::vector<int> GeometryTestIndices(KFbxLayerElementArray& array) {
  std::vector<int> values;
  for (int i = 0; i < array.GetCount(); ++i)
    values.push_back(array.GetIntAt(i));
  return values;
}

class KFbxColladaGeometryTest : public KitColladaTest {
protected:
  // Null has several causes here: no node "n", a node without an attribute, or an attribute of
  // another class such as a line. Tests that expect a mesh therefore assert on the pointer before
  // using it.
  KFbxMesh* MeshOf(KFbxScene* scene) {
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    return node ? dynamic_cast<KFbxMesh*>(node->GetNodeAttribute()) : nullptr;
  }
};

// Each row gives the primitives, the polygons expected from them and the normal indices expected
// beside them. The first two rows share the same <p> numbers and swap the offsets: the even places
// hold 0 1 2 0 2 3 and the odd places 0 1 2 3 4 5, so which list becomes corners depends on the
// offset and not on the order of the inputs.
TEST_F(KFbxColladaGeometryTest, PrimitiveRows) {
  struct Row {
    const char* name;
    std::string primitives;
    std::vector<std::vector<int>> polygons;
    std::vector<int> normalIndices;
  };
  // In the short polylist, <vcount> asks for 4 + 3 + 3 = 10 corners and <p> has 6. The first
  // polygon is whole, the second keeps 2 corners and the third is kept empty, so the polygon count
  // still follows <vcount>. In the last row the second triangle uses vertex 9 and the third uses
  // normal 99; a bad index in either input drops the whole polygon, along with its normal indices.
  const Row rows[] = {
      {"triangles, VERTEX then NORMAL",
       "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"NORMAL\" "
       "source=\"#nrm\" offset=\"1\"/><p>0 0 1 1 2 2 0 3 2 4 3 5</p></triangles>",
       {{0, 1, 2}, {0, 2, 3}},
       {0, 1, 2, 3, 4, 5}},
      {"triangles, NORMAL then VERTEX",
       "<triangles count=\"2\"><input semantic=\"NORMAL\" source=\"#nrm\" offset=\"0\"/><input semantic=\"VERTEX\" "
       "source=\"#v\" offset=\"1\"/><p>0 0 1 1 2 2 0 3 2 4 3 5</p></triangles>",
       {{0, 1, 2}, {3, 4, 5}},
       {0, 1, 2, 0, 2, 3}},
      {"polylist vcount 4 3",
       "<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4 3</vcount>"
       "<p>0 1 2 3 1 4 5</p></polylist>",
       {{0, 1, 2, 3}, {1, 4, 5}},
       {}},
      {"polylist whose p ends early",
       "<polylist count=\"3\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4 3 3</vcount>"
       "<p>0 1 2 3 1 4</p></polylist>",
       {{0, 1, 2, 3}, {1, 4}, {}},
       {}},
      {"polygons, one per p",
       "<polygons count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p><p>3 4 5 0</p>"
       "</polygons>",
       {{0, 1, 2}, {3, 4, 5, 0}},
       {}},
      {"indices past their sources drop the polygon",
       "<triangles count=\"3\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"NORMAL\" "
       "source=\"#nrm\" offset=\"1\"/><p>0 0 1 1 2 2  0 0 9 1 2 2  0 0 1 1 2 99</p></triangles>",
       {{0, 1, 2}},
       {0, 1, 2}},
  };
  for (const Row& row : rows) {
    KFbxScene* scene = Read(GeometryTestScene(kGeometryTestSixPoints, 6, row.primitives, kGeometryTestNormals));
    KFbxMesh* mesh = MeshOf(scene);
    ASSERT_NE(mesh, nullptr) << row.name << "\n" << Messages();
    EXPECT_EQ(GeometryTestPolygons(mesh), row.polygons) << row.name;
    KFbxLayerElement* normals = mesh->GetLayer(0)->GetNormals();
    // An empty list means that the row has no NORMAL input, so there is nothing to compare. The
    // polygon check above has already run for it.
    if (row.normalIndices.empty()) continue;
    ASSERT_NE(normals, nullptr) << row.name;
    EXPECT_EQ(normals->GetMappingMode(), int(KFbxLayerElement::eByPolygonVertex));
    EXPECT_EQ(normals->GetReferenceMode(), int(KFbxLayerElement::eIndexToDirect));
    EXPECT_EQ(GeometryTestIndices(normals->GetIndexArray()), row.normalIndices) << row.name;
    // The source has a stride of 3, so the fourth component is filled in by the reader and has to
    // be 1. Index 5 is the last of the six normals, so this also shows that the direct array was
    // read to its end.
    EXPECT_EQ(normals->GetDirectArray().GetVector4Copy(5)[3], 1.0);
  }
  // This looks at the messages of the last read, so the row with indices past their sources has to
  // stay at the end of the table.
  EXPECT_TRUE(HasMessage("use indices past their sources and were dropped"));
}

// Geometry the reader leaves out is named in a warning; what it reads
// beside it stays.
TEST_F(KFbxColladaGeometryTest, UnreadGeometryIsNamed) {
  // The fragments are shared so that the rows differ just in the element that is not read. The
  // valid triangle stands after the unread element in some rows and before it in another, which
  // shows that reading goes on past the gap and that what was read earlier is kept.
  const std::string vertex = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
  const std::string triangle = "<triangles count=\"1\">" + vertex + "<p>0 1 2</p></triangles>";
  // The first row has nothing but a strip, so its polygon count is 0. In the last row <lines>
  // comes first and makes the geometry a line; the triangles after it are then the part left out,
  // and the warning names them.
  const struct {
    std::string primitives;
    const char* warning;
    int polygons;  // of the mesh read, -1 when the geometry is a line
  } rows[] = {
      {"<tristrips count=\"1\">" + vertex + "<p>0 1 2 3</p></tristrips>", "<tristrips> of mesh \"g\" is not read.", 0},
      {triangle + "<trifans count=\"1\">" + vertex + "<p>0 1 2 3</p></trifans>", "<trifans> of mesh \"g\"", 1},
      {"<polygons count=\"1\">" + vertex + "<ph><p>0 1 2 3</p><h>1 2 4</h></ph></polygons>" + triangle,
       "<ph> (polygons with holes) of <polygons> of mesh \"g\"", 1},
      {"<polylist count=\"1\">" + vertex + "<p>0 1 2</p></polylist>" + triangle,
       "<polylist> without <vcount> of mesh \"g\"", 1},
      {"<lines count=\"1\">" + vertex + "<p>0 1</p></lines>" + triangle, "<triangles> of mesh \"g\" is not read.", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.primitives);
    KFbxScene* scene = Read(GeometryTestScene(kGeometryTestSixPoints, 6, row.primitives));
    EXPECT_TRUE(HasMessage(row.warning)) << Messages();
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    // The node has to exist even when its geometry could not be read, since leaving out primitives
    // must not remove the node from the scene.
    ASSERT_NE(node, nullptr);
    if (row.polygons >= 0) {
      KFbxMesh* mesh = MeshOf(scene);
      // A count of 0 makes no claim about the mesh, which may be null or without polygons. Above
      // 0, the pointer is asserted before its polygons are counted.
      if (row.polygons > 0) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), row.polygons);
      }
    }
  }
  // Triangles alone: no warning.
  Read(GeometryTestScene(kGeometryTestSixPoints, 6, triangle));
  // A fresh read has its own messages, so the warnings of the rows above do not count here. The
  // short phrase is enough to catch a warning about any element.
  EXPECT_FALSE(HasMessage("is not read")) << Messages();
}

TEST_F(KFbxColladaGeometryTest, InputsMaterialsAndSets) {
  // Two materials over two effects of different shading, lambert and phong, so that the two
  // bindings lead to distinct materials on the node.
  const std::string materials =
      "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"t\"><lambert/></technique></profile_COMMON>"
      "</effect><effect id=\"e2\"><profile_COMMON><technique sid=\"t\"><phong/></technique></profile_COMMON>"
      "</effect></library_effects><library_materials><material id=\"mA\"><instance_effect url=\"#e\"/></material>"
      "<material id=\"mB\"><instance_effect url=\"#e2\"/></material></library_materials>";
  // Three UV pairs with a stride of 2. The last pair is 1 1, which is the one read back further
  // down.
  const std::string uvs =
      "<source id=\"uv\"><float_array>0 0 1 0 1 1</float_array><technique_common><accessor count=\"3\" "
      "stride=\"2\"/></technique_common></source>";
  // The symbols A and B match the material attributes of the <triangles> elements, and the targets
  // lead to the materials in the library.
  const std::string binding =
      "<bind_material><technique_common><instance_material symbol=\"A\" target=\"#mA\"/><instance_material "
      "symbol=\"B\" target=\"#mB\"/></technique_common></bind_material>";
  // The two primitives differ in their inputs, so the number of indices per corner differs too: 3
  // in the first and 2 in the second. The second <p>, 0 3 2 4 3 5, gives vertices 0 2 3 and
  // normals 3 4 5. Stepping through it with the first primitive's stride would mix the two up.
  const std::string primitives =
      "<triangles count=\"1\" material=\"A\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
      "semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" "
      "set=\"1\"/><p>0 0 0 1 1 1 2 2 2</p></triangles>"
      "<triangles count=\"1\" material=\"B\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
      "semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/><p>0 3 2 4 3 5</p></triangles>";
  KFbxScene* scene =
      Read(GeometryTestScene(kGeometryTestSixPoints, 6, primitives, kGeometryTestNormals + uvs, binding, materials));
  KFbxMesh* mesh = MeshOf(scene);
  ASSERT_NE(mesh, nullptr) << Messages();
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  // TEXCOORD is not common to both primitives: no layer 1, its indices skipped.
  EXPECT_EQ(mesh->GetLayerCount(), 1);
  KFbxLayerElement* material = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(material, nullptr);
  // With two primitives of different materials, the material is stored per polygon: polygon 0 came
  // from symbol A and has index 0, polygon 1 came from B and has index 1.
  EXPECT_EQ(material->GetMappingMode(), int(KFbxLayerElement::eByPolygon));
  EXPECT_EQ(GeometryTestIndices(material->GetIndexArray()), (std::vector<int>{0, 1}));
  // The normals 0 1 2 of the first primitive are followed by 3 4 5 of the second. This holds just
  // when the UV indices of the first one are stepped over and not taken for normals.
  EXPECT_EQ(GeometryTestIndices(mesh->GetLayer(0)->GetNormals()->GetIndexArray()),
            (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Find(scene->GetRootNode(), "n")->GetMaterialCount(), 2);
  // One primitive with a set-1 UV input: layer 1 holds it; one primitive: all same.
  scene = Read(GeometryTestScene(
      kGeometryTestSixPoints, 6,
      "<triangles count=\"1\" material=\"A\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
      "semantic=\"TEXCOORD\" source=\"#uv\" offset=\"1\" set=\"1\"/><p>0 0 1 1 2 2</p></triangles>",
      uvs, binding, materials));
  mesh = MeshOf(scene);
  ASSERT_NE(mesh, nullptr);
  // The set number chooses the layer: set 1 goes to layer 1, so there are two layers although
  // layer 0 has no UVs. The count is asserted first because layer 1 is dereferenced next.
  ASSERT_EQ(mesh->GetLayerCount(), 2);
  ASSERT_NE(mesh->GetLayer(1)->GetUVs(), nullptr);
  // Entry 2 is the pair 1 1, and its second component is the last float in the source.
  EXPECT_EQ(mesh->GetLayer(1)->GetUVs()->GetDirectArray().GetVector2Copy(2)[1], 1.0);
  // One primitive means one material for the whole mesh, so no index per polygon is needed. The
  // material stays on layer 0 even though the UVs are on layer 1.
  EXPECT_EQ(mesh->GetLayer(0)->GetMaterials()->GetMappingMode(), int(KFbxLayerElement::eAllSame));
}

TEST_F(KFbxColladaGeometryTest, LinesAndUnits) {
  // The pairs are 0-1, 1-2 and 5-6. The first two share point 1 and are joined into one run, 0 1
  // 2; the third starts elsewhere and makes a second run, 5 6.
  KFbxScene* scene = Read(GeometryTestScene(
      "0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0 6 0 0", 7,
      "<lines count=\"3\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 1 2 5 6</p></lines>"));
  auto* line = dynamic_cast<KFbxLine*>(Find(scene->GetRootNode(), "n")->GetNodeAttribute());
  ASSERT_NE(line, nullptr) << Messages();
  std::vector<int> points;
  for (int i = 0; i < line->GetIndexArraySize(); ++i)
    points.push_back(line->GetPointIndexAt(i));
  EXPECT_EQ(points, (std::vector<int>{0, 1, 2, 5, 6}));
  // End points are positions in the index array and not point numbers. In 0 1 2 5 6 the first run
  // ends at position 2 and the second at position 4, which holds point 6.
  ASSERT_EQ(line->GetEndPointCount(), 2);
  EXPECT_EQ(line->GetEndPointAt(0), 2);
  EXPECT_EQ(line->GetEndPointAt(1), 4);
  // A geometry in centimetres inside a document in metres.
  std::string text = GeometryTestScene(kGeometryTestSixPoints, 6,
                                       "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                       "<p>0 1 2</p></triangles>");
  // The unit has to be inside the <geometry> to apply to this geometry alone, so it is put right
  // before <mesh>. The 6 is the length of "<mesh>", which the new text ends with again.
  text.replace(text.find("<mesh>"), 6, "<asset><unit meter=\"0.01\"/></asset><mesh>");
  scene = Read(text);
  KFbxMesh* mesh = MeshOf(scene);
  ASSERT_NE(mesh, nullptr);
  // Control point 2 is 1 1 0 in the file. One centimetre in a document in metres is 1 * 0.01 =
  // 0.01.
  EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[2][0], 0.01);
}

// Each row has to leave the node without a mesh. In the second row the vertices are fine and just
// the NORMAL source is missing, yet the whole mesh is given up and not read without normals. In
// the third, a count of 0 wins over a <p> that does hold a triangle.
TEST_F(KFbxColladaGeometryTest, MeshFailures) {
  struct Row {
    const char* name;
    const char* primitives;
    const char* message;
  };
  const Row rows[] = {
      {"no VERTEX input",
       "<triangles count=\"1\"><input semantic=\"NORMAL\" source=\"#nrm\" offset=\"0\"/><p>0 1 2</p>"
       "</triangles>",
       "ERROR: No vertices defined in mesh "},
      {"missing source",
       "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
       "semantic=\"NORMAL\" source=\"#gone\" offset=\"1\"/><p>0 0 1 1 2 2</p></triangles>",
       "ERROR: source \"gone\" not found as <source> for <input>"},
      {"count 0",
       "<triangles count=\"0\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
       "</triangles>",
       nullptr},
  };
  for (const Row& row : rows) {
    KFbxScene* scene = Read(GeometryTestScene(kGeometryTestSixPoints, 6, row.primitives, kGeometryTestNormals));
    EXPECT_EQ(MeshOf(scene), nullptr) << row.name;
    // The row with count 0 has no message to look for, so a null here means that the text is not
    // checked.
    if (row.message) {
      EXPECT_TRUE(HasMessage(row.message)) << row.name << "\n" << Messages();
    }
  }
}

// The rows cover how the shading element picks the material class and how the opaque mode turns
// <transparent> into one colour. Each effect is bound through a material to a triangle, because
// the result is read from the node's material.
TEST_F(KFbxColladaGeometryTest, EffectRows) {
  struct Row {
    const char* name;
    const char* shading;
    bool phong;
    double transparent[3];
    const char* message;
  };
  // For RGB_ZERO the colour is scaled by the transparency: 0.5 * 0.8 = 0.4 in each channel. For
  // A_ZERO the alpha of 0.25 is used in all three channels and the white colour is ignored. An
  // unknown mode leaves 0 0 0 although the colour is white, and gives a warning.
  const Row rows[] = {
      {"blinn becomes Phong",
       "<blinn><diffuse><color>0.5 0.25 1 1</color></diffuse></blinn>",
       true,
       {0, 0, 0},
       "Warning: A <material> element with type \"blinn\" is converted to Phong material."},
      {"lambert specular",
       "<lambert><specular><color>1 1 1 1</color></specular></lambert>",
       false,
       {0, 0, 0},
       "Warning: Material parameter not supported: specular"},
      {"RGB_ZERO",
       "<phong><transparent opaque=\"RGB_ZERO\"><color>0.5 0.5 0.5 1</color></transparent>"
       "<transparency><float>0.8</float></transparency></phong>",
       true,
       {0.4, 0.4, 0.4},
       nullptr},
      {"RGB_ONE",
       "<phong><transparent opaque=\"RGB_ONE\"><color>0.5 0.5 0.5 1</color></transparent></phong>",
       true,
       {0.5, 0.5, 0.5},
       nullptr},
      {"A_ZERO",
       "<phong><transparent opaque=\"A_ZERO\"><color>1 1 1 0.25</color></transparent></phong>",
       true,
       {0.25, 0.25, 0.25},
       nullptr},
      {"invalid mode",
       "<phong><transparent opaque=\"BOGUS\"><color>1 1 1 1</color></transparent></phong>",
       true,
       {0, 0, 0},
       "Warning: Invalid opaque mode \"BOGUS\""},
  };
  for (const Row& row : rows) {
    const std::string libraries =
        std::string("<library_effects><effect id=\"e\" name=\"E\"><profile_COMMON><technique sid=\"t\">") +
        row.shading +
        "</technique></profile_COMMON></effect></library_effects><library_materials><material id=\"m\" "
        "name=\"Mat\"><instance_effect url=\"#e\"/></material></library_materials>";
    KFbxScene* scene = Read(GeometryTestScene(
        kGeometryTestSixPoints, 6,
        "<triangles count=\"1\" material=\"s\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
        "</triangles>",
        "",
        "<bind_material><technique_common><instance_material symbol=\"s\" target=\"#m\"/></technique_common>"
        "</bind_material>",
        libraries));
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    ASSERT_EQ(node->GetMaterialCount(), 1) << row.name << Messages();
    // This cast has to succeed for the phong rows as well, which works because the Phong class
    // derives from the Lambert class. The next check but one tells the two apart.
    auto* lambert = dynamic_cast<KFbxSurfaceLambert*>(node->GetMaterial(0));
    ASSERT_NE(lambert, nullptr);
    // The name comes from the <material>, "Mat", and not from the effect, which is called "E".
    EXPECT_STREQ(lambert->GetName(), "Mat");
    EXPECT_EQ(dynamic_cast<KFbxSurfacePhong*>(lambert) != nullptr, row.phong) << row.name;
    double rgb[3];
    lambert->TransparentColor.GetValue(rgb, eKFbxVector);
    // A small tolerance is used because 0.5 * 0.8 need not give the same double as the literal
    // 0.4.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(rgb[i], row.transparent[i], 1e-12) << row.name;
    if (row.message) {
      EXPECT_TRUE(HasMessage(row.message)) << row.name << "\n" << Messages();
    }
  }
}

// The libraries of a mesh material "m" (phong, through a sampler) and "m2"
// (lambert, naming the image) whose diffuse textures show one image.
std::string GeometryTestImageLibraries(const std::string& initFrom) {
  // Effect "e" reaches the image in three steps: texture "samp", its source "surf", and that
  // surface's "img". Effect "e2" names "img" directly and declares no parameters. The path goes
  // into the XML unescaped, so it has to be valid element text; percent escapes are left for the
  // reader to decode.
  return "<library_images><image id=\"img\"><init_from>" + initFrom +
         "</init_from></image></library_images><library_effects><effect id=\"e\"><profile_COMMON>"
         "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
         "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>"
         "<technique sid=\"t\"><phong><diffuse><texture texture=\"samp\" texcoord=\"UV\"/></diffuse></phong>"
         "</technique></profile_COMMON></effect><effect id=\"e2\"><profile_COMMON><technique sid=\"t\"><lambert>"
         "<diffuse><texture texture=\"img\"/></diffuse></lambert></technique></profile_COMMON></effect>"
         "</library_effects><library_materials><material id=\"m\"><instance_effect url=\"#e\"/></material>"
         "<material id=\"m2\"><instance_effect url=\"#e2\"/></material></library_materials>";
}

// A relative image path names a file beside the document: its file name is
// the document's folder joined with it, its relative file name the path.
TEST_F(KFbxColladaGeometryTest, TexturesAndImagePaths) {
  struct Row {
    const char* initFrom;
    const char* fileName;  // beside the document when relative
    const char* relativeName;
  };
  const std::string parent = mDir.parent_path().string();
  const Row rows[] = {{"file:///D|/maps/wood.png", "D:/maps/wood.png", "D:/maps/wood.png"},
                      {"./maps/wood%20a.png", "maps/wood a.png", "maps/wood a.png"},
                      {"../maps/wood.png", "../maps/wood.png", "../maps/wood.png"},
                      {"file:///home/maps/wood.png", "/home/maps/wood.png", nullptr},
                      {"file://server/wood.png", "server/wood.png", "server/wood.png"},
                      {"file://localhost/home/maps/wood.png", "/home/maps/wood.png", nullptr},
                      {"file:tex/brick%20x.png", "tex/brick x.png", "tex/brick x.png"},
                      {"file:/home/maps/wood.png", "/home/maps/wood.png", nullptr},
                      {" tex/brick x.png\n", "tex/brick x.png", "tex/brick x.png"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.initFrom);
    const std::string libraries = GeometryTestImageLibraries(row.initFrom);
    // The triangles carry no material attribute, so neither symbol is used by a primitive. Both
    // bound materials are still expected on the node, in the order of their bindings.
    KFbxScene* scene = Read(GeometryTestScene(
        kGeometryTestSixPoints, 6,
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>", "",
        "<bind_material><technique_common><instance_material symbol=\"s\" target=\"#m\"/><instance_material "
        "symbol=\"s2\" target=\"#m2\"/></technique_common></bind_material>",
        libraries));
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    ASSERT_EQ(node->GetMaterialCount(), 2) << Messages();
    auto* first = static_cast<KFbxSurfaceLambert*>(node->GetMaterial(0));
    auto* second = static_cast<KFbxSurfaceLambert*>(node->GetMaterial(1));
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    // The class handle limits the count to file textures connected to the diffuse colour. The
    // assertion on exactly one comes before the object is fetched and used.
    ASSERT_EQ(first->DiffuseColor.CountSourceObjects(&textureClass), 1) << row.initFrom;
    auto* texture = static_cast<KFbxFileTexture*>(first->DiffuseColor.GetSourceObject(&textureClass, 0));
    // A path counts as beside the document unless it starts with a slash or has a drive letter's
    // colon in second place. "/home/maps/wood.png" and "D:/maps/wood.png" are compared as they
    // stand; the rest are joined to the folder first.
    const bool beside = row.fileName[0] != '/' && row.fileName[1] != ':';
    // The join is normalised as text, without looking at the disk, so "../maps/wood.png" ends up
    // in "maps" beside the document's folder. No image file has to exist for these rows.
    EXPECT_EQ(std::string(texture->GetFileName()),
              beside ? (mDir / row.fileName).lexically_normal().string() : std::string(row.fileName));
    if (row.relativeName) EXPECT_STREQ(texture->GetRelativeFileName(), row.relativeName);
    // One image, one texture object for both effects.
    EXPECT_EQ(second->DiffuseColor.GetSourceObject(&textureClass, 0), texture);
  }
}

// Read from another folder, "./duckCM.tga" still names the image beside the
// document, or beside its "xml:base"; a base of another scheme leaves the
// path as written.
TEST_F(KFbxColladaGeometryTest, ImagePathsResolveAgainstTheDocumentNotTheWorkingFolder) {
  // The document goes to "models" and the read starts from "elsewhere". The folders are siblings,
  // so a path resolved against the wrong one gives a visibly different result.
  const std::filesystem::path models = mDir / "models", elsewhere = mDir / "elsewhere";
  std::filesystem::create_directories(models);
  std::filesystem::create_directories(elsewhere);
  // A base works like a URL: what follows its last slash is dropped, so "textures/scene.dae" and
  // "textures/" give the same file. "../shared%20maps/" is decoded and climbs out of "models",
  // while the relative name is still measured from the document's folder. For the http base, the
  // file name stays "duckCM.tga" and is not joined to any folder.
  const struct {
    const char* base;  // the root's xml:base, or none
    std::string fileName;
    const char* relativeName;
  } rows[] = {{nullptr, (models / "duckCM.tga").string(), "duckCM.tga"},
              {"textures/", (models / "textures/duckCM.tga").string(), "textures/duckCM.tga"},
              {"textures/scene.dae", (models / "textures/duckCM.tga").string(), "textures/duckCM.tga"},
              {"../shared%20maps/", (mDir / "shared maps/duckCM.tga").string(), "../shared maps/duckCM.tga"},
              {"file:///srv/maps/", "/srv/maps/duckCM.tga", nullptr},
              {"http://example.org/models/", "duckCM.tga", "duckCM.tga"}};
  // The working folder belongs to the whole process and not to this test, so the old one is kept
  // and set again after the loop.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.base ? row.base : "no base");
    std::string text = GeometryTestScene(
        kGeometryTestSixPoints, 6,
        "<triangles count=\"1\" material=\"s\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 "
        "2</p></triangles>",
        "",
        "<bind_material><technique_common><instance_material symbol=\"s\" target=\"#m\"/></technique_common>"
        "</bind_material>",
        GeometryTestImageLibraries("./duckCM.tga"));
    // The attribute is added to the root's start tag. The 9 is the length of "<COLLADA " with its
    // space, which the new text writes again before the base.
    if (row.base) text.replace(text.find("<COLLADA "), 9, std::string("<COLLADA xml:base=\"") + row.base + "\" ");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the same file. Each row overwrites the document of the row before.
    std::ofstream(models / "duck.dae", std::ios::binary) << text;
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    mReader = std::make_unique<KFbxColladaReader>(mManager, 0);
    // The document is opened by a path relative to "elsewhere", which is what sets the working
    // folder and the document's folder apart. The second call runs just when the first succeeded,
    // and a failure of either prints the reader's last error.
    ASSERT_TRUE(mReader->OpenFileByName("../models/duck.dae") && mReader->ReadDocument(scene))
        << mReader->GetLastErrorText();
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    ASSERT_EQ(node->GetMaterialCount(), 1) << Messages();
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    auto* texture = static_cast<KFbxFileTexture*>(
        static_cast<KFbxSurfaceLambert*>(node->GetMaterial(0))->DiffuseColor.GetSourceObject(&textureClass, 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetFileName()), row.fileName);
    if (row.relativeName) EXPECT_STREQ(texture->GetRelativeFileName(), row.relativeName);
  }
  std::filesystem::current_path(before);
}

// A -1 for the angle or the aperture mode marks a value that the row does not check. Whatever the
// projection, the look-at checks at the end of the loop run, so an unknown type or parameter must
// not cost the camera its position.
TEST_F(KFbxColladaGeometryTest, CameraRows) {
  struct Row {
    const char* name;
    const char* projection;
    int projectionType;
    double fieldOfView;
    int apertureMode;
    const char* message;
  };
  // One angle selects the mode that goes with it: 1 for <xfov> and 2 for <yfov>, with the angle in
  // FieldOfView. The unknown type falls back to projection type 0, the same as the perspective
  // rows, and says so in a warning.
  const Row rows[] = {
      {"xfov only", "<perspective><xfov>45</xfov></perspective>", 0, 45, 1, nullptr},
      {"yfov only", "<perspective><yfov>30</yfov></perspective>", 0, 30, 2, nullptr},
      {"ortho", "<orthographic><xmag>10</xmag></orthographic>", 1, -1, -1, nullptr},
      {"unknown type", "<fisheye/>", 0, -1, -1,
       "Warning: Unknown camera type: fisheye. Camera type will be set to Perspective."},
      {"unknown parameter", "<perspective><zoom>1</zoom></perspective>", 0, -1, -1,
       "Warning: Unrecognized camera parameter: zoom"},
  };
  for (const Row& row : rows) {
    const std::string libraries = std::string("<library_cameras><camera id=\"c\"><optics><technique_common>") +
                                  row.projection + "</technique_common></optics></camera></library_cameras>";
    // The <lookat> holds the eye 0 0 10, the target 0 0 0 and the up direction 0 1 0. The distance
    // from eye to target is therefore 10.
    KFbxScene* scene = Read(SceneDocument(
        libraries, "<node id=\"cam\"><lookat>0 0 10 0 0 0 0 1 0</lookat><instance_camera url=\"#c\"/></node>"));
    KFbxNode* node = Find(scene->GetRootNode(), "cam");
    auto* camera = dynamic_cast<KFbxCamera*>(node->GetNodeAttribute());
    ASSERT_NE(camera, nullptr) << row.name << Messages();
    EXPECT_EQ(camera->ProjectionType.GetInt(), row.projectionType) << row.name;
    if (row.fieldOfView >= 0) {
      EXPECT_DOUBLE_EQ(camera->FieldOfView.GetDouble(), row.fieldOfView) << row.name;
    }
    if (row.apertureMode >= 0) {
      EXPECT_EQ(camera->GetApertureMode(), row.apertureMode) << row.name;
    }
    if (row.projectionType == 1) {
      // The 10 is the <xmag> of the one orthographic row, so another such row with a different
      // magnification would need its own column.
      EXPECT_DOUBLE_EQ(camera->OrthoZoom.GetDouble(), 10.0);
    }
    if (row.message) {
      EXPECT_TRUE(HasMessage(row.message)) << row.name << Messages();
    }
    // The look-at: position, distance and the camera post-rotation.
    double position[3];
    camera->Position.GetValue(position, eKFbxVector);
    EXPECT_DOUBLE_EQ(position[2], 10.0);
    EXPECT_DOUBLE_EQ(camera->FocusDistance.GetDouble(), 10.0);
    // COLLADA cameras look down the negative Z axis and FBX cameras along positive X. The quarter
    // turn about Y on the node makes up for that difference.
    EXPECT_DOUBLE_EQ(node->GetPivotVector(0, KFbxPivotSet::ePostRotation)[1], -90.0);
  }
  // Both angles: each to its own axis, mode "Horizontal And Vertical".
  KFbxScene* scene = Read(SceneDocument(
      "<library_cameras><camera id=\"c\"><optics><technique_common><perspective><xfov>40</xfov><yfov>30</yfov>"
      "<aspect_ratio>2</aspect_ratio></perspective></technique_common></optics></camera></library_cameras>",
      "<node id=\"cam\"><instance_camera url=\"#c\"/></node>"));
  auto* camera = static_cast<KFbxCamera*>(Find(scene->GetRootNode(), "cam")->GetNodeAttribute());
  EXPECT_EQ(camera->GetApertureMode(), 0);
  // The angles and the aspect ratio do not fit each other: tan(20) / tan(15) is about 1.36, not 2.
  // All three are expected as written, so neither angle may be worked out from the other and the
  // ratio.
  EXPECT_DOUBLE_EQ(camera->FieldOfViewX.GetDouble(), 40.0);
  EXPECT_DOUBLE_EQ(camera->FieldOfViewY.GetDouble(), 30.0);
  // The ratio is width over height, so 2 means a height of half the width. The check compares the
  // two and does not depend on the width the reader picks.
  EXPECT_DOUBLE_EQ(camera->GetAspectHeight(), camera->GetAspectWidth() / 2);
  // Missing optics: an error and no camera.
  scene = Read(SceneDocument("<library_cameras><camera id=\"c\"/></library_cameras>",
                             "<node id=\"cam\"><instance_camera url=\"#c\"/></node>"));
  EXPECT_TRUE(HasMessage("ERROR: No <optics> element found for camera element with ID \"c\"."));
}

// The kit has no ambient light: each instance adds its colour to the
// scene's ambient colour, its node holds no light, and the light is named
// in one warning.
TEST_F(KFbxColladaGeometryTest, AmbientLightsAddUp) {
  // One light is instanced by two nodes, so the sum can be told from a plain assignment: 0.2 + 0.2
  // = 0.4, where assigning would leave 0.2.
  KFbxScene* scene = Read(SceneDocument(
      "<library_lights><light id=\"amb\"><technique_common><ambient><color>0.2 0.2 0.2</color></ambient>"
      "</technique_common></light></library_lights>",
      "<node id=\"a\"><instance_light url=\"#amb\"/></node><node id=\"b\"><instance_light url=\"#amb\"/></node>"));
  const KFbxColor ambient = scene->GetGlobalSettings()->GetAmbientColor();
  EXPECT_NEAR(ambient.mRed, 0.4, 1e-12);
  EXPECT_NEAR(ambient.mBlue, 0.4, 1e-12);
  // Alpha is not part of the sum and stays at 1, however many lights are added.
  EXPECT_EQ(ambient.mAlpha, 1.0);
  EXPECT_EQ(dynamic_cast<KFbxLight*>(Find(scene->GetRootNode(), "a")->GetNodeAttribute()), nullptr);
  const std::string messages = Messages();
  const std::string warning =
      "Warning: Light \"amb\" is an ambient light, which FBX has no light type for: its colour is added to the "
      "scene's ambient colour, and the nodes that hold it hold no light.";
  EXPECT_NE(messages.find(warning), std::string::npos) << messages;
  // The first and the last place where the text is found are the same, so it occurs once although
  // two nodes hold the light. The check before is needed, because for a missing text both searches
  // return npos and would be equal.
  EXPECT_EQ(messages.find(warning), messages.rfind(warning)) << messages;
}

TEST_F(KFbxColladaGeometryTest, HostileDocuments) {
  // The path goes into the external entity of the first row, and the file's text is the marker
  // searched for in the node name afterwards.
  const std::string secret = Write("secret.txt", "TOPSECRET");
  struct Row {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::string triangle =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
  // The index 2147483647 is the largest signed 32-bit value, so multiplying it by the stride
  // before a range check would overflow. The huge accessor count has the same trait: 2000000000 *
  // 3 does not fit in 32 bits, while the array holds nine floats. The next cases refer back to
  // themselves: node "loop" contains an instance of "loop", and controller "c" names itself as its
  // skin.
  const Row rows[] = {
      {"external entity naming a local file",
       "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY x SYSTEM \"file://" + secret +
           "\">]><COLLADA version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\"><node id=\"n\" "
           "name=\"&x;\"/></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
           "</scene></COLLADA>",
       nullptr},
      {"entities declared in the DTD",
       "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
       "<COLLADA version=\"1.4.1\"><asset><title>&b;</title></asset></COLLADA>",
       nullptr},
      {"p past the sources",
       GeometryTestScene("0 0 0 1 0 0 0 1 0", 3,
                         "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" "
                         "offset=\"0\"/><p>0 1 2147483647 -5 1 2</p></triangles>"),
       "use indices past their sources"},
      {"accessor counts above the arrays", GeometryTestScene("0 0 0 1 0 0 0 1 0", 2000000000, triangle), nullptr},
      {"instance_node of its own ancestor",
       SceneDocument("<library_nodes><node id=\"loop\"><node id=\"inner\"><instance_node url=\"#loop\"/></node>"
                     "</node></library_nodes>",
                     "<node id=\"first\"><instance_node url=\"#loop\"/></node>"),
       "instantiates itself through <instance_node>"},
      {"instance_controller of no controller",
       SceneDocument("", "<node id=\"n\"><instance_controller url=\"#nope\"/></node>"),
       "ERROR: No <controller> element with ID \"nope\" exists."},
      {"skin whose source is its own controller",
       SceneDocument("<library_controllers><controller id=\"c\"><skin source=\"#c\"/></controller>"
                     "</library_controllers>",
                     "<node id=\"n\"><instance_controller url=\"#c\"/></node>"),
       "ERROR: The controller \"c\" is its own source."},
      {"deep nesting",
       SceneDocument("",
                     [] {
                       std::string nodes;
                       // The start tags are written before any end tag, so each node is inside the
                       // one before and the depth is 600. Side by side, the same nodes would make
                       // a depth of one.
                       for (int i = 0; i < 600; ++i)
                         nodes += "<node>";
                       for (int i = 0; i < 600; ++i)
                         nodes += "</node>";
                       return nodes;
                     }()),
       "The node hierarchy is deeper than"},
  };
  for (const Row& row : rows) {
    bool ok = false;
    KFbxScene* scene = Read(row.text, &ok);
    // A null message marks a row where no particular text is required; the checks below still
    // apply to it.
    if (row.message) {
      EXPECT_TRUE(HasMessage(row.message)) << row.name << "\n" << Messages();
    }
    // Nothing of the local file reached the scene.
    KFbxNode* node = Find(scene->GetRootNode(), "n");
    // Several rows have no node "n", and a read that stopped early may leave none either, so its
    // absence is not a failure here.
    if (node) {
      EXPECT_EQ(std::string(node->GetName()).find("TOPSECRET"), std::string::npos) << row.name;
    }
    // The document info may be missing, so it is tested first. The limit on the title length
    // applies to each row that has one.
    if (scene->GetDocumentInfo()) {
      EXPECT_LT(scene->GetDocumentInfo()->mTitle.GetLen(), 100) << row.name;
    }
  }
}

// A <float_array> word that is no number ends or shifts the values read
// after it, so the read says which source and word; the number forms the
// scanner reads (signs, exponents, a comma between digits) say nothing.
TEST_F(KFbxColladaGeometryTest, WordsThatAreNoNumberAreNamed) {
  const std::string triangle =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
  // The shared start of the messages. "pos" is the id that the scene builder gives to the position
  // source, so the two have to change together.
  const std::string named = "The <float_array> of source \"pos\" holds ";
  // The rows are three points each, nine words in all, so the word count is right and just the
  // form of one word is wrong. "1-0" is one word because no space splits it. In the last row the
  // word has 3 + 70 = 73 bytes; the message quotes the first 60, which are the three escaped bytes
  // and 57 z's, and then puts "...". The cut counts bytes before they are escaped.
  const struct {
    const char* name;
    std::string positions;
    std::string message;  // empty: no such message
  } rows[] = {
      {"numbers", "0 0 0 +1 -0 .0 0e0 1.5E+2 -2,5", ""},
      {"nan", "0 0 0 nan 0 0 0 1 0", named + "\"nan\", which is no number: its values are not read right."},
      {"INF", "0 0 0 1 0 0 0 1 INF", named + "\"INF\", which is no number: its values are not read right."},
      {"point alone", "0 0 0 1 0 0 . 1 0", named + "\".\", which is no number: its values are not read right."},
      {"number run on", "0 0 0 1 0 0 0 1-0 0", named + "\"1-0\", which is no number: its values are not read right."},
      {"bytes other than ASCII", "0 0 0 1 0 0 0 1 \x7F\xC3\xA9" + std::string(70, 'z'),
       named + "\"\\x7F\\xC3\\xA9" + std::string(57, 'z') +
           "...\", which is no number: its values are not read right."},
  };
  for (const auto& row : rows) {
    Read(GeometryTestScene(row.positions, 3, triangle));
    // An empty message asks for the absence of the warning. The phrase searched for is the part
    // common to these messages, so a warning about any word would be caught.
    if (row.message.empty()) {
      EXPECT_EQ(Messages().find("which is no number"), std::string::npos) << row.name << "\n" << Messages();
    } else {
      EXPECT_TRUE(HasMessage(row.message)) << row.name << "\n" << Messages();
    }
  }
}

// A <p> that ends inside a corner or a triangle, or before its <vcount>
// does, is read as far as it goes and named once per mesh; whole ones say
// nothing.
TEST_F(KFbxColladaGeometryTest, PrimitivesCutShortAreNamed) {
  // The second input makes two numbers per corner. With it a <p> can end inside a corner, while
  // with the vertex input alone it can end just between corners.
  const std::string vertex = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
  const std::string normal = "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>";
  // Some counts: two triangles need 6 numbers and get 5; <vcount> 4 3 needs 7 and gets 6. An
  // offset of 5000 makes a corner 5001 numbers wide, so three numbers do not fill even one. In the
  // last row 0 0 1 and 1 1 2 2 3 both stop after a vertex without its normal, which makes two. A
  // <p> longer than <vcount> asks for is not cut and gives no message.
  const struct {
    const char* name;
    std::string primitives;
    int cut;  // 0: no message
  } rows[] = {
      {"whole triangles", "<triangles count=\"2\">" + vertex + "<p>0 1 2 0 2 3</p></triangles>", 0},
      {"whole polylist with more p than vcount",
       "<polylist count=\"1\">" + vertex + "<vcount>3</vcount><p>0 1 2 3</p></polylist>", 0},
      {"triangle cut", "<triangles count=\"2\">" + vertex + "<p>0 1 2 0 2</p></triangles>", 1},
      {"corner cut", "<triangles count=\"1\">" + vertex + normal + "<p>0 0 1 1 2</p></triangles>", 1},
      {"vcount past the p", "<polylist count=\"2\">" + vertex + "<vcount>4 3</vcount><p>0 1 2 3 1 4</p></polylist>", 1},
      {"input offset past the p",
       "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"5000\"/><p>0 1 2</p></triangles>", 1},
      {"two cut", "<polygons count=\"2\">" + vertex + normal + "<p>0 0 1</p><p>1 1 2 2 3</p></polygons>", 2},
  };
  for (const auto& row : rows) {
    // The normals source is passed for each row, so a row with the NORMAL input fails for its
    // short <p> and not for a missing source.
    Read(GeometryTestScene(kGeometryTestSixPoints, 6, row.primitives, kGeometryTestNormals));
    // The number at the start is how many <p> elements were cut in the mesh, so the row with two
    // expects one message with a 2 and not two messages.
    const std::string message = std::to_string(row.cut) +
                                " <p> element(s) of mesh \"g\" end short of the corners their inputs and counts ask "
                                "for: the file may be cut or damaged.";
    if (row.cut == 0) {
      // Just the middle of the sentence is searched for, so that a message with any count would
      // fail the whole rows.
      EXPECT_EQ(Messages().find("end short of"), std::string::npos) << row.name << "\n" << Messages();
    } else {
      EXPECT_TRUE(HasMessage(message)) << row.name << "\n" << Messages();
    }
  }
}

}  // namespace
