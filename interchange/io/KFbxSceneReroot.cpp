/*
 * Wraps the root's content in one new node so that conversion touches only that node. Both checks
 * come before the node is created, so a refused or needless call leaves the scene as it was.
 */
#include "interchange/io/KFbxSceneReroot.h"

#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

bool KFbxConvertSceneUnderRoot(KFbxScene* scene, const KFbxAxisConvention& targetAxis, const KFbxUnitScale& targetUnit,
                               const KFbxUnitConversionOptions& options) {
  KFbxNode* root = scene ? scene->GetRootNode() : nullptr;
  KFbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
  if (!root || !settings) return false;
  if (settings->GetAxisSystem() == targetAxis && settings->GetSystemUnit() == targetUnit) return true;
  KFbxNode* top = KFbxNode::Create(scene->GetManager(), "Fbx_Root");
  if (!top) return false;
  // Child 0 is taken each time because AddChild is relied on to take the node away from root; top
  // joins root only afterwards, so the loop can't move top into itself.
  for (int n = root->GetChildCount(); n > 0; --n)
    top->AddChild(root->GetChild(0));
  root->AddChild(top);
  scene->AddNode(top);
  targetAxis.ConvertUnderRoot(scene, top);
  KFbxSceneUnitScale(targetUnit).ConvertSceneByRootScaling(scene, top, options);
  return true;
}
