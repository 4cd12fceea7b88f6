// The field file writing and reading a 1M-element double array raw,
// compressed and as ASCII, each timed side by side with a reference in the
// same run: one fwrite + fsync of the same bytes (raw), compress2 level 1 and
// one fwrite + fsync (compressed), to_chars and one fwrite + fsync (ASCII).
// "ratio" is kit time / reference time; the kit's file is fsynced too. The
// read benchmarks time Open + ReadDoubleArray against one fread of the file,
// and report the reader's peak resident growth (in a child process) against
// file size + array.
// KFBX_BENCH_DIR sets the folder of the files (default /tmp).

#include "interchange/io/KFbxFieldFile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCount = 1 << 20;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string BenchPath(const char* name) {
  const char* folder = std::getenv("KFBX_BENCH_DIR");
  return std::string(folder ? folder : "/tmp") + "/" + name + "." + std::to_string(getpid()) + ".fbx";
}

const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    // Mesh-like coordinates: smooth with a little noise.
    std::vector<double> v(kCount);
    uint32_t state = 777;
    for (int i = 0; i < kCount; ++i) {
      state = state * 1103515245u + 12345u;
      v[size_t(i)] = double(i % 1000) * 0.01 + double(state >> 20) * 1e-6;
    }
    return v;
  }();
  return values;
}

void SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void WriteAndSync(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, file);
  std::fflush(file);
  ::fsync(::fileno(file));
  std::fclose(file);
}

enum Mode { kRaw = 0, kCompressed = 1, kAscii = 2 };

void WriteKit(const std::string& path, Mode mode) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  file.SetCompressArrays(mode == kCompressed);
  file.SetCompressLevel(1);
  file.Create(path.c_str(), nullptr, mode != kAscii, false, nullptr);
  file.BeginField("Vertices");
  file.WriteDoubleArray(kCount, Values().data());
  file.EndField();
  file.Close();
  SyncFile(path);
}

void WriteReference(const std::string& path, Mode mode) {
  const std::vector<double>& v = Values();
  if (mode == kRaw) {
    WriteAndSync(path, v.data(), v.size() * sizeof(double));
  } else if (mode == kCompressed) {
    uLongf size = compressBound(uLong(v.size() * sizeof(double)));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(v.data()), uLong(v.size() * sizeof(double)), 1);
    WriteAndSync(path, out.data(), size);
  } else {
    std::string text;
    text.reserve(v.size() * 24);
    char buffer[32];
    for (double d : v) {
      auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
      text.append(buffer, result.ptr);
      text += ',';
    }
    WriteAndSync(path, text.data(), text.size());
  }
}

void FieldFileWrite(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const std::string kitPath = BenchPath("kitfield");
  const std::string refPath = BenchPath("kitfieldref");
  double kit = 0, reference = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    WriteKit(kitPath, mode);
    kit += Seconds(start);
    start = Clock::now();
    WriteReference(refPath, mode);
    reference += Seconds(start);
  }
  const double bytes = double(kCount) * sizeof(double) * double(state.iterations());
  state.counters["kit_MBps"] = bytes / kit / 1e6;
  state.counters["ref_MBps"] = bytes / reference / 1e6;
  state.counters["ratio"] = kit / reference;
  state.counters["file_bytes"] = double(std::filesystem::file_size(kitPath));
  std::filesystem::remove(kitPath);
  std::filesystem::remove(refPath);
}

long StatusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return -1;
}

// Reads the array of the file in this fresh process and prints the peak
// resident growth in KB (the mode the benchmark starts itself in).
int PeakReader(const char* path) {
  const long before = StatusKB("VmRSS:");
  long growth = -1;
  {
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    if (file.Open(path) && file.SelectField("Vertices")) {
      int count = 0;
      file.ReadDoubleArray(count);
      if (count == kCount) growth = StatusKB("VmHWM:") - before;
    }
  }
  std::printf("%ld\n", growth);
  return growth >= 0 ? 0 : 1;
}

// The reader's peak resident growth in KB, measured in a new process so that
// memory this one already holds cannot hide it.
long ReaderPeakGrowthKB(const std::string& path) {
  const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --peak-reader='" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  long growth = -1;
  if (std::fscanf(pipe, "%ld", &growth) != 1) growth = -1;
  ::pclose(pipe);
  return growth;
}

void FieldFileRead(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const std::string path = BenchPath("kitfieldread");
  WriteKit(path, mode);
  const size_t fileSize = size_t(std::filesystem::file_size(path));
  double kit = 0, reference = 0;
  const long peakGrowthKB = ReaderPeakGrowthKB(path);
  for (auto _ : state) {
    auto start = Clock::now();
    {
      KFbxFieldFile file;
      file.SetArraysAllowed(true);
      file.Open(path.c_str());
      file.SelectField("Vertices");
      int count = 0;
      const double* values = file.ReadDoubleArray(count);
      benchmark::DoNotOptimize(values);
      if (count != kCount) state.SkipWithError("array not read back");
    }
    kit += Seconds(start);
    start = Clock::now();
    {
      std::vector<char> bytes(fileSize);
      FILE* file = std::fopen(path.c_str(), "rb");
      benchmark::DoNotOptimize(std::fread(bytes.data(), 1, fileSize, file));
      std::fclose(file);
    }
    reference += Seconds(start);
  }
  const double bytes = double(fileSize) * double(state.iterations());
  state.counters["kit_MBps"] = bytes / kit / 1e6;
  state.counters["ref_MBps"] = bytes / reference / 1e6;
  state.counters["ratio"] = kit / reference;
  // Goal: at most 1 (file size + the largest array).
  state.counters["peak_over_bound"] =
      double(peakGrowthKB) * 1024.0 / double(fileSize + size_t(kCount) * sizeof(double));
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(FieldFileWrite)->ArgName("mode")->Arg(kRaw)->Arg(kCompressed)->Arg(kAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(FieldFileRead)->ArgName("mode")->Arg(kRaw)->Arg(kCompressed)->Arg(kAscii)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--peak-reader=", 14) == 0) return PeakReader(argv[1] + 14);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
