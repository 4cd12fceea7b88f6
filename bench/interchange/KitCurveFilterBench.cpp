// Curve filters on 25,000 / 50,000 / 100,000-key curves (times should grow
// x1, x2, x4): the constant key reducer, resampling at one frame, the key
// synchronizer on three curves and the time shift and scale filter, each
// beside the floor of a full key copy of the same curves (CurveCopyFloor). The
// Bezier-fit key reducer runs on 10,000 and 100,000 keys (its refinement
// rescans shrinking ranges and may grow faster than linearly).

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterScale.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Keys every `step` frames; values hold for runs of 8 keys, then move.
void FillFilterCurve(KFCurve& curve, int keys, int step, int phase = 0) {
  const KTime frame = KFCurveFilterOneFrame();
  curve.ReserveKeys(keys);
  for (int i = 0; i < keys; ++i) {
    const KTime t(int64_t(i) * step * frame.Get() + phase * frame.Get());
    const float value = i % 64 < 32 ? float((i / 8) % 5) : float(std::sin(i * 0.01));
    curve.SetKey(i, t, value, KFCURVE_INTERPOLATION_LINEAR);
  }
}

// Runs op on fresh copies of `count` prepared curves, timing only op.
template <typename Op> void RunOnCopies(benchmark::State& state, int count, int step, Op op) {
  KFCurveInitializePools();
  {
    const int keys = int(state.range(0));
    KFCurve sources[3];
    for (int c = 0; c < count; ++c)
      FillFilterCurve(sources[c], keys, step + c, c);
    KFCurve work[3];
    KFCurve* curves[3] = {&work[0], &work[1], &work[2]};
    for (auto _ : state) {
      state.PauseTiming();
      for (int c = 0; c < count; ++c)
        work[c].CopyFrom(sources[c], true);
      state.ResumeTiming();
      op(curves, count);
      benchmark::DoNotOptimize(work[0].GetKeyCount());
    }
    state.SetItemsProcessed(state.iterations() * keys * count);
  }
  KFCurveReleasePools();
}

// Floor: a full key copy of three curves.
void CurveCopyFloor(benchmark::State& state) {
  RunOnCopies(state, 3, 1, [](KFCurve** curves, int count) {
    for (int c = 0; c < count; ++c) {
      KFCurve copy;
      copy.CopyFrom(*curves[c], true);
      benchmark::DoNotOptimize(copy.GetKeyCount());
    }
  });
}
BENCHMARK(CurveCopyFloor)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ConstantKeyReducer(benchmark::State& state) {
  RunOnCopies(state, 3, 1, [](KFCurve** curves, int count) {
    KFCurveFilterConstantKeyReducer reducer;
    reducer.SetValueTolerance(0.01);
    reducer.Apply(curves, count);
  });
}
BENCHMARK(ConstantKeyReducer)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ResampleOneFrame(benchmark::State& state) {
  RunOnCopies(state, 3, 2, [](KFCurve** curves, int count) {
    KFCurveFilterResample resample;
    resample.Apply(curves, count);
  });
}
BENCHMARK(ResampleOneFrame)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Three curves keyed every 1, 2 and 3 frames: the last two gain keys.
void KeySyncThreeCurves(benchmark::State& state) {
  RunOnCopies(state, 3, 1, [](KFCurve** curves, int count) {
    KFCurveFilterKeySync sync;
    sync.Apply(curves, count);
  });
}
BENCHMARK(KeySyncThreeCurves)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The unroll filter on three rotation curves of 250k / 500k / 1M keys (x1, x2,
// x4; the curves are keyed every 1, 2 and 3 frames, so the key sync runs
// first), beside the key copy floor at the same sizes.
void UnrollCopyFloor(benchmark::State& state) { CurveCopyFloor(state); }
BENCHMARK(UnrollCopyFloor)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void UnrollThreeCurves(benchmark::State& state) {
  RunOnCopies(state, 3, 1, [](KFCurve** curves, int count) {
    KFCurveFilterUnroll unroll;
    unroll.Apply(curves, count);
  });
}
BENCHMARK(UnrollThreeCurves)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void TimeShiftAndScale(benchmark::State& state) {
  RunOnCopies(state, 3, 1, [](KFCurve** curves, int count) {
    KFCurveFilterTSS tss;
    tss.SetShift(KTime(KTime::kOneSecond));
    tss.SetScale(2.0);
    tss.Apply(curves, count);
  });
}
BENCHMARK(TimeShiftAndScale)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BezierFitKeyReducer(benchmark::State& state) {
  RunOnCopies(state, 1, 1, [](KFCurve** curves, int count) {
    KFCurveFilterKeyReducer reducer;
    reducer.SetPrecision(0.05);
    reducer.Apply(curves, count);
  });
}
BENCHMARK(BezierFitKeyReducer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
