#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

void KFbxScene::SyncSharedAttributeShow() {
  for (int i = 0, count = GetNodeCount(); i < count; ++i) {
    KFbxNode* node = GetNode(i);
    KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    const int users = attribute ? attribute->GetNodeCount() : 0;
    if (users < 2) continue;
    bool shown = true;
    for (int n = 0; n < users; ++n)
      if (KFbxNode* user = attribute->GetNode(n)) shown = shown && user->Show.GetBool();
    for (int n = 0; n < users; ++n)
      if (KFbxNode* user = attribute->GetNode(n)) user->Show.SetValue(&shown, eKFbxBool);
  }
}

void KFbxScene::RemoveNurbsCurves() {
  for (int i = 0, count = GetNodeCount(); i < count; ++i) {
    KFbxNode* node = GetNode(i);
    const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (attribute && attribute->GetAttributeType() == eKFbxNurbsCurve) node->SetNodeAttribute(nullptr);
  }
}

void KFbxScene::CollectNodesWithSources(KFbxNode* node, const KFbxClassHandle& classId,
                                        KPtrArray<KFbxNode*>& nodes) const {
  if (!node) return;
  if (node->GetSrcObjectCount(&classId) > 0) nodes.Add(node);
  for (int i = 0, count = node->GetChildCount(); i < count; ++i)
    CollectNodesWithSources(node->GetChild(i), classId, nodes);
}
