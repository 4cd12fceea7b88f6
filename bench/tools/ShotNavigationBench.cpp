// The photo choices that run on every arrow key, orbit drag and navigator
// hover: FindNeighbourShot (one direction) and FindNearestShotCamera over
// 500 calibrated shot cameras, next to 500 dot products of unit vectors.
// The ratio of each search to the dot products is what the goal (0.5 ms for
// a search) speaks of.
#include "scenegraph/cameras/CsgCamera.h"
#include "toolcore/CfcShotNavigation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zp;

namespace {

constexpr int kShotCameras = 500;

struct NavBenchScene {
  std::vector<std::unique_ptr<CsgCamera>> owned;
  std::vector<CsgCamera*> list;
  CsgCamera current;

  NavBenchScene() {
    // A row of photos along x looking down -z, slightly turned each.
    for (int i = 0; i < kShotCameras; ++i) {
      auto c = std::make_unique<CsgCamera>();
      c->GetTransform().SetTranslation({0.1 * i, 0.01 * (i % 7), 0.02 * (i % 5)});
      c->GetTransform().SetRotation({0.0, 0.001 * (i % 11), 0.0});
      c->BindImage("p.jpg", -0.5, 0.5, -0.5, 0.5, 100, 100, i + 1);
      c->SetCalibrated(true);
      c->SetTargetDistance(10.0);
      list.push_back(c.get());
      owned.push_back(std::move(c));
    }
    current = *list[kShotCameras / 2];
  }
};

NavBenchScene& BenchScene() {
  static NavBenchScene scene;
  return scene;
}

void BM_FindNeighbourShot(benchmark::State& state) {
  NavBenchScene& scene = BenchScene();
  for (auto _ : state)
    benchmark::DoNotOptimize(FindNeighbourShot(scene.current, kNeighbourRight, scene.list));
}
BENCHMARK(BM_FindNeighbourShot);

void BM_FindNearestShotCamera(benchmark::State& state) {
  NavBenchScene& scene = BenchScene();
  for (auto _ : state)
    benchmark::DoNotOptimize(FindNearestShotCamera(scene.current, scene.list));
}
BENCHMARK(BM_FindNearestShotCamera);

// Reference: 500 dot products of unit vectors with one direction.
void BM_Reference500DotProducts(benchmark::State& state) {
  std::vector<CdnVect3<double>> dirs;
  for (int i = 0; i < kShotCameras; ++i) {
    const double a = 0.01 * i;
    dirs.push_back({std::cos(a), std::sin(a), 0.0});
  }
  const CdnVect3<double> d{0.6, 0.8, 0.0};
  for (auto _ : state) {
    double best = -2.0;
    for (const auto& v : dirs) {
      const double s = v.x * d.x + v.y * d.y + v.z * d.z;
      if (s > best) best = s;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_Reference500DotProducts);

}  // namespace
