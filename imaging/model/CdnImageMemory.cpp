#include "imaging/model/CdnImageMemory.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnSystemInfo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct Prefault;

// Every block is preceded by this header; the caller's bytes follow it.
struct alignas(16) BlockHeader {
  void* mapping;             // start of the anonymous mapping, null for malloc blocks
  std::size_t mappingBytes;  // its length
  Prefault* prefault;        // the worker populating a new mapping, null when none runs
};

// Large pixel buffers are mapped on their own, their bytes starting on a
// huge page and rounded up to whole huge pages, and asked to be backed by
// them. A decoder writes a fresh raster once; in 4 KB pages that first write
// costs a fault per page, and where the system's memory is itself
// virtualised the first touch of every page costs far more than the decoding
// (about 0.3 s for a 24 MP colour raster, against 15-30 ms in huge pages, and
// the clearing of huge pages alone can match the decoding's time). A new
// mapping is therefore populated by worker threads while the caller starts
// filling it (a raster's rows are stored bottom-up and decoders write the top
// row first, from the block's end downwards). The header sits alone in one
// small page ahead of the huge pages, so that writing it faults no huge page.
// Rounding wastes less than 2 MB of a block of 16 MB or more.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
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

std::size_t SmallPage() {
  static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// A new mapping of one small page followed by bytes (a multiple of
// kHugePage) starting on a huge page; null when the system refuses it.
void* MapHugeAligned(std::size_t bytes) {
  const std::size_t lead = SmallPage();
  const std::size_t span = lead + bytes + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + lead + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned - lead > start) munmap(raw, aligned - lead - start);
  const std::size_t tail = start + span - (aligned + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  // The advice may be refused (no huge pages, an older system): the pages
  // then come in small pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned - lead);
}

// Threads populating new mappings, over all blocks of the process. Where
// memory is virtualised the first touch scales to about four threads (these
// and the caller) and slows beyond them.
constexpr unsigned kMaxPopulators = 3;
std::atomic<unsigned> g_populators{0};

// Up to wanted populating threads from the process-wide allowance.
unsigned ClaimPopulators(unsigned wanted) {
  unsigned active = g_populators.load(std::memory_order_relaxed);
  for (;;) {
    const unsigned free = active < kMaxPopulators ? kMaxPopulators - active : 0;
    const unsigned take = wanted < free ? wanted : free;
    if (take == 0) return 0;
    if (g_populators.compare_exchange_weak(active, active + take, std::memory_order_relaxed)) return take;
  }
}

// The workers populating one new mapping, a huge page at a time; joined
// before the mapping is released or reused. Refused (an older system) or
// failing (memory short), the remaining pages come as the first writes ask
// for them.
struct Prefault {
  char* start = nullptr;
  std::size_t bytes = 0;
  std::size_t pages = 0;  // huge pages, the last one possibly partial
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> claimed{0};
  std::vector<std::thread> workers;

  void Run() {
#ifdef MADV_POPULATE_WRITE
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) break;
      const std::size_t n = claimed.fetch_add(1, std::memory_order_relaxed);
      if (n >= pages) break;
      const std::size_t page = pages - 1 - n;
      const std::size_t begin = page * kHugePage;
      const std::size_t end = bytes - begin > kHugePage ? begin + kHugePage : bytes;
      if (madvise(start + begin, end - begin, MADV_POPULATE_WRITE) != 0) {
        stop.store(true, std::memory_order_relaxed);
        break;
      }
    }
#endif
  }

  // Stops the workers where they are and waits for them.
  void Finish() {
    stop.store(true, std::memory_order_relaxed);
    for (std::thread& worker : workers)
      worker.join();
  }
};

// Starts populating a new mapping in workers; null when none runs (the
// process's allowance is taken, or no thread could be started), and the
// pages come as the caller's writes ask for them. The workers populate from
// the block's end downwards, ahead of a caller writing a raster's top row
// first; that was faster than populating from the start, away from the
// caller, even with a single worker.
Prefault* StartPrefault(void* mapping, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const unsigned processors = static_cast<unsigned>(CdnProcessorCount());
  if (processors < 2) return nullptr;
  const unsigned count = ClaimPopulators(processors - 1);
  if (count == 0) return nullptr;
  auto* job = new (std::nothrow) Prefault;
  unsigned started = 0;
  if (job) {
    job->start = static_cast<char*>(mapping);
    job->bytes = bytes;
    job->pages = (bytes + kHugePage - 1) / kHugePage;
    try {
      job->workers.reserve(count);
      for (; started < count; ++started)
        job->workers.emplace_back([job] {
          job->Run();
          g_populators.fetch_sub(1, std::memory_order_relaxed);
        });
    } catch (const std::exception&) {
      // Fewer workers than claimed; with none the pages come as written.
    }
  }
  g_populators.fetch_sub(count - started, std::memory_order_relaxed);
  if (started > 0) return job;
  delete job;
#else
  (void)mapping;
  (void)bytes;
#endif
  return nullptr;
}

void* TryAllocate(std::size_t bytes) {
  if (bytes > SIZE_MAX - 3 * kHugePage - sizeof(BlockHeader)) return nullptr;
  const std::size_t total = bytes + sizeof(BlockHeader);
  if (bytes < kMapThreshold) {
    auto* header = static_cast<BlockHeader*>(std::malloc(total));
    if (!header) return nullptr;
    header->mapping = nullptr;
    header->mappingBytes = 0;
    header->prefault = nullptr;
    return header + 1;
  }
  const std::size_t lead = SmallPage();
  const std::size_t dataBytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  std::size_t mappingBytes = lead + dataBytes;
  void* mapping = TakeKept(mappingBytes);
  const bool fresh = mapping == nullptr;
  if (fresh) {
    mapping = MapHugeAligned(dataBytes);
    if (!mapping) return nullptr;
  }
  char* data = static_cast<char*>(mapping) + lead;
  auto* header = reinterpret_cast<BlockHeader*>(data) - 1;
  header->mapping = mapping;
  header->mappingBytes = mappingBytes;
  header->prefault = fresh ? StartPrefault(data, dataBytes) : nullptr;
  return data;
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
  if (Prefault* prefault = header->prefault) {
    prefault->Finish();
    delete prefault;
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

}  // namespace imaging
}  // namespace zp
