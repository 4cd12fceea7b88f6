/*
 * Solves a least-squares problem over graph nodes: the input nodes' values are laid out in one
 * flat array x, which a sparse Levenberg-Marquardt solver or a dense MINPACK-style routine then
 * improves. Run sizes the problem, loads x and the bounds, picks the path by size and evaluates
 * the residuals once more at the result. Meanwhile the solver calls back for residuals, Jacobians,
 * reports and step projection; dense callbacks find their minimizer through a thread-local chain
 * of contexts. Projection clamps bounded entries and passes rotation angles through their camera,
 * following a plan kept until the next Run.
 */
#include "calibration/solver/CdnEMinimizer.h"

#include "calibration/graph/CdnENodeCamera.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/solver/BoundedLevenbergMarquardt.h"
#include "calibration/solver/ParallelLoop.h"
#include "framework/CdnReport.h"
#include "framework/CdnSystemInfo.h"

#include <minpack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>

namespace zp {
inline namespace calibration {

namespace {

// The dense run in progress on this thread, with the run it interrupted
// (a dense run started from inside a residual function). Per thread
// because MINPACK's callbacks carry no argument of their own to find it by.
struct DenseContext {
  CdnEMinimizer* minimizer = nullptr;
  DenseContext* enclosing = nullptr;
  // 0 for the outermost run on the thread, one more for each run nested in it.
  int depth = 0;
};
// runDense refuses a run whose depth would reach this value, so depths 0 to 9 are allowed.
constexpr int kMaxDenseDepth = 10;
thread_local DenseContext* t_dense = nullptr;

// Flags shared by both adapters: 0 report, 3 step projection (fvec then
// carries the step), otherwise residuals.
void commonFlags(int m, int n, double* x, double* fvec, int flag) {
  // t_dense is set only while runDense is active, so the adapters work only when called on the
  // thread that entered it.
  CdnEMinimizer& minimizer = *t_dense->minimizer;
  if (flag == 0)
    minimizer.ReportIteration(m, n, x, fvec);
  else if (flag == 3)
    minimizer.ProjectStepBackward(n, x, fvec);
  else
    minimizer.residualFunction(m, n, x, fvec);
}

// Flag 2 comes from the forward-difference Jacobian and asks for residuals.
extern "C" void denseLmdifAdapter(int* m, int* n, double* x, double* fvec, int* iflag) {
  commonFlags(*m, *n, x, fvec, *iflag);
}

// The Jacobian's leading dimension is m (runDense passes ldfjac = m).
extern "C" void denseLmderAdapter(int* m, int* n, double* x, double* fvec, double* fjac, int*, int* iflag) {
  // With an analytic Jacobian flag 2 asks for the Jacobian, but with forward differences it asks
  // for residuals, so the case has to be split off before commonFlags.
  if (*iflag != 2) {
    commonFlags(*m, *n, x, fvec, *iflag);
    return;
  }
  t_dense->minimizer->denseJacobian(*m, *n, x, fjac);
}

// A node without the array interface counts as 0 entries, which agrees with Run skipping it when x
// is filled.
int dimensionOf(CdnENode* node) {
  auto* array = dynamic_cast<CdnEDataArrayInterface*>(node);
  return array ? array->GetDimension() : 0;
}

}  // namespace

CdnEMinimizer::CdnEMinimizer(CdnEMinimizerCallback* callback_, CdnEResidualFunction residualFunction_,
                             CdnESparseJacobianFunction sparseJacobian_, const CdnSBAStructure& structure_,
                             CdnEDenseJacobianFunction denseJacobian_)
    : structure(structure_),
      sparseJacobian(sparseJacobian_),
      denseJacobian(denseJacobian_),
      residualFunction(residualFunction_),
      callback(callback_) {
  if (callback) callback->minimizer = this;
}

void CdnEMinimizer::PrintSelf(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  out << L"Input: " << inputs.size() << L"cells, " << parameterCount << L"values";
  CdnEndLine(out);
  CdnPrintBlanks(out, indent);
  out << L"Residuals: " << residuals.size() << L"cells, " << residualCount << L"values";
  CdnEndLine(out);
  const int inner = CdnChildIndent(indent);
  CdnPrintBlanks(out, inner);
  out << L"-- Inputs : ";
  for (CdnENode* node : inputs)
    out << static_cast<const void*>(node) << L" ";
  CdnEndLine(out);
  CdnPrintBlanks(out, inner);
  out << L"-- Residuals : ";
  for (CdnENode* node : residuals)
    out << static_cast<const void*>(node) << L" ";
  CdnEndLine(out);
}

bool CdnEMinimizer::Options::IsValid(std::string* error) const {
  std::string problem;
  if (iterationLimit < -1)
    problem = "iterationLimit is " + std::to_string(iterationLimit) + "; it must be -1 or more";
  else if (!(parameterTolerance >= 0.0))
    problem = "parameterTolerance is " + std::to_string(parameterTolerance) + "; it must be 0 or more";
  else if (denseVariant != 0 && denseVariant != 2)
    problem = "denseVariant is " + std::to_string(denseVariant) + "; it must be 0 (plain) or 2 (bounded)";
  if (problem.empty()) return true;
  if (error) *error = problem;
  return false;
}

std::int32_t CdnEMinimizer::Run() {
  stopRequested = false;
  if (std::string problem; !options.IsValid(&problem)) {
    CdnReport("**Warning**: CdnEMinimizer::Run() : %s\n", problem.c_str());
    return kSolveFailed;
  }
  int n = 0, m = 0;
  for (CdnENode* node : inputs)
    n += dimensionOf(node);
  for (CdnENode* node : residuals)
    m += dimensionOf(node);
  parameterCount = n;
  residualCount = m;
  // No residual at all is told apart from too few of them, parameters or not.
  if (m == 0) return kNoResiduals;
  if (m < n) return kTooFewResiduals;
  if (n == 0) return kNoParameters;
  // The dense Jacobian grows with m x n: refuse it whole rather than
  // exhaust the machine (or overflow MINPACK's indices) part way.
  if (TakesDensePath(m, n) && !DenseFits(m, n)) {
    // A budget of 0 in the options stands for the default one.
    const double budget =
        static_cast<double>(options.denseMemoryBudget ? options.denseMemoryBudget : DefaultDenseMemoryBudget());
    CdnReport(
        "**Warning**: CdnEMinimizer::Run() : not enough memory (dense Jacobian of %d x %d, %.0f MB of work "
        "memory, budget %.0f MB)\n",
        m, n, static_cast<double>(DenseWorkBytes(m, n)) / 1048576.0, budget / 1048576.0);
    return kOutOfMemory;
  }

  // The sparse path keeps its own residual vectors: f is made after it
  // (the final evaluation), not beside them.
  std::vector<double> f, x;
  savedResiduals.clear();
  savedParameters.clear();
  try {
    if (!takesSparsePath(m, n)) f.assign(m, 0.0);
    x.assign(n, 0.0);
    bounds.assign(n, CdnEParameterBound());
    // The projection plan and the dependents list hold node pointers and offsets of the previous
    // run, so they are rebuilt on demand. Clearing selfEvaluated means that SetSelfEvaluated has
    // an effect only when it is called during the run.
    projectionPlanned = false;
    dependents.clear();
    dependentsKnown = false;
    selfEvaluated.clear();
  } catch (const std::bad_alloc&) {
    CdnReport("**Warning**: CdnEMinimizer::Run() : not enough memory ");
    return kOutOfMemory;
  }
  int offset = 0;
  for (CdnENode* node : inputs) {
    auto* array = dynamic_cast<CdnEDataArrayInterface*>(node);
    if (!array) continue;
    // offset is the node's first entry in x: dimensions 3, 1 and 2 start at 0, 3 and 4. The bounds
    // table uses the same positions.
    array->WriteToArray(x.data(), offset);
    const int d = array->GetDimension();
    // Only one-dimensional nodes are entered in the bounds table; the entries of wider nodes keep
    // the default record.
    if (d == 1) {
      CdnEParameterBound& b = bounds[offset];
      b.node = node;
      if (parameterBounds) {
        auto found = parameterBounds->find(node);
        if (found != parameterBounds->end()) {
          b.lower = found->second.first;
          b.upper = found->second.second;
        }
      }
    }
    offset += d;
  }

  // On the sparse path f is still empty here, which works because solveLeastSquares passes it on
  // only to runDense.
  SolveStatus status = solveLeastSquares(m, n, x.data(), f.data());
  try {
    f.resize(m, 0.0);
  } catch (const std::bad_alloc&) {
    status = SolveStatus::kOutOfMemory;
  }
  // The solver's last evaluation may have been at a rejected trial point, so this call makes
  // whatever residualFunction leaves behind belong to the final x. It runs after a stop or a
  // failed solve too.
  if (status != SolveStatus::kOutOfMemory) residualFunction(m, n, x.data(), f.data());

  bounds.clear();
  savedResiduals.clear();
  savedParameters.clear();
  // A requested stop is answered first, ahead of lack of memory or a failed solve.
  if (stopRequested) return kStopped;
  if (status == SolveStatus::kOutOfMemory) return kOutOfMemory;
  return status == SolveStatus::kOk ? kFinished : kSolveFailed;
}

// Counts the m x n Jacobian, the 4n + 2m work doubles and the n pivots that runDense allocates.
// For m = 100 and n = 10, with 8-byte doubles and 4-byte ints, that is 8 * (1000 + 40 + 200) + 40
// = 9960 bytes. Change it together with those allocations.
std::uint64_t CdnEMinimizer::DenseWorkBytes(std::int64_t m, std::int64_t n) {
  // Negative sizes become 0 first, since the unsigned cast would turn them into huge ones.
  const std::uint64_t um = static_cast<std::uint64_t>(std::max<std::int64_t>(m, 0));
  const std::uint64_t un = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
  return sizeof(double) * (um * un + 4 * un + 2 * um) + sizeof(int) * un;
}

// A quarter of the physical memory, or 1 GiB when its size is reported as 0.
std::uint64_t CdnEMinimizer::DefaultDenseMemoryBudget() {
  const std::uint64_t physical = CdnPhysicalMemoryBytes();
  return physical ? physical / 4 : (std::uint64_t(1) << 30);
}

bool CdnEMinimizer::takesSparsePath(std::int64_t m, std::int64_t n) const {
  // Given a sparse Jacobian function, 100 x 10 still goes dense and 101 x 10 goes sparse. The
  // product is taken in double so that it cannot overflow.
  return sparseJacobian && static_cast<double>(m) * static_cast<double>(n) > 1000.0;
}

bool CdnEMinimizer::TakesDensePath(std::int64_t m, std::int64_t n) const {
  return !takesSparsePath(m, n) && (options.denseVariant == 0 || options.denseVariant == 2);
}

bool CdnEMinimizer::DenseFits(std::int64_t m, std::int64_t n) const {
  // The dense routines index the Jacobian with 32-bit integers, so 50000 x 50000 (2.5e9 entries)
  // is refused whatever the budget.
  if (m > 0 && n > 0 && m * n > std::numeric_limits<std::int32_t>::max()) return false;
  const std::uint64_t budget = options.denseMemoryBudget ? options.denseMemoryBudget : DefaultDenseMemoryBudget();
  return DenseWorkBytes(m, n) <= budget;
}

CdnEMinimizer::SolveStatus CdnEMinimizer::solveLeastSquares(int m, int n, double* x, double* f) {
  if (takesSparsePath(m, n)) {
    // The solver works on p, a separate copy; x changes only when p is copied back after it
    // returns.
    CdnDVector p(n);
    std::copy(x, x + n, p.Data());
    const CdnDVector y;  // zero
    structure.verbose = 0;
    CdnSparseLMSettings settings;
    settings.eps1 = 1e-10;
    settings.eps2 = 1e-8;
    settings.functionTolerance = 1e-6;
    settings.tau = 0.001;
    settings.iterationLimit = options.iterationLimit;
    settings.verbosity = 0;
    settings.window = 10;
    settings.stagnationThreshold = 1e-8;
    SparseLevenbergMarquardt(
        m, n, p, y, settings, structure,
        [this](int count, const double* at, double* step) { return ProjectStepForward(count, at, step); },
        residualFunction, sparseJacobian, &sparseStatistics,
        [this](int count, const double* at, int rows, const double* fvec) {
          return reportSparseIteration(count, at, rows, fvec);
        });
    std::copy(p.Data(), p.Data() + n, x);
    return sparseStatistics.solveFailed ? SolveStatus::kFailed : SolveStatus::kOk;
  }
  return runDense(m, n, x, f);
}

CdnEMinimizer::SolveStatus CdnEMinimizer::runDense(int m, int n, double* x, double* f) {
  if (!residualFunction || m < n || (t_dense && t_dense->depth + 1 >= kMaxDenseDepth)) return SolveStatus::kFailed;
  std::vector<double> fjac, work;
  std::vector<int> ipvt;
  try {
    fjac.assign(static_cast<size_t>(m) * n, 0.0);
    ipvt.assign(n, 0);
    work.assign(4 * static_cast<size_t>(n) + 2 * static_cast<size_t>(m), 0.0);
  } catch (const std::bad_alloc&) {
    return SolveStatus::kOutOfMemory;
  }
  DenseContext context;
  context.minimizer = this;
  context.enclosing = t_dense;
  context.depth = t_dense ? t_dense->depth + 1 : 0;
  // The context lives in this stack frame, so t_dense must be put back before returning, or later
  // callbacks would follow a dangling pointer.
  t_dense = &context;

  // Cuts one block of 4n + 2m doubles into six arrays: four of n, then wa3 and wa4 of m. With n =
  // 3 and m = 5 they start at 0, 3, 6, 9, 12 and 17 and end at 22.
  double *diag = work.data(), *qtf = diag + n, *wa1 = qtf + n, *wa2 = wa1 + n, *wa3 = wa2 + n, *wa4 = wa3 + m;
  int one = 1;
  // dpmpar(1) is the machine precision, about 2.2e-16, which makes ftol about 1.5e-8.
  double ftol = std::sqrt(dpmpar_(&one));
  double xtol = options.parameterTolerance > 0.0 ? options.parameterTolerance : ftol;
  // With epsfcn at 0, MINPACK bases its forward-difference step on the machine precision.
  double gtol = 0.0, epsfcn = 0.0, factor = 100.0;
  // Mode 1 lets MINPACK scale the variables itself and fill diag. Only a positive nprint produces
  // the flag 0 calls that lead to ReportIteration.
  int mode = 1, nprint = options.printInterval, info = 0, nfev = 0, njev = 0, ldfjac = m;
  const int L = options.iterationLimit;
  int maxfev;
  // MINPACK limits residual evaluations, not iterations, so the iteration limit is converted. A
  // limit of -1 gives the same budget as 100: 4 * 101 = 404 with a Jacobian, 101 * (n + 21)
  // without. For n = 9 and a limit of 4, the budgets are 20 and 150.
  if (L == -1)
    maxfev = denseJacobian ? 404 : 101 * (n + 21);
  else
    maxfev = denseJacobian ? 4 * (L + 1) : (L + 1) * (n + 21);
  int mm = m, nn = n;
  if (denseJacobian) {
    if (options.denseVariant == 2)
      BoundedLmder(denseLmderAdapter, m, n, x, f, fjac.data(), ldfjac, ftol, xtol, gtol, maxfev, diag, mode, factor,
                   nprint, &info, &nfev, &njev, ipvt.data(), qtf, wa1, wa2, wa3, wa4);
    else
      lmder_(denseLmderAdapter, &mm, &nn, x, f, fjac.data(), &ldfjac, &ftol, &xtol, &gtol, &maxfev, diag, &mode,
             &factor, &nprint, &info, &nfev, &njev, ipvt.data(), qtf, wa1, wa2, wa3, wa4);
  } else {
    if (options.denseVariant == 2)
      BoundedLmdif(denseLmdifAdapter, m, n, x, f, ftol, xtol, gtol, maxfev, epsfcn, diag, mode, factor, nprint, &info,
                   &nfev, fjac.data(), ldfjac, ipvt.data(), qtf, wa1, wa2, wa3, wa4);
    else
      lmdif_(denseLmdifAdapter, &mm, &nn, x, f, &ftol, &xtol, &gtol, &maxfev, &epsfcn, diag, &mode, &factor, &nprint,
             &info, &nfev, fjac.data(), &ldfjac, ipvt.data(), qtf, wa1, wa2, wa3, wa4);
  }
  t_dense = context.enclosing;
  // MINPACK answers info 0 for improper input. Other values count as success here, including the
  // one for a used-up evaluation budget.
  return info == 0 ? SolveStatus::kFailed : SolveStatus::kOk;
}

void CdnEMinimizer::ReportIteration(int m, int n, const double* x, const double* fvec) {
  // The callback goes first because it may request the stop tested next, in which case this very
  // iterate is saved.
  if (callback) callback->OnIteration(n, x, m, fvec);
  if (stopRequested) {
    try {
      savedParameters.assign(x, x + n);
      savedResiduals.assign(fvec, fvec + m);
    } catch (const std::bad_alloc&) {
      // Both vectors are emptied, so a parameter set is never kept without its residuals.
      savedParameters.clear();
      savedResiduals.clear();
    }
  }
}

bool CdnEMinimizer::reportSparseIteration(int n, const double* x, int m, const double* fvec) {
  ReportIteration(m, n, x, fvec);
  return !stopRequested;
}

void CdnEMinimizer::ProjectStepBackward(int n, const double* x, double* p) { projectStep(n, x, p, false); }

bool CdnEMinimizer::ProjectStepForward(int n, const double* x, double* p) { return projectStep(n, x, p, true); }

// Sorts the entries of x by how projectStep treats them: -1 is left alone, 0 is clamped to its
// bounds, 1 is a rotation angle. Angles are gathered per camera in threes, and a camera with fewer
// than three among the inputs gets no rotation step.
void CdnEMinimizer::planProjection(int n) {
  projectionKind.assign(n, -1);
  rotationSteps.clear();
  std::map<CdnENodeCamera*, std::vector<std::pair<CdnENodeLeaf<double>*, int>>> filed;
  const int count = std::min<int>(n, static_cast<int>(bounds.size()));
  for (int i = 0; i < count; ++i) {
    auto* leaf = dynamic_cast<CdnENodeLeaf<double>*>(bounds[i].node);
    if (!leaf) continue;
    // Rotations of order 1 are passed over, so their leaves are clamped like other scalars. If
    // several fathers qualify, the last one is taken.
    CdnENodeGeneral3Rotation* rotation = nullptr;
    for (CdnENode* father : leaf->GetFathers())
      if (auto* r = dynamic_cast<CdnENodeGeneral3Rotation*>(father); r && r->GetOrder() != 1) rotation = r;
    if (!rotation) {
      projectionKind[i] = 0;
      continue;
    }
    projectionKind[i] = 1;
    CdnENodeCamera* camera = nullptr;
    for (CdnENode* father : rotation->GetFathers())
      if (auto* c = dynamic_cast<CdnENodeCamera*>(father)) camera = c;
    if (!camera) continue;
    auto& leaves = filed[camera];
    leaves.emplace_back(leaf, i);
    if (leaves.size() == 3) {
      RotationStep step;
      // i only rises, so at is the largest of the three indices (6 for angles at 4, 5 and 6) and
      // the steps are stored in ascending order of it. projectStep relies on both.
      step.at = i;
      step.camera = camera;
      for (int k = 0; k < 3; ++k)
        step.leaves[k] = leaves[k];
      rotationSteps.push_back(step);
      filed.erase(camera);
    }
  }
  projectionPlanned = true;
}

// Marks invalid the nodes that depend on the inputs, found by following father links upwards. The
// list is reused until the link generation changes or SetSelfEvaluated drops it, so the graph is
// not walked at each step.
void CdnEMinimizer::InvalidateDependents() {
  if (!dependentsKnown || dependentsGeneration != CdnENode::GetLinkGeneration()) {
    dependents.clear();
    // A node is queued only on its first insertion here, so one reached by several routes is
    // listed once.
    std::unordered_set<CdnENode*> seen;
    std::vector<CdnENode*> pending;
    for (CdnENode* input : inputs)
      if (input)
        for (CdnENode* father : input->GetFathers())
          if (seen.insert(father).second) pending.push_back(father);
    while (!pending.empty()) {
      CdnENode* node = pending.back();
      pending.pop_back();
      // A self-evaluated node is left off the list, but its fathers are still visited. The binary
      // search needs the order that SetSelfEvaluated establishes.
      if (!std::binary_search(selfEvaluated.begin(), selfEvaluated.end(), node)) dependents.push_back(node);
      for (CdnENode* father : node->GetFathers())
        if (seen.insert(father).second) pending.push_back(father);
    }
    dependentsKnown = true;
    dependentsGeneration = CdnENode::GetLinkGeneration();
  }
  // Each node once in the list, and Invalidate touches the node alone.
  const std::int64_t count = static_cast<std::int64_t>(dependents.size());
  ParallelFor(
      0, count, 4096,
      [&](std::int64_t k) {
        if (dependents[k]->IsValid()) dependents[k]->Invalidate();
      },
      count > 16384 ? LoopThreads() : 1);
}

void CdnEMinimizer::SetSelfEvaluated(const std::vector<CdnENode*>& nodes) {
  if (nodes.empty() && selfEvaluated.empty()) return;
  selfEvaluated = nodes;
  std::sort(selfEvaluated.begin(), selfEvaluated.end());
  // InvalidateDependents will pass over these nodes from now on, so they are invalidated once
  // here.
  for (CdnENode* node : nodes)
    if (node->IsValid()) node->Invalidate();
  dependentsKnown = false;
}

// Rewrites the proposed step p in place into the one that can be taken from x; the new point is x
// + p when forward and x - p otherwise. The answer tells whether clamping changed an entry;
// changes to rotation angles are not counted.
bool CdnEMinimizer::projectStep(int n, const double* x, double* p, bool forward) {
  CdnEMinimizer* self = this;
  if (!self->projectionPlanned || static_cast<int>(self->projectionKind.size()) != n) self->planProjection(n);
  // Setting the angles below then walks no further than the rotations.
  if (!self->rotationSteps.empty()) self->InvalidateDependents();
  const std::vector<CdnEParameterBound>& table = self->bounds;
  // The rotations first, one camera after another (an update walks shared
  // nodes); their entries are apart from the bounded ones below.
  for (RotationStep& step : self->rotationSteps) {
    // at is the largest index of its step and rises from step to step, so no later step fits
    // either.
    if (step.at >= n) break;
    for (auto& [l, k] : step.leaves)
      l->SetValue(forward ? x[k] + p[k] : x[k] - p[k]);
    // All three angles must be set before the update, which may rewrite them. The step is then
    // read back from the leaves: going forward from x = 3.0 with p = 0.5 sets 3.5, and if the
    // update turned that into -2.78, p would become -5.78.
    step.camera->Update();
    for (auto& [l, k] : step.leaves)
      p[k] = forward ? *l->GetValue() - x[k] : x[k] - *l->GetValue();
  }
  // Each bounded entry on its own: clamped entry by entry on several threads.
  const int count = std::min<int>(n, static_cast<int>(table.size()));
  const signed char* kinds = self->projectionKind.data();
  // Threads only ever set this to true and publish no other data through it, so relaxed ordering
  // is enough.
  std::atomic<bool> changed{false};
  ParallelFor(
      0, count, 8192,
      [&](std::int64_t i) {
        if (kinds[i] != 0) return;
        const double before = p[i];
        // With x = 2 and bounds 0 to 3, a forward step of 5 is cut to 3 - 2 = 1, and a backward
        // step of -5 is raised to 2 - 3 = -1; both end at 3.
        const double lower = table[i].lower, upper = table[i].upper;
        if (forward)
          p[i] = std::max(std::min(p[i], upper - x[i]), lower - x[i]);
        else
          p[i] = std::min(std::max(p[i], x[i] - upper), x[i] - lower);
        if (p[i] != before) changed.store(true, std::memory_order_relaxed);
      },
      count > 65536 ? LoopThreads() : 1);
  return changed.load(std::memory_order_relaxed);
}

}  // namespace calibration
}  // namespace zp
