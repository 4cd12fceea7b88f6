// Point transfer at 12 MP against 0.3 MP, and polyline reconstruction with
// 1, 2 and 8 OpenMP threads (run with OMP_WAIT_POLICY=PASSIVE on a shared
// machine). Photos are rendered once per size into a temporary folder.
#include "kernel/matcher/CdnAutoMatcher.h"
#include "kernel/matcher/tests/MatcherSceneKit.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace zp;

using matchertest::Box;
using matchertest::ProjectPoint;
using matchertest::Scene;
using matchertest::Sees;
using matchertest::V2;
using matchertest::V3;

namespace {

struct BenchScene {
  std::string folder;
  Scene scene;
  explicit BenchScene(double sizeFactor) {
    std::string pattern = (std::filesystem::temp_directory_path() / "matcher-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    scene.Build(folder, 1, sizeFactor);
  }
  ~BenchScene() { std::filesystem::remove_all(folder); }
};

BenchScene& SceneOfSize(double sizeFactor) {
  static std::map<double, std::unique_ptr<BenchScene>> scenes;
  auto& entry = scenes[sizeFactor];
  if (!entry) entry = std::make_unique<BenchScene>(sizeFactor);
  BuildShotNeighbourTables(entry->scene.database.get(), GetDatabaseShotKeys(entry->scene.database.get()));
  return *entry;
}

// One marked point into the three neighbours; size 1 is 640 x 480 (the
// reference), 6.25 is 4000 x 3000.
void BM_TransferPoint(benchmark::State& state) {
  BenchScene& s = SceneOfSize(state.range(0) / 100.0);
  const V3 truth(1.5, -1.8, 0.0);
  V2 p;
  if (!Sees(s.scene.box, s.scene.cameras[0], truth, p)) {
    state.SkipWithError("point not seen");
    return;
  }
  CdnAutoMatcher matcher(s.scene.database.get());
  std::size_t found = 0;
  {
    // The first call decodes the photos into the object cache.
    std::map<std::int32_t, V2> warm;
    V3 X;
    matcher.MatchPointInShots(s.scene.shotKeys[0], p, warm, X);
  }
  for (auto _ : state) {
    std::map<std::int32_t, V2> matches;
    V3 X;
    matcher.MatchPointInShots(s.scene.shotKeys[0], p, matches, X);
    found = matches.size();
    benchmark::DoNotOptimize(X);
  }
  state.counters["megapixels"] = s.scene.cameras[0].width * s.scene.cameras[0].height / 1e6;
  state.counters["photos_matched"] = static_cast<double>(found);
}
BENCHMARK(BM_TransferPoint)->Arg(100)->Arg(625)->Unit(benchmark::kMillisecond);

// Ten segments over two faces of the box, with a given thread count.
void BM_ReconstructPolyline(benchmark::State& state) {
  BenchScene& s = SceneOfSize(1.0);
  const Box& b = s.scene.box;
  std::vector<V3> truths;
  for (int i = 0; i <= 5; ++i)
    truths.push_back(V3(-0.8 + 0.3 * i, b.y0, 0.3 + 0.22 * i));
  for (int i = 1; i <= 5; ++i)
    truths.push_back(V3(b.x1, b.y0 + 0.3 * i, 1.4 - 0.2 * i));
  std::vector<V2> image;
  for (const V3& t : truths) {
    V2 p;
    Sees(b, s.scene.cameras[0], t, p);
    image.push_back(p);
  }
  const std::vector<std::int32_t> keys(truths.size(), s.scene.shotKeys[0]), known(truths.size(), 0);
  const int before = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  CdnAutoMatcher matcher(s.scene.database.get());
  bool ok = false;
  for (auto _ : state) {
    std::vector<V3> vertices(truths.size());
    ok = matcher.ReconstructPolyline(s.scene.shotKeys[0], image, vertices, keys, known, 30, nullptr);
    benchmark::DoNotOptimize(vertices.data());
  }
  omp_set_num_threads(before);
  state.counters["segments"] = static_cast<double>(truths.size() - 1);
  state.counters["reconstructed"] = ok ? 1 : 0;
}
BENCHMARK(BM_ReconstructPolyline)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
