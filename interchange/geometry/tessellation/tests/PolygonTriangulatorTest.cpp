// Constrained polygon triangulator: the predicates, small fixed cases, and
// generated polygons with holes checked for count, coverage and area (and
// against the system GLU tessellator where it is available).
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef KFBXTESS_HAVE_GLU
#include <GL/glu.h>
#endif

using namespace KFbxTess;

namespace {

// contours[0] is the outline and the later ones are holes; all of them index into the shared
// points.
struct Polygon {
  std::vector<KFbxGeoVec2> points;
  std::vector<std::vector<int>> contours;  // closed: first index repeated at the end
};

// ok is what Triangulate returned; triangles is flat, three point indices per triangle.
struct TriRun {
  bool ok = false;
  std::vector<int> triangles;
};

// Packs the polygon into typed arrays, one length per contour with the closing index counted, so a
// square has length 5. The triangulator comes from the caller, so one instance can serve several
// polygons. Output is copied even when the call fails, which lets tests check that a refused
// polygon left none.
TriRun TriangulatePolygon(KFbxPolygonTriangulator& t, const Polygon& p, int firstIndex = 0, bool ccw = true) {
  KFbxTypedArray points(&kTypedArrayVec2), indices(&kTypedArrayInt32), lengths(&kTypedArrayInt32),
      out(&kTypedArrayInt32);
  for (const KFbxGeoVec2& q : p.points)
    points.PushBack(&q);
  for (const auto& c : p.contours) {
    lengths.PushBackWord(uint32_t(c.size()));
    for (int i : c)
      indices.PushBackWord(uint32_t(i));
  }
  TriRun r;
  r.ok = t.Triangulate(points, firstIndex, indices, lengths, ccw, out);
  for (int i = 0; i < out.Count(); ++i)
    r.triangles.push_back(out.Get<int32_t>(i));
  return r;
}

// Shoelace sum: positive for counter-clockwise contours and negative for clockwise ones. The unit
// square sums 0 + 1 + 1 + 0 = 2 and gives 1. The repeated last index supplies the closing edge.
double SignedArea(const Polygon& p, const std::vector<int>& c) {
  double a = 0;
  for (size_t k = 0; k + 1 < c.size(); ++k)
    a += Cross2(p.points[size_t(c[k])], p.points[size_t(c[k + 1])]);
  return a / 2;
}

bool InsideContour(const Polygon& p, const std::vector<int>& c, const KFbxGeoVec2& q) {
  bool in = false;
  for (size_t k = 0; k + 1 < c.size(); ++k) {
    const KFbxGeoVec2 &a = p.points[size_t(c[k])], &b = p.points[size_t(c[k + 1])];
    // Even-odd test along a ray towards +x. The first condition holds only for edges that cross
    // the height of q, so horizontal edges never reach the division and a corner at that height is
    // not counted twice.
    if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

// Closed(4, 4, true) gives 7, 6, 5, 4, 7. count must be at least 1, because front() is read.
std::vector<int> Closed(int first, int count, bool reversed = false) {
  std::vector<int> c;
  for (int i = 0; i < count; ++i)
    c.push_back(reversed ? first + count - 1 - i : first + i);
  c.push_back(c.front());
  return c;
}

// The corners are appended after the existing points and run counter-clockwise; reversing the
// index order makes the hole wind against the outline, so its signed area is negative.
void AddSquareHole(Polygon& p, KFbxGeoVec2 centre, double half) {
  const int first = int(p.points.size());
  p.points.push_back({centre.x - half, centre.y - half});
  p.points.push_back({centre.x + half, centre.y - half});
  p.points.push_back({centre.x + half, centre.y + half});
  p.points.push_back({centre.x - half, centre.y + half});
  p.contours.push_back(Closed(first, 4, true));  // clockwise
}

// Outline generators; n is the outline's corner count (rounded as each shape needs).
Polygon MakeShape(const std::string& kind, int n, std::mt19937& rng, bool hole) {
  // Each outline corner is shifted by up to 1e-3 in x and y, which breaks up exactly collinear or
  // cocircular corners. The generator is passed by reference and advances, so a shape depends on
  // those made before it.
  std::uniform_real_distribution<double> jitter(-1e-3, 1e-3);
  Polygon p;
  auto add = [&](double x, double y) { p.points.push_back({x + jitter(rng), y + jitter(rng)}); };
  const double pi = 3.141592653589793;
  if (kind == "convex" || kind == "star") {
    for (int i = 0; i < n; ++i) {
      // The condition groups as (star and odd i) ? 0.5 : 1.0, so a star alternates between radius
      // 1 and 0.5. With an odd n, the last and first corners both lie at radius 1.
      const double r = kind == "star" && i % 2 ? 0.5 : 1.0;
      add(r * std::cos(2 * pi * i / n), r * std::sin(2 * pi * i / n));
    }
  } else if (kind == "comb") {
    // k teeth of width 1 stand on a base of height 1, giving 2 + 2k + 2(k - 1) = 4k corners: n = 9
    // makes 2 teeth and 8 corners.
    const int k = std::max(2, n / 4);
    add(0, 0);
    add(2 * k - 1, 0);
    for (int i = k - 1; i >= 0; --i) {
      add(2 * i + 1, 3);
      add(2 * i, 3);
      if (i > 0) {
        add(2 * i, 1);
        add(2 * i - 1, 1);
      }
    }
  } else if (kind == "spiral") {
    // The inner wall is walked outwards and the outer wall, 0.8 further out, is walked back. A
    // full turn adds 0.3 * 2 * pi, about 1.88, to the radius, so neighbouring turns stay apart.
    // The corner count is 2m, so n = 9 gives 8.
    const int m = std::max(3, n / 2);
    for (int i = 0; i < m; ++i) {
      const double th = i * 0.3, r = 1 + 0.3 * th;
      add(r * std::cos(th), r * std::sin(th));
    }
    for (int i = m - 1; i >= 0; --i) {
      const double th = i * 0.3, r = 1.8 + 0.3 * th;
      add(r * std::cos(th), r * std::sin(th));
    }
  } else {  // L, its long edges subdivided
    // The corners beyond six are spread evenly along the bottom edge: n = 16 adds 10, about 0.36
    // apart. An n below 6 still yields the six-corner L.
    const int extra = std::max(0, n - 6);
    add(0, 0);
    for (int i = 1; i <= extra; ++i)
      add(4.0 * i / (extra + 1), 0);
    add(4, 0);
    add(4, 1);
    add(1, 1);
    add(1, 4);
    add(0, 4);
  }
  const int outline = int(p.points.size());
  p.contours.push_back(Closed(0, outline));
  // Makes the outline counter-clockwise, as the tests triangulate with ccw left at true. The
  // spiral is generated clockwise and gets reversed here.
  if (SignedArea(p, p.contours[0]) < 0) p.contours[0] = Closed(0, outline, true);
  // Hole positions are fixed to lie inside each shape, such as in the base of the comb. A spiral
  // gets no hole even when one is requested, so callers count holes from contours.
  if (hole) {
    if (kind == "L")
      AddSquareHole(p, {2.5, 0.5}, 0.2);
    else if (kind == "convex" || kind == "star")
      AddSquareHole(p, {0, 0}, 0.2);
    else if (kind == "comb")
      AddSquareHole(p, {1, 0.5}, 0.2);
  }
  return p;
}

#ifdef KFBXTESS_HAVE_GLU
// Handed to GLU as polygon data, so each callback below receives it as its last argument.
struct GluResult {
  std::vector<int> triangles;
  bool combined = false;
  bool error = false;
};
void GLAPIENTRY GluVertex(void* v, void* data) {
  // The vertex pointer is the point index itself, cast by GluTriangulate, and is never
  // dereferenced.
  static_cast<GluResult*>(data)->triangles.push_back(int(reinterpret_cast<intptr_t>(v)));
}
// Does nothing, but registering an edge flag callback makes GLU emit separate triangles instead of
// fans and strips, so every three vertices in the result form one triangle.
void GLAPIENTRY GluEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY GluBegin(GLenum, void*) {}
void GLAPIENTRY GluEnd(void*) {}
// GLU calls this when it needs a vertex that was not supplied, for example at a crossing. A null
// vertex would read as index 0, so the triangles are meaningful only while combined stays false.
void GLAPIENTRY GluCombine(GLdouble[3], void* [4], GLfloat[4], void** out, void* data) {
  static_cast<GluResult*>(data)->combined = true;
  *out = nullptr;
}
void GLAPIENTRY GluError(GLenum, void* data) { static_cast<GluResult*>(data)->error = true; }

GluResult GluTriangulate(const Polygon& p) {
  GluResult r;
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluEdgeFlag));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(GluError));
  // Under the odd rule, a region inside both outline and hole is left out whichever way the hole
  // winds.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0, 0, 1);
  // GLU keeps using the coordinate pointers until the polygon ends, so the vector gets its full
  // size up front and must not be resized in between.
  std::vector<GLdouble> coords(p.points.size() * 3);
  for (size_t i = 0; i < p.points.size(); ++i) {
    coords[3 * i] = p.points[i].x;
    coords[3 * i + 1] = p.points[i].y;
    coords[3 * i + 2] = 0;
  }
  gluTessBeginPolygon(tess, &r);
  for (const auto& c : p.contours) {
    gluTessBeginContour(tess);
    // The repeated last index is left out, because GLU closes each contour itself.
    for (size_t k = 0; k + 1 < c.size(); ++k)
      gluTessVertex(tess, &coords[3 * size_t(c[k])], reinterpret_cast<void*>(intptr_t(c[k])));
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return r;
}
#endif

// k is the position of the triangle's first index, not the triangle's number. The absolute value
// makes the area independent of winding.
double TriangleArea(const Polygon& p, const std::vector<int>& t, size_t k) {
  const KFbxGeoVec2 &a = p.points[size_t(t[k])], &b = p.points[size_t(t[k + 1])], &c = p.points[size_t(t[k + 2])];
  return std::fabs(Cross2(b - a, c - a)) / 2;
}

}  // namespace

TEST(TessPredicates, Orient2DIsExactlyAntisymmetric) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    const KFbxGeoVec2 a(u(rng), u(rng)), b(u(rng), u(rng));
    // Nearly collinear: p on the segment up to rounding.
    const double s = u(rng);
    const KFbxGeoVec2 p = a + (b - a) * s;
    const int ab = Orient2D(p, a, b), ba = Orient2D(p, b, a);
    // Swapping the ends of the line must swap codes 1 and 2, hence 3 - ab, and leave 0 alone.
    // Nearly collinear points make this strict, as rounding could otherwise give both orders the
    // same side.
    EXPECT_EQ(ab == 0 ? 0 : 3 - ab, ba);
  }
  EXPECT_EQ(Orient2D({0, 1}, {0, 0}, {1, 0}), 1);
  EXPECT_EQ(Orient2D({0, -1}, {0, 0}, {1, 0}), 2);
  EXPECT_EQ(Orient2D({2, 0}, {0, 0}, {1, 0}), 0);
  EXPECT_EQ(PointInTriangle({5, 5}, {0, 0}, {1, 0}, {0, 1}, true), 3);
  EXPECT_EQ(PointInTriangle({0.2, 0.2}, {0, 0}, {1, 0}, {0, 1}, true), 1);
  // This triangle has all its corners on the x axis, and -1 is the code expected for it.
  EXPECT_EQ(PointInTriangle({2, 0}, {0, 0}, {1, 0}, {3, 0}, true), -1);
  // The three points lie on the unit circle: the origin is inside and gives 1, while (0, 5) is
  // outside and gives 11.
  EXPECT_EQ(InCircle({1, 0}, {0, 1}, {-1, 0}, {0, 0}, 0), 1);
  EXPECT_EQ(InCircle({1, 0}, {0, 1}, {-1, 0}, {0, 5}, 0), 11);
}

TEST(TessPredicates, PointOrder) {
  // Collects indices until Next returns a negative number.
  auto all = [](int s, int n) {
    std::vector<int> v;
    KFbxPointOrder o(s, n);
    for (int i = o.Next(); i >= 0; i = o.Next())
      v.push_back(i);
    return v;
  };
  EXPECT_EQ(all(0, 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // A start equal to the count selects a different order: every fifth index first, then the
  // remaining ones ascending. A start inside the range simply wraps around, as in the last case.
  EXPECT_EQ(all(12, 12), (std::vector<int>{0, 5, 10, 1, 2, 3, 4, 6, 7, 8, 9, 11}));
  EXPECT_EQ(all(3, 6), (std::vector<int>{3, 4, 5, 0, 1, 2}));
}

TEST(TessTriangulator, SmallCasesOfTheContract) {
  KFbxPolygonTriangulator t;
  {
    Polygon three{{{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2, 0}}};
    const TriRun r = TriangulatePolygon(t, three);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.triangles, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.Mesh().GetVertexCount(), 3);  // no enclosing triangle
  }
  {
    Polygon square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3, 0}}};
    const TriRun r = TriangulatePolygon(t, square);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.triangles.size(), 6u);
    for (int i : r.triangles)
      EXPECT_LT(i, 4);
  }
  {
    Polygon ring{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{0, 1, 2, 3, 0}}};
    AddSquareHole(ring, {1.5, 1.5}, 0.5);
    const TriRun r = TriangulatePolygon(t, ring);
    ASSERT_TRUE(r.ok);
    // Eight points with one hole need 8 - 2 + 2 = 8 triangles, or 24 indices. The centroid loop
    // then shows that none of them lies in the hole, which spans 1 to 2 in x and y.
    EXPECT_EQ(r.triangles.size(), 24u);
    for (size_t k = 0; k < r.triangles.size(); k += 3) {
      const KFbxGeoVec2 c = (ring.points[size_t(r.triangles[k])] + ring.points[size_t(r.triangles[k + 1])] +
                             ring.points[size_t(r.triangles[k + 2])]) /
                            3;
      EXPECT_FALSE(c.x > 1 && c.x < 2 && c.y > 1 && c.y < 2);
    }
  }
  {
    Polygon line{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 1, 2, 3, 0}}};
    const TriRun r = TriangulatePolygon(t, line);
    // Collinear points count as success with no triangles, not as a failure.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.triangles.empty());
  }
  {
    Polygon ell{{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, {{0, 1, 2, 3, 4, 5, 0}}};
    const TriRun r = TriangulatePolygon(t, ell);
    ASSERT_TRUE(r.ok);
    // Six corners make four triangles. A centroid with both x and y above 1 would mean that the
    // notch had been filled.
    EXPECT_EQ(r.triangles.size(), 12u);
    for (size_t k = 0; k < r.triangles.size(); k += 3) {
      const KFbxGeoVec2 c = (ell.points[size_t(r.triangles[k])] + ell.points[size_t(r.triangles[k + 1])] +
                             ell.points[size_t(r.triangles[k + 2])]) /
                            3;
      EXPECT_FALSE(c.x > 1 && c.y > 1) << "triangle in the notch";
    }
  }
}

TEST(TessTriangulator, ContourIndexOutsideThePointsIsRefused) {
  KFbxPolygonTriangulator t;
  // Index 7 is past the four points.
  Polygon bad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 7, 0}}};
  const TriRun r = TriangulatePolygon(t, bad);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.triangles.empty());
  // -2 passes through uint32_t in PushBackWord and comes back with the same bits as an int32_t, so
  // the triangulator does see a negative index.
  Polygon negative{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, -2, 3, 0}}};
  EXPECT_FALSE(TriangulatePolygon(t, negative).ok);
  // The triangulator is usable again afterwards.
  Polygon square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3, 0}}};
  EXPECT_TRUE(TriangulatePolygon(t, square).ok);
}

TEST(TessTriangulator, PlanarPolygonIn3D) {
  KFbxTypedArray pts(&kTypedArrayVec3), idx(&kTypedArrayInt32), len(&kTypedArrayInt32), out(&kTypedArrayInt32);
  // x is 0 at every corner, so dropping z would flatten the polygon to a line; a correct result
  // needs a projection that suits its plane.
  const KFbxGeoVec3 corners[4] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {0, 1, 0}};  // in the plane x = 0
  for (const auto& c : corners)
    pts.PushBack(&c);
  for (int i : {0, 3, 2, 1, 0})
    idx.PushBackWord(uint32_t(i));
  len.PushBackWord(5);
  ASSERT_TRUE(KFbxPolygonTriangulator::TriangulatePlanarPolygon(pts, idx, len, out));
  EXPECT_EQ(out.Count(), 6);
  // With no contour lengths there is no polygon, and the call must report false even though points
  // and indices are still filled.
  len.Clear();
  EXPECT_FALSE(KFbxPolygonTriangulator::TriangulatePlanarPolygon(pts, idx, len, out));
}

TEST(TessTriangulator, GeneratedPolygonsCountCoverageAndArea) {
  KFbxPolygonTriangulator t;  // reused from polygon to polygon
  std::mt19937 rng(2026);
  int checked = 0;
  for (const char* kind : {"convex", "star", "comb", "spiral", "L"}) {
    for (int n : {4, 6, 9, 16, 40, 120, 500}) {
      for (bool hole : {false, true}) {
        if (std::string(kind) == "star" && n < 6) continue;
        const Polygon p = MakeShape(kind, n, rng, hole);
        const int points = int(p.points.size());
        const int holes = int(p.contours.size()) - 1;
        const std::string label = std::string(kind) + " n=" + std::to_string(points) + " h=" + std::to_string(holes);
        // Both starting indices must meet the same checks. Passing the point count is the case
        // that PointOrder above shows with 12 of 12.
        for (int firstIndex : {0, points}) {
          const TriRun r = TriangulatePolygon(t, p, firstIndex);
          ASSERT_TRUE(r.ok) << label;
          // n points with h holes give n - 2 + 2h triangles: a 16-corner L with a square hole has
          // 20 points and needs 20 triangles, or 60 indices.
          ASSERT_EQ(int(r.triangles.size()), 3 * (points - 2 + 2 * holes)) << label;
          double area = 0;
          for (size_t k = 0; k < r.triangles.size(); k += 3) {
            for (int j = 0; j < 3; ++j)
              ASSERT_TRUE(r.triangles[k + size_t(j)] >= 0 && r.triangles[k + size_t(j)] < points);
            const KFbxGeoVec2 c = (p.points[size_t(r.triangles[k])] + p.points[size_t(r.triangles[k + 1])] +
                                   p.points[size_t(r.triangles[k + 2])]) /
                                  3;
            // The centroid tests catch triangles placed outside the outline or in a hole. They
            // would accept overlapping triangles, which is why the areas are also summed and
            // compared below.
            ASSERT_TRUE(InsideContour(p, p.contours[0], c)) << label;
            for (int h = 1; h <= holes; ++h)
              ASSERT_FALSE(InsideContour(p, p.contours[size_t(h)], c)) << label;
            area += TriangleArea(p, r.triangles, k);
          }
          double expected = SignedArea(p, p.contours[0]);
          for (int h = 1; h <= holes; ++h)
            expected += SignedArea(p, p.contours[size_t(h)]);
          EXPECT_NEAR(area, expected, 1e-9 * expected) << label;
#ifdef KFBXTESS_HAVE_GLU
          const GluResult g = GluTriangulate(p);
          // The outlines and holes should not cross, so GLU must not have had to create any
          // vertex.
          EXPECT_FALSE(g.combined) << label;
          EXPECT_FALSE(g.error) << label;
          EXPECT_EQ(g.triangles.size(), r.triangles.size()) << label;
          double gluArea = 0;
          for (size_t k = 0; k + 2 < g.triangles.size(); k += 3)
            gluArea += TriangleArea(p, g.triangles, k);
          EXPECT_NEAR(area, gluArea, 1e-9 * expected) << label;
#endif
          ++checked;
        }
      }
    }
  }
  // Five kinds, seven sizes, two hole settings and two starting indices make 140 runs, less 4 for
  // the skipped star, so 136 are expected. The bound guards against loops that silently check
  // little.
  EXPECT_GT(checked, 100);
}

#ifndef KFBXTESS_HAVE_GLU
// Takes the place of the comparison in builds without GLU, so the test report shows that it did
// not run.
TEST(TessTriangulator, GluOracle) {
  GTEST_SKIP() << "GLU is not available; the cross-check against its tessellator is skipped";
}
#endif
