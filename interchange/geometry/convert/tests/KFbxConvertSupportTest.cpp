// The converter's ordered maps and support routines.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometrySupport.h"
#include "interchange/geometry/convert/KFbxSortedMaps.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

// The tests drive two ordered maps and the geometry helpers directly, with small inputs whose
// results can be worked out by hand. Both maps report through an out flag whether an insert made a
// new node. The numeric helpers take raw arrays and write into output arguments. The last test
// alone needs a manager, which creates the meshes and is destroyed at the end.
TEST(KitSortedMapsTest, PairOrderAndUniqueness) {
  KSortedPairMap map;
  map.Destroy();
  EXPECT_EQ(map.Count(), 0);
  bool inserted = false;
  map.Insert(2, 5, 1, inserted);
  EXPECT_TRUE(inserted);
  // Inserting an existing pair returns the node already there with its old value, so the 9 is
  // dropped and 1 stays.
  KSortedPairMap::Node* again = map.Insert(2, 5, 9, inserted);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(again->value, 1);
  EXPECT_EQ(map.Count(), 1);
  map.Destroy();
  map.Insert(1, 7, 0, inserted);
  map.Insert(1, 3, 0, inserted);
  map.Insert(0, 9, 0, inserted);
  // The first key ascends, but under equal first keys the second descends: 7 comes before 3.
  const int expected[3][2] = {{0, 9}, {1, 7}, {1, 3}};
  int k = 0;
  for (KSortedPairMap::Node* node = map.Minimum(); node; node = KSortedPairMap::Next(node), ++k) {
    // Stops the walk before it reads past the expected rows if Next returns too many nodes.
    ASSERT_LT(k, 3);
    EXPECT_EQ(node->first, expected[k][0]);
    EXPECT_EQ(node->second, expected[k][1]);
  }
  EXPECT_EQ(k, 3);
  EXPECT_NE(map.Find(1, 3), nullptr);
  EXPECT_EQ(map.Find(3, 1), nullptr);
}

// 1000 random keys: every one found, black root, equal black heights.
TEST(KitSortedMapsTest, IntMapBalanced) {
  KSortedIntMap map;
  std::mt19937 random(11);
  std::set<int> keys;
  // Repeated draws are possible, so the loop counts distinct keys; a repeat must report false from
  // the map just as it does from the set.
  while (keys.size() < 1000) {
    const int key = int(random() % 100000);
    bool inserted = false;
    map.Insert(key, key * 2, inserted);
    EXPECT_EQ(inserted, keys.insert(key).second);
  }
  EXPECT_EQ(map.Count(), 1000);
  for (int key : keys)
    ASSERT_EQ(map.Find(key)->value, key * 2);
  EXPECT_EQ(map.Root()->colour & 3u, 1u);
  struct Check {
    // Returns the black height below and including a node: a null child counts 1, so a black leaf
    // gives 2 and a red leaf 1. A red node, colour 0, must not have a red child.
    static int BlackHeight(const KSortedMapLinks* node) {
      if (!node) return 1;
      const int left = BlackHeight(node->left), right = BlackHeight(node->right);
      EXPECT_EQ(left, right);
      if ((node->colour & 3u) == 0) {
        EXPECT_TRUE(!node->left || (node->left->colour & 3u) == 1);
        EXPECT_TRUE(!node->right || (node->right->colour & 3u) == 1);
      }
      return left + int(node->colour & 3u);
    }
  };
  Check::BlackHeight(map.Root());
  map.Destroy();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Root(), nullptr);
}

TEST(KitGeometrySupportTest, BasisAndKnotSpan) {
  // A clamped cubic (Bezier) knot vector at 0.5: the Bernstein values, highest function first.
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  double basis[4];
  KFbxBSplineBasis(0.5, knots, 4, basis, 3);
  const double expected[4] = {0.125, 0.375, 0.375, 0.125};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(basis[i], expected[i], 1e-15);
  // Uniform knots: quadratic values at the middle of a span.
  const double uniform[7] = {0, 1, 2, 3, 4, 5, 6};
  // Three functions are nonzero at 2.5, and their values 0.125, 0.75 and 0.125 sum to 1.
  double quadratic[3];
  KFbxBSplineBasis(2.5, uniform, 3, quadratic, 2);
  EXPECT_NEAR(quadratic[0], 0.125, 1e-15);
  EXPECT_NEAR(quadratic[1], 0.75, 1e-15);
  EXPECT_NEAR(quadratic[2], 0.125, 1e-15);

  EXPECT_EQ(KFbxFindKnotSpan(2.0, uniform, 1, 0), 1);
  EXPECT_EQ(KFbxFindKnotSpan(2.5, uniform, 1, 3), 2);
  EXPECT_EQ(KFbxFindKnotSpan(-1.0, uniform, 1, 3), 0);
}

TEST(KitGeometrySupportTest, RayTriangleAndRanges) {
  const double o[3] = {0.2, 0.3, 1}, d[3] = {0, 0, -1};
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  double t = 0, u = 0, v = 0;
  ASSERT_EQ(KFbxRayTriangleIntersect(o, d, a, b, c, t, u, v), 1);
  EXPECT_NEAR(t, 1.0, 1e-15);
  EXPECT_NEAR(u, 0.2, 1e-15);
  EXPECT_NEAR(v, 0.3, 1e-15);
  double w0 = 0, w2 = 0, w1 = 0;
  // The weights come out in the order first, third, second corner: 1 - 0.2 - 0.3 = 0.5, then 0.3,
  // then 0.2.
  ASSERT_TRUE(KFbxTriangleBarycentric(KFbxVector4(0.2, 0.3, 1), KFbxVector4(0, 0, -1), KFbxVector4(0, 0, 0),
                                      KFbxVector4(1, 0, 0), KFbxVector4(0, 1, 0), w0, w2, w1));
  EXPECT_NEAR(w0, 0.5, 1e-15);
  EXPECT_NEAR(w2, 0.3, 1e-15);
  EXPECT_NEAR(w1, 0.2, 1e-15);
  const double outside[3] = {2, 2, 1}, parallel[3] = {1, 0, 0};
  EXPECT_EQ(KFbxRayTriangleIntersect(outside, d, a, b, c, t, u, v), 0);
  EXPECT_EQ(KFbxRayTriangleIntersect(o, parallel, a, b, c, t, u, v), 0);

  // A range is a start and a count: 2 to 6 meets 4 to 13 in 4 to 6, hence start 4 and count 3. The
  // result is false although they overlap; it is true when the overlap is r itself.
  KFbxIntRange r{2, 5}, s{4, 10}, out;
  EXPECT_FALSE(r.Intersect(s, out));
  EXPECT_EQ(out.start, 4);
  EXPECT_EQ(out.count, 3);
  EXPECT_TRUE(r.Intersect(r, out));
  EXPECT_EQ(out.count, 5);
  KFbxIntRange far{20, 2};
  r.Intersect(far, out);
  // Disjoint ranges show up as a count of zero or less, so callers must test the count.
  EXPECT_LE(out.count, 0);

  const int32_t values[4] = {5, 7, 5, 9};
  // The search starts at index 1, so it skips the 5 at index 0 and finds the one at 2.
  EXPECT_EQ(KFbxFindInt(5, 1, values, 4), 2);
  EXPECT_EQ(KFbxFindInt(8, 0, values, 4), -1);
  KString text;
  // The text is appended, not replaced, so two calls leave "10".
  KFbxTessBoolToText(true, text);
  KFbxTessBoolToText(false, text);
  EXPECT_STREQ(text.Text(), "10");
}

TEST(KitGeometrySupportTest, GridTransposeAndMeshFromGeometry) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxMesh* grid = KFbxMesh::Create(manager, "grid");
  grid->InitControlPoints(6);
  for (int i = 0; i < 6; ++i)
    grid->SetControlPointAt(KFbxVector4(i, 0, 0, 1), i);
  // Two rows of three become three rows of two.
  KFbxTransposeControlPoints(grid, 2, 3);
  const double expected[6] = {0, 3, 1, 4, 2, 5};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(grid->ReadControlPoint(i)[0], expected[i]);
  // 4 by 4 does not match the six points, and the grid is left as it was.
  KFbxTransposeControlPoints(grid, 4, 4);
  EXPECT_EQ(grid->ReadControlPoint(1)[0], 3.0);
  grid->InitNormals();
  KFbxMesh* copy = KFbxCreateMeshFromGeometry(manager, *grid);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "");
  EXPECT_EQ(copy->ControlPointCount(), 6);
  EXPECT_EQ(copy->ReadControlPoint(5)[0], 5.0);
  ASSERT_NE(copy->GetLayer(0), nullptr);
  EXPECT_NE(copy->GetLayer(0)->GetNormals(), nullptr);
  manager->Destroy();
}
