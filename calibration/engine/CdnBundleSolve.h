// One bundle adjustment over a calibration engine's graph, and the walk over
// the observations that feeds it and the mean-residual statistics.
//
// Each Solve keeps its run's state (the minimiser, the column maps of the
// analytic Jacobian, the evaluation plan) to itself: adjustments over
// different engines may run at once on several threads.
#pragma once

#include "calibration/engine/CdnCalibEngine.h"
#include "calibration/engine/CdnMapFuncObject.h"

#include <list>
#include <set>

namespace zp {
inline namespace calibration {

// Receives each used observation's residual node.
using CdnResidualFunctor = CdnMapMapFuncObject<int, int, CdnENode*>;

// Appends each node to `target`.
class CdnMapMapPushBack : public CdnResidualFunctor {
public:
  explicit CdnMapMapPushBack(std::vector<CdnENode*>* target) : target(target) {}
  void operator()(int, int, CdnENode* node) override { target->push_back(node); }
  std::vector<CdnENode*>* target;
};

// Evaluates each node and accumulates the count and sum of residual
// lengths; with `release` the node drops its self-reference afterwards.
class CdnMapMapCumulateResidual : public CdnResidualFunctor {
public:
  void operator()(int pointId, int shotId, CdnENode* node) override;
  int* count = nullptr;
  double* sum = nullptr;
  bool release = false;
};

// Walks the usable observations between shots and points, creating a
// residual node per pair (or taking it from the secondary store).
struct CdnMapMapTraversal {
  const CdnObservationStore* observations = nullptr;
  const CdnResidualStore* secondaryObservations = nullptr;
  const CdnCovarianceStore* covarianceStore = nullptr;
  CdnENodeCompositeMap* shots = nullptr;
  CdnENodeCompositeMap* points = nullptr;
  CdnResidualFunctor* functor = nullptr;
  CdnCalibEngine* engine = nullptr;
  bool weighted = true;
  // The image residuals of rectilinear shots get no node each: the functor
  // receives one entry standing for each run of consecutive ones, which the
  // bundle run evaluates from the stores (and replaces by the usual nodes
  // when a reader goes through the graph). Weighted walks without the
  // secondary store only.
  bool deferObservationChildren = false;

  void Traverse(const std::set<int>& shotIds, const std::set<int>& pointIds, const std::set<int>& freeShots,
                const std::set<int>& freePoints, std::list<int>* usedPoints);
};

// New reprojection residual of observation (shot, point), reading the
// stores' backward maps, holding a reference on itself; with an engine it
// takes the engine's Huber threshold.
CdnENode* CdnMakeObservationResidual(const CdnObservationStore& observations, const CdnCovarianceStore* covariances,
                                     CdnNodeShot* shot, CdnENode* point, int pointId, int shotId,
                                     const CdnCalibEngine* engine);

// Mean length of the residuals of the usable observations; -1 when none.
double MeanObservationResidual(const CdnObservationStore& observations, const CdnResidualStore* secondary,
                               const CdnCovarianceStore* covariances, CdnENodeCompositeMap* shots,
                               CdnENodeCompositeMap* points, const std::set<int>& shotIds,
                               const std::set<int>& pointIds, bool weighted);

struct CdnBundleSolve {
  CdnObservationStore* observations = nullptr;
  CdnResidualStore* secondaryObservations = nullptr;
  CdnCovarianceStore* covarianceStore = nullptr;
  CdnENodeCompositeMap* shots = nullptr;
  CdnENodeCompositeMap* points = nullptr;
  CdnCalibEngine* engine = nullptr;
  // Outcome of the last sparse iteration (iterations 0 when the dense path
  // ran).
  CdnSparseLMStatistics sparseStatistics;
  // Wall times of the last Solve outside the minimiser's phases, in
  // seconds: the walk over the observations and the parameter collection
  // before the run, building the evaluation plan (part of the first
  // evaluation) and releasing the run's residuals afterwards.
  double setupSeconds = 0.0, planSeconds = 0.0, teardownSeconds = 0.0;
  // Invalidating the nodes above the inputs before each evaluation (part
  // of the evaluations' time).
  double invalidationSeconds = 0.0;
  // Every residual goes through its node, none straight from its camera's
  // model (for comparison: the values are the same).
  bool evaluateThroughGraph = false;

  // The minimiser's answer (CdnEMinimizer::Result).
  int Solve(const std::set<int>& shotIds, const std::set<int>& pointIds, const std::set<int>& freeShots,
            const std::set<int>& freePoints, double tolerance, CdnBundleFlag flag);
  int SolveWithoutJacobian(const std::set<int>& shotIds, const std::set<int>& pointIds, const std::set<int>& freeShots,
                           const std::set<int>& freePoints, double tolerance, CdnBundleFlag flag);
};

// A run over the engine's stores and maps (the secondary store only when
// the engine uses it).
CdnBundleSolve CdnBundleSolveOver(CdnCalibEngine& engine);

// Image residuals of plain kind are evaluated straight from their
// camera's model, with the values their nodes give; `graph` sends every
// residual through its node instead (for comparison) from the next
// evaluation of `run` on, the minimiser a Solve is running (as its
// callback sees it; any other is left alone). The run's residual and
// Jacobian functions are its members residualFunction, sparseJacobian and
// denseJacobian.
void CdnBundleEvaluateThroughGraph(CdnEMinimizer& run, bool graph);

}  // namespace calibration
}  // namespace zp
