// A textured 2,000,000-triangle OBJ (a 1000 x 1000 grid of quads split in
// two, every corner "f v/vt/vn" with its own point, texture coordinate and
// normal, about 210 MB) read through the kit's OBJ reader beside
// `assimp info FILE -r` (no post-processing) on the same file, each in a
// child process, in kObjPairs pairs after one warm-up pair, the two sides
// taking turns to go first. Each run is timed by its wall seconds and its
// processor seconds (the child's user and system time), so that a busy
// machine shows as wall time above processor time. Reported: each side's
// median wall and processor seconds and its largest peak resident memory;
// "time_ratio", the median over the pairs of kit / assimp wall seconds (at
// most 0.45 is the goal), with the lowest and highest pair
// ("time_ratio_min", "time_ratio_max"); "cpu_ratio", the same of processor
// seconds; "memory_ratio" of the peaks; the 1-minute load average before
// and after ("load_before", "load_after"); and the kit's time split, the
// medians of the reader's phases: statements, material libraries, meshes,
// and the rest of the read (the conversion of layer textures into the
// materials' channels). Both sides must read the same faces and corners
// (assimp's "Faces" and "Vertices"), the kit every point, and a texture
// coordinate and a normal at each corner.
// Then the kit reads the file and writes it back as OBJ: its time and the
// written size over the input's ("size_ratio"; at most 1.1 is the goal).

#include "bench/interchange/KitColladaBench.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kit_collada_bench::BenchInChild;
using kit_collada_bench::BenchRun;
using kit_collada_bench::kBenchConverter;
namespace fs = std::filesystem;

constexpr int kSide = 1000;  // quads per side: 2 * kSide * kSide triangles
constexpr long long kPoints = (kSide + 1LL) * (kSide + 1LL);
constexpr long long kFaces = 2LL * kSide * kSide;

fs::path ObjBenchFolder() { return fs::temp_directory_path() / ("kit-obj-bench-" + std::to_string(::getpid())); }

struct ObjBenchCleanup {
  ~ObjBenchCleanup() {
    std::error_code error;
    fs::remove_all(ObjBenchFolder(), error);
  }
};
ObjBenchCleanup gObjBenchCleanup;

void AppendFixed(std::string& out, double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  out.append(text, end);
}

void AppendInt(std::string& out, long long value) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

// The grid file, written once per run; empty when it could not be written.
fs::path ObjBenchFile() {
  const fs::path folder = ObjBenchFolder();
  const fs::path obj = folder / "grid.obj";
  if (fs::exists(obj)) return obj;
  fs::create_directories(folder);
  std::FILE* out = std::fopen(obj.c_str(), "wb");
  if (!out) return fs::path();
  std::string buffer;
  bool ok = true;
  auto flush = [&](bool always) {
    if (!always && buffer.size() < (1u << 20)) return;
    ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    buffer.clear();
  };
  buffer += "# grid\nmtllib grid.mtl\ng grid\nusemtl skin\n";
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      buffer += "v ";
      AppendFixed(buffer, x * 0.013);
      buffer += ' ';
      AppendFixed(buffer, y * 0.017);
      buffer += ' ';
      AppendFixed(buffer, ((x * 7 + y * 3) % 101) * 0.0021);
      buffer += '\n';
      flush(false);
    }
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      buffer += "vt ";
      AppendFixed(buffer, double(x) / kSide);
      buffer += ' ';
      AppendFixed(buffer, double(y) / kSide);
      buffer += '\n';
      flush(false);
    }
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      const double nx = ((x % 13) - 6) * 0.01, ny = ((y % 11) - 5) * 0.01;
      buffer += "vn ";
      AppendFixed(buffer, nx);
      buffer += ' ';
      AppendFixed(buffer, ny);
      buffer += ' ';
      AppendFixed(buffer, std::sqrt(1 - nx * nx - ny * ny));
      buffer += '\n';
      flush(false);
    }
  auto corner = [&](long long i) {
    buffer += ' ';
    for (int k = 0; k < 3; ++k) {
      if (k) buffer += '/';
      AppendInt(buffer, i);
    }
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const long long a = y * (kSide + 1LL) + x + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
      buffer += 'f';
      corner(a), corner(b), corner(c);
      buffer += "\nf";
      corner(a), corner(c), corner(d);
      buffer += '\n';
      flush(false);
    }
  flush(true);
  ok = std::fclose(out) == 0 && ok;
  std::ofstream(folder / "grid.mtl") << "newmtl skin\nKd 0.8 0.7 0.6\nmap_Kd skin.png\n";
  if (!ok) fs::remove(obj);
  return ok ? obj : fs::path();
}

struct ObjCounts {
  long long faces = 0, corners = 0, points = 0, uvCorners = 0, normalCorners = 0;
  // The reader's phases and its whole ReadDocument, in seconds.
  double statements = 0, materials = 0, meshes = 0, read = 0;
};

// Reads path with the kit's reader (and writes it to writeTo when given);
// the counts go to countsPath as "faces corners points uvs normals", then
// the seconds of the phases and of the whole read.
bool KitObjRead(const fs::path& path, const fs::path& writeTo, const fs::path& countsPath) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "read");
  bool ok = false;
  ObjCounts counts;
  {
    KFbxObjReader reader(manager, 0);
    const auto start = std::chrono::steady_clock::now();
    ok = reader.OpenFileByName(path.c_str()) && reader.ReadDocument(scene);
    counts.read = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    counts.statements = reader.GetPhaseSeconds().statements;
    counts.materials = reader.GetPhaseSeconds().materials;
    counts.meshes = reader.GetPhaseSeconds().meshes;
  }
  if (!ok) return false;
  for (int i = 0; i < scene->GetNodeCount(); ++i) {
    KFbxNode* node = scene->GetNode(i);
    KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (!attribute || attribute->GetAttributeType() != eKFbxMesh) continue;
    KFbxMesh* mesh = static_cast<KFbxMesh*>(attribute);
    counts.faces += mesh->GetPolygonCount();
    counts.corners += mesh->GetPolygonVertexCount();
    counts.points += mesh->GetControlPointsCount();
    KFbxLayer* layer = mesh->GetLayer(0);
    KFbxLayerElement* uvs = layer ? layer->GetUVs() : nullptr;
    KFbxLayerElement* normals = layer ? layer->GetNormals() : nullptr;
    auto perCorner = [](KFbxLayerElement* element) -> long long {
      if (!element || element->GetMappingMode() != KFbxLayerElement::eByPolygonVertex) return 0;
      return element->GetReferenceMode() == KFbxLayerElement::eDirect ? element->GetDirectArray().GetCount()
                                                                      : element->GetIndexArray().GetCount();
    };
    counts.uvCorners += perCorner(uvs);
    counts.normalCorners += perCorner(normals);
  }
  if (!writeTo.empty()) {
    KFbxObjWriter writer(manager, nullptr, 0);
    ok = writer.OpenOutput(writeTo.c_str()) && writer.WriteDocument(scene);
    writer.CloseOutput();
  }
  std::ofstream(countsPath) << counts.faces << ' ' << counts.corners << ' ' << counts.points << ' ' << counts.uvCorners
                            << ' ' << counts.normalCorners << ' ' << counts.statements << ' ' << counts.materials << ' '
                            << counts.meshes << ' ' << counts.read << '\n';
  return ok;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ObjCounts ReadCounts(const fs::path& path) {
  ObjCounts counts;
  std::ifstream(path) >> counts.faces >> counts.corners >> counts.points >> counts.uvCorners >> counts.normalCorners >>
      counts.statements >> counts.materials >> counts.meshes >> counts.read;
  return counts;
}

double ObjMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The 1-minute load average; -1 when it cannot be read.
double ObjLoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Counted pairs of the comparison, after one warm-up pair.
constexpr int kObjPairs = 7;

// The number after "<label>:" in assimp's report; -1 without it.
long long AssimpFigure(const std::string& report, const std::string& label) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(label + ":", 0) == 0) return std::atoll(line.c_str() + label.size() + 1);
  return -1;
}

void ObjReadBesideAssimp(benchmark::State& state) {
  if (!fs::exists(kBenchConverter)) {
    state.SkipWithError("assimp is not installed");
    return;
  }
  const fs::path obj = ObjBenchFile();
  if (obj.empty()) {
    state.SkipWithError("the OBJ file could not be written");
    return;
  }
  const fs::path folder = obj.parent_path();
  const fs::path kitCounts = folder / "kit.counts", assimpReport = folder / "assimp.txt";
  const double loadBefore = ObjLoadAverage();
  auto runKit = [&] { return BenchInChild([&] { return KitObjRead(obj, fs::path(), kitCounts); }); };
  auto runAssimp = [&] {
    return BenchInChild([&] {
      const std::string command = "exec " + std::string(kBenchConverter) + " info '" + obj.string() + "' -r >'" +
                                  assimpReport.string() + "' 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return false;
    });
  };
  std::vector<double> kitWall, kitCpu, assimpWall, assimpCpu, wallRatios, cpuRatios;
  std::vector<double> statements, materials, meshes, rest;
  double kitPeak = 0, assimpPeak = 0;
  ObjCounts counts;
  bool kitOk = true, assimpOk = true;
  for (auto _ : state) {
    for (int pair = -1; pair < kObjPairs; ++pair) {
      BenchRun kit, converter;
      if (pair % 2 == 0) {
        kit = runKit();
        converter = runAssimp();
      } else {
        converter = runAssimp();
        kit = runKit();
      }
      kitOk = kitOk && kit.ok;
      assimpOk = assimpOk && converter.ok;
      if (!kitOk || !assimpOk) break;
      counts = ReadCounts(kitCounts);
      if (pair < 0) continue;  // the warm-up pair
      kitWall.push_back(kit.seconds);
      kitCpu.push_back(kit.cpu);
      assimpWall.push_back(converter.seconds);
      assimpCpu.push_back(converter.cpu);
      if (converter.seconds > 0) wallRatios.push_back(kit.seconds / converter.seconds);
      if (converter.cpu > 0) cpuRatios.push_back(kit.cpu / converter.cpu);
      kitPeak = std::max(kitPeak, kit.peakMB);
      assimpPeak = std::max(assimpPeak, converter.peakMB);
      statements.push_back(counts.statements);
      materials.push_back(counts.materials);
      meshes.push_back(counts.meshes);
      rest.push_back(counts.read - counts.statements - counts.materials - counts.meshes);
    }
    state.SetIterationTime(ObjMedian(kitWall));
  }
  if (!kitOk) return state.SkipWithError("the kit's read failed");
  if (!assimpOk) return state.SkipWithError("assimp failed");
  const std::string report = ReadText(assimpReport);
  const long long assimpFaces = AssimpFigure(report, "Faces"), assimpCorners = AssimpFigure(report, "Vertices");
  if (counts.faces != kFaces || counts.points != kPoints || counts.corners != 3 * kFaces ||
      counts.uvCorners != counts.corners || counts.normalCorners != counts.corners)
    return state.SkipWithError("the kit did not read every face, point, texture coordinate and normal");
  if (assimpFaces != counts.faces || assimpCorners != counts.corners)
    return state.SkipWithError("assimp read other faces or corners than the kit");
  state.counters["file_MB"] = double(fs::file_size(obj)) / 1e6;
  state.counters["faces"] = double(counts.faces);
  state.counters["pairs"] = double(wallRatios.size());
  state.counters["kit_s"] = ObjMedian(kitWall);
  state.counters["kit_cpu_s"] = ObjMedian(kitCpu);
  state.counters["assimp_s"] = ObjMedian(assimpWall);
  state.counters["assimp_cpu_s"] = ObjMedian(assimpCpu);
  state.counters["kit_MB"] = kitPeak;
  state.counters["assimp_MB"] = assimpPeak;
  state.counters["time_ratio"] = ObjMedian(wallRatios);
  if (!wallRatios.empty()) {
    state.counters["time_ratio_min"] = *std::min_element(wallRatios.begin(), wallRatios.end());
    state.counters["time_ratio_max"] = *std::max_element(wallRatios.begin(), wallRatios.end());
  }
  state.counters["cpu_ratio"] = ObjMedian(cpuRatios);
  if (assimpPeak > 0) state.counters["memory_ratio"] = kitPeak / assimpPeak;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = ObjLoadAverage();
  state.counters["kit_statements_s"] = ObjMedian(statements);
  state.counters["kit_materials_s"] = ObjMedian(materials);
  state.counters["kit_meshes_s"] = ObjMedian(meshes);
  state.counters["kit_rest_s"] = ObjMedian(rest);
  state.SetLabel("medians of " + std::to_string(wallRatios.size()) +
                 " interleaved pairs of child processes; wall and processor (user + system) seconds");
}

BENCHMARK(ObjReadBesideAssimp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The kit reading the file and writing it back as OBJ.
void ObjReadWriteSize(benchmark::State& state) {
  const fs::path obj = ObjBenchFile();
  if (obj.empty()) {
    state.SkipWithError("the OBJ file could not be written");
    return;
  }
  const fs::path folder = obj.parent_path();
  const fs::path written = folder / "out" / "written.obj", counts = folder / "write.counts";
  fs::create_directories(written.parent_path());
  BenchRun kit;
  for (auto _ : state) {
    kit = BenchInChild([&] { return KitObjRead(obj, written, counts); });
    state.SetIterationTime(kit.seconds);
  }
  if (!kit.ok || !fs::exists(written)) return state.SkipWithError("the kit's read and write failed");
  const double input = double(fs::file_size(obj)), output = double(fs::file_size(written));
  state.counters["file_MB"] = input / 1e6;
  state.counters["written_MB"] = output / 1e6;
  state.counters["size_ratio"] = output / input;
  state.counters["kit_s"] = kit.seconds;
  state.counters["kit_MB"] = kit.peakMB;
  std::error_code error;
  fs::remove_all(written.parent_path(), error);
}

BENCHMARK(ObjReadWriteSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
