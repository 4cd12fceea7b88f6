// Function-curve key storage: clearing and refilling a curve through the shared
// block pool, beside the peer that allocates every block from the heap (printed
// as its own benchmark in the same run).

#include "interchange/animation/KFCurveKeyStorage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void FillAndClear(KFCurveKeyStorage& storage, int keys) {
  storage.ReserveKeys(keys, false);
  for (int i = 0; i < keys; ++i)
    storage.Slot(i) = {i, nullptr, float(i)};
  storage.SetKeyCount(keys);
  storage.ClearKeys();
}

// A short curve (one block) refilled over and over reuses the pool's spare block.
void CurveRefillPooled(benchmark::State& state) {
  KFCurveInitializePools();
  KFCurveKeyStorage storage;
  for (auto _ : state)
    FillAndClear(storage, int(state.range(0)));
  KFCurveReleasePools();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CurveRefillPooled)->Arg(60)->Arg(4000);

// Peer: the same slots in heap blocks taken and freed each time.
void CurveRefillHeapPeer(benchmark::State& state) {
  const int keys = int(state.range(0));
  for (auto _ : state) {
    std::vector<KFCurveKeySlot*> blocks;
    for (int i = 0; i < keys; i += KFCURVE_KEYS_PER_BLOCK)
      blocks.push_back(static_cast<KFCurveKeySlot*>(std::calloc(1, KFCURVE_BLOCK_BYTES)));
    for (int i = 0; i < keys; ++i)
      blocks[size_t(i / KFCURVE_KEYS_PER_BLOCK)][i % KFCURVE_KEYS_PER_BLOCK] = {i, nullptr, float(i)};
    benchmark::DoNotOptimize(blocks.data());
    for (KFCurveKeySlot* block : blocks)
      std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CurveRefillHeapPeer)->Arg(60)->Arg(4000);

}  // namespace
