// Function-curve evaluation over increasing times: the curve's own search hint
// against the peer that starts every search from the first key (printed as its
// own benchmark in the same run); and the one-entry cache at a repeated time.

#include "interchange/animation/KFCurve.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kKeys = 10000;
constexpr int64_t kStep = 1000;

void Fill(KFCurve& curve) {
  for (int i = 0; i < kKeys; ++i)
    curve.AppendKey(KTime(i * kStep), float(i % 17));
}

// Evaluates over increasing times (wrapping at the end), with the curve's own
// search hint or with every search starting at key 0.
void Sweep(benchmark::State& state, bool ownHint) {
  KFCurveInitializePools();
  {
    KFCurve curve;
    Fill(curve);
    int64_t t = 0;
    for (auto _ : state) {
      int fromFirst = 0;
      benchmark::DoNotOptimize(curve.Evaluate(KTime(t), ownHint ? nullptr : &fromFirst));
      t = (t + kStep / 3) % (kKeys * kStep);
    }
  }
  KFCurveReleasePools();
  state.SetItemsProcessed(state.iterations());
}

// Sweep with the curve's last found index: a few keys walked per call.
void CurveSweepWithHint(benchmark::State& state) { Sweep(state, true); }
BENCHMARK(CurveSweepWithHint);

// Peer: the same sweep, every search starting at key 0.
void CurveSweepFromFirstKeyPeer(benchmark::State& state) { Sweep(state, false); }
BENCHMARK(CurveSweepFromFirstKeyPeer);

// Repeated time through the cache.
void CurveCachedRepeat(benchmark::State& state) {
  KFCurveInitializePools();
  {
    KFCurve curve;
    Fill(curve);
    for (auto _ : state)
      benchmark::DoNotOptimize(curve.EvaluateCached(KTime(kKeys / 2 * kStep + 7)));
  }
  KFCurveReleasePools();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CurveCachedRepeat);

}  // namespace
