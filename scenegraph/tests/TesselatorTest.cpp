// The tesselators as the face code uses them: records, the kept triangles,
// the convex-polygon offer, and the contract's edge cases.
#include "geometry/CdnTesselator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

namespace {

// A drawer that takes whole convex polygons itself and records what it got.
class PolygonTaker : public CdnTesselator {
public:
  void AddTriangle(int a, int b, int c) override { triangles.insert(triangles.end(), {a, b, c}); }
  bool TriangulateConvex(const std::int32_t* list, int length) override {
    offered.push_back(std::vector<std::int32_t>(list, list + length));
    return acceptConvex;
  }
  bool acceptConvex = true;
  std::vector<int> triangles;
  std::vector<std::vector<std::int32_t>> offered;
};

}  // namespace

struct TessCase {
  const char* name;
  std::vector<CdnVect3<double>> corners;
  bool ok;
  int triangles;
};

TEST(Tesselator, RecordHoldsPositionAndZerosUntilSet) {
  CdnTesselator2 t;
  int dummy = 0;
  EXPECT_EQ(t.AddVertex(CdnVect3<double>(1, 2, 3)), 0);
  EXPECT_EQ(t.AddVertex(4, 5, 6), 1);
  const CdnTessVertex& r = t.Vertices()[0];
  EXPECT_EQ(r.position[0], 1.0);
  EXPECT_EQ(r.position[2], 3.0);
  for (double value : {r.normal[0], r.normal[1], r.normal[2], r.texCoord[0], r.texCoord[3], r.u, r.v, r.cross})
    EXPECT_EQ(value, 0.0);
  EXPECT_EQ(t.GetVertexUserData(0), nullptr);
  t.SetVertexNormal(1, {0, 0, 1});
  t.SetVertexTexCoord(1, 0.25, 0.5, 0);
  t.SetVertexUserData(1, &dummy);
  EXPECT_EQ(t.Vertices()[1].normal[2], 1.0);
  EXPECT_EQ(t.Vertices()[1].texCoord[1], 0.5);
  EXPECT_EQ(t.Vertices()[1].texCoord[3], 1.0);  // q set with the coordinate
  EXPECT_EQ(t.GetVertexUserData(1), &dummy);
  t.Reserve(100);  // room for triangles, not vertices
  EXPECT_GE(t.triangles.capacity(), 300u);
  EXPECT_EQ(t.Vertices().size(), 2u);
  t.Clear();
  EXPECT_TRUE(t.Vertices().empty());
}

class TesselatorCases : public ::testing::TestWithParam<TessCase> {};

TEST_P(TesselatorCases, KeepsTrianglesAsTriples) {
  const TessCase& c = GetParam();
  CdnTesselator2 t;
  for (const auto& p : c.corners)
    t.AddVertex(p);
  EXPECT_EQ(t.Tesselate(), c.ok);
  EXPECT_EQ(t.TriangleCount(), c.triangles);
  if (c.corners.size() == 3) {
    EXPECT_EQ(t.triangles, (std::vector<std::int32_t>{0, 1, 2}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Contract, TesselatorCases,
    ::testing::Values(
        TessCase{"ThreeCorners", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true, 1},
        // Three collinear corners still give the one triangle: no plane is computed.
        TessCase{"ThreeCollinearCorners", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, true, 1},
        TessCase{"ConvexQuad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, true, 2},
        TessCase{"TiltedConcaveHexagon", {{0, 0, 0}, {2, 0, 2}, {2, 1, 2}, {1, 1, 1}, {1, 2, 1}, {0, 2, 0}}, true, 4},
        TessCase{"TwoCorners", {{0, 0, 0}, {1, 0, 0}}, false, 0},
        TessCase{"CollinearCorners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, false, 0},
        TessCase{"RepeatedPoint", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The callbacks under the drawing code's names: a kept triangle is
// appended as a triple; the base declines a polygon offered whole.
TEST(Tesselator, EmitTriangleKeepsTheTripleAndEmitPolygonDeclines) {
  CdnTesselator2 t;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {0, 1}})
    t.AddVertex(x, y, 0);
  t.EmitTriangle(3, 1, 2);
  EXPECT_EQ(t.triangles, (std::vector<std::int32_t>{3, 1, 2}));
  const std::int32_t all[4] = {0, 1, 2, 3};
  EXPECT_FALSE(t.EmitPolygon(all, 4));
  EXPECT_EQ(t.TriangleCount(), 1);
}

TEST(Tesselator, ConvexRestIsOfferedWhole) {
  PolygonTaker taker;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {0, 1}})
    taker.AddVertex(x, y, 0);
  ASSERT_TRUE(taker.Triangulate());
  ASSERT_EQ(taker.offered.size(), 1u);
  EXPECT_EQ(taker.offered[0], (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(taker.triangles.empty());

  // An L-shape is offered its convex rest only after the reflex corner is gone.
  taker.Clear();
  taker.offered.clear();
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})
    taker.AddVertex(x, y, 0);
  ASSERT_TRUE(taker.Triangulate());
  ASSERT_FALSE(taker.offered.empty());
  EXPECT_LT(taker.offered[0].size(), 6u);
  EXPECT_EQ(taker.triangles.size() / 3 + taker.offered[0].size() - 2, 4u);

  // Declining keeps the ears coming: a quad gives its two triangles.
  taker.Clear();
  taker.offered.clear();
  taker.triangles.clear();
  taker.acceptConvex = false;
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {0, 1}})
    taker.AddVertex(x, y, 0);
  ASSERT_TRUE(taker.Triangulate());
  EXPECT_EQ(taker.triangles.size(), 6u);
}
