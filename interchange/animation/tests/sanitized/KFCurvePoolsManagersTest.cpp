// Curve key storage across kit managers, run under AddressSanitizer and
// LeakSanitizer: the pools are shared by every manager of the process and
// released with the last one.
#include "interchange/animation/KFCurveKeyStorage.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

namespace {

void Fill(KFCurveKeyStorage& storage, int count) {
  storage.ReserveKeys(count, false);
  for (int i = 0; i < count; ++i) {
    KFCurveKeyAttr* attr = KFCurveKeyAttrPool::Take();
    ASSERT_NE(attr, nullptr);
    attr->flags = 0x404;
    attr->references = 1;
    storage.Slot(i) = {i, attr, float(i)};
  }
  storage.SetKeyCount(count);
}

TEST(KFCurvePoolsManagersTest, KeysLiveAcrossTwoManagersAndThePoolsGoWithTheLast) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(KFCurveGetPoolUseCount(), 0);
    EXPECT_EQ(KFCurveGetBlockSize(), 0u);
    KFbxKitManager* first = KFbxKitManager::Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KFCurveGetPoolUseCount(), 1);
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 1);  // the default record
    const int64_t idle = KFCurveGetMemoryUsage();

    auto* early = new KFCurveKeyStorage;
    Fill(*early, 300);  // 5 blocks
    KFbxKitManager* second = KFbxKitManager::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(KFCurveGetPoolUseCount(), 2);
    auto* late = new KFCurveKeyStorage;
    Fill(*late, 70);  // 2 blocks
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 1 + 370);
    EXPECT_EQ(KFCurveGetHandedOutBlockCount(), 5 + 2);  // tables of one step are not block-sized
    EXPECT_EQ(KFCurveGetMemoryUsage(), int64_t(7 * KFCURVE_BLOCK_BYTES + 2 * KFCURVE_TABLE_STEP_BYTES));

    // The first manager goes; the pools stay for the second one's keys.
    first->Destroy();
    EXPECT_EQ(KFCurveGetPoolUseCount(), 1);
    delete early;
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 1 + 70);
    late->Compact();
    delete late;
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 1);
    EXPECT_EQ(KFCurveGetHandedOutBlockCount(), 0);
    EXPECT_EQ(KFCurveGetMemoryUsage(), idle);
    second->Destroy();
    EXPECT_EQ(KFCurveGetPoolUseCount(), 0);
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 0);
  }
}

}  // namespace
