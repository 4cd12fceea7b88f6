#include "interchange/geometry/KFbxGeometryClasses.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/geometry/KFbxGeometry.h"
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

void KFbxGeometryInitialize() {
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
