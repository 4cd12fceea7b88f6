#pragma once
// A kit manager per test (destroyed with everything it still holds), the cube
// mesh of the layer tests, and a memory stream for content round trips.

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

class KitGeometryTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
  }
  void TearDown() override { mManager->Destroy(); }

  // 8 corners of the unit cube, 6 quads; materials by polygon (index-to-direct,
  // polygon p uses material p % 2); UVs "map1" by polygon vertex, index-to-direct
  // (corner k of every quad uses UV k); normals by control point (the corner's
  // direction); on a node with two materials.
  KFbxMesh* MakeCube() {
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "cube");
    mNode = KFbxNode::Create(mManager, "cubeNode");
    mMaterials[0] = KFbxSurfaceMaterial::Create(mManager, "red");
    mMaterials[1] = KFbxSurfaceMaterial::Create(mManager, "blue");
    mNode->AddMaterial(mMaterials[0]);
    mNode->AddMaterial(mMaterials[1]);
    mNode->SetNodeAttribute(mesh);
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; ++i)
      mesh->SetControlPointAt(KFbxVector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1), i);
    mesh->InitNormals();
    for (int i = 0; i < 8; ++i) {
      KFbxVector4 n = mesh->ReadControlPoint(i);
      n[3] = 0;
      mesh->GetLayer(0)->GetNormals()->GetDirectArray().SetAt(i, &n, 15);
    }
    mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
    mesh->AddUVElement("map1");
    mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eDiffuseTextures);
    const double uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& uv : uvs)
      mesh->AddChannelUV(KFbxVector2(uv[0], uv[1]), KFbxLayerElement::eDiffuseTextures);
    for (int p = 0; p < 6; ++p) {
      mesh->BeginPolygon(p % 2);
      for (int k = 0; k < 4; ++k)
        mesh->AddPolygon(kCubeFaces[p][k], k);
      mesh->FinishPolygon();
    }
    return mesh;
  }

  static constexpr int kCubeFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

  KFbxKitManager* mManager = nullptr;
  KFbxNode* mNode = nullptr;
  KFbxObject* mMaterials[2] = {nullptr, nullptr};
};

// A growable memory stream, rewound for reading.
struct KitMemoryStream {
  KitMemoryStream() { stream.OpenMemory(nullptr, 0, true); }
  ~KitMemoryStream() {
    size_t size = 0;
    void* block = stream.GetMemoryBuffer(&size);
    stream.Close();
    KFbxFree(block);
  }
  void Rewind() { stream.SetPosition(0); }
  size_t Size() {
    const int64_t here = stream.Tell();
    stream.Seek(2, 0);
    const int64_t end = stream.Tell();
    stream.SetPosition(here);
    return size_t(end);
  }
  KFbxStream stream;
};
