// Sparse Levenberg-Marquardt over bundle problems of about (10 cameras, 1k
// points, 5k observations), (50, 10k, 60k) and (200, 50k, 300k), with 1 and
// 2 BLAS threads: iterations, time per iteration split into evaluation,
// normal equations, Schur complement, factorisation and back-substitution,
// final RMS and peak memory. Floor, measured in the same run: one numerical
// Cholesky factorisation of the same reduced camera system.
#include "calibration/solver/CdnSparseSolver.h"
#include "calibration/solver/SparseCholesky.h"
#include "calibration/solver/SparseLevenbergMarquardt.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace zp;

// Declared by hand, as no OpenBLAS header is included; the program must link against OpenBLAS for
// it to resolve.
extern "C" void openblas_set_num_threads(int threads);

namespace {

constexpr int kCameraParams = 9;  // rotation vector, centre, focal, k1, k2

// Moves X into the camera frame (subtract the centre, then rotate by Rodrigues' formula), divides
// by depth, and applies radial distortion and focal length. The depth q[2] must not be zero. In
// the true scene it stays above 14, since the cameras stand 20 from the axis and points lie at
// most sqrt(32), about 5.7, from it.
void project(const double* c, const double* X, double* uv) {
  const double p[3] = {X[0] - c[3], X[1] - c[4], X[2] - c[5]};
  const double theta = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  double q[3] = {p[0], p[1], p[2]};
  // Avoids dividing by a zero angle; such a rotation leaves the point as it is. The case is real:
  // camera 150 of 200 has a rotation of about zero.
  if (theta > 1e-15) {
    const double k[3] = {c[0] / theta, c[1] / theta, c[2] / theta};
    const double ct = std::cos(theta), st = std::sin(theta), kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    const double cross[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
    for (int i = 0; i < 3; ++i)
      q[i] = p[i] * ct + cross[i] * st + k[i] * kp * (1.0 - ct);
  }
  // With focal 1000, k1 0.01 and k2 -0.001, a = 0.2 and b = 0 give r2 = 0.04, d = 1.0003984 and u
  // of about 200.08.
  const double a = q[0] / q[2], b = q[1] / q[2], r2 = a * a + b * b;
  const double d = 1.0 + c[7] * r2 + c[8] * r2 * r2;
  uv[0] = c[6] * d * a;
  uv[1] = c[6] * d * b;
}

// The parameter vector holds all cameras first, 9 values each, then all points, 3 each. observed
// holds u and v side by side, so observation o owns entries 2o and 2o + 1. residuals, jacobian and
// structure() all rely on this layout.
struct Problem {
  int cameras = 0, points = 0;
  std::vector<int> obsCamera, obsPoint;
  std::vector<double> observed, start;
  int n = 0, m = 0;

  Problem(int cameraCount, int pointCount, int perPoint, unsigned seed) : cameras(cameraCount), points(pointCount) {
    // One generator with a fixed seed feeds every draw, so the problem repeats from run to run,
    // but adding or reordering a draw changes everything after it.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> truth;
    // Cameras on a circle of radius 20 looking at the centre.
    for (int c = 0; c < cameras; ++c) {
      const double angle = 2.0 * M_PI * c / cameras;
      // World-to-camera rotation taking the viewing direction to +z: about y.
      // Rotation about y by angle + pi/2 (wrapped to (-pi, pi]) takes the
      // viewing direction to +z.
      const double phi = std::remainder(angle + M_PI / 2, 2.0 * M_PI);
      // Camera 0 has angle 0, centre (20, 0, 0) and phi = pi/2, which maps the origin to (0, 0,
      // 20), straight ahead. The wrap keeps the angle small: camera 9 of 10 goes from 2.3 pi to
      // 0.3 pi.
      const double cam[9] = {0.0, phi, 0.0, 20.0 * std::cos(angle), 0.0, 20.0 * std::sin(angle), 1000.0, 0.01, -0.001};
      truth.insert(truth.end(), cam, cam + 9);
    }
    std::vector<double> pointTruth;
    for (int p = 0; p < points; ++p) {
      const double X[3] = {4.0 * u(rng), 2.0 * u(rng), 4.0 * u(rng)};
      pointTruth.insert(pointTruth.end(), X, X + 3);
      // Seen by perPoint consecutive cameras around a random one.
      const int first = static_cast<int>(rng() % cameras);
      for (int k = 0; k < perPoint; ++k) {
        // Wraps round the circle: first = 8 with 10 cameras and 5 views gives 8, 9, 0, 1, 2.
        // perPoint must not exceed the camera count, or a camera would see the same point twice.
        const int c = (first + k) % cameras;
        double uv[2];
        project(&truth[9 * c], X, uv);
        obsCamera.push_back(c);
        obsPoint.push_back(p);
        observed.push_back(uv[0] + noise(rng));
        observed.push_back(uv[1] + noise(rng));
      }
    }
    start = truth;
    // Only rotation and centre are disturbed; focal length and distortion start at their true
    // values.
    for (int c = 0; c < cameras; ++c) {
      for (int k = 0; k < 3; ++k)
        start[9 * c + k] += 0.002 * u(rng);
      for (int k = 3; k < 6; ++k)
        start[9 * c + k] += 0.05 * u(rng);
    }
    for (double& v : pointTruth)
      v += 0.05 * u(rng);
    start.insert(start.end(), pointTruth.begin(), pointTruth.end());
    // For 10 cameras, 1000 points and 5 views each: n = 90 + 3000 = 3090 and m = 2 * 5000 = 10000.
    n = static_cast<int>(start.size());
    m = static_cast<int>(observed.size());
  }
  CdnSBAStructure structure() const {
    CdnSBAStructure s;
    s.cameraBlockSizes.assign(cameras, kCameraParams);
    s.structureBlockSizes.assign(points, 3);
    return s;
  }
};

// The solver callbacks take no user pointer, so they find the problem here. It must be set before
// the solver or factorisationFloor runs, and must outlive both.
const Problem* g_problem = nullptr;

// Peak resident memory since the last reset (MB), from /proc.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMemoryMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

void residuals(int, int, const double* x, double* f) {
  const Problem& pr = *g_problem;
  const double* pointBase = x + kCameraParams * pr.cameras;
  for (size_t o = 0; o < pr.obsCamera.size(); ++o) {
    double uv[2];
    project(x + kCameraParams * pr.obsCamera[o], pointBase + 3 * pr.obsPoint[o], uv);
    f[2 * o] = uv[0] - pr.observed[2 * o];
    f[2 * o + 1] = uv[1] - pr.observed[2 * o + 1];
  }
}

// Central differences per observation over its camera's 9 and its point's
// 3 parameters, in column order.
int jacobian(int, int, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly) {
  const Problem& pr = *g_problem;
  const int perRow = kCameraParams + 3;
  const int count = static_cast<int>(pr.obsCamera.size()) * 2 * perRow;
  // Answers before J is touched, so a count-only call may pass a null matrix.
  if (countOnly) return count;
  const int pointColumn = kCameraParams * pr.cameras;
  for (size_t o = 0; o < pr.obsCamera.size(); ++o) {
    double camera[kCameraParams], point[3];
    const int c = pr.obsCamera[o], p = pr.obsPoint[o];
    std::copy(x.Data() + kCameraParams * c, x.Data() + kCameraParams * (c + 1), camera);
    std::copy(x.Data() + pointColumn + 3 * p, x.Data() + pointColumn + 3 * p + 3, point);
    // Each observation owns 24 consecutive entries, 12 for u and then 12 for v. Observation 3
    // starts at 72 and its v row at 84.
    const int base = static_cast<int>(o) * 2 * perRow;
    for (int k = 0; k < perRow; ++k) {
      double* v = k < kCameraParams ? &camera[k] : &point[k - kCameraParams];
      // The step grows with the parameter: 1e-3 for a focal length of 1000, and never less than
      // 1e-6, so that values near zero still get a usable step.
      const double keep = *v, h = 1e-6 * std::max(1.0, std::fabs(keep));
      double plus[2], minus[2];
      *v = keep + h;
      project(camera, point, plus);
      *v = keep - h;
      project(camera, point, minus);
      *v = keep;
      for (int r = 0; r < 2; ++r) {
        J->Values()[base + r * perRow + k] = (plus[r] - minus[r]) / (2 * h);
        // The sparsity pattern does not depend on x, so columns and row pointers are written on
        // the first call only. With 10 cameras, camera 2 fills columns 18 to 26 and point 3
        // columns 99 to 101.
        if (first)
          J->Columns()[base + r * perRow + k] =
              k < kCameraParams ? kCameraParams * c + k : pointColumn + 3 * p + (k - kCameraParams);
      }
    }
    if (first) {
      J->RowPointers()[2 * o] = base;
      J->RowPointers()[2 * o + 1] = base + perRow;
    }
  }
  if (first) J->RowPointers()[2 * pr.obsCamera.size()] = count;
  return count;
}

// Time of one numerical factorisation of the reduced camera system at p.
double factorisationFloor(const Problem& pr, const CdnDVector& p, double mu) {
  const int nnz = jacobian(pr.m, pr.n, p, nullptr, true, true);
  CdnCsrMatrix J(new double[nnz], new std::int32_t[nnz], new std::int32_t[pr.m + 1], nnz, pr.m, pr.n, false);
  jacobian(pr.m, pr.n, p, &J, true, false);
  // jacobian writes zero-based indices, so the conversion comes before the products.
  J.ToOneBased();
  CdnCsrMatrix N = CdnCsrMatrix::Multiply(J.Transpose(), J).UpperTriangle();
  // The right-hand side can be anything, as it does not enter the reduced matrix. The solver is
  // handed the addresses of N and g, so both stay in scope here.
  CdnDVector g(pr.n, 1.0);
  CdnSparseSolver_SBA solver(pr.structure());
  solver.SetNormalMatrix(&N);
  solver.SetRightHandSide(&g);
  solver.SetDamping(mu);
  // Run only so that LastReducedSystem() has a matrix to give; the solution itself is not used.
  solver.Solve();
  SparseCholesky cholesky;
  cholesky.FactorOnly(solver.LastReducedSystem());  // analysis, once
  double best = 1e300;
  // The fastest of three repeats is kept, to shed timing noise.
  for (int rep = 0; rep < 3; ++rep) {
    const auto t = std::chrono::steady_clock::now();
    cholesky.FactorOnly(solver.LastReducedSystem());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  }
  return best;
}

struct Size {
  int cameras, points, perPoint;
};
const Size kSizes[] = {{10, 1000, 5}, {50, 10000, 6}, {200, 50000, 6}};

void BM_SparseBundle(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const int threads = static_cast<int>(state.range(1));
  // The setting holds for the whole process, so each run sets it again.
  openblas_set_num_threads(threads);
  // Reset before the problem is built and read after the floor, so the peak includes the problem
  // data and the matrices of factorisationFloor, not just the solver.
  resetPeakMemory();
  const Problem problem(size.cameras, size.points, size.perPoint, 42);
  g_problem = &problem;
  CdnSparseLMStatistics stats;
  CdnDVector p(problem.n);
  double rms = 0.0, floor = 0.0;
  for (auto _ : state) {
    // The solver refines p in place, so each pass has to start again from the disturbed values.
    std::copy(problem.start.begin(), problem.start.end(), p.Data());
    CdnSparseLMSettings settings;
    settings.iterationLimit = 15;
    SparseLevenbergMarquardt(problem.m, problem.n, p, CdnDVector(problem.m, 0.0), settings, problem.structure(),
                             nullptr, residuals, jacobian, &stats);
  }
  std::vector<double> f(problem.m);
  residuals(problem.m, problem.n, p.Data(), f.data());
  for (double v : f)
    rms += v * v;
  // Averaged over the m single coordinates, so it compares directly with the 0.5 px noise. A good
  // fit lands a little lower, because the parameters absorb some of the noise: about 0.5 *
  // sqrt(0.69) = 0.42 for the smallest size.
  rms = std::sqrt(rms / problem.m);
  floor = factorisationFloor(problem, p, 1e-3);
  const double peak = peakMemoryMB();
  // Keeps the divisions below valid if no iteration was counted. Stage times are shared out over
  // iterations, not over solves.
  const double it = std::max(1, stats.iterations);
  const double perIteration =
      (stats.evaluation + stats.normalEquations + stats.schur + stats.factorisation + stats.backSubstitution) / it;
  state.counters["iterations"] = stats.iterations;
  state.counters["solves"] = stats.solves;
  state.counters["eval_ms"] = 1e3 * stats.evaluation / it;
  state.counters["normal_ms"] = 1e3 * stats.normalEquations / it;
  state.counters["schur_ms"] = 1e3 * stats.schur / it;
  state.counters["factor_ms"] = 1e3 * stats.factorisation / it;
  state.counters["back_ms"] = 1e3 * stats.backSubstitution / it;
  state.counters["iter_ms"] = 1e3 * perIteration;
  state.counters["floor_ms"] = 1e3 * floor;
  // Sets only the linear solve against the floor, leaving out evaluation and normal equations;
  // iter_over_floor includes them.
  state.counters["solver_over_floor"] = (stats.schur + stats.factorisation + stats.backSubstitution) / it / floor;
  state.counters["iter_over_floor"] = perIteration / floor;
  state.counters["rms_px"] = rms;
  state.counters["peak_MB"] = peak;
  std::printf(
      "bundle %d cams %d pts %zu obs, %d thread(s): %d iterations, %.2f ms/iteration "
      "(eval %.2f, normal %.2f, schur %.2f, factor %.2f, back %.2f), rms %.3f px; "
      "peak %.0f MB; floor (one Cholesky factorisation of the reduced system) %.2f ms\n",
      size.cameras, size.points, problem.obsCamera.size(), threads, stats.iterations, 1e3 * perIteration,
      1e3 * stats.evaluation / it, 1e3 * stats.normalEquations / it, 1e3 * stats.schur / it,
      1e3 * stats.factorisation / it, 1e3 * stats.backSubstitution / it, rms, peak, 1e3 * floor);
}

BENCHMARK(BM_SparseBundle)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
