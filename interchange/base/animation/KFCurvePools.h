#pragma once
// The two process-wide pools of the function-curve key storage: key attribute
// records (with the shared default record) and equal-size key blocks with one
// spare. Every kit manager initialises them on construction and releases them on
// destruction; the pools live while at least one user holds them (a use count),
// so several managers in one process, and repeated create/destroy cycles, share
// one set. Not locked: curves are created, grown and destroyed on one thread.

#include "interchange/base/memory/KPtrArray.h"

#include <cstddef>
#include <cstdint>

// A key's attribute record, shared by reference count between keys.
struct KFCurveKeyAttr {
  uint32_t flags;
  uint32_t data[4];
  int32_t references;

  // Same flag word and every data word equal as a single-precision float.
  bool IsEqual(const KFCurveKeyAttr& other) const;
  // Index 0, 1: the float; 2, 3: weight x 9999 clamped to [0.00010001, 0.99];
  // 4, 5: velocity x 9999 saturated to the 16-bit field; other indices nothing.
  // Defined with the key words (KFCurveKey.cpp).
  void SetDataFloat(int index, float value);
  // The record forms of the key setters (KFCurveKeyAttrWords, KFCurveKey.h),
  // used before a record is stored.
  void SetInterpolation(uint32_t interpolation);
  void Set(uint32_t interpolation, uint32_t tangentMode, float data0, float data1, uint32_t weightedBits,
           float rightWeight, float nextLeftWeight, float rightVelocity, float nextLeftVelocity);
  void SetTCB(float tension, float continuity, float bias);
};
static_assert(sizeof(KFCurveKeyAttr) == 24, "attribute records are 24 bytes");

// One key slot of a storage block.
struct KFCurveKeySlot {
  int64_t time;
  KFCurveKeyAttr* attr;
  float value;
};

// Keys per block and keys addressed per step of the block table.
constexpr int KFCURVE_KEYS_PER_BLOCK = 64;
constexpr int KFCURVE_KEYS_PER_TABLE_STEP = 4096;
constexpr size_t KFCURVE_BLOCK_BYTES = sizeof(KFCurveKeySlot) * KFCURVE_KEYS_PER_BLOCK;
constexpr size_t KFCURVE_TABLE_STEP_BYTES =
    sizeof(KFCurveKeySlot*) * (KFCURVE_KEYS_PER_TABLE_STEP / KFCURVE_KEYS_PER_BLOCK);

// Attribute record pool (process-wide functions over the one pool).
struct KFCurveKeyAttrPool {
  // A zero-filled record, counted live; null when memory runs out or the pools
  // are not initialised.
  static KFCurveKeyAttr* Take();
  // Gives a record back (uncounts it); null is ignored.
  static void Give(KFCurveKeyAttr* record);
  // The shared default record (cubic, automatic, time independent); null
  // while the pools are not initialised.
  static KFCurveKeyAttr* GetDefault();
  // Records taken and not given back (the default record included).
  static int GetLiveCount();
};

// Drops one reference of a record; at 0 it goes back to the attribute pool.
void KFCurveReleaseKeyAttr(KFCurveKeyAttr* record);

// Pool of blocks of one size with a number of spare blocks kept zero-filled.
class KFCurveBlockPool {
public:
  // Null when memory runs out; the spare blocks are filled at once.
  static KFCurveBlockPool* Create(size_t blockSize, int spareCount);
  // Frees the pool; its blocks only when none is handed out.
  static void Destroy(KFCurveBlockPool* pool);

  // A zero-filled block (a spare when there is one); null when memory runs out.
  void* Take();
  // Zero-fills a block of this pool and keeps it as spare, or frees it when
  // enough spares are kept.
  void Give(void* block);
  void SetSpareCount(int n);
  // Allocates spares up to the spare count.
  void Fill();
  // Frees every spare and forgets the handed-out blocks.
  void ReleaseAll();

  size_t GetBlockSize() const { return mBlockSize; }
  int GetSpareCount() const { return mSpares.GetCount(); }
  int GetHandedOutCount() const { return mHandedOut; }

private:
  KFCurveBlockPool(size_t blockSize, int spareCount) : mBlockSize(blockSize), mKeep(spareCount) {}
  ~KFCurveBlockPool();
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);

  size_t mBlockSize;
  int mKeep;
  int mHandedOut = 0;
  KPtrArray<void*> mSpares;
};

// Pool life cycle (use-counted): the first initialisation creates the pools and
// resets the byte counter; the last release frees them. Answers false when the
// pools could not be created (the use is not counted then).
bool KFCurveInitializePools();
void KFCurveReleasePools();
int KFCurveGetPoolUseCount();
void KFCurveSetSpareBlocks(int n);

// A zero-filled block of size bytes: from the block pool for its block size,
// from the kit's allocator otherwise; the byte counter follows.
void* KFCurveAllocBlock(size_t size);
void KFCurveFreeBlock(void* block, size_t size);

// Statistics: the pool's block size (0 without pools), the bytes that curve
// storage holds, the spare and handed-out block counts.
size_t KFCurveGetBlockSize();
int64_t KFCurveGetMemoryUsage();
int KFCurveGetSpareBlockCount();
int KFCurveGetHandedOutBlockCount();
