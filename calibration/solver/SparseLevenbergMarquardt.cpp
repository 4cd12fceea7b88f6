#include "calibration/solver/SparseLevenbergMarquardt.h"

#include "calibration/solver/ChunkedSum.h"
#include "calibration/solver/ParallelLoop.h"

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

namespace zp {
inline namespace calibration {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Vectors longer than this are filled and subtracted on several threads.
constexpr int kParallelEntries = 1 << 16;
// Entries per chunk of the residual sums (fixed: the sums do not depend on
// the thread count).
constexpr std::int64_t kSumChunk = 1 << 14;

// delta . (delta * mu + g), formed as CdnDVector's operators would (copy,
// scale, add), in `work` reused from call to call: no fresh n-vector per
// trial step.
double sparseLmDampedSlope(const CdnDVector& delta, double mu, const CdnDVector& g, CdnDVector& work) {
  const int n = delta.Size();
  if (n <= 0) return 0.0;
  if (work.Size() != n) work = CdnDVector(n);
  cblas_dcopy(n, delta.Data(), 1, work.Data(), 1);
  cblas_dscal(n, mu, work.Data(), 1);
  cblas_daxpy(n, 1.0, g.Data(), 1, work.Data(), 1);
  return cblas_ddot(n, delta.Data(), 1, work.Data(), 1);
}

struct Evaluator {
  int m, n;
  CdnEResidualFunction residual;
  CdnESparseJacobianFunction jacobian;
  CdnSparseLMStatistics& stats;
  const CdnSBAStructure& structure;
  CdnCsrMatrix J, N;
  bool haveJacobian = false;
  // The solver eliminates the points straight from J: N is never formed.
  bool fromJacobian = false;
  // J's sum of squared entries, from the last gradient (fromJacobian only).
  double jacobianSquares = 0.0;
  // m-vectors of earlier evaluations, reused once no one else holds them:
  // fresh ones would pay their page faults at every evaluation.
  std::vector<CdnDVector> spare = {};

  // body(i) for i in [0, m), on several threads for long vectors.
  template <class Body> void forEntries(Body&& body) const {
    const int threads = m > kParallelEntries ? LoopThreads() : 1;
    ParallelFor(0, m, SpreadChunk(m, 4096, threads), body, threads);
  }

  CdnDVector spareVector() {
    for (CdnDVector& v : spare)
      if (v.ShareCount() == 1) return v;
    if (spare.size() >= 4) return CdnDVector(m);
    spare.emplace_back(m);
    return spare.back();
  }
  // A spare m-vector no one holds (empty if there is none).
  CdnDVector idleVector() {
    for (CdnDVector& v : spare)
      if (v.ShareCount() == 1) return v;
    return CdnDVector();
  }

  // (y - f) . (y - f) in fixed chunks, each entry's difference rounded
  // once (as by CdnDVector's operator-); that vector is never stored.
  double squaredDifference(const CdnDVector& y, const CdnDVector& f) const {
    const double *a = y.Data(), *b = f.Data();
    if (y.Size() == 0)
      return ChunkedSum(m, kSumChunk, [b](std::int64_t i) {
        const double d = 0.0 - b[i];
        return d * d;
      });
    return ChunkedSum(m, kSumChunk, [a, b](std::int64_t i) {
      const double d = a[i] - b[i];
      return d * d;
    });
  }

  CdnDVector residuals(const CdnDVector& x) {
    const auto t = Clock::now();
    CdnDVector f = spareVector();
    double* values = f.Data();
    forEntries([&](std::int64_t i) { values[i] = 0.0; });
    residual(m, n, x.Data(), f.Data());
    ++stats.evaluations;
    stats.evaluation += since(t);
    return f;
  }

  // f at p, and J and N refreshed; d (optional) the column sums of squares.
  // `atP`: the residuals at p when already evaluated there (a trial point
  // taken as p), else empty.
  CdnDVector evaluate(const CdnDVector& p, CdnDVector* d, const CdnDVector& atP = CdnDVector()) {
    CdnDVector f = atP.Size() > 0 ? atP : residuals(p);
    auto t = Clock::now();
    const bool first = !haveJacobian;
    if (first) {
      const int count = jacobian(m, n, p, nullptr, true, true);
      J = CdnCsrMatrix(new double[count > 0 ? count : 1], new std::int32_t[count > 0 ? count : 1],
                       new std::int32_t[m + 1], count, m, n, false);
    }
    jacobian(m, n, p, &J, first, false);
    stats.evaluation += since(t);
    t = Clock::now();
    if (first) {
      J.ToOneBased();
      fromJacobian = CdnSparseSolver_SBA::CanEliminateFromJacobian(J, structure);
      if (!fromJacobian) N = CdnCsrMatrix::NormalPattern(J);
      haveJacobian = true;
    } else if (!fromJacobian) {
      CdnCsrMatrix::UpdateNormalValues(N, J);
    }
    if (d) {
      *d = CdnDVector(n, 0.0);
      const std::int32_t* rp = J.RowPointers();
      for (int r = 0; r < J.Rows(); ++r)
        for (int i = rp[r] - 1; i < rp[r + 1] - 1; ++i)
          (*d)[J.ColumnAt(r, i) - 1] += J.Values()[i] * J.Values()[i];
    }
    // The solver reads J's columns segment by segment: each camera's and
    // each point's list is kept once instead of one index per entry.
    if (first && fromJacobian) J.SegmentColumns(CdnSparseSolver_SBA::JacobianSplitColumn(structure));
    stats.normalEquations += since(t);
    return f;
  }

  // J^T (y - f), y - f formed entry by entry and not stored; with the
  // points eliminated from J, also J's sum of squares in the same pass over
  // J (jacobianSquares).
  CdnDVector gradient(const CdnDVector& y, const CdnDVector& f) {
    const auto t = Clock::now();
    CdnDVector g = CdnCsrMatrix::MultiplyTransposedDifference(J, y, f, fromJacobian ? &jacobianSquares : nullptr);
    stats.normalEquations += since(t);
    return g;
  }
};

bool allFinite(const CdnDVector& v) {
  for (int i = 0; i < v.Size(); ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

double MeanResidual(const CdnDVector& v, int m) {
  if (m <= 0) return 0.0;
  const double* r = v.Data();
  const double sum = ChunkedSum(m / 2, kSumChunk / 2, [r](std::int64_t i) {
    return std::sqrt(r[2 * i] * r[2 * i] + r[2 * i + 1] * r[2 * i + 1]);
  });
  return 2.0 / m * sum;
}

int SparseLevenbergMarquardt(int m, int n, CdnDVector& p, const CdnDVector& y, const CdnSparseLMSettings& settings,
                             const CdnSBAStructure& structure, const CdnEStepProjection& projection,
                             const CdnEResidualFunction& residual, const CdnESparseJacobianFunction& jacobian,
                             CdnSparseLMStatistics* statistics, const CdnEIterationReport& report) {
  CdnSparseLMStatistics localStats;
  CdnSparseLMStatistics& stats = statistics ? *statistics : localStats;
  stats = CdnSparseLMStatistics();
  Evaluator ev{m, n, residual, jacobian, stats, structure, {}, {}};
  const auto runStart = Clock::now();

  const double eps = MachineEpsilon();
  double nu = 2.0, rho = 0.0;
  int iteration = 0;
  CdnDVector d;
  CdnDVector f = ev.evaluate(p, &d);
  // e = y - f gives the gradient and e . e (every trial step compares
  // against it); it is never stored.
  double eSum = ev.squaredDifference(y, f);
  CdnDVector g = ev.gradient(y, f);
  // f is read no further than its mean residual: it goes back to the spare
  // vectors, so a trial's residuals reuse its storage and no second
  // residual-length vector is held through the solves.
  double meanF = MeanResidual(f, m);
  f = CdnDVector();
  // A non-finite gradient would pass the gradient test (every comparison
  // with NaN is false) and end the run as converged.
  bool invalid = !allFinite(g);
  bool stop = invalid || g.MaxAbs() <= settings.eps1;
  double mu = settings.tau * d.Max();
  // The scaling, computed once, goes to the solver with every step (which
  // keeps it for its caller); d is not needed afterwards.
  CdnDVector s(n);
  for (int j = 0; j < n; ++j)
    s[j] = std::sqrt(d[j] + mu);
  d = CdnDVector();
  CdnSparseSolver_SBA solver(structure);
  CdnDVector slopeWork;  // scratch of sparseLmDampedSlope
  std::deque<double> decreases;
  bool lastSolveFailed = false;
  // J has been solved with since its last evaluation (a rejected step).
  bool jacobianSolved = false;

  while (!stop && iteration < settings.iterationLimit) {
    ++iteration;
    do {
      const auto solveStart = Clock::now();
      if (!ev.fromJacobian || !solver.SetJacobian(&ev.J, jacobianSolved)) solver.SetNormalMatrix(&ev.N);
      jacobianSolved = true;
      solver.SetRightHandSide(&g);
      solver.SetScaling(s);
      solver.SetDamping(mu);
      // A spare residual vector is idle through the solve: the solver may
      // keep sums there (it is handed back before any evaluation).
      CdnDVector idle = ev.idleVector();
      solver.SetIdleMemory(idle.Size() > 0 ? idle.Data() : nullptr, idle.Size());
      const int status = solver.Solve();
      solver.SetIdleMemory(nullptr, 0);
      idle = CdnDVector();
      ++stats.solves;
      stats.schur += solver.LastTiming().schur;
      stats.factorisation += solver.LastTiming().factorisation;
      stats.backSubstitution += solver.LastTiming().backSubstitution;
      stats.solverPlan += since(solveStart) - solver.LastTiming().schur - solver.LastTiming().factorisation -
                          solver.LastTiming().backSubstitution;
      CdnDVector delta = solver.GetSolution().DeepCopy();
      lastSolveFailed = status != 0;
      if (!lastSolveFailed) {
        if (delta.Norm() <= (p.Norm() + settings.eps2) * settings.eps2) {
          stop = true;
          break;
        }
        if (projection && projection(n, p.Data(), delta.Data())) {
          const double F = eSum;
          const double slope = -2.0 * g.Dot(delta);
          double alpha = 1.0;
          for (int trial = 0; trial < 32; ++trial) {
            CdnDVector t = p + delta * alpha;
            if (ev.squaredDifference(y, ev.residuals(t)) <= F + 0.0001 * alpha * slope) break;
            alpha *= 0.7;
          }
          delta = delta * alpha;
          if (delta.Norm() <= (p.Norm() + settings.eps2) * settings.eps2) {
            stop = true;
            break;
          }
        }
      } else {
        delta.Fill(0.0);
      }
      CdnDVector t = p + delta;
      CdnDVector ft = ev.residuals(t);
      const double dF = eSum - ev.squaredDifference(y, ft);
      rho = lastSolveFailed ? -1.0 : dF / sparseLmDampedSlope(delta, mu, g, slopeWork);
      if (rho > 0.0) {
        const double rf = meanF;
        decreases.push_back(std::fabs(rf - MeanResidual(ft, m)) / rf);
        if (iteration > settings.window) decreases.pop_front();
        double mean = 0.0;
        for (double v : decreases)
          mean += v;
        mean /= static_cast<double>(decreases.size());
        p = t;
        // The trial's residuals are those at the new p: they are its f
        // instead of being evaluated there again.
        f = ev.evaluate(p, nullptr, ft);
        ft = CdnDVector();
        jacobianSolved = false;
        const double before = eSum;
        eSum = ev.squaredDifference(y, f);
        // The cost has converged: the step lowered it by a small share.
        if (before - eSum <= settings.functionTolerance * before) stop = true;
        g = ev.gradient(y, f);
        if (!allFinite(g)) stop = invalid = true;
        if (settings.stagnationThreshold > mean) stop = true;
        if (g.MaxAbs() <= settings.eps1) stop = true;
        const auto reportStart = Clock::now();
        const bool goOn = !report || report(n, p.Data(), m, f.Data());
        stats.progressReport += since(reportStart);
        meanF = MeanResidual(f, m);
        f = CdnDVector();
        if (!goOn) {
          stats.stopped = true;
          stop = true;
          break;
        }
        const double c = 2.0 * rho - 1.0;
        mu *= std::max(0.01, 1.0 - c * c * c);
        // The floor eps * (spectral-radius estimate) binds only below eps
        // times the trace of J^T J, which bounds the estimate: above twice
        // that (room for rounding, also of the trace's own sum) the power
        // iteration is skipped. The trace came with the gradient.
        const auto spectralStart = Clock::now();
        if (!ev.fromJacobian || mu <= 2.0 * eps * ev.jacobianSquares) {
          const double mumin = eps * (ev.fromJacobian ? CdnCsrMatrix::NormalUpperSpectralRadius(ev.J, 10)
                                                      : CdnCsrMatrix::SpectralRadius(ev.N, 10));
          mu = std::max(mu, mumin);
        }
        stats.spectralEstimate += since(spectralStart);
        nu = 2.0;
      } else {
        mu *= nu;
        nu *= 2.0;
        if (mu > 1e100) stop = true;
      }
    } while (rho <= 0.0 && !stop);
  }
  stats.iterations = iteration;
  stats.vectorWork = since(runStart) - stats.evaluation - stats.normalEquations - stats.schur - stats.factorisation -
                     stats.backSubstitution - stats.solverPlan - stats.spectralEstimate - stats.progressReport;
  stats.solveFailed = invalid || (stop && lastSolveFailed);
  return iteration;
}

}  // namespace calibration
}  // namespace zp
