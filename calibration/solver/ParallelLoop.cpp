#include "calibration/solver/ParallelLoop.h"

#include <omp.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zp {
inline namespace calibration {

namespace {

// Set on a loop's threads while they run its chunks.
thread_local bool t_inLoop = false;

// The workers of one thread's loops. The loop in hand is one 64-bit word:
// its generation (24 bits), its chunk count and its next free chunk (20
// bits each). A chunk is taken by a compare-and-swap of that word, so a
// worker still holding the word of an earlier loop takes nothing of a
// later one; the loop's function is read only after a chunk is taken, and
// the owner does not return (nor start another loop) before every taken
// chunk is done. Workers sleep on a word of their own until the owner
// hands them a generation.
class LoopPool {
public:
  ~LoopPool() { stop(); }

  void run(std::int64_t tasks, int threads, void (*call)(void*, std::int64_t, int), void* context) {
    // A forked child has none of its parent's workers.
    if (m_pid != getpid()) abandon();
    const int helpers = static_cast<int>(std::min<std::int64_t>(threads, tasks)) - 1;
    while (static_cast<int>(m_workers.size()) < helpers)
      start();
    m_call = call;
    m_context = context;
    m_done.store(0, std::memory_order_relaxed);
    m_generation = (m_generation + 1) & kGenerationMask;
    const std::uint64_t word =
        (static_cast<std::uint64_t>(m_generation) << 40) | (static_cast<std::uint64_t>(tasks) << 20);
    m_claim.store(word, std::memory_order_release);
    for (int w = 0; w < helpers; ++w) {
      m_workers[w]->wake.store(m_generation, std::memory_order_release);
      m_workers[w]->wake.notify_one();
    }
    t_inLoop = true;
    work(m_generation, 0);
    t_inLoop = false;
    for (std::uint32_t done = m_done.load(std::memory_order_acquire); done != tasks;
         done = m_done.load(std::memory_order_acquire))
      m_done.wait(done, std::memory_order_acquire);
  }

private:
  static constexpr std::uint32_t kGenerationMask = (1u << 24) - 1;
  static constexpr std::uint64_t kCountMask = (1u << 20) - 1;

  struct Worker {
    std::atomic<std::uint32_t> wake{0};
    std::thread thread;
  };

  // Takes and runs chunks of the loop of `generation` until none is left.
  void work(std::uint32_t generation, int slot) {
    std::uint64_t word = m_claim.load(std::memory_order_acquire);
    for (;;) {
      if ((word >> 40) != generation) return;
      const std::uint64_t tasks = (word >> 20) & kCountMask, next = word & kCountMask;
      if (next >= tasks) return;
      if (!m_claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        continue;
      m_call(m_context, static_cast<std::int64_t>(next), slot);
      if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) m_done.notify_one();
      word = m_claim.load(std::memory_order_acquire);
    }
  }

  void start() {
    auto worker = std::make_unique<Worker>();
    worker->wake.store(m_generation, std::memory_order_relaxed);
    const int slot = static_cast<int>(m_workers.size()) + 1;
    Worker* self = worker.get();
    worker->thread = std::thread([this, self, slot] {
      t_inLoop = true;
      std::uint32_t seen = self->wake.load(std::memory_order_acquire);
      for (;;) {
        self->wake.wait(seen, std::memory_order_acquire);
        seen = self->wake.load(std::memory_order_acquire);
        if (m_stopping.load(std::memory_order_acquire)) return;
        work(seen, slot);
      }
    });
    m_workers.push_back(std::move(worker));
  }

  void stop() {
    if (m_pid != getpid()) {
      abandon();
      return;
    }
    m_stopping.store(true, std::memory_order_release);
    for (auto& worker : m_workers) {
      worker->wake.fetch_add(1, std::memory_order_release);
      worker->wake.notify_one();
    }
    for (auto& worker : m_workers)
      worker->thread.join();
    m_workers.clear();
  }

  // The workers' threads are gone (this is a forked child): their records
  // are left as they are.
  void abandon() {
    for (auto& worker : m_workers)
      worker.release();
    m_workers.clear();
    m_pid = getpid();
  }

  std::vector<std::unique_ptr<Worker>> m_workers;
  std::atomic<std::uint64_t> m_claim{0};
  std::atomic<std::uint32_t> m_done{0};
  std::atomic<bool> m_stopping{false};
  std::uint32_t m_generation = 0;
  void (*m_call)(void*, std::int64_t, int) = nullptr;
  void* m_context = nullptr;
  pid_t m_pid = getpid();
};

}  // namespace

int LoopThreads() { return t_inLoop ? 1 : omp_get_max_threads(); }

namespace detail {

void RunLoopTasks(std::int64_t tasks, int threads, void (*call)(void*, std::int64_t, int), void* context) {
  if (t_inLoop || threads <= 1 || tasks <= 1) {
    for (std::int64_t k = 0; k < tasks; ++k)
      call(context, k, 0);
    return;
  }
  thread_local LoopPool pool;
  pool.run(tasks, threads, call, context);
}

}  // namespace detail

}  // namespace calibration
}  // namespace zp
