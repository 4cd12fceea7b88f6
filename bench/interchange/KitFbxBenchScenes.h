#pragma once
// Scenes and memory probes shared by the FBX writer and reader benchmarks.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/KFbxMarker.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxNull.h"
#include "interchange/scene/KFbxScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kitfbxbench {

// VmRSS or VmHWM of this process in bytes.
inline double ProcessMemory(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) * 1024.0;
  return 0.0;
}

// Resets the peak resident size to the current one.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// count nodes under the root, alternately with marker and null attributes.
inline KFbxScene* NodeScene(KFbxKitManager* manager, int count) {
  KFbxScene* scene = KFbxScene::Create(manager, "nodes");
  KFbxNode* root = scene->GetRootNode();
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "n%d", i);
    KFbxNode* node = KFbxNode::Create(scene, name);
    if (i % 2)
      node->SetNodeAttribute(KFbxNull::Create(scene, name));
    else
      node->SetNodeAttribute(KFbxMarker::Create(scene, name));
    root->AddChild(node);
  }
  return scene;
}

// One mesh node: a grid of side x side quads (the smallest side giving at
// least the count), each split in two triangles, triangles of them made.
inline KFbxScene* TriangleGridScene(KFbxKitManager* manager, int triangles) {
  int side = 1;
  while (2 * side * side < triangles)
    ++side;
  KFbxScene* scene = KFbxScene::Create(manager, "triangles");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "grid");
  mesh->InitControlPoints((side + 1) * (side + 1));
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x)
      mesh->SetControlPointAt(KFbxVector4(x * 0.25, y * 0.25, (x * 7 + y * 3) % 11 * 0.125, 1.0), y * (side + 1) + x);
  for (int t = 0; t < triangles; ++t) {
    const int q = t / 2, x = q % side, y = q / side, corner = y * (side + 1) + x;
    mesh->BeginPolygon();
    if (t % 2 == 0) {
      mesh->AddPolygon(corner);
      mesh->AddPolygon(corner + 1);
      mesh->AddPolygon(corner + side + 2);
    } else {
      mesh->AddPolygon(corner);
      mesh->AddPolygon(corner + side + 2);
      mesh->AddPolygon(corner + side + 1);
    }
    mesh->FinishPolygon();
  }
  KFbxNode* node = KFbxNode::Create(scene, "gridNode");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  return scene;
}

// A 1,000,000-triangle grid scene made once per process, kept for every run.
struct SharedGridScene {
  KFbxKitManager* manager = nullptr;
  KFbxScene* scene = nullptr;
  ~SharedGridScene() {
    if (manager) manager->Destroy();
  }
};

inline SharedGridScene& MillionTriangleScene() {
  static SharedGridScene shared;
  if (!shared.manager) {
    shared.manager = KFbxKitManager::Create();
    shared.scene = TriangleGridScene(shared.manager, 1000000);
  }
  return shared;
}

}  // namespace kitfbxbench
