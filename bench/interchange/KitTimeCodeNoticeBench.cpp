// Time-code round trips (drop-frame 30 and NTSC fields) beside the generic
// whole-frame round trip, and notices of 100 kinds with repeated
// details at 100,000 and 1,000,000 (ratio near 10 when linear) beside a
// vector push_back of the same records.

#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/time/KFbxTimeCode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
// Number of conversions inside one benchmark iteration. The largest tick value formed from it is
// about 7.7e15, far below the int64_t limit.
constexpr int64_t kRoundTrips = 10000000;

void TimeCodeDrop30RoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kRoundTrips; ++i) {
      int32_t h, m, s, f, field;
      // Adds 0 to 7 extra ticks to a multiple of the step, so most inputs are not exact multiples:
      // i = 9 gives 6927923700 + 1.
      const int64_t t = i * 769769300LL + (i & 7);
      const int64_t rest = KFbxTicksToDrop30(t, h, m, s, f, field);
      // An exact round trip adds zero here. The sum is never checked, it only makes every
      // conversion's result count.
      sum += KFbxDrop30ToTicks(h, m, s, f, field) + rest - t;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(TimeCodeDrop30RoundTrip)->Unit(benchmark::kMillisecond);

void TimeCodeFieldsNtscRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kRoundTrips; ++i) {
      int32_t h, m, s, f, field;
      // Uses a different step from the drop-frame loop, with the same 0 to 7 tick offset.
      const int64_t t = i * 770539167LL + (i & 7);
      const int64_t rest = KFbxTicksToFieldsNtsc(t, h, m, s, f, field);
      sum += KFbxFieldsNtscToTicks(h, m, s, f, field) + rest - t;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(TimeCodeFieldsNtscRoundTrip)->Unit(benchmark::kMillisecond);

// Reference: the generic whole-frame form (one multiplication each way).
void PeerGenericRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kRoundTrips; ++i) {
      int32_t h, m, s, f;
      const int64_t t = i * 769769300LL + (i & 7);
      // The frame length passed here must match the one given to KFbxFramesToTicks, or the terms
      // stop cancelling. It also equals the step of t, so i advances one frame at a time.
      const int64_t rest = KFbxTicksToFrames(t, 769769300LL, h, m, s, f);
      sum += KFbxFramesToTicks(h, m, s, f, 769769300LL) + rest - t;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(PeerGenericRoundTrip)->Unit(benchmark::kMillisecond);

// Builds 1000 distinct strings up front, so that formatting them stays out of the timed loops.
std::vector<std::string> Details() {
  std::vector<std::string> details;
  for (int i = 0; i < 1000; ++i)
    details.push_back("node_" + std::to_string(i));
  return details;
}

void NoticesOfHundredKinds(benchmark::State& state) {
  const std::vector<std::string> details = Details();
  KFbxKitManager* manager = KFbxKitManager::Create();
  for (auto _ : state) {
    // Creating the log, adding its kinds and destroying it all fall inside the timed loop. The
    // manager outlives every log and is destroyed after the loop.
    KFbxNoticeLog* log = KFbxNoticeLog::Create(manager, "", "");
    for (int k = 0; k < 100; ++k)
      log->AddKind(100 + k, "Kind", "Description", 2);
    // Kind ids run from 100 to 199, matching those added above. 7919 shares no factor with 1000,
    // so the details come in scattered order (0, 919, 838) and all are used within 1000 notices.
    for (int64_t i = 0; i < state.range(0); ++i)
      log->AddNotice(100 + int(i % 100), details[size_t(i * 7919 % 1000)].c_str());
    benchmark::DoNotOptimize(log->GetNoticeCount());
    KFbxNoticeLog::Destroy(manager);
  }
  manager->Destroy();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(NoticesOfHundredKinds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PeerVectorOfRecords(benchmark::State& state) {
  const std::vector<std::string> details = Details();
  for (auto _ : state) {
    std::vector<std::pair<int, int>> records;
    // No reserve, so the vector's regrowth is timed too. The record holds the detail's index, not
    // its text; i is 64-bit, which keeps i * 7919 from overflowing at a million.
    for (int64_t i = 0; i < state.range(0); ++i)
      records.emplace_back(int(i % 100), int(i * 7919 % 1000));
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PeerVectorOfRecords)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}  // namespace
