/*
 * Exercises the key storage of a curve, where keys sit in 64-slot blocks reached through a table,
 * together with the block pool and the reference-counted attribute records behind it. The pools
 * are process-wide, so the fixture creates them before each test and releases them after it. Tests
 * reserve room, fill slots, set the key count, then check capacity, table bytes, record counts and
 * IsStorageConsistent. A slot holds one reference to its record, which has to be released before
 * the slot is zeroed.
 */
#include "interchange/animation/KFCurveKeyStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Holds the process-wide pools for the life of a test.
class KFCurveKeyStorageTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(KFCurveInitializePools()); }
  void TearDown() override { KFCurveReleasePools(); }

  // Fills keys [from, to) with increasing times, each sharing the default record.
  static void FillKeys(KFCurveKeyStorage& storage, int from, int to) {
    // Room comes first because Slot(i) is written up to to - 1, and the count is set last, when
    // the slots it covers are filled. With from equal to to, no key is added.
    storage.ReserveKeys(to, false);
    for (int i = from; i < to; ++i) {
      KFCurveKeySlot& slot = storage.Slot(i);
      slot.time = i;
      slot.value = float(i);
      slot.attr = KFCurveKeyAttrPool::GetDefault();
      // One reference per slot, matching the single KFCurveReleaseKeyAttr call made when a key is
      // dropped.
      ++slot.attr->references;
    }
    storage.SetKeyCount(to);
  }
};

TEST_F(KFCurveKeyStorageTest, TableGrowsInStepsAndBlocksOneAtATime) {
  KFCurveKeyStorage storage;
  EXPECT_TRUE(storage.IsStorageConsistent());
  storage.ReserveKeys(1, false);
  EXPECT_EQ(storage.GetCapacity(), 4096);
  EXPECT_EQ(storage.GetTableBytes(), KFCURVE_TABLE_STEP_BYTES);
  EXPECT_EQ(storage.GetLastAllocatedBlock(), 0);
  storage.ReserveKeys(4097, false);
  EXPECT_EQ(storage.GetCapacity(), 8192);
  EXPECT_EQ(storage.GetTableBytes(), 2 * KFCURVE_TABLE_STEP_BYTES);
  // The 4097th key has index 4096, and 4096 / 64 = 64, the first block of the second table step.
  EXPECT_EQ(storage.GetLastAllocatedBlock(), 64);
  EXPECT_TRUE(storage.IsStorageConsistent());

  storage.SetFixed(true);
  // A fixed storage keeps its size: asking for 20000 keys leaves the capacity at 8192.
  storage.ReserveKeys(20000, false);
  EXPECT_EQ(storage.GetCapacity(), 8192);
}

TEST_F(KFCurveKeyStorageTest, CompactGivesBackWhatTheKeysNoLongerNeed) {
  KFCurveKeyStorage storage;
  FillKeys(storage, 0, 5000);
  EXPECT_EQ(storage.GetLastAllocatedBlock(), (5000 - 1) / 64);
  // Keep 10 keys: release the others' records and zero their slots.
  for (int i = 10; i < 5000; ++i) {
    // Release before zeroing: memset wipes the slot's pointer, after which the reference could not
    // be given back.
    KFCurveReleaseKeyAttr(storage.Slot(i).attr);
    std::memset(&storage.Slot(i), 0, sizeof(KFCurveKeySlot));
  }
  storage.SetKeyCount(10);
  // 5000 keys needed two table steps (8192 slots); 10 keys fit in block 0, so one step of 4096
  // remains.
  storage.Compact();
  EXPECT_EQ(storage.GetLastAllocatedBlock(), 0);
  EXPECT_EQ(storage.GetCapacity(), 4096);
  EXPECT_EQ(storage.GetTableBytes(), KFCURVE_TABLE_STEP_BYTES);
  EXPECT_TRUE(storage.IsStorageConsistent());
  EXPECT_EQ(storage.Slot(9).value, 9.0f);
}

TEST_F(KFCurveKeyStorageTest, StaysConsistentThroughRandomGrowthAndCompaction) {
  // A fixed seed replays the same steps, so a failing step number can be reproduced.
  std::mt19937 random(7);
  KFCurveKeyStorage storage;
  for (int step = 0; step < 200; ++step) {
    int count = storage.GetKeyCount();
    switch (random() % 3) {
      case 0: FillKeys(storage, count, count + int(random() % 300)); break;
      case 1: {
        // The test on count avoids a modulo by zero. Otherwise keep is at most count - 1, so at
        // least one key goes.
        int keep = count ? int(random() % count) : 0;
        for (int i = keep; i < count; ++i) {
          KFCurveReleaseKeyAttr(storage.Slot(i).attr);
          std::memset(&storage.Slot(i), 0, sizeof(KFCurveKeySlot));
        }
        storage.SetKeyCount(keep);
        break;
      }
      default: storage.Compact();
    }
    ASSERT_TRUE(storage.IsStorageConsistent()) << "step " << step;
  }
  storage.ClearKeys();
  EXPECT_TRUE(storage.IsStorageConsistent());
  EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), 1);  // only the default record
}

TEST_F(KFCurveKeyStorageTest, LoadingRawBlocksSharesOneRecordPerRunOfEqualRecords) {
  // Foreign records: keys 0..79 use A, 80..149 use B; a second case uses a
  // copy of the default record for the second run.
  struct Case {
    bool secondIsDefault;
    int newRecords;
  } cases[] = {{false, 2}, {true, 1}};
  for (const Case& c : cases) {
    // Live records are compared with this starting count, since the default record is already
    // alive.
    int liveBefore = KFCurveKeyAttrPool::GetLiveCount();
    KFCurveKeyAttr a{0x404, {1, 2, 3, 4}, 99};
    KFCurveKeyAttr b = c.secondIsDefault ? *KFCurveKeyAttrPool::GetDefault() : KFCurveKeyAttr{0x402, {}, 5};
    // Three blocks give 192 slots for 150 keys. Slots 150 to 191 keep null record pointers, so
    // deleting them at the end does nothing.
    std::vector<std::vector<KFCurveKeySlot>> raw(3, std::vector<KFCurveKeySlot>(KFCURVE_KEYS_PER_BLOCK));
    for (int i = 0; i < 150; ++i) {
      KFCurveKeySlot& slot = raw[i / 64][i % 64];
      slot.time = i;
      slot.value = float(i);
      // Distinct foreign copies per key: equality is by contents.
      slot.attr = new KFCurveKeyAttr(i < 80 ? a : b);
    }
    const void* blocks[3] = {raw[0].data(), raw[1].data(), raw[2].data()};
    {
      // The inner scope destroys the storage before the live count is checked again, which shows
      // that it gave its records back.
      KFCurveKeyStorage storage;
      storage.SetKeyBlocks(blocks, 150);
      EXPECT_EQ(storage.GetKeyCount(), 150);
      EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount() - liveBefore, c.newRecords);
      // Keys 0 to 79 have equal contents in 80 separate foreign copies, and loading folds them
      // into one record with 80 references.
      EXPECT_EQ(storage.Slot(0).attr->references, 80);
      EXPECT_TRUE(storage.Slot(0).attr->IsEqual(a));
      EXPECT_EQ(storage.Slot(149).value, 149.0f);
      if (c.secondIsDefault)
        EXPECT_EQ(storage.Slot(100).attr, KFCurveKeyAttrPool::GetDefault());
      else
        EXPECT_EQ(storage.Slot(100).attr->references, 70);
    }
    EXPECT_EQ(KFCurveKeyAttrPool::GetLiveCount(), liveBefore);
    for (auto& block : raw)
      for (KFCurveKeySlot& slot : block)
        delete slot.attr;
  }
}

TEST_F(KFCurveKeyStorageTest, BlockPoolKeepsOneZeroFilledSpareAndCountsBytes) {
  EXPECT_EQ(KFCurveGetBlockSize(), KFCURVE_BLOCK_BYTES);
  const int64_t idle = KFCurveGetMemoryUsage();
  EXPECT_EQ(idle, int64_t(KFCURVE_BLOCK_BYTES));  // the spare
  // The first call takes the spare and the second a new block, so no spare is left and two blocks
  // are counted.
  void* first = KFCurveAllocBlock(KFCURVE_BLOCK_BYTES);
  void* second = KFCurveAllocBlock(KFCURVE_BLOCK_BYTES);
  EXPECT_EQ(KFCurveGetSpareBlockCount(), 0);
  EXPECT_EQ(KFCurveGetMemoryUsage(), 2 * int64_t(KFCURVE_BLOCK_BYTES));
  // Dirties the block, so that the zero check further down proves the pool clears a block it hands
  // out again.
  std::memset(first, 0xAB, KFCURVE_BLOCK_BYTES);
  KFCurveFreeBlock(first, KFCURVE_BLOCK_BYTES);   // kept as the spare
  KFCurveFreeBlock(second, KFCURVE_BLOCK_BYTES);  // freed
  EXPECT_EQ(KFCurveGetSpareBlockCount(), 1);
  EXPECT_EQ(KFCurveGetMemoryUsage(), idle);
  auto* reused = static_cast<unsigned char*>(KFCurveAllocBlock(KFCURVE_BLOCK_BYTES));
  EXPECT_EQ(reused, first);
  for (size_t i = 0; i < KFCURVE_BLOCK_BYTES; ++i)
    ASSERT_EQ(reused[i], 0) << i;
  KFCurveFreeBlock(reused, KFCURVE_BLOCK_BYTES);

  void* odd = KFCurveAllocBlock(100);  // other sizes bypass the pool
  EXPECT_EQ(KFCurveGetMemoryUsage(), idle + 100);
  KFCurveFreeBlock(odd, 100);
  KFCurveSetSpareBlocks(3);
  EXPECT_EQ(KFCurveGetSpareBlockCount(), 3);
  // Lowering the number of spares from 3 to 1 frees two blocks, which brings the usage back to the
  // idle figure.
  KFCurveSetSpareBlocks(1);
  EXPECT_EQ(KFCurveGetMemoryUsage(), idle);
}

}  // namespace
