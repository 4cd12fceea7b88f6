// The scene's evaluator seam and time-warp sets when memory runs out.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstdlib>

namespace {

using KitSceneRecordsTest = KitSceneTest;

// The allocate hook is a plain function without a context argument, so the switch has to be a
// global. It is on for a single call only.
bool gRefuseTimeWarpSet = false;

// Recognises the set by its size alone: while the switch is on, any request of exactly that size
// fails and the rest go to malloc.
void* RefusingAllocate(size_t size) {
  return gRefuseTimeWarpSet && size == sizeof(KFbxTimeWarpSet) ? nullptr : std::malloc(size);
}

TEST_F(KitSceneRecordsTest, EvaluatorIsTheOneGivenUntilCleared) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetCachedEvaluator(), nullptr);
  KFbxAnimEvaluator* evaluator = KFbxAnimEvalClassic::Create(mManager, "evaluator");
  scene->SetEvaluator(evaluator);
  EXPECT_EQ(scene->GetEvaluator(), evaluator);
  scene->SetEvaluator(nullptr);
  // Passing null does not remove the evaluator; Clear does.
  EXPECT_EQ(scene->GetEvaluator(), evaluator);
  EXPECT_EQ(scene->GetSrcObjectCount(), 2);  // not connected: root node and global settings only
  scene->Clear();
  EXPECT_EQ(scene->GetCachedEvaluator(), nullptr);
  // Clear only lets go of the evaluator, so the test still has to delete it.
  evaluator->Delete();
  scene->Delete(true);
}

TEST_F(KitSceneRecordsTest, TimeWarpSetThatCannotBeAllocatedEntersNothing) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  ASSERT_NE(scene, nullptr);
  KFbxSetAllocateHook(&RefusingAllocate);
  gRefuseTimeWarpSet = true;
  KFbxTimeWarpSet* refused = scene->CreateTimeWarpSet("Take 001");
  // Switch and hook are put back before the checks, so that the second attempt below can allocate.
  gRefuseTimeWarpSet = false;
  KFbxSetAllocateHook(&std::malloc);
  EXPECT_EQ(refused, nullptr);
  // The failed attempt left no entry under the name, so the retry creates a fresh set with a count
  // of 1.
  EXPECT_EQ(scene->GetTimeWarpSet("Take 001"), nullptr);
  KFbxTimeWarpSet* set = scene->CreateTimeWarpSet("Take 001");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->refCount, 1);
  EXPECT_EQ(scene->GetTimeWarpSet("Take 001"), set);
  scene->Delete(true);
}

}  // namespace
