// Resampling, single samples and patch matching, each beside its floor:
// - Resample in MPix/s of output: an 800-pixel preview (Bilinear) of a
//   24-megapixel photo and a full-size Lanczos3 resample of a 12-megapixel
//   photo, at 1, 2 and 8 threads; floors: memcpy of the output bytes and the
//   raster's own ResizeBilinear (accumulated steps, no kernel) for the preview;
// - Sample per kind in ns per sample on an 8-bit colour raster; floor: a
//   nearest read of the same positions;
// - MatchPatch in candidates per second for windows of 9, 17 and 33; floor:
//   one pass of memcpy over the window bytes per candidate.
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPatchMatch.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <omp.h>

using namespace zp;

namespace {

std::unique_ptr<CdnImageColor> Photo(int w, int h) {
  auto im = std::make_unique<CdnImageColor>(w, h, 0);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im->At(x, y) = {static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(rng()),
                      static_cast<std::uint8_t>(x ^ y)};
  return im;
}

const CdnImageColor& Photo24() {
  static auto im = Photo(6000, 4000);
  return *im;
}
const CdnImageColor& Photo12() {
  static auto im = Photo(4000, 3000);
  return *im;
}

void ReportPixels(benchmark::State& state, std::int64_t pixels) {
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_ResamplePreview800(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const auto& src = Photo24();
  for (auto _ : state) {
    std::unique_ptr<CdnImage> out(src.Resample(0, 0, 6000, 4000, 800, 533, Bilinear, nullptr));
    benchmark::DoNotOptimize(out.get());
  }
  ReportPixels(state, 800 * 533);
}
BENCHMARK(BM_ResamplePreview800)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_ResizeBilinearPreview800(benchmark::State& state) {
  const auto& src = Photo24();
  for (auto _ : state) {
    std::unique_ptr<CdnImage> out(src.ResizeBilinear(800, 533, nullptr));
    benchmark::DoNotOptimize(out.get());
  }
  ReportPixels(state, 800 * 533);
}
BENCHMARK(BM_Floor_ResizeBilinearPreview800)->Unit(benchmark::kMillisecond);

void BM_ResampleFullLanczos3(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const auto& src = Photo12();
  for (auto _ : state) {
    std::unique_ptr<CdnImage> out(src.Resample(0.25, 0.25, 4000, 3000, 4000, 3000, Lanczos3, nullptr));
    benchmark::DoNotOptimize(out.get());
  }
  ReportPixels(state, 4000 * 3000);
}
BENCHMARK(BM_ResampleFullLanczos3)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_MemcpyFullSize(benchmark::State& state) {
  const auto& src = Photo12();
  CdnImageColor out(4000, 3000, 0);
  const std::size_t bytes = static_cast<std::size_t>(src.GetRowBytes()) * 3000;
  for (auto _ : state) {
    std::memcpy(out.GetPixels(), src.GetPixels(), bytes);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, 4000 * 3000);
}
BENCHMARK(BM_Floor_MemcpyFullSize)->Unit(benchmark::kMillisecond);

void BM_SamplePerKind(benchmark::State& state) {
  static auto src = Photo(1024, 1024);
  const int kind = static_cast<int>(state.range(0));
  std::vector<double> xs(4096), ys(4096);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> pos(0, 1023);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = pos(rng);
    ys[i] = pos(rng);
  }
  CdnColor out;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(src->Sample(&out, xs[i], ys[i], kind));
    i = (i + 1) & 4095;
  }
  state.SetLabel(kind == Nearest ? "floor (nearest read)" : "");
}
BENCHMARK(BM_SamplePerKind)->DenseRange(Nearest, Lanczos5)->Unit(benchmark::kNanosecond);

void BM_MatchPatch(benchmark::State& state) {
  static auto a = Photo(640, 480);
  static auto b = Photo(640, 480);
  const int w = static_cast<int>(state.range(0));
  CdnPatchCandidates candidates;
  for (int k = 0; k < 1000; ++k)
    candidates.push_back({100 + k % 200, 100 + k / 200 * 20});
  for (auto _ : state) {
    CdnPatchResults results;
    MatchPatch(candidates, a.get(), 200, 200, b.get(), w, w, results, 10);
    benchmark::DoNotOptimize(results.size());
  }
  state.counters["candidates/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchPatch)->Arg(9)->Arg(17)->Arg(33)->Unit(benchmark::kMillisecond);

void BM_Floor_MemcpyWindows(benchmark::State& state) {
  static auto b = Photo(640, 480);
  const int w = static_cast<int>(state.range(0));
  std::vector<CdnColor> window(static_cast<std::size_t>(w) * w);
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k)
      for (int y = 0; y < w; ++y)
        std::memcpy(window.data() + y * w, b->Row(100 + y + k / 200 * 20) + 100 + k % 200, sizeof(CdnColor) * w);
    benchmark::ClobberMemory();
  }
  state.counters["candidates/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor_MemcpyWindows)->Arg(9)->Arg(17)->Arg(33)->Unit(benchmark::kMillisecond);

}  // namespace
