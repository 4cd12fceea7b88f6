/*
 * Answers from the system are checked before use, with a fallback for each.
 */
#include "framework/CdnSystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <thread>

std::uint64_t CdnPhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

int CdnProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only permitted processors: 2 when pinned to 2 of 16.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 for unknown.
  return n > 0 ? static_cast<int>(n) : 1;
}
