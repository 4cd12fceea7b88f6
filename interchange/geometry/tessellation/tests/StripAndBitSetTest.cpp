// The strip order and rotation utilities, and the segmented bit set.

#include "interchange/geometry/tessellation/KFbxStripOrder.h"
#include "interchange/geometry/tessellation/KSegmentedBitSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KFbxTess;

// For n corners the function writes n - 2 index triples and returns the number of indices. It is
// not a plain fan: with n = 6 the third triangle is 0,3,5, so it closes on the last corner before
// 3,4,5 fills the gap.
TEST(KitStripOrderTest, Patterns) {
  struct Case {
    int n;
    std::vector<int> order;
  };
  const Case cases[] = {
      {3, {0, 1, 2}},
      {4, {0, 1, 2, 2, 3, 0}},
      {5, {0, 1, 2, 2, 3, 0, 0, 3, 4}},
      {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
      {7, {0, 1, 2, 2, 3, 0, 0, 3, 6, 3, 4, 6, 6, 4, 5}},
  };
  for (const Case& c : cases) {
    // Filling with -1 makes a slot that was left unwritten differ from every expected index.
    std::vector<int> out(size_t(3 * (c.n - 2)), -1);
    EXPECT_EQ(StripTriangleOrder(out.data(), c.n), 3 * (c.n - 2)) << c.n;
    EXPECT_EQ(out, c.order) << c.n;
  }
}

TEST(KitStripOrderTest, RotationsAndNormalise) {
  double m[16], angles[3];
  EulerToMatrix(m, 10, 20, 30);
  MatrixToEuler(angles, m);
  EXPECT_NEAR(angles[0], 10.0, 1e-9);
  EXPECT_NEAR(angles[1], 20.0, 1e-9);
  EXPECT_NEAR(angles[2], 30.0, 1e-9);
  // Gimbal lock: x - z in x, 0 in z.
  EulerToMatrix(m, 50, 90, 20);
  // With y at 90 degrees x and z turn about the same axis, so just their difference survives: 50 -
  // 20 = 30 comes back in x.
  MatrixToEuler(angles, m);
  EXPECT_NEAR(angles[0], 30.0, 1e-6);
  EXPECT_NEAR(angles[1], 90.0, 1e-6);
  EXPECT_EQ(angles[2], 0.0);

  double zeros[3] = {0, 0, 0}, out[3] = {7, 7, 7};
  // A vector of length zero has no direction, so the output keeps its earlier 7.
  NormalizeArray(out, zeros, 3);
  EXPECT_EQ(out[0], 7.0);
  const double v[2] = {3, 4};
  NormalizeArray(out, v, 2);
  EXPECT_DOUBLE_EQ(out[0], 0.6);

  const double position[3] = {1, 2, 3}, interest[3] = {4, 2, 3}, up[3] = {0, 1, 0};
  double camera[16], back[3], at[3], roll = 0;
  CameraToMatrix(camera, position, interest, 15, up);
  CameraFromMatrix(at, roll, back, camera);
  EXPECT_EQ(back[0], 1.0);
  // The point read back lies one unit along the view direction, 1 + 1 = 2, not at the interest x
  // of 4. The distance to the interest is not recovered from the matrix.
  EXPECT_NEAR(at[0], 2.0, 1e-12);
  EXPECT_NEAR(roll, 15.0, 1e-9);

  double x, y, w, h;
  // The scale is the smaller of 200/100 and 200/50, so 2. The height becomes 100 and is centred:
  // (200 - 100) / 2 = 50.
  FitRectangle(100, 50, 0, 0, 200, 200, true, true, true, false, x, y, w, h);
  EXPECT_EQ(w, 200.0);
  EXPECT_EQ(h, 100.0);
  EXPECT_EQ(y, 50.0);
}

TEST(KitSegmentedBitSetTest, SetTestAndSegments) {
  KSegmentedBitSet set;
  EXPECT_EQ(set.First(), -1);
  set.Set(0);
  EXPECT_TRUE(set.Test(0));
  EXPECT_FALSE(set.Test(1));
  EXPECT_EQ(set.First(), 0);
  set.Set(300);
  // Bit 300 is in word 9 (300 / 32), near enough to word 0 to extend its segment, whereas bit 1000
  // below is in word 31 and opens a second one.
  EXPECT_EQ(set.SegmentCount(), 1);
  EXPECT_TRUE(set.Test(300));
  KSegmentedBitSet apart;
  apart.Set(0);
  apart.Set(1000);
  EXPECT_EQ(apart.SegmentCount(), 2);
  EXPECT_EQ(apart.CountBits(), 2);
  // Word 28 lies within the merge window of word 31: no new segment.
  apart.Set(900);
  EXPECT_EQ(apart.SegmentCount(), 2);
  EXPECT_TRUE(apart.Test(0) && apart.Test(900) && apart.Test(1000));
  EXPECT_FALSE(apart.Test(901));
  EXPECT_EQ(apart.CountBits(), 3);
  EXPECT_EQ(apart.First(), 0);
}

TEST(KitSegmentedBitSetTest, FindNextCases) {
  struct Case {
    std::vector<int> bits;
    int start;
    uint8_t value;
    int result;
  };
  // The start position itself is a candidate, as {70} from 0 for a clear bit gives 0. A search for
  // a clear bit ends with the stored words: with just bit 3 set, starting at 40 gives -1 although
  // bit 40 is not set.
  const Case cases[] = {
      {{3, 70}, 5, 1, 70}, {{3}, 5, 1, -1}, {{70}, 0, 0, 0}, {{3}, 3, 0, 4}, {{3}, 40, 0, -1}, {{}, 0, 1, -1},
  };
  for (const Case& c : cases) {
    KSegmentedBitSet set;
    for (int bit : c.bits)
      set.Set(bit);
    int result = 99;
    // The return value is true when nothing was found, and the result is then -1. The preset 99
    // shows that it is written in that case too.
    const bool exhausted = set.FindNext(result, c.start, c.value);
    EXPECT_EQ(result, c.result) << c.start << " " << int(c.value);
    EXPECT_EQ(exhausted, c.result < 0);
  }
}

TEST(KitSegmentedBitSetTest, CopyOnWriteAndCombine) {
  KSegmentedBitSet a;
  a.Set(5);
  a.Set(40);
  KSegmentedBitSet b(a);
  b.Set(5);  // already set: nothing written
  // The copy must separate from the original before this write, or bit 6 would show up in a as
  // well.
  b.Set(6);
  EXPECT_FALSE(a.Test(6));
  EXPECT_TRUE(b.Test(6));
  KSegmentedBitSet c;
  c.Set(40);
  c.Set(2000);
  KSegmentedBitSet u(a);
  u.Combine(KSegmentedBitSet::eOr, c);
  EXPECT_EQ(u.CountBits(), 3);
  EXPECT_EQ(a.CountBits(), 2);
  KSegmentedBitSet i(a);
  i.Combine(KSegmentedBitSet::eAnd, c);
  EXPECT_EQ(i.CountBits(), 1);
  EXPECT_TRUE(i.Test(40));
  KSegmentedBitSet d(a);
  // The operand is the object being changed, so the result must stay right while its own words are
  // overwritten.
  d.Combine(KSegmentedBitSet::eAndNot, d);
  EXPECT_EQ(d.CountBits(), 0);

  KString text;
  KSegmentedBitSet small;
  small.Set(1);
  small.Dump(text);
  EXPECT_NE(text.Find("BitsCount:1"), -1);
  // Bits are printed lowest first, so bit 1 is the second digit.
  EXPECT_NE(text.Find(" {\n01000"), -1);
}
