// Building meshes: faces over vertices and edges, their failures, and the
// generated grids, boxes and cubes (counts, orders, orientation), checked
// against an external reader too.
#include "TopoInvariants.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

using namespace zp;

namespace {

// Returns the corners in the order of the points, allocated one by one and owned by no mesh yet,
// so the caller has to hand them to a face or delete them.
std::vector<CdnVertex*> BuildCorners(std::initializer_list<CdnTopoVect> points) {
  std::vector<CdnVertex*> out;
  for (const CdnTopoVect& p : points)
    out.push_back(new CdnVertex(p.x, p.y, p.z));
  return out;
}

// Six loose corners for two unit squares side by side: p[0] to p[3] go round the left one, and
// p[1], p[5], p[4], p[2] go round the right one. The side p[1]-p[2] is common to both.
struct BuildQuads {
  CdnTopoMesh mesh;
  std::vector<CdnVertex*> p = BuildCorners({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}});
  // The body runs before the members are destroyed, so the mesh can still be asked which corners
  // it lists. Deleting a listed one here would leave the mesh with a dangling pointer.
  ~BuildQuads() {
    // Corners no face took stay with the caller.
    for (CdnVertex* v : p)
      if (mesh.IndexOfVertex(v) < 0) delete v;
  }
};

int BoundaryEdges(const CdnTopoMesh& mesh) {
  int count = 0;
  for (const CdnEdge* e : mesh.edges)
    count += e->IsBoundary() ? 1 : 0;
  return count;
}

// Every face normal points away from the centre of the mesh.
void ExpectOutward(const CdnTopoMesh& mesh) {
  // Takes the mean of the vertices as the inside point, so the check suits convex solids such as
  // the boxes and cubes here. The mesh must have vertices, as their count is the divisor.
  CdnTopoVect centre;
  for (const CdnVertex* v : mesh.vertices)
    centre += v->GetPosition();
  centre = centre / static_cast<double>(mesh.vertices.size());
  for (const CdnFace* f : mesh.faces)
    EXPECT_GT(f->GetNormal().Dot(f->GetCenter() - centre), 0.0) << "face " << f->GetCenter();
}

}  // namespace

TEST(TopoBuild, QuadsShareAnEdgeOnlyInOppositeDirections) {
  BuildQuads q;
  CdnTopoMeshAPI api(&q.mesh);
  // This face walks p0, p1, p2, p3 and so uses up the direction p1 -> p2. The refusals and the
  // accepted neighbour below all turn on that one side.
  CdnFace* first = api.MakeFace(std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2], q.p[3]});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(q.mesh.vertices, (std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2], q.p[3]}));
  EXPECT_EQ(q.mesh.edges.size(), 4u);

  // P1 -> P2 again in the same direction: refused, and this call's additions undone.
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{q.p[1], q.p[2], q.p[4]}), nullptr);
  // p[4] was new to the mesh in the refused call, so a count of four shows that it was taken off
  // the list again.
  EXPECT_EQ(q.mesh.vertices.size(), 4u);
  EXPECT_EQ(q.mesh.edges.size(), 4u);
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");

  // The same quad reversed: a face already lies on its edges.
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{q.p[3], q.p[2], q.p[1], q.p[0]}), nullptr);
  // Each side of the reversed quad runs in a free direction, so direction alone would not refuse
  // it; what does is that the four edges already carry a face over the same corners.
  EXPECT_EQ(q.mesh.faces.size(), 1u);
  EXPECT_EQ(q.mesh.edges.size(), 4u);

  // Walks the common side as p2 -> p1, the direction the first face left free. Two new corners
  // make 4 + 2 = 6 vertices, and three new sides beside the common one make 4 + 3 = 7 edges.
  CdnFace* second = api.MakeFace(std::vector<CdnVertex*>{q.p[2], q.p[1], q.p[5], q.p[4]});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(q.mesh.vertices.size(), 6u);
  EXPECT_EQ(q.mesh.edges.size(), 7u);
  EXPECT_FALSE(FindEdge(q.p[1], q.p[2])->IsBoundary());
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");

  // A failure after a new edge was made leaves the mesh as it was.
  std::vector<CdnVertex*> extra = BuildCorners({{5, 5, 0}});
  // The sides at extra[0] are new, while p1 -> p2 is taken by the first face. The undo therefore
  // has an edge to remove as well as a vertex.
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{extra[0], q.p[1], q.p[2]}), nullptr);
  EXPECT_EQ(q.mesh.vertices.size(), 6u);
  EXPECT_EQ(q.mesh.edges.size(), 7u);
  // Removing the edge from the mesh's list is not enough: a half-edge still recorded at the corner
  // would dangle once the edge is gone.
  EXPECT_TRUE(extra[0]->halfEdges.empty());
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
  // The refused corner is not in the mesh, so it still belongs to the test.
  delete extra[0];
}

// Vertices made with AddVertex are listed once, whether the face over them
// is made or refused (a refused face leaves them listed, as AddVertex put them).
TEST(TopoBuild, FacesOverAddedVerticesListEachVertexOnce) {
  // Runs the same steps through both MakeFace overloads, with and without texture coordinates, as
  // each must keep the vertex list free of duplicates.
  for (const bool withUVs : {false, true}) {
    SCOPED_TRACE(withUVs ? "with uvs" : "without uvs");
    CdnTopoMesh mesh;
    CdnTopoMeshAPI api(&mesh);
    std::vector<CdnVertex*> v = {api.AddVertex(0, 0, 0), api.AddVertex(1, 0, 0), api.AddVertex(1, 1, 0),
                                 api.AddVertex(0, 1, 0)};
    // Null entries stand for corners without a coordinate. The list holds four for triangles of
    // three corners, and a longer list is expected to pass, whereas a shorter one is refused in
    // RefusesListsThatMakeNoFace.
    const std::vector<CdnUV*> uvs(4, nullptr);
    auto make = [&](const std::vector<CdnVertex*>& corners) {
      return withUVs ? api.MakeFace(corners, uvs) : api.MakeFace(corners);
    };
    ASSERT_NE(make({v[0], v[1], v[2]}), nullptr);
    // The first triangle closes with v2 -> v0, so this one may use the diagonal as v0 -> v2.
    ASSERT_NE(make({v[0], v[2], v[3]}), nullptr);
    EXPECT_EQ(mesh.vertices, v);
    // The same side again is refused; the fifth vertex stays listed once.
    v.push_back(api.AddVertex(2, 2, 0));
    // The side v0 -> v1 belongs to the first triangle. Unlike the loose corners of the previous
    // test, v[4] was listed before the call, so the undo must not take it off.
    EXPECT_EQ(make({v[4], v[0], v[1]}), nullptr);
    EXPECT_EQ(mesh.vertices, v);
    EXPECT_EQ(CheckTopoInvariants(mesh), "");
  }
}

TEST(TopoBuild, RefusesListsThatMakeNoFace) {
  BuildQuads q;
  CdnTopoMeshAPI api(&q.mesh);
  // The vector types are spelled out because MakeFace takes vertices or edges, and a bare empty
  // list would not say which is meant.
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{}), nullptr);
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{q.p[0], q.p[1]}), nullptr);
  // Here p[1] occurs twice in one face; the next call gives one texture coordinate for three
  // corners.
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2], q.p[1]}), nullptr);
  EXPECT_EQ(api.MakeFace(std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2]}, std::vector<CdnUV*>{nullptr}), nullptr);
  EXPECT_EQ(api.MakeFace(std::vector<CdnEdge*>{}), nullptr);
  // With no corner listed, the fixture's destructor deletes all six.
  EXPECT_TRUE(q.mesh.vertices.empty());
  EXPECT_TRUE(q.mesh.edges.empty());
}

TEST(TopoBuild, CornersGetTheirTextureCoordinates) {
  BuildQuads q;
  std::vector<CdnUV*> uvs;
  for (int i = 0; i < 4; ++i)
    uvs.push_back(new CdnUV({static_cast<double>(i), 0, 0}));
  CdnFace* f = CdnTopoMeshAPI(&q.mesh).MakeFace(std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2], q.p[3]}, uvs);
  ASSERT_NE(f, nullptr);
  // The test enters the coordinates in the mesh's list itself, before the invariants are checked.
  q.mesh.uvs = uvs;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(f->GetHalfEdgeAt(q.p[i])->uv, uvs[i]);
  // The stored coordinates start at the second corner: entry i belongs to corner (i + 1) % 4,
  // which gives 1, 2, 3, 0.
  EXPECT_EQ(f->cornerUVs, (std::vector<CdnTopoVect>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

// The counts follow from the divisions. A grid of 3 by 4 has 4 * 5 = 20 vertices, 3 * 5 + 4 * 4 =
// 31 edges and 12 faces. A box of 3, 1, 2 has 2 * (3 * 1 + 1 * 2 + 3 * 2) = 22 faces, and 22 * 4 /
// 2 = 44 edges, since two quads share each edge.
TEST(TopoBuild, GridBoxAndCubeCounts) {
  struct Case {
    const char* name;
    std::function<bool(CdnTopoMeshCreator&)> build;
    std::size_t vertices, edges, faces;
    bool closed;
  } cases[] = {
      {"Grid2x1", [](CdnTopoMeshCreator& c) { return c.CreateGrid(2.0f, 2, 1); }, 6, 7, 2, false},
      {"Grid3x4", [](CdnTopoMeshCreator& c) { return c.CreateGrid(1.0f, 3, 4); }, 20, 31, 12, false},
      {"Box111", [](CdnTopoMeshCreator& c) { return c.CreateBox(2.0f, 1, 1, 1); }, 8, 12, 6, true},
      {"Box222", [](CdnTopoMeshCreator& c) { return c.CreateBox(2.0f, 2, 2, 2); }, 26, 48, 24, true},
      {"Box312", [](CdnTopoMeshCreator& c) { return c.CreateBox(3.0f, 3, 1, 2); }, 24, 44, 22, true},
      {"Cube", [](CdnTopoMeshCreator& c) { return c.CreateCube(2.0f, 4.0f, 6.0f); }, 8, 12, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnTopoMesh mesh;
    CdnTopoMeshCreator creator(&mesh);
    ASSERT_TRUE(c.build(creator));
    EXPECT_EQ(CheckTopoInvariants(mesh), "");
    EXPECT_EQ(mesh.vertices.size(), c.vertices);
    EXPECT_EQ(mesh.edges.size(), c.edges);
    EXPECT_EQ(mesh.faces.size(), c.faces);
    if (c.closed) {
      EXPECT_EQ(BoundaryEdges(mesh), 0);
      // Euler's formula for a closed surface without holes through it, for example 26 - 48 + 24 =
      // 2. The signed casts keep 8 - 12 from wrapping round on the way.
      EXPECT_EQ(static_cast<long>(c.vertices) - static_cast<long>(c.edges) + static_cast<long>(c.faces), 2);
      ExpectOutward(mesh);
    } else {
      // An open grid has no inside to point away from, so its faces are held to +z instead.
      for (const CdnFace* f : mesh.faces)
        EXPECT_EQ(f->GetNormal(), CdnTopoVect(0, 0, 1));
    }
  }
}

TEST(TopoBuild, CubeSpansItsThreeSizesWithSharpEdges) {
  CdnTopoMesh mesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&mesh).CreateCube(2.0f, 4.0f, 6.0f));
  // The limits start far beyond the cube on the wrong side, so the first vertex replaces them all.
  CdnTopoVect low(1e9, 1e9, 1e9), high(-1e9, -1e9, -1e9);
  for (const CdnVertex* v : mesh.vertices)
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], v->GetPosition()[i]);
      high[i] = std::max(high[i], v->GetPosition()[i]);
    }
  // The sizes do not go to x, y, z in turn: the first (2) spans x, the second (4) spans z and the
  // third (6) spans y.
  EXPECT_EQ(low, CdnTopoVect(-1, -3, -2));
  EXPECT_EQ(high, CdnTopoVect(1, 3, 2));
  for (const CdnEdge* e : mesh.edges)
    EXPECT_EQ(e->sharp, 1);
}

TEST(TopoBuild, DivisionCountsBelowOneAreRefused) {
  CdnTopoMesh mesh;
  CdnTopoMeshCreator creator(&mesh);
  EXPECT_FALSE(creator.CreateGrid(2.0f, 0, 3));
  EXPECT_FALSE(creator.CreateGrid(2.0f, 3, -1));
  EXPECT_FALSE(creator.CreateBox(2.0f, 1, 0, 1));
  EXPECT_FALSE(creator.CreateBox(2.0f, -2, 1, 1));
  // The four calls share one mesh, so a record left behind by any of them shows up here.
  EXPECT_TRUE(mesh.vertices.empty() && mesh.edges.empty() && mesh.faces.empty());
}

// Where the builders put their records: a vertex's position, an edge's ends
// (first, second) or a face's corners in cycle order.
struct OrderCase {
  // The number of expected positions depends on the kind: one for a vertex, two for an edge, and
  // one per corner for a face.
  const char* name;
  std::function<void(CdnTopoMeshCreator&)> build;
  char kind;  // 'v', 'e' or 'f'
  int index;
  std::vector<CdnTopoVect> expected;
};

class TopoBuildOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TopoBuildOrder, RecordsAreWhereTheBuilderPutsThem) {
  const OrderCase& c = GetParam();
  CdnTopoMesh mesh;
  CdnTopoMeshCreator creator(&mesh);
  c.build(creator);
  std::vector<CdnTopoVect> got;
  // A kind other than 'v' or 'e' is read as a face.
  if (c.kind == 'v') {
    got.push_back(mesh.GetVertex(c.index)->GetPosition());
  } else if (c.kind == 'e') {
    CdnVertex *a = nullptr, *b = nullptr;
    mesh.GetEdge(c.index)->GetVertices(a, b);
    got = {a->GetPosition(), b->GetPosition()};
  } else {
    got = CornerPositions(mesh.GetFace(c.index));
  }
  // Compares in order, so an edge with its ends swapped or a face starting at another corner
  // fails. The positions used are small whole numbers, which makes exact equality reasonable.
  EXPECT_EQ(got, c.expected);
}

namespace {
void Grid21(CdnTopoMeshCreator& c) { c.CreateGrid(2.0f, 2, 1); }
void Box111(CdnTopoMeshCreator& c) { c.CreateBox(2.0f, 1, 1, 1); }
void Box222(CdnTopoMeshCreator& c) { c.CreateBox(2.0f, 2, 2, 2); }
void Cube246(CdnTopoMeshCreator& c) { c.CreateCube(2.0f, 4.0f, 6.0f); }
}  // namespace

// How the indices come about: Grid21 has three points per row, so vertex 3 starts the second row.
// Box111 alternates top and bottom, so vertex 7 is the bottom point of the fourth pair. Box222 has
// 2 * 9 = 18 such points, then six on the y sides (18 to 23) and the two middles of the x sides
// (24 and 25).
INSTANTIATE_TEST_SUITE_P(
    Builders, TopoBuildOrder,
    ::testing::Values(
        // Grid: rows from y = +size/2 down, columns from x = -size/2.
        OrderCase{"GridFirstVertex", Grid21, 'v', 0, {{-1, 1, 0}}},
        OrderCase{"GridFourthVertex", Grid21, 'v', 3, {{-1, -1, 0}}},
        OrderCase{"GridLastVertex", Grid21, 'v', 5, {{1, -1, 0}}},
        OrderCase{"GridEdge0", Grid21, 'e', 0, {{-1, 1, 0}, {0, 1, 0}}},
        OrderCase{"GridEdge1", Grid21, 'e', 1, {{-1, 1, 0}, {-1, -1, 0}}},
        OrderCase{"GridEdge3", Grid21, 'e', 3, {{0, -1, 0}, {0, 1, 0}}},
        OrderCase{"GridEdge4", Grid21, 'e', 4, {{0, 1, 0}, {1, 1, 0}}},
        OrderCase{"GridFace0", Grid21, 'f', 0, {{-1, 1, 0}, {-1, -1, 0}, {0, -1, 0}, {0, 1, 0}}},
        OrderCase{"GridFace1", Grid21, 'f', 1, {{0, 1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 1, 0}}},
        // Box: top and bottom points row by row, then the y sides, then the x sides.
        OrderCase{"BoxVertex0", Box111, 'v', 0, {{-1, 1, 1}}}, OrderCase{"BoxVertex1", Box111, 'v', 1, {{-1, 1, -1}}},
        OrderCase{"BoxVertex2", Box111, 'v', 2, {{1, 1, 1}}}, OrderCase{"BoxVertex7", Box111, 'v', 7, {{1, -1, -1}}},
        OrderCase{"BoxEdge0", Box111, 'e', 0, {{1, 1, 1}, {-1, 1, 1}}},
        OrderCase{"BoxTopFace", Box111, 'f', 0, {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}}},
        OrderCase{"BoxBottomFace", Box111, 'f', 1, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
        OrderCase{"BoxMinusYFace", Box111, 'f', 2, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
        OrderCase{"BoxLastFace", Box111, 'f', 5, {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}},
        OrderCase{"Box2Vertex18", Box222, 'v', 18, {{-1, 1, 0}}},
        OrderCase{"Box2Vertex19", Box222, 'v', 19, {{-1, -1, 0}}},
        OrderCase{"Box2Vertex24", Box222, 'v', 24, {{-1, 0, 0}}},
        OrderCase{"Box2Vertex25", Box222, 'v', 25, {{1, 0, 0}}},
        // Cube: V0..V7, E0..E11, faces -z, -y, +z, +y, +x, -x.
        OrderCase{"CubeVertex1", Cube246, 'v', 1, {{-1, 3, -2}}},
        OrderCase{"CubeVertex7", Cube246, 'v', 7, {{1, -3, 2}}},
        OrderCase{"CubeEdge8", Cube246, 'e', 8, {{-1, -3, -2}, {-1, -3, 2}}},
        OrderCase{"CubeFace0", Cube246, 'f', 0, {{-1, 3, -2}, {1, 3, -2}, {1, -3, -2}, {-1, -3, -2}}},
        OrderCase{"CubeFace4", Cube246, 'f', 4, {{1, 3, -2}, {1, 3, 2}, {1, -3, 2}, {1, -3, -2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two builders number their sides differently: the box begins with +z, -z, -y and the cube
// with -z, -y, +z. From index 3 on they agree, so code that picks a face by index must know which
// builder made the mesh.
TEST(TopoBuild, FaceOrderOfBoxesAndCubesByNormal) {
  const std::vector<CdnTopoVect> box = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
  const std::vector<CdnTopoVect> cube = {{0, 0, -1}, {0, -1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
  CdnTopoMesh b, c;
  CdnTopoMeshCreator(&b).CreateBox(2.0f, 1, 1, 1);
  CdnTopoMeshCreator(&c).CreateCube(2.0f, 4.0f, 6.0f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(b.faces[i]->GetNormal(), box[i]) << i;
    EXPECT_EQ(c.faces[i]->GetNormal(), cube[i]) << i;
  }
}

TEST(TopoBuild, ConcaveFaceAreasMatchTheShoelaceFormula) {
  struct Polygon {
    const char* name;
    std::vector<std::pair<double, double>> points;
  } polygons[] = {
      {"LShape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"Comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"Star",
       {{0, 3}, {0.7, 1}, {3, 1}, {1.2, -0.4}, {1.9, -3}, {0, -1.2}, {-1.9, -3}, {-1.2, -0.4}, {-3, 1}, {-0.7, 1}}},
      {"Arrow", {{0, 0}, {4, 2}, {0, 4}, {1, 2}}},
  };
  // An orthonormal frame of a tilted plane.
  const CdnTopoVect e1 = CdnTopoVect(2, 1, 2) / 3.0;
  // e1 and e2 have length 1 and a dot product of (-2 - 2 + 4) / 9 = 0, so mapping a polygon into
  // the plane keeps its area, and the flat formula gives the expected value.
  const CdnTopoVect e2 = CdnTopoVect(-1, -2, 2) / 3.0;
  const CdnTopoVect origin(1, -2, 0.5);
  for (const Polygon& p : polygons) {
    SCOPED_TRACE(p.name);
    double twice = 0.0;
    const std::size_t n = p.points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& [x0, y0] = p.points[i];
      // The modulo joins the last point to the first. For the L-shape the terms are 0, 2, 1, 1, 2
      // and 0, twice its area of 3.
      const auto& [x1, y1] = p.points[(i + 1) % n];
      twice += x0 * y1 - x1 * y0;
    }
    CdnTopoMesh mesh;
    std::vector<CdnVertex*> corners;
    for (const auto& [x, y] : p.points) {
      const CdnTopoVect q = origin + e1 * x + e2 * y;
      corners.push_back(new CdnVertex(q.x, q.y, q.z));
    }
    CdnFace* f = CdnTopoMeshAPI(&mesh).MakeFace(corners);
    ASSERT_NE(f, nullptr);
    // The star is listed clockwise and gives a negative sum, hence fabs. The tolerance covers
    // rounding, as the thirds in the frame are not exact.
    EXPECT_NEAR(f->GetArea(), std::fabs(twice) / 2.0, 1e-9);
  }
}

TEST(TopoBuild, ExternalReaderCountsTheSame) {
  const char* reader = "/usr/bin/assimp";
  if (!std::filesystem::exists(reader)) GTEST_SKIP() << "assimp (package assimp-utils) is not installed";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("scenegraph_obj_check_" + std::to_string(::getpid()));  // the sanitizer twin runs beside this one
  std::filesystem::create_directories(folder);
  // Runs the reader on one file and returns the number after the label, which must begin its line;
  // the last such line counts. The result stays -1 if the command cannot start or prints no such
  // line, and as no count is negative, the comparison then fails instead of passing unnoticed.
  auto read = [&](const std::string& path, const char* options, const char* label) {
    const std::string command = std::string(reader) + " info '" + path + "' " + options + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    long value = -1;
    char line[512];
    const std::size_t length = std::strlen(label);
    while (pipe && std::fgets(line, sizeof line, pipe))
      if (std::strncmp(line, label, length) == 0) value = std::strtol(line + length, nullptr, 10);
    if (pipe) pclose(pipe);
    return value;
  };
  struct Case {
    const char* name;
    std::function<void(CdnTopoMeshCreator&)> build;
  } cases[] = {{"box", Box222}, {"grid", [](CdnTopoMeshCreator& c) { c.CreateGrid(2.0f, 4, 3); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnTopoMesh mesh;
    CdnTopoMeshCreator creator(&mesh);
    c.build(creator);
    const std::string path = (folder / (std::string(c.name) + ".obj")).string();
    ASSERT_TRUE(WriteTopoObj(mesh, path));
    // A polygon of n corners splits into n - 2 triangles. Box222 has 24 quads, hence 96 corners
    // and 48 triangles, against only 26 vertices once equal ones are joined.
    long corners = 0, triangles = 0;
    for (const CdnFace* f : mesh.faces) {
      corners += f->sideCount;
      triangles += f->sideCount - 2;
    }
    // As read: one vertex per corner, one polygon per face.
    EXPECT_EQ(read(path, "--raw", "Faces:"), static_cast<long>(mesh.faces.size()));
    EXPECT_EQ(read(path, "--raw", "Vertices:"), corners);
    // Joined and triangulated: the mesh's own vertices.
    EXPECT_EQ(read(path, "", "Vertices:"), static_cast<long>(mesh.vertices.size()));
    EXPECT_EQ(read(path, "", "Faces:"), triangles);
  }
  std::filesystem::remove_all(folder);
}
