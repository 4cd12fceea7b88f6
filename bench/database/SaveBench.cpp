// Saving a project of 10^4 shots and 10^6 markers, at one, two and four
// times that size, against the documents layer writing the same document:
// the first benchmark builds the document from the database and writes it
// (plain UTF-16, through a temporary file renamed into place); the peer only
// writes the already built document with the formatter. Their ratio is the
// cost of the database side; both should grow linearly with the scale.
#include "BenchProject.h"

#include "database/elements/CdnDatabase.h"
#include "database/io/CdnSaveWriters.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/xml/CxmlFormatter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace zp;

namespace {

std::string TargetPath() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/dn-save-bench-" + std::to_string(::getpid()) + ".dnml";
}

void BM_DatabaseSaveToFile(benchmark::State& state) {
  const auto db = MakeProject(static_cast<std::int32_t>(state.range(0)));
  const std::string path = TargetPath();
  for (auto _ : state) {
    const bool ok = db->SaveToFile(CdnString::FromUtf8(path), 0, -1, true, false, nullptr, false);
    if (!ok) state.SkipWithError("save failed");
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot * state.range(0));
}

void BM_DocumentWriteOfTheSameDocument(benchmark::State& state) {
  const auto db = MakeProject(static_cast<std::int32_t>(state.range(0)));
  const std::string path = TargetPath();
  std::unique_ptr<CdnmlDocument> document(db->CreateSceneDocument(CdnString::FromUtf8(path), false));
  db->ExportToDocument(document.get(), 0, -1, true, false, false);
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    {
      CxmlFormatter formatter(out, CxmlEncoding::Utf16);
      formatter.WriteDocument(*document);
    }
    out.close();
    if (!out) state.SkipWithError("write failed");
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kShots * kMarkersPerShot * state.range(0));
}

BENCHMARK(BM_DatabaseSaveToFile)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DocumentWriteOfTheSameDocument)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
