#pragma once
// Segmented key storage of a function curve: a table of block pointers, each
// block holding KFCURVE_KEYS_PER_BLOCK key slots; table space grows in steps of
// KFCURVE_KEYS_PER_TABLE_STEP keys and blocks are allocated in order, both from
// the process-wide curve pools (which must be initialised while storage
// exists). Slots past the key count are zero. A failing allocation is not
// reported: the storage keeps what it has.

#include "interchange/base/animation/KFCurvePools.h"

#include <cstddef>

class KFCurveKeyStorage {
public:
  KFCurveKeyStorage() = default;
  // Releases every key's record, every block and the table.
  ~KFCurveKeyStorage();
  KFCurveKeyStorage(const KFCurveKeyStorage&) = delete;
  KFCurveKeyStorage& operator=(const KFCurveKeyStorage&) = delete;

  int GetKeyCount() const { return mCount; }
  int GetCapacity() const { return mCapacity; }
  int GetLastAllocatedBlock() const { return mLastBlock; }
  // Table size in bytes (0 without table).
  size_t GetTableBytes() const { return TableBytesFor(mCapacity); }
  // Slot i (i below the capacity and its block allocated).
  KFCurveKeySlot& Slot(int i) { return mTable[i / KFCURVE_KEYS_PER_BLOCK][i % KFCURVE_KEYS_PER_BLOCK]; }
  const KFCurveKeySlot& Slot(int i) const { return mTable[i / KFCURVE_KEYS_PER_BLOCK][i % KFCURVE_KEYS_PER_BLOCK]; }
  // Sets the key count (n within the allocated slots); the caller fills the slots.
  void SetKeyCount(int n) { mCount = n; }

  // Fixed storage is not resized by ReserveKeys and SetKeyBlocks.
  void SetFixed(bool fixed) { mFixed = fixed; }
  bool IsFixed() const { return mFixed; }

  bool IsStorageConsistent() const;
  // Grows to n keys unless the storage is fixed.
  void ReserveKeys(int n, bool clear);
  // Grows the table and the blocks to address n keys; with clear, releases
  // every key's record and sets the count to 0 (the blocks stay).
  void AllocateKeyBlocks(int n, bool clear);
  // Gives back the blocks and table space the keys no longer need, then
  // merges equal attributes of neighbouring keys.
  void Compact();
  // Releases every key's record, every block and the table.
  void ClearKeys();
  // Replaces the keys by n keys copied from raw blocks of KFCURVE_BLOCK_BYTES;
  // the copied foreign attribute records are replaced by records of this
  // process's pool (runs of equal records share one, a record equal to the
  // default record becomes the default record).
  void SetKeyBlocks(const void* const* blocks, int n);
  // Lets key i share key i-1's record when the two are equal, or the default
  // record when equal to it, for keys first+1 .. last+1 (clipped).
  void MergeKeyAttributes(int first, int last);

private:
  static size_t TableBytesFor(int capacity);
  void ReleaseRecords(int from, int to);
  void FreeBlocksAfter(int lastKept);
  void ShrinkTable(int capacity);
  static void ShareRecord(KFCurveKeySlot& slot, KFCurveKeyAttr* record);

  KFCurveKeySlot** mTable = nullptr;
  int mCount = 0;
  int mCapacity = 0;
  int mLastBlock = -1;
  bool mFixed = false;
};
