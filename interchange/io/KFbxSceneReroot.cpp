#include "interchange/io/KFbxSceneReroot.h"

#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/KFbxGlobalSettings.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"

#include <mutex>

namespace {

const char* const kSceneConversionHook = "the scene axis and unit conversions (KFbxSetSceneConversionHooks)";
const char* const kSceneConversionInstaller = "installed by the library that converts scenes";

std::mutex gSceneConversionLock;
KFbxSceneConversionHooks gSceneConversion;

}  // namespace

void KFbxSetSceneConversionHooks(const KFbxSceneConversionHooks* hooks) {
  std::lock_guard<std::mutex> lock(gSceneConversionLock);
  gSceneConversion = hooks ? *hooks : KFbxSceneConversionHooks();
}

bool KFbxConvertSceneUnderRoot(KFbxScene* scene, const KFbxAxisConvention& targetAxis, const KFbxUnitScale& targetUnit,
                               const KFbxUnitConversionOptions& options) {
  KFbxNode* root = scene ? scene->GetRootNode() : nullptr;
  KFbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
  if (!root || !settings) return false;
  if (settings->GetAxisSystem() == targetAxis && settings->GetSystemUnit() == targetUnit) return true;
  KFbxSceneConversionHooks hooks;
  {
    std::lock_guard<std::mutex> lock(gSceneConversionLock);
    hooks = gSceneConversion;
  }
  if (!hooks.convertAxis || !hooks.convertUnit) {
    KFbxReportMissingHook(kSceneConversionHook, kSceneConversionInstaller);
    return false;
  }
  KFbxNode* top = KFbxNode::Create(scene->GetManager(), "Fbx_Root");
  if (!top) return false;
  for (int n = root->GetChildCount(); n > 0; --n)
    top->AddChild(root->GetChild(0));
  root->AddChild(top);
  scene->AddNode(top);
  hooks.convertAxis(scene, targetAxis, top);
  hooks.convertUnit(scene, targetUnit, top, options);
  return true;
}
