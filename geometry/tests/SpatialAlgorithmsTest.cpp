// Search tree, polygon triangulation and rectangle packing.
#include "geometry/CdnKdTree.h"
#include "geometry/CdnTesselator.h"
#include "geometry/RectPacking.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

using namespace zp;

namespace {

using V3 = CdnVect3<double>;

// The same seed gives the same points. z takes whole values from -10 to 9, so among thousands of
// points many share a z.
std::vector<V3> Cloud(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  std::vector<V3> pts(n);
  for (auto& p : pts)
    p = {u(rng), u(rng), std::floor(u(rng))};  // repeated z: points on split planes
  return pts;
}

// Returns the k smallest squared distances in ascending order. If there are fewer points the tail
// is DBL_MAX: 4 points with k = 6 give four distances and two DBL_MAX, the form expected from the
// tree's own output.
std::vector<double> BruteForce(const std::vector<V3>& pts, const V3& q, int k) {
  std::vector<double> d;
  for (const auto& p : pts)
    d.push_back((p - q).Dot(p - q));
  std::sort(d.begin(), d.end());
  d.resize(std::min<std::size_t>(k, d.size()));
  d.resize(k, DBL_MAX);
  return d;
}

// Builds the tree over all point indices and compares 50 queries with the full scan. Distances are
// compared with ==, so the tree has to evaluate squared distances with the same rounding as
// BruteForce.
void CheckAgainstBruteForce(CdnKdTree& tree, int depth, unsigned seed) {
  std::vector<std::uint32_t> all(tree.points.size());
  std::iota(all.begin(), all.end(), 0u);
  ASSERT_NE(tree.Rebuild(all, depth, 3), nullptr);
  std::mt19937 rng(seed);
  // Wider than the cloud's -10 to 10, so some queries start outside all the points.
  std::uniform_real_distribution<double> u(-12.0, 12.0);
  std::vector<double> dist;
  std::vector<int> idx;
  for (int t = 0; t < 50; ++t) {
    const V3 q(u(rng), u(rng), u(rng));
    // The first search fills dist and idx, and ContinueSearch refines those same buffers. They
    // must be passed on unchanged, and the result is compared with the full scan only after both
    // calls.
    EXPECT_GE(tree.FindNearest(q, 10, dist, idx), 0);
    tree.ContinueSearch(q, 10, dist, idx);
    EXPECT_EQ(dist, BruteForce(tree.points, q, 10));
    // The index is checked through the distance it yields, not against a fixed index, because
    // points at equal distance may come in either order. Slots with a negative index hold no
    // point.
    for (int i = 0; i < 10; ++i)
      if (idx[i] >= 0) { EXPECT_EQ((tree.points[idx[i]] - q).Dot(tree.points[idx[i]] - q), dist[i]); }
  }
}

TEST(CdnKdTree, MatchesBruteForce) {
  CdnKdTree tree;
  tree.points = Cloud(5000, 1);
  CheckAgainstBruteForce(tree, 10, 2);
  // Rebuilds the same tree with a smaller depth, so the second build has to replace the first one
  // completely.
  CheckAgainstBruteForce(tree, 4, 3);

  // Single leaf (depth 0); more neighbours asked than points.
  CdnKdTree small;
  small.points = Cloud(4, 9);
  std::vector<std::uint32_t> all = {0, 1, 2, 3};
  small.Rebuild(all, 0, 3);
  // A split of -1 marks a node without children.
  EXPECT_EQ(small.root->split, -1);
  std::vector<double> dist;
  std::vector<int> idx;
  const V3 q(0, 0, 0);
  // The root is the only leaf, so FindNearest alone already gives the full answer and
  // ContinueSearch is not needed. Four slots are filled; the last two keep DBL_MAX and -1.
  EXPECT_EQ(small.FindNearest(q, 6, dist, idx), small.root->id);
  EXPECT_EQ(dist, BruteForce(small.points, q, 6));
  EXPECT_EQ(idx[4], -1);
  EXPECT_EQ(idx[5], -1);

  CdnKdTree empty;
  // Rebuild was not called here. The search still has to resize dist, which held six values, to
  // three and fill it with DBL_MAX.
  EXPECT_EQ(empty.FindNearest(q, 3, dist, idx), -1);
  EXPECT_EQ(dist, std::vector<double>(3, DBL_MAX));
}

// Trees built at the same time on several threads must not disturb each
// other's construction state.
TEST(CdnKdTree, ConcurrentBuilds) {
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<int> firstAxis(4, -1);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &firstAxis] {
      CdnKdTree tree;
      tree.points = Cloud(3000, 20 + t);
      CheckAgainstBruteForce(tree, 8, 40 + t);
      // A fresh thread starts the axis cycle at x.
      CdnKdTree other;
      other.points = Cloud(10, 5);
      std::vector<std::uint32_t> all(10);
      std::iota(all.begin(), all.end(), 0u);
      // The enclosing thread has already built a tree in CheckAgainstBruteForce, which may have
      // moved its axis cycle on, so this build gets a new thread. The join must come before other
      // and all go out of scope, as the lambda holds them by reference.
      std::thread([&] {
        other.Rebuild(all, 2, 3);
        // 0 means the root plane is normal to x; 1 only means that it is not.
        firstAxis[t] = other.root->plane.normal[0] == 1.0 ? 0 : 1;
      }).join();
    });
  // Joining first makes the writes to firstAxis visible before they are read.
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(firstAxis, std::vector<int>(4, 0));
}

// ---------------------------------------------------------------------------

double PlanarArea(const std::vector<double>& /*xyz*/, const double* a, const double* b, const double* c,
                  const double* normal) {
  // Half the absolute component of the cross product along the normal, which must have unit length
  // for this to be the area. The sign is dropped, so triangles of either orientation add up and
  // cannot cancel.
  const V3 pa(a[0], a[1], a[2]), pb(b[0], b[1], b[2]), pc(c[0], c[1], c[2]);
  return 0.5 * std::fabs((pb - pa).Cross(pc - pa).Dot(V3(normal[0], normal[1], normal[2])));
}

// One test shape: xyz holds three doubles per vertex in outline order, and the last vertex joins
// the first without being repeated.
struct Polygon {
  const char* name;
  std::vector<double> xyz;
};

// GLU's tessellator as the reference for the covered area.
struct GluResult {
  // Points into the coordinate array given to the tessellator and owns nothing, so that array has
  // to outlive the area sum.
  std::vector<const double*> vertices;
};

// data is the pointer given as the last argument of gluTessVertex, and user is the one given to
// gluTessBeginPolygon.
void GLAPIENTRY OnVertex(void* data, void* user) {
  static_cast<GluResult*>(user)->vertices.push_back(static_cast<const double*>(data));
}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}  // forces plain triangles
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}

// Takes xyz by value because gluTessVertex wants non-const pointers. The vector must not be
// resized while the tessellator and result point into it. No combine callback is set, so GLU
// cannot handle outlines that cross themselves.
double GluArea(std::vector<double> xyz, const double* normal) {
  GLUtesselator* tess = gluNewTess();
  GluResult result;
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnBegin));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnEnd));
  gluTessNormal(tess, normal[0], normal[1], normal[2]);
  gluTessBeginPolygon(tess, &result);
  gluTessBeginContour(tess);
  for (std::size_t i = 0; i < xyz.size(); i += 3)
    gluTessVertex(tess, &xyz[i], &xyz[i]);
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  double area = 0.0;
  // The edge-flag callback keeps GLU from sending fans or strips, so the vertices can be read
  // three at a time.
  for (std::size_t i = 0; i + 2 < result.vertices.size(); i += 3)
    area += PlanarArea(xyz, result.vertices[i], result.vertices[i + 1], result.vertices[i + 2], normal);
  return area;
}

class EarClipping : public ::testing::TestWithParam<Polygon> {};

TEST_P(EarClipping, CoversTheSameAreaAsGlu) {
  const Polygon& p = GetParam();
  CdnTesselator2 tess;
  const int n = static_cast<int>(p.xyz.size() / 3);
  for (int i = 0; i < n; ++i)
    tess.AddVertex(p.xyz[3 * i], p.xyz[3 * i + 1], p.xyz[3 * i + 2]);
  ASSERT_TRUE(tess.Triangulate());
  // Cutting one ear removes one vertex, so n vertices give n - 2 triangles of three indices: the
  // six-point L gives 4 triangles and 12 indices.
  ASSERT_EQ(tess.triangles.size(), 3u * (n - 2));
  // Unit normal of the polygon (Newell).
  double normal[3] = {0, 0, 0};
  // The sum is a vector along the normal whose length is twice the enclosed area. For the unit
  // square only the edge from (1,1) to (0,1) contributes, (1 - 0) * (1 + 1) = 2, so len / 2 is 1.
  for (int i = 0; i < n; ++i) {
    const double *a = &p.xyz[3 * i], *b = &p.xyz[3 * ((i + 1) % n)];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  for (double& c : normal)
    c /= len;
  double area = 0.0;
  for (std::size_t t = 0; t < tess.triangles.size(); t += 3)
    area += PlanarArea(p.xyz, &p.xyz[3 * tess.triangles[t]], &p.xyz[3 * tess.triangles[t + 1]],
                       &p.xyz[3 * tess.triangles[t + 2]], normal);
  // Agreement with GLU shows that the same area is covered. The sum of absolute areas equals len /
  // 2 only if no triangle overlaps another or leaves the outline.
  EXPECT_NEAR(area, GluArea(p.xyz, normal), 1e-9);
  EXPECT_NEAR(area, len / 2, 1e-9);  // the triangles do not overlap
}

// The shapes add one difficulty at a time: a reflex corner, the same L in the opposite direction,
// a comb in the tilted plane z = x, and a star whose outer and inner corners alternate.
INSTANTIATE_TEST_SUITE_P(
    Polygons, EarClipping,
    ::testing::Values(Polygon{"Square", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
                      Polygon{"LShape", {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0}},
                      Polygon{"ClockwiseL", {0, 2, 0, 1, 2, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0}},
                      Polygon{"TiltedComb", {0, 0, 0, 4, 0, 4, 4, 3, 4, 3, 1, 3, 2, 3, 2, 1, 1, 1, 0, 3, 0}},
                      Polygon{"Star", {0, 3,    1, 0.7,  1,  1, 3,    1,    1, 1.2, -0.4, 1, 1.9,  -3, 1,
                                       0, -1.2, 1, -1.9, -3, 1, -1.2, -0.4, 1, -3,  1,    1, -0.7, 1,  1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EarClipping, EdgeCases) {
  CdnTesselator2 t;
  // These points are collinear as well, yet three vertices are accepted as they stand. With a
  // fourth one, below, the missing plane makes Triangulate fail and leave no triangles.
  for (double x : {0.0, 1.0, 2.0})
    t.AddVertex(x, x, 0);
  EXPECT_TRUE(t.Triangulate());  // three vertices: no plane needed
  EXPECT_EQ(t.triangles, (std::vector<std::int32_t>{0, 1, 2}));
  t.Clear();
  for (double x : {0.0, 1.0, 2.0, 3.0})
    t.AddVertex(x, x, 0);
  EXPECT_FALSE(t.Triangulate());  // collinear
  EXPECT_TRUE(t.triangles.empty());

  // Square: the first cut at the lowest position among equal right angles.
  t.Clear();
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
    t.AddVertex(x, y, 0);
  ASSERT_TRUE(t.Triangulate());
  // Vertex 0 is cut first between its neighbours 3 and 1, and the remaining three vertices form
  // the second triangle.
  EXPECT_EQ(t.triangles, (std::vector<std::int32_t>{3, 0, 1, 1, 2, 3}));

  // Repeated vertex: the higher copy is cut first as a zero-area triangle.
  t.Clear();
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}})
    t.AddVertex(x, y, 0);
  ASSERT_TRUE(t.Triangulate());
  EXPECT_EQ(std::vector<std::int32_t>(t.triangles.begin(), t.triangles.begin() + 3),
            (std::vector<std::int32_t>{1, 2, 3}));
}

// ---------------------------------------------------------------------------

TEST(RectPacking, ExamplesOfThePacker) {
  // A rectangle is stored as {x0, x1, y0, y1}. The packer rewrites it in place through the
  // pointer, so the size stays and the position changes.
  std::int32_t a[4] = {5, 15, 7, 17}, b[4] = {0, 10, 0, 10};
  std::vector<std::int32_t*> two = {a, b};
  int w = 0, h = 0;
  // The result is the strip area over the sum of rectangle areas: 20 * 14 / 200 = 1.4. The height
  // 14 is the square root of 200 rounded down; it is not reduced to the 10 in use, while the width
  // is.
  EXPECT_DOUBLE_EQ(PackRectangles(two, &w, &h, 2.0, false), 1.4);
  EXPECT_EQ(h, 14);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(std::vector<std::int32_t>(a, a + 4), (std::vector<std::int32_t>{0, 10, 0, 10}));
  EXPECT_EQ(std::vector<std::int32_t>(b, b + 4), (std::vector<std::int32_t>{10, 20, 0, 10}));

  std::int32_t single[4] = {3, 9, 4, 8};
  std::vector<std::int32_t*> one = {single};
  const double ratio = PackRectangles(one, &w, &h, 2.0, false);
  EXPECT_EQ(w, 6);
  EXPECT_DOUBLE_EQ(ratio, 6.0 * h / 24.0);
  EXPECT_EQ(single[0], 0);
  EXPECT_EQ(single[2], 0);

  // The areas add up to 140, whose root is below 12, so a height of 40 cannot fit and the call
  // returns -1.
  std::int32_t tall[4] = {0, 1, 0, 40}, sq[4] = {0, 10, 0, 10};
  std::vector<std::int32_t*> fail = {sq, tall};
  EXPECT_EQ(PackRectangles(fail, &w, &h, 2.0, false), -1.0);

  // Areas whose sum leaves the 32-bit range: 2 x 40000^2 = 3.2e9 gives
  // H = 56568 and the second square beside the first; a strip too wide for
  // 32-bit coordinates fails.
  std::int32_t big1[4] = {0, 40000, 0, 40000}, big2[4] = {0, 40000, 0, 40000};
  std::vector<std::int32_t*> big = {big1, big2};
  EXPECT_DOUBLE_EQ(PackRectangles(big, &w, &h, 2.0, false), 80000.0 * 56568 / 3.2e9);
  EXPECT_EQ(h, 56568);
  EXPECT_EQ(w, 80000);
  EXPECT_EQ(std::vector<std::int32_t>(big2, big2 + 4), (std::vector<std::int32_t>{40000, 80000, 0, 40000}));
  std::int32_t huge[4] = {0, 2000000000, 0, 2000000000};
  std::vector<std::int32_t*> tooWide = {huge};
  EXPECT_EQ(PackRectangles(tooWide, &w, &h, 2.0, false), -1.0);

  // Many rectangles, retried with looser strips: no overlaps, all inside.
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> size(1, 12);
  // Given its full size before the pointers are taken; growing it later would invalidate those in
  // list.
  std::vector<std::array<std::int32_t, 4>> rects(30);
  std::vector<std::int32_t*> list;
  for (auto& r : rects) {
    r = {0, size(rng), 0, size(rng)};
    list.push_back(r.data());
  }
  double result = -1;
  // Stops at the first factor that works, since a failed attempt returns a negative value.
  for (double factor : {2.0, 4.0, 30.0})
    if ((result = PackRectangles(list, &w, &h, factor, true)) > 0) break;
  ASSERT_GT(result, 0);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_GE(rects[i][0], 0);
    EXPECT_LE(rects[i][3], h);
    EXPECT_LE(rects[i][1], w);
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      // Two rectangles are apart if one ends at or before the start of the other in x or y. Shared
      // edges are allowed, as with 0 to 10 beside 10 to 20.
      const bool apart = rects[i][1] <= rects[j][0] || rects[j][1] <= rects[i][0] || rects[i][3] <= rects[j][2] ||
                         rects[j][3] <= rects[i][2];
      EXPECT_TRUE(apart) << i << " " << j;
    }
  }
  // Only the first argument changes: 5, strictly between 0 and 10, gives 1, the lower end 0 gives
  // 2, and -1 gives 0.
  EXPECT_EQ(EdgeCrossing(5, 0, 10, 0, 10, 5), 1);
  EXPECT_EQ(EdgeCrossing(0, 0, 10, 0, 10, 5), 2);
  EXPECT_EQ(EdgeCrossing(-1, 0, 10, 0, 10, 5), 0);
  std::int32_t r[4] = {0, 10, 0, 10};
  // The upper bound is excluded: x = 10 is outside a rectangle from 0 to 10, while 9 is inside.
  EXPECT_FALSE(PointInsideRect(10, 5, r));
  EXPECT_TRUE(PointInsideRect(9, 5, r));
}

}  // namespace
