#pragma once
// The conversion tests' fixture (a manager and its geometry converter) and
// a mesh of the given control points and polygons (corner indices), with
// by-polygon material indices when materials is not empty.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

inline KFbxMesh* KitMakeConvertMesh(KFbxKitManager* manager, const char* name,
                                    const std::vector<std::array<double, 3>>& points,
                                    const std::vector<std::vector<int>>& polygons,
                                    const std::vector<int>& materials = {}) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, name);
  mesh->InitControlPoints(int(points.size()));
  for (size_t i = 0; i < points.size(); ++i)
    mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2], 1), int(i));
  if (!materials.empty()) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  for (size_t p = 0; p < polygons.size(); ++p) {
    mesh->BeginPolygon(materials.empty() ? -1 : materials[p]);
    for (int c : polygons[p])
      mesh->AddPolygon(c);
    mesh->FinishPolygon();
  }
  return mesh;
}

class KitGeometryConversionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    mConverter = new KFbxGeometryConversion(mManager);
  }
  void TearDown() override {
    delete mConverter;
    mManager->Destroy();
  }

  KFbxKitManager* mManager = nullptr;
  KFbxGeometryConversion* mConverter = nullptr;
};
