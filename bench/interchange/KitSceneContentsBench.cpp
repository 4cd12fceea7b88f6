// A scene of 10,000 and 100,000 nodes under its root node, alternately with
// camera and marker attributes: build, GetNode over every node, FindNode of
// the last name, Clear, then, refilled, DestroyWithContents, each in
// processor time per node. The peer of the 100,000 run is the 10,000 run
// measured in the same process: "ratio" is the large run's total time over
// the small one's (near 10 when every step is linear), and "destroy_ratio"
// the same for DestroyWithContents alone.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

double ContentsCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double gContentsSmallTotal = 0.0, gContentsSmallDestroy = 0.0;

void FillCameraScene(KFbxScene* scene, int count) {
  KFbxNode* root = scene->GetRootNode();
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "n%d", i);
    KFbxNode* node = KFbxNode::Create(scene, name);
    if (i % 2)
      node->SetNodeAttribute(KFbxCamera::Create(scene, name));
    else
      node->SetNodeAttribute(KFbxMarker::Create(scene, name));
    root->AddChild(node);
  }
}

void SceneContents(benchmark::State& state) {
  const int count = int(state.range(0));
  double build = 0, getNode = 0, find = 0, clear = 0, destroy = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    double start = ContentsCpuNow();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    FillCameraScene(scene, count);
    build += ContentsCpuNow() - start;

    start = ContentsCpuNow();
    const int nodes = scene->GetNodeCount();
    long found = 0;
    for (int i = 0; i < nodes; ++i)
      found += scene->GetNode(i) != nullptr;
    getNode += ContentsCpuNow() - start;
    if (nodes != count + 1 || found != nodes) state.SkipWithError("the scene lost nodes");

    char name[32];
    std::snprintf(name, sizeof(name), "n%d", count - 1);
    start = ContentsCpuNow();
    benchmark::DoNotOptimize(scene->FindNode(KString(name)));
    find += ContentsCpuNow() - start;

    start = ContentsCpuNow();
    scene->Clear();
    clear += ContentsCpuNow() - start;
    if (scene->GetNodeCount() != 1) state.SkipWithError("Clear left nodes");

    FillCameraScene(scene, count);
    const int objects = manager->GetObjectCount();
    start = ContentsCpuNow();
    scene->DestroyWithContents();
    destroy += ContentsCpuNow() - start;
    if (manager->GetObjectCount() > objects - 2 * count) state.SkipWithError("objects were left behind");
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
  if (count == 10000) {
    gContentsSmallTotal = total;
    gContentsSmallDestroy = destroy / runs;
  } else if (gContentsSmallTotal > 0.0) {
    state.counters["ratio"] = total / gContentsSmallTotal;
    state.counters["destroy_ratio"] = destroy / runs / gContentsSmallDestroy;
  }
}
BENCHMARK(SceneContents)->ArgNames({"nodes"})->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
