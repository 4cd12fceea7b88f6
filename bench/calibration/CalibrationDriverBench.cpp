// The calibration driver's progressive run and the cost cliff of the
// solver-path rule.
//
// TwelveImageRun: a 12-image sequence (300 points, 0.5 px noise) grown from
// its seed pair by the image addition pass until nothing is left; floor,
// measured in the same run: one bundle of the same 12 shots and points from
// a perturbed truth. Printed as the ratio run / floor.
//
// Bundle: problems of (10 cameras, 1k points, 5k observations), (50, 10k,
// 60k) and (200, 50k, 300k) under camera models 0x31 (the sparse path) and
// 0x51 (the dense path by the rule), and 0x51 forced onto the sparse path:
// time, iterations, final RMS, peak memory, and the dense path's work
// memory against its budget (refused above it). The dense run of the
// smallest problem is limited to one iteration (its forward-difference
// Jacobian and MINPACK's QR take minutes); the reference for each size is
// the 0x31 sparse run, and the ratios are printed against it.
#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/tests/DriverSceneKit.h"
#include "geometry/camera/CdnCameraType.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace zp;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Writing 5 to clear_refs makes Linux lower VmHWM to the current resident size, so a later reading
// covers only what follows this call. The temporary stream flushes and closes at the end of the
// statement; if the file cannot be opened, the old peak silently stays.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The key must carry its colon, since what follows it goes straight to std::stod, which skips the
// blanks and stops before the unit. "VmRSS:  204800 kB" gives 204800 / 1024 = 200. A key that is
// not found gives 0.
double procStatusMB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = key;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0.0;
}

// The progress callback is a plain function, so its count lives in a global. It keeps growing
// until reset, which Bundle does before each solve.
int g_reports = 0;
bool countReports(CdnCalibProgressReport*) {
  ++g_reports;
  return true;
}

// ------------------------------------------------------------ 12 images

struct TwelveImages {
  calibtest::DriverScene scene;
  std::set<int> shots;
};

// With placed false, each shot's 0x3f parameters are uninitialised, so the run has to find them;
// with placed true they keep the perturbed values. The 0x7c0 parameters are locked either way, and
// the two masks share no bits.
void makeTwelveImages(TwelveImages& run, const calibtest::Perturbation& perturbation, bool placed) {
  calibtest::SceneOptions options;
  options.seed = 12;
  options.cameras = 12;
  options.points = 300;
  options.arcDegrees = 90.0;
  options.pixelNoise = 0.5;
  options.type = kCameraTypeRectilinearP3Inverse;
  for (int i = 0; i < options.cameras; ++i)
    run.shots.insert(i);
  calibtest::MakeDriverScene(options, perturbation, run.shots, {}, run.scene);
  CdnCalibDriver& driver = *run.scene.driver;
  for (int i : run.shots) {
    run.scene.data->selectedImages.insert(i);
    if (!placed) driver.UninitShotParams(i, 0x3f);
    driver.LockShotParameters(i, 0x7c0, true, false);
  }
}

// Seed pair, refinement, then addition steps of one image until 7.
int progressiveRun(CdnCalibDriver& driver, const std::set<int>& shots) {
  // Fixing the pair keeps any search for one out of the measured time. Both numbers must be
  // members of shots.
  driver.seedShotA = 5;
  driver.seedShotB = 7;
  // Refinement runs only if the initialisation succeeded. Leaving here is harmless to the lock
  // stack, as nothing has been pushed yet.
  if (driver.InitialiseSeedPairStep() != kCalibDone || driver.RefineSeedPair() != kCalibDone) return -1;
  std::set<std::int32_t> calibrated = {5, 7}, candidates;
  for (int i : shots)
    if (!calibrated.count(i)) candidates.insert(i);
  // The handle goes to every addition step and is popped after the loop whatever the outcome, so a
  // return added in between would have to pop it too.
  const int lock = driver.lockStates.Push(driver.GetPointMap(), true);
  int steps = 0;
  CdnCalibResult step = kCalibCallAgain;
  // The result is tested before the counter, so steps equals the number of calls made, including
  // the one that ends the loop. The cap of 40 stops a run that keeps asking to be called again; it
  // then leaves with steps at 41, but the check below turns that into -1.
  while (step == kCalibCallAgain && steps++ < 40)
    step = driver.AddImagesStep(calibrated, candidates, 1, lock, -1, -1);
  driver.lockStates.Pop(lock);
  return step == kCalibNothingLeft && calibrated.size() == shots.size() ? steps : -1;
}

double floorBundleSeconds() {
  calibtest::Perturbation perturbation;
  perturbation.centre = 0.05;
  perturbation.degrees = 0.5;
  perturbation.point = 0.05;
  TwelveImages run;
  makeTwelveImages(run, perturbation, true);
  CdnCalibDriver& driver = *run.scene.driver;
  // The bundle needs starting points as well as shots, so the scene's points are entered here; the
  // progressive run gets no such help.
  for (const auto& p : run.scene.engine.points)
    driver.SetPoint(p.first, p.second.x, p.second.y, p.second.z);
  driver.LockShotParameters(0, 0x3f, true, false);
  // The clock starts after all the setup, so the floor is the cost of the bundle call alone.
  const auto start = Clock::now();
  driver.RunBundleAdjustment(run.shots, run.scene.engine.pointIds, CdnBundleFlag::kClear);
  return secondsSince(start);
}

void TwelveImageRun(benchmark::State& state) {
  double seconds = 0.0, rms = 0.0;
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TwelveImages run;
    makeTwelveImages(run, calibtest::Perturbation{}, false);
    state.ResumeTiming();
    // The run is timed by hand as well, because the ratio to the floor needs the seconds inside
    // this function.
    const auto start = Clock::now();
    steps = progressiveRun(*run.scene.driver, run.shots);
    seconds = secondsSince(start);
    state.PauseTiming();
    // The residual is taken over the points the run has initialised, and outside the timed
    // section.
    std::set<int> located;
    run.scene.driver->GetInitialisedPointIds(located);
    run.scene.driver->MeanReprojectionError(run.shots, located, 1, rms);
    state.ResumeTiming();
  }
  if (steps < 0) state.SkipWithError("the run did not place every image");
  // Measured after the benchmark loop, so it adds nothing to the reported time.
  const double floor = floorBundleSeconds();
  state.counters["steps"] = steps;
  state.counters["rms_px"] = rms;
  state.counters["floor_ms"] = 1e3 * floor;
  state.counters["ratio"] = seconds / floor;
  std::printf(
      "12-image run: %.1f ms, %d addition steps, mean residual %.3f px; floor (one bundle of the 12 shots "
      "from a perturbed truth) %.1f ms; ratio %.1f\n",
      1e3 * seconds, steps, rms, 1e3 * floor, seconds / floor);
}
BENCHMARK(TwelveImageRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ----------------------------------------------------------- the cliff

struct Size {
  int cameras, points, observations;
};
constexpr Size kSizes[] = {{10, 1000, 5000}, {50, 10000, 60000}, {200, 50000, 300000}};

// Seconds of the 0x31 sparse run per size, for the ratios.
std::map<int, double> g_reference;

void Bundle(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const std::int32_t model = static_cast<std::int32_t>(state.range(1));
  const bool forceSparse = state.range(2) != 0;

  calibtest::SceneOptions options;
  options.seed = 3;
  options.cameras = size.cameras;
  options.points = size.points;
  options.pixelNoise = 0.5;
  options.type = kCameraTypeRectilinearP3Inverse;
  // Observations are requested as a share of all camera-point pairs: 5000 / (10 * 1000) = 0.5 for
  // the smallest size, 0.12 and 0.03 for the others.
  options.detectionRate = static_cast<double>(size.observations) / (static_cast<double>(size.cameras) * size.points);
  calibtest::Perturbation perturbation;
  perturbation.centre = 0.02;
  perturbation.degrees = 0.2;
  perturbation.point = 0.02;

  double seconds = 0.0, rms = 0.0, peak = 0.0, base = 0.0, m = 0.0, n = 0.0;
  int iterations = 0;
  CdnCalibResult result = kCalibFailed;
  bool sparse = false;
  for (auto _ : state) {
    state.PauseTiming();
    calibtest::DriverScene scene;
    std::set<int> shots;
    for (int i = 0; i < size.cameras; ++i)
      shots.insert(i);
    calibtest::MakeDriverScene(options, perturbation, shots, {}, scene, model);
    CdnCalibDriver& driver = *scene.driver;
    scene.data->selectedImages.insert(shots.begin(), shots.end());
    for (const auto& p : scene.engine.points)
      driver.SetPoint(p.first, p.second.x, p.second.y, p.second.z);
    for (int i : shots)
      driver.LockShotParameters(i, 0x7c0, true, false);
    driver.LockShotParameters(0, 0x3f, true, false);
    driver.LockShotParameters(1, 0x1, true, false);
    driver.DecideSparseSolve();
    // The override must follow DecideSparseSolve, which makes its own choice; sparse is then read
    // back so that the rest of the function follows the path really in force.
    if (forceSparse) driver.options.useSparseSolve = true;
    sparse = driver.options.useSparseSolve;
    const bool denseRun = !sparse;
    if (denseRun) driver.options.maxIterations = 0;  // one Jacobian, one step
    scene.itf->SetProgressCallback(countReports);
    g_reports = 0;
    std::set<int> pointIds;
    driver.GetPointIds(pointIds);
    // Three unknowns per point and six per camera, less the seven locked just above: six bits in
    // 0x3f for shot 0 and one in 0x1 for shot 1. Ten cameras and 1000 points give 3000 + 60 - 7 =
    // 3053.
    n = 3.0 * static_cast<double>(pointIds.size()) + 6.0 * size.cameras - 7.0;
    m = 0.0;
    for (const auto& shot : driver.GetObservations()->Forward())
      m += 2.0 * static_cast<double>(shot.second.size());
    // Taken once the scene is built, so peak - base is the growth during the solve. Without the
    // reset that follows, the peak of an earlier, larger benchmark could show up here.
    base = procStatusMB("VmRSS:");
    resetPeakMemory();
    state.ResumeTiming();

    CdnBundleSolve solve = CdnBundleSolveOver(driver);
    const auto start = Clock::now();
    const int answer = solve.Solve(shots, pointIds, shots, pointIds, driver.options.tolerance, CdnBundleFlag::kClear);
    seconds = secondsSince(start);

    state.PauseTiming();
    peak = procStatusMB("VmHWM:");
    result = answer == CdnEMinimizer::kFinished      ? kCalibDone
             : answer == CdnEMinimizer::kOutOfMemory ? kCalibOutOfMemory
                                                     : kCalibFailed;
    // Sparse runs report their own iteration count; for dense runs the number of progress
    // callbacks stands in for it.
    iterations = sparse ? solve.sparseStatistics.iterations : g_reports;
    // A zero here means the solve did not finish, not a perfect fit.
    rms = result == kCalibDone ? calibtest::ResidualRms(driver) : 0.0;
    state.ResumeTiming();
  }
  const double work =
      static_cast<double>(CdnEMinimizer::DenseWorkBytes(static_cast<std::int64_t>(m), static_cast<std::int64_t>(n)));
  const double budget = static_cast<double>(CdnEMinimizer::DefaultDenseMemoryBudget());
  const bool refused = result == kCalibOutOfMemory;
  // Stored before the lookup, so the reference run prints a ratio of 1. A run without a stored
  // reference, for example when a filter leaves out the 0x31 case, prints 0.
  if (model == 0x31 && !forceSparse) g_reference[static_cast<int>(state.range(0))] = seconds;
  const auto reference = g_reference.find(static_cast<int>(state.range(0)));
  const double ratio = reference != g_reference.end() && reference->second > 0.0 ? seconds / reference->second : 0.0;
  state.counters["iterations"] = iterations;
  state.counters["rms_px"] = rms;
  state.counters["peak_MB"] = peak;
  state.counters["solve_MB"] = peak - base;
  state.counters["dense_work_GB"] = sparse ? 0.0 : work / 1e9;
  state.counters["refused"] = refused;
  state.counters["ratio_to_0x31"] = ratio;
  std::printf(
      "(%d, %d, %d) model 0x%x %s: %s%.3f s, %d iterations, rms %.3f px, peak %.0f MB (+%.0f MB in the "
      "solve)%s; dense work %.2f GB, budget %.2f GB; ratio to 0x31 sparse %.2f\n",
      size.cameras, size.points, size.observations, model,
      sparse ? (forceSparse ? "sparse path (forced)" : "sparse path") : "dense path", refused ? "REFUSED, " : "",
      seconds, iterations, rms, peak, peak - base, !sparse && !refused ? " (one iteration)" : "", work / 1e9,
      budget / 1e9, ratio);
}
// For each size the 0x31 case is registered first, because the two 0x51 cases after it divide by
// its time.
BENCHMARK(Bundle)
    ->ArgNames({"size", "model", "forceSparse"})
    ->Args({0, 0x31, 0})
    ->Args({0, 0x51, 0})
    ->Args({0, 0x51, 1})
    ->Args({1, 0x31, 0})
    ->Args({1, 0x51, 0})
    ->Args({1, 0x51, 1})
    ->Args({2, 0x31, 0})
    ->Args({2, 0x51, 0})
    ->Args({2, 0x51, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
