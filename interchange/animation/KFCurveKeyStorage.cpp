/*
 * Keeps keys in equal blocks reached through one pointer table, so growing copies only the table
 * and existing slots keep their addresses. AllocateKeyBlocks does the growing, Compact and
 * ClearKeys give memory back, and SetKeyBlocks rebuilds the contents from raw blocks. Blocks fill
 * the table without holes up to mLastBlock, which the growing and freeing loops rely on. Attribute
 * records are counted by reference, so a slot's own record has to be released before the slot is
 * cleared.
 */
#include "interchange/animation/KFCurveKeyStorage.h"

#include <cstring>

namespace {

constexpr int kBlocksPerStep = KFCURVE_KEYS_PER_TABLE_STEP / KFCURVE_KEYS_PER_BLOCK;

// Rounds up: one key past a full step needs another whole step, and 0 keys need none.
int StepsFor(int n) { return (n + KFCURVE_KEYS_PER_TABLE_STEP - 1) / KFCURVE_KEYS_PER_TABLE_STEP; }

}  // namespace

KFCurveKeyStorage::~KFCurveKeyStorage() { ClearKeys(); }

size_t KFCurveKeyStorage::TableBytesFor(int capacity) {
  return size_t(capacity / KFCURVE_KEYS_PER_TABLE_STEP) * KFCURVE_TABLE_STEP_BYTES;
}

bool KFCurveKeyStorage::IsStorageConsistent() const {
  if (!mTable) return mCount == 0 && mLastBlock == -1;
  if (mLastBlock == -1) return false;
  // If the count reaches past the allocated blocks, lastUsed becomes the limit and the null entry
  // found below it makes the test fail.
  int lastUsed = mCount > 0 ? (mCount - 1) / KFCURVE_KEYS_PER_BLOCK : -1;
  int limit = lastUsed > mLastBlock ? lastUsed : mLastBlock;
  int slots = mCapacity / KFCURVE_KEYS_PER_BLOCK;
  if (limit >= slots) return false;
  for (int b = 0; b < slots; ++b)
    if ((mTable[b] != nullptr) != (b <= limit)) return false;
  return true;
}

void KFCurveKeyStorage::ReserveKeys(int n, bool clear) {
  if (!mFixed) AllocateKeyBlocks(n, clear);
}

void KFCurveKeyStorage::AllocateKeyBlocks(int n, bool clear) {
  if (n > mCapacity) {
    int steps = StepsFor(n);
    size_t bytes = size_t(steps) * KFCURVE_TABLE_STEP_BYTES;
    auto** table = static_cast<KFCurveKeySlot**>(KFCurveAllocBlock(bytes));
    if (table) {
      std::memset(table, 0, bytes);
      if (mTable) {
        std::memcpy(table, mTable, GetTableBytes());
        // GetTableBytes is computed from mCapacity, so the old table is freed before the capacity
        // changes.
        KFCurveFreeBlock(mTable, GetTableBytes());
      }
      mTable = table;
      mCapacity = steps * KFCURVE_KEYS_PER_TABLE_STEP;
    }
  }
  if (mTable && n > 0) {
    int wanted = (n - 1) / KFCURVE_KEYS_PER_BLOCK;
    // After a failed table allocation the request is cut to what the old table can address.
    if (wanted >= mCapacity / KFCURVE_KEYS_PER_BLOCK) wanted = mCapacity / KFCURVE_KEYS_PER_BLOCK - 1;
    while (mLastBlock < wanted) {
      void* block = KFCurveAllocBlock(KFCURVE_BLOCK_BYTES);
      if (!block) break;
      mTable[++mLastBlock] = static_cast<KFCurveKeySlot*>(block);
    }
  }
  if (clear) {
    ReleaseRecords(0, mCount);
    for (int i = 0; i < mCount; ++i)
      std::memset(&Slot(i), 0, sizeof(KFCurveKeySlot));
    mCount = 0;
  }
}

void KFCurveKeyStorage::ReleaseRecords(int from, int to) {
  for (int i = from; i < to; ++i) {
    KFCurveKeySlot& slot = Slot(i);
    KFCurveReleaseKeyAttr(slot.attr);
    slot.attr = nullptr;
  }
}

void KFCurveKeyStorage::FreeBlocksAfter(int lastKept) {
  while (mLastBlock > lastKept) {
    KFCurveFreeBlock(mTable[mLastBlock], KFCURVE_BLOCK_BYTES);
    mTable[mLastBlock--] = nullptr;
  }
}

void KFCurveKeyStorage::ShrinkTable(int capacity) {
  size_t bytes = TableBytesFor(capacity);
  auto** table = static_cast<KFCurveKeySlot**>(KFCurveAllocBlock(bytes));
  if (!table) return;
  std::memset(table, 0, bytes);
  std::memcpy(table, mTable, bytes);
  KFCurveFreeBlock(mTable, GetTableBytes());
  mTable = table;
  mCapacity = capacity;
}

void KFCurveKeyStorage::Compact() {
  if (!mTable) return;
  if (mCount == 0) {
    ClearKeys();
    return;
  }
  FreeBlocksAfter((mCount - 1) / KFCURVE_KEYS_PER_BLOCK);
  // With S keys per step, 2S keys in a table of 4 steps give 2 + 1 < 4 and shrink it to 2 steps;
  // in a table of 3 steps the spare one stays, which avoids a reallocation for a small gain.
  if (mCount / KFCURVE_KEYS_PER_TABLE_STEP + 1 < mCapacity / KFCURVE_KEYS_PER_TABLE_STEP)
    ShrinkTable(StepsFor(mCount) * KFCURVE_KEYS_PER_TABLE_STEP);
  MergeKeyAttributes(0, mCount - 2);
}

void KFCurveKeyStorage::ClearKeys() {
  if (mTable) {
    ReleaseRecords(0, mCount);
    FreeBlocksAfter(-1);
    KFCurveFreeBlock(mTable, GetTableBytes());
  }
  mTable = nullptr;
  mCount = 0;
  mCapacity = 0;
  mLastBlock = -1;
}

// The old record is released before the new one is counted, so the two must differ;
// MergeKeyAttributes skips slots where they are the same.
void KFCurveKeyStorage::ShareRecord(KFCurveKeySlot& slot, KFCurveKeyAttr* record) {
  KFCurveReleaseKeyAttr(slot.attr);
  slot.attr = record;
  ++record->references;
}

void KFCurveKeyStorage::MergeKeyAttributes(int first, int last) {
  int start = first < 0 ? 0 : first;
  int end = last < mCount - 2 ? last : mCount - 2;
  KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
  // Going upwards lets a run collapse into one record: key 1 takes key 0's, then key 2 compares
  // with that same record and takes it too.
  for (int i = start + 1; i <= end + 1; ++i) {
    KFCurveKeySlot& slot = Slot(i);
    KFCurveKeyAttr* previous = Slot(i - 1).attr;
    if (!slot.attr || slot.attr == previous || slot.attr == defaultAttr) continue;
    if (previous && slot.attr->IsEqual(*previous))
      ShareRecord(slot, previous);
    else if (defaultAttr && slot.attr->IsEqual(*defaultAttr))
      ShareRecord(slot, defaultAttr);
  }
}

void KFCurveKeyStorage::SetKeyBlocks(const void* const* blocks, int n) {
  AllocateKeyBlocks(0, true);
  if (n <= 0 || !blocks) return;
  if (!mFixed) AllocateKeyBlocks(n, false);
  if (n > (mLastBlock + 1) * KFCURVE_KEYS_PER_BLOCK)
    n = (mLastBlock + 1) * KFCURVE_KEYS_PER_BLOCK;  // what the storage can hold
  int blockCount = (n + KFCURVE_KEYS_PER_BLOCK - 1) / KFCURVE_KEYS_PER_BLOCK;
  for (int b = 0; b < blockCount; ++b)
    std::memcpy(mTable[b], blocks[b], KFCURVE_BLOCK_BYTES);
  mCount = n;
  // Whole blocks were copied, so the slots after key n - 1 may hold foreign pointers that must not
  // remain.
  for (int i = n; i < blockCount * KFCURVE_KEYS_PER_BLOCK; ++i)
    std::memset(&Slot(i), 0, sizeof(KFCurveKeySlot));

  // Replace the foreign records: equal neighbours share one new record.
  KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
  const KFCurveKeyAttr* runForeign = nullptr;
  KFCurveKeyAttr* runRecord = nullptr;
  // Three equal neighbours take one record from the pool and leave its count at 3. The foreign
  // pointer is only read and never released. When Take fails the key stays without a record, and
  // the next key tries again because runRecord is null.
  for (int i = 0; i < n; ++i) {
    KFCurveKeySlot& slot = Slot(i);
    const KFCurveKeyAttr* foreign = slot.attr;
    slot.attr = nullptr;
    if (!foreign) continue;
    if (!(runForeign && runRecord && foreign->IsEqual(*runForeign))) {
      runForeign = foreign;
      if (defaultAttr && foreign->IsEqual(*defaultAttr)) {
        runRecord = defaultAttr;
      } else {
        runRecord = KFCurveKeyAttrPool::Take();
        if (runRecord) {
          *runRecord = *foreign;
          runRecord->references = 0;
        }
      }
    }
    if (runRecord) {
      slot.attr = runRecord;
      ++runRecord->references;
    }
  }
}
