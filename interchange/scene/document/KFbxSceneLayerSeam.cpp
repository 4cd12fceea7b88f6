// The seam of the scene's layer conversions: the geometry-aware library
// installs them.

#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxSceneLayerConversions gSceneLayerConversions = {nullptr, nullptr};

}  // namespace

void KFbxSetSceneLayerConversions(const KFbxSceneLayerConversions& conversions) {
  gSceneLayerConversions = conversions;
}

bool KFbxScene::ConnectMaterialsToNodes() {
  if (!gSceneLayerConversions.connectMaterialsToNodes) {
    KFbxReportMissingHook("the scene layer conversions (KFbxSetSceneLayerConversions)", "the FBX library");
    return false;
  }
  gSceneLayerConversions.connectMaterialsToNodes(this);
  return true;
}

bool KFbxScene::ConnectTexturesToNodes() {
  if (!gSceneLayerConversions.connectTexturesToNodes) {
    KFbxReportMissingHook("the scene layer conversions (KFbxSetSceneLayerConversions)", "the FBX library");
    return false;
  }
  gSceneLayerConversions.connectTexturesToNodes(this);
  return true;
}

void KFbxScene::PrepareMaterialsForSave() { ConnectMaterialsToNodes(); }

void KFbxScene::PrepareLayerTexturesForSave() { ConnectTexturesToNodes(); }
