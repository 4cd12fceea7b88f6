// Geometry caches of 100,000 points (FloatVectorArray) over 200 frames, one
// data file and one file per frame: writing and reading through the cache
// handle beside one fwrite/fread pass over the same bytes (MB/s), and
// playback in frame order through the frame buffers with the read-ahead
// worker on and off (frames/s).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/rmCacheDescription.h"

namespace {

// Times writing, reading and playback of a point cache, with raw file passes as floors.
// vcWriteCache makes the cache for all three: it is the timed work of CacheWrite and the untimed
// preparation of CacheRead and Playback. The perFrame flag also picks the base name, so writer and
// reader must be given the same value. Frame f is written and read at time f * 250, and that step
// has to match on both sides.
constexpr int kVcPoints = 100000;
constexpr int kVcFrames = 200;
// Three 4-byte floats per point: 1,200,000 bytes a frame and 240,000,000 for the 200 frames of one
// pass.
constexpr int64_t kVcFrameBytes = int64_t(kVcPoints) * 12;

std::string vcFolder() {
  const char* d = std::getenv("TMPDIR");
  const std::string folder = std::string(d && *d ? d : "/tmp") + "/vertex-cache-bench";
  std::filesystem::create_directories(folder);
  return folder;
}

// The two layouts need different names because they share one folder.
const char* vcBase(int perFrame) { return perFrame ? "perFrame" : "oneFile"; }

// Values run from f to f + 0.999 and repeat every 1,000 floats: with f = 1, element 1500 is 1.5.
std::vector<float> vcFrame(int f) {
  std::vector<float> xyz(size_t(kVcPoints) * 3);
  for (size_t i = 0; i < xyz.size(); ++i)
    xyz[i] = float(f) + 0.001f * float(i % 1000);
  return xyz;
}

void vcWriteCache(int perFrame, const std::vector<float>& xyz) {
  KFbxGeometryCacheHandle cache;
  cache.CreateNew(vcFolder().c_str(), vcBase(perFrame), perFrame, 250);
  int c = 0;
  // The only channel added to the cache; the reading runs address it as 0.
  cache.AddNewChannel("points", "Points", kRmCacheFloatVectorArray, c);
  for (int f = 0; f < kVcFrames; ++f) {
    cache.BeginBlock(f * 250);
    cache.WriteChannel(c, f * 250, xyz.data(), kVcPoints);
    cache.EndBlock();
  }
  cache.SaveDescriptionFile();
}

void CacheWrite(benchmark::State& state) {
  const int perFrame = int(state.range(0));
  const std::vector<float> xyz = vcFrame(1);
  for (auto _ : state)
    vcWriteCache(perFrame, xyz);
  state.SetBytesProcessed(state.iterations() * kVcFrames * kVcFrameBytes);
}

void FwriteFloor(benchmark::State& state) {
  const std::vector<float> xyz = vcFrame(1);
  const std::string path = vcFolder() + "/floor.bin";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int k = 0; k < kVcFrames; ++k)
      std::fwrite(xyz.data(), 1, size_t(kVcFrameBytes), f);
    // Hands the bytes buffered by stdio to the system, since fsync acts only on what has arrived
    // there.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kVcFrames * kVcFrameBytes);
}

void CacheRead(benchmark::State& state) {
  const int perFrame = int(state.range(0));
  vcWriteCache(perFrame, vcFrame(1));
  std::vector<float> xyz(size_t(kVcPoints) * 3);
  for (auto _ : state) {
    KFbxGeometryCacheHandle cache;
    // The base name comes first here, whereas CreateNew takes the folder first. Both are C
    // strings, so the compiler would accept a swap.
    cache.OpenExisting(vcBase(perFrame), vcFolder().c_str());
    for (int f = 0; f < kVcFrames; ++f) {
      int count = kVcPoints;
      if (!cache.ReadChannel(0, f * 250, xyz.data(), count)) state.SkipWithError("read failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kVcFrames * kVcFrameBytes);
}

void FreadFloor(benchmark::State& state) {
  const std::vector<float> source = vcFrame(1);
  const std::string path = vcFolder() + "/floor.bin";
  {
    // Makes its own input, so this floor does not depend on FwriteFloor having run.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int k = 0; k < kVcFrames; ++k)
      std::fwrite(source.data(), 1, size_t(kVcFrameBytes), f);
    std::fclose(f);
  }
  std::vector<float> xyz(size_t(kVcPoints) * 3);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int k = 0; k < kVcFrames; ++k)
      benchmark::DoNotOptimize(std::fread(xyz.data(), 1, size_t(kVcFrameBytes), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kVcFrames * kVcFrameBytes);
}

// Playback: every frame in order through the frame buffers, as the kit reads
// an opened cache; the worker, when on, loads the frames ahead.
void Playback(benchmark::State& state) {
  const int perFrame = int(state.range(0));
  const bool readAhead = state.range(1) != 0;
  vcWriteCache(perFrame, vcFrame(1));
  std::vector<float> xyz(size_t(kVcPoints) * 3);
  for (auto _ : state) {
    // The handle lives for one iteration, so opening and closing the cache count in the time.
    KFbxGeometryCacheHandle cache;
    cache.OpenExisting(vcBase(perFrame), vcFolder().c_str());
    cache.EnableBuffering(true);
    if (readAhead) cache.StartReadAhead(false);
    for (int f = 0; f < kVcFrames; ++f) {
      int count = kVcPoints;
      if (!cache.ReadChannel(0, f * 250, xyz.data(), count)) state.SkipWithError("read failed");
    }
  }
  // kIsRate divides the frame total by the elapsed time, which is wall time here because of
  // UseRealTime.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations() * kVcFrames), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(CacheWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FwriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(CacheRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FreadFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Each pair is perFrame, then read-ahead.
BENCHMARK(Playback)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
