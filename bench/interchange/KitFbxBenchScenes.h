#pragma once
// Scenes and memory probes shared by the FBX writer and reader benchmarks.

#include "interchange/base/objects/KFbxKitManager.h"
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

}  // namespace kitfbxbench
