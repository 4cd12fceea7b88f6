// Loading the project of the save benchmark (10^4 shots, 10^6 markers) at
// one, two and four times that size, against the documents layer parsing the
// same file: the first benchmark runs the whole loader (sniffing, parsing,
// shots, markers, post-load steps) into an empty database; the peer only
// parses the file into the document tree. Their ratio is the cost of the
// database side; both should grow linearly with the scale. peak_rss_MB is the
// process's peak resident size after the run (the scales run in increasing
// order, the peer before the load, so each load's figure is its own peak).
#include "BenchProject.h"

#include "database/elements/CdnDatabase.h"
#include "documents/scene/CdnmlDocument.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace zp;

namespace {

class BenchShots : public CdnCreateShotHandler {
public:
  CdnShot* CreateShot() override { return new CdnShot; }
};

// One saved document per scale, written once.
std::string DocumentOf(std::int32_t scale) {
  static std::map<std::int32_t, std::string> paths;
  auto it = paths.find(scale);
  if (it != paths.end()) return it->second;
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/dn-load-bench-" +
                           std::to_string(::getpid()) + "-" + std::to_string(scale) + ".dnml";
  const auto db = MakeProject(scale);
  if (!db->SaveToFile(CdnString::FromUtf8(path), 0, -1, true, false, nullptr, false)) return std::string();
  paths[scale] = path;
  std::atexit([] {
    for (const auto& [s, p] : paths)
      std::remove(p.c_str());
  });
  return path;
}

double PeakResidentMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_DatabaseLoadDocument(benchmark::State& state) {
  const std::string path = DocumentOf(static_cast<std::int32_t>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the document could not be written");
  BenchShots shots;
  for (auto _ : state) {
    CdnDatabase db(false);
    db.SetCreateShotHandler(&shots);
    if (!db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr)) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot * state.range(0));
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

void BM_DocumentParseOfTheSameFile(benchmark::State& state) {
  const std::string path = DocumentOf(static_cast<std::int32_t>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the document could not be written");
  for (auto _ : state) {
    CdnDatabase db(false);
    CdnmlDocument document;
    if (!db.ParseSceneFile(CdnString::FromUtf8(path), document)) state.SkipWithError("parse failed");
  }
  state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot * state.range(0));
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

// Scale by scale, the peer first, so that each load's peak_rss_MB is its own.
BENCHMARK(BM_DocumentParseOfTheSameFile)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DatabaseLoadDocument)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DocumentParseOfTheSameFile)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DatabaseLoadDocument)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DocumentParseOfTheSameFile)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DatabaseLoadDocument)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
