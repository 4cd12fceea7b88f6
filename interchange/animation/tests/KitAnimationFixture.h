/*
 * Builds the objects the animation tests share before each test and takes them down after it.
 * SetUp works in a fixed order, since the later objects are created from or looked up in earlier
 * ones, and the first failed check ends it. The layer is taken as member 0 of the new stack.
 */
#pragma once
// A kit manager per test with a scene holding one node and one animation
// stack "Take 001" (its layer "Layer0").

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

class KitAnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
    mScene = KFbxScene::Create(mManager, "scene");
    ASSERT_NE(mScene, nullptr);
    mNode = KFbxNode::Create(mScene, "node");
    ASSERT_NE(mNode, nullptr);
    ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
    mStack = KFbxFindAnimStack(mScene, "Take 001");
    ASSERT_NE(mStack, nullptr);
    mLayer = static_cast<KFbxAnimLayer*>(mStack->GetMember(KFbxAnimLayer::ClassId(), 0));
    ASSERT_NE(mLayer, nullptr);
    // Three different values let a test tell which channel a curve took its value from: 2.0 means
    // Y.
    const double xyz[3] = {1.0, 2.0, 3.0};
    ASSERT_TRUE(mNode->LclTranslation.SetValue(xyz, eKFbxVector));
  }
  // Destroying the manager is the only cleanup, so the pointers below must not be used afterwards.
  void TearDown() override { mManager->Destroy(); }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxNode* mNode = nullptr;
  KFbxAnimStack* mStack = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
};

inline KTime KitSeconds(double seconds) {
  KTime time;
  time.SetSeconds(seconds);
  return time;
}
