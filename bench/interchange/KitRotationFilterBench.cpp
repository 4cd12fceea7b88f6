// Rotation filters at three sizes (times should grow x1, x2, x4):
// - the matrix converter re-expressing nine curves keyed every frame under a
//   rotation pivot and a trailing rotation, at 10k / 20k / 40k frames, beside
//   the floor of evaluating the same nine curves at every frame
//   (NineCurveEvaluateFloor);
// - both unroll filters (KFCurve family and animation-curve family) on three
//   rotation curves holding 1M / 2M / 4M keys in all, beside a full key copy
//   of the same curves (RotationCopyFloor).
// Items processed: samples for the converter, keys for the unroll filters.

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/filters/KFCurveFilterMatrixConverter.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

KTime RotationBenchFrame() {
  KTime frame;
  frame.SetSeconds(1.0 / 30.0);
  return frame;
}

// Linear keys every frame; rotations wind past +-180 so unrolling has work.
void FillRotationBenchCurve(KFCurve& curve, int keys, int channel) {
  const KTime frame = RotationBenchFrame();
  curve.ReserveKeys(keys);
  for (int i = 0; i < keys; ++i) {
    double value = 0.0;
    if (channel < 3)
      value = std::sin(i * 0.003 + channel);
    else if (channel < 6)
      value = std::fmod(i * (1.5 + channel) + 170.0, 360.0) - 180.0;
    else
      value = 1.0 + 0.25 * std::sin(i * 0.002 + channel);
    curve.SetKey(i, KTime(int64_t(i) * frame.Get()), float(value), KFCURVE_INTERPOLATION_LINEAR);
  }
}

KFbxAffineMat44 RotationBenchMatrix(double tx, double ty, double tz, double rz) {
  return KFbxAffineMat44(KFbxVector4(tx, ty, tz), KFbxVector4(0, 0, rz), KFbxVector4(1, 1, 1));
}

// Runs op on fresh copies of `count` prepared curves (first channel
// `firstChannel`), timing only op.
template <typename Op>
void RunOnRotationCopies(benchmark::State& state, int count, int firstChannel, int keysPerCurve, Op op) {
  KFCurveInitializePools();
  {
    std::vector<KFCurve> sources(static_cast<size_t>(count));
    std::vector<KFCurve> work(static_cast<size_t>(count));
    std::vector<KFCurve*> curves;
    for (int c = 0; c < count; ++c) {
      FillRotationBenchCurve(sources[size_t(c)], keysPerCurve, firstChannel + c);
      curves.push_back(&work[size_t(c)]);
    }
    for (auto _ : state) {
      state.PauseTiming();
      for (int c = 0; c < count; ++c)
        work[size_t(c)].CopyFrom(sources[size_t(c)], true);
      state.ResumeTiming();
      op(curves.data(), count);
      benchmark::DoNotOptimize(work[0].GetKeyCount());
    }
  }
  KFCurveReleasePools();
}

void NineCurveEvaluateFloor(benchmark::State& state) {
  const int frames = int(state.range(0));
  RunOnRotationCopies(state, 9, 0, frames, [frames](KFCurve** curves, int count) {
    const KTime frame = RotationBenchFrame();
    double sum = 0.0;
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < count; ++c)
        sum += curves[c]->Evaluate(KTime(int64_t(f) * frame.Get()));
    benchmark::DoNotOptimize(sum);
  });
  state.SetItemsProcessed(state.iterations() * frames);
}

void MatrixConverterNineCurves(benchmark::State& state) {
  const int frames = int(state.range(0));
  KFCurveFilterMatrixConverter filter;
  filter.SetSourceMatrix(int(KFbxMatrixSlot::RotationPivot), RotationBenchMatrix(0.5, -0.25, 0.75, 0));
  filter.SetSourceMatrix(int(KFbxMatrixSlot::TrailingRotation), RotationBenchMatrix(0, 0, 0, 30));
  filter.SetResampleRotation(false);
  filter.SetReduceConstantKeys(false);
  filter.SetPeriod(RotationBenchFrame());
  RunOnRotationCopies(state, 9, 0, frames, [&filter](KFCurve** curves, int) {
    if (!filter.ConvertTransformCurves(curves)) std::abort();
  });
  state.SetItemsProcessed(state.iterations() * frames);
}

void RotationCopyFloor(benchmark::State& state) {
  const int keys = int(state.range(0));
  RunOnRotationCopies(state, 3, 3, keys / 3, [](KFCurve** curves, int count) {
    for (int c = 0; c < count; ++c) {
      KFCurve copy;
      copy.CopyFrom(*curves[c], true);
      benchmark::DoNotOptimize(copy.GetKeyCount());
    }
  });
  state.SetItemsProcessed(state.iterations() * keys);
}

void CurveUnrollFilter(benchmark::State& state) {
  const int keys = int(state.range(0));
  KFCurveFilterUnroll filter;
  RunOnRotationCopies(state, 3, 3, keys / 3, [&filter](KFCurve** curves, int count) {
    if (!filter.Apply(curves, count)) std::abort();
  });
  state.SetItemsProcessed(state.iterations() * keys);
}

// The animation-curve family: three curve objects wrapping the same keys.
void AnimCurveUnrollFilter(benchmark::State& state) {
  const int keys = int(state.range(0));
  KFbxKitManager* manager = KFbxKitManager::Create();
  {
    KFbxAnimCurve* work[3];
    KFCurve sources[3];
    for (int c = 0; c < 3; ++c) {
      FillRotationBenchCurve(sources[c], keys / 3, 3 + c);
      work[c] = KFbxAnimCurve::Create(manager, "rotation");
    }
    KFbxAnimFilterUnroll filter;
    for (auto _ : state) {
      state.PauseTiming();
      for (int c = 0; c < 3; ++c)
        work[c]->GetKFCurve()->CopyFrom(sources[c], true);
      state.ResumeTiming();
      if (!filter.Apply(work, 3)) std::abort();
      benchmark::DoNotOptimize(work[0]->GetKeyCount());
    }
  }
  manager->Destroy();
  state.SetItemsProcessed(state.iterations() * keys);
}

}  // namespace

BENCHMARK(NineCurveEvaluateFloor)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(MatrixConverterNineCurves)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(RotationCopyFloor)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(CurveUnrollFilter)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(AnimCurveUnrollFilter)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
