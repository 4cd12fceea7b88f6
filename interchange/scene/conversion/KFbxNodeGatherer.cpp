#include "interchange/scene/conversion/KFbxNodeGatherer.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <algorithm>

void KFbxNodeGatherer::Clear() {
  mNodes.clear();
  mTranslation.clear();
  mRotation.clear();
  mScaling.clear();
}

void KFbxNodeGatherer::Gather(KFbxNode* root, int mode, const std::vector<int>& excludedTypes) {
  mRoot = root;
  if (!root) return;
  auto excluded = [&excludedTypes](KFbxNode* node) {
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    return attribute &&
           std::find(excludedTypes.begin(), excludedTypes.end(), attribute->GetAttributeType()) != excludedTypes.end();
  };
  if (mode == eChildren) {
    for (int i = 0; i < root->GetChildCount(); ++i)
      if (KFbxNode* child = root->GetChild(i); child && !excluded(child)) Add(child);
    return;
  }
  // Depth first, parents before children, children in order.
  std::vector<KFbxNode*> pending;
  for (int i = root->GetChildCount() - 1; i >= 0; --i)
    pending.push_back(root->GetChild(i));
  while (!pending.empty()) {
    KFbxNode* node = pending.back();
    pending.pop_back();
    if (!node || excluded(node)) continue;
    if (mode == eDescendants) {
      Add(node);
    } else if (mode == eRrsNodes && node->GetParent() != root) {
      int inherit = 0;
      node->GetTransformInheritType(inherit);
      if (inherit == 2 || !node->GetScene()) Add(node);
    }
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
      pending.push_back(node->GetChild(i));
  }
}

void KFbxNodeGatherer::Add(KFbxNode* node) {
  mNodes.push_back(node);
  KFbxObject* scene = node->GetScene();
  if (!scene) return;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const int stacks = scene->RootProperty().CountSourceObjects(&stackClass);
  for (int s = 0; s < stacks; ++s) {
    KFbxObject* stack = scene->RootProperty().GetSourceObject(&stackClass, s);
    const char* name = stack ? stack->GetName() : nullptr;
    if (!name || !*name) continue;
    if (KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNodeOfStack(name))
      mTranslation.push_back(curveNode);
    if (KFbxAnimCurveNode* curveNode = node->LclRotation.GetCurveNodeOfStack(name)) mRotation.push_back(curveNode);
    if (KFbxAnimCurveNode* curveNode = node->LclScaling.GetCurveNodeOfStack(name)) mScaling.push_back(curveNode);
  }
}
