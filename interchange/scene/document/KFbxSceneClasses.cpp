/*
 * Plugs the scene library into the kernel: for each class row it installs the function that
 * creates such an object, and it hands lower layers the callbacks they need to work with scenes,
 * characters, poses and media without knowing those classes. Everything happens in one start-up
 * call, which has to run before the first scene is made, since a scene creates a node, cameras and
 * global settings of its own. The two helpers ahead of it are reached only through the pointers
 * registered there.
 */
#include "interchange/scene/document/KFbxSceneClasses.h"

#include "interchange/base/documents/KFbxUIDefinition.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/components/rmUtil/rmMemory.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxDocumentMedia.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraManipulator.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/deformers/KFbxCachedEffect.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxLodGroup.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/materials/KFbxOperatorRoutines.h"
#include "interchange/scene/nodes/KFbxOpticalReference.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxReference.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSelectionSet.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/document/KFbxSwatchScene.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"

namespace {

// Answers the root node for code that knows only KFbxDocument. The class check guards the
// downcast, so null and documents of other classes give null.
KFbxObject* SceneRootNode(const KFbxDocument* document) {
  if (!document || !document->Is(KFbxScene::ClassId())) return nullptr;
  return static_cast<const KFbxScene*>(document)->GetRootNode();
}

// A destroyed node leaves the character slot it filled empty.
void SceneClearCharacterSlot(const KFbxCharacterLink& link) {
  // The link carries its character as a more general type, so the class is checked before the
  // cast. The kind, index and sub-index together name the one slot to empty; a link without a
  // character is ignored.
  if (link.character && link.character->Is(KFbxCharacter::ClassId()))
    static_cast<KFbxCharacter*>(link.character)->ClearLinkNode(link.kind, link.index, link.subIndex);
}

}  // namespace

// Installs every creation function and hook of the scene library. Each line pairs an enum row with
// a template argument, and the compiler does not check that the two name the same class: the
// widget loop further down gives many rows one type and still compiles. A mismatched pair would
// therefore show up only as objects of the wrong type at run time. A new scene class needs its
// line here as well as its header above, because taking the template's address instantiates it for
// that type.
void KFbxSceneInitialize() {
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNode, &KFbxCreateObjectOf<KFbxNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNodeAttribute, &KFbxCreateObjectOf<KFbxNodeAttribute>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNull, &KFbxCreateObjectOf<KFbxNull>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxMarker, &KFbxCreateObjectOf<KFbxMarker>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxOpticalReference, &KFbxCreateObjectOf<KFbxOpticalReference>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSkeleton, &KFbxCreateObjectOf<KFbxSkeleton>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLight, &KFbxCreateObjectOf<KFbxLight>);
  // Needed by every scene, not just those with cameras in their tree: a scene's camera settings
  // create seven of these, each on its own node.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCamera, &KFbxCreateObjectOf<KFbxCamera>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCameraStereo, &KFbxCreateObjectOf<KFbxCameraStereo>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCameraSwitcher, &KFbxCreateObjectOf<KFbxCameraSwitcher>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLodGroup, &KFbxCreateObjectOf<KFbxLodGroup>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxDeformer, &KFbxCreateObjectOf<KFbxDeformer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSubDeformer, &KFbxCreateObjectOf<KFbxSubDeformer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxVertexCacheDeformer, &KFbxCreateObjectOf<KFbxVertexCacheDeformer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCachedEffect, &KFbxCreateObjectOf<KFbxCachedEffect>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCache, &KFbxCreateObjectOf<KFbxCache>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCollectionExclusive, &KFbxCreateObjectOf<KFbxCollectionExclusive>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxContainerTemplate, &KFbxCreateObjectOf<KFbxContainerTemplate>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGenericNode, &KFbxCreateObjectOf<KFbxGenericNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxReference, &KFbxCreateObjectOf<KFbxReference>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSelectionSet, &KFbxCreateObjectOf<KFbxSelectionSet>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSelectionNode, &KFbxCreateObjectOf<KFbxSelectionNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxDisplayLayer, &KFbxCreateObjectOf<KFbxDisplayLayer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCameraManipulator, &KFbxCreateObjectOf<KFbxCameraManipulator>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraint, &KFbxCreateObjectOf<KFbxConstraint>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintAim, &KFbxCreateObjectOf<KFbxConstraintAim>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintParent, &KFbxCreateObjectOf<KFbxConstraintParent>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintPosition, &KFbxCreateObjectOf<KFbxConstraintPosition>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintRotation, &KFbxCreateObjectOf<KFbxConstraintRotation>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintScale, &KFbxCreateObjectOf<KFbxConstraintScale>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxConstraintSingleChainIK, &KFbxCreateObjectOf<KFbxConstraintSingleChainIK>);
  // The lower-case f is the real spelling of this class, in the enum row as well as in the type.
  KFbxSetKernelCreateFunction(eKFbxClass_KfbxConstraintCustom, &KFbxCreateObjectOf<KfbxConstraintCustom>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCharacter, &KFbxCreateObjectOf<KFbxCharacter>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxControlSetPlug, &KFbxCreateObjectOf<KFbxControlSetPlug>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCharacterPose, &KFbxCreateObjectOf<KFbxCharacterPose>);
  // Set beside the character class because the callback casts to it. It keeps a character from
  // holding a link to a node that has been destroyed.
  KFbxSetCharacterSlotClearHook(&SceneClearCharacterSlot);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxPose, &KFbxCreateObjectOf<KFbxPose>);
  // Poses get the same kind of callback as characters, here straight from the pose class with no
  // wrapper.
  KFbxSetPoseRemovalHook(&KFbxPose::RemoveNodeEverywhere);
  // This is the class a scene falls back on when GetEvaluator finds neither a given evaluator nor
  // one among its sources.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimEvalClassic, &KFbxCreateObjectOf<KFbxAnimEvalClassic>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxScene, &KFbxCreateObjectOf<KFbxScene>);
  // A scene creates its global settings during construction and again in Clear. While this class
  // is not plugged in, that creation yields null.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGlobalSettings, &KFbxCreateObjectOf<KFbxGlobalSettings>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfaceMaterial, &KFbxCreateObjectOf<KFbxSurfaceMaterial>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfaceLambert, &KFbxCreateObjectOf<KFbxSurfaceLambert>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSurfacePhong, &KFbxCreateObjectOf<KFbxSurfacePhong>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxTexture, &KFbxCreateObjectOf<KFbxTexture>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxFileTexture, &KFbxCreateObjectOf<KFbxFileTexture>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxVideo, &KFbxCreateObjectOf<KFbxVideo>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLayeredTexture, &KFbxCreateObjectOf<KFbxLayeredTexture>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxProceduralTexture, &KFbxCreateObjectOf<KFbxProceduralTexture>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIDefinition, &KFbxCreateObjectOf<KFbxUIDefinition>);
  // The base widget gets its own line. The loop below runs from KFbxUIWidgetAngle through
  // KFbxUIWidgetVazez, both included, so the widget rows must stay consecutive in the enum; a kind
  // added outside that range would need a line of its own.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIWidgetDefinition, &KFbxCreateObjectOf<KFbxUIWidgetDefinition>);
  // The widget kinds share the widget layout; the manager gives each object its kind's class.
  for (int row = eKFbxClass_KFbxUIWidgetAngle; row <= eKFbxClass_KFbxUIWidgetVazez; ++row)
    KFbxSetKernelCreateFunction(EKFbxKernelClass(row), &KFbxCreateObjectOf<KFbxUIWidgetDefinition>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxEnvironment, &KFbxCreateObjectOf<KFbxEnvironment>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSwatchScene, &KFbxCreateObjectOf<KFbxSwatchScene>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxExposureControl, &KFbxCreateObjectOf<KFbxExposureControl>);
  // Filled in by the next call, so the routine table has to be fetched before its length is passed
  // on.
  int routineCount = 0;
  const KFbxOperatorRoutineMaker* const* routines = KFbxSceneOperatorRoutineMakers(routineCount);
  KFbxSetOperatorRoutineMakers(routines, routineCount);
  // Lets document code ask for a root node without depending on KFbxScene.
  KFbxSetSceneRootNodeFunction(&SceneRootNode);
  KFbxSetDocumentMediaVideosFunction(&KFbxCreateMediaVideos);
  // The vertex caches' file library takes its memory from the kit's hooks.
  const rmAllocationHooks kitAllocation{&KFbxAllocate, &KFbxAllocateZeroed, &KFbxReallocate, &KFbxFree};
  // The four functions are set together because a block must be resized and freed by the allocator
  // that supplied it. For the same reason this belongs before the cache library's first
  // allocation: a block obtained earlier would later be handed to KFbxFree.
  rmSetAllocationHooks(&kitAllocation);
}
