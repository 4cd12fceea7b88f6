// Image decoding, header reading, encoding and pixel conversion, each beside
// the peer it is compared with:
// - Decode24MP against `djpeg -outfile /dev/null` on the same file (goal:
//   within 10 %); the peer's time includes starting the process (~1 ms);
// - GetSize of a small and a 24-megapixel file (both a few microseconds);
// - Encode24MP at quality 85 against `cjpeg -quality 85` of the same pixels
//   as a PPM (the peer also parses the PPM);
// - pixel conversion in MPix/s against memcpy of the source bytes.
#include "imaging/files/writers/CdnJPGSaver.h"
#include "bench/imaging/BenchPictureFolder.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnPixelConversion.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

using namespace zp;

extern char** environ;

namespace {

struct Fixtures : BenchPictureFolder {
  std::string bigPpm = File("big.ppm"), big = File("big.jpg"), small = File("small.jpg");
  Fixtures() : BenchPictureFolder("imaging-bench") {
    MakePlasmaPhoto(bigPpm, big);
    Shell("convert -size 64x48 -seed 2 plasma: -depth 8 ppm:- | cjpeg > " + small);
  }
};

Fixtures& Files() {
  static Fixtures fixtures;
  return fixtures;
}

CdnString Path(const std::string& p) { return CdnString::FromUtf8(p); }

// Runs a program (no shell) and returns its wall time in seconds.
double TimeProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0.0;
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Decode24MP(benchmark::State& state) {
  CpdnLoaderList registry;
  const CdnString path = Path(Files().big);
  for (auto _ : state) {
    std::unique_ptr<CdnImage> image(registry.Load(path));
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["MPix/s"] = benchmark::Counter(24.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Decode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void Decode24MP_peer_djpeg(benchmark::State& state) {
  for (auto _ : state)
    state.SetIterationTime(TimeProcess({"djpeg", "-outfile", "/dev/null", Files().big}));
  state.counters["MPix/s"] = benchmark::Counter(24.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Decode24MP_peer_djpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

void RegionStrip24MP(benchmark::State& state) {
  // A 256-row strip in the middle: decodes the rows above it, keeps only it.
  CpdnLoaderList registry;
  const CdnString path = Path(Files().big);
  for (auto _ : state) {
    std::unique_ptr<CdnImage> image(registry.LoadRegion(path, 1000, 1872, 4000, 256));
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(RegionStrip24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void GetSize(benchmark::State& state) {
  CpdnLoaderList registry;
  const CdnString path = Path(state.range(0) ? Files().big : Files().small);
  int w = 0, h = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(registry.GetSize(path, w, h));
  state.SetLabel(state.range(0) ? "24 MP file" : "64x48 file");
}
BENCHMARK(GetSize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Encode24MP(benchmark::State& state) {
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> image(registry.Load(Path(Files().big)));
  CdnJPGSaver saver;
  const CdnString out = Path((Files().dir / "ours.jpg").string());
  for (auto _ : state)
    benchmark::DoNotOptimize(saver.Save(image.get(), out));
}
BENCHMARK(Encode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void Encode24MP_peer_cjpeg(benchmark::State& state) {
  const std::string out = (Files().dir / "cjpeg.jpg").string();
  for (auto _ : state)
    state.SetIterationTime(TimeProcess({"cjpeg", "-quality", "85", "-outfile", out, Files().bigPpm}));
}
BENCHMARK(Encode24MP_peer_cjpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

// Conversion of a 4-megapixel raster from kind range(0) to kind range(1).
void Convert(benchmark::State& state) {
  const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
  CdnImageColor colour(2048, 2048, 1);
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 2048; ++x)
      colour.At(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y)};
  std::unique_ptr<CdnImage> source(from == PixelColor ? colour.Clone() : MakeConvertedImage(from, colour));
  for (auto _ : state) {
    std::unique_ptr<CdnImage> out(MakeConvertedImage(to, *source));
    benchmark::DoNotOptimize(out->GetPixels());
  }
  state.counters["MPix/s"] = benchmark::Counter(2048.0 * 2048.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Convert)
    ->ArgNames({"from", "to"})
    ->Args({PixelColor, PixelGray8})
    ->Args({PixelColor, PixelRGBA})
    ->Args({PixelColor, PixelColor16})
    ->Args({PixelColor16, PixelColor})
    ->Args({PixelRGBA16, PixelGray8})
    ->Args({PixelRGBA32, PixelColor})
    ->Unit(benchmark::kMillisecond);

// Floor: copying the source bytes of a 4-megapixel colour raster.
void Convert_floor_memcpy(benchmark::State& state) {
  const std::size_t bytes = 2048u * 2048u * 3u;
  std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
  std::memset(a.get(), 1, bytes);
  for (auto _ : state) {
    std::memcpy(b.get(), a.get(), bytes);
    benchmark::DoNotOptimize(b.get());
    benchmark::ClobberMemory();
  }
  state.counters["MPix/s"] = benchmark::Counter(2048.0 * 2048.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Convert_floor_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
