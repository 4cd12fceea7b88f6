// The FBX 7 writer on a textured mesh of about 1M triangles (a grid of
// 708 x 707 quads split into triangles, UVs by polygon vertex with an index,
// normals by control point, one Phong material with a file texture), written
// as ASCII 7200 and as binary 7200 with array compression on and off.
// Each run reports the file size, the write rate ("MB/s") and, measured in
// the same run, its floor: one fwrite + fsync of the same byte count
// ("floor_MB/s", raw and ASCII runs) or compress2 level 1 of the mesh's
// arrays ("zlib_s", compressed run; "zlib_ratio" = write time over it). The
// peak resident size of the write beyond the scene ("extra_MB") is set
// beside the largest array of the mesh ("largest_array_MB").
// The reference reader/writer tool converting an OBJ of the same mesh to
// ASCII FBX is timed once beside it ("tool_s"; 0 when it is not installed).

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kColumns = 708, kRows = 707;

double TexturedMemory(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) * 1024.0;
  return 0.0;
}

struct TexturedGrid {
  std::vector<double> points;    // x, y, z per point
  std::vector<int32_t> corners;  // point per triangle corner
  std::vector<double> uvs;       // u, v per point
};

TexturedGrid MakeGridArrays() {
  TexturedGrid grid;
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x) {
      grid.points.insert(grid.points.end(), {x * 0.25, y * 0.25, (x * 7 + y * 3) % 11 * 0.125});
      grid.uvs.insert(grid.uvs.end(), {double(x) / kColumns, double(y) / kRows});
    }
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const int c = y * (kColumns + 1) + x;
      grid.corners.insert(grid.corners.end(), {c, c + 1, c + kColumns + 2, c, c + kColumns + 2, c + kColumns + 1});
    }
  return grid;
}

KFbxScene* TexturedScene(KFbxKitManager* manager, const TexturedGrid& grid) {
  KFbxScene* scene = KFbxScene::Create(manager, "textured");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "grid");
  const int points = int(grid.points.size() / 3);
  mesh->InitControlPoints(points);
  for (int i = 0; i < points; ++i)
    mesh->SetControlPointAt(KFbxVector4(grid.points[3 * i], grid.points[3 * i + 1], grid.points[3 * i + 2], 1), i);
  for (size_t t = 0; t < grid.corners.size(); t += 3) {
    mesh->BeginPolygon();
    for (size_t k = 0; k < 3; ++k)
      mesh->AddPolygon(grid.corners[t + k]);
    mesh->FinishPolygon();
  }
  mesh->CreateLayer();
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementUV* uv = KFbxLayerElementUV::Create(mesh, "map1");
  uv->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  uv->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  for (int i = 0; i < points; ++i) {
    const KFbxVector2 value(grid.uvs[2 * i], grid.uvs[2 * i + 1]);
    uv->GetDirectArray().Add(&value, 13);
  }
  for (int32_t corner : grid.corners)
    uv->GetIndexArray().Add(&corner, 10);
  layer->SetUVs(uv);
  KFbxLayerElementNormal* normal = KFbxLayerElementNormal::Create(mesh, "");
  normal->SetMappingMode(KFbxLayerElement::eByControlPoint);
  const KFbxVector4 up(0, 0, 1, 0);
  for (int i = 0; i < points; ++i)
    normal->GetDirectArray().Add(&up, 15);
  layer->SetNormals(normal);
  KFbxNode* node = KFbxNode::Create(scene, "gridNode");
  node->SetNodeAttribute(mesh);
  scene->GetRootNode()->AddChild(node);
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Mat");
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Checker");
  texture->SetFileName("checker.png");
  material->DiffuseColor.ConnectSourceObject(texture);
  node->AddMaterial(material);
  return scene;
}

double FloorSeconds(const std::string& path, size_t bytes) {
  std::vector<char> block(bytes, 'x');
  const auto start = std::chrono::steady_clock::now();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out) {
    std::fwrite(block.data(), 1, block.size(), out);
    std::fflush(out);
    ::fsync(::fileno(out));
    std::fclose(out);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ZlibSeconds(const TexturedGrid& grid) {
  const auto start = std::chrono::steady_clock::now();
  auto squeeze = [](const void* data, size_t size) {
    uLongf length = compressBound(uLong(size));
    std::vector<Bytef> out(length);
    compress2(out.data(), &length, static_cast<const Bytef*>(data), uLong(size), 1);
  };
  // Vertices, polygon vertex indices, normals, UVs and UV indices, as written.
  squeeze(grid.points.data(), grid.points.size() * sizeof(double));
  squeeze(grid.corners.data(), grid.corners.size() * sizeof(int32_t));
  squeeze(grid.points.data(), grid.points.size() * sizeof(double));
  squeeze(grid.uvs.data(), grid.uvs.size() * sizeof(double));
  squeeze(grid.corners.data(), grid.corners.size() * sizeof(int32_t));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 ASCII, 1 binary raw, 2 binary compressed.
void WriteTexturedMesh(benchmark::State& state) {
  const int mode = int(state.range(0));
  const TexturedGrid grid = MakeGridArrays();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = TexturedScene(manager, grid);
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", mode == 2);
  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string path = folder + "/kitfbxtex-" + std::to_string(::getpid()) + ".fbx";
  double seconds = 0, extra = 0, bytes = 0, floor = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = TexturedMemory("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    KFbx7Writer writer(manager, nullptr, mode == 0 ? KFbx7Writer::eASCII : KFbx7Writer::eBINARY, 0);
    writer.SetIOSettings(settings);
    KFbxProgress progress;
    bool ok = writer.OpenOutput(path.c_str());
    writer.SetProgressMeter(&progress);
    ok = ok && writer.WriteDocument(scene) && writer.CloseOutput();
    {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    extra = std::max(extra, TexturedMemory("VmHWM:") - before);
    if (!ok) state.SkipWithError(writer.GetLastErrorText());
    bytes = double(std::filesystem::file_size(path));
    floor += mode == 2 ? ZlibSeconds(grid) : FloorSeconds(path, size_t(bytes));
  }
  std::filesystem::remove(path);
  manager->Destroy();
  const double runs = double(state.iterations());
  state.counters["MB"] = bytes / 1e6;
  state.counters["MB/s"] = bytes / 1e6 / (seconds / runs);
  if (mode == 2) {
    state.counters["zlib_s"] = floor / runs;
    state.counters["zlib_ratio"] = seconds / floor;
  } else {
    state.counters["floor_MB/s"] = bytes / 1e6 / (floor / runs);
    state.counters["of_floor"] = floor / seconds;
  }
  state.counters["extra_MB"] = extra / 1e6;
  state.counters["largest_array_MB"] = double(grid.corners.size() * sizeof(int32_t) * 2) / 1e6;
}

BENCHMARK(WriteTexturedMesh)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The tool's conversion of the same mesh from OBJ to ASCII FBX.
void ToolObjToAsciiFbx(benchmark::State& state) {
  const char* tool = "/usr/bin/assimp";
  const TexturedGrid grid = MakeGridArrays();
  const std::string base =
      std::filesystem::temp_directory_path().string() + "/kitfbxtool-" + std::to_string(::getpid());
  {
    FILE* obj = std::fopen((base + ".obj").c_str(), "w");
    if (!obj) {
      state.SkipWithError("cannot write the OBJ");
      return;
    }
    for (size_t i = 0; i < grid.points.size(); i += 3)
      std::fprintf(obj, "v %g %g %g\n", grid.points[i], grid.points[i + 1], grid.points[i + 2]);
    for (size_t i = 0; i < grid.uvs.size(); i += 2)
      std::fprintf(obj, "vt %g %g\n", grid.uvs[i], grid.uvs[i + 1]);
    std::fprintf(obj, "vn 0 0 1\n");
    for (size_t t = 0; t < grid.corners.size(); t += 3)
      std::fprintf(obj, "f %d/%d/1 %d/%d/1 %d/%d/1\n", grid.corners[t] + 1, grid.corners[t] + 1,
                   grid.corners[t + 1] + 1, grid.corners[t + 1] + 1, grid.corners[t + 2] + 1, grid.corners[t + 2] + 1);
    std::fclose(obj);
  }
  double seconds = 0;
  for (auto _ : state) {
    if (::access(tool, X_OK) != 0) break;
    const auto start = std::chrono::steady_clock::now();
    const std::string command =
        std::string(tool) + " export '" + base + ".obj' '" + base + ".fbx' -ffbxa > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::filesystem::remove(base + ".obj");
  std::filesystem::remove(base + ".fbx");
  state.counters["tool_s"] = seconds / double(std::max<int64_t>(1, state.iterations()));
}

BENCHMARK(ToolObjToAsciiFbx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
