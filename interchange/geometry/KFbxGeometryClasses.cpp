/*
 * Connects the geometry classes to the kit manager and to the scene code, which reach them through
 * function pointers. KFbxGeometryInitialize stores the cluster hook, installs the remaining scene
 * hooks and then pairs class ids with creator functions. It builds no object itself; the hook does
 * its work later, when a scene conversion calls it with a node and a matrix.
 */
#include "interchange/geometry/KFbxGeometryClasses.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometrySceneHooks.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/KFbxTrimNurbsSurface.h"
#include "interchange/scene/conversion/KFbxConversionHooks.h"
#include "interchange/scene/nodes/KFbxNode.h"

namespace {

// The scene conversions' cluster step: each matrix M of every cluster of
// every skin of the node's geometry becomes after * M.
void ConversionTransformClusters(KFbxNode* node, const KFbxAffineMat44& after) {
  KFbxNodeAttribute* attribute = node ? node->GetGeometry() : nullptr;
  // The class check is what makes the cast below valid; a null node also ends here, because it
  // yields a null attribute.
  if (!attribute || !attribute->Is(KFbxGeometry::ClassId())) return;
  KFbxGeometry* geometry = static_cast<KFbxGeometry*>(attribute);
  // d numbers the skins alone, so the count and GetDeformer must use the same type filter. With a
  // blend shape followed by a skin, the loop runs once and d = 0 is the skin.
  for (int d = 0; d < geometry->GetDeformerCount(KFbxDeformer::eSkin); ++d) {
    KFbxObject* deformer = geometry->GetDeformer(d, KFbxDeformer::eSkin);
    if (!deformer || !deformer->Is(KFbxSkin::ClassId())) continue;
    KFbxSkin* skin = static_cast<KFbxSkin*>(deformer);
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      KFbxCluster* cluster = skin->GetCluster(c);
      if (!cluster) continue;
      // All three matrices take the same left factor, which keeps their relation: with A = after,
      // inverse(A * L) * (A * T) = inverse(L) * T. Changing only one of them, or multiplying on
      // the right, would shift the bound geometry against its links.
      cluster->SetTransformMatrix(after * cluster->GetTransformMatrix());
      cluster->SetTransformLinkMatrix(after * cluster->GetTransformLinkMatrix());
      cluster->SetAssociateModelTransform(after * cluster->GetAssociateModelTransform());
    }
  }
}

}  // namespace

void KFbxGeometryInitialize() {
  KFbxSetConversionClusterHook(&ConversionTransformClusters);
  KFbxGeometryInstallSceneHooks();
  // Each entry pairs a class id with the creator of that same class, matched by hand; a new
  // geometry class needs its own line here.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLayerContainer, &KFbxCreateObjectOf<KFbxLayerContainer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGeometryBase, &KFbxCreateObjectOf<KFbxGeometryBase>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGeometry, &KFbxCreateObjectOf<KFbxGeometry>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxMesh, &KFbxCreateObjectOf<KFbxMesh>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLine, &KFbxCreateObjectOf<KFbxLine>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNurbsCurve, &KFbxCreateObjectOf<KFbxNurbsCurve>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNurbsSurface, &KFbxCreateObjectOf<KFbxNurbsSurface>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxBoundary, &KFbxCreateObjectOf<KFbxBoundary>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxTrimNurbsSurface, &KFbxCreateObjectOf<KFbxTrimNurbsSurface>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSkin, &KFbxCreateObjectOf<KFbxSkin>);
  // The only entry that passes a dedicated function rather than an instance of the
  // KFbxCreateObjectOf template.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxCluster, &KFbxCreateCluster);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxShape, &KFbxCreateObjectOf<KFbxShape>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxBlendShape, &KFbxCreateObjectOf<KFbxBlendShape>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxBlendShapeChannel, &KFbxCreateObjectOf<KFbxBlendShapeChannel>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxPatch, &KFbxCreateObjectOf<KFbxPatch>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxNurb, &KFbxCreateObjectOf<KFbxNurb>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxSubdiv, &KFbxCreateObjectOf<KFbxSubdiv>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxProceduralGeometry, &KFbxCreateObjectOf<KFbxProceduralGeometry>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGeometryWeightedMap, &KFbxCreateObjectOf<KFbxGeometryWeightedMap>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxContainer, &KFbxCreateObjectOf<KFbxContainer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxObjectMetaData, &KFbxCreateObjectOf<KFbxObjectMetaData>);
}
