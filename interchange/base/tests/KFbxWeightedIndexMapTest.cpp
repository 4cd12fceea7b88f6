/*
 * Exercises a two-sided table of weighted links, where adding a link to an element of one side
 * also lists it under the element it points to on the other. A link is read by side, element and
 * position in that element's list, with the source as side 0. Normalizing one side divides each
 * element's weights by their sum and must carry the results over to the mirrored entries.
 */
#include "interchange/base/animation/KFbxWeightedIndexMap.h"

#include <gtest/gtest.h>

TEST(KitWeightedIndexMapTest, NormalizeKeepsBothSidesEqual) {
  KFbxWeightedIndexMap map(2, 4);
  ASSERT_TRUE(map.AddLink(0, 2, 0.5));
  ASSERT_TRUE(map.AddLink(0, 3, 1.5));
  EXPECT_EQ(map.GetCount(KFbxWeightedIndexMap::eSource), 2);
  EXPECT_EQ(map.GetCount(KFbxWeightedIndexMap::eDestination), 4);
  EXPECT_EQ(map.GetLinkCount(0, 0), 2);
  EXPECT_EQ(map.GetLinkCount(1, 3), 1);
  // FindLink returns the position in the element's list, not the linked index: 3 was added second,
  // so it is at position 1.
  EXPECT_EQ(map.FindLink(0, 0, 3), 1);
  EXPECT_EQ(map.FindLink(0, 0, 1), -1);
  EXPECT_DOUBLE_EQ(map.GetWeightSum(0, 0, false), 2.0);

  // The weights 0.5 and 1.5 sum to 2, giving 0.25 and 0.75.
  map.Normalize(KFbxWeightedIndexMap::eSource, false);
  EXPECT_DOUBLE_EQ(map.GetLink(0, 0, 0)->mWeight, 0.25);
  EXPECT_DOUBLE_EQ(map.GetLink(0, 0, 1)->mWeight, 0.75);
  EXPECT_EQ(map.GetLink(1, 2, 0)->mIndex, 0);
  EXPECT_DOUBLE_EQ(map.GetLink(1, 2, 0)->mWeight, 0.25);
  EXPECT_DOUBLE_EQ(map.GetLink(1, 3, 0)->mWeight, 0.75);
}

TEST(KitWeightedIndexMapTest, ZeroSumAbsoluteAndRepeatedLinks) {
  KFbxWeightedIndexMap map(2, 2);
  ASSERT_TRUE(map.AddLink(0, 0, 1.0));
  ASSERT_TRUE(map.AddLink(0, 1, -1.0));
  // The same pair twice: each mirror keeps its own weight.
  ASSERT_TRUE(map.AddLink(1, 0, 1.0));
  ASSERT_TRUE(map.AddLink(1, 0, 3.0));
  // Source 0 sums to 1 - 1 = 0, so its weights become 0 instead of being divided by zero. Source 1
  // sums to 4. Destination 0 lists source 0's link first, which puts the repeated pair at
  // positions 1 and 2.
  map.Normalize(KFbxWeightedIndexMap::eSource, false);
  EXPECT_EQ(map.GetLink(0, 0, 0)->mWeight, 0.0);
  EXPECT_EQ(map.GetLink(0, 0, 1)->mWeight, 0.0);
  EXPECT_EQ(map.GetLink(1, 1, 0)->mWeight, 0.0);
  EXPECT_DOUBLE_EQ(map.GetLink(1, 0, 1)->mWeight, 0.25);
  EXPECT_DOUBLE_EQ(map.GetLink(1, 0, 2)->mWeight, 0.75);

  KFbxWeightedIndexMap signed_(1, 2);
  signed_.AddLink(0, 0, 1.0);
  signed_.AddLink(0, 1, -3.0);
  EXPECT_DOUBLE_EQ(signed_.GetWeightSum(0, 0, true), 4.0);
  // With absolute sums, -3 becomes 3 / (1 + 3) = 0.75, losing its sign on both sides.
  signed_.Normalize(KFbxWeightedIndexMap::eSource, true);
  EXPECT_DOUBLE_EQ(signed_.GetLink(0, 0, 1)->mWeight, 0.75);
  EXPECT_DOUBLE_EQ(signed_.GetLink(1, 1, 0)->mWeight, 0.75);
}

// Indexes come from files: outside a side nothing is stored.
TEST(KitWeightedIndexMapTest, RefusesIndexesOutsideASide) {
  KFbxWeightedIndexMap map(1, 1);
  EXPECT_FALSE(map.AddLink(1, 0, 1.0));
  EXPECT_FALSE(map.AddLink(0, -1, 1.0));
  EXPECT_EQ(map.GetLinkCount(0, 0), 0);
  EXPECT_EQ(map.GetLinkCount(1, 0), 0);
  EXPECT_EQ(map.GetLink(0, 0, 0), nullptr);
  EXPECT_EQ(map.GetLink(2, 0, 0), nullptr);
  EXPECT_EQ(map.GetCount(5), 0);
  EXPECT_EQ(map.FindLink(0, 3, 0), -1);
  // Init sets new sizes for both sides. With no source elements, even index 0 is refused.
  map.Init(0, 3);
  EXPECT_EQ(map.GetCount(0), 0);
  EXPECT_EQ(map.GetCount(1), 3);
  EXPECT_FALSE(map.AddLink(0, 0, 1.0));
}

// The relation-table names count the same lists: sized sides, one relation
// seen from both ends, a repeated pair kept twice, an empty table.
TEST(KitWeightedIndexMapTest, RelationTableCounts) {
  KFbxWeightedRelationTable table(3, 5);
  EXPECT_EQ(table.CountElements(0), 3);
  EXPECT_EQ(table.CountElements(1), 5);
  for (int side = 0; side < 2; ++side)
    for (int e = 0; e < table.CountElements(side); ++e)
      EXPECT_EQ(table.CountRelations(side, e), 0);

  ASSERT_TRUE(table.AddLink(2, 4, 0.5));
  for (int side = 0; side < 2; ++side)
    for (int e = 0; e < table.CountElements(side); ++e) {
      const bool linked = (side == 0 && e == 2) || (side == 1 && e == 4);
      EXPECT_EQ(table.CountRelations(side, e), linked ? 1 : 0) << side << " " << e;
    }
  ASSERT_TRUE(table.AddLink(2, 4, 0.25));
  EXPECT_EQ(table.CountRelations(0, 2), 2);
  EXPECT_EQ(table.CountRelations(1, 4), 2);

  KFbxWeightedRelationTable empty(0, 0);
  EXPECT_EQ(empty.CountElements(0), 0);
  EXPECT_EQ(empty.CountElements(1), 0);
}
