#pragma once
// Checks every red-black invariant of a KOrderedSet: root black, no red node with
// a red child, equal black heights, parent links, strict key order and the count.
// Answers the number of nodes (and records test failures).

#include "interchange/base/memory/KOrderedSet.h"

#include <gtest/gtest.h>

namespace kit_rb_detail {
inline int BlackHeight(const KOrderedSet::Node* node, const KOrderedSet::Node* parent, int& nodes, bool& ok) {
  if (!node) return 1;
  ++nodes;
  if (node->parent != parent) ok = false;
  if (!node->IsBlack() && ((node->left && !node->left->IsBlack()) || (node->right && !node->right->IsBlack())))
    ok = false;
  int left = BlackHeight(node->left, node, nodes, ok);
  int right = BlackHeight(node->right, node, nodes, ok);
  if (left != right) ok = false;
  return left + (node->IsBlack() ? 1 : 0);
}
}  // namespace kit_rb_detail

inline int KitCheckRedBlack(const KOrderedSet& set, KOrderedSet::Compare compare) {
  bool ok = true;
  int nodes = 0;
  if (set.GetRoot() && !set.GetRoot()->IsBlack()) ok = false;
  kit_rb_detail::BlackHeight(set.GetRoot(), nullptr, nodes, ok);
  EXPECT_TRUE(ok) << "red-black invariant broken";
  EXPECT_EQ(nodes, set.GetCount());
  const KOrderedSet::Node* previous = nullptr;
  for (const KOrderedSet::Node* node = set.First(); node; node = KOrderedSet::Next(node)) {
    if (previous) {
      EXPECT_LT(compare(previous->value, node->value), 0) << "in-order walk not sorted";
    }
    previous = node;
  }
  return nodes;
}
