/*
 * Tests how the engine locks shot parameters by bit mask: which locks a restore keeps, which
 * leaves a mask reaches, and how a camera constraint limits freeing. Both tests add shots by hand
 * to an empty engine and look at the lock flag of single leaves in the graph. A saved state has to
 * be pushed before the locks it is meant to undo.
 */
#include "calibration/engine/CdnCalibMiniBundle.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

using namespace zp;

using namespace calibtest;

namespace {

// Some groups, such as the focal length in group 4, are a single leaf and not a composite. For
// those the index is ignored and the group node itself is tested.
bool leafLocked(CdnCalibEngine& engine, int shot, int group, int index) {
  auto* composite = dynamic_cast<CdnENodeCompositeVector*>(engine.GetShotNode(shot)->GetChild(group));
  CdnENode* leaf = composite ? composite->GetChild(index) : engine.GetShotNode(shot)->GetChild(group);
  return (leaf->GetFlags() & CdnENode::kLocked) != 0;
}

struct EmptyBundle : CdnCalibMiniBundle {
  EmptyBundle() : CdnCalibMiniBundle({}, {}, {}, {}, 0) {}
};

}  // namespace

// Recorded locks survive restores, and are found again by shot and
// parameter after the shots were rebuilt (their old leaves are gone).
TEST(EngineLock, RecordedLocksSurviveRestoreAndRebuild) {
  EmptyBundle engine;
  CdnMiniBundle_ScanDev device;
  device.record.width = 100;
  device.record.height = 100;
  // The second round repeats everything on new leaves, so a lock remembered by node pointer would
  // not be found again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    engine.RemoveAllShots();
    ASSERT_TRUE(engine.AddShot(0x11, 0, &device, -1, -1, -1, -1, -1, -1));
    ASSERT_TRUE(engine.AddShot(0x11, 1, &device, -1, -1, -1, -1, -1, -1));
    // Saves the locks as they are now, before the two calls that change them.
    const int index = engine.lockStates.Push(engine.GetShotMap(), true);
    // The last argument decides what the restore does: true records the lock of shot 0, which
    // stays, and false makes that of shot 1 temporary, so all its parameters come free again.
    engine.LockShotParameters(0, 0x40, true, true);
    engine.LockShotParameters(1, 0x7ff, true, false);
    engine.RestoreLockState(index, true);
    EXPECT_TRUE(leafLocked(engine, 0, 4, 0));
    EXPECT_FALSE(leafLocked(engine, 1, 4, 0));
    EXPECT_FALSE(leafLocked(engine, 1, 0, 2));
    // -1 means that the stack is empty again after the one push was restored.
    EXPECT_EQ(engine.lockStates.top, -1);
  }
  // Restoring an empty stack does nothing.
  engine.RestoreLockState(-1, true);
  EXPECT_EQ(engine.lockStates.top, -1);
}

TEST(EngineLock, MasksFollowTheDistortionLawAndConstraints) {
  EmptyBundle engine;
  CdnMiniBundle_ScanDev device;
  ASSERT_TRUE(engine.AddShot(0x21, 5, &device, -1, -1, -1, -1, -1, -1));
  EXPECT_FALSE(engine.AddShot(0x21, 5, &device, -1, -1, -1, -1, -1, -1));
  EXPECT_EQ(engine.LockShotParameters(6, 0x1, true, false), kCalibFailed);
  // Bit 0x400 stands for three leaves. Locking takes all of them, but under model 0x21 freeing
  // releases just the first; the other two stay locked.
  engine.LockShotParameters(5, 0x400, true, false);
  engine.LockShotParameters(5, 0x400, false, false);
  EXPECT_FALSE(leafLocked(engine, 5, 5, 0));
  EXPECT_TRUE(leafLocked(engine, 5, 5, 1));
  EXPECT_TRUE(leafLocked(engine, 5, 5, 2));

  // A fixed constraint on centre z keeps z locked when the centre is freed.
  CdnCameraConstraintRecord& record = engine.cameraConstraints[5];
  // 0x4 is the third coordinate of the centre, and kind 1 fixes it. Freeing 0x7 therefore releases
  // x and y and leaves z locked.
  record.mask = 0x4;
  record.modes[0x4].kind = 1;
  engine.appliedConstraints.insert(5);
  engine.LockShotParameters(5, 0x7, true, false);
  engine.LockShotParameters(5, 0x7, false, false);
  EXPECT_FALSE(leafLocked(engine, 5, 0, 0));
  EXPECT_FALSE(leafLocked(engine, 5, 0, 1));
  EXPECT_TRUE(leafLocked(engine, 5, 0, 2));

  // A partly locked group reports as its first leaf.
  bool locked = false;
  ASSERT_EQ(engine.IsShotParamLocked(5, 0, locked), kCalibDone);
  EXPECT_FALSE(locked);
  // The mask is built by the same rule: z is locked, but the first leaf x is free, so none of the
  // three centre bits is set.
  EXPECT_EQ(engine.GetShotLockMask(5, true) & 0x7, 0);
}
