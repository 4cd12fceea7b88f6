// Whole calibration runs through the data set, and the seed-pair search.
//
// FullCalibration/n: n shots on an arc (150 points, 0.5 px noise), filled
// as the calibrator fills a project: the data set's preparation (key frames
// and seed pair) and the run. Reference, measured in the same iteration:
// one global bundle of the same shots and points, started from the run's
// own result. Printed: seconds of each, their ratio, the trials of the seed
// search, the mean marker residual.
//
// SeedSelection/n: the seed-pair search alone on n images with the option
// the calibrator sets (singleStep: every candidate pair is tried with a
// two-image bundle). Reference: the key-frame search of the same call
// (CdnKeyFrameSelector alone). Printed: trials run, seconds per trial, the
// ratio of the whole search to the key-frame search.
#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnKeyFrameSelector.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"
#include "calibration/tests/CalibrationRunKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace zp;

namespace {

using Clock = std::chrono::steady_clock;
double runSecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void FullCalibration(benchmark::State& state) {
  const int shots = static_cast<int>(state.range(0));
  double run = 0.0, bundle = 0.0, residual = -1.0;
  int trials = 0, code = 0;
  for (auto _ : state) {
    calibtest::SyntheticScene truth;
    auto data = calibtest::MakeRunDataSet(calibtest::RunSceneOptions(21, shots, 0.5), truth);
    const auto t0 = Clock::now();
    data->Prepare();
    trials = data->holder->driver->status.done;
    code = data->Run(nullptr);
    run = runSecondsSince(t0);
    data->ComputeResiduals();
    residual = calibtest::MeanDataSetResidual(*data);
    CdnCalibDriver& driver = *data->holder->driver;
    std::set<int> shotIds, pointIds;
    driver.GetInitialisedShotIds(shotIds);
    driver.GetInitialisedPointIds(pointIds);
    const auto t1 = Clock::now();
    driver.RunBundleAdjustment(shotIds, pointIds, CdnBundleFlag::kClear);
    bundle = runSecondsSince(t1);
  }
  state.counters["run_s"] = run;
  state.counters["bundle_s"] = bundle;
  state.counters["ratio"] = bundle > 0.0 ? run / bundle : 0.0;
  state.counters["trials"] = trials;
  state.counters["residual_px"] = residual;
  state.counters["code"] = code;
  std::printf("full calibration, %d shots: run %.2f s, one bundle %.2f s, ratio %.1f, %d trials, %.3f px, code %d\n",
              shots, run, bundle, bundle > 0.0 ? run / bundle : 0.0, trials, residual, code);
}

void SeedSelection(benchmark::State& state) {
  const int images = static_cast<int>(state.range(0));
  double search = 0.0, keyFrames = 0.0;
  int trials = 0;
  for (auto _ : state) {
    calibtest::SyntheticScene truth;
    auto data = calibtest::MakeRunDataSet(calibtest::RunSceneOptions(22, images, 0.5, 100), truth);
    CdnCalibDriver& driver = *data->holder->driver;
    CdnKeyFrameSelector::ObservationMap observed;
    data->holder->itf->GetObservations(observed, 0, true, -1, -1);
    const auto t0 = Clock::now();
    CdnKeyFrameSelector selector(&observed, 4000, 3000, observed.begin()->first, observed.rbegin()->first);
    selector.Select(4, 4.0f, data->holder->itf);
    keyFrames = runSecondsSince(t0);
    std::set<std::int32_t> calibrated;
    std::int32_t a = 0, b = 0;
    const auto t1 = Clock::now();
    driver.SelectSeedPairAndKeyFrames(calibrated, a, b);
    search = runSecondsSince(t1);
    trials = driver.status.done;
  }
  state.counters["search_s"] = search;
  state.counters["keyframes_s"] = keyFrames;
  state.counters["trials"] = trials;
  state.counters["s_per_trial"] = trials ? search / trials : 0.0;
  state.counters["ratio"] = keyFrames > 0.0 ? search / keyFrames : 0.0;
  std::printf("seed selection, %d images: %d trials in %.2f s (%.4f s each); key-frame search %.4f s, ratio %.0f\n",
              images, trials, search, trials ? search / trials : 0.0, keyFrames,
              keyFrames > 0.0 ? search / keyFrames : 0.0);
}

}  // namespace

BENCHMARK(FullCalibration)->Arg(15)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SeedSelection)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
