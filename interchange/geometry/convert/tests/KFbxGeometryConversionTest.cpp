// The geometry converter's triangulations, layer carry-over and node geometry replacement.

#include "interchange/geometry/convert/tests/KitConvertTestMeshes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Points = std::vector<std::array<double, 3>>;
using Polygons = std::vector<std::vector<int>>;

// The tests run the geometry converter on small meshes and compare the outcome with values worked
// out by hand. Two triangulations return a new mesh and leave the source alone:
// MakeTriangleMeshKeepEdges follows a fixed pattern, while MakeTriangleMesh looks at the shape of
// the polygon. Other calls change smoothing in place, replace the geometry on nodes or split a
// mesh by material. Test data often carries its own index in a value, so a result shows where it
// came from. The manager lives from SetUp to TearDown, and the derived fixtures below add mesh
// builders to it.
class KitGeometryConversionTest : public ::testing::Test {
protected:
  void SetUp() override { mManager = KFbxKitManager::Create(); }
  void TearDown() override { mManager->Destroy(); }

  KFbxMesh* MakeMesh(const Points& points, const Polygons& polygons, const std::vector<int>& materials = {}) {
    return KitMakeConvertMesh(mManager, "source", points, polygons, materials);
  }

  // Flattens the polygons into one list of control points, so in a triangle mesh triangle t takes
  // entries 3t to 3t + 2.
  static std::vector<int> Corners(KFbxMesh* mesh) {
    std::vector<int> out;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int k = 0; k < mesh->PolygonSize(p); ++k)
        out.push_back(mesh->PolygonVertexAt(p, k));
    return out;
  }

  // Copies the entries out, so the values can be compared as a vector and stay as they were when a
  // later conversion rewrites the element.
  static std::vector<int> Ints(KFbxLayerElementArray& array) {
    std::vector<int> out;
    for (int i = 0; i < array.GetCount(); ++i)
      out.push_back(array.GetIntAt(i));
    return out;
  }

  KFbxKitManager* mManager = nullptr;
};

// Unit square of z = 0 in counterclockwise order, and the L hexagon.
const Points kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Point 3 at (1, 1) is the inward corner. The area is 3: the lower bar gives 2 and the upper part
// 1.
const Points kLShape = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

// Signed area in the x-y plane, positive for counterclockwise corners seen from +z. Corners 0, 1,
// 2 of the unit square give 0.5 * (1 * 1 - 1 * 0) = 0.5. The z coordinate is ignored.
double TriangleArea(const Points& p, int a, int b, int c) {
  return 0.5 * ((p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[c][0] - p[a][0]) * (p[b][1] - p[a][1]));
}

TEST_F(KitGeometryConversionTest, StripPatternsAndKeptEdges) {
  struct Case {
    int n;
    std::vector<int> corners;
  };
  // The pattern depends only on the number of corners, and n corners give n - 2 triangles. For six
  // corners the cuts run 2-0, 0-3 and 3-5, zigzagging across the polygon instead of fanning out
  // from one corner.
  const Case cases[] = {{3, {0, 1, 2}}, {4, {0, 1, 2, 2, 3, 0}}, {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}}};
  for (const Case& c : cases) {
    Points points;
    std::vector<int> polygon;
    for (int k = 0; k < c.n; ++k) {
      points.push_back({std::cos(k * 2 * M_PI / c.n), std::sin(k * 2 * M_PI / c.n), 0});
      polygon.push_back(k);
    }
    KFbxMesh* source = MakeMesh(points, {polygon});
    KFbxGeometryConversion converter(mManager);
    KFbxMesh* result = converter.MakeTriangleMeshKeepEdges(source);
    EXPECT_EQ(result->GetPolygonCount(), c.n - 2) << c.n;
    EXPECT_EQ(Corners(result), c.corners) << c.n;
  }

  // One quad with its four sides as edges: the sides keep numbers 0-3, the
  // diagonal from corner 2 of the first triangle becomes edge 4.
  KFbxMesh* quad = MakeMesh(kQuad, {{0, 1, 2, 3}});
  // The source must have its edges before the conversion, otherwise there are no edge numbers to
  // keep.
  quad->RebuildEdges();
  ASSERT_EQ(quad->GetEdgeCount(), 4);
  KFbxGeometryConversion converter(mManager);
  KFbxMesh* result = converter.MakeTriangleMeshKeepEdges(quad);
  ASSERT_EQ(result->GetEdgeCount(), 5);
  const int expected[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 0}};
  for (int e = 0; e < 5; ++e) {
    // Starting from -1 makes the comparison fail if EdgeEnds leaves its outputs untouched.
    int a = -1, b = -1;
    result->EdgeEnds(e, a, b);
    EXPECT_EQ(a, expected[e][0]) << e;
    EXPECT_EQ(b, expected[e][1]) << e;
  }
}

TEST_F(KitGeometryConversionTest, GeometricTriangulationCoversThePolygon) {
  struct Case {
    const char* name;
    Points points;
    int triangles;  // expected by MakeTriangleMesh
  };
  // The L tests an inward corner in both windings. The collinear points enclose no area, so the
  // shape-based call returns no triangles for them, while the fixed pattern still returns two.
  const Case cases[] = {
      {"quad", kQuad, 2},
      {"L hexagon", kLShape, 4},
      // Seen from -z (clockwise from +z) and standing in the plane y = 0.
      {"L hexagon from below", {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}}, 4},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> polygon;
    for (int k = 0; k < int(c.points.size()); ++k)
      polygon.push_back(k);
    KFbxMesh* source = MakeMesh(c.points, {polygon});
    KFbxGeometryConversion converter(mManager);
    KFbxMesh* result = converter.MakeTriangleMesh(source);
    ASSERT_EQ(result->GetPolygonCount(), c.triangles) << c.name;
    // The result is a separate mesh; the source keeps its single polygon and is used again below.
    EXPECT_EQ(source->GetPolygonCount(), 1) << c.name;
    // Every triangle keeps the polygon's winding and the areas sum to the polygon's.
    double polygonArea = 0;
    // Sums the signed area edge by edge. The unit square gives 0.5 * (0 + 1 + 1 + 0) = 1, and the
    // L listed clockwise gives -3.
    for (size_t k = 0; k < c.points.size(); ++k) {
      const auto& a = c.points[k];
      const auto& b = c.points[(k + 1) % c.points.size()];
      polygonArea += 0.5 * (a[0] * b[1] - b[0] * a[1]);
    }
    double sum = 0;
    for (int t = 0; t < result->GetPolygonCount(); ++t) {
      const double area = TriangleArea(c.points, result->PolygonVertexAt(t, 0), result->PolygonVertexAt(t, 1),
                                       result->PolygonVertexAt(t, 2));
      // The sign is flipped for clockwise polygons, so one test covers both windings. Being
      // strict, it also rejects triangles without area.
      EXPECT_GT(area * (polygonArea < 0 ? -1 : 1), 0) << c.name << " triangle " << t;
      sum += area;
    }
    EXPECT_NEAR(sum, polygonArea, 1e-12) << c.name;
    // The strip triangulation never looks at the shape.
    EXPECT_EQ(converter.MakeTriangleMeshKeepEdges(source)->GetPolygonCount(), int(c.points.size()) - 2) << c.name;
  }
}

TEST_F(KitGeometryConversionTest, LayerDataFollowsTheTriangles) {
  // UVs by polygon vertex, index-to-direct 0..3; normals by polygon vertex, direct.
  KFbxMesh* quad = MakeMesh(kQuad, {{0, 1, 2, 3}});
  quad->AddUVElement("map1");
  quad->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eDiffuseTextures);
  KFbxLayerElementUV* uvs = quad->GetLayer(0)->GetUVs();
  // The first UV coordinate is the number of the corner, and the indices start out as 0 to 3.
  for (int k = 0; k < 4; ++k) {
    const int32_t index = k;
    uvs->GetIndexArray().Add(&index, 10);
    KFbxVector2 uv(k, 0);
    uvs->GetDirectArray().Add(&uv, 13);
  }
  KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(quad, "");
  normals->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  normals->SetReferenceMode(KFbxLayerElement::eDirect);
  quad->GetLayer(0)->SetNormals(normals);
  for (int k = 0; k < 4; ++k) {
    // The fourth component carries the corner number, which tells the otherwise equal normals
    // apart after the conversion.
    KFbxVector4 n(0, 0, 1, k);
    normals->GetDirectArray().Add(&n, 15);
  }
  KFbxGeometryConversion converter(mManager);
  for (bool keepEdges : {true, false}) {
    KFbxMesh* result = keepEdges ? converter.MakeTriangleMeshKeepEdges(quad) : converter.MakeTriangleMesh(quad);
    KFbxLayer* layer = result->GetLayer(0);
    // The corners' source positions: the triangles name control points 0-3
    // in the order of the corners they came from.
    std::vector<int> expected = Corners(result);
    // Corner k of the quad sits on control point k, so the triangles' point indices are also the
    // source corners. Taking them from the result lets one check serve both triangulations, which
    // may cut the quad along different diagonals.
    EXPECT_EQ(Ints(layer->GetUVs()->GetIndexArray()), expected) << keepEdges;
    // Indexed data grows only in the index array: the four UVs stay four while six indices refer
    // to them. Direct normals have no indices, so their values are repeated up to six.
    EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), 4);
    ASSERT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 6);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetVector4Copy(k)[3], expected[size_t(k)]) << k;
    // Only the fixed pattern promises this exact order of corners.
    if (keepEdges) EXPECT_EQ(expected, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  }

  // A pentagon with material index 5 gives three triangles of material 5.
  KFbxMesh* pentagon = MakeMesh({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {{0, 1, 2, 3, 4}}, {5});
  for (bool keepEdges : {true, false}) {
    KFbxMesh* result = keepEdges ? converter.MakeTriangleMeshKeepEdges(pentagon) : converter.MakeTriangleMesh(pentagon);
    KFbxLayerElementArray* indices = nullptr;
    // The call fills in the pointer; stopping here on failure keeps the next line from using a
    // null one.
    ASSERT_TRUE(result->GetMaterialIndexArray(&indices));
    EXPECT_EQ(Ints(*indices), (std::vector<int>{5, 5, 5})) << keepEdges;
  }
}

TEST_F(KitGeometryConversionTest, DirectMaterialsSwitchOnlyForTheCall) {
  KFbxMesh* quads =
      MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
  // Direct by polygon means polygon p uses entry p, and the index array is empty.
  KFbxLayerElementMaterial* direct = KFbxLayerElementMaterial::Create(quads, "");
  direct->SetMappingMode(KFbxLayerElement::eByPolygon);
  direct->SetReferenceMode(KFbxLayerElement::eDirect);
  quads->GetLayer(0)->SetMaterials(direct);
  // The second layer is indexed with 1, 0, so mixing it up with the first layer or with the
  // polygon numbers would show.
  const int second = quads->CreateLayer();
  KFbxLayerElementMaterial* indexed = KFbxLayerElementMaterial::Create(quads, "");
  indexed->SetMappingMode(KFbxLayerElement::eByPolygon);
  indexed->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  for (int32_t value : {1, 0})
    indexed->GetIndexArray().Add(&value, 10);
  quads->GetLayer(second)->SetMaterials(indexed);

  KFbxGeometryConversion converter(mManager);
  for (bool keepEdges : {true, false}) {
    KFbxMesh* result = keepEdges ? converter.MakeTriangleMeshKeepEdges(quads) : converter.MakeTriangleMesh(quads);
    // The source must be back in its first state after the call: direct, with no index entries
    // left behind. The second pass of the loop relies on this, as it converts the same mesh.
    EXPECT_EQ(direct->GetReferenceMode(), KFbxLayerElement::eDirect);
    EXPECT_EQ(direct->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(Ints(indexed->GetIndexArray()), (std::vector<int>{1, 0}));
    KFbxLayerElement* copied = result->GetLayer(0)->GetMaterials();
    EXPECT_EQ(copied->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
    // In the copy the implied numbers have become real indices, repeated for the triangles of a
    // quad: 0, 0 for the first and 1, 1 for the second.
    EXPECT_EQ(Ints(copied->GetIndexArray()), (std::vector<int>{0, 0, 1, 1})) << keepEdges;
    EXPECT_EQ(Ints(result->GetLayer(second)->GetMaterials()->GetIndexArray()), (std::vector<int>{1, 1, 0, 0}));
  }
}

TEST_F(KitGeometryConversionTest, NodeConversionReplacesSharedGeometry) {
  KFbxMesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 5}},
                            {{0, 1, 2, 3}, {1, 4, 5, 2}, {6, 0}});
  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* second = KFbxNode::Create(mManager, "second");
  first->SetNodeAttribute(mesh);
  second->SetNodeAttribute(mesh);
  // Counted after the nodes exist, so the comparison below sees only what the conversion itself
  // creates and destroys.
  const int objects = mManager->GetObjectCount();
  KFbxGeometryConversion converter(mManager);
  ASSERT_TRUE(converter.ConvertNodeToTriangles(first));
  // One mesh created, the old one destroyed; the two-corner polygon is dropped.
  EXPECT_EQ(mManager->GetObjectCount(), objects);
  // The old mesh is gone by now, so the test reads the geometry from the node and no longer
  // touches its first pointer.
  auto* result = static_cast<KFbxMesh*>(first->GetNodeAttribute());
  ASSERT_NE(result, nullptr);
  // Converting one node also switches the other node that shared the mesh; otherwise that node
  // would be left with a destroyed object.
  EXPECT_EQ(second->GetNodeAttribute(), result);
  // Two quads give two triangles apiece, and the polygon {6, 0} gives none.
  EXPECT_EQ(result->GetPolygonCount(), 4);
  EXPECT_TRUE(result->IsAllTriangles());

  // The conversion is refused when the node holds something other than a mesh and when it holds
  // nothing; swapping in a null geometry is refused as well.
  KFbxNode* cameraNode = KFbxNode::Create(mManager, "camera");
  cameraNode->SetNodeAttribute(KFbxCamera::Create(mManager, "camera"));
  EXPECT_FALSE(converter.ConvertNodeToTriangles(cameraNode));
  EXPECT_FALSE(converter.ConvertNodeToTriangles(KFbxNode::Create(mManager, "empty")));
  EXPECT_FALSE(converter.SwapNodeGeometry(KFbxNode::Create(mManager, "bare"), nullptr));
}

// Q0 and Q1 side by side under B: Q0-Q1 share edge 1, Q0-B edge 2, Q1-B edge 6.
class KitGeometrySmoothingTest : public KitGeometryConversionTest {
protected:
  // Edges are numbered as the polygons first meet them: 0 to 3 around Q0, 4 to 6 for the new sides
  // of Q1 and 7 to 9 for those of B, ten in all. The expected values in the tests depend on this
  // order of points and polygons.
  KFbxMesh* MakeThree() {
    KFbxMesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}},
                              {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 5, 6, 7}});
    mesh->RebuildEdges();
    return mesh;
  }
  // Takes one value per edge or per polygon, according to the mapping, and returns the element so
  // that a test can watch it change in place.
  KFbxLayerElementSmoothing* AddSmoothing(KFbxMesh* mesh, int mapping, const std::vector<int32_t>& values) {
    KFbxLayerElementSmoothing* element = KFbxLayerElementSmoothing::Create(mesh, "");
    element->SetMappingMode(mapping);
    element->SetReferenceMode(KFbxLayerElement::eDirect);
    for (int32_t v : values)
      element->GetDirectArray().Add(&v, 10);
    mesh->GetLayer(0)->SetSmoothing(element);
    return element;
  }
};

TEST_F(KitGeometrySmoothingTest, EdgesToGroupsAndBack) {
  struct Case {
    const char* name;
    std::vector<int32_t> edges;
    std::vector<int> masks;
    std::vector<int> back;
  };
  // In the first case B must share a bit with both quads while the quads share none: 1 & 3 = 1, 2
  // & 3 = 2 and 1 & 2 = 0. Going back, edge 1 stays hard, but the border edges change from 0 to 1
  // because their polygons now have a group. Without any smooth edge the masks are 0 and
  // everything stays hard.
  const Case cases[] = {
      {"Q0-Q1 hard, both to B smooth", {0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 2, 3}, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"only hard edges", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all smooth", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    KFbxMesh* mesh = MakeThree();
    // The value lists hold ten entries in edge order, so the test stops here if the numbering has
    // a different length.
    ASSERT_EQ(mesh->GetEdgeCount(), 10);
    KFbxLayerElementSmoothing* element = AddSmoothing(mesh, KFbxLayerElement::eByEdge, c.edges);
    KFbxGeometryConversion converter(mManager);
    ASSERT_TRUE(converter.EdgeSmoothingToGroups(mesh, 0)) << c.name;
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eByPolygon);
    EXPECT_EQ(Ints(element->GetDirectArray()), c.masks) << c.name;
    // Groups back to edges: a border edge is smooth when its polygon has a group.
    ASSERT_TRUE(converter.SmoothingGroupsToEdges(mesh, 0)) << c.name;
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eByEdge);
    EXPECT_EQ(Ints(element->GetDirectArray()), c.back) << c.name;
    // Wrong modes are refused.
    EXPECT_FALSE(converter.SmoothingGroupsToEdges(mesh, 0));
    // The smoothing sits on layer 0, so asking for layer 1 fails.
    EXPECT_FALSE(converter.EdgeSmoothingToGroups(mesh, 1));
  }
  // Masks 1 and 3 share a bit; 1 and 2 do not.
  KFbxMesh* mesh = MakeThree();
  KFbxLayerElementSmoothing* element = AddSmoothing(mesh, KFbxLayerElement::eByPolygon, {1, 2, 3});
  KFbxGeometryConversion converter(mManager);
  ASSERT_TRUE(converter.SmoothingGroupsToEdges(mesh, 0));
  const std::vector<int> values = Ints(element->GetDirectArray());
  // Starting from given masks 1, 2, 3: edge 1 lies between 1 and 2 and is hard, edge 2 between 1
  // and 3 and edge 6 between 2 and 3 are smooth.
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], 1);
  EXPECT_EQ(values[6], 1);
}

TEST_F(KitGeometrySmoothingTest, SmoothingSurvivesTriangulation) {
  KFbxMesh* mesh = MakeThree();
  AddSmoothing(mesh, KFbxLayerElement::eByEdge, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  KFbxGeometryConversion converter(mManager);
  for (bool keepEdges : {true, false}) {
    KFbxMesh* result = keepEdges ? converter.MakeTriangleMeshKeepEdges(mesh) : converter.MakeTriangleMesh(mesh);
    KFbxLayerElement* smoothing = result->GetLayer(0)->GetSmoothing();
    EXPECT_EQ(smoothing->GetMappingMode(), KFbxLayerElement::eByPolygon);
    // Smoothing by edge comes out as groups by polygon, and a triangle takes the mask of the
    // polygon it was cut from. Q0 and Q1 give two triangles each and B, with five corners, gives
    // three.
    EXPECT_EQ(Ints(smoothing->GetDirectArray()), (std::vector<int>{1, 1, 2, 2, 3, 3, 3})) << keepEdges;
  }
}

TEST_F(KitGeometrySmoothingTest, NormalsToEdges) {
  // Two triangles sharing edge 1-2; normals per corner, equal at the shared points.
  struct Case {
    const char* name;
    int mapping;
    std::vector<std::array<double, 3>> normals;
    std::vector<int> edges;
  };
  // Edge 1 joins points 1 and 2, which are corners 1 and 2 of the first triangle and corners 4 and
  // 3 of the second. It is smooth only when both pairs of normals agree; a change of 0.5 in one
  // component is enough to make it hard. Border edges are hard with per-corner normals but smooth
  // with normals by control point.
  const Case cases[] = {
      {"by control point",
       KFbxLayerElement::eByControlPoint,
       {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
       {1, 1, 1, 1, 1}},
      {"equal at shared corners",
       KFbxLayerElement::eByPolygonVertex,
       {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {0, 1, 0, 0, 0}},
      {"differs at one shared corner",
       KFbxLayerElement::eByPolygonVertex,
       {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0.5}, {0, 1, 0}, {0, 0, 1}},
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    KFbxMesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(c.mapping);
    normals->SetReferenceMode(KFbxLayerElement::eDirect);
    for (const auto& n : c.normals) {
      KFbxVector4 v(n[0], n[1], n[2], 0);
      normals->GetDirectArray().Add(&v, 15);
    }
    mesh->GetLayer(0)->SetNormals(normals);
    KFbxGeometryConversion converter(mManager);
    ASSERT_TRUE(converter.NormalsToEdgeSmoothing(mesh)) << c.name;
    // The test builds no edges itself, so they are counted only after the call.
    ASSERT_EQ(mesh->GetEdgeCount(), 5);
    KFbxLayerElement* smoothing = mesh->GetLayer(0)->GetSmoothing();
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(smoothing->GetMappingMode(), KFbxLayerElement::eByEdge);
    EXPECT_EQ(Ints(smoothing->GetDirectArray()), c.edges) << c.name;
  }
}

// Unit cube of 8 corners and 6 quads with the given material per face; UVs
// by polygon vertex (index-to-direct, corner k of a face uses UV k) and
// normals by control point, on a node named "cube" with materialCount materials.
class KitGeometrySplitTest : public KitGeometryConversionTest {
protected:
  // Bit 0 of a point's index is its x, bit 1 its y and bit 2 its z, so point 5 is at (1, 0, 1) and
  // an index can be recovered as x + 2y + 4z. An empty slot is no obstacle: face materials may
  // name an index that the node has no material for. Every call makes a new node and points mNode
  // at it.
  KFbxMesh* MakeCube(const std::vector<int>& materials, int materialCount) {
    Points points;
    for (int i = 0; i < 8; ++i)
      points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    KFbxMesh* mesh = MakeMesh(
        points, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}, materials);
    mesh->AddUVElement("map1");
    mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eDiffuseTextures);
    KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    for (int k = 0; k < 4; ++k) {
      KFbxVector2 uv(k, 10);
      uvs->GetDirectArray().Add(&uv, 13);
    }
    for (int c = 0; c < 24; ++c) {
      const int32_t index = c % 4;
      uvs->GetIndexArray().Add(&index, 10);
    }
    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(KFbxLayerElement::eByControlPoint);
    normals->SetReferenceMode(KFbxLayerElement::eDirect);
    for (int i = 0; i < 8; ++i) {
      // The fourth component holds the point's index, which lets a split mesh prove that a normal
      // moved along with its point.
      KFbxVector4 n(0, 0, 0, i);
      normals->GetDirectArray().Add(&n, 15);
    }
    mesh->GetLayer(0)->SetNormals(normals);
    mNode = KFbxNode::Create(mManager, "cube");
    for (int k = 0; k < materialCount; ++k)
      mNode->AddMaterial(KFbxSurfaceMaterial::Create(mManager, ("m" + std::to_string(k)).c_str()));
    mNode->SetNodeAttribute(mesh);
    return mesh;
  }
  KFbxNode* mNode = nullptr;
};

TEST_F(KitGeometrySplitTest, OneMeshPerMaterial) {
  struct Case {
    const char* name;
    std::vector<int> materials;
    int materialCount;
    std::vector<std::vector<int>> faces;  // per split mesh, its corners
  };
  // A part numbers its points in the order its faces first use them. For material 1 in the first
  // case, face {2, 6, 7, 3} becomes 0, 1, 2, 3, and {0, 4, 6, 2} becomes 4, 5, 1, 0 because 6 and
  // 2 are already known. In the second case the faces with -1 and 7 go together into one extra
  // mesh after those of the two materials.
  const Case cases[] = {
      {"two materials",
       {0, 0, 0, 1, 1, 1},
       2,
       {{0, 1, 2, 3, 4, 5, 6, 7, 0, 3, 5, 4}, {0, 1, 2, 3, 4, 5, 1, 0, 6, 3, 2, 7}}},
      {"no material and an index past the materials",
       {0, -1, 1, 1, 7, 1},
       2,
       {{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 1, 7, 6, 2}, {0, 1, 2, 3, 4, 0, 3, 5}}},
  };
  for (const Case& c : cases) {
    KFbxMesh* cube = MakeCube(c.materials, c.materialCount);
    KFbxGeometryConversion converter(mManager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(cube)) << c.name;
    // The source mesh stays on the node as attribute 0 with all six faces, and the parts are added
    // behind it.
    ASSERT_EQ(mNode->GetNodeAttributeCount(), int(c.faces.size()) + 1) << c.name;
    EXPECT_EQ(mNode->GetNodeAttributeByIndex(0), cube);
    EXPECT_EQ(cube->GetPolygonCount(), 6);
    for (size_t k = 0; k < c.faces.size(); ++k) {
      auto* part = static_cast<KFbxMesh*>(mNode->GetNodeAttributeByIndex(int(k) + 1));
      EXPECT_STREQ(part->GetName(), ("cube_" + std::to_string(k)).c_str());
      EXPECT_EQ(Corners(part), c.faces[k]) << c.name << " " << k;
      const int corners = int(c.faces[k].size());
      KFbxLayer* layer = part->GetLayer(0);
      // One material, its own index; one UV value per corner; one normal per point.
      EXPECT_EQ(layer->GetMaterials()->GetMappingMode(), KFbxLayerElement::eAllSame);
      EXPECT_EQ(Ints(layer->GetMaterials()->GetIndexArray()), std::vector<int>{int(k)});
      // UVs are written out per corner, with index q pointing at value q. Every face uses UVs 0 to
      // 3 in turn, so the value at corner q is q % 4.
      ASSERT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), corners);
      for (int q = 0; q < corners; ++q) {
        EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetIntAt(q), q);
        EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetVector2Copy(q)[0], q % 4);
      }
      ASSERT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), part->GetControlPointsCount());
      for (int p = 0; p < part->GetControlPointsCount(); ++p) {
        const KFbxVector4 point = part->ReadControlPoint(p);
        // The new numbering hides the old one, so the original index is rebuilt from the
        // coordinates and compared with the tag in the normal.
        const int original = int(point[0]) + 2 * int(point[1]) + 4 * int(point[2]);
        EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetVector4Copy(p)[3], original);
      }
    }
  }
}

TEST_F(KitGeometrySplitTest, NothingToSplitAndInstances) {
  KFbxGeometryConversion converter(mManager);
  // With a single material there is nothing to separate: the call reports success and adds no
  // attribute.
  KFbxMesh* single = MakeCube({0, 0, 0, 0, 0, 0}, 1);
  EXPECT_TRUE(converter.SplitMeshByMaterial(single));
  EXPECT_EQ(mNode->GetNodeAttributeCount(), 1);
  // Not on a node: refused.
  EXPECT_FALSE(converter.SplitMeshByMaterial(MakeMesh(kQuad, {{0, 1, 2, 3}})));

  // The alternating materials give two parts of three faces. MakeCube has also replaced mNode,
  // which from here on is the node of this second cube.
  KFbxMesh* shared = MakeCube({0, 1, 0, 1, 0, 1}, 2);
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  other->SetNodeAttribute(shared);
  ASSERT_TRUE(converter.SplitMeshByMaterial(shared));
  ASSERT_EQ(mNode->GetNodeAttributeCount(), 3);
  ASSERT_EQ(other->GetNodeAttributeCount(), 3);
  for (int k = 1; k < 3; ++k) {
    // Both nodes that share the source receive the same part objects, not a set of copies per
    // node.
    EXPECT_EQ(mNode->GetNodeAttributeByIndex(k), other->GetNodeAttributeByIndex(k));
    EXPECT_EQ(static_cast<KFbxMesh*>(other->GetNodeAttributeByIndex(k))->GetPolygonCount(), 3);
  }
}

}  // namespace
