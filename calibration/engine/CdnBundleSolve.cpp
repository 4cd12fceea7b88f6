#include "calibration/engine/CdnBundleSolve.h"

#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/graph/CdnENodeFactory.h"
#include "calibration/engine/CdnENodeResidualConstraint.h"
#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/graph/CdnEVisitor.h"
#include "calibration/solver/ParallelLoop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include <omp.h>

namespace zp {
inline namespace calibration {

namespace {

// (local index, column or -1) of each local parameter leaf, ascending local
// index.
using ColumnMap = std::vector<std::pair<int, int>>;

// Reprojection residuals per thread chunk. A problem of one chunk or less
// is evaluated on the calling thread: the dense path calls the residual
// function n + 1 times per iteration, and waking a thread team for each of
// those small calls costs far more than the work.
constexpr int kResidualChunk = 256;

// Caps the loop threads of one run (the minimiser's sparse path and the
// normal-equation solver included; the count is OpenMP's setting, which
// the loops read) at one thread per chunk of residuals: a small bundle
// does not wake workers that would only wait.
class RunTeamSize {
public:
  explicit RunTeamSize(size_t residuals) : m_saved(omp_get_max_threads()) {
    const size_t chunks = std::max<size_t>(1, residuals / kResidualChunk);
    omp_set_num_threads(static_cast<int>(std::min<size_t>(chunks, static_cast<size_t>(m_saved))));
  }
  ~RunTeamSize() { omp_set_num_threads(m_saved); }
  RunTeamSize(const RunTeamSize&) = delete;
  RunTeamSize& operator=(const RunTeamSize&) = delete;

private:
  int m_saved;
};

using PointAccumulators = std::map<CdnENode*, std::pair<std::int32_t, double>>;

// The statistics entry of `point` in `map`, found or made. `last` is the
// entry returned before (end() at first): points met in ascending address
// order, as they mostly are, cost no search.
std::pair<std::int32_t, double>* accumulatorOf(PointAccumulators& map, CdnENode* point,
                                               PointAccumulators::iterator& last) {
  last = map.try_emplace(last == map.end() ? map.end() : std::next(last), point);
  return &last->second;
}

CdnEExtMapMapAccessor<CdnVect2<double>, int> observationAccessor(const CdnObservationStore& observations, int pointId,
                                                                 int shotId) {
  CdnEExtMapMapAccessor<CdnVect2<double>, int> accessor;
  accessor.map = &observations.Backward();
  accessor.first = pointId;
  accessor.second = shotId;
  return accessor;
}

CdnEExtMapMapAccessor<CdnECovariance*, int> covarianceAccessor(const CdnCovarianceStore* covariances, int pointId,
                                                               int shotId) {
  CdnEExtMapMapAccessor<CdnECovariance*, int> accessor;
  accessor.map = covariances ? &covariances->Backward() : nullptr;
  accessor.first = pointId;
  accessor.second = shotId;
  return accessor;
}

// Leaves what resize() adds unconstructed, for plain records that are all
// assigned afterwards (on several threads): the calling thread does not
// write them a first time.
template <class T> struct UnfilledAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = UnfilledAllocator<U>; };
  UnfilledAllocator() = default;
  template <class U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U> void construct(U*) noexcept {}
  template <class U, class... Args> void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
template <class T> using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

// Image residuals of rectilinear shots that the running bundle evaluates
// straight from the stores (CdnMapMapTraversal::deferObservationChildren):
// one entry of the run's residual list stands for consecutive observations,
// with no node per observation. A reader through the graph gets the usual
// residual nodes in their place first (expandDeferred).
class BundleDeferredObservations : public CdnENode, public CdnEDataArrayInterface {
public:
  struct Observation {
    CdnNodeShot* shot = nullptr;
    CdnENode_s3* point = nullptr;
    int pointId = 0;
    int shotId = 0;
  };
  const char* GetClassName() const override { return "BundleDeferredObservations"; }
  void PrintSelf(std::wostream& out, int indent) const override { CdnENode::PrintSelf(out, indent); }
  CdnENode* Clone() const override { return nullptr; }
  int GetDimension() const override { return 2 * static_cast<int>(observations.size()); }
  // The values exist in the run's residual vector only.
  void WriteToArray(double*, int) const override {}
  void ReadFromArray(const double*, int) override {}

  UnfilledVector<Observation> observations;
  double huber = 0.0;  // the engine's threshold, as the nodes would take it
};

BundleDeferredObservations* deferredBlock(CdnENode* node) {
  return typeid(*node) == typeid(BundleDeferredObservations) ? static_cast<BundleDeferredObservations*>(node) : nullptr;
}

// Residual nodes a list stands for (each deferred observation counts one).
size_t residualNodeCount(const std::vector<CdnENode*>& residuals) {
  size_t count = 0;
  for (CdnENode* node : residuals) {
    BundleDeferredObservations* block = deferredBlock(node);
    count += block ? block->observations.size() : 1;
  }
  return count;
}

// Where the running bundle's deferred observations read their data.
struct DeferredSource {
  const CdnObservationStore* observations = nullptr;
  const CdnCovarianceStore* covariances = nullptr;
  const CdnCalibEngine* engine = nullptr;
  bool any = false;  // the residual list holds deferred blocks
};

struct EvaluationPlan;

// One bundle adjustment in progress: the minimiser with what its
// evaluations share. Each Solve owns its run, so that runs over different
// engines may go on at once on several threads.
class BundleRun : public CdnEMinimizer {
public:
  // With `jacobians` false the run has no Jacobian functions (MINPACK then
  // differentiates by forward differences).
  BundleRun(CdnCalibEngine* engine, bool jacobians)
      : CdnEMinimizer(
            engine, [this](int m, int n, const double* x, double* f) { BundleResiduals(m, n, x, f); },
            jacobians ? CdnESparseJacobianFunction(
                            [this](int m, int n, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly) {
                              return BundleJacobianSparse(m, n, x, J, first, countOnly);
                            })
                      : CdnESparseJacobianFunction(),
            CdnSBAStructure{},
            jacobians ? CdnEDenseJacobianFunction(
                            [this](int m, int n, const double* x, double* fjac) { BundleJacobianDense(m, n, x, fjac); })
                      : CdnEDenseJacobianFunction()) {}
  ~BundleRun() override;
  BundleRun(const BundleRun&) = delete;
  BundleRun& operator=(const BundleRun&) = delete;

  void BundleResiduals(int m, int n, const double* x, double* fvec);
  int BundleJacobianSparse(int m, int n, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly);
  void BundleJacobianDense(int m, int n, const double* x, double* fjac);

  // The per-point statistics the residual function keeps (the engine's
  // table; null for none).
  PointAccumulators* accumulators = nullptr;
  // The local parameter columns of the free shots and points.
  std::unordered_map<CdnENode*, ColumnMap> cameraColumns, pointColumns;
  DeferredSource deferred;
  // Built at the first evaluation, again when the residual list changed.
  std::unique_ptr<EvaluationPlan> plan;
  // Every residual goes through its node (CdnBundleEvaluateThroughGraph).
  bool graphEvaluation = false;
  // Time spent building plans and entry layouts, and invalidating the
  // nodes above the inputs.
  double planSeconds = 0.0, invalidationSeconds = 0.0;
  // The planar residuals reading `accumulators` while the run goes on.
  std::vector<CdnENodeResidualPlanar*> planarResiduals;
};

bool contains(const std::set<int>& set, int id) { return set.count(id) != 0; }

std::set<int> difference(const std::set<int>& a, const std::set<int>& b) {
  std::set<int> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// Each input of a run with its number in x, ascending node (a node listed
// twice, the later number after the earlier).
using InputNumbers = std::vector<std::pair<CdnENode*, int>>;

InputNumbers numberInputs(const std::vector<CdnENode*>& inputs) {
  InputNumbers numbers;
  numbers.reserve(inputs.size());
  for (size_t k = 0; k < inputs.size(); ++k)
    numbers.push_back({inputs[k], static_cast<int>(k)});
  std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) {
    return std::less<CdnENode*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  return numbers;
}

// The number of `node` in x (its last when listed twice), -1 for none.
int numberOf(const InputNumbers& numbers, CdnENode* node) {
  auto after = std::upper_bound(numbers.begin(), numbers.end(), node,
                                [](CdnENode* n, const auto& entry) { return std::less<CdnENode*>()(n, entry.first); });
  return after != numbers.begin() && std::prev(after)->first == node ? std::prev(after)->second : -1;
}

// Numbers the local parameter leaves of a shot (0-12) or a point (13-15).
ColumnMap columnsOf(CdnENode* node, int firstLocal, const InputNumbers& numbers) {
  std::list<CdnENode*> leaves;
  CdnEEditableParamCollector collector;
  collector.out = &leaves;
  collector.Visit(node);
  ColumnMap columns;
  columns.reserve(leaves.size());
  int k = firstLocal;
  for (CdnENode* leaf : leaves)
    columns.push_back({k++, numberOf(numbers, leaf)});
  return columns;
}

// Visits each node of `roots` with one collector; answers the count each
// root added.
std::vector<int> collectParams(CdnESharedMiniParamCollector& collector, const std::vector<CdnENode*>& roots,
                               std::list<CdnENode*>& into) {
  std::vector<int> counts;
  collector.out = &into;
  for (CdnENode* root : roots) {
    const size_t before = into.size();
    if (root) collector.Visit(root);
    counts.push_back(static_cast<int>(into.size() - before));
  }
  return counts;
}

void readInputs(const std::vector<CdnENode*>& inputs, const double* x) {
  int offset = 0;
  for (CdnENode* input : inputs)
    if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(input)) {
      array->ReadFromArray(x, offset);
      offset += array->GetDimension();
    }
}

// Rows of one residual: per row, column -> value (values only when
// `withValues`).
void residualRows(const BundleRun& run, CdnENode* node, bool withValues, std::vector<std::map<int, double>>& rows) {
  rows.clear();
  auto* residual = dynamic_cast<CdnENodeResidualInterface*>(node);
  if (auto* motion = dynamic_cast<CdnENodeResidualMotionControl*>(node)) {
    rows.resize(motion->GetRowCount());
    if (!motion->IsComplete(nullptr) || rows.empty()) return;
    std::vector<double> gradient(16 * motion->ids.size(), 0.0);
    if (withValues) motion->GetGradient(gradient.data());
    for (size_t i = 0; i < motion->ids.size(); ++i) {
      auto* shot = dynamic_cast<CdnNodeShot*>(motion->shotMap->GetChild(motion->ids[i]));
      if (!shot || !shot->IsInit()) continue;
      auto found = run.cameraColumns.find(shot);
      if (found == run.cameraColumns.end()) continue;
      for (const auto& entry : found->second)
        if (entry.second >= 0) rows[0][entry.second] = gradient[16 * i + entry.first];
    }
    return;
  }
  if (auto* constraint = dynamic_cast<CdnEConstraintResidual*>(node)) {
    rows.resize(constraint->GetRowCount());
    if (!constraint->IsComplete(nullptr) || rows.empty()) return;
    std::vector<double> gradient(3 * constraint->ids.size(), 0.0);
    if (withValues) constraint->GetGradient(gradient.data());
    for (size_t i = 0; i < constraint->ids.size(); ++i) {
      auto* point = dynamic_cast<CdnENode_s3*>(constraint->nodeMap->GetChild(constraint->ids[i]));
      if (!point || !point->IsInit()) continue;
      auto found = run.pointColumns.find(point);
      if (found == run.pointColumns.end() || found->second.empty()) continue;
      const int c = found->second.begin()->second;
      if (c < 0) continue;
      for (int k = 0; k < 3; ++k)
        rows[0][c + k] = gradient[3 * i + k];
    }
    return;
  }
  if (!residual) {
    if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(node)) rows.resize(array->GetDimension());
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
  if (auto found = run.cameraColumns.find(residual->GetCamera()); found != run.cameraColumns.end())
    cameraColumns = &found->second;
  if (auto found = run.pointColumns.find(residual->GetPointNode()); found != run.pointColumns.end())
    pointColumns = &found->second;
  for (int r = 0; r < count; ++r) {
    for (const ColumnMap* columns : {cameraColumns, pointColumns}) {
      if (!columns) continue;
      for (const auto& entry : *columns)
        if (entry.second >= 0) rows[r][entry.second] = local[r * 16 + entry.first];
    }
  }
}

// What the residual and Jacobian functions need of one run, gathered at
// their first call: the inputs' array interfaces, every residual's offset,
// rows and Jacobian entries, the shots and points the reprojection
// residuals share. The shared nodes are brought up to date on the calling
// thread; the reprojection residuals then only read them and write their
// own state, so they are evaluated on several threads, each residual by
// one thread, and the results do not depend on the thread count.
struct ColumnList {
  std::vector<std::pair<int, int>> entries;  // (column, local index), ascending column
};

// One per residual of the run, 56 bytes: the rows of J and the entries of
// f fit 32 bits (J's row pointers and the minimiser's counts are 32-bit);
// a residual's dimension and rows (2 or 3 for an image residual, 1 for a
// constraint) and its entries per row (at most 16) fit 16.
struct ResidualPlan {
  CdnENode* node = nullptr;  // null for a deferred observation
  const ColumnList* cameraColumns = nullptr;
  const ColumnList* pointColumns = nullptr;
  // (J has fewer than 2^31 entries: its count is an int.)
  std::int32_t firstEntry = 0;
  std::int32_t firstRow = 0;
  std::int32_t offset = 0;
  // An image residual evaluated straight from its camera's model: its
  // entry in EvaluationPlan::lean; -1 for the graph path.
  std::int32_t lean = -1;
  std::int16_t dimension = 0;
  std::int16_t rows = 0;
  std::int16_t perRow = 0;  // entries per row of a reprojection residual
  bool image = false;       // reprojection or panoramic: on the parallel path
};
static_assert(sizeof(void*) != 8 || sizeof(ResidualPlan) == 48);

// What the lean path reads of an image residual, copied once per run into
// one compact list (the observation, the weight and the Huber threshold do
// not change during a run; the point is read where its node holds it).
struct LeanResidual {
  CdnVect2<double> observation;
  const CdnVect3<double>* point = nullptr;
  CdnProjectionWeight weight;
  double huber = 0.0;
  int camera = 0;  // in EvaluationPlan::cameras
};

struct EvaluationPlan {
  BundleRun* minimizer = nullptr;
  size_t nodeCount = 0;  // entries of the run's residual list planned
  std::vector<CdnEDataArrayInterface*> inputs;
  // Every input a scalar leaf (entry k of x): each then reads its entry on
  // its own; the nodes above them are invalid by then and only get read.
  std::vector<CdnENodeLeafDouble*> scalarInputs;
  UnfilledVector<ResidualPlan> residuals;
  UnfilledVector<int> parallel;   // indices of reprojection residuals
  std::vector<int> serial;        // and of the others
  std::vector<CdnENode*> shared;  // shots and points of the reprojection residuals
  size_t sharedCameraCount = 0;   // the shots (CdnENodeCamera) come first
  // The shared points: plain ones (three leaves of their own and the
  // identity modifier: an update touches nothing else) and the others.
  std::vector<CdnENode*> plainPoints, otherPoints;
  // Per-point statistics: the entries (ascending address), and each
  // entry's residuals in residual order (statisticsResiduals from
  // statisticsStart[k] to statisticsStart[k + 1]).
  std::vector<std::pair<std::int32_t, double>*> statistics;
  std::vector<int> statisticsStart, statisticsResiduals;
  std::unordered_map<CdnENode*, ColumnList> columns;
  // The shared cameras as the image residuals read them, refreshed by
  // prepare.
  std::vector<CdnENodeCamera*> cameraNodes;
  std::vector<CdnProjectionCamera> cameras;
  UnfilledVector<LeanResidual> lean;
  // Point columns of the runs of deferred observations.
  std::vector<ColumnList> runColumns;
  bool entriesKnown = false;
  std::int64_t entryCount = 0;
};

BundleRun::~BundleRun() = default;

using BundleClock = std::chrono::steady_clock;
double bundleSecondsSince(BundleClock::time_point t) {
  return std::chrono::duration<double>(BundleClock::now() - t).count();
}

// Whether a residual can be evaluated straight from its camera's model: an
// image residual of the plain kind with its camera, observation and point.
// Its observation and weight do not depend on the run's inputs; they are
// brought up to date here once.
// The node as an image residual of the plain kind (exactly that class),
// else null: the common case is told apart without the casts below.
CdnENodeResidualProj* plainImageResidual(CdnENode* node) {
  return typeid(*node) == typeid(CdnENodeResidualProj) ? static_cast<CdnENodeResidualProj*>(node) : nullptr;
}

CdnENodeResidualInterface* residualInterfaceOf(CdnENode* node) {
  if (CdnENodeResidualProj* plain = plainImageResidual(node)) return plain;
  return dynamic_cast<CdnENodeResidualInterface*>(node);
}

CdnEDataArrayInterface* arrayOf(CdnENode* node) {
  if (CdnENodeResidualProj* plain = plainImageResidual(node)) return plain;
  return dynamic_cast<CdnEDataArrayInterface*>(node);
}

bool takesLeanPath(const BundleRun& run, CdnENode* node) {
  auto* residual = plainImageResidual(node);
  if (run.graphEvaluation || !residual) return false;
  if (!residual->GetCamera() || !residual->GetPointNode()) return false;
  for (int slot : {1, 3})
    if (CdnENode* child = residual->GetChild(slot)) child->Update();
  return residual->GetObservation() && residual->GetPoint();
}

const ColumnList* columnListOf(EvaluationPlan& plan, const std::unordered_map<CdnENode*, ColumnMap>& maps,
                               CdnENode* node) {
  auto found = maps.find(node);
  if (found == maps.end()) return nullptr;
  auto [at, fresh] = plan.columns.try_emplace(node);
  if (fresh) {
    for (const auto& entry : found->second)
      if (entry.second >= 0) at->second.entries.push_back({entry.second, entry.first});
    std::sort(at->second.entries.begin(), at->second.entries.end());
  }
  return &at->second;
}

// Merged columns of a camera and a point list (the point's entry wins a
// shared column, as the later write of a row map would).
int mergedCount(const ColumnList* a, const ColumnList* b) {
  const size_t na = a ? a->entries.size() : 0, nb = b ? b->entries.size() : 0;
  size_t i = 0, j = 0;
  int count = 0;
  while (i < na || j < nb) {
    if (j == nb || (i < na && a->entries[i].first < b->entries[j].first))
      ++i;
    else if (i == na || b->entries[j].first < a->entries[i].first)
      ++j;
    else
      ++i, ++j;
    ++count;
  }
  return count;
}

// A point node whose update reads and writes only itself and its own
// component leaves.
bool isPlainPoint(CdnENode* node) {
  if (typeid(*node) != typeid(CdnENode_s3)) return false;
  auto* point = static_cast<CdnENode_s3*>(node);
  if (point->GetChild(3) != GetDefaultModifier<CdnVect3<double>>()) return false;
  for (int i = 0; i < 3; ++i) {
    CdnENode* leaf = point->GetChild(i);
    if (!leaf || typeid(*leaf) != typeid(CdnENodeLeafDouble) || leaf->GetFathers().size() != 1) return false;
  }
  return true;
}

// A plain point whose only father is the point map `map`: no walk from
// another shot or point reaches it or its leaves.
bool isLonePlainPoint(CdnENode* node, const CdnENode* map) {
  if (!node || !isPlainPoint(node)) return false;
  const CdnEFatherList& fathers = node->GetFathers();
  return fathers.size() == 1 && *fathers.begin() == map;
}

// The component leaves of a plain point, in slot order.
std::array<CdnENodeLeafDouble*, 3> plainPointLeaves(CdnENode* node) {
  auto* point = static_cast<CdnENode_s3*>(node);
  std::array<CdnENodeLeafDouble*, 3> leaves;
  for (int i = 0; i < 3; ++i)
    leaves[i] = static_cast<CdnENodeLeafDouble*>(point->GetChild(i));
  return leaves;
}

// Replaces each deferred block of the run's residual list by the residual
// nodes of its observations, as the walk would have built them.
void expandDeferred(BundleRun& minimizer) {
  DeferredSource& deferred = minimizer.deferred;
  if (!deferred.any) return;
  deferred.any = false;
  minimizer.plan.reset();
  std::vector<CdnENode*> residuals;
  residuals.reserve(residualNodeCount(minimizer.residuals));
  for (CdnENode* node : minimizer.residuals) {
    BundleDeferredObservations* block = deferredBlock(node);
    if (!block) {
      residuals.push_back(node);
      continue;
    }
    for (const BundleDeferredObservations::Observation& o : block->observations)
      residuals.push_back(CdnMakeObservationResidual(*deferred.observations, deferred.covariances, o.shot, o.point,
                                                     o.pointId, o.shotId, deferred.engine));
    block->RemoveFather(block);
  }
  minimizer.residuals.swap(residuals);
}

// Calls visit(camera, point) for each image residual of the run in order.
template <class Visit> void forEachImageResidual(const CdnEMinimizer& minimizer, Visit&& visit) {
  for (CdnENode* node : minimizer.residuals) {
    if (BundleDeferredObservations* block = deferredBlock(node)) {
      for (const BundleDeferredObservations::Observation& o : block->observations)
        visit(static_cast<CdnENode*>(o.shot), static_cast<CdnENode*>(o.point));
    } else if (CdnENodeResidualInterface* residual = residualInterfaceOf(node)) {
      visit(static_cast<CdnENode*>(residual->GetCamera()), static_cast<CdnENode*>(residual->GetPointNode()));
    }
  }
}

EvaluationPlan& planFor(BundleRun* minimizer) {
  if (minimizer->graphEvaluation) expandDeferred(*minimizer);
  if (minimizer->plan && minimizer->plan->nodeCount == minimizer->residuals.size()) return *minimizer->plan;
  const BundleClock::time_point started = BundleClock::now();
  minimizer->plan = std::make_unique<EvaluationPlan>();
  EvaluationPlan& plan = *minimizer->plan;
  const std::unordered_map<CdnENode*, ColumnMap>& cameraMaps = minimizer->cameraColumns;
  const std::unordered_map<CdnENode*, ColumnMap>& pointMaps = minimizer->pointColumns;
  PointAccumulators* const accumulators = minimizer->accumulators;
  const DeferredSource& deferred = minimizer->deferred;
  plan.minimizer = minimizer;
  plan.nodeCount = minimizer->residuals.size();
  // Sized once: a vector grown by doubling would hold up to twice the
  // per-residual records at the run's peak.
  const size_t residualCount = residualNodeCount(minimizer->residuals);
  plan.residuals.reserve(residualCount);
  plan.parallel.reserve(residualCount);
  plan.lean.reserve(residualCount);
  plan.columns.reserve(cameraMaps.size() + pointMaps.size());
  for (CdnENode* input : minimizer->inputs) {
    if (!input || typeid(*input) != typeid(CdnENodeLeafDouble)) {
      plan.scalarInputs.clear();
      break;
    }
    plan.scalarInputs.push_back(static_cast<CdnENodeLeafDouble*>(input));
  }
  if (plan.scalarInputs.empty())
    for (CdnENode* input : minimizer->inputs)
      if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(input)) plan.inputs.push_back(array);
  // The shots and points the image residuals share, listed below in the
  // order they are first met.
  std::unordered_set<CdnENode*> sharedCameras, sharedPoints;
  sharedCameras.reserve(cameraMaps.size());
  sharedPoints.reserve(pointMaps.size());
  std::vector<std::pair<std::int32_t, double>*> statisticsEntries;
  UnfilledVector<std::pair<std::pair<std::int32_t, double>*, int>> statisticsOf;  // (entry, residual), residual order
  statisticsOf.reserve(residualCount);
  std::unordered_map<CdnENodeCamera*, int> cameraIndex;
  PointAccumulators::iterator lastAccumulator;
  if (accumulators) lastAccumulator = accumulators->end();
  int offset = 0;
  // Deferred observations: lean image residuals read from the stores. A
  // run of consecutive ones sharing their point is filed here in residual
  // order (its records reserved, its cameras numbered as first met, its
  // statistics entry found); the records themselves are filled on several
  // threads below, each run by one.
  struct PointRun {
    const BundleDeferredObservations* block = nullptr;
    int first = 0;  // in block->observations
    int count = 0;
    int residual = 0;  // first index in plan.residuals (and in deferredCamera)
    int lean = 0;      // first index in plan.lean
    int parallel = 0;  // first index in plan.parallel
    int offset = 0;
    int statistics = -1;  // first index in statisticsOf, -1 without statistics
    std::pair<std::int32_t, double>* entry = nullptr;
  };
  std::vector<PointRun> runs;
  std::vector<int> deferredCamera;                 // camera index of each deferred observation, by residual index
  std::vector<const ColumnList*> cameraColumnsOf;  // by camera index
  auto fileBlock = [&](const BundleDeferredObservations& block) {
    const int count = static_cast<int>(block.observations.size());
    if (count == 0) return;
    const int residual = static_cast<int>(plan.residuals.size());
    const int lean = static_cast<int>(plan.lean.size());
    const int parallel = static_cast<int>(plan.parallel.size());
    const int statistics = accumulators ? static_cast<int>(statisticsOf.size()) : -1;
    plan.residuals.resize(plan.residuals.size() + count);
    plan.lean.resize(plan.lean.size() + count);
    plan.parallel.resize(plan.parallel.size() + count);
    if (accumulators) statisticsOf.resize(statisticsOf.size() + count);
    if (deferredCamera.size() < plan.residuals.size()) deferredCamera.resize(residualCount);
    const CdnENode_s3* point = nullptr;
    for (int j = 0; j < count; ++j) {
      const BundleDeferredObservations::Observation& o = block.observations[j];
      if (o.point != point || j == 0) {
        point = o.point;
        PointRun run;
        run.block = &block;
        run.first = j;
        run.residual = residual + j;
        run.lean = lean + j;
        run.parallel = parallel + j;
        run.offset = offset + 2 * j;
        run.statistics = statistics < 0 ? -1 : statistics + j;
        run.entry = accumulators ? accumulatorOf(*accumulators, o.point, lastAccumulator) : nullptr;
        if (run.entry) statisticsEntries.push_back(run.entry);
        sharedPoints.insert(o.point);
        runs.push_back(run);
      }
      ++runs.back().count;
      auto [at, fresh] =
          cameraIndex.try_emplace(static_cast<CdnENodeCamera*>(o.shot), static_cast<int>(cameraIndex.size()));
      if (fresh) {
        plan.cameraNodes.push_back(at->first);
        cameraColumnsOf.push_back(columnListOf(plan, cameraMaps, o.shot));
        sharedCameras.insert(o.shot);
      }
      deferredCamera[residual + j] = at->second;
    }
    offset += 2 * count;
  };
  for (CdnENode* node : minimizer->residuals) {
    if (BundleDeferredObservations* block = deferredBlock(node)) {
      fileBlock(*block);
      continue;
    }
    ResidualPlan r;
    r.node = node;
    CdnENodeResidualProj* plain = plainImageResidual(node);
    CdnEDataArrayInterface* array = arrayOf(node);
    r.dimension = static_cast<std::int16_t>(array ? array->GetDimension() : 0);
    r.offset = offset;
    offset += r.dimension;
    const bool constraint =
        !plain && (dynamic_cast<CdnENodeResidualMotionControl*>(node) || dynamic_cast<CdnEConstraintResidual*>(node));
    CdnENodeResidualInterface* projection = constraint ? nullptr : residualInterfaceOf(node);
    r.image = projection != nullptr;
    if (projection) {
      CdnENode* camera = projection->GetCamera();
      CdnENode* point = projection->GetPointNode();
      r.rows = static_cast<std::int16_t>(projection->GetResidualDimension());
      r.cameraColumns = columnListOf(plan, cameraMaps, camera);
      r.pointColumns = columnListOf(plan, pointMaps, point);
      r.perRow = static_cast<std::int16_t>(mergedCount(r.cameraColumns, r.pointColumns));
      if (camera) sharedCameras.insert(camera);
      if (point) sharedPoints.insert(point);
      if (takesLeanPath(*minimizer, node)) {
        auto [at, fresh] = cameraIndex.try_emplace(projection->GetCamera(), static_cast<int>(cameraIndex.size()));
        if (fresh) {
          plan.cameraNodes.push_back(at->first);
          cameraColumnsOf.push_back(r.cameraColumns);
        }
        auto* residual = static_cast<CdnENodeResidualProj*>(node);
        LeanResidual lean;
        lean.observation = *residual->GetObservation();
        lean.point = residual->GetPoint();
        lean.weight = residual->GetProjectionWeight();
        lean.huber = residual->GetHuberThreshold();
        lean.camera = at->second;
        r.lean = static_cast<int>(plan.lean.size());
        plan.lean.push_back(lean);
      }
      if (accumulators && point && (plain || dynamic_cast<CdnENodeResidualProj*>(node))) {
        std::pair<std::int32_t, double>* entry = accumulatorOf(*accumulators, point, lastAccumulator);
        statisticsEntries.push_back(entry);
        statisticsOf.push_back({entry, static_cast<int>(plan.residuals.size())});
      }
      plan.parallel.push_back(static_cast<int>(plan.residuals.size()));
    } else {
      plan.serial.push_back(static_cast<int>(plan.residuals.size()));
    }
    plan.residuals.push_back(r);
  }
  // The deferred records, run by run: what depends on the point is looked
  // up once per run, each chunk of runs walking the stores' rows in
  // ascending point order with a cursor of its own.
  if (!runs.empty()) {
    using ObservationAccessor = CdnEExtMapMapAccessor<CdnVect2<double>, int>;
    using CovarianceAccessor = CdnEExtMapMapAccessor<CdnECovariance*, int>;
    std::vector<ColumnList> runColumns(runs.size());
    constexpr int kRunChunk = 64;
    const int runCount = static_cast<int>(runs.size());
    const int chunks = (runCount + kRunChunk - 1) / kRunChunk;
    ParallelFor(
        0, chunks, 1,
        [&](int c) {
          ObservationAccessor::RowCursor observedCursor;
          CovarianceAccessor::RowCursor covariancesCursor;
          const int end = std::min(runCount, (c + 1) * kRunChunk);
          for (int k = c * kRunChunk; k < end; ++k) {
            const PointRun& run = runs[k];
            const BundleDeferredObservations::Observation& head = run.block->observations[run.first];
            const ColumnList* pointColumns = nullptr;
            if (auto found = pointMaps.find(head.point); found != pointMaps.end()) {
              ColumnList& list = runColumns[k];
              list.entries.reserve(found->second.size());
              for (const auto& entry : found->second)
                if (entry.second >= 0) list.entries.push_back({entry.second, entry.first});
              std::sort(list.entries.begin(), list.entries.end());
              pointColumns = &list;
            }
            const ObservationAccessor observedAt =
                observationAccessor(*deferred.observations, head.pointId, head.shotId);
            const CovarianceAccessor covariancesAt =
                covarianceAccessor(deferred.covariances, head.pointId, head.shotId);
            const std::map<int, CdnVect2<double>>* observed =
                ObservationAccessor::Row(observedAt.map, observedAt.first, observedCursor);
            const std::map<int, CdnECovariance*>* covariances =
                CovarianceAccessor::Row(covariancesAt.map, covariancesAt.first, covariancesCursor);
            const CdnVect3<double>* point = head.point->GetValue();
            for (int j = 0; j < run.count; ++j) {
              const BundleDeferredObservations::Observation& o = run.block->observations[run.first + j];
              const int index = run.residual + j;
              const int camera = deferredCamera[index];
              ResidualPlan r;
              r.image = true;
              r.dimension = r.rows = 2;
              r.offset = run.offset + 2 * j;
              r.cameraColumns = cameraColumnsOf[camera];
              r.pointColumns = pointColumns;
              r.perRow = static_cast<std::int16_t>(mergedCount(r.cameraColumns, r.pointColumns));
              r.lean = run.lean + j;
              plan.residuals[index] = r;
              LeanResidual lean;
              lean.observation = ObservationAccessor::ReadRow(observed, o.shotId);
              lean.weight.covariance = CovarianceAccessor::ReadRow(covariances, o.shotId);
              lean.point = point;
              lean.huber = run.block->huber;
              lean.camera = camera;
              plan.lean[r.lean] = lean;
              plan.parallel[run.parallel + j] = index;
              if (run.statistics >= 0) statisticsOf[run.statistics + j] = std::make_pair(run.entry, index);
            }
          }
        },
        chunks > 16 ? LoopThreads() : 1);
    plan.runColumns.swap(runColumns);
  }
  // Shots before points, each in a fixed order.
  plan.shared.reserve(sharedCameras.size() + sharedPoints.size());
  forEachImageResidual(*minimizer, [&](CdnENode* camera, CdnENode*) {
    if (camera && !sharedCameras.empty() && sharedCameras.erase(camera)) plan.shared.push_back(camera);
  });
  plan.sharedCameraCount = plan.shared.size();
  CdnENode* lastPoint = nullptr;
  forEachImageResidual(*minimizer, [&](CdnENode*, CdnENode* point) {
    if (point && point != lastPoint && sharedPoints.erase(point)) plan.shared.push_back(point);
    lastPoint = point;
  });
  for (size_t i = plan.sharedCameraCount; i < plan.shared.size(); ++i)
    (isPlainPoint(plan.shared[i]) ? plan.plainPoints : plan.otherPoints).push_back(plan.shared[i]);
  std::sort(statisticsEntries.begin(), statisticsEntries.end());
  statisticsEntries.erase(std::unique(statisticsEntries.begin(), statisticsEntries.end()), statisticsEntries.end());
  plan.statistics.swap(statisticsEntries);
  plan.statisticsStart.assign(plan.statistics.size() + 1, 0);
  std::vector<int> entryOf(statisticsOf.size());
  for (size_t q = 0; q < statisticsOf.size(); ++q) {
    // A point's residuals mostly come one after another.
    if (q > 0 && statisticsOf[q].first == statisticsOf[q - 1].first)
      entryOf[q] = entryOf[q - 1];
    else
      entryOf[q] =
          static_cast<int>(std::lower_bound(plan.statistics.begin(), plan.statistics.end(), statisticsOf[q].first) -
                           plan.statistics.begin());
    ++plan.statisticsStart[entryOf[q] + 1];
  }
  for (size_t k = 0; k < plan.statistics.size(); ++k)
    plan.statisticsStart[k + 1] += plan.statisticsStart[k];
  plan.statisticsResiduals.resize(statisticsOf.size());
  {
    std::vector<int> next(plan.statisticsStart.begin(), plan.statisticsStart.end() - 1);
    for (size_t q = 0; q < statisticsOf.size(); ++q)
      plan.statisticsResiduals[next[entryOf[q]]++] = statisticsOf[q].second;
  }
  plan.cameras.resize(plan.cameraNodes.size());
  // The lean residuals' nodes stay invalid during the run: a reader
  // afterwards updates them through the graph, to the same values.
  std::vector<CdnENode*> lean;
  for (const ResidualPlan& r : plan.residuals)
    if (r.lean >= 0 && r.node) lean.push_back(r.node);
  minimizer->SetSelfEvaluated(lean);
  minimizer->planSeconds += bundleSecondsSince(started);
  return plan;
}

// Row and entry layout of the Jacobian: reprojection residuals from their
// column lists, the others from their row maps at this moment.
void layoutEntries(EvaluationPlan& plan) {
  const BundleClock::time_point started = BundleClock::now();
  std::vector<std::map<int, double>> rows;
  std::int64_t entries = 0, row = 0;
  for (ResidualPlan& r : plan.residuals) {
    r.firstEntry = static_cast<std::int32_t>(entries);
    r.firstRow = static_cast<std::int32_t>(row);
    if (r.image) {
      entries += static_cast<std::int64_t>(r.rows) * r.perRow;
    } else {
      residualRows(*plan.minimizer, r.node, false, rows);
      r.rows = static_cast<std::int16_t>(rows.size());
      for (const auto& one : rows)
        entries += static_cast<std::int64_t>(one.size());
    }
    row += r.rows;
  }
  plan.entryCount = entries;
  plan.entriesKnown = true;
  plan.minimizer->planSeconds += bundleSecondsSince(started);
}

// Inputs from x, then the shared nodes up to date (scalar inputs and
// plain points on several threads, each node by one, the rest on this one).
void prepare(EvaluationPlan& plan, const double* x, bool derivatives) {
  const BundleClock::time_point invalidating = BundleClock::now();
  plan.minimizer->InvalidateDependents();
  plan.minimizer->invalidationSeconds += bundleSecondsSince(invalidating);
  const int scalars = static_cast<int>(plan.scalarInputs.size());
  if (scalars > 0) {
    ParallelFor(
        0, scalars, 16 * kResidualChunk, [&](int k) { plan.scalarInputs[k]->SetLeafValue(x[k]); },
        scalars > 64 * kResidualChunk ? LoopThreads() : 1);
  } else {
    int offset = 0;
    for (CdnEDataArrayInterface* input : plan.inputs) {
      input->ReadFromArray(x, offset);
      offset += input->GetDimension();
    }
  }
  for (size_t i = 0; i < plan.sharedCameraCount; ++i) {
    plan.shared[i]->Update();
    auto* camera = static_cast<CdnENodeCamera*>(plan.shared[i]);
    camera->KeepCamParam(true);
    if (derivatives)
      if (CdnENodeGeneral3Rotation* rotation = camera->GetRotationNode()) {
        double unused[27];
        rotation->GetRotationDerivatives(unused);
      }
  }
  const int plain = static_cast<int>(plan.plainPoints.size());
  ParallelFor(
      0, plain, kResidualChunk, [&](int k) { static_cast<CdnENode_s3*>(plan.plainPoints[k])->UpdatePlain(); },
      plain > 16 * kResidualChunk ? LoopThreads() : 1);
  // Others may read plain points (a centre), now up to date.
  for (CdnENode* point : plan.otherPoints)
    point->Update();
  for (size_t i = 0; i < plan.cameraNodes.size(); ++i)
    plan.cameras[i].Read(plan.cameraNodes[i], derivatives);
}

// An image residual on the lean path: its value into `value` (2 entries)
// and, with `jacobian`, its 2 x 16 local Jacobian.
void evaluateLean(const EvaluationPlan& plan, const ResidualPlan& r, double* value, double* jacobian) {
  const LeanResidual& lean = plan.lean[r.lean];
  CdnENodeResidualProj::Evaluate(plan.cameras[lean.camera], lean.observation, *lean.point, lean.weight, lean.huber,
                                 value, jacobian);
}

void release(EvaluationPlan& plan) {
  for (size_t i = 0; i < plan.sharedCameraCount; ++i)
    static_cast<CdnENodeCamera*>(plan.shared[i])->KeepCamParam(false);
}

// The entries of one reprojection residual's rows from its local Jacobian.
void writeProjectionEntries(const ResidualPlan& r, const double* local, double* values, std::int32_t* columns) {
  const size_t na = r.cameraColumns ? r.cameraColumns->entries.size() : 0;
  const size_t nb = r.pointColumns ? r.pointColumns->entries.size() : 0;
  // Disjoint column ranges (the usual layout: one list wholly before the
  // other) need no merge.
  const std::vector<std::pair<int, int>>* runs[2] = {nullptr, nullptr};
  if (na == 0 || nb == 0 || r.pointColumns->entries.back().first < r.cameraColumns->entries.front().first) {
    runs[0] = nb ? &r.pointColumns->entries : nullptr;
    runs[1] = na ? &r.cameraColumns->entries : nullptr;
  } else if (r.cameraColumns->entries.back().first < r.pointColumns->entries.front().first) {
    runs[0] = &r.cameraColumns->entries;
    runs[1] = &r.pointColumns->entries;
  }
  if (runs[0] || runs[1]) {
    for (int row = 0; row < r.rows; ++row) {
      std::int64_t at = r.firstEntry + static_cast<std::int64_t>(row) * r.perRow;
      for (const std::vector<std::pair<int, int>>* run : runs)
        if (run)
          for (const auto& [column, index] : *run) {
            values[at] = local[row * 16 + index];
            if (columns) columns[at] = column;
            ++at;
          }
    }
    return;
  }
  for (int row = 0; row < r.rows; ++row) {
    std::int64_t at = r.firstEntry + static_cast<std::int64_t>(row) * r.perRow;
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
      std::pair<int, int> e;
      if (j == nb || (i < na && r.cameraColumns->entries[i].first < r.pointColumns->entries[j].first))
        e = r.cameraColumns->entries[i++];
      else if (i == na || r.pointColumns->entries[j].first < r.cameraColumns->entries[i].first)
        e = r.pointColumns->entries[j++];
      else
        e = r.pointColumns->entries[j++], ++i;
      values[at] = local[row * 16 + e.second];
      if (columns) columns[at] = e.first;
      ++at;
    }
  }
}

}  // namespace

void CdnMapMapCumulateResidual::operator()(int, int, CdnENode* node) {
  node->Update();
  if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(node)) {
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
  if (release) node->RemoveFather(node);
}

void CdnMapMapTraversal::Traverse(const std::set<int>& shotIds, const std::set<int>& pointIds,
                                  const std::set<int>& freeShots, const std::set<int>& freePoints,
                                  std::list<int>* usedPoints) {
  if (usedPoints) usedPoints->clear();
  if (!observations || !shots || !points || !functor) return;
  std::set<int> initShots;
  for (int id : shotIds)
    if (auto* shot = dynamic_cast<CdnNodeShot*>(shots->GetChild(id)); shot && shot->IsInit()) initShots.insert(id);
  const std::set<int> fixedShots = difference(shotIds, freeShots);

  // Each usable shot looked up once.
  struct ShotEntry {
    CdnNodeShot* shot = nullptr;
    bool panoramic = false;
    bool fixed = false;
  };
  std::unordered_map<int, ShotEntry> shotEntries;
  shotEntries.reserve(initShots.size());
  for (int id : initShots) {
    auto* shot = static_cast<CdnNodeShot*>(shots->GetChild(id));
    shotEntries[id] = {shot, dynamic_cast<CdnNodePanoramicShot*>(shot) != nullptr, contains(fixedShots, id)};
  }
  // The initialised points with observations, in ascending id (the maps
  // walked alongside); their observations (ascending shot id) numbered in
  // that order, from each row's `start`.
  const auto& byPoint = observations->Backward();
  struct PointRow {
    int id = 0;
    const std::map<int, CdnVect2<double>>* observed = nullptr;
    CdnENode* node = nullptr;
    size_t start = 0;
    bool free = false;  // else fixed
  };
  std::vector<PointRow> rows;
  rows.reserve(pointIds.size());
  size_t observationCount = 0;
  const auto& pointNodes = points->Children();
  auto nodeCursor = pointNodes.end();
  auto rowCursor = byPoint.end();
  auto freeAt = freePoints.begin();
  for (int id : pointIds) {
    auto node = CdnFindAscending(pointNodes, id, nodeCursor);
    auto* point = node == pointNodes.end() ? nullptr : dynamic_cast<CdnENode_s3*>(node->second);
    if (!point || !point->IsInit()) continue;
    auto found = CdnFindAscending(byPoint, id, rowCursor);
    if (found == byPoint.end()) continue;
    while (freeAt != freePoints.end() && *freeAt < id)
      ++freeAt;
    const bool free = freeAt != freePoints.end() && *freeAt == id;
    rows.push_back({id, &found->second, node->second, observationCount, free});
    observationCount += found->second.size();
  }
  // Nodes are made fewest observations first (ties by point id), as the
  // points are listed.
  std::vector<std::pair<size_t, size_t>> order;  // (observations, row)
  order.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    order.push_back({rows[i].observed->size(), i});
  std::sort(order.begin(), order.end());

  // Deferred observations need the stores' values as they stand when the
  // run reads them (a weighted walk).
  const bool defer = deferObservationChildren && !secondaryObservations && weighted;
  const bool fp = freePoints.empty(), fs = freeShots.empty();
  // Whether the run uses an observation of a point and a shot.
  auto usedPair = [fp, fs](bool pFixed, bool sFixed) {
    return (fp && !sFixed) || (fs && !pFixed) || (!fp && !fs && !(pFixed && sFixed));
  };
  // Without panoramic shots a deferring walk makes no node: its usable
  // observations all go to one block, rows counted and then copied on
  // several threads, each row by one.
  const bool anyPanoramic =
      std::any_of(shotEntries.begin(), shotEntries.end(), [](const auto& entry) { return entry.second.panoramic; });
  if (defer && !anyPanoramic) {
    const int rowCount = static_cast<int>(rows.size());
    std::vector<int> usedIn(rowCount, 0);  // used observations of each row, then their start
    std::vector<unsigned char> anyIn(rowCount, 0);
    ParallelFor(
        0, rowCount, kResidualChunk,
        [&](int i) {
          const PointRow& row = rows[i];
          for (const auto& obs : *row.observed) {
            auto shot = shotEntries.find(obs.first);
            if (shot == shotEntries.end()) continue;
            anyIn[i] = 1;
            if (usedPair(!row.free, shot->second.fixed)) ++usedIn[i];
          }
        },
        rowCount > 16 * kResidualChunk ? LoopThreads() : 1);
    if (usedPoints)
      for (const auto& entry : order)
        if (anyIn[entry.second] && rows[entry.second].free) usedPoints->push_back(rows[entry.second].id);
    int total = 0, firstRow = -1;
    for (int i = 0; i < rowCount; ++i) {
      const int used = usedIn[i];
      if (used > 0 && firstRow < 0) firstRow = i;
      usedIn[i] = total;
      total += used;
    }
    if (total == 0) return;
    auto* block = new BundleDeferredObservations;
    block->huber = engine ? engine->options.huberThreshold : 0.0;
    block->AddFather(block);
    for (const auto& obs : *rows[firstRow].observed) {
      auto shot = shotEntries.find(obs.first);
      if (shot != shotEntries.end() && usedPair(!rows[firstRow].free, shot->second.fixed)) {
        (*functor)(rows[firstRow].id, obs.first, block);
        break;
      }
    }
    block->observations.resize(total);
    ParallelFor(
        0, rowCount, kResidualChunk,
        [&](int i) {
          const PointRow& row = rows[i];
          int at = usedIn[i];
          for (const auto& obs : *row.observed) {
            auto shot = shotEntries.find(obs.first);
            if (shot == shotEntries.end() || !usedPair(!row.free, shot->second.fixed)) continue;
            block->observations[at++] = {shot->second.shot, static_cast<CdnENode_s3*>(row.node), row.id, obs.first};
          }
        },
        rowCount > 16 * kResidualChunk ? LoopThreads() : 1);
    return;
  }
  enum : unsigned char { kSkipped, kNode, kDeferred };
  std::vector<unsigned char> filed(observationCount, kSkipped);
  std::vector<CdnENode*> nodes(defer ? 0 : observationCount, nullptr);
  for (const auto& entry : order) {
    const PointRow& row = rows[entry.second];
    const int p = row.id;
    bool any = false;
    size_t at = row.start;
    for (const auto& obs : *row.observed) {
      const size_t here = at++;
      const int s = obs.first;
      auto shot = shotEntries.find(s);
      if (shot == shotEntries.end()) continue;
      CdnENode* node = nullptr;
      if (secondaryObservations) {
        if (!secondaryObservations->Get(s, p, node) || !node) continue;
      } else if (!defer || shot->second.panoramic) {
        node = CdnMakeObservationResidual(*observations, covarianceStore, shot->second.shot, row.node, p, s, engine);
      }
      if (node) {
        if (nodes.empty()) nodes.assign(observationCount, nullptr);
        nodes[here] = node;
      }
      filed[here] = node ? kNode : kDeferred;
      any = true;
    }
    if (any && usedPoints && row.free) usedPoints->push_back(p);
  }

  // The block taking consecutive deferred observations.
  BundleDeferredObservations* block = nullptr;
  auto closeBlock = [&block] {
    if (block) block->observations.shrink_to_fit();
    block = nullptr;
  };
  for (const PointRow& row : rows) {
    const int p = row.id;
    const bool pFixed = !row.free;
    size_t at = row.start;
    for (const auto& obs : *row.observed) {
      const size_t here = at++;
      if (filed[here] == kSkipped) continue;
      const int s = obs.first;
      const ShotEntry& shot = shotEntries.find(s)->second;
      CdnENode* node = filed[here] == kNode ? nodes[here] : nullptr;
      const bool sFixed = shot.fixed;
      if (!usedPair(pFixed, sFixed)) {
        if (!secondaryObservations && node) node->RemoveFather(node);
        continue;
      }
      if (!node) {
        if (!block) {
          block = new BundleDeferredObservations;
          block->huber = engine ? engine->options.huberThreshold : 0.0;
          block->AddFather(block);
          (*functor)(p, s, block);
        }
        block->observations.push_back({shot.shot, static_cast<CdnENode_s3*>(row.node), p, s});
        continue;
      }
      closeBlock();
      CdnECovariance* covariance = nullptr;
      CdnECovariance saved;
      if (!weighted && covarianceStore && covarianceStore->Get(s, p, covariance) && covariance &&
          (covariance->GetSize() == 2 || covariance->GetSize() == 3)) {
        saved = *covariance;
        *covariance = CdnECovariance(covariance->GetSize(), nullptr);
        node->InvalidateUp();
      } else {
        covariance = nullptr;
      }
      CdnENodeResidualProj* proj = plainImageResidual(node);
      if (!proj) proj = dynamic_cast<CdnENodeResidualProj*>(node);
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
  closeBlock();
}

CdnENode* CdnMakeObservationResidual(const CdnObservationStore& observations, const CdnCovarianceStore* covariances,
                                     CdnNodeShot* shot, CdnENode* point, int pointId, int shotId,
                                     const CdnCalibEngine* engine) {
  CdnEObservationNode* observation = CdnCreateObservationNode(observationAccessor(observations, pointId, shotId));
  CdnECovarianceNode* covariance = CdnCreateCovarianceNode(covarianceAccessor(covariances, pointId, shotId));
  CdnENode* residual;
  if (dynamic_cast<CdnNodePanoramicShot*>(shot)) {
    residual = CdnCreatePanoramicProjResidual(shot, observation, point, CdnCreateResidualWeight3(covariance));
  } else {
    CdnENodeResidualProj* proj = CdnCreateProjResidual(shot, observation, point, CdnCreateResidualWeight2(covariance));
    if (engine) proj->SetHuberThreshold(engine->options.huberThreshold);
    residual = proj;
  }
  residual->AddFather(residual);
  return residual;
}

double MeanObservationResidual(const CdnObservationStore& observations, const CdnResidualStore* secondary,
                               const CdnCovarianceStore* covariances, CdnENodeCompositeMap* shots,
                               CdnENodeCompositeMap* points, const std::set<int>& shotIds,
                               const std::set<int>& pointIds, bool weighted) {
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

std::vector<CdnENode*> nodesOf(CdnENodeCompositeMap* map, const std::set<int>& ids) {
  std::vector<CdnENode*> nodes;
  for (int id : ids)
    nodes.push_back(map->GetChild(id));
  return nodes;
}

// After the run: the planar residuals stop reading its statistics, and the
// residuals the run made go (those of the secondary store stay).
void releaseResiduals(BundleRun& minimizer, bool secondary) {
  for (CdnENodeResidualPlanar* planar : minimizer.planarResiduals)
    planar->statistics = nullptr;
  minimizer.planarResiduals.clear();
  if (secondary) return;
  for (CdnENode* node : minimizer.residuals)
    node->RemoveFather(node);
  minimizer.residuals.clear();
}

}  // namespace

namespace {

void adopt(CdnENode* node, std::vector<CdnENode*>& residuals) {
  node->AddFather(node);
  residuals.push_back(node);
}

void addRelationResiduals(const CdnBundleSolve& solve, BundleRun& run) {
  std::vector<CdnENode*>& residuals = run.residuals;
  if (!solve.engine) return;
  std::map<int, CdnPtRelation_Itf*> relations;
  // A driver's relations come from its interface (enabled ones only).
  auto* driver = dynamic_cast<CdnCalibDriver*>(solve.engine);
  if (driver && driver->itf)
    driver->itf->GetPtRelations(relations);
  else
    solve.engine->GetPointRelations(relations);
  for (const auto& entry : relations) {
    CdnPtRelation_Itf* relation = entry.second;
    if (!relation || !relation->IsEnabled()) continue;
    std::vector<std::int32_t> ids;
    relation->GetPoints(ids);
    switch (relation->GetKind()) {
      case 4: {
        CdnENodeResidualPlanar* planar = CdnCreatePlanarResidual(solve.points, ids);
        planar->statistics = run.accumulators;
        run.planarResiduals.push_back(planar);
        adopt(planar, residuals);
        break;
      }
      case 5: adopt(CdnCreateAngularResidual(solve.points, ids), residuals); break;
      case 7:
        adopt(CdnCreateDistanceResidual(solve.points, ids, relation->GetValue() * relation->GetWeight()), residuals);
        break;
      default: break;
    }
  }
}

void addCameraPriors(const CdnBundleSolve& solve, const std::set<int>& freeShots, size_t observationResiduals,
                     std::vector<CdnENode*>& residuals) {
  CdnCalibEngine* engine = solve.engine;
  if (!engine || !engine->constraintsEnabled) return;
  std::vector<std::int32_t> ids;
  for (const auto& entry : engine->cameraConstraints)
    if (freeShots.count(entry.first) && entry.second.HasSoftConstraint() &&
        engine->appliedConstraints.count(entry.first))
      ids.push_back(entry.first);
  if (!ids.empty())
    adopt(CdnCreateMotionControlResidual(solve.points, solve.shots, engine, ids,
                                         static_cast<double>(observationResiduals) / 100.0),
          residuals);
}

}  // namespace

CdnBundleSolve CdnBundleSolveOver(CdnCalibEngine& engine) {
  CdnBundleSolve solve;
  solve.observations = engine.GetObservations();
  solve.secondaryObservations = engine.options.useSecondaryObservations ? engine.GetSecondaryObservations() : nullptr;
  solve.covarianceStore = engine.GetExtraObservations();
  solve.shots = engine.GetShotMap();
  solve.points = engine.GetPointMap();
  solve.engine = &engine;
  return solve;
}

int CdnBundleSolve::Solve(const std::set<int>& shotIds, const std::set<int>& pointIds, const std::set<int>& freeShots,
                          const std::set<int>& freePoints, double tolerance, CdnBundleFlag flag) {
  if (engine && !engine->options.useSparseSolve)
    return SolveWithoutJacobian(shotIds, pointIds, freeShots, freePoints, tolerance, flag);
  const BundleClock::time_point started = BundleClock::now();
  BundleRun minimizer(engine, true);
  minimizer.options.parameterTolerance = tolerance;
  minimizer.options.denseVariant = 2;
  minimizer.graphEvaluation = evaluateThroughGraph;
  if (engine) {
    minimizer.options.iterationLimit = engine->options.maxIterations;
    minimizer.options.denseMemoryBudget = engine->options.denseMemoryBudget;
    minimizer.parameterBounds = engine->parameterBounds.empty() ? nullptr : &engine->parameterBounds;
    minimizer.accumulators = &engine->constraintAccumulators;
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
  traversal.deferObservationChildren = !evaluateThroughGraph;
  std::list<int> usedPoints;
  traversal.Traverse(shotIds, pointIds, freeShots, freePoints, &usedPoints);
  minimizer.deferred = {observations, covarianceStore, engine,
                        std::any_of(minimizer.residuals.begin(), minimizer.residuals.end(),
                                    [](CdnENode* node) { return deferredBlock(node) != nullptr; })};

  const size_t observationResiduals = residualNodeCount(minimizer.residuals);
  addRelationResiduals(*this, minimizer);
  addCameraPriors(*this, freeShots, observationResiduals, minimizer.residuals);

  // The walks' lists, visited sets and numbering go before the run.
  {
    // The used points' nodes, looked up on several threads.
    const std::vector<int> usedIds(usedPoints.begin(), usedPoints.end());
    const int usedCount = static_cast<int>(usedIds.size());
    std::vector<CdnENode*> pointNodes(usedCount, nullptr);
    ParallelFor(
        0, usedCount, kResidualChunk, [&](int k) { pointNodes[k] = points->GetChild(usedIds[k]); },
        usedCount > 16 * kResidualChunk ? LoopThreads() : 1);
    const std::vector<CdnENode*> shotNodes = nodesOf(shots, freeShots);
    std::list<CdnENode*> inputs;
    CdnESharedMiniParamCollector pointCollector, shotCollector, sharedCollector;
    sharedCollector.shared = true;
    pointCollector.out = &inputs;
    // A lone plain point is reached by no other root's walk and holds
    // nothing shared: its free leaves are taken without a visitor.
    std::vector<CdnENode*> sharedRoots = shotNodes;
    for (CdnENode* point : pointNodes) {
      const size_t before = inputs.size();
      if (isLonePlainPoint(point, points)) {
        for (CdnENodeLeafDouble* leaf : plainPointLeaves(point))
          if (leaf->IsEditable() && leaf->IsInit() && !leaf->IsLocked()) inputs.push_back(leaf);
      } else {
        if (point) pointCollector.Visit(point);
        sharedRoots.push_back(point);
      }
      minimizer.structure.structureBlockSizes.push_back(static_cast<int>(inputs.size() - before));
    }
    for (int c : collectParams(shotCollector, shotNodes, inputs))
      minimizer.structure.cameraBlockSizes.push_back(c);
    for (int c : collectParams(sharedCollector, sharedRoots, inputs))
      minimizer.structure.extraCount += c;
    minimizer.structure.camerasFirst = 0;
    minimizer.inputs.assign(inputs.begin(), inputs.end());

    const InputNumbers numbers = numberInputs(minimizer.inputs);
    minimizer.cameraColumns.reserve(freeShots.size());
    minimizer.pointColumns.reserve(freePoints.size());
    for (int id : freeShots)
      if (CdnENode* shot = shots->GetChild(id)) minimizer.cameraColumns[shot] = columnsOf(shot, 0, numbers);
    // The walks below only read the graph: the points' columns are worked
    // out on several threads.
    std::vector<CdnENode*> freePointNodes;
    freePointNodes.reserve(freePoints.size());
    auto nodeCursor = points->Children().end();
    for (int id : freePoints) {
      auto found = CdnFindAscending(points->Children(), id, nodeCursor);
      if (found != points->Children().end() && found->second) freePointNodes.push_back(found->second);
    }
    std::vector<ColumnMap> pointColumns(freePointNodes.size());
    const int freeCount = static_cast<int>(freePointNodes.size());
    ParallelFor(
        0, freeCount, kResidualChunk,
        [&](int k) {
          CdnENode* point = freePointNodes[k];
          if (!isLonePlainPoint(point, points)) {
            pointColumns[k] = columnsOf(point, 13, numbers);
            return;
          }
          int local = 13;
          for (CdnENodeLeafDouble* leaf : plainPointLeaves(point))
            if (leaf->IsEditable()) pointColumns[k].push_back({local++, numberOf(numbers, leaf)});
        },
        freeCount > 16 * kResidualChunk ? LoopThreads() : 1);
    for (int k = 0; k < freeCount; ++k)
      minimizer.pointColumns[freePointNodes[k]] = std::move(pointColumns[k]);
  }

  RunTeamSize team(residualNodeCount(minimizer.residuals));
  setupSeconds = bundleSecondsSince(started);
  const int result = minimizer.Run();
  const BundleClock::time_point ended = BundleClock::now();
  planSeconds = minimizer.planSeconds;
  invalidationSeconds = minimizer.invalidationSeconds;
  minimizer.plan.reset();
  sparseStatistics = minimizer.GetSparseStatistics();
  releaseResiduals(minimizer, secondaryObservations != nullptr);
  teardownSeconds = bundleSecondsSince(ended);
  return result;
}

int CdnBundleSolve::SolveWithoutJacobian(const std::set<int>& shotIds, const std::set<int>& pointIds,
                                         const std::set<int>& freeShots, const std::set<int>& freePoints,
                                         double tolerance, CdnBundleFlag) {
  BundleRun minimizer(engine, false);
  minimizer.options.parameterTolerance = tolerance;
  minimizer.options.denseVariant = 2;
  minimizer.graphEvaluation = evaluateThroughGraph;
  minimizer.accumulators = engine ? &engine->constraintAccumulators : nullptr;
  if (engine) {
    minimizer.options.iterationLimit = engine->options.maxIterations;
    minimizer.options.denseMemoryBudget = engine->options.denseMemoryBudget;
    minimizer.parameterBounds = engine->parameterBounds.empty() ? nullptr : &engine->parameterBounds;
  }
  CdnMapMapPushBack push(&minimizer.residuals);
  CdnMapMapTraversal traversal{observations, secondaryObservations, covarianceStore, shots, points, &push, engine,
                               true};
  traversal.Traverse(shotIds, pointIds, freeShots, freePoints, nullptr);
  const size_t observationResiduals = minimizer.residuals.size();
  addRelationResiduals(*this, minimizer);
  addCameraPriors(*this, freeShots, observationResiduals, minimizer.residuals);
  std::list<CdnENode*> inputs;
  const std::vector<CdnENode*> pointNodes = nodesOf(points, freePoints), shotNodes = nodesOf(shots, freeShots);
  for (const std::vector<CdnENode*>* roots : {&pointNodes, &shotNodes}) {
    CdnESharedMiniParamCollector clear, set;
    set.shared = true;
    collectParams(clear, *roots, inputs);
    collectParams(set, *roots, inputs);
  }
  minimizer.inputs.assign(inputs.begin(), inputs.end());
  RunTeamSize team(minimizer.residuals.size());
  const int result = minimizer.Run();
  minimizer.plan.reset();
  releaseResiduals(minimizer, secondaryObservations != nullptr);
  return result;
}

void CdnBundleEvaluateThroughGraph(CdnEMinimizer& run, bool graph) {
  auto* bundle = dynamic_cast<BundleRun*>(&run);
  if (!bundle) return;
  bundle->graphEvaluation = graph;
  bundle->plan.reset();
}

void BundleRun::BundleResiduals(int m, int n, const double* x, double* fvec) {
  BundleRun* minimizer = this;
  if (minimizer->stopRequested) {
    const double* savedF = minimizer->GetSavedResiduals();
    const double* savedX = minimizer->GetSavedParameters();
    if (savedF) std::copy(savedF, savedF + m, fvec);
    if (savedX)
      for (int i = 0; i < n; ++i)
        fvec[i] += x[i] - savedX[i];
    return;
  }
  EvaluationPlan& plan = planFor(minimizer);
  prepare(plan, x, false);
  for (int i : plan.serial) {
    const ResidualPlan& r = plan.residuals[i];
    r.node->Update();
    if (CdnEDataArrayInterface* array = arrayOf(r.node)) array->WriteToArray(fvec, r.offset);
  }
  const int count = static_cast<int>(plan.parallel.size());
  ParallelFor(
      0, count, kResidualChunk,
      [&](int k) {
        const ResidualPlan& r = plan.residuals[plan.parallel[k]];
        if (r.lean >= 0) {
          evaluateLean(plan, r, fvec + r.offset, nullptr);
        } else {
          r.node->Update();
          if (CdnEDataArrayInterface* array = arrayOf(r.node)) array->WriteToArray(fvec, r.offset);
        }
      },
      count > kResidualChunk ? LoopThreads() : 1);
  release(plan);
  // Per-point statistics, each point's over its residuals' lengths in their
  // order (by one thread: the sums do not depend on the thread count).
  const int entries = static_cast<int>(plan.statistics.size());
  ParallelFor(
      0, entries, kResidualChunk,
      [&](int k) {
        std::pair<std::int32_t, double> sum{0, 0.0};
        for (int q = plan.statisticsStart[k]; q < plan.statisticsStart[k + 1]; ++q) {
          const ResidualPlan& r = plan.residuals[plan.statisticsResiduals[q]];
          double squares = 0.0;
          for (int i = 0; i < r.dimension; ++i)
            squares += fvec[r.offset + i] * fvec[r.offset + i];
          sum.first += 1;
          sum.second += std::sqrt(squares);
        }
        *plan.statistics[k] = sum;
      },
      entries > kResidualChunk ? LoopThreads() : 1);
}

int BundleRun::BundleJacobianSparse(int, int, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly) {
  BundleRun* minimizer = this;
  if (minimizer->stopRequested) return 0;
  EvaluationPlan& plan = planFor(minimizer);
  if (countOnly || !plan.entriesKnown) layoutEntries(plan);
  if (countOnly) return static_cast<int>(plan.entryCount);
  prepare(plan, x.Data(), true);
  double* values = J->Values();
  std::int32_t* columns = first ? J->Columns() : nullptr;
  std::int32_t* rowPointers = J->RowPointers();
  const int count = static_cast<int>(plan.parallel.size());
  ParallelFor(
      0, count, kResidualChunk,
      [&](int k) {
        const ResidualPlan& r = plan.residuals[plan.parallel[k]];
        double local[3 * 16] = {};
        if (r.lean >= 0) {
          double value[2];
          evaluateLean(plan, r, value, local);
        } else {
          r.node->Update();
          residualInterfaceOf(r.node)->ComputeJacobian(local);
        }
        writeProjectionEntries(r, local, values, columns);
        if (first)
          for (int row = 0; row < r.rows; ++row)
            rowPointers[r.firstRow + row + 1] =
                static_cast<std::int32_t>(r.firstEntry + static_cast<std::int64_t>(row + 1) * r.perRow);
      },
      count > kResidualChunk ? LoopThreads() : 1);
  release(plan);
  std::vector<std::map<int, double>> rows;
  for (int i : plan.serial) {
    const ResidualPlan& r = plan.residuals[i];
    residualRows(*minimizer, r.node, true, rows);
    std::int64_t at = r.firstEntry;
    for (size_t row = 0; row < rows.size() && static_cast<int>(row) < r.rows; ++row) {
      for (const auto& entry : rows[row]) {
        if (first) columns[at] = entry.first;
        values[at] = entry.second;
        ++at;
      }
      if (first) rowPointers[r.firstRow + row + 1] = static_cast<std::int32_t>(at);
    }
  }
  if (first) rowPointers[0] = 0;
  return 0;
}

void BundleRun::BundleJacobianDense(int m, int n, const double* x, double* fjac) {
  std::fill(fjac, fjac + static_cast<size_t>(m) * n, 0.0);
  BundleRun* minimizer = this;
  if (minimizer->stopRequested) return;
  expandDeferred(*minimizer);
  // The residual nodes are updated here: from now on the minimiser
  // invalidates them again between evaluations.
  minimizer->SetSelfEvaluated({});
  readInputs(minimizer->inputs, x);
  int row = 0;
  std::vector<std::map<int, double>> rows;
  for (CdnENode* node : minimizer->residuals) {
    residualRows(*minimizer, node, true, rows);
    for (const auto& r : rows) {
      for (const auto& entry : r)
        if (row < m && entry.first < n) fjac[row + static_cast<size_t>(m) * entry.first] = entry.second;
      ++row;
    }
  }
}

}  // namespace calibration
}  // namespace zp
