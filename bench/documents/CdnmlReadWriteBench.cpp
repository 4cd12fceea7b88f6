// Writing and reading a large scene document: 10^4 shots with 10^6 markers and
// a mesh of 10^6 vertices (and half as many triangles), at sizes x1, x2, x4.
// The floor of reading is a plain Xerces SAX pass over the same file with an
// empty handler; BM_ReadScene reports its time against that floor as the
// counter "x_sax_floor" (goal: at most 2).
#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"

#include <benchmark/benchmark.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace zp;

namespace {

constexpr int kShots = 10000;
constexpr int kMarkersPerShot = 100;
constexpr int kVertices = 1000000;

std::unique_ptr<CdnmlDocument> BuildScene(int scale) {
  auto doc = std::make_unique<CdnmlDocument>();
  CdnmlProject* p = doc->CreateProject();
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int s = 0; s < kShots * scale; ++s) {
    CdnmlShot* shot = p->AddShot();
    shot->SetId(s + 1);
    shot->SetName(CdnString().Format(u"Shot_%d", s));
    shot->SetWidth(4000);
    shot->SetHeight(3000);
    CdnmlCameraFrame* frame = shot->AddCameraFrame();
    frame->SetFov(50 + next());
    frame->AddTranslation()->SetX(next());
    frame->AddRotation()->SetY(next() * 90);
    CdnmlImagePlane* plane = shot->AddImagePlane();
    plane->SetImage(CdnString().Format(u"images/IMG_%05d.jpg", s));
    CdnmlImageFrame* image = plane->AddImageFrame();
    for (int m = 0; m < kMarkersPerShot; ++m) {
      CdnmlMarker* marker = image->AddMarker();
      marker->SetLocatorId(m + 1);
      marker->SetX(next() * 100);
      marker->SetY(next() * 100);
    }
  }
  CdnmlMesh* mesh = p->AddSceneObject()->AddMesh();
  for (int v = 0; v < kVertices * scale; ++v) {
    CdnmlVertex* vertex = mesh->AddVertex();
    vertex->SetX(next() * 10);
    vertex->SetY(next() * 10);
    vertex->SetZ(next() * 10);
  }
  for (int f = 0; f + 2 < kVertices * scale; f += 2) {
    CdnmlFace* face = mesh->AddFace();
    face->AddVertexIndex(f + 1);
    face->AddVertexIndex(f + 2);
    face->AddVertexIndex(f + 3);
  }
  return doc;
}

std::string PathFor(int scale) {
  return "/tmp/documents_bench_" + std::to_string(scale) + "_" + std::to_string(::getpid()) + ".dnml";
}

void WriteScene(const CdnmlDocument& doc, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  CxmlFormatter formatter(out, CxmlEncoding::Utf16);
  formatter.WriteDocument(doc);
}

// The file of each scale, written once per run.
const std::string& SceneFile(int scale) {
  static std::map<int, std::string> files;
  auto it = files.find(scale);
  if (it != files.end()) return it->second;
  const std::string path = PathFor(scale);
  WriteScene(*BuildScene(scale), path);
  std::atexit([] {
    for (int s : {1, 2, 4})
      std::remove(PathFor(s).c_str());
  });
  return files[scale] = path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A plain SAX pass with an empty handler over the file, file reading included
// as in CxmlParser::ParseFile.
double SaxFloorSeconds(const std::string& path) {
  static const bool initialised = (xercesc::XMLPlatformUtils::Initialize(), true);
  (void)initialised;
  const auto start = std::chrono::steady_clock::now();
  // Read as CxmlParser::ParseFile reads: one buffer, not zero-filled.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  std::unique_ptr<char[]> data(new char[size]);
  in.read(data.get(), static_cast<std::streamsize>(size));
  xercesc::HandlerBase handler;
  xercesc::SAXParser parser;
  parser.setDocumentHandler(&handler);
  parser.setErrorHandler(&handler);
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(data.get()), size, "bench");
  source.setCopyBufToStream(false);
  parser.parse(source);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteScene(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  auto doc = BuildScene(scale);
  const std::string path = PathFor(scale) + ".w";
  for (auto _ : state)
    WriteScene(*doc, path);
  state.counters["MB"] = static_cast<double>(ReadAll(path).size()) / 1e6;
  std::remove(path.c_str());
}

void BM_SaxFloor(benchmark::State& state) {
  const std::string& path = SceneFile(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(SaxFloorSeconds(path));
}

// Each iteration times a SAX floor pass and a full read back to back, so that
// the ratio is not skewed by the load of the machine changing between them.
void BM_ReadScene(benchmark::State& state) {
  const std::string& path = SceneFile(static_cast<int>(state.range(0)));
  SaxFloorSeconds(path);  // the first parse of the process initialises Xerces
  double floorTotal = 0;
  double readTotal = 0;
  for (auto _ : state) {
    floorTotal += SaxFloorSeconds(path);
    auto doc = std::make_unique<CdnmlDocument>();
    const auto start = std::chrono::steady_clock::now();
    CdnmlParser parser;
    if (!parser.ParseFile(CdnString(path), doc.get())) state.SkipWithError("parse failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    readTotal += seconds;
    state.SetIterationTime(seconds);
    doc.reset();  // freeing the tree is not reading
  }
  state.counters["sax_floor_ms"] = floorTotal / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_sax_floor"] = floorTotal > 0 ? readTotal / floorTotal : 0;
}

}  // namespace

BENCHMARK(BM_WriteScene)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaxFloor)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadScene)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
