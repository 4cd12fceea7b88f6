// A block allocator for many small pieces that are all freed together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Not thread-safe: its owner uses it from one thread.
class CdnSimpleMemManager {
public:
  explicit CdnSimpleMemManager(std::uint32_t blockSize);
  virtual ~CdnSimpleMemManager();
  CdnSimpleMemManager(const CdnSimpleMemManager&) = delete;
  CdnSimpleMemManager& operator=(const CdnSimpleMemManager&) = delete;

  // A piece of n bytes valid until FreeAll; pieces follow each other with no
  // extra alignment. A request larger than the block size gets a block of its
  // own. Null when the heap has no memory left.
  virtual void* Allocate(std::size_t n);
  // Returns every block to the heap; the next Allocate starts a new block.
  void FreeAll();

private:
  std::uint32_t m_blockSize;
  char* m_blockStart = nullptr;
  char* m_nextFree = nullptr;
  std::vector<char*> m_blocks;
};
