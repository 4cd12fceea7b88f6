#pragma once
// The private record of a KFbxNode (shared by the node's source files).

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <vector>

struct KFbxNode::Private {
  explicit Private(KFbxNode* node) : owner(node), limits(node) {}
  Private(const Private&) = delete;
  Private& operator=(const Private&) = delete;
  ~Private();

  KFbxPivotSet* pivotSets[2] = {nullptr, nullptr};  // owned, null until a value is stored
  int32_t pivotStates[2] = {1, 1};
  uint8_t untouched[2] = {1, 1};
  KFbxNode* owner;
  KFbxNodeTransformCache cache;
  KPtrArray<KString*> childNames;  // owned texts
  KFbxVector4 postTargetRotation;
  KFbxVector4 upTargetRotation;
  int32_t shadingMode = 0;
  uint8_t multiLayer = 0;
  int32_t multiTake = 1;
  KFbxNodeLimits limits;
  KFbxCharacterLink* characterLinks = nullptr;  // kit-allocated
  int32_t characterLinkCount = 0;
  int32_t characterLinkCapacity = 0;
};

// Visits the descendants of a node depth-first in pre-order (each child before
// its own children, children in index order) with an explicit stack, so that
// deep hierarchies cannot exhaust the call stack. visit(child) answering false
// stops the walk; the answer is the child it stopped at, else null.
template <typename Visit> KFbxNode* KFbxWalkDescendants(const KFbxNode* node, Visit visit) {
  struct Frame {
    const KFbxNode* node;
    int next;
    int count;
  };
  if (!node) return nullptr;
  std::vector<Frame> stack;
  stack.push_back(Frame{node, 0, node->CountChildren(false)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.count) {
      stack.pop_back();
      continue;
    }
    KFbxNode* child = top.node->GetChild(top.next++);
    if (!child) continue;
    if (!visit(child)) return child;
    stack.push_back(Frame{child, 0, child->CountChildren(false)});
  }
  return nullptr;
}
