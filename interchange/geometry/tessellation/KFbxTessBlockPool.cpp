/*
 * Hands out equal-sized elements from address-sorted blocks, reusing freed ones before touching a
 * block's unused tail. The index current names the block to allocate from and falls to -1 when
 * that block is exhausted; freeCount totals the room in all blocks and decides when a new one is
 * opened.
 */
#include "interchange/geometry/tessellation/KFbxTessBlockPool.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace KFbxTess {

namespace {
uint32_t PoolNextOffset(const void* element) {
  uint32_t v;
  std::memcpy(&v, element, 4);
  return v;
}
bool PoolAddrLess(const char* a, const char* b) { return std::less<const char*>()(a, b); }
}  // namespace

KFbxBlockPool::KFbxBlockPool(uint32_t elementSize, uint32_t blockSize)
    : elementSize(elementSize < 4 ? 4 : elementSize), blockSize(blockSize) {}

KFbxBlockPool::~KFbxBlockPool() { ReleaseAll(); }

void* KFbxBlockPool::Allocate() {
  if (freeCount == 0) {
    char* memory = new char[blockSize];
    blocks.push_back({memory, nullptr, 0});
    std::sort(blocks.begin(), blocks.end(), [](const KFbxBlockPoolBlock& a, const KFbxBlockPoolBlock& b) {
      return PoolAddrLess(a.memory, b.memory);
    });
    // Sorting may have put the new block anywhere, so its index is looked up by address.
    auto it = std::lower_bound(blocks.begin(), blocks.end(), memory,
                               [](const KFbxBlockPoolBlock& b, const char* m) { return PoolAddrLess(b.memory, m); });
    current = int(it - blocks.begin());
    freeCount += Capacity();
  } else if (current < 0) {
    for (size_t i = 0; i < blocks.size(); ++i)
      if (!Exhausted(blocks[i])) {
        current = int(i);
        break;
      }
  }
  KFbxBlockPoolBlock& b = blocks[size_t(current)];
  void* element;
  if (b.freeList) {
    element = b.freeList;
    const uint32_t next = PoolNextOffset(element);
    b.freeList = next ? b.memory + (next - 1) : nullptr;
  } else {
    element = b.memory + size_t(b.used) * elementSize;
    ++b.used;
  }
  --freeCount;
  if (Exhausted(b)) current = -1;
  return element;
}

void KFbxBlockPool::Free(void* element) {
  const char* p = static_cast<const char*>(element);
  int owner = -1;
  if (current >= 0) {
    const KFbxBlockPoolBlock& c = blocks[size_t(current)];
    if (!PoolAddrLess(p, c.memory) && PoolAddrLess(p, c.memory + blockSize)) owner = current;
  }
  if (owner < 0) {
    // Finds the first block whose end lies past p. This relies on the sorted order and on element
    // having come from this pool.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), p, [this](const char* q, const KFbxBlockPoolBlock& b) {
      return PoolAddrLess(q, b.memory + blockSize);
    });
    owner = int(it - blocks.begin());
  }
  KFbxBlockPoolBlock& b = blocks[size_t(owner)];
  // The offset is stored plus one because the element at offset 0 is valid and 0 must mean the end
  // of the list.
  const uint32_t next = b.freeList ? uint32_t(static_cast<char*>(b.freeList) - b.memory) + 1 : 0;
  std::memcpy(element, &next, 4);
  b.freeList = element;
  if (current < 0) current = owner;
  ++freeCount;
}

void KFbxBlockPool::ReleaseAll() {
  for (KFbxBlockPoolBlock& b : blocks)
    delete[] b.memory;
  blocks.clear();
  current = -1;
  freeCount = 0;
}

void KFbxBlockPool::Rewind() {
  for (KFbxBlockPoolBlock& b : blocks) {
    b.freeList = nullptr;
    b.used = 0;
  }
  freeCount = Capacity() * int32_t(blocks.size());
  current = blocks.empty() ? -1 : 0;
}

}  // namespace KFbxTess
