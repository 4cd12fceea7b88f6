// The OBJ route of the export dialog on a textured grid of 999,698
// triangles: the compact mesh's writer (OBJ without group lines, MTL and the
// texture image) next to `assimp export` of the same model, side by side.
#include "framework/CdnString.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace zp;

namespace {

// Generates a textured grid once, then times two exporters on it. SourceModel writes the files on
// its first call and SourceMesh loads them on its first call, so later calls reuse the result and
// neither step falls into a timed loop. The writer starts from the mesh in memory, whereas each
// assimp round also pays for starting a process and reading the OBJ file. main removes the shared
// folder after the last benchmark.
constexpr int kSide = 708;  // 707 x 707 cells, two triangles each

std::filesystem::path BenchFolder() {
  // The process id keeps runs at the same time apart. Only the path is made here; callers create
  // the directories they need.
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
  return dir;
}

// The source model: a textured grid with its material library and texture.
const std::string& SourceModel() {
  static const std::string path = [] {
    const std::filesystem::path dir = BenchFolder() / "source";
    std::filesystem::create_directories(dir);
    std::ostringstream obj;
    obj << "mtllib grid.mtl\n";
    // 708 points span 707 steps, so positions and texture coordinates both run from 0 to 1.
    const double step = 1.0 / (kSide - 1);
    for (int row = 0; row < kSide; ++row)
      for (int col = 0; col < kSide; ++col)
        obj << "v " << col * step << ' ' << row * step << " 0\nvt " << col * step << ' ' << row * step << '\n';
    obj << "usemtl skin\n";
    for (int row = 0; row + 1 < kSide; ++row)
      for (int col = 0; col + 1 < kSide; ++col) {
        // OBJ indices start at 1. The first cell has p = 1, q = 2, r = 709 and s = 710, giving
        // triangles 1 2 710 and 1 710 709. One index serves v and vt because they were written in
        // pairs.
        const int p = row * kSide + col + 1, q = p + 1, r = p + kSide, s = r + 1;
        obj << "f " << p << '/' << p << ' ' << q << '/' << q << ' ' << s << '/' << s << "\nf " << p << '/' << p << ' '
            << s << '/' << s << ' ' << r << '/' << r << '\n';
      }
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(dir / "grid.obj") << obj.str();
    std::ofstream(dir / "grid.mtl") << "newmtl skin\nKd 1 1 1\nmap_Kd grid.jpg\n";
    QImage texture(1024, 1024, QImage::Format_RGB32);
    texture.fill(qRgb(120, 90, 60));
    texture.save(QString::fromStdString((dir / "grid.jpg").string()));
    return (dir / "grid.obj").string();
  }();
  return path;
}

CsgCompactMesh& SourceMesh() {
  // Never deleted, so the returned reference stays valid until the process ends.
  static CsgCompactMesh* mesh = [] {
    auto* loaded = new CsgCompactMesh;
    loaded->model.folder = std::filesystem::path(SourceModel()).parent_path().string() + "/";
    std::ostringstream quiet;
    // Catches what the loader prints. The old buffer must be put back before quiet goes out of
    // scope, or std::cout would keep a dangling pointer.
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    loaded->model.loadObj(SourceModel(), false);
    std::cout.rdbuf(previous);
    return loaded;
  }();
  return *mesh;
}

void BM_ObjRouteWriter(benchmark::State& state) {
  CsgCompactMesh& mesh = SourceMesh();
  const std::filesystem::path out = BenchFolder() / "route";
  for (auto _ : state) {
    // Each round starts with an empty folder; this clearing is timed in both benchmarks.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::ostringstream quiet;
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    const bool ok = mesh.ExportObjMerged(CdnString::FromUtf8((out / "scene.obj").string()), true, true, false);
    std::cout.rdbuf(previous);
    if (!ok) state.SkipWithError("the OBJ route wrote nothing");
  }
  state.counters["triangles"] = mesh.GetTriangleCount();
}
BENCHMARK(BM_ObjRouteWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AssimpExport(benchmark::State& state) {
  // The shell's exit status is nonzero when no assimp command is found, and the benchmark is then
  // skipped.
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) {
    state.SkipWithError("assimp is not installed");
    return;
  }
  const std::filesystem::path out = BenchFolder() / "assimp";
  // Built before the loop, so a first call of SourceModel writes its files outside the timing.
  const std::string command =
      "assimp export '" + SourceModel() + "' '" + (out / "scene.obj").string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    if (std::system(command.c_str()) != 0) state.SkipWithError("assimp export failed");
  }
}
BENCHMARK(BM_AssimpExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Created first, so Qt takes its own options out of argv before the benchmark library reads the
  // rest.
  QGuiApplication app(argc, argv);  // image files through Qt
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchFolder());
  return 0;
}
