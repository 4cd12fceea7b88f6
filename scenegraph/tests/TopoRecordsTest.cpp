// The half-edge records: wiring, walks, face geometry, sharpness and pools.
#include "TopoInvariants.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zp;

namespace {

CdnFace* RecordsQuad(CdnTopoMesh& mesh, std::vector<CdnVertex*>& corners) {
  corners = {new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(1, 1, 0), new CdnVertex(0, 1, 0)};
  return CdnTopoMeshAPI(&mesh).MakeFace(corners);
}

void ExpectVect(const CdnTopoVect& a, const CdnTopoVect& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST(TopoRecords, FaceOfOneOrTwoEdgesHasNoCycle) {
  CdnTopoMesh mesh;
  CdnVertex *a = new CdnVertex(0, 0, 0), *b = new CdnVertex(1, 0, 0), *c = new CdnVertex(0, 1, 0);
  mesh.vertices = {a, b, c};
  CdnEdge *ab = new CdnEdge(a, b), *bc = new CdnEdge(b, c);
  mesh.edges = {ab, bc};
  for (const std::vector<CdnEdge*>& sides : {std::vector<CdnEdge*>{ab}, std::vector<CdnEdge*>{ab, bc}}) {
    CdnFace* f = new CdnFace(sides);
    mesh.faces.push_back(f);
    EXPECT_EQ(f->firstHalfEdge, nullptr);
    EXPECT_EQ(f->sideCount, static_cast<int>(sides.size()));
    ExpectVect(f->GetCenter(), {0, 0, 0});
    EXPECT_EQ(f->GetArea(), 0.0);
    ExpectVect(f->GetCornerNormal(a), {0, 0, 0});
    std::vector<CdnVertex*> vs;
    std::vector<CdnEdge*> es;
    std::vector<CdnHalfEdge*> hs;
    std::vector<CdnFace*> ns;
    f->CollectVertices(vs);
    f->CollectEdges(es);
    f->CollectHalfEdges(hs);
    f->CollectNeighbours(ns);
    EXPECT_TRUE(vs.empty() && es.empty() && hs.empty() && ns.empty());
  }
  EXPECT_EQ(ab->halfEdge->face, nullptr);
}

TEST(TopoRecords, QuadCycleStartsWithTheHalfEdgeFromTheFirstCorner) {
  CdnTopoMesh mesh;
  std::vector<CdnVertex*> p = {new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(1, 1, 0),
                               new CdnVertex(0, 1, 0)};
  std::vector<CdnUV*> uvs;
  for (int i = 0; i < 4; ++i)
    uvs.push_back(new CdnUV({0.1 * i, 0.2 * i, 0}));
  CdnFace* f = CdnTopoMeshAPI(&mesh).MakeFace(p, uvs);
  ASSERT_NE(f, nullptr);
  mesh.uvs = uvs;
  std::vector<CdnVertex*> corners;
  f->CollectVertices(corners);
  EXPECT_EQ(corners, (std::vector<CdnVertex*>{p[1], p[2], p[3], p[0]}));
  EXPECT_EQ(f->firstHalfEdge->twin->vertex, p[0]);
  EXPECT_EQ(f->firstHalfEdge->vertex, p[1]);
  EXPECT_EQ(f->firstHalfEdge->uv, uvs[1]);
  ExpectVect(f->GetNormal(), {0, 0, 1});
  EXPECT_EQ(CheckTopoInvariants(mesh), "");
}

TEST(TopoRecords, CollinearCornersGiveZeroNormal) {
  CdnTopoMesh mesh;
  CdnFace* f = CdnTopoMeshAPI(&mesh).MakeFace(
      std::vector<CdnVertex*>{new CdnVertex(0, 0, 0), new CdnVertex(1, 1, 1), new CdnVertex(2, 2, 2)});
  ASSERT_NE(f, nullptr);
  ExpectVect(f->GetNormal(), {0, 0, 0});
  EXPECT_EQ(f->GetArea(), 0.0);
}

TEST(TopoRecords, AreasOfTrianglesAndConvexQuads) {
  CdnTopoMesh mesh;
  CdnTopoMeshAPI api(&mesh);
  CdnFace* triangle =
      api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(0, 0, 0), new CdnVertex(2, 0, 0), new CdnVertex(0, 2, 1)});
  const CdnTopoVect a(0, 0, 0), b(2, 0, 0), c(0, 2, 1);
  EXPECT_NEAR(triangle->GetArea(), 0.5 * (b - a).Cross(c - a).Length(), 1e-12);
  EXPECT_NEAR(CdnTriangleAreaAboutCentre(a, b, c), triangle->GetArea(), 1e-12);
  CdnFace* quad = api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(10, 0, 0), new CdnVertex(13, 0, 0),
                                                       new CdnVertex(12, 2, 0), new CdnVertex(10, 1, 0)});
  const double halves = CdnTriangleAreaAboutCentre({10, 0, 0}, {13, 0, 0}, {12, 2, 0}) +
                        CdnTriangleAreaAboutCentre({10, 0, 0}, {12, 2, 0}, {10, 1, 0});
  EXPECT_NEAR(quad->GetArea(), halves, 1e-12);
  EXPECT_NEAR(quad->GetArea(), 4.0, 1e-12);  // shoelace
}

TEST(TopoRecords, CornerNormalStopsAtSharpEdges) {
  CdnTopoMesh mesh;
  CdnTopoMeshCreator creator(&mesh);
  ASSERT_TRUE(creator.CreateGrid(2.0f, 2, 2));
  CdnVertex* centre = mesh.vertices[4];
  ExpectVect(centre->GetPosition(), {0, 0, 0});
  CdnFace* f = mesh.faces[0];
  ExpectVect(f->GetCornerNormal(centre), {0, 0, 4});            // the whole closed fan
  ExpectVect(f->GetCornerNormal(mesh.vertices[2]), {0, 0, 0});  // not a corner of f
  // An open fan at a boundary vertex: both neighbours of the top middle vertex.
  ExpectVect(f->GetCornerNormal(mesh.vertices[1]), {0, 0, 2});

  // A box corner: three faces; the two edges of one face at the corner made
  // sharp leave that face alone, one sharp edge still lets the walk round.
  CdnTopoMesh box;
  ASSERT_TRUE(CdnTopoMeshCreator(&box).CreateBox(2.0f, 1, 1, 1));
  CdnVertex* v = box.vertices[0];
  CdnFace* top = box.faces[0];
  ExpectVect(top->GetCornerNormal(v), v->GetNormal() * std::sqrt(3.0), 1e-12);
  CdnHalfEdge* in = top->GetHalfEdgeAt(v);
  in->edge->sharp = 1;
  ExpectVect(top->GetCornerNormal(v), v->GetNormal() * std::sqrt(3.0), 1e-12);
  in->next->edge->sharp = 1;
  ExpectVect(top->GetCornerNormal(v), top->GetNormal());
}

TEST(TopoRecords, ContainsPoint) {
  CdnTopoMesh mesh;
  CdnTopoMeshAPI api(&mesh);
  // L-shape in z = 0.
  CdnFace* l =
      api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(0, 0, 0), new CdnVertex(2, 0, 0), new CdnVertex(2, 1, 0),
                                           new CdnVertex(1, 1, 0), new CdnVertex(1, 2, 0), new CdnVertex(0, 2, 0)});
  // Square in the plane x = 5, tested in (y, z).
  CdnFace* side = api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(5, 0, 0), new CdnVertex(5, 1, 0),
                                                       new CdnVertex(5, 1, 1), new CdnVertex(5, 0, 1)});
  struct Case {
    CdnFace* face;
    CdnTopoVect point;
    bool inside;
  } cases[] = {
      {l, {0.5, 0.5, 0}, true},     {l, {1.5, 0.5, 0}, true},     {l, {0.5, 1.5, 0}, true},
      {l, {1.5, 1.5, 0}, false},                                                                // the notch
      {l, {1.0, 0.0, 0}, false},                                                                // on an edge
      {l, {1.0, 1.0, 0}, false},                                                                // the reflex corner
      {l, {0.0, 0.0, 0}, false},                                                                // a convex corner
      {l, {3.0, 0.5, 0}, false},    {side, {5, 0.5, 0.5}, true},  {side, {7, 0.5, 0.5}, true},  // x is dropped
      {side, {5, 1.5, 0.5}, false}, {side, {5, 1.0, 0.5}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.face->ContainsPoint(c.point), c.inside) << c.point;
}

TEST(TopoRecords, UpdateSharpnessByAngle) {
  CdnTopoMesh box, grid;
  ASSERT_TRUE(CdnTopoMeshCreator(&box).CreateBox(2.0f, 1, 1, 1));
  ASSERT_TRUE(CdnTopoMeshCreator(&grid).CreateGrid(2.0f, 2, 1));
  for (CdnEdge* e : box.edges) {
    e->UpdateSharpness(30.0);
    EXPECT_EQ(e->sharp, 1);
  }
  for (CdnEdge* e : grid.edges) {
    e->sharp = 7;
    e->UpdateSharpness(30.0);
    EXPECT_EQ(e->sharp, e->IsBoundary() ? 7 : 0);  // one face: unchanged
  }
}

TEST(TopoRecords, UpdateSharpnessSurvivesRoundedDotProducts) {
  // Coplanar triangles in a tilted plane whose unit normals' dot product
  // rounds above 1: the angle must still come out 0, not NaN.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  bool found = false;
  for (int attempt = 0; attempt < 200000 && !found; ++attempt) {
    CdnTopoMesh mesh;
    CdnTopoMeshAPI api(&mesh);
    CdnVertex* v[4];
    for (CdnVertex*& p : v) {
      const double x = u(rng), y = u(rng);
      p = new CdnVertex(x, y, 0.3 * x + 0.7 * y);
    }
    CdnFace* f1 = api.MakeFace(std::vector<CdnVertex*>{v[0], v[1], v[2]});
    CdnFace* f2 = api.MakeFace(std::vector<CdnVertex*>{v[2], v[1], v[3]});
    if (!f1 || !f2 || mesh.vertices.size() != 4) continue;
    if (f1->GetNormal().Dot(f2->GetNormal()) <= 1.0) continue;
    found = true;
    CdnEdge* shared = FindEdge(v[1], v[2]);
    ASSERT_NE(shared, nullptr);
    shared->UpdateSharpness(30.0);
    EXPECT_EQ(shared->sharp, 0);
  }
  ASSERT_TRUE(found) << "no rounded case found";
}

TEST(TopoRecords, PoolBlocksComeAndGo) {
  const CdnTopoPoolCounts start = CdnGetTopoPoolCounts();
  ASSERT_EQ(start.vertices, 0u) << "an earlier test leaked vertices";
  ASSERT_EQ(start.vertexBlocks, 0u);
  CdnVertex* a = new CdnVertex(0, 0, 0);
  CdnVertex* b = new CdnVertex(0, 0, 0);
  EXPECT_EQ(CdnGetTopoPoolCounts().vertexBlocks, 1u);
  delete a;
  CdnVertex* c = new CdnVertex(1, 1, 1);
  EXPECT_EQ(c, a);  // the front of the lowest block's free list
  delete b;
  delete c;
  EXPECT_EQ(CdnGetTopoPoolCounts().vertexBlocks, 0u);  // the last record freed the block
  std::vector<CdnVertex*> many;
  for (int i = 0; i < 1001; ++i)
    many.push_back(new CdnVertex(i, 0, 0));
  EXPECT_EQ(CdnGetTopoPoolCounts().vertexBlocks, 2u);
  EXPECT_EQ(CdnGetTopoPoolCounts().vertices, 1001u);
  // Freeing a record of the first block makes it the next one handed out.
  delete many[10];
  many[10] = new CdnVertex(0, 0, 0);
  EXPECT_EQ(CdnGetTopoPoolCounts().vertexBlocks, 2u);
  for (CdnVertex* v : many)
    delete v;
  EXPECT_EQ(CdnGetTopoPoolCounts().vertexBlocks, 0u);
}

TEST(TopoRecords, EdgesAroundInFanOrder) {
  CdnTopoMesh mesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&mesh).CreateGrid(2.0f, 2, 2));
  auto sharesFace = [](const CdnEdge* e1, const CdnEdge* e2) {
    CdnFace *a1, *a2, *b1, *b2;
    e1->GetFaces(a1, a2);
    e2->GetFaces(b1, b2);
    return (a1 && (a1 == b1 || a1 == b2)) || (a2 && (a2 == b1 || a2 == b2));
  };
  std::vector<CdnEdge*> around;
  mesh.vertices[4]->GetEdgesAround(around);  // interior
  ASSERT_EQ(around.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(sharesFace(around[i], around[(i + 1) % 4]));
  std::vector<CdnEdge*> listed;
  mesh.vertices[4]->GetEdges(listed);
  std::sort(listed.begin(), listed.end());
  std::vector<CdnEdge*> sorted = around;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, listed);

  around.clear();
  mesh.vertices[1]->GetEdgesAround(around);  // top middle: boundary
  ASSERT_EQ(around.size(), 3u);
  EXPECT_TRUE(around.front()->IsBoundary());
  EXPECT_TRUE(around.back()->IsBoundary());
  EXPECT_FALSE(around[1]->IsBoundary());
}

TEST(TopoRecords, FindFaceOfEdges) {
  CdnTopoMesh mesh;
  std::vector<CdnVertex*> corners;
  CdnFace* quad = RecordsQuad(mesh, corners);
  std::vector<CdnEdge*> sides;
  quad->CollectEdges(sides);
  EXPECT_EQ(FindFaceOfEdges(sides), quad);
  EXPECT_EQ(FindFaceOfEdges({sides[0]}), nullptr);
  EXPECT_EQ(GetSharedVertex(sides[0], sides[1]), corners[1]);
  EXPECT_EQ(GetSharedVertex(sides[0], sides[2]), nullptr);
  EXPECT_EQ(GetHalfEdgeEndingAt(sides[0], corners[1]), quad->firstHalfEdge);
  EXPECT_EQ(GetHalfEdgeEndingAt(sides[0], corners[2]), nullptr);
  EXPECT_EQ(FindEdge(corners[0], corners[2]), nullptr);
  EXPECT_EQ(FindEdge(corners[2], corners[1]), sides[1]);
}
