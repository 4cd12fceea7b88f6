// The 3DS writer and reader on a textured grid mesh of 1,000,000 triangles
// (501 x 1001 vertices, one UV per vertex): written as 16 objects under the
// format's 16-bit counts and read back. Each run is a child process: the
// counters are its seconds, MB/s of the 3DS file and peak RSS. Reference in
// the same run: `assimp export big.obj big.3ds` and `assimp info big.3ds`,
// with the ratio of our seconds to assimp's.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../interchange-formats/BenchChildRun.h"

namespace {

namespace fs = std::filesystem;

// The grid has one cell fewer than vertices in each direction, and two triangles per cell: 500 x
// 1000 x 2 = 1,000,000.
constexpr int kRows = 501, kColumns = 1001;  // 1,000,000 triangles

// The folder object is static, so the returned reference stays valid for the whole run and the
// benchmarks can pass files to each other through it.
const fs::path& KitFolder() {
  static const formats_bench::TemporaryFolder folder("kit3dsbench");
  return folder.path;
}

// Seconds of the successful runs by name. Report fills it in the parent process, which is how a
// later benchmark finds the time of its reference.
std::map<std::string, double>& KitTimes() {
  static std::map<std::string, double> times;
  return times;
}

// A program run in a child: its seconds and peak RSS; false on failure.
bool RunProgram(const std::vector<std::string>& args, double& seconds, double& peakMB) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  // The child silences its output and replaces itself with the program. execv does not search
  // PATH, so args[0] must be a full path.
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the argument list by this null pointer. It returns only on failure,
    // and _exit then ends the child without running the exit handlers and static destructors it
    // inherited from the parent.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  // The test of pid comes first because wait4 with -1 would wait for any child. wait4 also
  // delivers the resource usage of exactly this child. On failure both outputs keep their old
  // values.
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // The clock started before the fork, so the time includes starting the process.
  seconds = formats_bench::SecondsSince(start);
  // Linux gives ru_maxrss in kB.
  peakMB = usage.ru_maxrss / 1024.0;
  return true;
}

// The mesh is written once and found by its name on later calls. The material and the texture file
// are written with it; grid.png holds only a few letters and is there to give the texture name an
// existing file.
fs::path ObjFile() {
  const fs::path path = KitFolder() / "big.obj";
  if (fs::exists(path)) return path;
  std::ofstream(KitFolder() / "big.mtl") << "newmtl Grid\nKd 0.8 0.8 0.8\nmap_Kd grid.png\n";
  std::ofstream(KitFolder() / "grid.png") << "png";
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs("mtllib big.mtl\no Grid\nusemtl Grid\n", out);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      std::fprintf(out, "v %d %d 0\n", c, r);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      std::fprintf(out, "vt %g %g\n", double(c) / (kColumns - 1), double(r) / (kRows - 1));
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      // OBJ counts vertices from 1, hence the + 1. The first cell has a = 1, b = 2, d = 1002, e =
      // 1003 and gives the faces 1 2 1003 and 1 1003 1002. Texture coordinates were written in
      // vertex order, so one number serves for both.
      const int a = r * kColumns + c + 1, b = a + 1, d = a + kColumns, e = d + 1;
      std::fprintf(out, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, e, e, a, a, e, e, d, d);
    }
  std::fclose(out);
  return path;
}

// Builds in memory the same grid as ObjFile, but lying in the XZ plane: row r is at z = -r. With
// that sign the triangles below keep their counter-clockwise order seen from above, so their
// normals point to +Y.
KFbxScene* GridScene(KFbxKitManager* manager) {
  KFbxScene* scene = KFbxScene::Create(manager, "grid");
  KFbxNode* node = KFbxNode::Create(scene, "Grid");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  mesh->InitControlPoints(kRows * kColumns);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      mesh->SetControlPointAt(KFbxVector4(c, 0, -r), r * kColumns + c);
  // GetLayer(0) is used below for the UVs and the textures, so a layer has to exist first.
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  auto* uvs = KFbxLayerElementUV::Create(mesh, "");
  // With this pair of modes, entry i of the array belongs to control point i. The array therefore
  // has as many entries as the mesh has control points and uses the same index.
  uvs->SetMappingMode(KFbxLayerElement::eByControlPoint);
  uvs->SetReferenceMode(KFbxLayerElement::eDirect);
  uvs->GetDirectArray().SetCount(kRows * kColumns);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const KFbxVector2 uv(double(c) / (kColumns - 1), double(r) / (kRows - 1));
      uvs->GetDirectArray().SetAt(r * kColumns + c, &uv, 13);
    }
  mesh->GetLayer(0)->SetUVs(uvs);
  auto* textures = KFbxLayerElementTexture::Create(mesh, "");
  // One index entry serves the whole mesh. Its value 0 refers to the first texture added to the
  // mesh, which is the one added below.
  textures->SetMappingMode(KFbxLayerElement::eAllSame);
  textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int zero = 0;
  textures->GetIndexArray().Add(&zero, 10);
  mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "grid");
  texture->SetFileName((KitFolder() / "grid.png").c_str());
  mesh->AddTexture(texture);
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      // Control points count from 0, unlike in the OBJ file: the first cell gives the triangles 0
      // 1 1002 and 0 1002 1001.
      const int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
      const int triangles[2][3] = {{a, b, e}, {a, e, d}};
      for (const auto& tri : triangles) {
        mesh->BeginPolygon(0, 0);
        for (int k = 0; k < 3; ++k)
          mesh->AddPolygon(tri[k]);
        mesh->FinishPolygon();
      }
    }
  node->SetNodeAttribute(mesh);
  node->AddMaterial(KFbxSurfaceLambert::Create(scene, "Grid"));
  scene->GetRootNode()->AddChild(node);
  return scene;
}

void Report(benchmark::State& state, const std::string& name, bool ok, double seconds, double peakMB,
            const fs::path& file, const char* reference) {
  // A failed run must leave before file_size, which throws if the file is missing. It also stores
  // no time, so no later ratio is based on it.
  if (!ok) {
    state.SkipWithError("run failed");
    return;
  }
  KitTimes()[name] = seconds;
  state.counters["seconds"] = seconds;
  state.counters["peak_MB"] = peakMB;
  const double mb = double(fs::file_size(file)) / (1024.0 * 1024.0);
  state.counters["file_MB"] = mb;
  state.counters["MB_per_s"] = mb / seconds;
  // For example, a peak of 180 MB on a file of 60 MB gives 3.
  state.counters["peak_per_file"] = peakMB / mb;  // goal for our read: <= 3
  // The ratio appears only if the reference has already succeeded in this process. A value of 0.5
  // means that our run took half of its time.
  auto found = reference ? KitTimes().find(reference) : KitTimes().end();
  if (found != KitTimes().end() && found->second > 0) state.counters["ratio_to_assimp"] = seconds / found->second;
}

void BM_AssimpExport(benchmark::State& state) {
  // Called before the loop, so writing the OBJ file is not part of the measurement.
  const fs::path obj = ObjFile();
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    const bool ok =
        RunProgram({"/usr/bin/assimp", "export", obj.string(), (KitFolder() / "assimp.3ds").string()}, seconds, peak);
    Report(state, "assimp-export", ok, seconds, peak, KitFolder() / "assimp.3ds", nullptr);
  }
}

void BM_KitWrite(benchmark::State& state) {
  // Called for its side effect: it creates the grid.png that the scene's texture names, even when
  // this benchmark runs alone.
  ObjFile();
  const fs::path out = KitFolder() / "kit.3ds";
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    const bool ok = formats_bench::RunInChild(
        [&] {
          KFbxKitManager* manager = KFbxKitManager::Create();
          KFbxScene* scene = GridScene(manager);
          // The clock starts after the scene is built, so the seconds cover only creating the
          // writer, opening the file and writing. The peak is that of the child and includes the
          // scene. A negative result stands for a failed write.
          const auto start = std::chrono::steady_clock::now();
          KFbx3dsWriter writer(manager, 0);
          if (!writer.OpenOutput(out.c_str()) || !writer.WriteDocument(scene)) return -1.0;
          return formats_bench::SecondsSince(start);
        },
        seconds, peak);
    Report(state, "kit-write", ok, seconds, peak, out, "assimp-export");
  }
}

void BM_AssimpInfo(benchmark::State& state) {
  const fs::path file = KitFolder() / "kit.3ds";
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    // The file comes from BM_KitWrite. If it is missing, the && stops before the program starts
    // and Report marks the run as failed.
    const bool ok = fs::exists(file) && RunProgram({"/usr/bin/assimp", "info", file.string()}, seconds, peak);
    Report(state, "assimp-info", ok, seconds, peak, file, nullptr);
  }
}

void BM_KitRead(benchmark::State& state) {
  const fs::path file = KitFolder() / "kit.3ds";
  for (auto _ : state) {
    double seconds = 0, peak = 0;
    const bool ok = fs::exists(file) && formats_bench::RunInChild(
                                            [&] {
                                              KFbxKitManager* manager = KFbxKitManager::Create();
                                              // Here the clock covers creating the scene, opening
                                              // the file and reading it, but not creating the
                                              // manager. The return value is computed before the
                                              // reader is destroyed, so its cleanup is not
                                              // counted.
                                              const auto start = std::chrono::steady_clock::now();
                                              KFbxScene* scene = KFbxScene::Create(manager, "back");
                                              KFbx3dsReader reader(manager, 0);
                                              if (!reader.OpenFileByName(file.c_str()) || !reader.ReadDocument(scene))
                                                return -1.0;
                                              return formats_bench::SecondsSince(start);
                                            },
                                            seconds, peak);
    Report(state, "kit-read", ok, seconds, peak, file, "assimp-info");
  }
}

}  // namespace

// Benchmarks run in the order of registration by default, and this order matters: the export gives
// the reference time for the write, the write produces the file for both reads, and assimp's read
// gives the reference time for ours. One iteration is enough because the counters carry the
// child's own figures.
BENCHMARK(BM_AssimpExport)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpInfo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitRead)->Iterations(1)->Unit(benchmark::kMillisecond);
