// The robust estimator's photo-pose run with 1, 2 and 8 OpenMP threads (the
// 1-thread run is the serial peer), and 10-nearest-neighbour queries over a
// million points with the search tree next to a brute-force scan.
#include "geometry/CdnKdTree.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/CdnCameraType.h"
#include "geometry/camera/CdnRobustEstimator.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace zp;

namespace {

using V3 = CdnVect3<double>;

// Built on the first call and shared afterwards. BM_RobustPoseThreads fetches it before its loop,
// so the set-up is not timed.
const CdnRobustPoseData& PoseData() {
  static const CdnRobustPoseData data = [] {
    CdnCamParam truth;
    truth.Init(kCameraTypeRectilinearP3Direct, 1000, 800);
    truth.focal = 900.0;
    truth.position = {0.5, -0.3, -6.0};
    truth.rotation = RotationVectorToQuaternion({0.05, -0.1, 0.02}).GetMatrix();
    CdnRobustPoseData d;
    // The estimator gets the true camera type, image size and focal length, but the pose is reset
    // so that the answer is not handed over with the data.
    d.camera = truth;
    d.camera.position = {0, 0, 0};
    d.camera.rotation = CdnMatrix33();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2.0, 2.0), off(60.0, 200.0);
    for (int key = 0; key < 20000; ++key) {
      const V3 x(u(rng), u(rng), u(rng));
      double pixel[2];
      truth.ProjectWorldPoint(&x.x, pixel);
      // Keys ending in 0, 1 or 2 are moved 60 to 200 pixels sideways, far beyond the threshold of
      // 10 set below. That makes 6000 outliers among 20000 pairs and leaves 14000 exact matches.
      if (key % 10 < 3) pixel[0] += off(rng);
      d.pairs[key] = {{pixel[0], pixel[1]}, x};
    }
    return d;
  }();
  return data;
}

void BM_RobustPoseThreads(benchmark::State& state) {
  // The thread count is a setting of the whole process, so it is saved here and restored after the
  // loop for the benchmarks that follow.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const CdnRobustPoseData& data = PoseData();
  std::size_t inliers = 0;
  for (auto _ : state) {
    // A new estimator on each pass keeps results from carrying over; its set-up and SetData are
    // part of the measured time.
    CdnPoseEstimator est(1000, true);
    est.Parameters().minInliers = 4;
    est.Parameters().threshold = 10.0;
    est.SetData(data);
    benchmark::DoNotOptimize(est.Run());
    inliers = est.results[0].inliers.size();
  }
  omp_set_num_threads(saved);
  state.counters["inliers"] = static_cast<double>(inliers);
  state.SetLabel(state.range(0) == 1 ? "serial peer" : "compare with threads:1");
}
// Wall time is reported because the main thread's CPU time would not show the work done by the
// other threads.
BENCHMARK(BM_RobustPoseThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct Cloud {
  CdnKdTree tree;
  std::vector<V3> queries;
  Cloud() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    tree.points.resize(1000000);
    for (auto& p : tree.points)
      p = {u(rng), u(rng), u(rng)};
    std::vector<std::uint32_t> all(tree.points.size());
    // Rebuild takes point indices, here 0 to 999999, so the tree covers the whole cloud.
    std::iota(all.begin(), all.end(), 0u);
    tree.Rebuild(all, 10, 3);
    for (int i = 0; i < 256; ++i)
      queries.push_back({u(rng), u(rng), u(rng)});
  }
};

// One cloud serves both benchmarks, so they search the same points with the same queries. It is
// built on the first call, before the timed loop.
Cloud& TheCloud() {
  static Cloud cloud;
  return cloud;
}

void BM_KdTree10Nearest(benchmark::State& state) {
  Cloud& c = TheCloud();
  std::vector<double> dist;
  std::vector<int> idx;
  std::size_t q = 0;
  for (auto _ : state) {
    // Cycles through the 256 queries: pass 256 uses query 0 again. The brute-force scan takes them
    // in the same order.
    const V3& p = c.queries[q++ % c.queries.size()];
    // ContinueSearch receives the dist and idx that FindNearest has filled, so the order matters
    // and the cost of a query is the sum of both calls.
    c.tree.FindNearest(p, 10, dist, idx);
    c.tree.ContinueSearch(p, 10, dist, idx);
    benchmark::DoNotOptimize(idx.data());
  }
  state.SetLabel("1e6 points, depth 10; peer: BM_BruteForce10Nearest");
}
BENCHMARK(BM_KdTree10Nearest)->Unit(benchmark::kMicrosecond);

void BM_BruteForce10Nearest(benchmark::State& state) {
  Cloud& c = TheCloud();
  std::vector<std::pair<double, int>> all(c.tree.points.size());
  std::size_t q = 0;
  for (auto _ : state) {
    const V3& p = c.queries[q++ % c.queries.size()];
    // All pairs are written anew on each pass because the partial sort below reorders them.
    // Squared distances suffice, as they rank the points the same way without a square root.
    for (std::size_t i = 0; i < all.size(); ++i)
      all[i] = {(c.tree.points[i] - p).Dot(c.tree.points[i] - p), static_cast<int>(i)};
    // Only the first ten places are put in order. Pairs compare by distance first, so equal
    // distances are settled by the lower index.
    std::partial_sort(all.begin(), all.begin() + 10, all.end());
    benchmark::DoNotOptimize(all.data());
  }
  state.SetLabel("1e6 points, full scan and partial sort");
}
BENCHMARK(BM_BruteForce10Nearest)->Unit(benchmark::kMicrosecond);

}  // namespace
