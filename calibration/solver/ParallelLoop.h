// Parallel loops of the solver and the bundle run, on the calling thread
// and workers of its own that sleep between loops (no busy waiting: a
// worker costs no processor time while its owner runs serial code or waits
// on something else, and other programs keep the cores).
//
// A loop is cut into chunks of consecutive indices; threads take the next
// free chunk until none is left, so a worker that starts late (the machine
// is busy) or not at all only means that the others take its chunks: the
// caller waits for the chunks taken, never for a worker to wake. Bodies of
// different indices must be independent; their results then do not depend
// on the thread count nor on which thread ran which chunk. While the
// process gets fewer processors than its loops' threads (a machine busy
// with other work), loops use about as many threads as it gets.
//
// Asking for a loop's thread count also keeps BLAS (OpenBLAS) on the
// calling thread: its own workers would spin after each call they share.
//
// Each thread that starts loops has its own workers (two runs on two
// threads do not share them); a loop started inside the body of a
// threaded loop runs on the thread that started it.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zp {
inline namespace calibration {

// Threads a loop started here may use: the OpenMP thread-count setting of
// this thread (omp_set_num_threads, OMP_NUM_THREADS), 1 inside the body of
// a loop running on several threads.
int LoopThreads();

// Starts this thread's first look at the machine, which a first
// LoopThreads() waits for, so that a run's set-up overlaps the wait.
void PrepareLoopThreads();

// Whether loops follow the processors the process can have (the default)
// or always use the threads asked for (tests of thread-count cases).
void SetLoopThreadsFollowMachine(bool follow);

namespace detail {
// Runs call(context, k, slot) for every k in [0, tasks) on up to `threads`
// threads, the caller's slot 0, workers' slots 1 .. threads - 1, and
// returns when all are done.
void RunLoopTasks(std::int64_t tasks, int threads, void (*call)(void*, std::int64_t, int), void* context);
}  // namespace detail

// body(i) or body(i, slot) for every i in [begin, end), in chunks of
// `chunk` indices (each chunk in ascending order), on up to `threads`
// threads; `slot` (< threads) names the thread running the chunk, for
// per-thread scratch. One thread, or a single chunk, runs on the caller.
template <class Body>
void ParallelFor(std::int64_t begin, std::int64_t end, std::int64_t chunk, Body&& body, int threads = LoopThreads()) {
  if (end <= begin) return;
  if (chunk < 1) chunk = 1;
  // Chunks are counted in 20 bits.
  constexpr std::int64_t kMaxTasks = (std::int64_t{1} << 20) - 1;
  if ((end - begin + chunk - 1) / chunk > kMaxTasks) chunk = (end - begin + kMaxTasks - 1) / kMaxTasks;
  const std::int64_t tasks = (end - begin + chunk - 1) / chunk;
  auto run = [&](std::int64_t first, std::int64_t last, int slot) {
    for (std::int64_t i = first; i < last; ++i) {
      if constexpr (std::is_invocable_v<Body&, std::int64_t, int>)
        body(i, slot);
      else
        body(i);
    }
  };
  if (threads <= 1 || tasks <= 1) {
    run(begin, end, 0);
    return;
  }
  using Run = decltype(run);
  struct Context {
    Run* chunkRun;
    std::int64_t begin, end, chunk;
  } context{&run, begin, end, chunk};
  detail::RunLoopTasks(
      tasks, threads,
      [](void* data, std::int64_t k, int slot) {
        const Context& c = *static_cast<const Context*>(data);
        const std::int64_t first = c.begin + k * c.chunk;
        (*c.chunkRun)(first, first + c.chunk < c.end ? first + c.chunk : c.end, slot);
      },
      &context);
}

// Chunks of about count / (4 * threads) indices, at least `least`: several
// per thread, so that a late worker's share is taken by the others.
inline std::int64_t SpreadChunk(std::int64_t count, std::int64_t least, int threads = LoopThreads()) {
  const std::int64_t parts = 4 * static_cast<std::int64_t>(threads > 1 ? threads : 1);
  const std::int64_t chunk = (count + parts - 1) / parts;
  return chunk > least ? chunk : least;
}

}  // namespace calibration
}  // namespace zp
