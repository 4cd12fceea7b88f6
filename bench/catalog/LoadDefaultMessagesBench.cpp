// Start-up cost of LoadDefaultMessages, reported per 1000 entries against the
// budget of 1 ms per 1000 entries and against a floor: decoding the same
// UTF-8 texts into a fresh ordered map, with no translation look-up and no
// message table.
//
// The one load into the empty table also touches fresh heap pages; its
// page_faults counter, with the cost of one first touch measured in the same
// run (BM_FloorFirstTouchOfFreshPage), separates that cost, which depends on
// the machine (a few hundred ns on bare metal, far more in some VMs), from
// the loading itself.
#include "catalog/CatalogTexts.h"
#include "catalog/DefaultMessages.h"

#include <QtCore/QString>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>

using namespace zp;

namespace {

void ReportPer1000Entries(benchmark::State& state) {
  const double thousands = static_cast<double>(CatalogEntries().size()) / 1000.0;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CatalogEntries().size()));
  // Inverted iteration-invariant rate: seconds per iteration / thousands.
  state.counters["time_per_1000"] =
      benchmark::Counter(thousands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["budget_per_1000"] = 1e-3;
}

long MinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The table is a process singleton: only the first load finds it empty, as at
// start-up, so this runs once and before the others.
void BM_FirstLoadIntoEmptyTable(benchmark::State& state) {
  long faults = 0;
  for (auto _ : state) {
    const long before = MinorPageFaults();
    LoadDefaultMessages();
    faults += MinorPageFaults() - before;
  }
  ReportPer1000Entries(state);
  state.counters["page_faults"] = static_cast<double>(faults);
}
BENCHMARK(BM_FirstLoadIntoEmptyTable)->Iterations(1);

// Later loads replace the texts of existing entries: the loading work alone.
void BM_ReloadIntoFilledTable(benchmark::State& state) {
  for (auto _ : state)
    LoadDefaultMessages();
  ReportPer1000Entries(state);
}
BENCHMARK(BM_ReloadIntoFilledTable);

void BM_FloorDecodeIntoFreshMap(benchmark::State& state) {
  for (auto _ : state) {
    std::map<std::int32_t, std::u16string> table;
    for (const CdnCatalogEntry& e : CatalogEntries())
      table.emplace_hint(table.end(), e.id, QString::fromUtf8(e.text).toStdU16String());
    benchmark::DoNotOptimize(table);
  }
  ReportPer1000Entries(state);
}
BENCHMARK(BM_FloorDecodeIntoFreshMap);

// Time of one first write to a fresh anonymous page (one minor page fault).
void BM_FloorFirstTouchOfFreshPage(benchmark::State& state) {
  constexpr std::size_t kPages = 64;
  constexpr std::size_t kPage = 4096;
  for (auto _ : state) {
    state.PauseTiming();
    void* map = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* bytes = static_cast<volatile char*>(map);
    state.ResumeTiming();
    for (std::size_t i = 0; i < kPages; ++i)
      bytes[i * kPage] = 1;
    state.PauseTiming();
    munmap(map, kPages * kPage);
    state.ResumeTiming();
  }
  state.counters["time_per_fault"] = benchmark::Counter(
      static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorFirstTouchOfFreshPage);

}  // namespace
