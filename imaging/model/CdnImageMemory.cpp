#include "imaging/model/CdnImageMemory.h"

#include "framework/CdnCacheManager.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// Every block starts with this header; the caller's bytes follow it.
struct alignas(16) BlockHeader {
  void* mapping;             // start of the anonymous mapping, null for malloc blocks
  std::size_t mappingBytes;  // its length
};

// Large pixel buffers are mapped on their own. A decoder writes a fresh
// raster once from top to bottom, so demand paging would take one fault
// per page; the mapping is populated in one call instead, with whatever
// page size the system's default policy gives, and without asking for huge
// pages explicitly: that advice makes every fault compact memory
// synchronously when no huge page is free, which costs more kernel time
// than decoding the picture.
constexpr std::size_t kPage = std::size_t{4} << 10;
// Smaller blocks stay with malloc.
constexpr std::size_t kMapThreshold = std::size_t{16} << 20;
// The last large mapping released is kept for the next raster of about its
// size (photos of one camera are loaded one after another), unless it is
// bigger than this.
constexpr std::size_t kKeptLimit = std::size_t{512} << 20;

std::mutex g_keptMutex;
void* g_kept = nullptr;
std::size_t g_keptBytes = 0;

// The kept mapping when it is large enough for mappingBytes and wastes at
// most a quarter of itself (its length replaces mappingBytes), else null.
void* TakeKept(std::size_t& mappingBytes) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  if (g_kept && g_keptBytes >= mappingBytes && g_keptBytes - mappingBytes <= g_keptBytes / 4) {
    void* mapping = g_kept;
    mappingBytes = g_keptBytes;
    g_kept = nullptr;
    g_keptBytes = 0;
    return mapping;
  }
  return nullptr;
}

void ReleaseKept() {
  void* mapping = nullptr;
  std::size_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    mapping = g_kept;
    bytes = g_keptBytes;
    g_kept = nullptr;
    g_keptBytes = 0;
  }
  if (mapping) munmap(mapping, bytes);
}

void* TryAllocate(std::size_t bytes) {
  if (bytes > SIZE_MAX - kPage - sizeof(BlockHeader)) return nullptr;
  const std::size_t total = bytes + sizeof(BlockHeader);
  if (bytes < kMapThreshold) {
    auto* header = static_cast<BlockHeader*>(std::malloc(total));
    if (!header) return nullptr;
    header->mapping = nullptr;
    header->mappingBytes = 0;
    return header + 1;
  }
  std::size_t mappingBytes = (total + kPage - 1) & ~(kPage - 1);
  void* mapping = TakeKept(mappingBytes);
  if (!mapping) {
    mapping = mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(mapping);
  header->mapping = mapping;
  header->mappingBytes = mappingBytes;
  return header + 1;
}

}  // namespace

void* AllocateImageBlock(std::size_t bytes) {
  if (void* block = TryAllocate(bytes)) return block;
  // Cached images are the usual holders of memory: drop the unlocked ones,
  // and the mapping kept for reuse.
  ReleaseKept();
  GetCacheManager().Flush();
  return TryAllocate(bytes);
}

void FreeImageBlock(void* block) {
  if (!block) return;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (!header->mapping) {
    std::free(header);
    return;
  }
  void* mapping = header->mapping;
  const std::size_t bytes = header->mappingBytes;
  if (bytes <= kKeptLimit) {
    void* previous = nullptr;
    std::size_t previousBytes = 0;
    {
      std::lock_guard<std::mutex> lock(g_keptMutex);
      previous = g_kept;
      previousBytes = g_keptBytes;
      g_kept = mapping;
      g_keptBytes = bytes;
    }
    if (previous) munmap(previous, previousBytes);
    return;
  }
  munmap(mapping, bytes);
}
