// The evaluator's state cache: record creation and bits, time changes,
// reset with stale indices, invalidation, and the bit block's growth.

#include "interchange/base/animation/KFbxAnimEvalState.h"

#include <gtest/gtest.h>

namespace {

TEST(KitAnimEvalStateTest, RecordsBitsTimeAndReset) {
  KFbxAnimEvalState state;
  int a = 0, b = 0;
  const int nodeA = 1, nodeB = 2;
  EXPECT_EQ(state.GetTime().Get(), KTime::kInfinite);

  // A first request creates the record, needing evaluation.
  bool needs = false;
  int index = -1;
  KFbxNodeEvalState* record = state.GetNodeState(&nodeA, index, needs);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(needs);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(record->parentIndex, -1);
  EXPECT_TRUE(record->globalTransform == KFbxAffineMat44());
  state.ClearNodeBit(index);
  a = index;
  EXPECT_EQ(state.GetNodeState(&nodeA, a, needs), record);
  EXPECT_FALSE(needs);
  b = -1;
  state.GetNodeState(&nodeB, b, needs);
  state.ClearNodeBit(b);

  // Another time makes every record stale.
  state.SetTime(KTime(5));
  EXPECT_TRUE(state.NodeNeedsEvaluation(a));
  EXPECT_TRUE(state.NodeNeedsEvaluation(b));

  // Invalidating an unknown key does nothing; a known one marks it.
  const int stranger = 3;
  state.ClearNodeBit(a);
  state.InvalidateNode(&stranger);
  EXPECT_EQ(state.GetNodeCount(), 2);
  EXPECT_FALSE(state.NodeNeedsEvaluation(a));
  state.InvalidateNode(&nodeA);
  EXPECT_TRUE(state.NodeNeedsEvaluation(a));

  // After a reset, an index held from before is looked up again.
  state.Reset();
  EXPECT_EQ(state.GetTime().Get(), KTime::kInfinite);
  int held = b;
  state.GetNodeState(&nodeB, held, needs);
  EXPECT_EQ(held, 0);
  EXPECT_TRUE(needs);
  // An index naming another key's entry is not trusted either.
  int wrong = 0;
  state.GetNodeState(&nodeA, wrong, needs);
  EXPECT_EQ(wrong, 1);
}

TEST(KitAnimEvalStateTest, GrownBitsStartClearAndPropertiesKeyByPageAndId) {
  KFbxAnimEvalState state;
  std::vector<int> keys(40);
  bool needs = false;
  for (int i = 0; i < 40; ++i) {
    int index = -1;
    state.GetNodeState(&keys[size_t(i)], index, needs);
    state.ClearNodeBit(index);
  }
  for (int i = 0; i < 64; ++i)
    EXPECT_FALSE(state.NodeNeedsEvaluation(i)) << i;
  EXPECT_FALSE(state.NodeNeedsEvaluation(100000));

  const int page = 0;
  int first = -1, second = -1;
  KFbxPropertyEvalState* p = state.GetPropertyState(KFbxEvalPropertyKey{&page, 3}, first, needs, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->channelCount, 3);
  EXPECT_TRUE(needs);
  state.ClearPropertyBit(first);
  EXPECT_NE(state.GetPropertyState(KFbxEvalPropertyKey{&page, 4}, second, needs, 1), p);
  int again = -1;
  EXPECT_EQ(state.GetPropertyState(KFbxEvalPropertyKey{&page, 3}, again, needs, 3), p);
  EXPECT_FALSE(needs);
  state.InvalidateProperty(KFbxEvalPropertyKey{&page, 3});
  EXPECT_TRUE(state.PropertyNeedsEvaluation(first));
}

}  // namespace
