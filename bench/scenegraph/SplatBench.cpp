// Splat extraction over 5 x 10^4 locators on a noisy surface, beside the
// search tree's own work for the same run (building the tree and the
// 10-, 50- and 20-nearest queries of every point): the ratio is what the
// plane fits, the outlier scores and the camera work add.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "geometry/CdnKdTree.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

using namespace zp;

namespace {

constexpr int kSide = 224;  // 50,176 points

std::vector<CdnVect3<double>> SurfacePoints() {
  std::vector<CdnVect3<double>> points;
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      const double x = -1 + 2.0 * i / (kSide - 1), y = -1 + 2.0 * j / (kSide - 1);
      points.push_back({x, y, 0.2 * std::sin(3 * x) * std::cos(2 * y) + 0.001 * ((i * 7 + j * 13) % 11)});
    }
  return points;
}

void BM_SplatExtraction(benchmark::State& state) {
  CdnDatabase db(true);
  for (const auto& p : SurfacePoints()) {
    auto* l = new CdnLocator;
    l->hasPosition = true;
    l->position = p;
    auto* node = new CsgLocator(&db);
    node->SetLocatorId(db.AddLocator(l, false));
    node->GetTransform().SetTranslation(p);
    db.AddEntity(node, false);
  }
  for (auto _ : state) {
    CsgSplatDraw draw(&db);
    draw.StartExtraction(true);
    while (!draw.IsDone()) {
      draw.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    benchmark::DoNotOptimize(draw.GetSplatSize());
  }
}
BENCHMARK(BM_SplatExtraction)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SearchTreeReference(benchmark::State& state) {
  const auto points = SurfacePoints();
  for (auto _ : state) {
    CdnKdTree tree;
    tree.points = points;
    std::vector<std::uint32_t> all(points.size());
    std::iota(all.begin(), all.end(), 0u);
    tree.Rebuild(all, 0, 3);
    std::vector<double> distances;
    std::vector<int> indices;
    long found = 0;
    for (int k : {10, 50, 20})
      for (const auto& p : points) {
        tree.FindNearest(p, k, distances, indices);
        tree.ContinueSearch(p, k, distances, indices);
        found += indices[0];
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchTreeReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
