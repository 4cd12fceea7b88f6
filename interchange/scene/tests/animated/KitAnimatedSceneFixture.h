#pragma once
// A kit manager with one scene holding the animation stack "Take 001", its
// first layer, and nodes added under the root node or a given parent.

#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

class KitAnimatedSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    mScene = KFbxScene::Create(mManager, "scene");
    ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
    KFbxAnimStack* stack = KFbxFindAnimStack(mScene, "Take 001");
    mLayer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  }
  void TearDown() override { mManager->Destroy(); }
  KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
};

// A time of the given seconds.
inline KTime KitAnimSeconds(double seconds) {
  KTime time;
  time.SetSeconds(seconds);
  return time;
}

// Sets and reads the x, y, z of a vector property.
inline void KitAnimSetXyz(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

inline KFbxVector4 KitAnimGetXyz(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2]);
}
