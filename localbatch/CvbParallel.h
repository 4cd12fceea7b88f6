// CvbRunWorkers: the local batch program's loops over independent indices,
// on every processor. Each index is handed out once, so a body that writes
// only its own index's result gives the same result on any number of
// threads.
#pragma once

#include "framework/CdnSystemInfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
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

// The items of a run on worker threads, counted as they are done, while the
// calling thread reports the fraction done and watches for a cancellation (a
// flag a signal handler may set: looked at every 100 ms; the last item wakes
// it). Workers leave what is left once Stopped().
class CvbWatchedCount {
public:
  explicit CvbWatchedCount(std::size_t total) : m_total(total) {}
  bool Stopped() const { return m_stop.load(); }
  void Done() {
    if (m_done.fetch_add(1) + 1 != m_total) return;
    const std::lock_guard<std::mutex> lock(m_finishing);
    m_finished.notify_all();
  }
  // Until every item is done (true) or the cancellation is seen (false, and
  // Stopped() from then on); progress may be empty.
  template <typename Progress> bool Watch(const std::atomic<bool>* cancel, const Progress& progress) {
    while (m_done.load() < m_total) {
      if (cancel && cancel->load()) {
        m_stop.store(true);
        return false;
      }
      if (progress) progress(static_cast<double>(m_done.load()) / static_cast<double>(m_total));
      std::unique_lock<std::mutex> lock(m_finishing);
      m_finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return m_done.load() >= m_total; });
    }
    return true;
  }

private:
  const std::size_t m_total;
  std::atomic<std::size_t> m_done{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_finishing;
  std::condition_variable m_finished;
};

}  // namespace localbatch
}  // namespace zp
