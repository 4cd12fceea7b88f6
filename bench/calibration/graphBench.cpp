// 400 residuals over 5 shots sharing intrinsics. Graph: a shared leaf
// changes and every residual is brought up to date and differentiated, or a
// valid graph is read again. Floor: the same residuals straight from the
// camera records, with no graph in between.
#include "GraphFixtures.h"
#include "SyntheticScene.h"

#include "geometry/camera/ReprojectionResidual.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace zp;

using namespace calibtest;

namespace {

// Builds a calibration graph from a synthetic scene and times the reading of its residuals with
// and without the graph's help. The Graph constructor wires shots, points and residuals in one go,
// and each benchmark makes its own Graph before its timed loop. The update benchmark goes through
// the shared focal leaf, the read benchmark through nodes that are already valid, and the floor
// uses only the scene records listed in used.
struct Graph {
  SyntheticScene scene;
  FixedDevice device{4000, 3000};
  ObservationStore store;
  // Declared after device, so it is destroyed first: the shots were given that member's address.
  std::unique_ptr<CdnENodeCompositeMap> roots = std::make_unique<CdnENodeCompositeMap>();
  std::vector<CdnENodeResidualProj*> residuals;
  // Points into scene.observations, so that vector must not change once the constructor has filled
  // this list.
  std::vector<const Observation*> used;
  CdnENodeLeaf<double>* focal = nullptr;

  Graph() {
    SceneOptions options;
    options.type = kCameraTypeRectilinearP234Inverse;
    options.k[0] = 0.01;
    options.arcDegrees = 40.0;
    scene = MakeSyntheticScene(options);
    std::vector<CdnNodeShot*> shots;
    for (int c = 0; c < 5; ++c) {
      auto* shot = new CdnNodeShot(options.type, false, c);
      shot->SetDevice(&device);
      InstallCameraChildren(shot, scene.cameras[c]);
      // Comes after InstallCameraChildren so that shot 0's nodes are the last ones set in these
      // slots of shots 1 to 4.
      if (c > 0)
        for (int slot = CdnENodeCamera::kPrincipalPoint; slot <= CdnENodeCamera::kDistortion; ++slot)
          shot->SetChild(slot, shots[0]->GetChild(slot));
      shots.push_back(shot);
    }
    focal = dynamic_cast<CdnENodeLeaf<double>*>(shots[0]->GetChild(CdnENodeCamera::kFocal));
    std::vector<CdnENode_s3*> points;
    for (const CdnVect3<double>& p : scene.points)
      points.push_back(MakePointNode(p));
    std::vector<int> perCamera(5, 0);
    for (const Observation& o : scene.observations) {
      // Accepts counts 0 to 79, the first 80 observations of each camera: 5 x 80 = 400 residuals
      // when every camera has that many.
      if (perCamera[o.camera]++ >= 80) continue;
      store.pixels[o.camera][o.point] = o.pixel;
      residuals.push_back(MakeProjResidual(shots[o.camera], points[o.point], store, o.camera, o.point));
      // The size is read after push_back, so child numbers start at 1.
      roots->SetChild(static_cast<int>(residuals.size()), residuals.back());
      used.push_back(&o);
    }
    // A point whose observations were all past the cap has no father and is not reachable from
    // roots.
    for (CdnENode_s3* p : points)
      if (p->GetFathers().empty()) delete p;
  }
};

void BM_GraphUpdateAndJacobianAfterSharedChange(benchmark::State& state) {
  Graph g;
  double j[32], sum = 0.0;
  double value = *g.focal->GetValue();
  for (auto _ : state) {
    // Each round sets a different number, yet the drift stays small: about 10.5% after a million
    // rounds.
    value *= 1.0000001;
    g.focal->SetValue(value);
    for (CdnENodeResidualProj* r : g.residuals) {
      r->Update();
      r->ComputeJacobian(j);
      sum += j[9];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * g.residuals.size());
}
BENCHMARK(BM_GraphUpdateAndJacobianAfterSharedChange);

void BM_GraphReadValid(benchmark::State& state) {
  Graph g;
  // Brings the graph up to date before timing, so the loop does not pay for the first evaluation.
  g.roots->Update();
  double sum = 0.0;
  for (auto _ : state)
    for (CdnENodeResidualProj* r : g.residuals) {
      r->Update();
      sum += r->GetValue()->x;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * g.residuals.size());
}
BENCHMARK(BM_GraphReadValid);

// Floor: residual values from the records alone.
void BM_FloorRecordResiduals(benchmark::State& state) {
  Graph g;
  double sum = 0.0;
  for (auto _ : state)
    for (const Observation* o : g.used) {
      const double pixel[2] = {o->pixel.x, o->pixel.y};
      sum += ReprojectionResidual(g.scene.cameras[o->camera], pixel, g.scene.points[o->point]).x;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * g.used.size());
}
BENCHMARK(BM_FloorRecordResiduals);

}  // namespace
