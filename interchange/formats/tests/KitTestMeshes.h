#pragma once
// Meshes the kit's writer tests build their scenes from.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/document/KFbxScene.h"

#include <vector>

// A mesh of the control points and polygons given (corners by control
// point), with one UV per control point in its first layer.
inline KFbxMesh* KitPolygonMesh(KFbxScene* scene, const char* name, const std::vector<KFbxVector4>& points,
                                const std::vector<std::vector<int>>& polygons, const std::vector<KFbxVector2>& uvs) {
  KFbxMesh* mesh = KFbxMesh::Create(scene, name);
  mesh->InitControlPoints(static_cast<int>(points.size()));
  for (int i = 0; i < static_cast<int>(points.size()); ++i)
    mesh->SetControlPointAt(points[i], i);
  for (const std::vector<int>& polygon : polygons) {
    mesh->BeginPolygon();
    for (int corner : polygon)
      mesh->AddPolygon(corner);
    mesh->FinishPolygon();
  }
  mesh->CreateLayer();
  KFbxLayerElementUV* layerUvs = KFbxLayerElementUV::Create(mesh, "default");
  layerUvs->SetMappingMode(KFbxLayerElement::eByControlPoint);
  layerUvs->SetReferenceMode(KFbxLayerElement::eDirect);
  for (const KFbxVector2& uv : uvs)
    layerUvs->GetDirectArray().Add(&uv, eKFbxVector2);
  mesh->GetLayer(0)->SetUVs(layerUvs);
  return mesh;
}
