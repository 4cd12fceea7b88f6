#include "calibration/solver/ParallelLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zp;

extern "C" {
int openblas_get_num_threads();
void openblas_set_num_threads(int threads);
}

namespace {

// The suite's thread-count cases (here and in the solver and bundle tests
// of this program) run on the threads they name, however busy the machine.
const bool g_fixedLoopThreads = (SetLoopThreadsFollowMachine(false), true);

struct LoopCase {
  const char* name;
  std::int64_t begin, end, chunk;
  int threads;
};

}  // namespace

// Every index once, each chunk in ascending order, slots below the thread
// count; loops started inside the body of a threaded loop run on their
// thread.
TEST(SolverParallelLoopTest, EveryIndexOnceOnTheNamedSlots) {
  const LoopCase cases[] = {
      {"empty", 5, 5, 4, 8},
      {"one thread", 0, 1000, 7, 1},
      {"one chunk", 3, 10, 100, 8},
      {"odd tail", -20, 1001, 64, 3},
      {"more threads than chunks", 0, 30, 10, 8},
      {"chunk of one", 0, 5000, 1, 8},
      {"chunk raised to fit the count", 0, 3000000, 1, 4},
  };
  for (const LoopCase& c : cases) {
    const std::int64_t count = c.end - c.begin;
    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    std::vector<std::atomic<int>> innerThreads(static_cast<size_t>(count));
    std::atomic<bool> badSlot{false}, outOfOrder{false};
    std::vector<std::int64_t> lastOfSlot(static_cast<size_t>(c.threads), c.begin - 1);
    ParallelFor(
        c.begin, c.end, c.chunk,
        [&](std::int64_t i, int slot) {
          if (slot < 0 || slot >= c.threads) {
            badSlot = true;
            return;
          }
          // Within a chunk a slot's indices ascend by one.
          std::int64_t& last = lastOfSlot[static_cast<size_t>(slot)];
          if ((i - c.begin) % c.chunk != 0 && last != i - 1) outOfOrder = true;
          last = i;
          ++visits[static_cast<size_t>(i - c.begin)];
          innerThreads[static_cast<size_t>(i - c.begin)] = LoopThreads();
        },
        c.threads);
    EXPECT_FALSE(badSlot) << c.name;
    EXPECT_FALSE(outOfOrder) << c.name;
    int missed = 0, nested = 0;
    for (std::int64_t k = 0; k < count; ++k) {
      missed += visits[static_cast<size_t>(k)] != 1;
      nested += innerThreads[static_cast<size_t>(k)] != 1;
    }
    EXPECT_EQ(missed, 0) << c.name;
    // A loop of one thread or one chunk runs its body as plain code.
    if (c.threads > 1 && count > c.chunk) {
      EXPECT_EQ(nested, 0) << c.name;
    }
  }
}

// Two threads running loops at once each on workers of their own, and a
// loop started in a body finishing on its thread.
TEST(SolverParallelLoopTest, OwnersRunAtOnceAndNestedLoopsStayOnTheirThread) {
  constexpr std::int64_t kCount = 20000;
  std::vector<std::int64_t> sums(2, 0);
  std::vector<std::thread> owners;
  for (int o = 0; o < 2; ++o)
    owners.emplace_back([&, o] {
      for (int round = 0; round < 50; ++round) {
        std::vector<std::int64_t> values(kCount, 0);
        ParallelFor(
            0, kCount, 100,
            [&](std::int64_t i) {
              std::int64_t inner = 0;
              ParallelFor(
                  0, 4, 1, [&](std::int64_t k) { inner += k; }, 8);
              values[static_cast<size_t>(i)] = i + inner;
            },
            4);
        std::int64_t sum = 0;
        for (std::int64_t v : values)
          sum += v;
        sums[o] += sum;
      }
    });
  for (std::thread& t : owners)
    t.join();
  const std::int64_t expected = 50 * (kCount * (kCount - 1) / 2 + 6 * kCount);
  EXPECT_EQ(sums[0], expected);
  EXPECT_EQ(sums[1], expected);
}

// A program's BLAS pool (every core by default) is down to the calling
// thread once a loop's thread count has been asked, so its workers never
// spin beside the loops.
TEST(SolverParallelLoopTest, LoopsKeepBlasOnTheCallingThread) {
  openblas_set_num_threads(4);
  ASSERT_EQ(openblas_get_num_threads(), 4);
  LoopThreads();
  EXPECT_EQ(openblas_get_num_threads(), 1);
}
