// Rename type 3 then type 7 over 10,000 and 100,000 nodes whose names come
// from a pool a tenth as large (each name about ten times, a third of them
// with letters of another case), and the unit conversion (metres to
// centimetres) of the FBX benchmarks' node scene of as many nodes (under
// its root node, alternately with marker and null attributes). Times
// are processor time per node; the peer of each 100,000 run is the 10,000
// run of the same kind in this process: "ratio" is the large run's total
// over the small one's, near 10 when the work is linear.

#include "bench/interchange/KitFbxBenchScenes.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/conversion/KFbxUnitConversion.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

double ConversionBenchCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double gSmallRename = 0.0, gSmallUnits = 0.0;

void RenameRoundTrip(benchmark::State& state) {
  const int count = int(state.range(0));
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = "Node" + std::to_string(random() % unsigned(count / 10));
    if (random() % 3 == 0)
      for (char& c : name)
        if (random() % 2) c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    names.push_back(name);
  }
  double encode = 0, decode = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    std::vector<KFbxNode*> nodes;
    for (const std::string& name : names) {
      nodes.push_back(KFbxNode::Create(scene, name.c_str()));
      scene->GetRootNode()->AddChild(nodes.back());
    }
    KFbxSceneRenamer renamer(scene);
    double start = ConversionBenchCpuNow();
    renamer.RenameFor(3);
    encode += ConversionBenchCpuNow() - start;
    start = ConversionBenchCpuNow();
    renamer.RenameFor(7);
    decode += ConversionBenchCpuNow() - start;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (names[i] != nodes[i]->GetName()) {
        state.SkipWithError("a name was not restored");
        break;
      }
    manager->Destroy();
  }
  const double runs = double(state.iterations());
  state.counters["encode_ns"] = encode * 1e9 / double(count) / runs;
  state.counters["decode_ns"] = decode * 1e9 / double(count) / runs;
  const double total = (encode + decode) / runs;
  if (count == 10000)
    gSmallRename = total;
  else if (gSmallRename > 0.0)
    state.counters["ratio"] = total / gSmallRename;
}
BENCHMARK(RenameRoundTrip)->ArgNames({"nodes"})->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void UnitConversion(benchmark::State& state) {
  const int count = int(state.range(0));
  double convert = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    KFbxScene* scene = kitfbxbench::NodeScene(manager, count);
    KFbxUnitScale metres;
    metres.scaleFactor = 100.0;
    scene->GetGlobalSettings()->SetSystemUnit(metres);
    KFbxNode* root = scene->GetRootNode();
    const double start = ConversionBenchCpuNow();
    KFbxSceneUnitScale(1.0, 1.0).ConvertScene(scene);
    convert += ConversionBenchCpuNow() - start;
    double check[3] = {0, 0, 0};
    root->GetChild(0)->LclScaling.GetValue(check, eKFbxVector);
    if (check[0] != 100.0) state.SkipWithError("the scene was not converted");
    manager->Destroy();
  }
  const double total = convert / double(state.iterations());
  state.counters["convert_ns"] = total * 1e9 / double(count);
  if (count == 10000)
    gSmallUnits = total;
  else if (gSmallUnits > 0.0)
    state.counters["ratio"] = total / gSmallUnits;
}
BENCHMARK(UnitConversion)->ArgNames({"nodes"})->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
