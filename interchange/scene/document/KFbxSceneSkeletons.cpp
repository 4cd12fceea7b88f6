#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {
bool CarriesSkeleton(const KFbxNode* node) {
  const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
  return attribute && attribute->GetAttributeType() == eKFbxSkeleton;
}
}  // namespace

void KFbxScene::FixOldSkeletonInheritance(KFbxNode* node) {
  if (!node) return;
  for (int i = 0, count = node->GetChildCount(); i < count; ++i) {
    KFbxNode* child = node->GetChild(i);
    if (!child) continue;
    const int inherit = KFbxPropertyEnum::Get(child->InheritType);
    KFbxNode* parent = child->GetParent();
    if (child->mOldVersion && CarriesSkeleton(child) && inherit == 2 && parent && !CarriesSkeleton(parent))
      child->SetInheritType(1);
    FixOldSkeletonInheritance(child);
  }
}
