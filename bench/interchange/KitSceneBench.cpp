// A scene of 10,000 and 100,000 nodes under its root node, alternately with
// marker and null attributes: build, GetNode over every node, FindNode of the
// last name, Clear, then the scene's recursive destruction, each in processor
// time per node. The peer of the 100,000 run is the 10,000 run measured in the
// same process: "ratio" is the large run's total time over the small one's,
// near 10 when every step is linear.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double gSmallRun = 0.0;

void SceneNodes(benchmark::State& state) {
  const int count = int(state.range(0));
  double build = 0, getNode = 0, find = 0, clear = 0, destroy = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    double start = CpuNow();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    KFbxNode* root = scene->GetRootNode();
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof(name), "n%d", i);
      KFbxNode* node = KFbxNode::Create(scene, name);
      if (i % 2)
        node->SetNodeAttribute(KFbxNull::Create(scene, name));
      else
        node->SetNodeAttribute(KFbxMarker::Create(scene, name));
      root->AddChild(node);
    }
    build += CpuNow() - start;

    start = CpuNow();
    const int nodes = scene->GetNodeCount();
    long named = 0;
    for (int i = 0; i < nodes; ++i)
      named += scene->GetNode(i) != nullptr;
    getNode += CpuNow() - start;
    if (nodes != count + 1 || named != nodes) state.SkipWithError("the scene lost nodes");

    start = CpuNow();
    std::snprintf(name, sizeof(name), "n%d", count - 1);
    benchmark::DoNotOptimize(scene->FindNode(KString(name)));
    find += CpuNow() - start;

    start = CpuNow();
    scene->Clear();
    clear += CpuNow() - start;
    if (scene->GetNodeCount() != 1) state.SkipWithError("Clear left nodes");

    // Refill, then destroy the scene with its content.
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof(name), "n%d", i);
      root->AddChild(KFbxNode::Create(scene, name));
    }
    start = CpuNow();
    scene->Delete(true);
    destroy += CpuNow() - start;
    manager->Destroy();
  }
  const double runs = double(state.iterations());
  const double perNode = 1e9 / double(count) / runs;
  state.counters["build_ns"] = build * perNode;
  state.counters["getnode_ns"] = getNode * perNode;
  state.counters["find_ns"] = find * perNode;
  state.counters["clear_ns"] = clear * perNode;
  state.counters["destroy_ns"] = destroy * perNode;
  const double total = (build + getNode + find + clear + destroy) / runs;
  if (count == 10000)
    gSmallRun = total;
  else if (gSmallRun > 0.0)
    state.counters["ratio"] = total / gSmallRun;
}
BENCHMARK(SceneNodes)->ArgNames({"nodes"})->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
