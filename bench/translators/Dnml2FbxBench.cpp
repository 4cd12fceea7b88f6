// Dnml2Fbx on a textured grid OBJ of about 1M, 2M and 4M triangles: the
// phases in process (document, preparation, OBJ statements, materials,
// meshes, ASCII FBX write), then the program itself (wall time, peak
// resident size) beside "assimp export big.obj big.fbx -ffbxa" on the same
// files. Each doubling should cost at most 2.2 times; the goal is to be
// faster than assimp. The summary after the run gives the ratios.
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/scene/generated/CdnmlElements.h"
#include "documents/xml/CxmlFormatter.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/scene/document/KFbxScene.h"
#include "translators/fbx/CFbxExporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zp;

namespace {

namespace fs = std::filesystem;

// Shared by all benchmarks of the run, so a scale's fixture is built once; main removes the folder
// at the end.
const fs::path kFolder = fs::temp_directory_path() / "dnml2fbx-bench";

// Grid side for scale k: 2 (n - 1)^2 triangles, about k million.
int GridSide(int scale) { return int(std::lround(std::sqrt(scale * 500000.0))) + 1; }

std::string Title(int scale) { return "big" + std::to_string(scale); }

// big<k>.obj / .mtl / _TX/diffuse.png and big<k>.dnml, once per scale.
void MakeFixture(int scale) {
  const std::string title = Title(scale);
  // The .dnml is written last, so its presence stands for the whole set. A run interrupted before
  // that point builds everything again.
  if (fs::exists(kFolder / (title + ".dnml"))) return;
  fs::create_directories(kFolder / (title + "_TX"));
  std::ofstream(kFolder / (title + "_TX/diffuse.png"), std::ios::binary) << "png";
  std::ofstream(kFolder / (title + ".mtl")) << "newmtl ground\nKd 0.5 0.5 0.5\nmap_Kd " << title << "_TX/diffuse.png\n";
  std::FILE* obj = std::fopen((kFolder / (title + ".obj")).c_str(), "w");
  // Scale 1 gives n = 708 and 2 * 707^2 = 999,698 triangles; scale 2 gives 1001 and 2,000,000;
  // scale 4 gives 1415 and 3,998,792.
  const int n = GridSide(scale);
  std::fprintf(obj, "mtllib %s.mtl\n", title.c_str());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      std::fprintf(obj, "v %f %f %f\n", i * 0.01, j * 0.01, std::sin(i * 0.1) * std::cos(j * 0.1));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      std::fprintf(obj, "vt %f %f\n", double(i) / (n - 1), double(j) / (n - 1));
  std::fprintf(obj, "g Terrain\nusemtl ground\n");
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      // OBJ indices start at 1. For n = 708 the first cell has a = 1, b = 2, c = 709, d = 710,
      // giving triangles 1-709-710 and 1-710-2. Positions and texture coordinates were written in
      // the same order, so one index serves both.
      const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
      std::fprintf(obj, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, d, d, a, a, d, d, b, b);
    }
  std::fclose(obj);
  // A minimal document: one time range and one locator with a position. Nothing set here names the
  // OBJ; the two files share just their folder and base name.
  CdnmlDocument document;
  CdnmlProject* project = document.CreateProject();
  project->AddTimeRange()->SetRate(25);
  CdnmlLocator* locator = project->AddLocator();
  locator->SetName(CdnString(u"A"));
  locator->AddPosition();
  std::ofstream out(kFolder / (title + ".dnml"), std::ios::binary);
  CxmlFormatter formatter(out, CxmlEncoding::Utf16);
  formatter.WriteDocument(document);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A status of -1 means no run yet or a child ended by a signal; otherwise it is the exit code.
struct ChildRun {
  double seconds = 0;
  double peakMB = 0;
  int status = -1;
};

// Runs a program to its end inside kFolder. The time includes fork and exec. wait4 reports the
// usage of this one child, where getrusage(RUSAGE_CHILDREN) would give the largest peak of all
// children so far.
ChildRun RunChild(const std::vector<std::string>& argv) {
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The callers pass bare file names, which resolve only from this folder. The child leaves
    // through _exit so that the parent's exit handlers do not run twice; 127 is the shell's code
    // for a command that could not be run.
    if (::chdir(kFolder.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> args;
    // execvp takes non-const pointers and a closing null. The strings belong to argv, which stays
    // alive until the exec replaces the process.
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = SecondsSince(start);
  // Linux reports ru_maxrss in kilobytes.
  run.peakMB = usage.ru_maxrss / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Program name, then scale, to its last run. The inner map is ordered, which lets main compare
// each scale with the one before it.
std::map<std::string, std::map<int, ChildRun>> gRuns;

// Walks the translation in process and times each phase alone. The reported time is the sum of the
// phases, so set-up and teardown between them do not count.
void BM_Dnml2FbxPhases(benchmark::State& state) {
  const int scale = int(state.range(0));
  MakeFixture(scale);
  KFbxFbxWritersInitialize();
  const std::string title = Title(scale);
  std::map<std::string, double> phases;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CdnmlDocument document;
    CdnmlParser parser;
    parser.ParseFile(CdnString::FromUtf8((kFolder / (title + ".dnml")).string()), &document);
    phases["document"] = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    CFbxExporter exporter;
    exporter.Init(&document, CdnString::FromUtf8((kFolder / (title + ".fbx")).string()), TranslatorContent{});
    phases["preparation"] = SecondsSince(start);

    KFbxKitManager* manager = KFbxKitManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    {
      // The block ends the reader before the write is timed and before the manager is destroyed.
      KFbxObjReader reader(manager, 0);
      reader.OpenFileByName((kFolder / (title + ".obj")).c_str());
      reader.ReadDocument(scene);
      // These three come from the reader's own clocks; time it spends outside them, if any, is not
      // in the total.
      phases["obj"] = reader.GetPhaseSeconds().statements;
      phases["materials"] = reader.GetPhaseSeconds().materials;
      phases["mesh"] = reader.GetPhaseSeconds().meshes;
    }

    start = std::chrono::steady_clock::now();
    KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
    // Fallback when no FBX writer's description contains "ascii"; the search is case-sensitive.
    int format = registry->GetNativeWriterFormat();
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
      if (registry->IsFbxWriterFormat(i) &&
          std::string(registry->GetWriterFormatDescription(i)).find("ascii") != std::string::npos) {
        format = i;
        break;
      }
    KFbxExporter* writer = KFbxExporter::Create(manager, "");
    writer->Initialize((kFolder / (title + "-phases.fbx")).c_str(), format, nullptr);
    writer->Export(scene, false);
    // Deleted before the clock is read, so what the exporter does on closing counts as writing.
    writer->Delete();
    phases["write"] = SecondsSince(start);
    manager->Destroy();

    double total = 0;
    for (const auto& [name, seconds] : phases)
      total += seconds;
    state.SetIterationTime(total);
  }
  for (const auto& [name, seconds] : phases)
    state.counters[name + "_s"] = seconds;
  fs::remove(kFolder / (title + "-phases.fbx"));
}

void BM_Dnml2FbxProgram(benchmark::State& state) {
  const int scale = int(state.range(0));
  MakeFixture(scale);
  const std::string title = Title(scale);
  ChildRun run;
  for (auto _ : state) {
    // Relative names, because RunChild changes to kFolder first. The child's wall time is handed
    // over as manual time, as this process only waits.
    run = RunChild({DN_DNML2FBX, title + ".dnml", title + ".fbx"});
    state.SetIterationTime(run.seconds);
  }
  if (run.status != 0) state.SkipWithError("Dnml2Fbx failed");
  state.counters["peak_MB"] = run.peakMB;
  gRuns["Dnml2Fbx"][scale] = run;
  fs::remove(kFolder / (title + ".fbx"));
}

void BM_AssimpExport(benchmark::State& state) {
  const int scale = int(state.range(0));
  MakeFixture(scale);
  const std::string title = Title(scale);
  ChildRun run;
  for (auto _ : state) {
    // The output name differs from Dnml2Fbx's, so neither program finds or overwrites the other's
    // file.
    run = RunChild({"assimp", "export", title + ".obj", title + "-assimp.fbx", "-ffbxa"});
    state.SetIterationTime(run.seconds);
  }
  if (run.status != 0) state.SkipWithError("assimp failed");
  state.counters["peak_MB"] = run.peakMB;
  gRuns["assimp"][scale] = run;
  fs::remove(kFolder / (title + "-assimp.fbx"));
}

// Without UseManualTime the library would report its own clock and ignore SetIterationTime. One
// iteration each, as the large scales take long.
BENCHMARK(BM_Dnml2FbxPhases)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Dnml2FbxProgram)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AssimpExport)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the summary needs gRuns after all benchmarks have
// finished.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-10s %6s %10s %10s %12s\n", "program", "scale", "seconds", "peak MB", "x prev scale");
  for (const auto& [program, runs] : gRuns) {
    const ChildRun* previous = nullptr;
    for (const auto& [scale, run] : runs) {
      // The ratio is cut to four characters, not rounded: 2.137 prints as 2.13. The first scale of
      // a program has no predecessor and prints "-".
      std::printf("%-10s %6d %10.2f %10.1f %12s\n", program.c_str(), scale, run.seconds, run.peakMB,
                  previous ? std::to_string(run.seconds / previous->seconds).substr(0, 4).c_str() : "-");
      previous = &run;
    }
  }
  // A filtered run may lack one program or some scales, so only scales present in both are
  // compared. A value below 1 means Dnml2Fbx was faster.
  if (gRuns.count("Dnml2Fbx") && gRuns.count("assimp"))
    for (const auto& [scale, run] : gRuns["Dnml2Fbx"])
      if (gRuns["assimp"].count(scale))
        std::printf("scale %d: Dnml2Fbx / assimp time %.2f\n", scale, run.seconds / gRuns["assimp"][scale].seconds);
  // The error_code overload does not throw, so a folder that cannot be removed leaves the exit
  // code at 0.
  std::error_code error;
  fs::remove_all(kFolder, error);
  return 0;
}
