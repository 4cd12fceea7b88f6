// The COLLADA reader on a document of 1M, 2M and 4M triangles written by the
// OBJ converter's COLLADA export, beside that converter's own "info" read of
// the same file. Each read runs in a child process so that its peak resident
// memory is its own: wall time and peak RSS of both, and their ratios
// (kit / converter; below 1 is faster or smaller).
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/scene/KFbxScene.h"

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

namespace {

namespace fs = std::filesystem;

const char* const kBenchConverter = "/usr/bin/assimp";

fs::path BenchFolder() { return fs::temp_directory_path() / ("kit-collada-bench-" + std::to_string(::getpid())); }

// The documents go with the run (children leave through _exit, so only the
// benchmark's own process removes them).
struct BenchCleanup {
  ~BenchCleanup() {
    std::error_code error;
    fs::remove_all(BenchFolder(), error);
  }
} gBenchCleanup;

// A grid of quads split into triangles: 1M triangles per scale step.
fs::path BenchDocument(int scale) {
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
  double peakMB = 0;
  bool ok = false;
};

// Runs body in a child process: its wall time and peak resident memory.
template <typename Body> BenchRun BenchInChild(Body body) {
  BenchRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body() ? 0 : 1);
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMB = double(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_ColladaReadBesideConverter(benchmark::State& state) {
  if (!fs::exists(kBenchConverter)) {
    state.SkipWithError("the OBJ converter is not installed");
    return;
  }
  const int scale = int(state.range(0));
  const fs::path dae = BenchDocument(scale);
  if (!fs::exists(dae)) {
    state.SkipWithError("the converter could not write the document");
    return;
  }
  BenchRun kit, converter;
  for (auto _ : state) {
    kit = BenchInChild([&] {
      KFbxKitManager* manager = KFbxKitManager::Create();
      KFbxScene* scene = KFbxScene::Create(manager, "");
      KFbxColladaReader reader(manager, 0);
      const bool read = reader.OpenFileByName(dae.c_str()) && reader.ReadDocument(scene);
      return read;
    });
    converter = BenchInChild([&] {
      const std::string command = std::string(kBenchConverter) + " info '" + dae.string() + "' >/dev/null 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return false;
    });
    state.SetIterationTime(kit.seconds);
  }
  if (!kit.ok) state.SkipWithError("the kit's read failed");
  state.counters["kit_s"] = kit.seconds;
  state.counters["converter_s"] = converter.seconds;
  state.counters["time_ratio"] = converter.seconds > 0 ? kit.seconds / converter.seconds : 0;
  state.counters["kit_MB"] = kit.peakMB;
  state.counters["converter_MB"] = converter.peakMB;
  state.counters["rss_ratio"] = converter.peakMB > 0 ? kit.peakMB / converter.peakMB : 0;
  state.counters["file_MB"] = double(fs::file_size(dae)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ColladaReadBesideConverter)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
