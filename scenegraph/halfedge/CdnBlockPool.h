// Process-wide block pools for the small topological records of the half-edge
// mesh. A pool hands out records of one type from blocks of 1000; each block
// keeps its own free list and live count and is released when its last record
// is. Blocks are found by the address of their last record (release) and, for
// allocation, through an ordered set of the blocks that still have a free
// record, so the lowest-addressed block with room serves the next record in
// O(log blocks) instead of a scan over every block.
//
// GUI thread only: the pools have no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DN_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define DN_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define DN_POOL_POISON(p, n) ((void)(p), (void)(n))
#define DN_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zp {
inline namespace scenegraph {

template <std::size_t RecordSize> class CdnBlockPool {
public:
  static constexpr int kRecordsPerBlock = 1000;

  CdnBlockPool() = default;
  CdnBlockPool(const CdnBlockPool&) = delete;
  CdnBlockPool& operator=(const CdnBlockPool&) = delete;

  // Storage for one record.
  void* Allocate() {
    Block* block = nullptr;
    if (!m_withFree.empty()) {
      block = *m_withFree.begin();
    } else {
      block = new Block;
      block->storage = static_cast<unsigned char*>(::operator new(kBytes));
      // The free list's front is its back: the lowest record is handed out first.
      block->free.reserve(kRecordsPerBlock);
      for (int i = kRecordsPerBlock - 1; i >= 0; --i)
        block->free.push_back(block->storage + static_cast<std::size_t>(i) * RecordSize);
      DN_POOL_POISON(block->storage, kBytes);
      m_blocks.emplace(block->LastKey(), block);
      m_withFree.insert(block);
    }
    unsigned char* record = block->free.back();
    block->free.pop_back();
    ++block->live;
    ++m_live;
    if (block->free.empty()) m_withFree.erase(block);
    DN_POOL_UNPOISON(record, RecordSize);
    return record;
  }

  // Gives a record back; storage from no block goes to the ordinary heap.
  void Release(void* pointer) {
    if (!pointer) return;
    unsigned char* record = static_cast<unsigned char*>(pointer);
    auto it = m_blocks.lower_bound(reinterpret_cast<std::uintptr_t>(record));
    if (it == m_blocks.end() || record < it->second->storage) {
      ::operator delete(pointer);
      return;
    }
    Block* block = it->second;
    --m_live;
    if (--block->live == 0) {
      m_withFree.erase(block);
      m_blocks.erase(it);
      DN_POOL_UNPOISON(block->storage, kBytes);
      ::operator delete(block->storage);
      delete block;
      return;
    }
    DN_POOL_POISON(record, RecordSize);
    if (block->free.empty()) m_withFree.insert(block);
    block->free.push_back(record);
  }

  std::size_t LiveCount() const { return m_live; }
  std::size_t BlockCount() const { return m_blocks.size(); }

private:
  static constexpr std::size_t kBytes = RecordSize * kRecordsPerBlock;

  struct Block {
    unsigned char* storage = nullptr;
    std::vector<unsigned char*> free;
    int live = 0;
    std::uintptr_t LastKey() const {
      return reinterpret_cast<std::uintptr_t>(storage + (kRecordsPerBlock - 1) * RecordSize);
    }
  };
  struct ByAddress {
    bool operator()(const Block* a, const Block* b) const {
      return std::less<const unsigned char*>()(a->storage, b->storage);
    }
  };

  std::map<std::uintptr_t, Block*> m_blocks;  // keyed by the address of the block's last record
  std::set<Block*, ByAddress> m_withFree;     // blocks with at least one free record
  std::size_t m_live = 0;
};

}  // namespace scenegraph
}  // namespace zp
