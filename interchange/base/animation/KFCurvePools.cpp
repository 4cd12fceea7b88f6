/*
 * Hands out key attribute records and zeroed key blocks, and counts the bytes the blocks take up.
 * All functions work on one shared PoolState, so order matters: no attribute record can be taken
 * until KFCurveInitializePools has created the pools, whereas KFCurveAllocBlock then goes straight
 * to the allocator. With pools present, a request whose size matches the pool's block size is
 * served from there.
 */
#include "interchange/base/animation/KFCurvePools.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/memory/KFbxRecordPool.h"

#include <cstring>

namespace {

struct PoolState {
  int users = 0;
  KFbxRecordPool* attrPool = nullptr;
  KFCurveKeyAttr* defaultAttr = nullptr;
  int liveAttrs = 0;
  KFCurveBlockPool* blockPool = nullptr;
  int64_t bytes = 0;
};

PoolState& State() {
  static PoolState state;
  return state;
}

float AsFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

void FreeAllPools() {
  PoolState& s = State();
  // The default record goes back first, because Give does nothing once attrPool is null.
  if (s.defaultAttr) {
    KFCurveKeyAttrPool::Give(s.defaultAttr);
    s.defaultAttr = nullptr;
  }
  KFbxDelete(s.attrPool);
  s.attrPool = nullptr;
  s.liveAttrs = 0;
  KFCurveBlockPool::Destroy(s.blockPool);
  s.blockPool = nullptr;
}

}  // namespace

// Words are compared as floats, not as bits: 0.0 equals -0.0, and a word whose bits form a NaN
// makes a record unequal even to itself.
bool KFCurveKeyAttr::IsEqual(const KFCurveKeyAttr& other) const {
  if (flags != other.flags) return false;
  for (int i = 0; i < 4; ++i)
    if (!(AsFloat(data[i]) == AsFloat(other.data[i]))) return false;
  return true;
}

KFCurveKeyAttr* KFCurveKeyAttrPool::Take() {
  PoolState& s = State();
  if (!s.attrPool) return nullptr;
  auto* record = static_cast<KFCurveKeyAttr*>(s.attrPool->Take());
  if (record) ++s.liveAttrs;
  return record;
}

void KFCurveKeyAttrPool::Give(KFCurveKeyAttr* record) {
  PoolState& s = State();
  if (!record || !s.attrPool) return;
  s.attrPool->Give(record);
  --s.liveAttrs;
}

KFCurveKeyAttr* KFCurveKeyAttrPool::GetDefault() { return State().defaultAttr; }
int KFCurveKeyAttrPool::GetLiveCount() { return State().liveAttrs; }

void KFCurveReleaseKeyAttr(KFCurveKeyAttr* record) {
  if (record && --record->references <= 0) KFCurveKeyAttrPool::Give(record);
}

KFCurveBlockPool* KFCurveBlockPool::Create(size_t blockSize, int spareCount) {
  KFCurveBlockPool* pool = KFbxNew<KFCurveBlockPool>(blockSize, spareCount < 0 ? 0 : spareCount);
  if (pool) pool->Fill();
  return pool;
}

void KFCurveBlockPool::Destroy(KFCurveBlockPool* pool) { KFbxDelete(pool); }

KFCurveBlockPool::~KFCurveBlockPool() {
  if (mHandedOut == 0) ReleaseAll();
  mSpares.Clear();
}

// With a spare count of 1, a first Take uses the spare and leaves the byte counter alone, since
// spares are already counted; a second Take allocates and adds one block size. Two Gives then keep
// one block and free the other.
void* KFCurveBlockPool::Take() {
  if (mSpares.GetCount() > 0) {
    ++mHandedOut;
    return mSpares.RemoveLast();
  }
  void* block = KFbxAllocateZeroed(1, mBlockSize);
  if (!block) return nullptr;
  State().bytes += int64_t(mBlockSize);
  ++mHandedOut;
  return block;
}

void KFCurveBlockPool::Give(void* block) {
  if (!block) return;
  --mHandedOut;
  if (mSpares.GetCount() >= mKeep || mSpares.Add(block) < 0) {
    KFbxFree(block);
    State().bytes -= int64_t(mBlockSize);
    return;
  }
  // Cleared on return, so that Take can hand out a spare as it is.
  std::memset(block, 0, mBlockSize);
}

void KFCurveBlockPool::SetSpareCount(int n) {
  mKeep = n < 0 ? 0 : n;
  while (mSpares.GetCount() > mKeep) {
    KFbxFree(mSpares.RemoveLast());
    State().bytes -= int64_t(mBlockSize);
  }
  Fill();
}

void KFCurveBlockPool::Fill() {
  while (mSpares.GetCount() < mKeep) {
    void* block = KFbxAllocateZeroed(1, mBlockSize);
    if (!block) return;
    if (mSpares.Add(block) < 0) {
      KFbxFree(block);
      return;
    }
    State().bytes += int64_t(mBlockSize);
  }
}

void KFCurveBlockPool::ReleaseAll() {
  for (int i = 0; i < mSpares.GetCount(); ++i) {
    KFbxFree(mSpares.GetAt(i));
    State().bytes -= int64_t(mBlockSize);
  }
  mSpares.Clear();
  mHandedOut = 0;
}

bool KFCurveInitializePools() {
  PoolState& s = State();
  if (s.users > 0) {
    ++s.users;
    return true;
  }
  // Reset before the block pool is created, because Create fills the spare and already adds its
  // bytes.
  s.bytes = 0;
  s.attrPool = KFbxNew<KFbxRecordPool>(sizeof(KFCurveKeyAttr), 1024, 0, 1, false);
  if (s.attrPool) {
    s.defaultAttr = KFCurveKeyAttrPool::Take();
    if (s.defaultAttr) {
      s.defaultAttr->flags = 0x2108;
      // Both halves get 3333, a third on the 9999 scale used for weights; words not set here stay
      // zero from Take.
      s.defaultAttr->data[2] = 3333u | (3333u << 16);
      // This reference belongs to the pools, so keys that add and release their own never bring
      // the count to 0.
      s.defaultAttr->references = 1;
    }
  }
  s.blockPool = KFCurveBlockPool::Create(KFCURVE_BLOCK_BYTES, 1);
  if (!s.attrPool || !s.defaultAttr || !s.blockPool) {
    FreeAllPools();
    return false;
  }
  // Counted only on success, so after a failure the next call builds the pools again.
  s.users = 1;
  return true;
}

void KFCurveReleasePools() {
  PoolState& s = State();
  if (s.users == 0 || --s.users > 0) return;
  FreeAllPools();
}

int KFCurveGetPoolUseCount() { return State().users; }

void KFCurveSetSpareBlocks(int n) {
  if (State().blockPool) State().blockPool->SetSpareCount(n);
}

void* KFCurveAllocBlock(size_t size) {
  PoolState& s = State();
  if (s.blockPool && size == s.blockPool->GetBlockSize()) return s.blockPool->Take();
  void* block = KFbxAllocateZeroed(1, size);
  if (block) s.bytes += int64_t(size);
  return block;
}

// size must be the one given to KFCurveAllocBlock: it alone decides whether the block goes to the
// pool or to the allocator.
void KFCurveFreeBlock(void* block, size_t size) {
  PoolState& s = State();
  if (!block) return;
  if (s.blockPool && size == s.blockPool->GetBlockSize()) {
    s.blockPool->Give(block);
    return;
  }
  KFbxFree(block);
  s.bytes -= int64_t(size);
}

size_t KFCurveGetBlockSize() { return State().blockPool ? State().blockPool->GetBlockSize() : 0; }
int64_t KFCurveGetMemoryUsage() { return State().bytes; }
int KFCurveGetSpareBlockCount() { return State().blockPool ? State().blockPool->GetSpareCount() : 0; }
int KFCurveGetHandedOutBlockCount() { return State().blockPool ? State().blockPool->GetHandedOutCount() : 0; }
