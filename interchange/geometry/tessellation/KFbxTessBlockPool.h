#pragma once
// Pool of equal-sized raw elements carved from large blocks: the records of
// the triangulation mesh. Allocation and freeing cost no heap call except when
// a block is opened; all memory returns to the heap at once in ReleaseAll.
// The kit base has a different pool of the same name in the global namespace.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KFbxTess {

struct KFbxBlockPoolBlock {
  char* memory;
  void* freeList;  // last freed element; each holds the byte offset + 1 of the next (0 = none)
  int32_t used;    // high-water mark of elements handed out from the untouched tail
};

class KFbxBlockPool {
public:
  KFbxBlockPool(uint32_t elementSize, uint32_t blockSize);
  ~KFbxBlockPool();
  KFbxBlockPool(const KFbxBlockPool&) = delete;
  KFbxBlockPool& operator=(const KFbxBlockPool&) = delete;

  void* Allocate();
  void Free(void* element);
  void ReleaseAll();
  // Keeps every block but marks all its elements unused (all records are
  // forgotten at once, as in ReleaseAll, without returning memory).
  void Rewind();

  uint32_t ElementSize() const { return elementSize; }
  uint32_t BlockSize() const { return blockSize; }
  int32_t FreeCount() const { return freeCount; }
  int BlockCount() const { return int(blocks.size()); }
  // Position of the block allocated from next; -1 is the end position.
  int CurrentBlock() const { return current; }
  const KFbxBlockPoolBlock& Block(int i) const { return blocks[size_t(i)]; }

private:
  int32_t Capacity() const { return int32_t(blockSize / elementSize); }
  bool Exhausted(const KFbxBlockPoolBlock& b) const { return !b.freeList && b.used >= Capacity(); }

  uint32_t elementSize;
  uint32_t blockSize;
  int32_t freeCount = 0;
  int current = -1;
  std::vector<KFbxBlockPoolBlock> blocks;  // sorted by memory address
};

// Owning handle: destroy releases every block and the pool itself.
class KFbxBlockPoolHandle {
public:
  KFbxBlockPoolHandle(uint32_t elementSize, uint32_t blockSize) : pool(new KFbxBlockPool(elementSize, blockSize)) {}
  ~KFbxBlockPoolHandle() { Destroy(); }
  KFbxBlockPoolHandle(const KFbxBlockPoolHandle&) = delete;
  KFbxBlockPoolHandle& operator=(const KFbxBlockPoolHandle&) = delete;

  void* Allocate() { return pool->Allocate(); }
  void Free(void* element) { pool->Free(element); }
  void ReleaseAll() { pool->ReleaseAll(); }
  void Destroy() {
    delete pool;
    pool = nullptr;
  }
  KFbxBlockPool* Get() const { return pool; }

private:
  KFbxBlockPool* pool;
};

}  // namespace KFbxTess
