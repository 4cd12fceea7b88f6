#include "interchange/geometry/convert/KFbxSceneGeometryConversions.h"

#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

void ConvertNurbsSurfacesToNurbs(KFbxScene* scene) {
  if (!scene) return;
  KFbxGeometryConversion converter(scene->GetManager());
  for (int i = 0, count = scene->GetNodeCount(); i < count; ++i) {
    KFbxNode* node = scene->GetNode(i);
    const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (attribute && attribute->GetAttributeType() == eKFbxNurbsSurface) converter.ReplaceNurbsSurfaceByNurb(node);
  }
}

void RecomputeMeshNormals(KFbxScene* scene) {
  if (!scene) return;
  for (int i = 0, count = scene->GetNodeCount(); i < count; ++i) {
    KFbxNode* node = scene->GetNode(i);
    auto* mesh = dynamic_cast<KFbxMesh*>(node ? node->GetNodeAttribute() : nullptr);
    if (!mesh || mesh->GetAttributeType() != eKFbxMesh) continue;
    const KFbxLayer* layer = mesh->GetLayer(0);
    const KFbxLayerElement* normals = layer ? layer->GetNormals() : nullptr;
    if (normals && normals->GetMappingMode() == KFbxLayerElement::eByPolygonVertex)
      mesh->ComputeControlPointNormals(false);
  }
}
