// A triangle mesh as one MESH of an AC1024 drawing, written to a file,
// against fwrite of its raw vertex and face arrays. Scales run in increasing
// order, the raw write first, so peak_rss_MB after each run is that run's
// own peak.
#include "translators/dwg/writer/CDwgFile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr std::size_t kBaseTriangles = 1000000;

struct BenchMesh {
  std::vector<CDwgPoint3> vertices;
  std::vector<std::uint32_t> faces;  // 3, a, b, c per triangle
};

// A grid of quads, each two triangles, with at least the given triangles.
BenchMesh MakeGrid(std::size_t triangles) {
  std::size_t n = 1;
  while (2 * n * n < triangles)
    ++n;
  BenchMesh m;
  m.vertices.reserve((n + 1) * (n + 1));
  for (std::size_t y = 0; y <= n; ++y)
    for (std::size_t x = 0; x <= n; ++x)
      m.vertices.push_back({double(x) * 0.25, double(y) * 0.25, double((x * 7 + y * 13) % 17) * 0.01});
  m.faces.reserve(triangles * 4);
  for (std::size_t y = 0; y < n && m.faces.size() < triangles * 4; ++y)
    for (std::size_t x = 0; x < n && m.faces.size() < triangles * 4; ++x) {
      const auto v = static_cast<std::uint32_t>(y * (n + 1) + x);
      const auto w = static_cast<std::uint32_t>(n + 1);
      m.faces.insert(m.faces.end(), {3u, v, v + 1, v + w + 1, 3u, v, v + w + 1, v + w});
    }
  m.faces.resize(triangles * 4);
  return m;
}

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("dwg-bench-") + name)).string();
}

void WriteBytes(const std::string& path, const void* data, std::size_t size, std::FILE* f = nullptr) {
  std::FILE* own = f ? f : std::fopen(path.c_str(), "wb");
  if (!own || std::fwrite(data, 1, size, own) != size) std::abort();
  if (!f) std::fclose(own);
}

void BM_RawArrays(benchmark::State& state) {
  const BenchMesh mesh = MakeGrid(kBaseTriangles * static_cast<std::size_t>(state.range(0)));
  const std::string path = BenchPath("raw.bin");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    WriteBytes(path, mesh.vertices.data(), mesh.vertices.size() * sizeof(CDwgPoint3), f);
    WriteBytes(path, mesh.faces.data(), mesh.faces.size() * sizeof(std::uint32_t), f);
    std::fclose(f);
  }
  std::filesystem::remove(path);
  state.counters["triangles"] = static_cast<double>(mesh.faces.size() / 4);
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

void BM_Ac1024Mesh(benchmark::State& state) {
  const BenchMesh mesh = MakeGrid(kBaseTriangles * static_cast<std::size_t>(state.range(0)));
  const std::string path = BenchPath("mesh.dwg");
  std::size_t bytes = 0;
  for (auto _ : state) {
    CDwgFile file;
    auto* control = file.Add(std::make_unique<CDwgTableControl>(kDwgLayerControl));
    auto layer = std::make_unique<CDwgLayer>();
    layer->name.assign(1, '0');  // (GCC 12 warns falsely on assigning the literal)
    layer->owner = CDwgRef{kDwgSoftPointer, control->handle};
    CDwgLayer* zero = file.Add(std::move(layer));
    control->entries.push_back(CDwgRef{kDwgSoftOwner, zero->handle});
    auto entity = std::make_unique<CDwgMeshEntity>();
    entity->vertices = mesh.vertices;
    entity->faces = mesh.faces;
    entity->layer = CDwgRef{kDwgHardPointer, zero->handle};
    file.Add(std::move(entity));
    const std::vector<std::uint8_t> out = file.Write(kDwgAc1024);
    WriteBytes(path, out.data(), out.size());
    bytes = out.size();
  }
  std::filesystem::remove(path);
  state.counters["triangles"] = static_cast<double>(mesh.faces.size() / 4);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

void ScaleArgs(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(1); }

}  // namespace

BENCHMARK(BM_RawArrays)->Arg(1)->Apply(ScaleArgs);
BENCHMARK(BM_Ac1024Mesh)->Arg(1)->Apply(ScaleArgs);
BENCHMARK(BM_RawArrays)->Arg(2)->Apply(ScaleArgs);
BENCHMARK(BM_Ac1024Mesh)->Arg(2)->Apply(ScaleArgs);
BENCHMARK(BM_RawArrays)->Arg(4)->Apply(ScaleArgs);
BENCHMARK(BM_Ac1024Mesh)->Arg(4)->Apply(ScaleArgs);
