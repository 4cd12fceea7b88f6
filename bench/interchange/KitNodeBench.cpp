// Scene nodes with marker attributes, 10,000 and 100,000 of them, flat (all
// under one parent) and as a tree of groups of 100 children: build, walk
// (GetChild over every node, a recursive FindChild of the last name) and
// destroy (in one deferred removal, as a scene does, or one Delete at a time
// without it), each in processor time per node, with the heap bytes a node and
// its marker hold and the peak resident size of the process.
// The peer of each 100,000 run is the 10,000 run of the same shape, measured
// in the same process: "ratio" is the time of the large run over that of the
// small one, near 10 for linear code (above about 12 means quadratic work).
// Runs share the process heap: a run after a large one allocates from the
// blocks that one freed, so give one shape per process (--benchmark_filter)
// for ratios that compare like with like.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bytes the allocator has handed out and not taken back (freed memory that a
// later run reuses does not count twice, unlike the resident size).
long HeapBytes() { return long(mallinfo2().uordblks); }

// Peak resident size of the process so far, in bytes (0 when unknown).
long PeakResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof(line), file))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(file);
  return kib * 1024;
}

// Processor time of the process: the machine is shared, wall time is not steady.
struct Clock {
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  }
};
double Seconds(double from) { return Clock::now() - from; }

// Total seconds of the small run of each shape, for the ratio of the large one.
std::map<int, double>& SmallRuns() {
  static std::map<int, double> runs;
  return runs;
}

// shape 0: flat; 1: groups of 100 children under a common root. deferred 1:
// the nodes are deleted inside one deferred removal; 0: one Delete at a time.
void NodesWithMarkers(benchmark::State& state) {
  const int count = int(state.range(0));
  const int shape = int(state.range(1));
  const bool deferred = state.range(2) != 0;
  const int key = shape * 2 + int(deferred);
  double build = 0, walk = 0, destroy = 0;
  long heap = 0;
  for (auto _ : state) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    const long before = HeapBytes();
    auto start = Clock::now();
    std::vector<KFbxNode*> nodes;
    nodes.reserve(size_t(count) + 1);
    KFbxNode* root = KFbxNode::Create(manager, "root");
    KFbxNode* group = root;
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof(name), "n%d", i);
      KFbxNode* node = KFbxNode::Create(manager, name);
      node->SetNodeAttribute(KFbxMarker::Create(manager, name));
      if (shape == 1 && i % 101 == 0) {
        root->AddChild(node);
        group = node;
      } else {
        group->AddChild(node);
      }
      nodes.push_back(node);
    }
    build += Seconds(start);
    heap += HeapBytes() - before;

    start = Clock::now();
    long visited = 0;
    std::vector<KFbxNode*> pending{root};
    while (!pending.empty()) {
      KFbxNode* node = pending.back();
      pending.pop_back();
      const int children = node->GetChildCount();
      for (int i = 0; i < children; ++i) {
        pending.push_back(node->GetChild(i));
        ++visited;
      }
    }
    std::snprintf(name, sizeof(name), "n%d", count - 1);
    benchmark::DoNotOptimize(root->FindChild(name, true));
    walk += Seconds(start);
    if (visited != count) state.SkipWithError("the walk missed nodes");

    // Bulk destruction: the manager drops the objects from its lists once.
    start = Clock::now();
    if (deferred) manager->BeginObjectRemovalBatch();
    for (KFbxNode* node : nodes) {
      if (KFbxNodeAttribute* attribute = node->GetNodeAttribute()) attribute->Delete();
      node->Delete();
    }
    root->Delete();
    if (deferred) manager->EndObjectRemovalBatch();
    if (KFbxKitManager::GetNodeCount(manager) != 0) state.SkipWithError("nodes left in the manager");
    destroy += Seconds(start);
    manager->Destroy();
  }
  const double runs = double(state.iterations());
  const double perNode = 1e9 / double(count) / runs;
  state.counters["build_ns"] = build * perNode;
  state.counters["walk_ns"] = walk * perNode;
  state.counters["destroy_ns"] = destroy * perNode;
  state.counters["heap_B"] = double(heap) / runs / double(count);
  state.counters["peak_rss_MB"] = double(PeakResidentBytes()) / 1e6;
  const double total = (build + walk + destroy) / runs;
  if (count == 10000)
    SmallRuns()[key] = total;
  else if (SmallRuns().count(key))
    state.counters["ratio"] = total / SmallRuns()[key];
}
BENCHMARK(NodesWithMarkers)
    ->ArgNames({"nodes", "tree", "deferred"})
    ->Args({10000, 0, 1})
    ->Args({100000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({100000, 1, 1})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
