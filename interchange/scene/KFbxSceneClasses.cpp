#include "interchange/scene/KFbxSceneClasses.h"

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxGlobalSettings.h"
#include "interchange/scene/KFbxMarker.h"
#include "interchange/scene/KFbxNodeAttribute.h"
#include "interchange/scene/KFbxNull.h"
#include "interchange/scene/KFbxOpticalReference.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"

namespace {

KFbxObject* SceneRootNode(const KFbxDocument* document) {
  if (!document || !document->Is(KFbxScene::ClassId())) return nullptr;
  return static_cast<const KFbxScene*>(document)->GetRootNode();
}

}  // namespace

void KFbxSceneInitialize() {
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNode, &KFbxCreateObjectOf<KFbxNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNodeAttribute, &KFbxCreateObjectOf<KFbxNodeAttribute>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNull, &KFbxCreateObjectOf<KFbxNull>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxMarker, &KFbxCreateObjectOf<KFbxMarker>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxOpticalReference, &KFbxCreateObjectOf<KFbxOpticalReference>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxScene, &KFbxCreateObjectOf<KFbxScene>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGlobalSettings, &KFbxCreateObjectOf<KFbxGlobalSettings>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfaceMaterial, &KFbxCreateObjectOf<KFbxSurfaceMaterial>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfaceLambert, &KFbxCreateObjectOf<KFbxSurfaceLambert>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfacePhong, &KFbxCreateObjectOf<KFbxSurfacePhong>);
  KFbxSetSceneRootNodeFunction(&SceneRootNode);
}
