// Global transforms of a tree of 1000 groups of 100 nodes (100,000 nodes):
// fresh (every record computed), from the cache (a second pass at the same
// time: one hash lookup per node on the way up, nothing recomputed), and
// after one leaf's property changed (one record recomputed). The floor is
// the plain product of each node's TRS matrix with its parent's, computed
// into an array in the same order.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds one scene tree and measures how long it takes to get the global transforms of all its
// nodes. The same tree serves all four benchmarks, so evaluator state left by one run is still
// there for the next; those that use the evaluator clear it before they measure. Two flat arrays
// mirror the hierarchy, with a parent always stored before its children. The plain product relies
// on that order, while the other benchmarks walk the nodes through the evaluator and compare its
// computation counter before and after.
struct EvaluatorBenchTree {
  KFbxKitManager* manager = nullptr;
  KFbxScene* scene = nullptr;
  std::vector<KFbxNode*> nodes;  // groups first, each followed by its children
  std::vector<int> parents;      // index in nodes, -1 under the root

  EvaluatorBenchTree() {
    manager = KFbxKitManager::Create();
    scene = KFbxScene::Create(manager, "bench");
    for (int g = 0; g < 1000; ++g) {
      KFbxNode* group = KFbxNode::Create(scene, "group");
      Set(group->LclTranslation, g, 0, 0);
      Set(group->LclRotation, 0, g % 90, 0);
      scene->GetRootNode()->AddChild(group);
      // Taken before the push, so it is the group's own index. Each group fills 101 slots: group 2
      // sits at 202 and its children at 203 to 302.
      const int groupIndex = int(nodes.size());
      nodes.push_back(group);
      parents.push_back(-1);
      for (int c = 0; c < 100; ++c) {
        KFbxNode* child = KFbxNode::Create(scene, "child");
        Set(child->LclTranslation, 0, c, 1);
        Set(child->LclScaling, 1, 2, 1);
        group->AddChild(child);
        nodes.push_back(child);
        parents.push_back(groupIndex);
      }
    }
  }
  ~EvaluatorBenchTree() { manager->Destroy(); }
  static void Set(KFbxProperty& property, double x, double y, double z) {
    const double xyz[3] = {x, y, z};
    property.SetValue(xyz, eKFbxVector);
  }
  // Adds up one matrix element per node, which gives callers a single value that depends on all
  // the results.
  double EvaluateAll() {
    double sum = 0.0;
    for (KFbxNode* node : nodes)
      sum += node->EvaluateGlobalTransform().Get(3, 0);
    return sum;
  }
};

// Built on first use, before the caller's timed loop starts, and destroyed at program exit.
EvaluatorBenchTree& BenchTree() {
  static EvaluatorBenchTree tree;
  return tree;
}

void BM_PlainProductFloor(benchmark::State& state) {
  EvaluatorBenchTree& tree = BenchTree();
  std::vector<KFbxAffineMat44> globals(tree.nodes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      const KFbxNode* node = tree.nodes[i];
      double t[3], r[3], s[3];
      // The three property reads are inside the timed loop, so the floor covers them as well as
      // the matrix work.
      node->LclTranslation.GetValue(t, eKFbxVector);
      node->LclRotation.GetValue(r, eKFbxVector);
      node->LclScaling.GetValue(s, eKFbxVector);
      const KFbxAffineMat44 local(KFbxVector4(t[0], t[1], t[2]), KFbxVector4(r[0], r[1], r[2]),
                                  KFbxVector4(s[0], s[1], s[2]));
      // The parent's entry was written earlier in this same pass, because parents come first in
      // the array. Groups have parent -1 and use their local matrix alone, which treats the root
      // as identity.
      globals[i] = tree.parents[i] < 0 ? local : globals[size_t(tree.parents[i])] * local;
    }
    benchmark::DoNotOptimize(globals.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.nodes.size()));
}

void BM_GlobalTransformsFresh(benchmark::State& state) {
  EvaluatorBenchTree& tree = BenchTree();
  KFbxAnimEvaluator* evaluator = tree.scene->GetEvaluator();
  for (auto _ : state) {
    // Clearing happens inside the timed loop, so its cost counts towards the fresh figure.
    evaluator->ClearState();
    benchmark::DoNotOptimize(tree.EvaluateAll());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.nodes.size()));
}

void BM_GlobalTransformsCached(benchmark::State& state) {
  EvaluatorBenchTree& tree = BenchTree();
  KFbxAnimEvaluator* evaluator = tree.scene->GetEvaluator();
  evaluator->ClearState();
  tree.EvaluateAll();
  // Read after the warm-up pass, so the records computed there are left out of the difference. The
  // counter reported below is a total over all iterations, not a figure per pass.
  const int64_t before = evaluator->GetNodeEvaluationCount();
  for (auto _ : state)
    benchmark::DoNotOptimize(tree.EvaluateAll());
  state.counters["recomputed"] = double(evaluator->GetNodeEvaluationCount() - before);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.nodes.size()));
}

void BM_GlobalTransformsAfterOneChange(benchmark::State& state) {
  EvaluatorBenchTree& tree = BenchTree();
  KFbxAnimEvaluator* evaluator = tree.scene->GetEvaluator();
  evaluator->ClearState();
  tree.EvaluateAll();
  const int64_t before = evaluator->GetNodeEvaluationCount();
  double x = 0.0;
  for (auto _ : state) {
    // Index 500 is a leaf: 500 = 4 * 101 + 96, so it is the child with c = 95 in group 4. A group
    // here would affect its 100 children too. Increasing x gives the property a different value on
    // each pass.
    EvaluatorBenchTree::Set(tree.nodes[500]->LclTranslation, x += 1.0, 0, 0);
    benchmark::DoNotOptimize(tree.EvaluateAll());
  }
  // Divides by the passes made, with a lower bound of 1 so that zero iterations can't divide by
  // zero.
  state.counters["recomputed_per_pass"] =
      double(evaluator->GetNodeEvaluationCount() - before) / double(std::max<int64_t>(state.iterations(), 1));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.nodes.size()));
}

BENCHMARK(BM_PlainProductFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalTransformsFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalTransformsCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalTransformsAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
