#include "framework/CdnSimpleMemManager.h"

#include <new>

CdnSimpleMemManager::CdnSimpleMemManager(std::uint32_t blockSize) : m_blockSize(blockSize) {}

CdnSimpleMemManager::~CdnSimpleMemManager() { FreeAll(); }

void* CdnSimpleMemManager::Allocate(std::size_t n) {
  if (n > m_blockSize) {
    // An oversized request gets a block of its own; the current block stays
    // current so its remaining space is still used.
    char* block = new (std::nothrow) char[n];
    if (!block) return nullptr;
    m_blocks.push_back(block);
    return block;
  }
  if (!m_blockStart || static_cast<std::size_t>(m_blockStart + m_blockSize - m_nextFree) < n) {
    char* block = new (std::nothrow) char[m_blockSize];
    if (!block) return nullptr;
    m_blocks.push_back(block);
    m_blockStart = m_nextFree = block;
  }
  void* piece = m_nextFree;
  m_nextFree += n;
  return piece;
}

void CdnSimpleMemManager::FreeAll() {
  for (char* block : m_blocks)
    delete[] block;
  m_blocks.clear();
  m_blockStart = m_nextFree = nullptr;
}
