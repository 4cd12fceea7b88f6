#include "imaging/model/CdnImageMemory.h"

#include "framework/CdnCacheManager.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Every block starts with this header; the caller's bytes follow it.
struct alignas(16) BlockHeader {
  void* mapping;             // start of the anonymous mapping, null for malloc blocks
  std::size_t mappingBytes;  // its length
};

// Large pixel buffers are mapped on their own, 2 MiB aligned and marked for
// huge pages: a freshly decoded photo touches every page once, and with
// 4 KiB pages the page faults alone cost more than decoding the JPEG.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks stay with malloc, so that the rounding to huge pages costs
// at most an eighth of a block.
constexpr std::size_t kMapThreshold = std::size_t{16} << 20;

void* TryAllocate(std::size_t bytes) {
  if (bytes > SIZE_MAX - kHugePage - sizeof(BlockHeader))
    return nullptr;
  const std::size_t total = bytes + sizeof(BlockHeader);
  if (bytes < kMapThreshold) {
    auto* header = static_cast<BlockHeader*>(std::malloc(total));
    if (!header)
      return nullptr;
    header->mapping = nullptr;
    header->mappingBytes = 0;
    return header + 1;
  }
  const std::size_t mappingBytes = total + kHugePage;
  void* mapping = mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED)
    return nullptr;
  const auto start = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(start), total, MADV_HUGEPAGE);  // a hint; failure is harmless
  auto* header = reinterpret_cast<BlockHeader*>(start);
  header->mapping = mapping;
  header->mappingBytes = mappingBytes;
  return header + 1;
}

}  // namespace

void* AllocateImageBlock(std::size_t bytes) {
  if (void* block = TryAllocate(bytes))
    return block;
  // Cached images are the usual holders of memory: drop the unlocked ones.
  GetCacheManager().Flush();
  return TryAllocate(bytes);
}

void FreeImageBlock(void* block) {
  if (!block)
    return;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (header->mapping)
    munmap(header->mapping, header->mappingBytes);
  else
    std::free(header);
}
