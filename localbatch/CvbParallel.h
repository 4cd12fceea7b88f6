// CvbRunWorkers: the local batch program's loops over independent indices,
// on every processor. Each index is handed out once, so a body that writes
// only its own index's result gives the same result on any number of
// threads.
#pragma once

#include "framework/CdnSystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace zp {
inline namespace localbatch {

// Runs worker(take) on `threads` threads (0 or less: one per processor; no
// more than there are runs), where take(begin, end) hands out the next run
// of up to `run` consecutive indices below count and is false once they are
// all out. The calling thread is one of the threads unless `newThreadsOnly`
// (for a worker whose state depends on what its thread did before).
template <typename Worker>
void CvbRunWorkers(std::size_t count, std::size_t run, int threads, bool newThreadsOnly, const Worker& worker) {
  const std::size_t runs = (count + run - 1) / run;
  if (runs == 0) return;
  const int wanted = threads > 0 ? threads : std::max(1, CdnProcessorCount());
  const std::size_t used = std::clamp<std::size_t>(static_cast<std::size_t>(wanted), 1, runs);
  std::atomic<std::size_t> next{0};
  const auto take = [&](std::size_t& begin, std::size_t& end) {
    begin = next.fetch_add(run);
    if (begin >= count) return false;
    end = std::min(count, begin + run);
    return true;
  };
  std::vector<std::thread> pool;
  for (std::size_t t = newThreadsOnly ? 0 : 1; t < used; ++t)
    pool.emplace_back([&] { worker(take); });
  if (!newThreadsOnly) worker(take);
  for (std::thread& thread : pool)
    thread.join();
}

// body(i) for every i below count, in runs of `run` consecutive indices.
template <typename Body> void CvbForEachIndex(std::size_t count, std::size_t run, int threads, const Body& body) {
  CvbRunWorkers(count, run, threads, false, [&](const auto& take) {
    for (std::size_t begin, end; take(begin, end);)
      for (std::size_t i = begin; i < end; ++i)
        body(i);
  });
}

}  // namespace localbatch
}  // namespace zp
