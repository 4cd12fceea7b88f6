// Triangulator helpers over a small mesh, the frame and interpolation
// queries, the single-precision triangle-box test, the affine transform's
// arithmetic and the homogeneous-vector operations.
#include "interchange/base/math/KFbxVector.h"
#include "interchange/geometry/tessellation/KFbxGeoAffine.h"
#include "interchange/geometry/tessellation/KFbxGeoHomogeneous.h"
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include <gtest/gtest.h>

using namespace KFbxTess;

namespace {

// The triangulator's mesh after triangulating a square (input points 0-3).
struct SquareRun {
  KFbxPolygonTriangulator tri;
  // Each array gets its element type from the descriptor passed here, and elements are pushed by
  // address, so what is pushed must match that type.
  KFbxTypedArray points{&kTypedArrayVec2}, indices{&kTypedArrayInt32}, lengths{&kTypedArrayInt32},
      out{&kTypedArrayInt32};
  SquareRun() {
    for (const KFbxGeoVec2& p : {KFbxGeoVec2(0, 0), KFbxGeoVec2(2, 0), KFbxGeoVec2(2, 2), KFbxGeoVec2(0, 2)})
      points.PushBack(&p);
    // The contour is closed by repeating its first index, so the square takes five entries and its
    // length is 5, not 4.
    for (int32_t i : {0, 1, 2, 3, 0})
      indices.PushBack(&i);
    const int32_t five = 5;
    lengths.PushBack(&five);
  }
};

TEST(TessHelpers, LoopsRingsFlipsAndContourNeighbours) {
  SquareRun run;
  ASSERT_TRUE(run.tri.Triangulate(run.points, 0, run.indices, run.lengths, true, run.out));
  // This is the triangulator's own mesh, not a copy: the split at the end of the test changes it,
  // and the counts read through this reference change too.
  KFbxTessMesh& mesh = run.tri.Mesh();
  ASSERT_EQ(mesh.GetFaceCount(), 2);
  KFbxTessFace* face = mesh.GetFirstFace();
  KFbxTypedArray halfEdges(&kTypedArrayPointer), corners(&kTypedArrayVec2);
  // The loop starts at face->edge, so entry 1 is the half-edge after it, and the corners come in
  // the same order as from GetTriangleCorners.
  KFbxPolygonTriangulator::CollectFaceLoop(face, halfEdges, corners);
  ASSERT_EQ(halfEdges.Count(), 3);
  KFbxGeoVec2 p0, p1, p2;
  KFbxPolygonTriangulator::GetTriangleCorners(face, p0, p1, p2);
  EXPECT_EQ(corners.Get<KFbxGeoVec2>(0).x, p0.x);
  EXPECT_EQ(corners.Get<KFbxGeoVec2>(2).y, p2.y);
  EXPECT_EQ(halfEdges.Get<KFbxTessHalfEdge*>(1), face->edge->next);

  // The diagonal: interior, flippable, not a contour side; a square side is one.
  KFbxTessHalfEdge* diagonal = nullptr;
  KFbxTessHalfEdge* side = nullptr;
  // Two triangles have six half-edges, of which the two on the diagonal have twins. The last of
  // each kind is kept; any would serve.
  for (KFbxTessHalfEdge* h = mesh.GetFirstHalfEdge(); h; h = h->listNext)
    (h->twin ? diagonal : side) = h;
  ASSERT_NE(diagonal, nullptr);
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(KFbxPolygonTriangulator::IsFlippable(diagonal));
  EXPECT_FALSE(KFbxPolygonTriangulator::IsFlippable(side));
  EXPECT_FALSE(run.tri.AreContourNeighbours(diagonal, run.indices, run.lengths));
  EXPECT_TRUE(run.tri.AreContourNeighbours(side, run.indices, run.lengths));

  KFbxTessVertex* v = diagonal->origin;
  KFbxTypedArray outgoing(&kTypedArrayPointer);
  // An end of the diagonal belongs to both triangles and has one outgoing half-edge in each, hence
  // 2.
  KFbxPolygonTriangulator::CollectOutgoing(v, outgoing);
  EXPECT_EQ(outgoing.Count(), KFbxPolygonTriangulator::VertexValence(v));
  EXPECT_EQ(outgoing.Count(), 2);
  EXPECT_TRUE(run.tri.ContainsVertex(v));
  // This vertex has the same position as a corner of the square but belongs to another mesh, so
  // membership goes by identity, not by coordinates.
  KFbxTessMesh other;
  EXPECT_FALSE(run.tri.ContainsVertex(other.AddVertex(0, 0, 0)));

  // Since 1.5 + 0.5 = 2, this point lies on the diagonal from (2, 0) to (0, 2) if that one was
  // chosen. The test therefore asks for some face, not a particular one.
  EXPECT_NE(run.tri.LocatePointExhaustive({1.5, 0.5}), nullptr);
  EXPECT_EQ(run.tri.LocatePointExhaustive({5, 5}), nullptr);
  // Either diagonal is a valid triangulation. One of these two segments runs along the chosen
  // diagonal and the other crosses it at (1, 1), so one success is enough.
  EXPECT_TRUE(KFbxPolygonTriangulator::SegmentCrossesEdge(diagonal, {2, 0}, {0, 2}) ||
              KFbxPolygonTriangulator::SegmentCrossesEdge(diagonal, {0, 0}, {2, 2}));
  EXPECT_FALSE(KFbxPolygonTriangulator::SegmentCrossesEdge(diagonal, {3, 3}, {4, 4}));

  // Splitting the diagonal and connecting: four triangles around the new point.
  KFbxTessVertex* m = run.tri.SplitEdgeAndConnect(diagonal, {1, 1});
  // Each of the two triangles is cut in half by an edge to the new vertex, which then has four
  // neighbours.
  EXPECT_EQ(mesh.GetFaceCount(), 4);
  EXPECT_EQ(m->Valence(), 4);
  for (KFbxTessFace* f = mesh.GetFirstFace(); f; f = f->listNext)
    EXPECT_EQ(f->Degree(), 3);
  KFbxTypedArray list(&kTypedArrayPointer);
  list.PushBack(&m);
  run.tri.ClearFaceMarks(list);  // no marks: nothing to clear, nothing breaks
}

TEST(TessHelpers, FrameInterpolationAndTriangleBoxTables) {
  KFbxGeoFrame frame;
  frame.Init({1, 1, 1}, KFbxGeoDir3(0, 0, 1), {2, 0, 0}, {0, 1, 0}, false);
  KFbxGeoVec2 uv;
  // The offset from the frame's origin is (2, 3, 6). The part along the normal, 6, is dropped,
  // which leaves (3, 4, 1).
  const KFbxGeoVec3 q = ClosestPointInFrame({3, 4, 7}, frame, &uv);
  EXPECT_NEAR(q.z, 1, 1e-12);
  EXPECT_NEAR(q.x, 3, 1e-12);
  EXPECT_NEAR(q.y, 4, 1e-12);
  // Direction and length are interpolated separately: the length is (2 + 4) / 2 = 3 at 45 degrees.
  // A plain average would be (1, 2, 0), with a length of about 2.24.
  const KFbxGeoVec3 half = InterpolateVector({2, 0, 0}, {0, 4, 0}, 0.5);
  EXPECT_NEAR(half.Length(), 3, 1e-12);
  EXPECT_NEAR(half.x, half.y, 1e-12) << "halfway between the two directions";
  EXPECT_NEAR(InterpolateVector({2, 0, 0}, {0, 4, 0}, 0).x, 2, 1e-12);

  const float centre[2] = {0, 0}, halfSize[2] = {1, 1};
  struct Case {
    float p[3][2];
    bool overlaps;
    const char* what;
  };
  // Contact counts as overlap. For the hypotenuse case the edge lies on x + y = 3.5 while the box
  // reaches 2, although the bounding boxes overlap. In the case after it the edge lies on x + y =
  // 2 and just meets the corner (1, 1).
  const Case cases[] = {
      {{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}, true, "inside"},
      {{{-5, -5}, {5, -5}, {0, 5}}, true, "around the box"},
      {{{2, 2}, {3, 2}, {2, 3}}, false, "beyond a corner"},
      {{{1.5f, -3}, {3, 0}, {1.5f, 3}}, false, "right of the box"},
      {{{0.5f, 3}, {3, 0.5f}, {3, 3}}, false, "separated only by the hypotenuse"},
      {{{0.5f, 1.5f}, {1.5f, 0.5f}, {3, 3}}, true, "cuts the corner"},
      {{{1, -2}, {1, 2}, {3, 0}}, true, "touches the side"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TriangleOverlapsBox2f(centre, halfSize, c.p[0], c.p[1], c.p[2]), c.overlaps) << c.what;
}

TEST(TessHelpers, AffineArithmeticAndHomogeneousVectors) {
  // The first three rows become the axes and the last one the translation. The fourth column is
  // dropped, so its 9s must not show up anywhere.
  const double rows[4][4] = {{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 9, 9}, {10, 11, 12, 1}};
  KFbxGeoAffine a = KFbxGeoAffine::FromMatrix(rows);
  EXPECT_EQ(a.X, KFbxGeoVec3(1, 2, 3));
  EXPECT_EQ(a.T, KFbxGeoVec3(10, 11, 12));
  KFbxGeoAffine b = a;
  // Twice a minus a gives a again, translation included. The calls change b in place and can be
  // chained.
  b.Scale(2).Subtract(a);
  EXPECT_EQ(b, a);
  b.Add(a);
  EXPECT_EQ(b.Z, KFbxGeoVec3(14, 16, 18));

  // The fourth components, 7 and 3, take no part: the dot product is 0 + 2 + 0 and the length is
  // the root of 1 + 4 + 4.
  KFbxVector4 u(1, 2, 2, 7), v(0, 1, 0, 3);
  EXPECT_DOUBLE_EQ(HomDot(u, v), 2);
  EXPECT_DOUBLE_EQ(HomLength(u), 3);
  const KFbxVector4 c = HomCross(u, v);
  EXPECT_EQ(c[3], 1.0);
  EXPECT_DOUBLE_EQ(c[0], -2);
  EXPECT_DOUBLE_EQ(c[2], 1);
  KFbxVector4 w = u;
  // The returned product has w = 1, while the in-place form keeps 7. HomEqual still accepts the
  // pair, so it does not compare w.
  HomCrossAssign(w, v);
  EXPECT_TRUE(HomEqual(w, c));
  EXPECT_EQ(w[3], 7) << "in place keeps w";
  HomAddAssign(w, u);
  EXPECT_DOUBLE_EQ(w[0], -1);
  EXPECT_EQ(w[3], 7);
  const KFbxVector4 n = HomNormalized(u);
  EXPECT_NEAR(HomLength(n), 1, 1e-15);
  EXPECT_EQ(n[3], 1.0);
  // Zero length does not change that rule: the returned vector has w = 1 and the in-place form
  // leaves 5.
  KFbxVector4 zero(0, 0, 0, 5);
  EXPECT_EQ(HomNormalized(zero)[3], 1.0);
  HomNormalize(zero);
  EXPECT_EQ(zero[3], 5);
  EXPECT_TRUE(HomNotEqual(u, v));
  EXPECT_DOUBLE_EQ(HomDivide(u, 2)[2], 1);
  EXPECT_DOUBLE_EQ(HomSubtract(u, v)[1], 1);
  *HomComponent(u, 3) = 4;
  EXPECT_EQ(HomValue(u, 3), 4);
}

}  // namespace
