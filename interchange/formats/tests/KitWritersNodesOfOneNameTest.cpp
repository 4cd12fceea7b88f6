// Two nodes of one name (as the 3DS reader makes them from two motions of
// one name) both reach the file of every writer of the kit: read back, each
// keeps its own mesh.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(KitWritersNodesOfOneNameTest, EveryWriterKeepsBothNodes) {
  KFbxObjReaderInitialize();
  KFbxObjWriterInitialize();
  KFbxDxfReaderInitialize();
  KFbxDxfWriterInitialize();
  KFbx3dsReaderInitialize();
  KFbx3dsWriterInitialize();
  KFbxColladaReaderInitialize();
  KFbxColladaWriterInitialize();
  KFbxFbxReadersInitialize();
  KFbxFbxWritersInitialize();
  std::string pattern = (fs::temp_directory_path() / "kitonename-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  for (const char* writer : {"FBX ascii (*.fbx)", "FBX 6.0 ascii (*.fbx)", "dae", "obj", "3ds", "dxf"}) {
    SCOPED_TRACE(writer);
    // "Box" with one triangle, "Box" with two.
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    for (int k = 0; k < 2; ++k) {
      KFbxNode* node = KFbxNode::Create(scene, "Box");
      KFbxMesh* mesh = KFbxMesh::Create(scene, "");
      mesh->InitControlPoints(3);
      mesh->SetControlPointAt(KFbxVector4(0, 0, k), 0);
      mesh->SetControlPointAt(KFbxVector4(1, 0, k), 1);
      mesh->SetControlPointAt(KFbxVector4(0, 1, k), 2);
      for (int t = 0; t <= k; ++t) {
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i)
          mesh->AddPolygon(i);
      }
      node->SetNodeAttribute(mesh);
      scene->GetRootNode()->AddChild(node);
    }
    int format = registry->FindWriterByDescription(writer);
    if (format < 0) format = registry->FindWriterByExtension(writer);
    ASSERT_GE(format, 0);
    const fs::path path = dir / (std::to_string(format) + "." + registry->GetWriterFormatExtension(format));
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), format) && exporter->Export(scene)) << exporter->GetLastErrorText();
    exporter->Delete();
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    KFbxScene* back = KFbxScene::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1) && importer->Import(back)) << importer->GetLastErrorText();
    importer->Delete();
    std::vector<int> polygons;
    std::function<void(KFbxNode*)> walk = [&](KFbxNode* node) {
      if (auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute())) polygons.push_back(mesh->GetPolygonCount());
      for (int i = 0; i < node->GetChildCount(); ++i)
        walk(node->GetChild(i));
    };
    walk(back->GetRootNode());
    std::sort(polygons.begin(), polygons.end());
    EXPECT_EQ(polygons, (std::vector<int>{1, 2}));
  }
  manager->Destroy();
  std::error_code error;
  fs::remove_all(dir, error);
}

}  // namespace
