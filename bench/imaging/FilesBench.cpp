// PNG and AVI writing and reading, each beside its peer or floor:
// - PNG decode and encode of a 50-megapixel RGB picture (level 6), with the
//   peak memory the call adds (VmHWM, reset before each run); peer:
//   ImageMagick decoding the same file (`convert x.png rgb:/dev/null`, process
//   start included) and encoding it from raw RGB;
// - AVI frames per second at 1920 x 1080, uncompressed and motion JPEG
//   (quality 85); floors: fwrite of the frame bytes and the JPEG encoder
//   alone into memory.
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/sequences/CdnVideoCompressor.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace zp;

namespace {

// The folder is created on the first call and the same path is returned afterwards, so the
// benchmarks can share files through it. The process id in the name keeps two runs at the same
// time from overwriting each other's files.
std::filesystem::path Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("imaging-files-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

CdnString Path(const std::filesystem::path& p) { return CdnString::FromUtf8(p.string()); }

// The pixels depend only on the size and the seed, so repeated runs work on identical data.
std::unique_ptr<CdnImageColor> Picture(int w, int h, int seed) {
  auto im = std::make_unique<CdnImageColor>(w, h, 0);
  unsigned r = static_cast<unsigned>(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which makes this a linear congruential generator.
      // The shift by 30 below keeps its top two bits, a noise of 0 to 3 on the gradient.
      r = r * 1664525u + 1013904223u;
      // The components fit a byte even in the 8660 x 5774 picture: at the far corner they reach at
      // most 14432 / 64 + 3 = 228, 5773 / 32 + 4 = 184 and 8659 / 40 = 216. A much larger picture
      // would wrap at 256.
      im->At(x, y) = {static_cast<std::uint8_t>((x + y) / 64 + (r >> 30)), static_cast<std::uint8_t>(y / 32 + seed),
                      static_cast<std::uint8_t>(x / 40)};
    }
  return im;
}

// A memory field of /proc/self/status in kB ("VmHWM:" peak, "VmRSS:" now).
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // rfind at position 0 accepts only a line that begins with the field, and atol skips the blanks
  // and stops at the unit: "VmRSS:   2048 kB" gives 2048. The field has to include its colon.
  // Without a matching line the result is 0.
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}
long CurrentKb() { return StatusKb("VmRSS:"); }
// Peak resident memory, after resetting it when reset is set.
long PeakKb(bool reset) {
  if (reset) {
    // Writing 5 here makes Linux lower the recorded peak to the current resident size. The stream
    // must go out of scope before the status is read, because the text stays in its buffer until
    // then.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  return StatusKb("VmHWM:");
}

constexpr int kBigW = 8660, kBigH = 5774;  // 50 megapixels

// The picture is encoded on the first call only, and the raster is freed when the lambda returns.
// Callers ask for the path before their timed loop, which keeps this work out of the measurement.
const std::filesystem::path& BigPng() {
  static const std::filesystem::path png = [] {
    auto p = Dir() / "big.png";
    auto im = Picture(kBigW, kBigH, 3);
    CdnPNGSaver saver;
    saver.Save(im.get(), Path(p));
    return p;
  }();
  return png;
}

void BM_PngDecode50MP(benchmark::State& state) {
  const auto& png = BigPng();
  CpdnLoaderList registry;
  long added = 0;
  for (auto _ : state) {
    // The current size is read before the peak is reset, so the difference is what Load needed at
    // its highest point: 100000 kB before and a peak of 253600 kB give 153600 kB, shown as 150 MB.
    // Each iteration overwrites the value, so the counter shows the last one.
    const long before = CurrentKb();
    PeakKb(true);
    std::unique_ptr<CdnImage> im(registry.Load(Path(png)));
    added = PeakKb(false) - before;
    benchmark::DoNotOptimize(im.get());
  }
  state.counters["peak_added_MB"] = added / 1024.0;
  state.counters["MPix/s"] = benchmark::Counter(50.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngDecode50MP)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PngEncode50MP(benchmark::State& state) {
  // The source raster already exists when the first reading is taken, so only the memory that Save
  // adds is counted.
  auto im = Picture(kBigW, kBigH, 4);
  CdnPNGSaver saver;
  long added = 0;
  for (auto _ : state) {
    const long before = CurrentKb();
    PeakKb(true);
    saver.Save(im.get(), Path(Dir() / "encoded.png"));
    added = PeakKb(false) - before;
  }
  state.counters["peak_added_MB"] = added / 1024.0;
  state.counters["MPix/s"] = benchmark::Counter(50.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngEncode50MP)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The time comes from SetIterationTime, so a benchmark that calls this must be registered with
// UseManualTime. It includes the shell started by std::system.
void TimeShell(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError(("peer failed: " + command).c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Peer_ImageMagickDecode50MP(benchmark::State& state) {
  TimeShell(state, "convert '" + BigPng().string() + "' -depth 8 rgb:/dev/null");
}
BENCHMARK(BM_Peer_ImageMagickDecode50MP)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Peer_ImageMagickEncode50MP(benchmark::State& state) {
  const auto raw = Dir() / "big.rgb";
  // The raw copy is made before timing starts and reused if present. It has no header, so the
  // command below must state the size and depth itself.
  if (!std::filesystem::exists(raw))
    std::system(("convert '" + BigPng().string() + "' -depth 8 rgb:'" + raw.string() + "'").c_str());
  TimeShell(state, "convert -size " + std::to_string(kBigW) + "x" + std::to_string(kBigH) + " -depth 8 rgb:'" +
                       raw.string() + "' -quality 65 '" + (Dir() / "im.png").string() + "'");
}
BENCHMARK(BM_Peer_ImageMagickEncode50MP)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void AviFrames(benchmark::State& state, std::uint32_t code) {
  std::unique_ptr<CdnImageColor> frames[4];
  // The pictures are ready before the loop, so generating them is not timed. The index k++ & 3
  // then runs 0, 1, 2, 3, 0, which gives the encoder a different picture each time.
  for (int k = 0; k < 4; ++k)
    frames[k] = Picture(1920, 1080, k);
  CdnAVISequenceSaver saver(code);
  saver.Open(Path(Dir() / "movie.avi"));
  int k = 0, written = 0;
  for (auto _ : state) {
    // Stay below the 1 GiB limit of the file.
    if (++written % 150 == 0) {
      state.PauseTiming();
      saver.Close();
      saver.Open(Path(Dir() / "movie.avi"));
      state.ResumeTiming();
    }
    if (saver.AddFrame(frames[k++ & 3].get()) != 0) state.SkipWithError("frame refused");
  }
  saver.Close();
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AviUncompressed1080p(benchmark::State& state) { AviFrames(state, CdnVideoCompressor::CodeDIB); }
// Without UseRealTime the rate is based on CPU time, so waiting for the disk does not lower
// frames/s.
BENCHMARK(BM_AviUncompressed1080p)->Unit(benchmark::kMillisecond);

void BM_AviMjpeg1080p(benchmark::State& state) { AviFrames(state, CdnVideoCompressor::CodeMSVC); }
BENCHMARK(BM_AviMjpeg1080p)->Unit(benchmark::kMillisecond);

void BM_Floor_FwriteFrame1080p(benchmark::State& state) {
  auto frame = Picture(1920, 1080, 1);
  std::FILE* f = std::fopen((Dir() / "raw.bin").c_str(), "wb");
  const std::size_t bytes = static_cast<std::size_t>(frame->GetRowBytes()) * 1080;
  int n = 0;
  for (auto _ : state) {
    // Rewinding overwrites the file from its start, which bounds its size at 150 frames as in the
    // movie benchmark.
    if (++n % 150 == 0) std::rewind(f);
    std::fwrite(frame->GetPixels(), 1, bytes, f);
  }
  std::fclose(f);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor_FwriteFrame1080p)->Unit(benchmark::kMillisecond);

void BM_Floor_JpegEncodeFrame1080p(benchmark::State& state) {
  auto frame = Picture(1920, 1080, 1);
  std::vector<std::uint8_t> data;
  for (auto _ : state)
    CdnVideoCompressor::Compress(CdnVideoCompressor::CodeMJPG, 8500, *frame, data);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor_JpegEncodeFrame1080p)->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
  }
} cleanup;

}  // namespace
