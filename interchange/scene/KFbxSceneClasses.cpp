/*
 * Connects the scene classes to the kernel, which reaches them through function pointers.
 * KFbxSceneInitialize gives each kernel class identifier the function that creates its objects,
 * then installs the hooks by which other code clears character slots, removes nodes from poses,
 * finds operator routines and asks a document for its root node. It also passes the kit's
 * allocation functions to the library that handles vertex cache files. The two local functions are
 * adapters: they check an object's class before casting it down to the type whose method they
 * call.
 */
#include "interchange/scene/KFbxSceneClasses.h"

#include "interchange/base/documents/KFbxUIDefinition.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/components/rmUtil/rmMemory.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/KFbxAnimEvaluator.h"
#include "interchange/scene/KFbxCamera.h"
#include "interchange/scene/KFbxCameraManipulator.h"
#include "interchange/scene/KFbxCameraStereo.h"
#include "interchange/scene/KFbxCameraSwitcher.h"
#include "interchange/scene/KFbxCharacter.h"
#include "interchange/scene/KFbxCharacterPose.h"
#include "interchange/scene/KFbxControlSet.h"
#include "interchange/scene/KFbxCache.h"
#include "interchange/scene/KFbxCachedEffect.h"
#include "interchange/scene/KFbxConstraint.h"
#include "interchange/scene/KFbxDeformer.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxDisplayLayer.h"
#include "interchange/scene/KFbxGenericNode.h"
#include "interchange/scene/KFbxGlobalSettings.h"
#include "interchange/scene/KFbxLight.h"
#include "interchange/scene/KFbxLodGroup.h"
#include "interchange/scene/KFbxMarker.h"
#include "interchange/scene/KFbxNodeAttribute.h"
#include "interchange/scene/KFbxNull.h"
#include "interchange/scene/KFbxOperatorRoutines.h"
#include "interchange/scene/KFbxOpticalReference.h"
#include "interchange/scene/KFbxPose.h"
#include "interchange/scene/KFbxReference.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSelectionSet.h"
#include "interchange/scene/KFbxSkeleton.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"
#include "interchange/scene/KFbxSwatchScene.h"
#include "interchange/scene/KFbxTexture.h"
#include "interchange/scene/KFbxVideo.h"
#include "interchange/scene/KFbxLayeredTexture.h"

namespace {

// Answers the root node as a plain KFbxObject, so a caller needs no knowledge of the scene type.
// The class check comes before the cast because a document need not be a scene; a null document or
// one of another class gives null, which callers must expect.
KFbxObject* SceneRootNode(const KFbxDocument* document) {
  if (!document || !document->Is(KFbxScene::ClassId())) return nullptr;
  return static_cast<const KFbxScene*>(document)->GetRootNode();
}

// A destroyed node leaves the character slot it filled empty.
void SceneClearCharacterSlot(const KFbxCharacterLink& link) {
  // The link holds its character as a general object, so its class is checked before the downcast;
  // a link with no character, or with an object of another class, is left alone. Kind, index and
  // sub-index together name the one slot to clear.
  if (link.character && link.character->Is(KFbxCharacter::ClassId()))
    static_cast<KFbxCharacter*>(link.character)->ClearLinkNode(link.kind, link.index, link.subIndex);
}

}  // namespace

// To add a scene class, include its header above and pair its identifier with its own creation
// function here. All creation functions go through the same parameter, so the compiler won't
// notice an identifier paired with the wrong class.
void KFbxSceneInitialize() {
  // The template argument decides which C++ type is built, while the identifier decides which
  // kernel class it is built for; the two must name the same class on every such line.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNode, &KFbxCreateObjectOf<KFbxNode>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNodeAttribute, &KFbxCreateObjectOf<KFbxNodeAttribute>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNull, &KFbxCreateObjectOf<KFbxNull>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxMarker, &KFbxCreateObjectOf<KFbxMarker>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxOpticalReference, &KFbxCreateObjectOf<KFbxOpticalReference>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSkeleton, &KFbxCreateObjectOf<KFbxSkeleton>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLight, &KFbxCreateObjectOf<KFbxLight>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCamera, &KFbxCreateObjectOf<KFbxCamera>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCameraStereo, &KFbxCreateObjectOf<KFbxCameraStereo>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCameraSwitcher, &KFbxCreateObjectOf<KFbxCameraSwitcher>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLodGroup, &KFbxCreateObjectOf<KFbxLodGroup>);
  // Base classes such as this one have entries of their own beside their more specific kinds; an
  // entry covers only the identifier it names.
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
  // This class and its identifier are spelled with a small "b" in "Kfbx", so a search that
  // respects case for the usual prefix misses them.
  KFbxSetKernelCreateFunction(eKFbxClass_KfbxConstraintCustom, &KFbxCreateObjectOf<KfbxConstraintCustom>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCharacter, &KFbxCreateObjectOf<KFbxCharacter>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxControlSetPlug, &KFbxCreateObjectOf<KFbxControlSetPlug>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCharacterPose, &KFbxCreateObjectOf<KFbxCharacterPose>);
  // The hook receives the whole link record, and the adapter above turns it into a call on the
  // character.
  KFbxSetCharacterSlotClearHook(&SceneClearCharacterSlot);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxPose, &KFbxCreateObjectOf<KFbxPose>);
  // No adapter is needed here: the pose class's own function has the form the hook expects.
  KFbxSetPoseRemovalHook(&KFbxPose::RemoveNodeEverywhere);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxAnimEvalClassic, &KFbxCreateObjectOf<KFbxAnimEvalClassic>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxScene, &KFbxCreateObjectOf<KFbxScene>);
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
  // The loop below covers every identifier from the angle widget to the last one named, both
  // included. The widget kinds must therefore stay next to each other in the enumeration; an
  // unrelated class inserted between them would be given the widget creation function as well.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIWidgetDefinition, &KFbxCreateObjectOf<KFbxUIWidgetDefinition>);
  // The widget kinds share the widget layout; the manager gives each object its kind's class.
  for (int row = eKFbxClass_KFbxUIWidgetAngle; row <= eKFbxClass_KFbxUIWidgetVazez; ++row)
    KFbxSetKernelCreateFunction(EKFbxKernelClass(row), &KFbxCreateObjectOf<KFbxUIWidgetDefinition>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxEnvironment, &KFbxCreateObjectOf<KFbxEnvironment>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSwatchScene, &KFbxCreateObjectOf<KFbxSwatchScene>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxExposureControl, &KFbxCreateObjectOf<KFbxExposureControl>);
  // The first call supplies both the table and its length, so it must run before the table is
  // installed; the count starts at 0 and is only meaningful after that call.
  int routineCount = 0;
  const KFbxOperatorRoutineMaker* const* routines = KFbxSceneOperatorRoutineMakers(routineCount);
  KFbxSetOperatorRoutineMakers(routines, routineCount);
  // From here on, code holding only a document pointer can get the root node through
  // SceneRootNode, including its null answer for documents that aren't scenes.
  KFbxSetSceneRootNodeFunction(&SceneRootNode);
  // The vertex caches' file library takes its memory from the kit's hooks.
  const rmAllocationHooks kitAllocation{&KFbxAllocate, &KFbxAllocateZeroed, &KFbxReallocate, &KFbxFree};
  // The four functions are matched by position: allocate, allocate zeroed, reallocate, free. They
  // have to come from the same allocator, since a block obtained from one of them is later resized
  // or released by another.
  rmSetAllocationHooks(&kitAllocation);
}
