// Scene nodes: hierarchy links, world matrices, shown flags, boxes, the pivot
// pick and the rectangle-selection cull.
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

TEST(SceneNodes, RootWorldMatrixIsLocalAndSelfParentIsRoot) {
  CsgGroup g;
  g.GetTransform().SetTranslation({1, 2, 3});
  EXPECT_TRUE(g.IsRoot());
  EXPECT_EQ(g.GetWorldMatrix().GetTranslation<Vec>(), Vec(1, 2, 3));
  // A node in its own child list would make the walk up the parents endless, so the request links
  // nothing: the group stays a root with no children.
  EXPECT_EQ(g.SetParent(&g), -1);  // parenting to itself counts as null
  EXPECT_TRUE(g.IsRoot());
  EXPECT_EQ(g.GetChildCount(), 0);
}

TEST(SceneNodes, ChildIndicesAndRefusedChildren) {
  CsgGroup g;
  CsgTransformed a, b;
  EXPECT_EQ(g.AddChild(&a), 0);
  EXPECT_EQ(g.AddChild(&b), 1);
  EXPECT_EQ(g.AddChild(&a), 0);  // already a child: its index
  EXPECT_EQ(g.AddChild(nullptr), -1);
  EXPECT_EQ(g.AddChild(&g), -1);
  // Both ends of the range are checked: with two children the valid indices are 0 and 1, and
  // anything else gives null.
  EXPECT_EQ(g.GetChild(-1), nullptr);
  EXPECT_EQ(g.GetChild(2), nullptr);
  EXPECT_EQ(g.IndexOfChild(&b), 1);
  EXPECT_EQ(a.GetParent(), &g);
  // Moving a child to another group detaches it from the first.
  CsgGroup other;
  // The return value is the index in the new parent. The first group closes the gap, so b moves
  // from index 1 to 0; indices held across a removal go stale.
  EXPECT_EQ(a.SetParent(&other), 0);
  EXPECT_EQ(g.GetChildCount(), 1);
  EXPECT_EQ(g.GetChild(0), &b);
  EXPECT_EQ(a.SetParent(&other), -1);  // same parent: nothing
}

TEST(SceneNodes, RemovingKeepsTransformAndBoxAndDestructionDetaches) {
  CsgGroup g;
  CsgTransformed a;
  a.GetTransform().SetTranslation({4, 5, 6});
  CdnBox3D box;
  box.Set({1, 1, 1}, 2, 2, 2);
  a.SetStoredBox(box);
  g.AddChild(&a);
  EXPECT_EQ(g.RemoveChildAt(0), &a);
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(a.GetTransform().GetTranslation(), Vec(4, 5, 6));
  EXPECT_EQ(a.GetStoredBox().GetSize(), Vec(2, 2, 2));
  {
    // The child dies before its group here, so its destruction has to take it out of the child
    // list, or the group would keep a dangling pointer.
    CsgTransformed temp;
    g.AddChild(&temp);
    EXPECT_EQ(g.GetChildCount(), 1);
  }
  EXPECT_EQ(g.GetChildCount(), 0);
  {
    // The opposite order: the group dies first. It does not own its children, so a survives on the
    // stack and its parent link must be cleared.
    CsgGroup temp;
    temp.AddChild(&a);
  }
  EXPECT_EQ(a.GetParent(), nullptr);
}

TEST(SceneNodes, WorldMatrixComposesUpTheChain) {
  CsgGroup root;
  CsgTransformed child;
  root.AddChild(&child);
  root.GetTransform().SetScale({2, 2, 2});
  root.GetTransform().SetTranslation({10, 0, 0});
  child.GetTransform().SetTranslation({1, 0, 0});
  // The child's translation is applied first, then the root's scale, then the root's translation:
  // (0 + 1) * 2 + 10 = 12.
  EXPECT_EQ(child.PointToWorld({0, 0, 0}), Vec(12, 0, 0));
  const Vec back = child.PointFromWorld({12, 0, 0});
  EXPECT_NEAR(back.x, 0, 1e-12);
  // Directions take the scale but no translation, so 1 becomes 2 and the offset of 10 plays no
  // part.
  EXPECT_EQ(child.DirectionToWorld({1, 0, 0}), Vec(2, 0, 0));
  // Only the parent's matrix is used here, leaving out the child's own translation: 0 * 2 + 10 =
  // 10.
  EXPECT_EQ(child.PointToParentWorld({0, 0, 0}), Vec(10, 0, 0));
}

TEST(SceneNodes, ShownFlagsFollowHideableAndHierarchy) {
  CsgGroup g;
  CsgTransformed n;
  g.AddChild(&n);
  n.SetShown(false);  // a plain node is not hideable
  EXPECT_TRUE(n.IsShown());
  // Hiding the group hides the child through the hierarchy, although the child's own flag stays
  // on.
  g.SetShown(false);
  EXPECT_FALSE(n.IsShownInHierarchy());
  g.SetShown(true);
  EXPECT_TRUE(n.IsShownInHierarchy());
}

TEST(SceneNodes, GroupBoxesAndLeaves) {
  CsgGroup g, empty, inner;
  EXPECT_TRUE(g.GetBoundingBox(true).IsEmpty());
  CsgTransformed a, b;
  g.AddChild(&a);
  EXPECT_TRUE(g.GetBoundingBox(true).IsEmpty());  // children with empty boxes
  CdnBox3D unit;
  unit.Set({0, 0, 0}, 2, 2, 2);
  a.SetStoredBox(unit);
  b.SetStoredBox(unit);
  b.GetTransform().SetTranslation({4, 0, 0});
  inner.AddChild(&b);
  g.AddChild(&inner);
  g.AddChild(&empty);
  // Child boxes are merged after their transforms, through the nested group too: a covers x from
  // -1 to 1 and b from 3 to 5, so the union runs from -1 to 5, with centre 2 and size 6. The empty
  // group adds nothing.
  const CdnBox3D box = g.GetBoundingBox(true);
  EXPECT_EQ(box.GetCentre(), Vec(2, 0, 0));
  EXPECT_EQ(box.GetSize(), Vec(6, 2, 2));
  std::vector<CsgTransformed*> leaves;
  // Leaves come out in reverse child order, and a group without children counts as a leaf itself.
  // The inner group is replaced by its child b.
  g.CollectLeaves(leaves);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0], &empty);
  EXPECT_EQ(leaves[1], &b);
  EXPECT_EQ(leaves[2], &a);
}

TEST(SceneNodes, BoxExtendAndTransform) {
  CdnBox3D a, b;
  b.Set({1, 1, 1}, 2, 2, 2);
  a.Extend(b);
  EXPECT_EQ(a.GetCentre(), Vec(1, 1, 1));
  a.Extend(CdnBox3D());
  EXPECT_EQ(a.GetSize(), Vec(2, 2, 2));
  // Only x grows, from 0..2 to 0..4; the point's y and z of 0 already lie on the box's faces.
  a.Extend(Vec(4, 0, 0));
  EXPECT_EQ(a.GetSize(), Vec(4, 2, 2));
  EXPECT_TRUE(CdnBox3D().Transformed(CdnMatrix44::Translation(1, 2, 3)).IsEmpty());
}

TEST(SceneNodes, PivotPickUsesTheStrictTolerance) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(640, 480);
  EXPECT_EQ(ctx.GetSnappingTolerance(), 10);
  CsgTransformed node;
  node.GetTransform().SetTranslation({0, 0, -20});  // on the view axis
  const double w[4] = {0, 0, -20, 1};
  const CdnVect2<int> centre = ctx.WorldToViewportPixel(w);
  // The pivot is refused for kind 7 even on its exact pixel, and accepted for kind 8 below. The -1
  // values show that a failed pick leaves the hit point untouched.
  int kind = 7;
  Vec hit(-1, -1, -1);
  EXPECT_FALSE(node.Pick(centre, &ctx, &hit, &kind, nullptr));
  EXPECT_EQ(hit, Vec(-1, -1, -1));
  kind = 8;
  EXPECT_TRUE(node.Pick({centre.x + 9, centre.y}, &ctx, &hit, &kind, nullptr));
  EXPECT_NEAR(hit.z, -20, 1e-12);
  EXPECT_FALSE(node.Pick({centre.x + 10, centre.y}, &ctx, &hit, &kind, nullptr));
  // The distance is Euclidean: offsets 6 and 8 give exactly 10, which is not below the tolerance.
  // A test on each axis alone would accept this pixel.
  EXPECT_FALSE(node.Pick({centre.x + 6, centre.y + 8}, &ctx, &hit, &kind, nullptr));
  CsgPickRect rect{centre.x, centre.y, centre.x + 5, centre.y + 5};
  // The pivot lies on the rectangle's corner, so those edges count as inside; moving the left edge
  // one pixel past it excludes it.
  EXPECT_TRUE(node.IsInRect(rect, &ctx, &kind, nullptr));
  rect.left = centre.x + 1;
  EXPECT_FALSE(node.IsInRect(rect, &ctx, &kind, nullptr));
  // A group asks its children, not its own pivot.
  CsgGroup g;
  EXPECT_FALSE(g.Pick(centre, &ctx, &hit, &kind, nullptr));
  g.AddChild(&node);
  EXPECT_TRUE(g.Pick(centre, &ctx, &hit, &kind, nullptr));
}

TEST(SceneNodes, TriangleIsCulledOnlyWhenAllVerticesAreOutside) {
  CsgTransformed node;
  // Side planes x = -1 / x = 1 and y = -1 / y = 1 (a point inside gives
  // values of opposite sign on each pair); near plane z = 0 facing -z.
  CdnMatrix44 planes;
  // Each row holds a plane's coefficients a, b, c, d, evaluated as ax + by + cz + d, with the two
  // planes of a pair in adjacent rows.
  const double rows[4][4] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 0, 1}, {0, 1, 0, -1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      planes.m[i][j] = rows[i][j];
  const float vertices[9] = {0, 0, -5, 3, 0, -5, 0, 3, -5};
  const std::int32_t triangle[3] = {0, 1, 2};
  const Vec nearPoint(0, 0, 0), nearNormal(0, 0, -1);
  EXPECT_FALSE(node.IsVertexOutsideSelection(vertices, planes, nearPoint, nearNormal));
  // At x = 3 the first pair gives 4 and 2, the same sign, so this vertex is outside. The first
  // vertex gives 1 and -1 on both pairs, which alone keeps the triangle.
  EXPECT_TRUE(node.IsVertexOutsideSelection(vertices + 3, planes, nearPoint, nearNormal));
  EXPECT_FALSE(node.IsTriangleOutsideSelection(vertices, triangle, planes, nearPoint, nearNormal));
  const float behind[3] = {0, 0, 5};
  // This point passes both side pairs; only the near plane rejects it, since its offset along the
  // normal is -5.
  EXPECT_TRUE(node.IsVertexOutsideSelection(behind, planes, nearPoint, nearNormal));
}

}  // namespace
