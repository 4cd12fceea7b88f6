#include "calibration/solver/ParallelLoop.h"

#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
int openblas_get_num_threads();
void openblas_set_num_threads(int threads);
}

namespace zp {
inline namespace calibration {

namespace {

// Set on a loop's threads while they run its chunks.
thread_local bool t_inLoop = false;
std::atomic<bool> g_followMachine{true};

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
  LoopPool() { sampleMachine(); }
  ~LoopPool() { stop(); }

  // Of `threads` asked for, those a loop starting now would use.
  int usable(int threads) {
    if (!g_followMachine.load(std::memory_order_relaxed)) return threads;
    sampleMachine();
    if (m_limit == kNoLimit && m_sampleWall != 0) {
      // No estimate yet: a solve sizes its plan (every thread's share of
      // the work, and a pass for each) by its first answer, so that answer
      // waits for the machine's first sample rather than taking every core
      // of a busy machine.
      const std::int64_t waited = clockNanoseconds(CLOCK_MONOTONIC) - m_sampleWall;
      if (waited < kFirstSampleNanoseconds)
        std::this_thread::sleep_for(std::chrono::nanoseconds(kFirstSampleNanoseconds - waited));
      sampleMachine();
    }
    return std::min(threads, m_limit);
  }

  void run(std::int64_t tasks, int threads, void (*call)(void*, std::int64_t, int), void* context) {
    // A forked child has none of its parent's workers.
    if (m_pid != getpid()) abandon();
    const int used = usable(threads);
    const int helpers = static_cast<int>(std::min<std::int64_t>(used, tasks)) - 1;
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
      // A full barrier between the store and the notification's look for
      // waiters: a worker going to sleep sees either the new value or the
      // wake-up.
      m_workers[w]->wake.exchange(m_generation, std::memory_order_seq_cst);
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
  static constexpr int kNoLimit = std::numeric_limits<int>::max();
  static constexpr std::int64_t kFirstSampleNanoseconds = 30000000;
  static constexpr std::uint32_t kGenerationMask = (1u << 24) - 1;
  static constexpr std::uint64_t kCountMask = (1u << 20) - 1;

  static std::int64_t clockNanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  }

  // The threads a loop uses follow the processors the process can have:
  // those it ran on plus the idle ones, over the last tenth of a second or
  // more (from the system's processor times). On a machine busy with other
  // work, more threads would take processor time from that work or, where
  // the system shares it out per session, only wait for a processor, and
  // every loop ends when its slowest chunk does. Which threads run a chunk
  // changes no result.
  void sampleMachine() {
    const std::int64_t now = clockNanoseconds(CLOCK_MONOTONIC);
    // The first estimate comes sooner, from fewer ticks.
    if (m_sampleWall != 0 && now - m_sampleWall < (m_limit == kNoLimit ? kFirstSampleNanoseconds : 100000000)) return;
    const std::int64_t cpu = clockNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    std::uint64_t idle = 0, total = 0;
    if (!readIdleTicks(idle, total)) return;
    if (m_sampleWall != 0 && total > m_sampleTotal) {
      const double cores = static_cast<double>(std::thread::hardware_concurrency());
      const double idleCores =
          cores * static_cast<double>(idle - m_sampleIdle) / static_cast<double>(total - m_sampleTotal);
      const double ownCores =
          std::max(0.0, static_cast<double>(cpu - m_sampleCpu) / static_cast<double>(now - m_sampleWall));
      m_limit =
          std::clamp(static_cast<int>(std::floor(idleCores + ownCores + 0.5)), 1, std::max(1, static_cast<int>(cores)));
    }
    m_sampleWall = now;
    m_sampleCpu = cpu;
    m_sampleIdle = idle;
    m_sampleTotal = total;
  }

  // The machine's idle (idle and waiting for input or output) and total
  // processor ticks since it started; false where they cannot be read.
  static bool readIdleTicks(std::uint64_t& idle, std::uint64_t& total) {
    const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[512];
    const ssize_t got = read(fd, line, sizeof(line) - 1);
    close(fd);
    if (got <= 4 || std::strncmp(line, "cpu ", 4) != 0) return false;
    line[got] = 0;
    const char* at = line + 4;
    idle = total = 0;
    for (int field = 0; field < 8; ++field) {
      char* end = nullptr;
      const std::uint64_t value = std::strtoull(at, &end, 10);
      if (end == at) return field >= 4;
      total += value;
      if (field == 3 || field == 4) idle += value;
      at = end;
    }
    return true;
  }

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
      if (m_done.fetch_add(1, std::memory_order_seq_cst) + 1 == tasks) m_done.notify_one();
      word = m_claim.load(std::memory_order_acquire);
    }
  }

  void start() {
    auto worker = std::make_unique<Worker>();
    // The thread waits from the value set here: a loop or the stop that
    // changes it before the thread runs is not missed.
    const std::uint32_t initial = m_generation;
    worker->wake.store(initial, std::memory_order_relaxed);
    const int slot = static_cast<int>(m_workers.size()) + 1;
    Worker* self = worker.get();
    worker->thread = std::thread([this, self, slot, initial] {
      t_inLoop = true;
      std::uint32_t seen = initial;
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
      worker->wake.fetch_add(1, std::memory_order_seq_cst);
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
  int m_limit = kNoLimit;
  std::int64_t m_sampleWall = 0, m_sampleCpu = 0;
  std::uint64_t m_sampleIdle = 0, m_sampleTotal = 0;
};

LoopPool& ownPool() {
  thread_local LoopPool pool;
  return pool;
}

}  // namespace

int LoopThreads() {
  if (t_inLoop) return 1;
  // The dense kernels under the solver (the factorisation's BLAS) are small
  // beside its loops and run on the calling thread: BLAS's own workers spin
  // for a while after each call they share, on the cores the loops' threads
  // and other programs need. The count is set only when it differs: in a
  // forked child, whose pool is down, setting it starts the pool again.
  if (openblas_get_num_threads() != 1) openblas_set_num_threads(1);
  const int threads = omp_get_max_threads();
  return threads > 1 ? ownPool().usable(threads) : 1;
}

void PrepareLoopThreads() {
  if (!t_inLoop && omp_get_max_threads() > 1) ownPool();
}

void SetLoopThreadsFollowMachine(bool follow) { g_followMachine.store(follow, std::memory_order_relaxed); }

namespace detail {

void RunLoopTasks(std::int64_t tasks, int threads, void (*call)(void*, std::int64_t, int), void* context) {
  if (t_inLoop || threads <= 1 || tasks <= 1) {
    for (std::int64_t k = 0; k < tasks; ++k)
      call(context, k, 0);
    return;
  }
  ownPool().run(tasks, threads, call, context);
}

}  // namespace detail

}  // namespace calibration
}  // namespace zp
