#include "interchange/geometry/KFbxGeometryClasses.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"

void KFbxGeometryInitialize() {
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLayerContainer, &KFbxCreateObjectOf<KFbxLayerContainer>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGeometryBase, &KFbxCreateObjectOf<KFbxGeometryBase>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxGeometry, &KFbxCreateObjectOf<KFbxGeometry>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxMesh, &KFbxCreateObjectOf<KFbxMesh>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxLine, &KFbxCreateObjectOf<KFbxLine>);
}
