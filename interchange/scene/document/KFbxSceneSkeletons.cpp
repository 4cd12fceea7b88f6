/*
 * Changes the inheritance mode from 2 to 1 on old skeleton nodes whose parent carries no skeleton,
 * for the descendants of a given node but not that node itself.
 */
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <vector>

namespace {
bool CarriesSkeleton(const KFbxNode* node) {
  const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
  return attribute && attribute->GetAttributeType() == eKFbxSkeleton;
}
}  // namespace

void KFbxScene::FixOldSkeletonInheritance(KFbxNode* node) {
  // Depth first in child order, with a stack of its own: a file may hold a
  // hierarchy of any depth.
  std::vector<KFbxNode*> pending;
  // Children are pushed last first so that the first child is popped first; a null node starts at
  // -1 and leaves the walk empty.
  for (int i = node ? node->GetChildCount() - 1 : -1; i >= 0; --i)
    pending.push_back(node->GetChild(i));
  while (!pending.empty()) {
    KFbxNode* child = pending.back();
    pending.pop_back();
    if (!child) continue;
    const int inherit = KFbxPropertyEnum::Get(child->InheritType);
    KFbxNode* parent = child->GetParent();
    // Of the parent only the attribute is tested, so a mode already changed higher up does not
    // affect the nodes below.
    if (child->mOldVersion && CarriesSkeleton(child) && inherit == 2 && parent && !CarriesSkeleton(parent))
      child->SetInheritType(1);
    for (int i = child->GetChildCount() - 1; i >= 0; --i)
      pending.push_back(child->GetChild(i));
  }
}
