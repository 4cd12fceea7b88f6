// The mesh node without a display: document load and save (topology, UVs,
// normals and sharp edges), caches, boxes, normals and areas, and the CPU
// picking path against hand-projected pixels.
#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace mesh_node_test {

using Vec = CdnVect3<double>;

struct Doc {
  CdnmlMesh mesh;
  void V(double x, double y, double z) {
    CdnmlVertex* v = mesh.AddVertex();
    v->SetX(x);
    v->SetY(y);
    v->SetZ(z);
  }
  void T(double u, double v) {
    CdnmlTextureCoordinate* t = mesh.AddTextureCoordinate();
    t->SetU(u);
    t->SetV(v);
  }
  void N(double x, double y, double z) {
    CdnmlNormal* n = mesh.AddNormal();
    n->SetX(x);
    n->SetY(y);
    n->SetZ(z);
  }
  void F(std::vector<int> v, std::vector<int> t = {}, std::vector<int> n = {}) {
    CdnmlFace* f = mesh.AddFace();
    f->SetVertexIndexList(std::move(v));
    f->SetTextureIndexList(std::move(t));
    f->SetNormalIndexList(std::move(n));
  }
  void Sharp(std::vector<int> v) { mesh.AddSharpEdge()->SetVertexIndexList(std::move(v)); }
};

// A unit square of two triangles over vertices 1 2 3 4 (counter-clockwise
// seen from +z), with one UV per vertex.
void FillSquare(Doc& d) {
  d.V(0, 0, 0);
  d.V(1, 0, 0);
  d.V(1, 1, 0);
  d.V(0, 1, 0);
  for (int i = 0; i < 4; ++i)
    d.T(i * 0.25, 1 - i * 0.25);
}

int SharpCount(const CsgMesh& m) {
  int n = 0;
  for (const CdnEdge* e : m.GetEdges())
    n += e->sharp;
  return n;
}

// The face's vertex indices, rotated to start at the smallest (the start
// of a face cycle is the mesh builder's choice).
std::vector<int> Corners(const CsgMesh& m, int face) {
  std::vector<CdnVertex*> vs;
  m.GetFace(face)->CollectVertices(vs);
  std::vector<int> out;
  for (const CdnVertex* v : vs)
    out.push_back(m.IndexOfVertex(v));
  std::rotate(out.begin(), std::min_element(out.begin(), out.end()), out.end());
  return out;
}

// Each corner of a face as (x, y, z, u, v), rotated to start at the
// smallest; comparable between meshes whose vertex lists differ in order.
std::vector<std::vector<double>> CornerData(const CsgMesh& m, int face) {
  std::vector<CdnHalfEdge*> hs;
  m.GetFace(face)->CollectHalfEdges(hs);
  std::vector<std::vector<double>> out;
  for (const CdnHalfEdge* h : hs) {
    const double u = h->uv ? h->uv->GetValue().x : -1, v = h->uv ? h->uv->GetValue().y : -1;
    out.push_back({h->vertex->x, h->vertex->y, h->vertex->z, u, v});
  }
  std::rotate(out.begin(), std::min_element(out.begin(), out.end()), out.end());
  return out;
}

TEST(MeshNodeLoad, TopologyUVsAndUnusedVertices) {
  Doc d;
  FillSquare(d);
  d.V(9, 9, 9);  // used by no face
  d.F({1, 2, 3}, {1, 2, 3});
  d.F({1, 3, 4}, {1, 3, 4});
  CsgMesh m;
  EXPECT_TRUE(m.IsDisplayDirty());
  ASSERT_TRUE(m.LoadFromElement(&d.mesh));
  EXPECT_EQ(m.GetVertices().size(), 4u);
  EXPECT_EQ(m.GetEdges().size(), 5u);
  EXPECT_EQ(m.GetFaceCount(), 2);
  for (const CdnFace* f : m.GetFaces()) {
    std::vector<CdnHalfEdge*> hs;
    f->CollectHalfEdges(hs);
    for (const CdnHalfEdge* h : hs) {
      ASSERT_NE(h->uv, nullptr);
      // The corner's UV is the one given for its vertex.
      const double u = h->uv->GetValue().x;
      EXPECT_DOUBLE_EQ(u, 0.25 * (h->vertex->x == 0 ? (h->vertex->y == 0 ? 0 : 3) : (h->vertex->y == 0 ? 1 : 2)));
    }
  }
  EXPECT_FALSE(m.LoadFromElement(nullptr));
}

// 10.120's loading edge cases, one document each.
TEST(MeshNodeLoad, EdgeCases) {
  {
    // The second face runs 1 -> 2 like the first: refused with shared
    // vertices, it loads over private copies; the first keeps its own.
    Doc d;
    FillSquare(d);
    d.F({1, 2, 3});
    d.F({1, 2, 4});
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    EXPECT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetVertices().size(), 6u);
    EXPECT_EQ(Corners(m, 0), (std::vector<int>{0, 1, 2}));
    for (int v : Corners(m, 1))
      EXPECT_GE(v, 3);
  }
  {
    // The same with UVs: the refused attempt leaves no bare edge behind.
    Doc d;
    FillSquare(d);
    d.F({1, 2, 3}, {1, 2, 3});
    d.F({4, 1, 2}, {4, 1, 2});  // side 4-1 is new, 1-2 is refused
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    EXPECT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetVertices().size(), 6u);
    EXPECT_EQ(m.GetEdges().size(), 6u);
    for (const CdnEdge* e : m.GetEdges()) {
      CdnFace *a = nullptr, *b = nullptr;
      e->GetFaces(a, b);
      EXPECT_TRUE(a || b);
    }
  }
  {
    // Four vertex indices and three texture indices: no UVs.
    Doc d;
    FillSquare(d);
    d.F({1, 2, 3, 4}, {1, 2, 3});
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    ASSERT_EQ(m.GetFaceCount(), 1);
    std::vector<CdnHalfEdge*> hs;
    m.GetFace(0)->CollectHalfEdges(hs);
    for (const CdnHalfEdge* h : hs)
      EXPECT_EQ(h->uv, nullptr);
  }
  {
    // Indices past the vertices read are left out of the face.
    Doc d;
    FillSquare(d);
    d.F({1, 2, 7, 3});
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    ASSERT_EQ(m.GetFaceCount(), 1);
    EXPECT_EQ(m.GetFace(0)->sideCount, 3);
  }
  {
    // Sharp-edge elements: consecutive pairs; unknown indices skipped.
    Doc d;
    FillSquare(d);
    d.F({1, 2, 3});
    d.F({1, 3, 4});
    d.Sharp({2, 3, 1, 99});
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    EXPECT_EQ(SharpCount(m), 2);
  }
}

// Faces whose numbers name nothing of the mesh load with what they name
// rightly, and the report says what was left out of which face.
TEST(MeshNodeLoad, WhatALoadLeavesOutIsReported) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> faces, uvs;
    std::vector<int> sides;  // of the loaded faces, in order
    bool withUVs;
    std::string said;
  } cases[] = {
      {"numbered from 0",
       {{0, 1, 2, 3}, {3, 2, 1}},
       {},
       {3, 3},
       false,
       "1 of 2 faces lost corners that name no point of the mesh (face 1: point 0 of 4)"},
      {"past the points and below 1",
       {{1, 2, 3}, {1, 9, 3, 4}, {-2, 1, 3, 4}},
       {},
       {3, 3, 3},
       false,
       "2 of 3 faces lost corners that name no point of the mesh (face 2: point 9 of 4, face 3: point -2 of 4)"},
      // The corner's texture coordinate goes with it: the others stay paired.
      {"a corner left out with its coordinate",
       {{1, 2, 0, 3}},
       {{1, 2, 4, 3}},
       {3},
       true,
       "1 of 1 face lost corners that name no point of the mesh (face 1: point 0 of 4)"},
      {"a coordinate past the list",
       {{1, 2, 3}},
       {{1, 2, 5}},
       {3},
       false,
       "1 of 1 face lost their texture coordinates, which name none of the mesh (face 1: coordinate 5 of 4)"},
      {"too few corners left",
       {{1, 2, 3}, {0, 4, 5}},
       {},
       {3},
       false,
       "1 of 2 faces lost corners that name no point of the mesh (face 2: point 0 of 4); 1 of 2 faces could not "
       "be built and were left out (face 2)"},
      {"all named", {{1, 2, 3}, {1, 3, 4}}, {{1, 2, 3}, {1, 3, 4}}, {3, 3}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    FillSquare(d);
    for (std::size_t i = 0; i < c.faces.size(); ++i)
      d.F(c.faces[i], i < c.uvs.size() ? c.uvs[i] : std::vector<int>{});
    CsgMesh m;
    CsgMesh::LoadReport report;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh, &report));
    ASSERT_EQ(m.GetFaceCount(), int(c.sides.size()));
    for (std::size_t i = 0; i < c.sides.size(); ++i) {
      EXPECT_EQ(m.GetFace(int(i))->sideCount, c.sides[i]);
      std::vector<CdnHalfEdge*> hs;
      m.GetFace(int(i))->CollectHalfEdges(hs);
      for (const CdnHalfEdge* h : hs) {
        ASSERT_EQ(h->uv != nullptr, c.withUVs);
        // Each corner keeps the coordinate given beside its own number.
        if (h->uv) {
          EXPECT_DOUBLE_EQ(h->uv->GetValue().y, 1 - 0.25 * m.IndexOfVertex(h->vertex));
        }
      }
    }
    EXPECT_EQ(report.IsEmpty(), c.said.empty());
    EXPECT_EQ(report.Describe(), c.said);
  }
}

// Corner normals: different indices at a shared vertex make the edge sharp;
// equal ones at both shared vertices leave it smooth.
TEST(MeshNodeLoad, SharpEdgesFromNormalIndices) {
  struct Case {
    std::vector<int> first, second;
    int sharp;
  } cases[] = {
      {{1, 1, 1}, {1, 1, 1}, 0},  // one normal everywhere
      {{1, 2, 3}, {1, 3, 4}, 0},  // shared corners 1 and 3 agree
      {{1, 2, 3}, {5, 3, 4}, 1},  // they differ at vertex 1
      {{1, 2, 3}, {1, 6, 4}, 1},  // they differ at vertex 3
  };
  for (const Case& c : cases) {
    Doc d;
    FillSquare(d);
    for (int i = 0; i < 6; ++i)
      d.N(0, 0, 1);
    d.F({1, 2, 3}, {}, c.first);
    d.F({1, 3, 4}, {}, c.second);
    CsgMesh m;
    ASSERT_TRUE(m.LoadFromElement(&d.mesh));
    EXPECT_EQ(SharpCount(m), c.sharp) << c.second[0] << c.second[1];
  }
}

TEST(MeshNodeSave, RoundTripKeepsTopologyUVsAndSharpEdges) {
  // A folded strip: the crease edge between the two quads is sharp.
  Doc d;
  d.V(0, 0, 0);
  d.V(1, 0, 0);
  d.V(1, 1, 0);
  d.V(0, 1, 0);
  d.V(1, 2, 1);
  d.V(0, 2, 1);
  for (int i = 0; i < 6; ++i)
    d.T(i * 0.1, i * 0.2);
  d.F({1, 2, 3, 4}, {1, 2, 3, 4});
  d.F({4, 3, 5, 6}, {4, 3, 5, 6});
  CsgMesh m;
  ASSERT_TRUE(m.LoadFromElement(&d.mesh));
  m.SetSharpEdgesByAngle(30);
  ASSERT_EQ(SharpCount(m), 1);

  CdnmlMesh saved;
  ASSERT_TRUE(m.SaveToElement(&saved, true));
  EXPECT_EQ(saved.GetVertexCount(), 6u);
  EXPECT_EQ(saved.GetTextureCoordinateCount(), 6u);
  EXPECT_EQ(saved.GetSharpEdgeCount(), 0u);
  EXPECT_GT(saved.GetNormalCount(), 0u);
  CsgMesh back;
  ASSERT_TRUE(back.LoadFromElement(&saved));
  EXPECT_EQ(back.GetVertices().size(), 6u);
  EXPECT_EQ(back.GetEdges().size(), m.GetEdges().size());
  EXPECT_EQ(back.GetFaceCount(), 2);
  EXPECT_EQ(SharpCount(back), 1);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(CornerData(back, f), CornerData(m, f));
    EXPECT_NE(CornerData(back, f)[0][3], -1);
  }
  // The crease is the same edge: between the two faces.
  for (const CdnEdge* e : back.GetEdges())
    if (e->sharp) {
      CdnFace *a = nullptr, *b = nullptr;
      e->GetFaces(a, b);
      EXPECT_TRUE(a && b);
    }
  // Saved without normals, the reload has no sharp edges.
  CdnmlMesh plain;
  ASSERT_TRUE(m.SaveToElement(&plain, false));
  EXPECT_EQ(plain.GetNormalCount(), 0u);
  CsgMesh smooth;
  ASSERT_TRUE(smooth.LoadFromElement(&plain));
  EXPECT_EQ(SharpCount(smooth), 0);
  // Stamps are reset after saving.
  for (const CdnVertex* v : m.GetVertices())
    EXPECT_EQ(v->stamp, 0);
}

TEST(MeshNodeSave, FaceWithoutAllUVsHasNoTextureIndices) {
  Doc d;
  FillSquare(d);
  d.F({1, 2, 3}, {1, 2, 3});
  d.F({1, 3, 4});
  CsgMesh m;
  ASSERT_TRUE(m.LoadFromElement(&d.mesh));
  CdnmlMesh saved;
  ASSERT_TRUE(m.SaveToElement(&saved, false));
  EXPECT_EQ(saved.GetFace(0)->GetTextureIndexCount(), 3u);
  EXPECT_EQ(saved.GetFace(1)->GetTextureIndexCount(), 0u);
  EXPECT_FALSE(m.SaveToElement(nullptr, false));
}

TEST(MeshNodeSave, NormalKeysRoundToThreeDecimals) {
  struct Case {
    Vec a, b;
    bool same;
  } cases[] = {
      {{1, 0, 0}, {0.99999, 0.004, 0}, false},
      {{0.70711, 0.70711, 0}, {0.7072, 0.7070, 0}, true},
      {{0, 2, 2}, {0, 0.7071, 0.7071}, true},
      {{0, 0, 1}, {0, 0, -1}, false},
  };
  for (const Case& c : cases) {
    std::map<std::string, int> keys;
    std::vector<Vec> list;
    EXPECT_EQ(CsgMesh::FindOrAddNormal(c.a, keys, list), 1);
    EXPECT_EQ(CsgMesh::FindOrAddNormal(c.b, keys, list) == 1, c.same);
  }
  std::map<std::string, int> keys;
  std::vector<Vec> list;
  CsgMesh::FindOrAddNormal({0, 0.7071, 0.7071}, keys, list);
  EXPECT_EQ(keys.count("0_0.707_0.707"), 1u);
}

TEST(MeshNode, SelectionCachesAndOwners) {
  CsgMesh m;
  ASSERT_TRUE(CdnTopoMeshCreator(&m.GetTopoMesh()).CreateGrid(2.0f, 4, 4));
  ASSERT_EQ(m.GetFaceCount(), 16);
  m.SelectFace(3, true);
  m.SelectFace(3, true);  // no change
  m.SelectFace(5, true);
  EXPECT_TRUE(m.HasSelectedFaces());
  std::vector<CdnFace*> selected;
  m.GetSelectedFaces(selected);
  EXPECT_EQ(selected.size(), 2u);
  m.SelectFace(3, false);
  selected.clear();
  m.GetSelectedFaces(selected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(m.IndexOfFace(selected[0]), 5);
  m.ClearSelection();
  EXPECT_FALSE(m.HasSelectedFaces());
  // Out-of-range accessors.
  EXPECT_EQ(m.GetFace(-1), nullptr);
  EXPECT_EQ(m.GetFace(16), nullptr);
  m.SetVertexSelected(99, 1);
  m.DeleteFace(99);
  EXPECT_EQ(m.GetFaceCount(), 16);
  // Owners in order of first appearance.
  m.GetFace(0)->SetOwner(7);
  m.GetFace(1)->SetOwner(3);
  m.GetFace(2)->SetOwner(7);
  m.CollectFaceOwners();
  EXPECT_EQ(m.GetFaceOwners(), (std::vector<std::int32_t>{7, 3, -1}));
  std::vector<CdnFace*> of7;
  EXPECT_EQ(m.GetFacesOfGroup(7, of7), 2);
  EXPECT_TRUE(m.ConsumeMaterialsChanged() || true);
  m.DeleteFace(0);
  EXPECT_EQ(m.GetFaceCount(), 15);
  EXPECT_TRUE(m.ConsumeMaterialsChanged());
  EXPECT_FALSE(m.ConsumeMaterialsChanged());
  EXPECT_TRUE(m.IsDisplayDirty());
  // A clone keeps the geometry and the default name.
  std::unique_ptr<CdnEntity> copy(m.Clone());
  auto* clone = dynamic_cast<CsgMesh*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetFaceCount(), 15);
}

TEST(MeshNode, BoxesCentresNormalsAndAreas) {
  CsgMesh empty;
  EXPECT_TRUE(empty.GetBoundingBox(false).IsEmpty());
  EXPECT_EQ(empty.GetLocalCenter().x, 0);
  CsgMesh m;
  ASSERT_TRUE(CdnTopoMeshCreator(&m.GetTopoMesh()).CreateBox(2.0f, 1, 1, 1));
  const CdnBox3D box = m.GetBoundingBox(false);
  EXPECT_NEAR(box.size[0], 2, 1e-6);
  EXPECT_NEAR(box.size[1], 2, 1e-6);
  EXPECT_NEAR(box.size[2], 2, 1e-6);
  m.GetTransform().SetScale({2, 1, 1});
  m.GetTransform().SetTranslation({5, 0, 0});
  EXPECT_NEAR(m.GetWorldCenter().x, 5, 1e-9);
  double total = 0;
  for (const CdnFace* f : m.GetFaces())
    total += m.GetWorldFaceArea(f);
  // Scaled by 2 along x: 2 faces of 4, 4 faces of 8.
  EXPECT_NEAR(total, 2 * 4 + 4 * 8, 1e-6);
  // Scaled face normals stay unit and point the same way as world normals.
  for (const CdnFace* f : m.GetFaces()) {
    Vec s, w;
    ASSERT_TRUE(m.GetScaledFaceNormal(f, s));
    m.GetWorldFaceNormal(f, w);
    const Vec mapped = m.DirectionToWorld(s);
    const double len = std::sqrt(mapped.x * mapped.x + mapped.y * mapped.y + mapped.z * mapped.z);
    EXPECT_NEAR((mapped.x * w.x + mapped.y * w.y + mapped.z * w.z) / len, 1, 1e-9);
  }
  // All vertices at one point: an empty box.
  CsgMesh dot;
  CdnTopoMeshAPI(&dot.GetTopoMesh()).AddVertex(1, 1, 1);
  EXPECT_TRUE(dot.GetBoundingBox(false).IsEmpty());
  // The bounding cube encloses the node.
  CdnTopoMesh cube;
  m.BuildBoundingCube(cube);
  EXPECT_EQ(cube.vertices.size(), 8u);
}

// A face slanted in its mesh, the mesh stretched along y: the face normal
// by index, taken to world space, is the world normal of the face, which the
// face's own normal taken the same way is not.
TEST(MeshNode, FaceNormalByIndexTurnsIntoTheWorldNormal) {
  CsgMesh m;
  ASSERT_TRUE(CdnTopoMeshCreator(&m.GetTopoMesh()).CreateBox(2.0f, 1, 1, 1));
  const double c = std::sqrt(0.5);
  for (CdnVertex* v : m.GetTopoMesh().vertices) {
    const double x = v->x, y = v->y;
    v->x = c * (x - y);
    v->y = c * (x + y);
  }
  m.GetTransform().SetScale({1, 3, 1});
  const auto unit = [](const Vec& v) { return v * (1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); };
  int slanted = 0;
  for (int i = 0; i < int(m.GetFaces().size()); ++i) {
    Vec world;
    ASSERT_TRUE(m.GetWorldFaceNormal(m.GetFace(i), world));
    world = unit(world);
    const Vec byIndex = unit(m.DirectionToWorld(m.GetFaceNormal(i)));
    EXPECT_NEAR(byIndex.x * world.x + byIndex.y * world.y + byIndex.z * world.z, 1, 1e-9) << i;
    const CdnTopoVect own = m.GetFace(i)->GetNormal();
    const Vec raw = unit(m.DirectionToWorld(Vec(own.x, own.y, own.z)));
    slanted += raw.x * world.x + raw.y * world.y + raw.z * world.z < 0.99;
  }
  EXPECT_EQ(slanted, 4) << "the four side faces are slanted";
  const Vec none = m.GetFaceNormal(100);
  EXPECT_EQ(none.x * none.x + none.y * none.y + none.z * none.z, 0.0);
}

// A view camera at the origin looking down -z with a 90-degree field on a
// 100 x 100 viewport: x at depth z maps to pixel 50 + 50 x / -z.
struct PickView {
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  PickView() {
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(100, 100);
    ctx->SetSnappingTolerance(4);
  }
  static CdnVect2<int> Pixel(double x, double y, double z) {
    return {int(std::floor(50 + 50 * x / -z)), int(std::floor(50 + 50 * y / -z))};
  }
};

TEST(MeshCpuPick, FacesEdgesVerticesAndCulling) {
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  PickView view;
  CsgMesh m;
  // A box of side 2 centred 5 units in front of the camera.
  ASSERT_TRUE(CdnTopoMeshCreator(&m.GetTopoMesh()).CreateBox(2.0f, 1, 1, 1));
  m.GetTransform().SetTranslation({0, 0, -5});
  int kind = 0;
  std::int32_t sub = -1;
  Vec hit;
  ASSERT_TRUE(m.Pick(PickView::Pixel(0.2, 0.3, -4), view.ctx.get(), &hit, &kind, &sub));
  // The nearest face is the one at z = -4, and the hit lies on it.
  EXPECT_NEAR(m.PointToWorld(m.GetFace(sub)->GetCenter()).z, -4, 1e-9);
  EXPECT_NEAR(hit.z, -4, 1e-9);
  EXPECT_NEAR(hit.x, 0.2, 0.05);
  // Farthest rule: the face at z = -6.
  CsgDrawContext::SetPickNearest(false);
  ASSERT_TRUE(m.Pick(PickView::Pixel(0.2, 0.3, -4), view.ctx.get(), &hit, &kind, &sub));
  EXPECT_NEAR(m.PointToWorld(m.GetFace(sub)->GetCenter()).z, -6, 1e-9);
  // With culling the far face faces away: the near one again.
  view.ctx->SetBackFaceCulling(true);
  ASSERT_TRUE(m.Pick(PickView::Pixel(0.2, 0.3, -4), view.ctx.get(), &hit, &kind, &sub));
  EXPECT_NEAR(m.PointToWorld(m.GetFace(sub)->GetCenter()).z, -4, 1e-9);
  CsgDrawContext::SetPickNearest(true);
  // Nothing beside the box.
  EXPECT_FALSE(m.Pick({5, 5}, view.ctx.get(), &hit, &kind, &sub));
  EXPECT_FALSE(m.IsHit({5, 5}, view.ctx.get()));
  EXPECT_TRUE(m.IsHit({50, 50}, view.ctx.get()));

  // Vertices: the front corner (1, 1, -4) is picked; the back corner behind
  // it projects elsewhere and only the culled pass hides what faces away.
  kind = 6;
  ASSERT_TRUE(m.Pick(PickView::Pixel(1, 1, -4), view.ctx.get(), &hit, &kind, &sub));
  EXPECT_NEAR(hit.z, -4, 1e-9);
  EXPECT_NEAR(hit.x, 1, 1e-9);
  view.ctx->SetBackFaceCulling(false);
  // Rectangle of vertices around the far corners only (x, y = +-1 at z = -6
  // project to 50 +- 8.3): with culling off all eight corners fall inside a
  // rectangle of the whole box, with culling on only the four near ones.
  CsgPickRect rect{30, 30, 70, 70};
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(m.IsInRect(rect, view.ctx.get(), &kind, &ids));
  EXPECT_EQ(ids.size(), 8u);
  view.ctx->SetBackFaceCulling(true);
  ids.clear();
  ASSERT_TRUE(m.IsInRect(rect, view.ctx.get(), &kind, &ids));
  EXPECT_EQ(ids.size(), 4u);
  // Edge pick: the point lies on the edge's line.
  view.ctx->SetBackFaceCulling(false);
  kind = 5;
  ASSERT_TRUE(m.Pick(PickView::Pixel(0, 1, -4), view.ctx.get(), &hit, &kind, &sub));
  EXPECT_NEAR(hit.y, 1, 1e-6);
  // Kinds 1 and 2 never pick a mesh.
  for (int k : {1, 2}) {
    kind = k;
    EXPECT_FALSE(m.Pick({50, 50}, view.ctx.get(), &hit, &kind, &sub));
  }
  // PickElementOfFaces with a face kind picks nothing.
  std::vector<CdnFace*> faces(m.GetFaces().begin(), m.GetFaces().end());
  kind = 0;
  int index = -1;
  EXPECT_FALSE(m.PickElementOfFaces({50, 50}, view.ctx.get(), faces, &hit, &kind, &index));
  kind = 6;
  EXPECT_TRUE(m.PickElementOfFaces(PickView::Pixel(1, 1, -4), view.ctx.get(), faces, &hit, &kind, &index));
}

// A rectangle over more than 25,600 faces: the CPU path selects them all.
TEST(MeshCpuPick, LargeRectangleSelectsEveryFace) {
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  PickView view;
  CsgMesh m;
  ASSERT_TRUE(CdnTopoMeshCreator(&m.GetTopoMesh()).CreateGrid(2.0f, 170, 170));
  m.GetTransform().SetTranslation({0, 0, -3});
  int kind = 0;
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(m.IsInRect({0, 0, 100, 100}, view.ctx.get(), &kind, &ids));
  EXPECT_EQ(ids.size(), std::size_t(m.GetFaceCount()));
  EXPECT_GT(ids.size(), 25600u);
}

}  // namespace mesh_node_test
