// Minimiser of one non-linear least-squares problem stated as a node graph:
// the values of `inputs` (scalar parameter leaves) form x, those of
// `residuals` form f(x); Run minimises |f|^2 by Levenberg-Marquardt and
// leaves the graph evaluated at the optimum (through the residual
// function). Small problems, or problems without a sparse Jacobian, go to
// MINPACK (plain or bounded); larger ones to the sparse iteration over the
// bundle block solver.
//
// Minimisers on different threads run independently; on one thread, nested
// dense runs from inside a residual function are allowed up to a depth of
// 10.
#pragma once

#include "calibration/graph/CdnENode.h"
#include "calibration/solver/CdnSparseSolver.h"
#include "calibration/solver/SparseLevenbergMarquardt.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

class CdnENodeCamera;
template <typename T> class CdnENodeLeaf;

// Dense Jacobian, column-major: entry (i, j) at fjac[i + m * j].
using CdnEDenseJacobianFunction = std::function<void(int m, int n, const double* x, double* fjac)>;

class CdnEMinimizer;

// Receives the dense path's iteration reports and can stop a run by setting
// the stop request of `minimizer` (the minimiser most recently constructed
// with this callback).
class CdnEMinimizerCallback {
public:
  virtual void OnIteration(int n, const double* x, int m, const double* fvec) = 0;
  // The owner keeps a copy of the values; the minimiser does not call it.
  virtual void KeepParameters(const double* values, int count) = 0;
  virtual ~CdnEMinimizerCallback() = default;

  CdnEMinimizer* minimizer = nullptr;
};

// (lower, upper) per parameter node; the engine's table.
using CdnEParameterBoundsMap = std::map<CdnENode*, std::pair<double, double>>;

struct CdnEParameterBound {
  CdnENode* node = nullptr;
  double lower = -1.7976931348623157e308;
  double upper = 1.7976931348623157e308;
};

class CdnEMinimizer : public CdnPrintable {
public:
  // Settings of a run, checked by Run before anything else.
  struct Options {
    // Iterations at most; -1: MINPACK's own evaluation limit on the dense
    // path (the sparse path then takes no step).
    std::int32_t iterationLimit = 200;
    // Relative change of x that ends a dense run; 0: the square root of the
    // machine precision.
    double parameterTolerance = 0.0;
    // MINPACK reports every printInterval iterations (none when <= 0).
    std::int32_t printInterval = 1;
    // 0 plain MINPACK, 2 bounded variant.
    std::int32_t denseVariant = 0;
    // Largest dense-path work memory in bytes; 0 = DefaultDenseMemoryBudget.
    // A dense problem above it is refused before anything is allocated or
    // evaluated (kOutOfMemory).
    std::uint64_t denseMemoryBudget = 0;

    // False with the wrong setting named in *error (when given).
    bool IsValid(std::string* error) const;
  };

  enum Result : std::int32_t {
    kFinished = 0,
    kStopped = 1,
    kOutOfMemory = 2,
    kNoParameters = 3,
    kNoResiduals = 4,
    kTooFewResiduals = 5,
    // The minimisation could not be carried out: an option is invalid
    // (nothing evaluated), the damped system could not be solved or MINPACK
    // refused its input. x is left where the run stopped.
    kSolveFailed = 6,
  };

  CdnEMinimizer(CdnEMinimizerCallback* callback, CdnEResidualFunction residualFunction,
                CdnESparseJacobianFunction sparseJacobian, const CdnSBAStructure& structure,
                CdnEDenseJacobianFunction denseJacobian);
  ~CdnEMinimizer() override = default;

  const char* GetClassName() const override { return "CdnEMinimizer"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  virtual void SetIterationLimit(const std::int32_t& limit) { options.iterationLimit = limit; }
  virtual void SetParameterTolerance(const double& tolerance) { options.parameterTolerance = tolerance; }
  virtual void SetPrintInterval(std::int32_t interval) { options.printInterval = interval; }

  std::int32_t Run();

  // Bytes the dense path works in for m residuals and n parameters: the
  // m x n Jacobian, MINPACK's work vectors and pivots.
  static std::uint64_t DenseWorkBytes(std::int64_t m, std::int64_t n);
  // The default dense-path budget: a quarter of the physical memory (1 GiB
  // when the system cannot tell).
  static std::uint64_t DefaultDenseMemoryBudget();
  // Whether Run would take the dense path for m residuals and n parameters.
  bool TakesDensePath(std::int64_t m, std::int64_t n) const;
  // Whether a dense run of that size may start: within the options' budget
  // (0: the default) and within MINPACK's 32-bit indexing of the Jacobian.
  bool DenseFits(std::int64_t m, std::int64_t n) const;

  // Values saved when a stop request was taken into account (during Run;
  // null before a stop and after Run).
  const double* GetSavedResiduals() const { return savedResiduals.empty() ? nullptr : savedResiduals.data(); }
  const double* GetSavedParameters() const { return savedParameters.empty() ? nullptr : savedParameters.data(); }
  // Timings and outcome of the last sparse run.
  const CdnSparseLMStatistics& GetSparseStatistics() const { return sparseStatistics; }

  // Filled and set by the solve routines before Run.
  std::vector<CdnENode*> inputs;
  std::vector<CdnENode*> residuals;
  std::int32_t parameterCount = 0;
  std::int32_t residualCount = 0;
  CdnSBAStructure structure;
  Options options;
  bool stopRequested = false;
  std::vector<double> savedResiduals;
  std::vector<double> savedParameters;
  CdnESparseJacobianFunction sparseJacobian = nullptr;
  CdnEDenseJacobianFunction denseJacobian = nullptr;
  CdnEResidualFunction residualFunction = nullptr;
  CdnEMinimizerCallback* callback = nullptr;
  // Bounds of individual parameters (the engine's table; not owned; null
  // for none).
  const CdnEParameterBoundsMap* parameterBounds = nullptr;

  // Step projections over the bounds of this minimiser's run: trial point
  // x - p (dense path) or x + p (sparse path). Rotation angles of a camera
  // whose three angles are all inputs go through the camera's update
  // instead of being clamped. Forward answers whether a clamp changed p.
  void ProjectStepBackward(int n, const double* x, double* p);
  bool ProjectStepForward(int n, const double* x, double* p);
  // An iteration's report to the callback; when it asked to stop, x and
  // fvec are kept as the run's saved values.
  void ReportIteration(int m, int n, const double* x, const double* fvec);
  // Invalidates every node above the inputs in one flat pass over a list
  // gathered once per run (again when the graph's links changed since),
  // so that inputs set afterwards stop their
  // invalidation walks at their direct fathers instead of walking the
  // shared cameras' and points' residuals again and again.
  void InvalidateDependents();
  // Nodes the residual function computes without their own state and
  // never validates during a run: invalidated here once, then left out of
  // InvalidateDependents (its pass need not touch them). Replaces the
  // previous set; Run starts with none.
  void SetSelfEvaluated(const std::vector<CdnENode*>& nodes);

private:
  enum class SolveStatus { kOk, kOutOfMemory, kFailed };
  // More than 1000 Jacobian entries and a sparse Jacobian function.
  bool takesSparsePath(std::int64_t m, std::int64_t n) const;
  SolveStatus solveLeastSquares(int m, int n, double* x, double* f);
  SolveStatus runDense(int m, int n, double* x, double* f);
  bool projectStep(int n, const double* x, double* p, bool forward);
  // The sparse path's report: ReportIteration, then false when a stop was
  // requested.
  bool reportSparseIteration(int n, const double* x, int m, const double* fvec);

  // Per entry of x: the scalar input behind it (null for a wider input) and
  // its bounds.
  std::vector<CdnEParameterBound> bounds;
  CdnSparseLMStatistics sparseStatistics;
  // How projectStep treats each entry, worked out once per run from the
  // bounds table and the graph: kind[i] is 0 for a plain bound, 1 for a
  // rotation angle, -1 for an entry without a scalar input; a rotation
  // step goes through its camera when the entry completing the camera's
  // three angles is reached.
  struct RotationStep {
    int at = 0;
    CdnENodeCamera* camera = nullptr;
    std::pair<CdnENodeLeaf<double>*, int> leaves[3];
  };
  // The nodes above the inputs (InvalidateDependents), each once.
  std::vector<CdnENode*> dependents;
  std::vector<CdnENode*> selfEvaluated;  // sorted
  bool dependentsKnown = false;
  std::uint64_t dependentsGeneration = 0;  // CdnENode::GetLinkGeneration when gathered
  std::vector<signed char> projectionKind;
  std::vector<RotationStep> rotationSteps;
  bool projectionPlanned = false;
  void planProjection(int n);
};

}  // namespace calibration
}  // namespace zp
