// Curve node evaluation and layer merge.
//
// NodeRotationThreeLayers: a rotation node (X, Y, Z) with two layers above its
// base, evaluated at rising times with quaternion interpolation off and in
// slerp mode, at 250k, 500k and 1M evaluations (time per evaluation should
// stay flat: linear); the peer evaluates the nine curves plainly. The cached
// variant repeats one time through the node cache.
//
// NodeMergeTwoLayers: two 3-channel layers of 10,000 keys over ten minutes,
// merged at the 30 fps period over 2.5, 5 and 10 minutes (time per sampled
// second should stay flat); the peer samples and composes the same layers
// without writing curves.

#include "interchange/animation/KFCurveNodeLayerMath.h"

#include <benchmark/benchmark.h>

namespace {

const KTime kBenchFrame(46186158000LL / 30);

KFCurveNode* BuildLayeredNode(const char* type, int keys, double seconds) {
  KFCurveNode* node = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find(type), "N");
  node->CreateMissingCurves();
  node->EnsureLayer(1);
  if (node->GetLayerType() == 2) node->EnsureLayer(2);
  int salt = 0;
  for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer())
    for (int c = 0; c < 3; ++c) {
      KFCurve* curve = layer->GetChildAt(c)->GetKFCurve();
      ++salt;
      for (int k = 0; k < keys; ++k) {
        KTime t;
        t.SetSeconds(seconds * k / keys);
        curve->AppendKey(t, float((k * 7 + salt * 13) % 90));
      }
    }
  return node;
}

void NodeRotationThreeLayers(benchmark::State& state, int mode, bool peer) {
  KFCurveInitializePools();
  {
    KFCurveNode* node = BuildLayeredNode("Lcl Rotation", 2000, 100.0);
    node->SetQuaternionInterpolation(mode);
    KFCurve* curves[9];
    int n = 0;
    for (KFCurveNode* layer = node; layer; layer = layer->GetNextLayer())
      for (int c = 0; c < 3; ++c)
        curves[n++] = layer->GetChildAt(c)->GetKFCurve();
    const int64_t count = state.range(0);
    const int64_t step = KTime::kOneSecond * 100 / count;
    for (auto _ : state) {
      double out[3];
      double sum = 0.0;
      for (int64_t i = 0; i < count; ++i) {
        const KTime t(i * step);
        if (peer) {
          for (KFCurve* curve : curves)
            sum += curve->Evaluate(t);
        } else {
          node->Evaluate(out, t);
          sum += out[0];
        }
      }
      benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    KFCurveNode::Destroy(node);
  }
  KFCurveReleasePools();
}

void NodeRotationThreeLayersOff(benchmark::State& state) { NodeRotationThreeLayers(state, 0, false); }
void NodeRotationThreeLayersSlerp(benchmark::State& state) { NodeRotationThreeLayers(state, 2, false); }
void NodeRotationNineCurvesPeer(benchmark::State& state) { NodeRotationThreeLayers(state, 0, true); }
BENCHMARK(NodeRotationThreeLayersOff)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(NodeRotationThreeLayersSlerp)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(NodeRotationNineCurvesPeer)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void NodeRotationCachedRepeat(benchmark::State& state) {
  KFCurveInitializePools();
  {
    KFCurveNode* node = BuildLayeredNode("Lcl Rotation", 2000, 100.0);
    node->SetQuaternionInterpolation(2);
    const KTime t(KTime::kOneSecond * 50 + 7);
    for (auto _ : state) {
      double out[3];
      for (int i = 0; i < 1000000; ++i)
        node->EvaluateWithCache(out, t);
      benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    KFCurveNode::Destroy(node);
  }
  KFCurveReleasePools();
}
BENCHMARK(NodeRotationCachedRepeat)->Unit(benchmark::kMillisecond);

void NodeMergeTwoLayers(benchmark::State& state, bool peer) {
  KFCurveInitializePools();
  {
    KFCurveNode* node = BuildLayeredNode("Lcl Translation", 10000, 600.0);
    KFCurveNode* output = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find("Lcl Translation"), "O");
    KTime stop;
    stop.SetSeconds(double(state.range(0)));
    for (auto _ : state) {
      if (peer) {
        double sum = 0.0;
        for (KTime t(0); !(t > stop); t += kBenchFrame) {
          double values[3] = {0, 0, 0};
          KFCurveNodeEvaluateLayers(*node, values, t, nullptr, 0);
          sum += values[0];
        }
        benchmark::DoNotOptimize(sum);
      } else {
        KFCurveNodeMergeLayers(*node, nullptr, 0, 0, 0, KTime(0), stop, kBenchFrame, output);
      }
    }
    state.counters["seconds"] = double(state.range(0));
    KFCurveNode::Destroy(output);
    KFCurveNode::Destroy(node);
  }
  KFCurveReleasePools();
}

void NodeMergeTwoLayersMerge(benchmark::State& state) { NodeMergeTwoLayers(state, false); }
void NodeMergeTwoLayersSamplingPeer(benchmark::State& state) { NodeMergeTwoLayers(state, true); }
BENCHMARK(NodeMergeTwoLayersMerge)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(NodeMergeTwoLayersSamplingPeer)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
