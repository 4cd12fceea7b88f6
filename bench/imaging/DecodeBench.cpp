// Decoding a 6000 x 4000 JPEG and PNG side by side with the reference
// decoders, in one run: `djpeg -outfile /dev/null` (process start
// included) and a plain libpng reader into one malloc'd
// buffer. Each side runs seven times, alternating, and the medians are
// compared (goal: the project's JPEG load at or below djpeg's wall time; a
// large picture decodes in bands on several threads), with the spread of
// the run-by-run ratios; the JPEG load also as a whole process
// (imaging_load_once, start-up included) beside djpeg's.
// The split shows where the time goes: user and system time and minor page
// faults per decode, and a raster of the same size allocated and written
// once (the project's raster block against malloc), which is the part the
// raster allocation decides.
#include "bench/imaging/BenchPictureFolder.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnImageMemory.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zp;

extern char** environ;

namespace {

struct Fixtures : BenchPictureFolder {
  std::string ppm = File("big.ppm"), jpeg = File("big.jpg"), png = File("big.png");
  Fixtures() : BenchPictureFolder("imaging-decode-bench") {
    MakePlasmaPhoto(ppm, jpeg);
    Shell("convert " + ppm + " -define png:compression-level=6 " + png);
  }
};

Fixtures& Files() {
  static Fixtures fixtures;
  return fixtures;
}

struct Sample {
  double wall = 0.0, user = 0.0, sys = 0.0;
  long faults = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// One call measured in this process.
Sample Measure(const std::function<void()>& call) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  call();
  Sample s;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  s.user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  s.sys = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  s.faults = after.ru_minflt - before.ru_minflt;
  return s;
}

// One run of a program (no shell), with its own resource use.
Sample MeasureProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Sample s;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return s;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.user = Seconds(usage.ru_utime);
  s.sys = Seconds(usage.ru_stime);
  s.faults = usage.ru_minflt;
  return s;
}

// A plain libpng reader: the whole picture into one malloc'd buffer.
bool ReadPngPlain(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(file);
    return false;
  }
  unsigned char* pixels = nullptr;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = pixels + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  benchmark::DoNotOptimize(pixels[rowBytes * height / 2]);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(pixels);
  std::fclose(file);
  return true;
}

Sample Median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return samples[samples.size() / 2];
}

void Print(const char* label, const Sample& s) {
  std::printf("  %-34s wall %7.1f ms  user %7.1f ms  sys %6.1f ms  minor faults %7ld\n", label, 1e3 * s.wall,
              1e3 * s.user, 1e3 * s.sys, s.faults);
}

// Alternating runs of the project and the reference, each measuring
// itself; medians and ratio.
void SideBySideSamples(benchmark::State& state, const char* what, const std::function<Sample()>& project,
                       const std::function<Sample()>& reference, const char* referenceName) {
  constexpr int kRuns = 7;
  std::vector<Sample> ours, theirs;
  project();  // warm-up: file cache, code pages
  reference();
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      ours.push_back(project());
      theirs.push_back(reference());
    }
  const Sample a = Median(ours), b = Median(theirs);
  std::printf("%s, median of %d (%ld cores):\n", what, kRuns, sysconf(_SC_NPROCESSORS_ONLN));
  Print("project", a);
  Print(referenceName, b);
  std::vector<double> pairs;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
    if (theirs[i].wall > 0.0) pairs.push_back(ours[i].wall / theirs[i].wall);
  std::sort(pairs.begin(), pairs.end());
  std::printf("  ratio project/reference (wall): %.2f", a.wall / b.wall);
  if (!pairs.empty())
    std::printf(", run by run %.2f (%.2f-%.2f)", pairs[pairs.size() / 2], pairs.front(), pairs.back());
  std::printf("\n");
  std::fflush(stdout);
  state.counters["project_ms"] = 1e3 * a.wall;
  state.counters["project_sys_ms"] = 1e3 * a.sys;
  state.counters["reference_ms"] = 1e3 * b.wall;
  state.counters["reference_sys_ms"] = 1e3 * b.sys;
  state.counters["ratio"] = a.wall / b.wall;
}

// The same with the project's side a call measured in this process.
void SideBySide(benchmark::State& state, const char* what, const std::function<void()>& project,
                const std::function<Sample()>& reference, const char* referenceName) {
  SideBySideSamples(
      state, what, [&] { return Measure(project); }, reference, referenceName);
}

// Starts a new peak of resident memory; false when this system cannot.
bool ResetPeakMemory() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// A memory field of /proc/self/status ("VmHWM", "VmRSS") in bytes, -1 unknown.
long StatusBytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  const std::string format = std::string(field) + ": %ld";
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, format.c_str(), &kb) == 1) break;
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// With keep set every picture loaded stays alive to the end, as the client
// keeps the photos it shows, so each raster is fresh memory that no block
// kept for reuse can serve; without it each picture is released before the
// next load, whose raster reuses its block. The peak resident memory a load
// adds is compared with its raster's bytes.
void DecodeJpeg(benchmark::State& state, bool keep) {
  CpdnLoaderList registry;
  const CdnString path = CdnString::FromUtf8(Files().jpeg);
  std::vector<std::unique_ptr<CdnImage>> held;
  long added = -1;
  std::int64_t rasterBytes = 0;
  SideBySide(
      state,
      keep ? "JPEG 6000x4000 decode, every picture kept" : "JPEG 6000x4000 decode, each released before the next",
      [&] {
        const bool peak = ResetPeakMemory();
        const long before = StatusBytes("VmRSS");
        std::unique_ptr<CdnImage> image(registry.Load(path));
        if (peak && before >= 0) added = std::max(added, StatusBytes("VmHWM") - before);
        if (image) rasterBytes = std::int64_t{image->GetRowBytes()} * image->GetHeight();
        benchmark::DoNotOptimize(image.get());
        if (keep) held.push_back(std::move(image));
      },
      [] {
        return MeasureProcess({"djpeg", "-outfile", "/dev/null", Files().jpeg});
      },
      "djpeg (process)");
  if (added >= 0 && rasterBytes > 0) {
    std::printf("  peak memory a load adds: %.1f MB, %.3f of its raster's %.1f MB\n", added / 1e6,
                static_cast<double>(added) / static_cast<double>(rasterBytes), rasterBytes / 1e6);
    state.counters["memory_over_raster"] = static_cast<double>(added) / static_cast<double>(rasterBytes);
  }
}
void DecodeJpeg24MP(benchmark::State& state) { DecodeJpeg(state, true); }
BENCHMARK(DecodeJpeg24MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void DecodeJpeg24MPReleased(benchmark::State& state) { DecodeJpeg(state, false); }
BENCHMARK(DecodeJpeg24MPReleased)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole processes on both sides, as a user's program meets them: the
// project's one-file loader (start-up included) beside djpeg, alternating.
std::string LoadOnceProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("imaging_load_once") : (self.parent_path() / "imaging_load_once").string();
}
void DecodeJpeg24MPProcess(benchmark::State& state) {
  const std::string program = LoadOnceProgram();
  if (access(program.c_str(), X_OK) != 0) {
    state.SkipWithError("imaging_load_once is not built beside this benchmark");
    return;
  }
  SideBySideSamples(
      state, "JPEG 6000x4000 decode, whole process (imaging_load_once)",
      [&] { return MeasureProcess({program, Files().jpeg}); },
      [] { return MeasureProcess({"djpeg", "-outfile", "/dev/null", Files().jpeg}); }, "djpeg (process)");
}
BENCHMARK(DecodeJpeg24MPProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodePng24MP(benchmark::State& state) {
  CpdnLoaderList registry;
  const CdnString path = CdnString::FromUtf8(Files().png);
  SideBySide(
      state, "PNG 6000x4000 decode",
      [&] {
        std::unique_ptr<CdnImage> image(registry.Load(path));
        benchmark::DoNotOptimize(image.get());
      },
      [] { return Measure([] { ReadPngPlain(Files().png); }); }, "plain libpng reader");
}
BENCHMARK(DecodePng24MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The allocation's share: a 72 MB raster block obtained and written once,
// the project's block against malloc's.
void RasterBlock72MB(benchmark::State& state) {
  const std::size_t bytes = std::size_t{6000} * 4000 * 3;
  SideBySide(
      state, "72 MB raster block, allocated and written once",
      [&] {
        void* block = AllocateImageBlock(bytes);
        std::memset(block, 1, bytes);
        benchmark::DoNotOptimize(block);
        FreeImageBlock(block);
      },
      [&] {
        return Measure([&] {
          void* block = std::malloc(bytes);
          std::memset(block, 1, bytes);
          benchmark::DoNotOptimize(block);
          std::free(block);
        });
      },
      "malloc");
}
BENCHMARK(RasterBlock72MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a fresh mapping every time (a second raster held while the
// first is alive, so nothing kept can serve it): populated in one call.
void RasterBlock72MBFresh(benchmark::State& state) {
  const std::size_t bytes = std::size_t{6000} * 4000 * 3;
  void* held = AllocateImageBlock(bytes);
  SideBySide(
      state, "72 MB raster block, fresh mapping, written once",
      [&] {
        void* block = AllocateImageBlock(bytes);
        void* other = AllocateImageBlock(bytes);
        std::memset(other, 1, bytes);
        benchmark::DoNotOptimize(other);
        FreeImageBlock(other);
        FreeImageBlock(block);
      },
      [&] {
        return Measure([&] {
          void* block = std::malloc(bytes);
          std::memset(block, 1, bytes);
          benchmark::DoNotOptimize(block);
          std::free(block);
        });
      },
      "malloc");
  FreeImageBlock(held);
}
BENCHMARK(RasterBlock72MBFresh)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
