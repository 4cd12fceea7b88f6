#include "calibration/engine/CdnBundleSolve.h"

#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/graph/CdnENodeFactory.h"
#include "calibration/engine/CdnENodeResidualConstraint.h"
#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/graph/CdnEVisitor.h"

#include <algorithm>
#include <cmath>

namespace {

using ColumnMap = std::map<int, int>;

CdnEMinimizer *g_minimizer = nullptr;
std::map<CdnENode *, std::pair<std::int32_t, double>> *g_accumulators = nullptr;
std::map<CdnENode *, ColumnMap> g_cameraColumns;
std::map<CdnENode *, ColumnMap> g_pointColumns;

bool contains(const std::set<int> &set, int id) { return set.count(id) != 0; }

std::set<int> difference(const std::set<int> &a, const std::set<int> &b) {
  std::set<int> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// Numbers the local parameter leaves of a shot (0-12) or a point (13-15).
ColumnMap columnsOf(CdnENode *node, int firstLocal, const std::map<CdnENode *, int> &numbers) {
  std::list<CdnENode *> leaves;
  CdnEEditableParamCollector collector;
  collector.out = &leaves;
  collector.Visit(node);
  ColumnMap columns;
  int k = firstLocal;
  for (CdnENode *leaf : leaves) {
    auto found = numbers.find(leaf);
    columns[k++] = found == numbers.end() ? -1 : found->second;
  }
  return columns;
}

// Visits each node of `roots` with one collector; answers the count each
// root added.
std::vector<int> collectParams(CdnESharedMiniParamCollector &collector, const std::vector<CdnENode *> &roots,
                               std::list<CdnENode *> &into) {
  std::vector<int> counts;
  collector.out = &into;
  for (CdnENode *root : roots) {
    const size_t before = into.size();
    if (root)
      collector.Visit(root);
    counts.push_back(static_cast<int>(into.size() - before));
  }
  return counts;
}

void readInputs(const std::vector<CdnENode *> &inputs, const double *x) {
  int offset = 0;
  for (CdnENode *input : inputs)
    if (auto *array = dynamic_cast<CdnEDataArrayInterface *>(input)) {
      array->ReadFromArray(x, offset);
      offset += array->GetDimension();
    }
}

// Rows of one residual: per row, column -> value (values only when
// `withValues`).
void residualRows(CdnENode *node, bool withValues, std::vector<std::map<int, double>> &rows) {
  rows.clear();
  auto *residual = dynamic_cast<CdnENodeResidualInterface *>(node);
  if (auto *motion = dynamic_cast<CdnENodeResidualMotionControl *>(node)) {
    rows.resize(motion->GetRowCount());
    if (!motion->IsComplete(nullptr) || rows.empty())
      return;
    std::vector<double> gradient(16 * motion->ids.size(), 0.0);
    if (withValues)
      motion->GetGradient(gradient.data());
    for (size_t i = 0; i < motion->ids.size(); ++i) {
      auto *shot = dynamic_cast<CdnNodeShot *>(motion->shotMap->GetChild(motion->ids[i]));
      if (!shot || !shot->IsInit())
        continue;
      auto found = g_cameraColumns.find(shot);
      if (found == g_cameraColumns.end())
        continue;
      for (const auto &entry : found->second)
        if (entry.second >= 0)
          rows[0][entry.second] = gradient[16 * i + entry.first];
    }
    return;
  }
  if (auto *constraint = dynamic_cast<CdnEConstraintResidual *>(node)) {
    rows.resize(constraint->GetRowCount());
    if (!constraint->IsComplete(nullptr) || rows.empty())
      return;
    std::vector<double> gradient(3 * constraint->ids.size(), 0.0);
    if (withValues)
      constraint->GetGradient(gradient.data());
    for (size_t i = 0; i < constraint->ids.size(); ++i) {
      auto *point = dynamic_cast<CdnENode_s3 *>(constraint->nodeMap->GetChild(constraint->ids[i]));
      if (!point || !point->IsInit())
        continue;
      auto found = g_pointColumns.find(point);
      if (found == g_pointColumns.end() || found->second.empty())
        continue;
      const int c = found->second.begin()->second;
      if (c < 0)
        continue;
      for (int k = 0; k < 3; ++k)
        rows[0][c + k] = gradient[3 * i + k];
    }
    return;
  }
  if (!residual) {
    if (auto *array = dynamic_cast<CdnEDataArrayInterface *>(node))
      rows.resize(array->GetDimension());
    return;
  }
  const int count = residual->GetResidualDimension();
  rows.resize(count);
  double local[3 * 16] = {};
  if (withValues) {
    node->Update();
    residual->ComputeJacobian(local);
  }
  const ColumnMap *cameraColumns = nullptr, *pointColumns = nullptr;
  if (auto found = g_cameraColumns.find(residual->GetCamera()); found != g_cameraColumns.end())
    cameraColumns = &found->second;
  if (auto found = g_pointColumns.find(residual->GetPointNode()); found != g_pointColumns.end())
    pointColumns = &found->second;
  for (int r = 0; r < count; ++r) {
    for (const ColumnMap *columns : {cameraColumns, pointColumns}) {
      if (!columns)
        continue;
      for (const auto &entry : *columns)
        if (entry.second >= 0)
          rows[r][entry.second] = local[r * 16 + entry.first];
    }
  }
}

} // namespace

void CdnMapMapCumulateResidual::operator()(int, int, CdnENode *node) {
  node->Update();
  if (auto *array = dynamic_cast<CdnEDataArrayInterface *>(node)) {
    const int d = array->GetDimension();
    double values[16] = {};
    if (d <= 16) {
      array->WriteToArray(values, 0);
      double squares = 0.0;
      for (int i = 0; i < d; ++i)
        squares += values[i] * values[i];
      ++*count;
      *sum += std::sqrt(squares);
    }
  }
  if (release)
    node->RemoveFather(node);
}

void CdnMapMapTraversal::Traverse(const std::set<int> &shotIds, const std::set<int> &pointIds,
                                  const std::set<int> &freeShots, const std::set<int> &freePoints,
                                  std::list<int> *usedPoints) {
  if (usedPoints)
    usedPoints->clear();
  if (!observations || !shots || !points || !functor)
    return;
  std::set<int> initShots, initPoints;
  for (int id : shotIds)
    if (auto *shot = dynamic_cast<CdnNodeShot *>(shots->GetChild(id)); shot && shot->IsInit())
      initShots.insert(id);
  for (int id : pointIds)
    if (auto *point = dynamic_cast<CdnENode_s3 *>(points->GetChild(id)); point && point->IsInit())
      initPoints.insert(id);
  const std::set<int> fixedShots = difference(shotIds, freeShots);
  const std::set<int> fixedPoints = difference(pointIds, freePoints);

  const auto &byPoint = observations->Backward();
  std::vector<std::pair<size_t, int>> order;
  for (int id : initPoints) {
    auto found = byPoint.find(id);
    order.push_back({found == byPoint.end() ? 0 : found->second.size(), id});
  }
  std::sort(order.begin(), order.end());

  std::map<int, std::map<int, CdnENode *>> filed;
  for (const auto &entry : order) {
    const int p = entry.second;
    auto found = byPoint.find(p);
    if (found == byPoint.end())
      continue;
    CdnENode *point = points->GetChild(p);
    bool any = false;
    for (const auto &obs : found->second) {
      const int s = obs.first;
      if (!initShots.count(s))
        continue;
      CdnENode *node = nullptr;
      if (secondaryObservations) {
        if (!secondaryObservations->Get(s, p, node) || !node)
          continue;
      } else {
        node = CdnMakeObservationResidual(*observations, covarianceStore,
                                          static_cast<CdnNodeShot *>(shots->GetChild(s)), point, p, s, engine);
      }
      filed[p][s] = node;
      any = true;
    }
    if (any && usedPoints && contains(freePoints, p))
      usedPoints->push_back(p);
  }

  const bool fp = freePoints.empty(), fs = freeShots.empty();
  for (const auto &byP : filed) {
    const int p = byP.first;
    const bool pFixed = contains(fixedPoints, p);
    for (const auto &byS : byP.second) {
      const int s = byS.first;
      CdnENode *node = byS.second;
      const bool sFixed = contains(fixedShots, s);
      const bool used = (fp && !sFixed) || (fs && !pFixed) || (!fp && !fs && !(pFixed && sFixed));
      if (!used) {
        if (!secondaryObservations)
          node->RemoveFather(node);
        continue;
      }
      CdnECovariance *covariance = nullptr;
      CdnECovariance saved;
      if (!weighted && covarianceStore && covarianceStore->Get(s, p, covariance) && covariance &&
          (covariance->GetSize() == 2 || covariance->GetSize() == 3)) {
        saved = *covariance;
        *covariance = CdnECovariance(covariance->GetSize(), nullptr);
        node->InvalidateUp();
      } else {
        covariance = nullptr;
      }
      auto *proj = dynamic_cast<CdnENodeResidualProj *>(node);
      const double huber = proj ? proj->GetHuberThreshold() : 0.0;
      const bool plain = secondaryObservations && !engine && proj;
      if (plain) {
        proj->SetHuberThreshold(0.0);
        node->InvalidateUp();
      }
      (*functor)(p, s, node);
      if (plain) {
        proj->SetHuberThreshold(huber);
        node->InvalidateUp();
      }
      if (covariance) {
        *covariance = saved;
        node->InvalidateUp();
      }
    }
  }
}

CdnENode *CdnMakeObservationResidual(const CdnObservationStore &observations, const CdnCovarianceStore *covariances,
                       CdnNodeShot *shot, CdnENode *point, int pointId, int shotId,
                                     const CdnCalibEngine *engine) {
  CdnEExtMapMapAccessor<CdnVect2<double>, int> obs;
  obs.map = &observations.Backward();
  obs.first = pointId;
  obs.second = shotId;
  CdnEObservationNode *observation = CdnCreateObservationNode(obs);
  CdnEExtMapMapAccessor<CdnECovariance *, int> cov;
  cov.map = covariances ? &covariances->Backward() : nullptr;
  cov.first = pointId;
  cov.second = shotId;
  CdnECovarianceNode *covariance = CdnCreateCovarianceNode(cov);
  CdnENode *residual;
  if (dynamic_cast<CdnNodePanoramicShot *>(shot))
    residual = CdnCreatePanoramicProjResidual(shot, observation, point, CdnCreateResidualWeight3(covariance));
  else
    residual = CdnCreateProjResidual(shot, observation, point, CdnCreateResidualWeight2(covariance));
  residual->AddFather(residual);
  if (auto *proj = dynamic_cast<CdnENodeResidualProj *>(residual); proj && engine)
    proj->SetHuberThreshold(engine->huberThreshold);
  return residual;
}

double MeanObservationResidual(const CdnObservationStore &observations, const CdnResidualStore *secondary,
                               const CdnCovarianceStore *covariances, CdnENodeCompositeMap *shots,
                               CdnENodeCompositeMap *points, const std::set<int> &shotIds,
                               const std::set<int> &pointIds, bool weighted) {
  int count = 0;
  double sum = 0.0;
  CdnMapMapCumulateResidual cumulate;
  cumulate.count = &count;
  cumulate.sum = &sum;
  cumulate.release = secondary == nullptr;
  CdnMapMapTraversal traversal;
  traversal.observations = &observations;
  traversal.secondaryObservations = secondary;
  traversal.covarianceStore = covariances;
  traversal.shots = shots;
  traversal.points = points;
  traversal.functor = &cumulate;
  traversal.weighted = weighted;
  traversal.Traverse(shotIds, pointIds, shotIds, pointIds, nullptr);
  return count > 0 ? sum / count : -1.0;
}

// ------------------------------------------------------------------- solve

namespace {

std::vector<CdnENode *> nodesOf(CdnENodeCompositeMap *map, const std::set<int> &ids) {
  std::vector<CdnENode *> nodes;
  for (int id : ids)
    nodes.push_back(map->GetChild(id));
  return nodes;
}

void releaseResiduals(CdnEMinimizer &minimizer, bool secondary) {
  if (secondary)
    return;
  for (CdnENode *node : minimizer.residuals)
    node->RemoveFather(node);
  minimizer.residuals.clear();
}

} // namespace

namespace {

void adopt(CdnENode *node, std::vector<CdnENode *> &residuals) {
  node->AddFather(node);
  residuals.push_back(node);
}

void addRelationResiduals(const CdnBundleSolve &solve, std::vector<CdnENode *> &residuals) {
  if (!solve.engine)
    return;
  std::map<int, CdnPtRelation_Itf *> relations;
  // A driver's relations come from its interface (enabled ones only).
  auto *driver = dynamic_cast<CdnCalibDriver *>(solve.engine);
  if (driver && driver->itf)
    driver->itf->GetPtRelations(relations);
  else
    solve.engine->GetPointRelations(relations);
  for (const auto &entry : relations) {
    CdnPtRelation_Itf *relation = entry.second;
    if (!relation || !relation->IsEnabled())
      continue;
    std::vector<std::int32_t> ids;
    relation->GetPoints(ids);
    switch (relation->GetKind()) {
    case 4: adopt(CdnCreatePlanarResidual(solve.points, ids), residuals); break;
    case 5: adopt(CdnCreateAngularResidual(solve.points, ids), residuals); break;
    case 7:
      adopt(CdnCreateDistanceResidual(solve.points, ids, relation->GetValue() * relation->GetWeight()), residuals);
      break;
    default: break;
    }
  }
}

void addCameraPriors(const CdnBundleSolve &solve, const std::set<int> &freeShots, size_t observationResiduals,
                     std::vector<CdnENode *> &residuals) {
  CdnCalibEngine *engine = solve.engine;
  if (!engine || !engine->constraintsEnabled)
    return;
  std::vector<std::int32_t> ids;
  for (const auto &entry : engine->cameraConstraints)
    if (freeShots.count(entry.first) && entry.second.HasSoftConstraint() &&
        engine->appliedConstraints.count(entry.first))
      ids.push_back(entry.first);
  if (!ids.empty())
    adopt(CdnCreateMotionControlResidual(solve.points, solve.shots, engine, ids,
                                         static_cast<double>(observationResiduals) / 100.0),
          residuals);
}

} // namespace

CdnBundleSolve CdnBundleSolveOver(CdnCalibEngine &engine) {
  CdnBundleSolve solve;
  solve.observations = engine.observations;
  solve.secondaryObservations = engine.useSecondaryObservations ? engine.secondaryObservations : nullptr;
  solve.covarianceStore = engine.extraObservations;
  solve.shots = engine.shots;
  solve.points = engine.points;
  solve.engine = &engine;
  return solve;
}

const std::map<CdnENode *, std::pair<std::int32_t, double>> *CdnCurrentPointStatistics() {
  return g_minimizer ? g_accumulators : nullptr;
}

int CdnBundleSolve::Solve(const std::set<int> &shotIds, const std::set<int> &pointIds, const std::set<int> &freeShots,
                          const std::set<int> &freePoints, double tolerance, int flag) {
  if (engine && !engine->useSparseSolve)
    return SolveWithoutJacobian(shotIds, pointIds, freeShots, freePoints, tolerance, flag);
  CdnEMinimizer minimizer(engine, BundleResiduals, BundleJacobianSparse, CdnSBAStructure{}, BundleJacobianDense);
  minimizer.parameterTolerance = tolerance;
  minimizer.denseVariant = 2;
  if (engine) {
    minimizer.iterationLimit = engine->maxIterations;
    minimizer.parameterBounds = engine->parameterBounds.empty() ? nullptr : &engine->parameterBounds;
    g_accumulators = &engine->constraintAccumulators;
  }

  CdnMapMapPushBack push(&minimizer.residuals);
  CdnMapMapTraversal traversal;
  traversal.observations = observations;
  traversal.secondaryObservations = secondaryObservations;
  traversal.covarianceStore = covarianceStore;
  traversal.shots = shots;
  traversal.points = points;
  traversal.functor = &push;
  traversal.engine = engine;
  traversal.weighted = true;
  std::list<int> usedPoints;
  traversal.Traverse(shotIds, pointIds, freeShots, freePoints, &usedPoints);

  const size_t observationResiduals = minimizer.residuals.size();
  addRelationResiduals(*this, minimizer.residuals);
  addCameraPriors(*this, freeShots, observationResiduals, minimizer.residuals);

  std::vector<CdnENode *> pointNodes;
  for (int id : usedPoints)
    pointNodes.push_back(points->GetChild(id));
  const std::vector<CdnENode *> shotNodes = nodesOf(shots, freeShots);
  std::list<CdnENode *> inputs;
  CdnESharedMiniParamCollector pointCollector, shotCollector, sharedCollector;
  sharedCollector.shared = true;
  for (int c : collectParams(pointCollector, pointNodes, inputs))
    minimizer.structure.structureBlockSizes.push_back(c);
  for (int c : collectParams(shotCollector, shotNodes, inputs))
    minimizer.structure.cameraBlockSizes.push_back(c);
  std::vector<CdnENode *> sharedRoots = shotNodes;
  sharedRoots.insert(sharedRoots.end(), pointNodes.begin(), pointNodes.end());
  for (int c : collectParams(sharedCollector, sharedRoots, inputs))
    minimizer.structure.extraCount += c;
  minimizer.structure.camerasFirst = 0;
  minimizer.inputs.assign(inputs.begin(), inputs.end());

  std::map<CdnENode *, int> numbers;
  int number = 0;
  for (CdnENode *input : minimizer.inputs)
    numbers[input] = number++;
  g_cameraColumns.clear();
  g_pointColumns.clear();
  for (int id : freeShots)
    if (CdnENode *shot = shots->GetChild(id))
      g_cameraColumns[shot] = columnsOf(shot, 0, numbers);
  for (int id : freePoints)
    if (CdnENode *point = points->GetChild(id))
      g_pointColumns[point] = columnsOf(point, 13, numbers);

  g_minimizer = &minimizer;
  const int result = minimizer.Run();
  sparseStatistics = minimizer.GetSparseStatistics();
  releaseResiduals(minimizer, secondaryObservations != nullptr);
  g_minimizer = nullptr;
  return result;
}

int CdnBundleSolve::SolveWithoutJacobian(const std::set<int> &shotIds, const std::set<int> &pointIds,
                                         const std::set<int> &freeShots, const std::set<int> &freePoints,
                                         double tolerance, int) {
  CdnEMinimizer minimizer(engine, BundleResiduals, nullptr, CdnSBAStructure{}, nullptr);
  minimizer.parameterTolerance = tolerance;
  minimizer.denseVariant = 2;
  if (engine) {
    minimizer.iterationLimit = engine->maxIterations;
    minimizer.parameterBounds = engine->parameterBounds.empty() ? nullptr : &engine->parameterBounds;
  }
  CdnMapMapPushBack push(&minimizer.residuals);
  CdnMapMapTraversal traversal{observations, secondaryObservations, covarianceStore, shots, points, &push, engine,
                               true};
  traversal.Traverse(shotIds, pointIds, freeShots, freePoints, nullptr);
  const size_t observationResiduals = minimizer.residuals.size();
  addRelationResiduals(*this, minimizer.residuals);
  addCameraPriors(*this, freeShots, observationResiduals, minimizer.residuals);
  std::list<CdnENode *> inputs;
  const std::vector<CdnENode *> pointNodes = nodesOf(points, freePoints), shotNodes = nodesOf(shots, freeShots);
  for (const std::vector<CdnENode *> *roots : {&pointNodes, &shotNodes}) {
    CdnESharedMiniParamCollector clear, set;
    set.shared = true;
    collectParams(clear, *roots, inputs);
    collectParams(set, *roots, inputs);
  }
  minimizer.inputs.assign(inputs.begin(), inputs.end());
  g_accumulators = engine ? &engine->constraintAccumulators : nullptr;
  g_minimizer = &minimizer;
  const int result = minimizer.Run();
  releaseResiduals(minimizer, secondaryObservations != nullptr);
  g_minimizer = nullptr;
  return result;
}

void BundleResiduals(int m, int n, const double *x, double *fvec) {
  CdnEMinimizer *minimizer = g_minimizer;
  if (!minimizer)
    return;
  if (minimizer->stopRequested) {
    const double *savedF = minimizer->GetSavedResiduals();
    const double *savedX = minimizer->GetSavedParameters();
    if (savedF)
      std::copy(savedF, savedF + m, fvec);
    if (savedX)
      for (int i = 0; i < n; ++i)
        fvec[i] += x[i] - savedX[i];
    return;
  }
  readInputs(minimizer->inputs, x);
  std::set<CdnENode *> met;
  int offset = 0;
  for (CdnENode *node : minimizer->residuals) {
    node->Update();
    auto *array = dynamic_cast<CdnEDataArrayInterface *>(node);
    if (!array)
      continue;
    array->WriteToArray(fvec, offset);
    const int d = array->GetDimension();
    if (auto *proj = dynamic_cast<CdnENodeResidualProj *>(node); proj && g_accumulators) {
      if (CdnENode *point = proj->GetPointNode()) {
        auto &entry = (*g_accumulators)[point];
        if (met.insert(point).second)
          entry = {0, 0.0};
        double squares = 0.0;
        for (int i = 0; i < d; ++i)
          squares += fvec[offset + i] * fvec[offset + i];
        entry.first += 1;
        entry.second += std::sqrt(squares);
      }
    }
    offset += d;
  }
}

int BundleJacobianSparse(int, int, const CdnDVector &x, CdnCsrMatrix *J, bool first, bool countOnly) {
  CdnEMinimizer *minimizer = g_minimizer;
  if (!minimizer || minimizer->stopRequested)
    return 0;
  if (!countOnly) {
    readInputs(minimizer->inputs, x.Data());
    if (first)
      J->RowPointers()[0] = 0;
  }
  int entries = 0, row = 0;
  std::vector<std::map<int, double>> rows;
  for (CdnENode *node : minimizer->residuals) {
    residualRows(node, !countOnly, rows);
    for (const auto &r : rows) {
      for (const auto &entry : r) {
        if (!countOnly) {
          if (first)
            J->Columns()[entries] = entry.first;
          J->Values()[entries] = entry.second;
        }
        ++entries;
      }
      ++row;
      if (!countOnly && first)
        J->RowPointers()[row] = entries;
    }
  }
  return countOnly ? entries : 0;
}

void BundleJacobianDense(int m, int n, const double *x, double *fjac) {
  std::fill(fjac, fjac + static_cast<size_t>(m) * n, 0.0);
  CdnEMinimizer *minimizer = g_minimizer;
  if (!minimizer || minimizer->stopRequested)
    return;
  readInputs(minimizer->inputs, x);
  int row = 0;
  std::vector<std::map<int, double>> rows;
  for (CdnENode *node : minimizer->residuals) {
    residualRows(node, true, rows);
    for (const auto &r : rows) {
      for (const auto &entry : r)
        if (row < m && entry.first < n)
          fjac[row + static_cast<size_t>(m) * entry.first] = entry.second;
      ++row;
    }
  }
}
