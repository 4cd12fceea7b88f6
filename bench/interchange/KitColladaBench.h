#pragma once
// Shared parts of the COLLADA benchmarks: the grid documents of 1M triangles
// per scale step written by the OBJ converter's COLLADA export, and runs in a
// child process that measure wall time and peak resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit_collada_bench {

namespace fs = std::filesystem;

inline const char* const kBenchConverter = "/usr/bin/assimp";

inline fs::path BenchFolder() {
  return fs::temp_directory_path() / ("kit-collada-bench-" + std::to_string(::getpid()));
}

// The documents go with the run (children leave through _exit, so only the
// benchmark's own process removes them).
struct BenchCleanup {
  ~BenchCleanup() {
    std::error_code error;
    fs::remove_all(BenchFolder(), error);
  }
};
inline BenchCleanup gBenchCleanup;

// A grid of quads split into triangles: 1M triangles per scale step.
inline fs::path BenchDocument(int scale) {
  const fs::path folder = BenchFolder();
  fs::create_directories(folder);
  const fs::path dae = folder / ("grid" + std::to_string(scale) + ".dae");
  if (fs::exists(dae)) return dae;
  const fs::path obj = folder / ("grid" + std::to_string(scale) + ".obj");
  const int side = int(std::lround(std::sqrt(500000.0 * scale)));  // side x side quads, two triangles each
  {
    std::ofstream out(obj);
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x)
        out << "v " << x << ' ' << y << ' ' << ((x * 7 + y * 3) % 11) * 0.1 << '\n';
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
        out << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
      }
  }
  const std::string command =
      std::string(kBenchConverter) + " export '" + obj.string() + "' '" + dae.string() + "' -fcollada >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) fs::remove(dae);
  fs::remove(obj);
  return dae;
}

struct BenchRun {
  double seconds = 0;
  double cpu = 0;  // user + system seconds of the child
  double peakMB = 0;
  bool ok = false;
};

// Runs body in a child process: its wall time, processor time and peak
// resident memory.
template <typename Body> inline BenchRun BenchInChild(Body body) {
  BenchRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body() ? 0 : 1);
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakMB = double(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The document of the run's scale (state.range(0)); an empty path, the run
// marked skipped, without the converter or its document.
inline fs::path BenchPrepare(benchmark::State& state) {
  if (!fs::exists(kBenchConverter)) {
    state.SkipWithError("the OBJ converter is not installed");
    return fs::path();
  }
  const fs::path dae = BenchDocument(int(state.range(0)));
  if (!fs::exists(dae)) {
    state.SkipWithError("the converter could not write the document");
    return fs::path();
  }
  return dae;
}

}  // namespace kit_collada_bench
