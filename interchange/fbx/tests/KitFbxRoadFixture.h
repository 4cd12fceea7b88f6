#pragma once
// The "road" scene of the FBX writer tests: a cube "Box" and a 2 x 2 grid
// "Ground" (both with UVs by polygon vertex, index-to-direct, and normals by
// control point), a Phong "Mat" (DiffuseColor 0.8, 0.2, 0.1) on both, a file
// texture of checker.png held as the meshes' diffuse texture element and as
// the material's "DiffuseColor" source, a layered texture of two textures,
// and two lines "RoadLine1" and "RoadLine2" of 4 points with 2 segments each.

#include "KitFbxWriterFixture.h"

#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kitfbx {

// One corner of a polygon: its control point and its UV.
struct RoadCorner {
  double x, y, z, u, v;
};

// A 2 x 2 pixel PNG.
inline bool WriteCheckerPng(const std::string& path) {
  static const uint8_t kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x03, 0x04, 0x00, 0x59, 0x00, 0x29, 0xe4, 0x05, 0xfb,
      0x5e, 0x20, 0xf7, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(kPng, 1, sizeof kPng, out) == sizeof kPng;
  return std::fclose(out) == 0 && written;
}

// UVs by polygon vertex (index-to-direct: uvIndex per corner) and normals by
// control point, in layer 0; the texture as the diffuse texture element.
inline void AddRoadLayers(KFbxMesh* mesh, const std::vector<KFbxVector2>& uvs, const std::vector<int>& uvIndex,
                          const std::vector<KFbxVector4>& normals, KFbxObject* texture) {
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementNormal* normal = KFbxLayerElementNormal::Create(mesh, "");
  normal->SetMappingMode(KFbxLayerElement::eByControlPoint);
  normal->SetReferenceMode(KFbxLayerElement::eDirect);
  for (const KFbxVector4& n : normals)
    normal->GetDirectArray().Add(&n, 15);
  layer->SetNormals(normal);
  KFbxLayerElementUV* uv = KFbxLayerElementUV::Create(mesh, "map1");
  uv->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  uv->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  for (const KFbxVector2& item : uvs)
    uv->GetDirectArray().Add(&item, 13);
  for (int32_t index : uvIndex)
    uv->GetIndexArray().Add(&index, 10);
  layer->SetUVs(uv, KFbxLayerElement::eDiffuseTextures);
  KFbxLayerElementMaterial* material = KFbxLayerElementMaterial::Create(mesh, "");
  material->SetMappingMode(KFbxLayerElement::eAllSame);
  material->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int32_t first = 0;
  material->GetIndexArray().Add(&first, 10);
  layer->SetMaterials(material);
  KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
  textures->SetMappingMode(KFbxLayerElement::eAllSame);
  textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  textures->GetDirectArray().Add(&texture, 20);
  textures->GetIndexArray().Add(&first, 10);
  layer->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
}

inline KFbxMesh* MakeRoadGrid(KFbxScene* scene, KFbxObject* texture) {
  KFbxMesh* mesh = KFbxMesh::Create(scene, "GroundMesh");
  mesh->InitControlPoints(9);
  std::vector<KFbxVector2> uvs;
  std::vector<KFbxVector4> normals;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      mesh->SetControlPointAt(KFbxVector4(3.0 + i, j, 0, 1), j * 3 + i);
      uvs.emplace_back(i / 2.0, j / 2.0);
      normals.emplace_back(0, 0, 1, 0);
    }
  std::vector<int> uvIndex;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const int quad[4] = {j * 3 + i, j * 3 + i + 1, (j + 1) * 3 + i + 1, (j + 1) * 3 + i};
      mesh->BeginPolygon();
      for (int corner : quad) {
        mesh->AddPolygon(corner);
        uvIndex.push_back(corner);
      }
      mesh->FinishPolygon();
    }
  AddRoadLayers(mesh, uvs, uvIndex, normals, texture);
  return mesh;
}

inline KFbxMesh* MakeRoadBox(KFbxScene* scene, KFbxObject* texture) {
  KFbxMesh* mesh = MakeCube(scene, "BoxMesh");
  const std::vector<KFbxVector2> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<int> uvIndex;
  for (int f = 0; f < 6; ++f)
    for (int c = 0; c < 4; ++c)
      uvIndex.push_back(c);
  std::vector<KFbxVector4> normals;
  for (int i = 0; i < 8; ++i) {
    const KFbxVector4 p = mesh->ControlPointData()[i];
    KFbxVector4 n(p[0] - 0.5, p[1] - 0.5, p[2] - 0.5, 0);
    n.Normalize();
    normals.push_back(n);
  }
  AddRoadLayers(mesh, uvs, uvIndex, normals, texture);
  return mesh;
}

// The corners of both meshes as written (control point and UV).
inline std::vector<RoadCorner> RoadCorners(KFbxScene* scene) {
  std::vector<RoadCorner> corners;
  for (const char* name : {"Box", "Ground"}) {
    KFbxNode* node = scene->GetRootNode()->FindChild(name);
    auto* mesh = static_cast<KFbxMesh*>(node->GetNodeAttribute());
    KFbxLayerElementUV* uv = mesh->GetLayer(0)->GetUVs();
    for (int k = 0; k < mesh->GetPolygonVertexCount(); ++k) {
      const KFbxVector4 p = mesh->ControlPointData()[mesh->PolygonVertexData()[k]];
      const KFbxVector2 t = uv->GetDirectArray().GetVector2Copy(uv->GetIndexArray().GetIntAt(k));
      corners.push_back({p[0], p[1], p[2], t[0], t[1]});
    }
  }
  return corners;
}

inline KFbxLine* MakeRoadLine(KFbxScene* scene, const char* name, double offset) {
  KFbxLine* line = KFbxLine::Create(scene, name);
  line->InitControlPoints(4);
  line->SetIndexArraySize(4);
  for (int i = 0; i < 4; ++i) {
    line->SetControlPointAt(KFbxVector4(i, offset, 0, 1), i);
    line->SetPointIndexAt(i, i);
  }
  line->AddEndPoint(1);
  line->AddEndPoint(3);
  return line;
}

// The road scene; checker.png is written into folder, and the texture holds
// its full path and the relative name "checker.png".
inline KFbxScene* MakeRoadScene(KFbxKitManager* manager, const std::string& folder) {
  KFbxScene* scene = KFbxScene::Create(manager, "road");
  // Without a folder no image is written and the texture holds "checker.png".
  const std::string png = folder.empty() ? std::string("checker.png") : folder + "/checker.png";
  if (!folder.empty()) WriteCheckerPng(png);
  KFbxNode* root = scene->GetRootNode();
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Mat");
  SetVector(material->DiffuseColor, 0.8, 0.2, 0.1);
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Checker");
  texture->SetFileName(png.c_str());
  texture->SetRelativeFileName("checker.png");
  material->DiffuseColor.ConnectSourceObject(texture);
  KFbxNode* box = AddNode(scene, root, "Box", MakeRoadBox(scene, texture));
  KFbxNode* ground = AddNode(scene, root, "Ground", MakeRoadGrid(scene, texture));
  box->AddMaterial(material);
  ground->AddMaterial(material);

  KFbxFileTexture* stripes = KFbxFileTexture::Create(scene, "Stripes");
  stripes->SetFileName(png.c_str());
  stripes->SetRelativeFileName("checker.png");
  KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(scene, "Layers");
  layered->ConnectSrcObject(texture);
  layered->ConnectSrcObject(stripes);
  layered->SetLayerAlpha(1, 0.5);

  AddNode(scene, root, "RoadLine1", MakeRoadLine(scene, "Line1", 5.0));
  AddNode(scene, root, "RoadLine2", MakeRoadLine(scene, "Line2", 6.0));
  return scene;
}

inline KFbxScene* MakeRoadSceneWithoutImage(KFbxKitManager* manager) { return MakeRoadScene(manager, ""); }

}  // namespace kitfbx

// The text of the first field line holding head, with its block.
inline std::string BlockOf(const std::string& text, const std::string& head) {
  const size_t start = text.find(head);
  if (start == std::string::npos) return "";
  const size_t open = text.find('{', start);
  const size_t eol = text.find('\n', start + 1);
  if (open == std::string::npos || open > eol) return text.substr(start, eol - start);
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(start, i + 1 - start);
  }
  return text.substr(start);
}
