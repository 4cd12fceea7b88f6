// Saving a project of 10^4 shots and 10^6 markers, at one, two and four
// times that size, against the documents layer writing the same document:
// the first benchmark builds the document from the database and writes it
// (plain UTF-16, through a temporary file renamed into place); the peer only
// writes the already built document with the formatter. Their ratio is the
// cost of the database side; both should grow linearly with the scale.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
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

namespace {

constexpr std::int32_t kShots = 10000;
constexpr std::int32_t kMarkersPerShot = 100;
constexpr std::int32_t kShotsPerLocator = 10;

std::unique_ptr<CdnDatabase> MakeProject(std::int32_t scale) {
  auto db = std::make_unique<CdnDatabase>(false);
  const std::int32_t shots = kShots * scale;
  const std::int32_t locators = shots * kMarkersPerShot / kShotsPerLocator;
  for (std::int32_t i = 0; i < locators; ++i) {
    auto* locator = new CdnLocator;
    locator->origin = CdnLocator::UserMade;
    db->AddLocator(locator, false);
  }
  CdnCamParam camera;
  camera.valid = true;
  camera.focal = 3000;
  camera.principalX = 2000;
  camera.principalY = 1500;
  for (std::int32_t s = 0; s < shots; ++s) {
    auto* shot = new CdnShot;
    shot->SetImageSize(4000, 3000);
    shot->GetCamera().SetFrameParam(0, camera);
    const std::int32_t id = db->AddShot(shot, false);
    for (std::int32_t m = 0; m < kMarkersPerShot; ++m) {
      CdnMarker marker;
      marker.SetPosition2D(10.0 * m, 7.0 * m);
      const std::int32_t locator = (s * kMarkersPerShot / kShotsPerLocator + m) % locators;
      db->AddMarker(marker, 4, 0, id, MakeElementId(KindLocator, locator + 1));
    }
  }
  db->GetMarkerDatabase().Sort();
  return db;
}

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
