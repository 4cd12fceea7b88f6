// Fundamental-matrix refinement (cost 1, symmetric epipolar distances, and
// cost 4, Sampson) for n up to 5000 correspondences; the peer figure printed
// beside it is the linear eight-point estimate the refinement starts from.
#include "geometry/projective/projFMinDists.h"
#include "geometry/projective/projFund.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <random>
#include <vector>

using namespace zp;

namespace {

// A made-up pair of views: random points seen from the origin and from a camera turned by 0.15 rad
// and shifted by t. x1 and x2 only point into p1 and p2, so those must not be resized afterwards.
struct Scene {
  std::vector<double> p1, p2;
  std::vector<mthVect> x1, x2;
  explicit Scene(int n) {
    // Seeding with n gives each benchmark the same points at a given size.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Noise of 0.000625 in image units; times the 800 that refine uses for residual_px, that is
    // 0.5 pixel.
    std::normal_distribution<double> g(0.0, 0.5 / 800.0);
    const Eigen::Matrix3d r = Eigen::AngleAxisd(0.15, Eigen::Vector3d(0.2, 1, 0.1).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(-1.0, 0.1, 0.2);
    for (int i = 0; i < n; ++i) {
      // Depth runs from 4 to 8, so the divisions by X(2) and b(2) stay well away from zero.
      const Eigen::Vector3d X(2 * u(rng), 1.5 * u(rng), 6 + 2 * u(rng));
      const Eigen::Vector3d b = r * X + t;
      p1.insert(p1.end(), {X(0) / X(2) + g(rng), X(1) / X(2) + g(rng), 1.0});
      p2.insert(p2.end(), {b(0) / b(2) + g(rng), b(1) / b(2) + g(rng), 1.0});
    }
    // A second loop, because growing p1 and p2 can move their storage and leave earlier pointers
    // dangling.
    for (int i = 0; i < n; ++i) {
      x1.push_back(mthVect{3, &p1[3 * i]});
      x2.push_back(mthVect{3, &p2[3 * i]});
    }
  }
};

void BM_projFUsingSVD(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mthMat f = projFUsingSVD(s.x1.data(), s.x2.data(), static_cast<int>(s.x1.size()), nullptr, 0);
    benchmark::DoNotOptimize(f.values);
    mthMatFree(&f);
  }
}
BENCHMARK(BM_projFUsingSVD)->RangeMultiplier(10)->Range(10, 5000)->Unit(benchmark::kMicrosecond);

// The linear estimate is made once. Each pass refines its own copy, since projFMinDists works on f
// in place and would otherwise start from an already refined matrix.
void refine(benchmark::State& state, int cost) {
  Scene s(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(s.x1.size());
  mthMat start = projFUsingSVD(s.x1.data(), s.x2.data(), n, nullptr, 0);
  double figure = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    mthMat f = mthMatFromCArray(start.values, 3, 3);
    // The cost is not an argument of projFMinDists, so it has to be set before the call.
    fundSetCostFunction(cost);
    state.ResumeTiming();
    projFMinDists(s.x1.data(), s.x2.data(), n, nullptr, 0, &f, nullptr, &figure);
    mthMatFree(&f);
  }
  // figure holds the value from the last pass.
  state.counters["residual_px"] = figure * 800.0;
  mthMatFree(&start);
}

void BM_projFMinDistsSymmetric(benchmark::State& state) { refine(state, 1); }
void BM_projFMinDistsSampson(benchmark::State& state) { refine(state, 4); }
BENCHMARK(BM_projFMinDistsSymmetric)->RangeMultiplier(10)->Range(10, 5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_projFMinDistsSampson)->RangeMultiplier(10)->Range(10, 5000)->Unit(benchmark::kMicrosecond);

}  // namespace
