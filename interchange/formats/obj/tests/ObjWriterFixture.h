/*
 * Builds scenes whose numbers are known in advance, so that a test can look for them in the text a
 * writer produces. A mesh from MakeCube enters the scene through AddMeshNode, and AddTexture needs
 * a mesh that already has layer 0. WriterFixture holds the manager from which the settings and the
 * scene are created, and ReadText and Lines cut a written file into the statements to compare.
 */
#pragma once
// Scenes and helpers of the OBJ and DXF writer tests: a temporary folder, the
// filled option tree, cubes with optional normals, UVs and materials, and
// whole-file reads.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace objtest {

namespace fs = std::filesystem;

// The type tag has to agree with what the pointer leads to: eKFbxVector goes with three doubles,
// eKFbxNumber in SetNumber with one.
inline void SetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

inline void SetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

// Unit cube of six quads (outward winding), control points 0..7.
inline KFbxMesh* MakeCube(KFbxScene* scene, bool normals = false, bool uvs = false) {
  static const double kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  mesh->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    mesh->SetControlPointAt(KFbxVector4(kCorners[i][0], kCorners[i][1], kCorners[i][2], 1.0), i);
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementUV* uvElement = nullptr;
  // The UV element is put on the layer before the polygons are built, because its indices are
  // given only through the second argument of AddPolygon below. The six quads share four UV
  // entries: corner k of each quad uses entry k, so its third corner gets (1, 1).
  if (uvs) {
    uvElement = KFbxLayerElementUV::Create(mesh, "");
    uvElement->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
    uvElement->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    layer->SetUVs(uvElement, KFbxLayerElement::eDiffuseTextures);
    static const double kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& uv : kCornerUV) {
      const KFbxVector2 value(uv[0], uv[1]);
      uvElement->GetDirectArray().Add(&value, 13);
    }
  }
  for (const auto& quad : kQuads) {
    mesh->BeginPolygon();
    for (int k = 0; k < 4; ++k)
      mesh->AddPolygon(quad[k], uvs ? k : -1);
    mesh->FinishPolygon();
  }
  if (normals) {
    KFbxLayerElementNormal* element = KFbxLayerElementNormal::Create(mesh, "");
    element->SetMappingMode(KFbxLayerElement::eByControlPoint);
    element->SetReferenceMode(KFbxLayerElement::eDirect);
    // One normal per control point, in the same order, pointing from the cube's centre to the
    // corner. Corner 2 at (1, 1, 0) gives (0.5, 0.5, -0.5), which is about 0.87 long, as nothing
    // scales it to unit length.
    for (int i = 0; i < 8; ++i) {
      const double* c = kCorners[i];
      double n[3] = {c[0] - 0.5, c[1] - 0.5, c[2] - 0.5};
      const KFbxVector4 value(n[0], n[1], n[2], 0.0);
      element->GetDirectArray().Add(&value, 15);
    }
    layer->SetNormals(element);
  }
  return mesh;
}

// The parent must not be null; a top node takes the scene's root node here.
inline KFbxNode* AddMeshNode(KFbxScene* scene, KFbxNode* parent, const char* name, KFbxMesh* mesh) {
  KFbxNode* node = KFbxNode::Create(scene, name);
  node->SetNodeAttribute(mesh);
  parent->AddChild(node);
  return node;
}

inline KFbxSurfacePhong* MakePhong(KFbxScene* scene, const char* name, double r, double g, double b) {
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, name);
  SetVector(material->DiffuseColor, r, g, b);
  SetNumber(material->DiffuseFactor, 1.0);
  return material;
}

// Gives the mesh's polygons one diffuse texture (all same).
inline KFbxFileTexture* AddTexture(KFbxScene* scene, KFbxMesh* mesh, const char* name, const std::string& file) {
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, name);
  texture->SetFileName(file.c_str());
  mesh->AddTexture(texture);
  KFbxLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
  element->SetMappingMode(KFbxLayerElement::eAllSame);
  return texture;
}

// Binary mode keeps the line ends as they stand in the file. A file that cannot be opened gives an
// empty string, just as an empty file does.
inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The prefix is compared as plain characters, so "v" also takes the "vn" and "vt" lines while "v "
// takes positions alone. Lines stay in file order, and an empty prefix takes them all.
inline std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  return lines;
}

class WriterFixture : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "objdxfwriter-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it works on the string's own buffer. If it fails, the
    // test body is skipped but TearDown still runs, and it needs the manager created above.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mSettings = KFbxIOSettings::Create(mManager, "settings");
    // Writer and reader options share one tree, so the same settings can serve to write a file and
    // to read it back.
    mManager->GetIOFormatRegistry()->FillWriterIOSettings(mSettings);
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
    mScene = KFbxScene::Create(mManager, "scene");
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  KFbxScene* mScene = nullptr;
  fs::path mDir;
};

}  // namespace objtest
