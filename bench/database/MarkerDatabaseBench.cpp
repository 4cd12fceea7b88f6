// Bulk loading of the marker database (Append then one Sort) against its
// peers: std::stable_sort of the same (keys, marker) tuples once, and of the
// key tuples in the four orders the database keeps; and against the floor of
// touching as much fresh memory as the arrays end up holding.
#include "database/elements/CdnMarkerDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <random>
#include <vector>

using namespace zp;

namespace {

using Keys = std::array<std::int32_t, 4>;

// Markers of a project: category 4, sub-index 0, shots x locators in random order.
std::vector<Keys> MakeKeys(std::int64_t count) {
  std::vector<Keys> keys;
  keys.reserve(static_cast<std::size_t>(count));
  const std::int32_t shots = 1000;
  for (std::int64_t i = 0; i < count; ++i)
    keys.push_back(
        {4, 0, 0x01000001 + static_cast<std::int32_t>(i % shots), 0x05000001 + static_cast<std::int32_t>(i / shots)});
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

void BM_MarkerDatabaseAppendSort(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0));
  for (auto _ : state) {
    CdnMarkerDatabase db;
    CdnMarker m;
    for (const Keys& k : keys)
      db.Append(m, k.data());
    db.Sort();
    benchmark::DoNotOptimize(db.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MarkerDatabaseAppendOnly(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0));
  for (auto _ : state) {
    CdnMarkerDatabase db;
    CdnMarker m;
    for (const Keys& k : keys)
      db.Append(m, k.data());
    benchmark::DoNotOptimize(db.GetCapacity());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MarkerDatabaseSortOnly(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<CdnMarkerDatabase>();
    CdnMarker m;
    for (const Keys& k : keys)
      db->Append(m, k.data());
    state.ResumeTiming();
    db->Sort();
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Floor: obtaining and touching as much fresh memory as the marker arrays
// hold at the end (records plus four key and four link arrays), which on a
// machine with costly page faults dominates the appends.
void BM_FreshMemoryFloor(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<CdnMarker> records(count);
    std::vector<std::int32_t> ints(count * 8, 1);
    benchmark::DoNotOptimize(records.data());
    benchmark::DoNotOptimize(ints.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Peer: one std::stable_sort of (keys, marker) tuples in dimension 0's order.
void BM_StdStableSortOnce(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0));
  for (auto _ : state) {
    std::vector<std::pair<Keys, CdnMarker>> items;
    items.reserve(keys.size());
    for (const Keys& k : keys)
      items.emplace_back(Keys{k[1], k[2], k[3], k[0]}, CdnMarker());
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Peer: std::stable_sort of the tuples in each of the four rotated orders.
void BM_StdStableSortFourOrders(benchmark::State& state) {
  const auto keys = MakeKeys(state.range(0));
  for (auto _ : state) {
    for (int d = 0; d < 4; ++d) {
      std::vector<Keys> t;
      t.reserve(keys.size());
      for (const Keys& k : keys)
        t.push_back({k[(d + 1) % 4], k[(d + 2) % 4], k[(d + 3) % 4], k[d]});
      std::stable_sort(t.begin(), t.end());
      benchmark::DoNotOptimize(t.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_MarkerDatabaseAppendSort)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerDatabaseAppendOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerDatabaseSortOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshMemoryFloor)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSortOnce)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSortFourOrders)->Arg(1000000)->Unit(benchmark::kMillisecond);
