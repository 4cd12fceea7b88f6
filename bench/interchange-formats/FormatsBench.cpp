// The DXF reader over grids of 3DFACEs (200,000 faces at x1, corners shared
// by four faces, welded) and the OBJ writer over a grid of 1,000,000
// triangles (x1), each at x1, x2 and x4. Every run happens in a child
// process: the counters are its seconds for the operation, its peak RSS and
// the ratio of its seconds to those of the run of half the size (linear
// work gives 2). Floors in the same run: the DXF text scanned group by group
// without building anything, and the OBJ lines formatted with snprintf and
// written with fwrite.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/dxf/KFbxDxfGroups.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "BenchChildRun.h"

namespace {

namespace fs = std::filesystem;

// Measures the DXF reader and the OBJ writer, each beside a floor that does the text work alone.
// The reader and writer runs fork a child that sets up its scene and starts the clock just before
// ReadDocument or WriteDocument, so setup adds to the peak memory but not to the seconds. The two
// floors run in the parent and report a peak of 0. BenchReport gathers all seconds in one map in
// the parent and can give a ratio only when the smaller size has run before.
const fs::path& BenchFolder() {
  static const formats_bench::TemporaryFolder folder("formatsbench");
  return folder.path;
}

double BenchSeconds(std::chrono::steady_clock::time_point since) { return formats_bench::SecondsSince(since); }

bool BenchInChild(const std::function<double()>& work, double& seconds, double& peakMB) {
  return formats_bench::RunInChild(work, seconds, peakMB);
}

// A square grid of quads as 3DFACEs on one layer, at least faces faces.
const fs::path& DxfGrid(int faces) {
  // Remembers the path of each size, so the scan floor and the reader use one file that is written
  // once.
  static std::map<int, fs::path> made;
  auto found = made.find(faces);
  if (found != made.end()) return found->second;
  // Rounded up so that the grid has room: 200,000 faces give side 448, or 200,704 cells, and the
  // tests on written stop the loops at exactly 200,000.
  const int side = int(std::ceil(std::sqrt(double(faces))));
  const fs::path path = BenchFolder() / ("grid" + std::to_string(faces) + ".dxf");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fputs("  0\nSECTION\n  2\nENTITIES\n", out);
  int written = 0;
  for (int i = 0; i < side && written < faces; ++i)
    for (int j = 0; j < side && written < faces; ++j, ++written) {
      const double x[4] = {double(i), i + 1.0, i + 1.0, double(i)};
      const double y[4] = {double(j), double(j), j + 1.0, j + 1.0};
      std::fputs("  0\n3DFACE\n  8\nGrid\n", out);
      // Corner k uses the group codes 10 + k, 20 + k and 30 + k for x, y and z, so the last corner
      // writes 13, 23 and 33.
      for (int k = 0; k < 4; ++k)
        std::fprintf(out, " %d\n%.6f\n %d\n%.6f\n %d\n%.6f\n", 10 + k, x[k] * 0.5, 20 + k, y[k] * 0.5, 30 + k,
                     0.01 * ((i + j + k) % 7));
    }
  std::fputs("  0\nENDSEC\n  0\nEOF\n", out);
  std::fclose(out);
  // The reference returned is to the map's own entry, not to the local path. It stays valid
  // because std::map does not move its entries when others are added.
  return made[faces] = path;
}

// Seconds of each benchmark name and size, for the ratio to half the size.
std::map<std::string, double>& BenchTimes() {
  static std::map<std::string, double> times;
  return times;
}

void BenchReport(benchmark::State& state, const std::string& name, double seconds, double peakMB) {
  const int scale = int(state.range(0));
  BenchTimes()[name + std::to_string(scale)] = seconds;
  state.counters["seconds"] = seconds;
  state.counters["peak_MB"] = peakMB;
  // For dxf at size 4 this finds dxf2. A failed run has stored 0 seconds, which the > 0 test keeps
  // out of the division.
  auto half = BenchTimes().find(name + std::to_string(scale / 2));
  if (scale > 1 && half != BenchTimes().end() && half->second > 0)
    state.counters["ratio_to_half"] = seconds / half->second;
}

void BM_DxfReadWelded(benchmark::State& state) {
  const fs::path& path = DxfGrid(200000 * int(state.range(0)));
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    const bool ok = BenchInChild(
        [&] {
          KFbxKitManager* manager = KFbxKitManager::Create();
          KFbxScene* scene = KFbxScene::Create(manager, "");
          KFbxDxfReader reader(manager, 0);
          // A negative value makes the child exit with failure, which reaches the parent as ok
          // being false.
          if (!reader.OpenFileByName(path.c_str())) return -1.0;
          const auto start = std::chrono::steady_clock::now();
          const bool read = reader.ReadDocument(scene);
          return read ? BenchSeconds(start) : -1.0;
        },
        seconds, peak);
    if (!ok) state.SkipWithError("read failed");
    BenchReport(state, "dxf", seconds, peak);
  }
}

void BM_DxfGroupScanFloor(benchmark::State& state) {
  const fs::path& path = DxfGrid(200000 * int(state.range(0)));
  // The whole text is in memory before the clock starts, so the scan is timed without any file
  // reading.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    KFbxDxfGroups groups(content);
    KFbxDxfGroup group;
    double sum = 0;
    // Converts only codes 10 to 39, which carry the corner coordinates in this file; the sum gives
    // the conversions a use.
    while (groups.Read(group))
      if (group.code >= 10 && group.code < 40) sum += group.Number();
    benchmark::DoNotOptimize(sum);
    BenchReport(state, "dxfscan", BenchSeconds(start), 0);
  }
}

// A grid of triangles: (n + 1)^2 control points, 2 n^2 triangles.
KFbxScene* ObjGridScene(KFbxKitManager* manager, int triangles) {
  // Each cell holds two triangles. 1,000,000 of them give n = 708, so 502,681 points and room for
  // 1,002,528 triangles; the tests on made stop the loops at exactly 1,000,000.
  const int n = int(std::ceil(std::sqrt(triangles / 2.0)));
  KFbxScene* scene = KFbxScene::Create(manager, "");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  mesh->InitControlPoints((n + 1) * (n + 1));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      mesh->SetControlPointAt(KFbxVector4(i * 0.25, j * 0.25, 0.01 * ((i * j) % 5), 1), i * (n + 1) + j);
  int made = 0;
  for (int i = 0; i < n && made < triangles; ++i)
    for (int j = 0; j < n && made < triangles; ++j)
      for (int half = 0; half < 2 && made < triangles; ++half, ++made) {
        // Rows are n + 1 points long, as in the loop that placed the points. With n = 708 the
        // first cell has a = 0, b = 1, c = 709, d = 710.
        const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
        mesh->BeginPolygon();
        // The halves share the edge b-c and list their corners in the same turning direction, so
        // all triangles face the same side of the grid.
        if (half == 0) {
          mesh->AddPolygon(a), mesh->AddPolygon(c), mesh->AddPolygon(b);
        } else {
          mesh->AddPolygon(b), mesh->AddPolygon(c), mesh->AddPolygon(d);
        }
      }
  KFbxNode* node = KFbxNode::Create(scene, "Grid");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  return scene;
}

void BM_ObjExport(benchmark::State& state) {
  const int triangles = 1000000 * int(state.range(0));
  const fs::path path = BenchFolder() / "export.obj";
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    const bool ok = BenchInChild(
        [&] {
          KFbxKitManager* manager = KFbxKitManager::Create();
          KFbxScene* scene = ObjGridScene(manager, triangles);
          KFbxObjWriter writer(manager, nullptr, 0);
          if (!writer.OpenOutput(path.c_str())) return -1.0;
          const auto start = std::chrono::steady_clock::now();
          const bool written = writer.WriteDocument(scene);
          return written ? BenchSeconds(start) : -1.0;
        },
        seconds, peak);
    if (!ok) state.SkipWithError("export failed");
    BenchReport(state, "obj", seconds, peak);
  }
  std::error_code error;
  fs::remove(path, error);
}

void BM_ObjPrintfFloor(benchmark::State& state) {
  const int triangles = 1000000 * int(state.range(0));
  // The same formula as in ObjGridScene, so the floor writes as many v and f lines as that grid
  // has points and triangles.
  const int n = int(std::ceil(std::sqrt(triangles / 2.0)));
  const fs::path path = BenchFolder() / "floor.obj";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    char line[128];
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        // snprintf returns the length of the full text. Both kinds of line stay well below 128
        // characters, so it is also the number of bytes to write.
        const int length = std::snprintf(line, sizeof line, "v %f %f %f\n", i * 0.25, j * 0.25, 0.01 * ((i * j) % 5));
        std::fwrite(line, 1, size_t(length), out);
      }
    for (int t = 0; t < triangles; ++t) {
      // The indices only supply digits to format; they do not follow the cells of the grid.
      const int length = std::snprintf(line, sizeof line, "f %d %d %d\n", t + 1, t + 2, t + 3);
      std::fwrite(line, 1, size_t(length), out);
    }
    std::fclose(out);
    BenchReport(state, "objfloor", BenchSeconds(start), 0);
  }
  std::error_code error;
  fs::remove(path, error);
}

}  // namespace

// Real time is used because the CPU time of the parent does not contain the work of a child.
BENCHMARK(BM_DxfGroupScanFloor)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DxfReadWelded)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjPrintfFloor)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
